// The native station window under Wine, driven from inside: a station file's set-up in its
// list of bays and its tiles (each tile's window text what a screen reader reads), a tick
// taken off and put back in the list, a locked set-up that takes no edit, and the tiles laid
// out in as many columns as the width allows (16 at the size it opens with, none scrolled;
// scrolled once they do not fit); with a station that binds ids, each tile's id field taking
// the scanner's keys, Flash again only while asked for, the keyboard going to the bay that
// waits for an id, and the operator's field in the set-up.
#include <windows.h>
// after windows.h, which they build on
#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "protocol/ImageHeader.h"
#include "text/Catalogue.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32StationForm.h"
#include "ui/win32/Win32Tile.h"

namespace ctflash {
namespace {

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = L"";
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

// Shown by its own style (the window itself need not be on the screen).
bool Shown(HWND control) { return (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

std::wstring RowText(HWND list, int row, int column) {
    wchar_t text[256] = L"";
    ListView_GetItemText(list, row, column, text, static_cast<int>(std::size(text)));
    return text;
}

// A station file of `bays` bays on COM11, COM12, ..., labelled bay1, bay2, ...
run::StationFile StationOf(int bays, bool locked = false) {
    const std::string image = (std::filesystem::temp_directory_path() / "ctflash-station.upd").string();
    {
        // An image the station takes: its header states the length behind it.
        std::string bytes(4096, 'x');
        PutStatedLength(reinterpret_cast<std::uint8_t*>(bytes.data()),
                        static_cast<std::uint32_t>(bytes.size() - ImageHeaderSize));
        std::ofstream(image, std::ios::binary) << bytes;
    }
    run::StationFile file;
    file.path = "station.toml";
    file.image = image;
    file.units = 2;
    file.locked = locked;
    for (int i = 1; i <= bays; ++i)
        file.bays.push_back({"bay" + std::to_string(i), "COM" + std::to_string(10 + i)});
    return file;
}

// The window going asks the thread to quit; the next window would take that as its own.
void ForgetQuit() {
    MSG quit;
    while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

TEST(Win32StationForm, ShowsTheStationFilesBaysAsRowsAndTiles) {
    const Catalogue& texts = Catalogue::English();
    const run::StationFile file = StationOf(2);
    {
        Win32StationForm form(texts, &file);
        const StationForm& logic = form.Logic();
        // The bays first, ticked, with their labels and ports; then the system's other ports.
        ASSERT_GE(ListView_GetItemCount(form.BayList), 2);
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(RowText(form.BayList, row, 0), Widen(file.bays[row].label));
            EXPECT_EQ(RowText(form.BayList, row, 1), Widen(file.bays[row].port));
            EXPECT_TRUE(ListView_GetCheckState(form.BayList, row)) << row;
        }
        for (int row = 2; row < ListView_GetItemCount(form.BayList); ++row)
            EXPECT_FALSE(ListView_GetCheckState(form.BayList, row)) << Narrow(RowText(form.BayList, row, 0));
        // A tile a ticked bay, its window text its spoken name and description.
        ASSERT_EQ(form.TileWindows.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const TileView& tile = logic.Tiles()[i];
            EXPECT_EQ(WindowText(form.TileWindows[i]),
                      Widen(tile.AccessibleName() + ". " + tile.AccessibleDescription()));
            EXPECT_NE(::GetWindowLongPtrW(form.TileWindows[i], GWL_STYLE) & WS_TABSTOP, 0);
        }
        EXPECT_EQ(WindowText(form.StartButton), Widen(texts(TextId::ButtonStart)));
        EXPECT_TRUE(::IsWindowEnabled(form.StartButton));
        EXPECT_FALSE(::IsWindowEnabled(form.StopButton));
        EXPECT_EQ(WindowText(form.UnitsEdit), L"2");

        // A tick taken off in the list takes the bay's tile away; put back, it is there again.
        ListView_SetCheckState(form.BayList, 0, FALSE);
        ASSERT_EQ(form.TileWindows.size(), 1u);
        EXPECT_EQ(logic.Tiles()[0].label, "bay2");
        ListView_SetCheckState(form.BayList, 0, TRUE);
        EXPECT_EQ(form.TileWindows.size(), 2u);
        // What is typed into the units' field is the set-up's.
        ::SetWindowTextW(form.UnitsEdit, L"7");
        EXPECT_EQ(logic.Setup().units, "7");
        ::SetWindowTextW(form.OperatorEdit, L"Anna");
        EXPECT_EQ(logic.Setup().operatorName, "Anna");
        // A station that binds no ids: its tiles have no id field.
        EXPECT_EQ(Win32Tile::IdField(form.TileWindows[0]), nullptr);
    }
    ForgetQuit();
}

TEST(Win32StationForm, LockedSetUpTakesNoEditButStarts) {
    const Catalogue& texts = Catalogue::English();
    const run::StationFile file = StationOf(2, true);
    {
        Win32StationForm form(texts, &file);
        EXPECT_EQ(WindowText(form.SetupBox), Widen(texts(TextId::CaptionSetupLocked)));
        for (HWND control : {form.ImageButton, form.JournalButton, form.GapEdit, form.UnitsEdit,
                             form.OperatorEdit, form.BayList, form.PortEdit, form.AddButton, form.RefreshButton,
                             form.OpenButton, form.SaveButton})
            EXPECT_FALSE(::IsWindowEnabled(control)) << Narrow(WindowText(control));
        EXPECT_TRUE(::IsWindowEnabled(form.StartButton));
        // A tick the list would take is no edit of the set-up.
        ListView_SetCheckState(form.BayList, 0, FALSE);
        EXPECT_EQ(form.TileWindows.size(), 2u);
    }
    ForgetQuit();
}

// The access key of a caption: the letter after its '&'.
wchar_t AccessKey(const Catalogue& texts, TextId id) {
    const std::wstring text = Widen(texts(id));
    const auto amp = text.find(L'&');
    return amp == std::wstring::npos || amp + 1 >= text.size() ? 0 : text[amp + 1];
}

// In each language, Alt and a caption's access key give the keyboard to the field the caption
// names, as in a dialog; Alt and a button's click it.
TEST(Win32StationForm, AccessKeysReachTheirFieldsInEachLanguage) {
    const run::StationFile file = StationOf(2);
    for (const char* code : {"en", "ru"}) {
        SCOPED_TRACE(code);
        const Catalogue& texts = Catalogue::For(code);
        {
            Win32StationForm form(texts, &file);
            ::ShowWindow(form.Handle(), SW_SHOW);
            ::SetForegroundWindow(form.Handle());
            form.FocusFirst();
            const struct {
                TextId caption;
                HWND field;
            } fields[] = {{TextId::CaptionRearmGap, form.GapEdit},
                          {TextId::CaptionUnits, form.UnitsEdit},
                          {TextId::CaptionOperator, form.OperatorEdit},
                          {TextId::CaptionBays, form.BayList},
                          {TextId::CaptionTypedPort, form.PortEdit},
                          {TextId::CaptionUnitLog, form.UnitLog}};
            const auto press = [&form](wchar_t key) {
                MSG alt{::GetFocus(), WM_SYSCHAR, key, 1 << 29, 0, {}};  // bit 29: Alt is down
                return form.PreTranslate(alt);
            };
            for (const auto& field : fields) {
                const wchar_t key = AccessKey(texts, field.caption);
                ASSERT_NE(key, 0) << Narrow(Widen(texts(field.caption)));
                EXPECT_TRUE(press(key));
                EXPECT_EQ(::GetFocus(), field.field) << Narrow(Widen(texts(field.caption)));
            }
            // Alt and Add's key adds what the port's field holds: a row of its own, ticked.
            ::SetWindowTextW(form.PortEdit, L"COM42");
            EXPECT_TRUE(press(AccessKey(texts, TextId::ButtonAddPort)));
            EXPECT_EQ(form.TileWindows.size(), 3u);
            EXPECT_EQ(form.Logic().Tiles().back().port, "COM42");
        }
        ForgetQuit();
    }
}

// Each tile's place in the area's client coordinates.
std::vector<RECT> Places(const Win32StationForm& form) {
    std::vector<RECT> places;
    for (HWND tile : form.TileWindows) {
        RECT r;
        ::GetWindowRect(tile, &r);
        ::MapWindowPoints(nullptr, form.TileArea, reinterpret_cast<POINT*>(&r), 2);
        places.push_back(r);
    }
    return places;
}

// The window as big as it asks, whatever the size of this display: the system keeps a window
// within the screen it opens on, and the test's virtual screen may be smaller than 1024x768.
LRESULT CALLBACK AnySize(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                         DWORD_PTR) {
    const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_GETMINMAXINFO)
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxTrackSize = {4000, 4000};
    return result;
}

TEST(Win32StationForm, TilesFillTheColumnsTheWidthAllowsAndScrollWhenTheyDoNotFit) {
  // Tiles with ids are taller (two rows more): 16 of them fit all the same.
  for (const bool ids : {false, true}) {
    SCOPED_TRACE(ids ? "ids" : "no ids");
    run::StationFile file = StationOf(16);
    if (ids) file.unitIds = "ask";
    {
        Win32StationForm form(Catalogue::English(), &file);
        ASSERT_EQ(form.TileWindows.size(), 16u);
        // The size it opens with on a 1024x768 screen: every tile whole in view, 4 across.
        ::SetWindowSubclass(form.Handle(), AnySize, 1, 0);
        RECT frame{0, 0, 1000, 690};
        ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
        ::SetWindowPos(form.Handle(), nullptr, 0, 0, frame.right - frame.left,
                       frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
        RECT client;
        ::GetClientRect(form.Handle(), &client);
        ASSERT_EQ(client.right, 1000);
        ASSERT_EQ(client.bottom, 690);
        RECT area;
        ::GetClientRect(form.TileArea, &area);
        std::vector<RECT> places = Places(form);
        int across = 0;
        for (const RECT& r : places) {
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.right, area.right);
            EXPECT_LE(r.bottom, area.bottom);
            EXPECT_GE(r.right - r.left, 150);
            EXPECT_GE(r.bottom - r.top, ids ? 148 : 140);
            across += r.top == places[0].top;
        }
        // The id field whole inside its tile, below the label.
        for (HWND tile : form.TileWindows) {
            HWND field = Win32Tile::IdField(tile);
            ASSERT_EQ(field != nullptr, ids);
            if (!field) continue;
            RECT inTile, box;
            ::GetClientRect(tile, &box);
            ::GetWindowRect(field, &inTile);
            ::MapWindowPoints(nullptr, tile, reinterpret_cast<POINT*>(&inTile), 2);
            EXPECT_GE(inTile.top, 20);
            EXPECT_GE(inTile.left, 0);
            EXPECT_LE(inTile.right, box.right);
            EXPECT_LT(inTile.bottom, box.bottom / 2);
        }
        EXPECT_EQ(across, 4);
        EXPECT_FALSE(::GetWindowLongPtrW(form.TileArea, GWL_STYLE) & WS_VSCROLL)
            << "a scroll bar with every tile in view";

        // The smallest window: fewer columns, some tiles below the area, reached by scrolling.
        ::SetWindowPos(form.Handle(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
        ::GetClientRect(form.TileArea, &area);
        places = Places(form);
        EXPECT_NE(::GetWindowLongPtrW(form.TileArea, GWL_STYLE) & WS_VSCROLL, 0);
        EXPECT_GT(places.back().bottom, area.bottom);
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_LE(places[i].right, area.right) << i;
            for (std::size_t j = i + 1; j < places.size(); ++j) {
                RECT both;
                EXPECT_FALSE(::IntersectRect(&both, &places[i], &places[j])) << i << " " << j;
            }
        }
        ::SendMessageW(form.TileArea, WM_VSCROLL, SB_BOTTOM, 0);
        places = Places(form);
        EXPECT_LE(places.back().bottom, area.bottom);
        EXPECT_GE(places.back().top, 0);
    }
    ForgetQuit();
  }
}

// Runs the window's messages as the program's loop does (through PreTranslate) until `done`,
// two seconds at most.
bool Pump(Win32StationForm& form, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            if (!form.PreTranslate(msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        if (done()) return true;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return done();
}

// Types `text` into whichever control has the keyboard, as a scanner's keys arrive: a key
// down and its character for each; '\r' is Enter.
void Type(Win32StationForm& form, const std::wstring& text) {
    for (wchar_t c : text) {
        HWND focus = ::GetFocus();
        if (c == L'\r') {
            ::PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 1);
            ::PostMessageW(focus, WM_CHAR, L'\r', 1);
            ::PostMessageW(focus, WM_KEYUP, VK_RETURN, 1 | (3u << 30));
        } else {
            ::PostMessageW(focus, WM_CHAR, c, 1);
        }
        Pump(form, [] { return true; });
    }
}

TEST(Win32StationForm, TilesThatTakeIdsHaveTheirFieldAndFlashAgainOnlyWhenAsked) {
    const Catalogue& texts = Catalogue::English();
    run::StationFile file = StationOf(2);
    file.unitIds = "required";
    {
        Win32StationForm form(texts, &file);
        ASSERT_EQ(form.TileWindows.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            HWND tile = form.TileWindows[i];
            HWND field = Win32Tile::IdField(tile);
            ASSERT_NE(field, nullptr) << i;
            EXPECT_TRUE(Shown(field));
            EXPECT_NE(::GetWindowLongPtrW(field, GWL_STYLE) & WS_TABSTOP, 0);
            // Its name for a screen reader: the caption before it, with the bay's label.
            EXPECT_EQ(::GetWindow(field, GW_HWNDPREV), Win32Tile::IdCaption(tile));
            EXPECT_EQ(WindowText(Win32Tile::IdCaption(tile)),
                      Widen(texts(TextId::CaptionUnitId) + " bay" + std::to_string(i + 1)));
            EXPECT_FALSE(Shown(Win32Tile::FlashAgainButton(tile))) << i;
        }
        // Asked to confirm, with the next scan going here: the button, and the words said.
        TileView view = form.Logic().Tiles()[1];
        view.confirmAsked = true;
        view.nextScan = true;
        view.boundId = "no id";
        view.idNote = "SN-1 passed before";
        form.ShowTile(1, view);
        HWND button = Win32Tile::FlashAgainButton(form.TileWindows[1]);
        EXPECT_TRUE(Shown(button));
        EXPECT_EQ(WindowText(button), Widen(texts(TextId::ButtonFlashAgain)));
        EXPECT_FALSE(Shown(Win32Tile::FlashAgainButton(form.TileWindows[0])));
        const std::wstring spoken = WindowText(form.TileWindows[1]);
        EXPECT_NE(spoken.find(L"SN-1 passed before"), std::wstring::npos) << Narrow(spoken);
        EXPECT_NE(spoken.find(L"; next scan"), std::wstring::npos) << Narrow(spoken);
        view.confirmAsked = false;
        form.ShowTile(1, view);
        EXPECT_FALSE(Shown(button));
    }
    ForgetQuit();
}

// A running station whose bays wait for ids (their ports are not there: no unit comes).
TEST(Win32StationForm, IdFieldsTakeTheScannersKeysAndTheKeyboardGoesToTheBayThatWaits) {
    const Catalogue& texts = Catalogue::English();
    run::StationFile file = StationOf(2);
    file.unitIds = "required";
    file.unitIdPattern = "SN-[0-9]+";
    {
        Win32StationForm form(texts, &file);
        ::ShowWindow(form.Handle(), SW_SHOW);
        ::SetForegroundWindow(form.Handle());
        form.FocusFirst();
        HWND first = Win32Tile::IdField(form.TileWindows[0]);
        HWND second = Win32Tile::IdField(form.TileWindows[1]);
        ASSERT_TRUE(first && second);
        StationForm& logic = form.Logic();
        logic.StartClick();
        ASSERT_TRUE(logic.Running());
        Pump(form, [] { return false; });  // the bays begin; the drain shows them

        form.FocusUnitId(1);
        EXPECT_EQ(::GetFocus(), second);
        form.FocusUnitId(0);
        EXPECT_EQ(::GetFocus(), first);
        // An id half typed keeps the keyboard where it is.
        Type(form, L"SN-");
        EXPECT_EQ(WindowText(first), L"SN-");
        form.FocusUnitId(1);
        EXPECT_EQ(::GetFocus(), first);
        // Enter gives it: bound to this bay's next unit, the field cleared for the next.
        Type(form, L"7\r");
        EXPECT_TRUE(Pump(form, [&] { return logic.Tiles()[0].boundId == "id SN-7"; }))
            << logic.Tiles()[0].boundId;
        EXPECT_EQ(WindowText(first), L"");
        // The bay that waits now has the keyboard (its field empty, nothing held it).
        form.FocusUnitId(1);
        EXPECT_EQ(::GetFocus(), second);
        // An id refused (the box's barcode): nothing bound, the text left selected whole, so
        // that the next scan replaces it; it holds the keyboard.
        Type(form, L"BOX\r");
        EXPECT_TRUE(Pump(form, [&] { return !logic.Tiles()[1].idNote.empty(); }));
        EXPECT_EQ(logic.Tiles()[1].boundId, texts(TextId::BoardNoId));
        EXPECT_EQ(WindowText(second), L"BOX");
        DWORD from = 9, to = 9;
        ::SendMessageW(second, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                       reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, 3u);
        form.FocusUnitId(0);
        EXPECT_EQ(::GetFocus(), second);

        // Flash again reaches the logic for its own bay (here none waits to be confirmed: the
        // bay's unit log says so).
        TileView view = logic.Tiles()[1];
        view.confirmAsked = true;
        form.ShowTile(1, view);
        ::SendMessageW(Win32Tile::FlashAgainButton(form.TileWindows[1]), BM_CLICK, 0, 0);
        const std::wstring said = Widen(texts(TextId::UnitIdNothingToConfirm, {Message("bay2")}));
        EXPECT_TRUE(Pump(form, [&] { return WindowText(form.UnitLog).find(said) != std::wstring::npos; }))
            << Narrow(WindowText(form.UnitLog));
        logic.StopClick();
        Pump(form, [&] { return !logic.Running(); });
    }
    ForgetQuit();
}

}  // namespace
}  // namespace ctflash
