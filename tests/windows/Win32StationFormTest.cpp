// The native station window under Wine, driven from inside: a station file's set-up in its
// list of bays and its tiles (each tile's window text what a screen reader reads), a tick
// taken off and put back in the list, a locked set-up that takes no edit, and the tiles laid
// out in as many columns as the width allows (16 at the size it opens with, none scrolled;
// scrolled once they do not fit).
#include <windows.h>
// after windows.h, which they build on
#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "text/Catalogue.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32StationForm.h"

namespace ctflash {
namespace {

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = L"";
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

std::wstring RowText(HWND list, int row, int column) {
    wchar_t text[256] = L"";
    ListView_GetItemText(list, row, column, text, static_cast<int>(std::size(text)));
    return text;
}

// A station file of `bays` bays on COM11, COM12, ..., labelled bay1, bay2, ...
run::StationFile StationOf(int bays, bool locked = false) {
    const std::string image = (std::filesystem::temp_directory_path() / "ctflash-station.upd").string();
    { std::ofstream(image, std::ios::binary) << std::string(4096, 'x'); }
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
                             form.BayList, form.PortEdit, form.AddButton, form.RefreshButton,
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
    const run::StationFile file = StationOf(16);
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
            EXPECT_GE(r.bottom - r.top, 140);
            across += r.top == places[0].top;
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

}  // namespace
}  // namespace ctflash
