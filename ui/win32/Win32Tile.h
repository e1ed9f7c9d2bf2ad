#pragma once
// A bay's tile on the station window: a focusable child window that draws its TileView in
// the colour of its state (the label large, the port small, the words wrapped, the gauge, the
// counts and the last unit's time), a frame when it is the selected one and the focus
// rectangle when it has the keyboard. Its window text is what a screen reader reads: the
// tile's accessible name, then its description.
// With a station that binds ids, a tile holds its id field (Enter gives the typed id), shows
// the id bound and the last scan's word, marks the bay the next scan goes to, and has a
// "Flash again" button while an id that passed before waits for confirmation. Tab then
// reaches the tile's field (and its button), and the field having the keyboard selects it.
#include <windows.h>

#include <functional>
#include <string>

#include "ui/StationView.h"

namespace ctflash {

struct TileFonts {
    HFONT label = nullptr;  // large and bold
    HFONT text = nullptr;   // the words, the counts
    HFONT small = nullptr;  // the port, the gauge's percent
};

// What a tile reports, and the catalogue's words it shows of its own.
struct TileHooks {
    std::function<void()> selected;  // clicked, or it (or its id field) took the keyboard
    // Enter in the id field with its text; true: the id was taken and the field is cleared.
    std::function<bool(const std::string&)> idEntered;
    std::function<void()> flashAgain;
    std::string idCaption;       // "Unit id"
    std::string flashAgainText;  // "Flash again"
    std::string nextScanText;    // "◀ next scan"
};

class Win32Tile {
  public:
    // A tile in `parent` (whose fonts must outlive it).
    static HWND Create(HWND parent, int id, const TileFonts& fonts, TileHooks hooks);
    static void Show(HWND tile, const TileView& view);
    // Whether it is drawn as the tile whose unit log is shown.
    static void Mark(HWND tile, bool selected);
    // The window text for `view`; `nextScan` is said when the view has the next scan.
    static std::wstring SpokenText(const TileView& view, const std::string& nextScan = {});
    // Its controls once it takes ids (null before): the id field, the caption that names it
    // (its window text the field's name for a screen reader), and Flash again.
    static HWND IdField(HWND tile);
    static HWND IdCaption(HWND tile);
    static HWND FlashAgainButton(HWND tile);
};

}  // namespace ctflash
