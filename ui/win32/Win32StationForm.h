#pragma once
// The station window on Win32 (wide-character API): a header row (the image, its SHA-256, the
// journal, Start and Stop), the set-up at the left with the selected tile's unit log below
// it, the bays' tiles at the right in as many columns as the width allows (scrolled when
// they do not fit), the totals at the bottom. It shows what the logic (StationForm) says
// through StationView and reports the user's actions to it. Its words are the catalogue's,
// access keys included; Tab and the access keys work as in a dialog (PreTranslate).
#include <windows.h>
// The printer API's AddPort, a macro for AddPortW, would rename StationForm::AddPort here.
#undef AddPort

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/StationFile.h"
#include "ui/StationForm.h"
#include "ui/StationView.h"
#include "ui/win32/Win32Dispatcher.h"
#include "ui/win32/Win32Tile.h"

namespace ctflash {

class Win32StationForm : public StationView {
  public:
    // Builds every control, then runs FormCreate with `file` (none: an empty set-up). Show
    // it with ShowWindow(Handle(), ...).
    explicit Win32StationForm(const Catalogue& texts, const run::StationFile* file = nullptr);
    ~Win32StationForm() override;
    Win32StationForm(const Win32StationForm&) = delete;
    Win32StationForm& operator=(const Win32StationForm&) = delete;

    StationForm& Logic() { return *logic_; }
    HWND Handle() const { return window_; }
    // The message loop's filter: tab order and access keys among the controls.
    bool PreTranslate(MSG& message);
    // Gives the keyboard to the first control that takes it (Start when it is enabled).
    void FocusFirst();

    // StationView
    void SetTitle(const std::string& title) override;
    void ShowHeader(const StationHeaderView& header) override;
    void ShowSetup(const SetupView& setup) override;
    void ShowTiles(const std::vector<TileView>& tiles) override;
    void ShowTile(std::size_t index, const TileView& tile) override;
    void ShowTotals(const std::string& totals) override;
    void ShowUnitLog(const std::vector<std::string>& lines) override;
    void AppendUnitLog(const std::string& line) override;
    void EnableStartStop(bool start, bool stop) override;
    std::optional<std::string> ChooseImage(const std::string& last) override;
    std::optional<std::string> ChooseJournal(const std::string& last) override;
    std::optional<std::string> ChooseStationToOpen(const std::string& last) override;
    std::optional<std::string> ChooseStationToSave(const std::string& last) override;
    bool AskYesNo(const std::string& question) override;
    void ShowError(const std::string& message) override;
    void SetTicking(bool on) override;
    void CloseWindow() override;
    void FocusUnitId(std::size_t index) override;

    // The controls, named for tests that drive the window from inside. The header row:
    HWND ImageLabel = nullptr, ShaLabel = nullptr, JournalLabel = nullptr;
    HWND StartButton = nullptr, StopButton = nullptr;
    // The set-up:
    HWND SetupBox = nullptr;
    HWND ImageButton = nullptr, ImagePath = nullptr;
    HWND JournalButton = nullptr, JournalPath = nullptr;
    HWND GapCaption = nullptr, GapEdit = nullptr;
    HWND UnitsCaption = nullptr, UnitsEdit = nullptr;
    HWND OperatorCaption = nullptr, OperatorEdit = nullptr;
    HWND BaysCaption = nullptr, BayList = nullptr;
    HWND PortCaption = nullptr, PortEdit = nullptr, AddButton = nullptr;
    HWND RefreshButton = nullptr, OpenButton = nullptr, SaveButton = nullptr;
    // Below it, the selected tile's unit log:
    HWND LogCaption = nullptr, UnitLog = nullptr;
    // The tiles, in their scrolled area; the totals line.
    HWND TileArea = nullptr;
    std::vector<HWND> TileWindows;
    HWND Totals = nullptr;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK AreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PortEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK GroupBoxProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK LogProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleArea(UINT message, WPARAM wParam, LPARAM lParam);
    void BuildControls();
    void Layout();
    void LayoutTiles();
    void ScrollTilesTo(int position);
    void ShowTileInView(std::size_t index);
    void OnCommand(int id, int code, HWND control);
    LRESULT OnNotify(const NMHDR& header);
    void AddTypedPort();
    void TileFocused(std::size_t index);
    // Whether `control` is a tile's id field with text typed into it.
    bool IdFieldTyping(HWND control) const;
    void KeepFocus();
    void SetTip(HWND control, const std::string& text);
    std::optional<std::string> FileDialog(bool save, const std::string& last,
                                          const std::wstring& filter, const wchar_t* extension,
                                          const std::wstring& title);
    std::wstring Filter(TextId kind) const;

    Win32Dispatcher dispatcher_;
    const Catalogue& texts_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HFONT bold_ = nullptr;
    TileFonts tileFonts_;
    HWND tooltip_ = nullptr;
    std::vector<std::wstring> tipTexts_;  // the tooltips' texts, kept while shown

    // The tiles' scrolled area.
    int scroll_ = 0;       // how far the tiles are scrolled, in pixels
    int areaHeight_ = 0;   // the tiles' whole height
    bool layingTiles_ = false;
    bool idTiles_ = false;  // the tiles take ids: taller ones  // a scroll bar shown or hidden while laid out resizes the area
    std::optional<std::size_t> selected_;  // the tile whose unit log is shown

    HWND lastFocus_ = nullptr;  // given back when the window is active again
    bool filling_ = false;      // the set-up is being shown: its controls' changes are not edits
    std::unique_ptr<StationForm> logic_;
};

}  // namespace ctflash
