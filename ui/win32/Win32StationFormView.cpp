// Win32StationForm: how each StationView change is made on Win32.
#include <windows.h>
// after windows.h, which they build on
#include <commctrl.h>
#include <commdlg.h>

#include "ui/win32/WideText.h"
#include "ui/win32/Win32Boxes.h"
#include "ui/win32/Win32StationForm.h"

namespace ctflash {

namespace {

// Turns what the logic wants shown into Win32 calls on the form's controls, and brings the
// operator's file choices and answers back as return values. Text reaches the controls widened,
// and most of it is written only when it differs. Tiles are child windows kept in step with the
// logic's list by index, and their hooks carry selections, ids and clicks back to the logic. The
// selection, the remembered focus and the filling flag are state shared with the rest of the form.
// Changes that disable or destroy controls end with a call that looks after the keyboard focus.
constexpr UINT_PTR TickTimer = 1;
constexpr int IdFirstTile = 1000;

// The buffer has one place more than the text for the terminator, which GetWindowTextW writes but
// does not count; the resize then drops it. An empty control gives an empty string.
std::wstring TextOf(HWND control) {
    std::wstring text(::GetWindowTextLengthW(control) + 1, L'\0');
    text.resize(::GetWindowTextW(control, text.data(), static_cast<int>(text.size())));
    return text;
}

// Sets a control's text only when it differs: an edit's caret stays where the user left it,
// and a screen reader hears no change that is none.
void SetText(HWND control, const std::wstring& text) {
    if (TextOf(control) != text) ::SetWindowTextW(control, text.c_str());
}

// A button's caption as a dialog's title: "&Journal..." gives "Journal".
std::wstring Bare(const std::string& caption) {
    std::wstring text = Widen(caption);
    std::wstring bare;
    for (wchar_t c : text)
        if (c != L'&') bare += c;
    while (!bare.empty() && (bare.back() == L'.' || bare.back() == L' ')) bare.pop_back();
    return bare;
}

// Port "COM3" with description "USB Serial" gives "COM3 (USB Serial)"; without a description it
// stays "COM3". ShowSetup both fills and compares rows with this, so the two must keep using the
// same form.
std::wstring RowPort(const SetupBayView& row) {
    return Widen(row.description.empty() ? row.port : row.port + " (" + row.description + ")");
}

}  // namespace

void Win32StationForm::SetTitle(const std::string& title) {
    ::SetWindowTextW(window_, Widen(title).c_str());
}

void Win32StationForm::SetTip(HWND control, const std::string& text) {
    // Each control with a tip has its own slot, and a control that is neither of the two named
    // here falls into slot 2. The text is held by the form, so the pointer given to the tooltip
    // outlives this call.
    std::size_t slot = control == ShaLabel ? 0 : control == ImagePath ? 1 : 2;
    tipTexts_[slot] = Widen(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    // The tooltip finds a tool by its window and id together, so both must match those it was
    // added with.
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = tipTexts_[slot].data();
    ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32StationForm::ShowHeader(const StationHeaderView& header) {
    SetText(ImageLabel, Widen(header.image));
    SetText(ShaLabel, Widen(header.sha256Short));
    SetTip(ShaLabel, header.sha256);
    SetText(JournalLabel, Widen(header.journal));
}

void Win32StationForm::ShowSetup(const SetupView& setup) {
    // Writing to edits and ticking rows sends change notifications at once, while this method
    // still runs. The flag is true for that whole time, to tell these changes from the user's.
    filling_ = true;
    SetText(SetupBox, Widen(texts_(setup.locked ? TextId::CaptionSetupLocked : TextId::CaptionSetup)));
    // An empty path shows a placeholder text, but the tip below gets the path itself, empty or
    // not.
    SetText(ImagePath, Widen(setup.image.empty() ? texts_(TextId::HeaderNoImage) : setup.image));
    SetTip(ImagePath, setup.image);
    SetText(JournalPath,
            Widen(setup.journal.empty() ? texts_(TextId::HeaderNoJournal) : setup.journal));
    SetTip(JournalPath, setup.journal);
    SetText(GapEdit, Widen(setup.rearmGap));
    SetText(UnitsEdit, Widen(setup.units));
    SetText(OperatorEdit, Widen(setup.operatorName));

    // The rows anew only when they differ from those shown: a row being ticked or edited
    // keeps its place and the keyboard.
    const int shown = ListView_GetItemCount(BayList);
    bool same = shown == static_cast<int>(setup.bays.size());
    for (int i = 0; same && i < shown; ++i) {
        wchar_t label[512] = L"", port[512] = L"";
        ListView_GetItemText(BayList, i, 0, label, static_cast<int>(std::size(label)));
        ListView_GetItemText(BayList, i, 1, port, static_cast<int>(std::size(port)));
        same = Widen(setup.bays[i].label) == label && RowPort(setup.bays[i]) == port &&
               (ListView_GetCheckState(BayList, i) != 0) == setup.bays[i].ticked;
    }
    if (!same) {
        // Deleting the rows loses the focus, so its index is read first. It is put back by
        // position, not by bay: with row 3 focused and only three new rows, 3 is out of range and
        // no row gets it.
        const int focused = ListView_GetNextItem(BayList, -1, LVNI_FOCUSED);
        ListView_DeleteAllItems(BayList);
        for (std::size_t i = 0; i < setup.bays.size(); ++i) {
            std::wstring label = Widen(setup.bays[i].label), port = RowPort(setup.bays[i]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(i);
            item.pszText = label.data();
            const int row = static_cast<int>(
                ::SendMessageW(BayList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            ListView_SetItemText(BayList, row, 1, port.data());
            ListView_SetCheckState(BayList, row, setup.bays[i].ticked);
        }
        if (focused >= 0 && focused < ListView_GetItemCount(BayList)) {
            ListView_SetItemState(BayList, focused, LVIS_FOCUSED | LVIS_SELECTED,
                                  LVIS_FOCUSED | LVIS_SELECTED);
        }
    }

    for (HWND control : {ImageButton, JournalButton, GapCaption, GapEdit, UnitsCaption,
                         UnitsEdit, OperatorCaption, OperatorEdit, BaysCaption, BayList, PortCaption, PortEdit, AddButton,
                         RefreshButton, OpenButton, SaveButton})
        ::EnableWindow(control, setup.editable);
    filling_ = false;
    // Windows does not move the focus off a control that is disabled, and such a control gets no
    // keys. This therefore has to follow the enabling above.
    KeepFocus();
}

void Win32StationForm::ShowTiles(const std::vector<TileView>& tiles) {
    // Windows are removed and added only at the end, so a tile's index stays true for the life of
    // its window; the hooks below capture it by value and depend on that. Four windows and two
    // tiles: the last two go, 0 and 1 are reused.
    while (TileWindows.size() > tiles.size()) {
        ::DestroyWindow(TileWindows.back());
        TileWindows.pop_back();
    }
    while (TileWindows.size() < tiles.size()) {
        const std::size_t index = TileWindows.size();
        TileHooks hooks;
        hooks.selected = [this, index] { TileFocused(index); };
        hooks.idEntered = [this, index](const std::string& id) {
            // Without a logic this is false: the id counts as not taken, and the tile keeps it in
            // its field, selected.
            return logic_ && logic_->UnitIdEntered(index, id);
        };
        hooks.flashAgain = [this, index] {
            if (logic_) logic_->ConfirmUnitIdClick(index);
        };
        // These texts are given once, at creation; a reused tile keeps the ones it was made with.
        hooks.idCaption = texts_(TextId::CaptionUnitId);
        hooks.flashAgainText = texts_(TextId::ButtonFlashAgain);
        hooks.nextScanText = texts_(TextId::BoardNextScan);
        TileWindows.push_back(Win32Tile::Create(
            TileArea, IdFirstTile + static_cast<int>(index), tileFonts_, std::move(hooks)));
    }
    idTiles_ = !tiles.empty() && tiles.front().takesIds;
    for (std::size_t i = 0; i < tiles.size(); ++i) Win32Tile::Show(TileWindows[i], tiles[i]);
    // Before the marking, so that no index past the end is kept: tile 3 selected and three tiles
    // left clears it. An empty selection equals no index, which leaves every tile unmarked.
    if (selected_ && *selected_ >= tiles.size()) selected_.reset();
    for (std::size_t i = 0; i < TileWindows.size(); ++i)
        Win32Tile::Mark(TileWindows[i], selected_ == i);
    LayoutTiles();
    KeepFocus();
    // The logic forgets which tile was selected when it makes its tiles anew; the tile still
    // marked here is selected again, once this change is shown.
    if (selected_) {
        const std::size_t index = *selected_;
        // By the time this runs the selection may have moved or the logic may be gone, so both are
        // checked again.
        dispatcher_.Post([this, index] {
            if (logic_ && selected_ == index) logic_->TileSelected(index);
        });
    }
}

// Updates one tile in place, with no new layout; an index without a window is ignored.
void Win32StationForm::ShowTile(std::size_t index, const TileView& tile) {
    if (index < TileWindows.size()) Win32Tile::Show(TileWindows[index], tile);
}

void Win32StationForm::ShowTotals(const std::string& totals) { SetText(Totals, Widen(totals)); }

void Win32StationForm::ShowUnitLog(const std::vector<std::string>& lines) {
    std::wstring text;
    for (const std::string& line : lines) {
        // The break goes before a line, not after it, so the log ends without one: "a" and "b"
        // give "a\r\nb". AppendUnitLog counts on this when it puts its own break first.
        if (!text.empty()) text += L"\r\n";
        text += Widen(line);
    }
    ::SetWindowTextW(UnitLog, text.c_str());
    // Selecting from the end to the end selects nothing and puts the caret after the last
    // character, which is then scrolled into view.
    const int length = ::GetWindowTextLengthW(UnitLog);
    ::SendMessageW(UnitLog, EM_SETSEL, length, length);
    ::SendMessageW(UnitLog, EM_SCROLLCARET, 0, 0);
}

void Win32StationForm::AppendUnitLog(const std::string& line) {
    // A new last line: after what the log holds, on a line of its own.
    const int length = ::GetWindowTextLengthW(UnitLog);
    // Replacing the empty selection at the end inserts there, so the text already in the log is
    // not written again.
    std::wstring text = (length > 0 ? L"\r\n" : L"") + Widen(line);
    ::SendMessageW(UnitLog, EM_SETSEL, length, length);
    ::SendMessageW(UnitLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(UnitLog, EM_SCROLLCARET, 0, 0);
}

void Win32StationForm::EnableStartStop(bool start, bool stop) {
    ::EnableWindow(StartButton, start);
    ::EnableWindow(StopButton, stop);
    KeepFocus();
}

std::wstring Win32StationForm::Filter(TextId kind) const {
    // "NAME\0PATTERN\0" pairs, ended by an empty one. The pattern is what the name shows in
    // its brackets: "Journals (*.csv *.jsonl)" gives "*.csv;*.jsonl".
    const std::wstring name = Widen(texts_(kind));
    std::wstring pattern = L"*.*";
    const auto open = name.rfind(L'('), close = name.rfind(L')');
    // The last pair of brackets counts. A name without brackets, or with nothing between them,
    // keeps "*.*".
    if (open != std::wstring::npos && close != std::wstring::npos && close > open + 1) {
        pattern = name.substr(open + 1, close - open - 1);
        for (wchar_t& c : pattern)
            if (c == L' ') c = L';';
    }
    // The nulls are added as characters: a literal L"\0" would add nothing, as it reads as an
    // empty string.
    std::wstring filter = name + L'\0' + pattern + L'\0';
    filter += Widen(texts_(TextId::FilterAll)) + L'\0' + L"*.*" + L'\0' + L'\0';
    return filter;
}

std::optional<std::string> Win32StationForm::FileDialog(bool save, const std::string& last,
                                                        const std::wstring& filter,
                                                        const wchar_t* extension,
                                                        const std::wstring& title) {
    wchar_t file[4096] = L"";
    const std::wstring start = PathFromRuntime(last);
    // copy writes no terminator; the zeroed buffer supplies it, which is why the path must be
    // shorter than the buffer. A longer one is left out and the dialog starts without a name.
    if (start.size() < std::size(file)) start.copy(file, start.size());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(std::size(file));
    // Added when the user types a name without an extension: "run1" becomes "run1.csv" for a
    // journal.
    dialog.lpstrDefExt = extension;
    // The current folder of the program stays where it was.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (!save) dialog.Flags |= OFN_FILEMUSTEXIST;
    const BOOL chosen = save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
    // Cancelling and a dialog that fails both end here, without a path.
    if (!chosen) return std::nullopt;
    return PathForRuntime(file);
}

std::optional<std::string> Win32StationForm::ChooseImage(const std::string& last) {
    // The lengths are given because a literal alone would end at its first null. The second 7
    // takes in the literal's own terminator as well.
    const std::wstring filter = Widen(texts_(TextId::FilterImages)) + std::wstring(L"\0*.upd\0", 7) +
                                Widen(texts_(TextId::FilterAll)) + std::wstring(L"\0*.*\0\0", 7);
    return FileDialog(false, last, filter, L"upd", Widen(texts_(TextId::DialogOpenTitle)));
}

std::optional<std::string> Win32StationForm::ChooseJournal(const std::string& last) {
    // A journal that is there is added to, never replaced: no question about replacing it.
    return FileDialog(true, last, Filter(TextId::JournalFileFilter), L"csv",
                      Bare(texts_(TextId::ButtonJournal)));
}

std::optional<std::string> Win32StationForm::ChooseStationToOpen(const std::string& last) {
    return FileDialog(false, last, Filter(TextId::StationFileFilter), L"toml",
                      Bare(texts_(TextId::ButtonOpenStation)));
}

std::optional<std::string> Win32StationForm::ChooseStationToSave(const std::string& last) {
    return FileDialog(true, last, Filter(TextId::StationFileFilter), L"toml",
                      Bare(texts_(TextId::ButtonSaveStation)));
}

bool Win32StationForm::AskYesNo(const std::string& question) {
    return AskYesNoBox(window_, texts_, question);
}

void Win32StationForm::ShowError(const std::string& message) {
    // Before the window is shown the box has no owner.
    ErrorBox(::IsWindowVisible(window_) ? window_ : nullptr, message);
}

// Setting a timer that already runs replaces it, so turning ticking on twice restarts the second
// rather than adding another timer.
void Win32StationForm::SetTicking(bool on) {
    if (on)
        ::SetTimer(window_, TickTimer, 1000, nullptr);
    else
        ::KillTimer(window_, TickTimer);
}

// Posted, not sent: the caller returns before the window handles the close.
void Win32StationForm::CloseWindow() { ::PostMessageW(window_, WM_CLOSE, 0, 0); }

bool Win32StationForm::IdFieldTyping(HWND control) const {
    // A null control is refused first, since a tile that never took ids has a null field and would
    // match it. An empty field does not count as typing.
    if (!control || ::GetWindowTextLengthW(control) == 0) return false;
    for (HWND tile : TileWindows)
        if (Win32Tile::IdField(tile) == control) return true;
    return false;
}

void Win32StationForm::FocusUnitId(std::size_t index) {
    if (index >= TileWindows.size()) return;
    HWND field = Win32Tile::IdField(TileWindows[index]);
    if (!field || !::IsWindowVisible(field)) return;
    // The keyboard as it is, or as it comes back when the window is active again (after a box,
    // or another program): an id half typed into another tile's field keeps it.
    const bool active = ::GetActiveWindow() == window_;
    HWND typing = active ? ::GetFocus() : lastFocus_;
    // With "AB1" in tile 0's field, a call for tile 2 ends here, before anything scrolls. Text in
    // the wanted field itself is no obstacle.
    if (typing != field && IdFieldTyping(typing)) return;
    ShowTileInView(index);
    if (active)
        ::SetFocus(field);
    else
        lastFocus_ = field;
}

}  // namespace ctflash
