#pragma once
// A bay's tile on the station window: a focusable child window that draws its TileView in
// the colour of its state (the label large, the port small, the words wrapped, the gauge, the
// counts and the last unit's time), a frame when it is the selected one and the focus
// rectangle when it has the keyboard. Its window text is what a screen reader reads: the
// tile's accessible name, then its description.
#include <windows.h>

#include <functional>

#include "ui/StationView.h"

namespace ctflash {

struct TileFonts {
    HFONT label = nullptr;  // large and bold
    HFONT text = nullptr;   // the words, the counts
    HFONT small = nullptr;  // the port, the gauge's percent
};

class Win32Tile {
  public:
    // A tile in `parent` (whose fonts must outlive it); `selected` is called when it is
    // clicked or takes the keyboard.
    static HWND Create(HWND parent, int id, const TileFonts& fonts,
                       std::function<void()> selected);
    static void Show(HWND tile, const TileView& view);
    // Whether it is drawn as the tile whose unit log is shown.
    static void Mark(HWND tile, bool selected);
    // The window text for `view`.
    static std::wstring SpokenText(const TileView& view);
};

}  // namespace ctflash
