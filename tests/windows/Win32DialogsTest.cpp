// The native window's own dialogs under Wine, in English and in Russian: Write shows the open
// dialog (its title and filters the catalogue's), a file that is no whole image brings the
// question whether to send it anyway (its text and its Yes / No the catalogue's), and the save
// dialog that a capture asks through.
#include <windows.h>
// after windows.h, which they build on
#include <dlgs.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "text/Catalogue.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32Form1.h"

namespace ctflash {
namespace {

bool HasCyrillic(const std::wstring& s) {
    for (wchar_t c : s)
        if (c >= 0x0400 && c <= 0x04FF) return true;
    return false;
}

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[1024] = L"";
    ::GetDlgItemTextW(dialog, id, text, static_cast<int>(std::size(text)));
    return text;
}

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = L"";
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

// What the dialogs showed, for a failure's message.
std::string Dump(const std::vector<std::vector<std::wstring>>& shown) {
    std::string all;
    for (const auto& dialog : shown) {
        all += "\n  ";
        for (const auto& t : dialog) all.append("[").append(Narrow(t)).append("] ");
    }
    return all;
}

// The user: whatever dialog this thread shows, read it and answer it. Runs from a thread
// timer, which the dialogs' own message loops serve.
struct User {
    std::wstring fileToOpen, openTitle;
    std::vector<std::vector<std::wstring>> shown;  // each dialog: title, then what it says
    HWND answered = nullptr;

    static BOOL CALLBACK Look(HWND window, LPARAM self) {
        auto& user = *reinterpret_cast<User*>(self);
        wchar_t cls[64] = L"";
        ::GetClassNameW(window, cls, static_cast<int>(std::size(cls)));
        if (std::wstring(cls) != L"#32770" || !::IsWindowVisible(window) || window == user.answered)
            return TRUE;
        std::vector<std::wstring> seen{WindowText(window)};
        if (HWND filters = ::GetDlgItem(window, cmb1)) {  // a file dialog
            const auto count = ::SendMessageW(filters, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                std::wstring item(::SendMessageW(filters, CB_GETLBTEXTLEN, i, 0) + 1, L'\0');
                item.resize(::SendMessageW(filters, CB_GETLBTEXT, i,
                                           reinterpret_cast<LPARAM>(item.data())));
                seen.push_back(item);
            }
            const bool open = WindowText(window) == user.openTitle;
            if (open) {
                // The name field: a combo box on Windows, an edit under Wine.
                if (::GetDlgItem(window, cmb13))
                    ::SetDlgItemTextW(window, cmb13, user.fileToOpen.c_str());
                else
                    ::SetDlgItemTextW(window, edt1, user.fileToOpen.c_str());
            }
            ::PostMessageW(window, WM_COMMAND, open ? IDOK : IDCANCEL, 0);
        } else if (::GetDlgItem(window, IDYES) && ::GetDlgItem(window, IDNO)) {  // the question
            seen.push_back(ItemText(window, 0xFFFF));  // a message box's text
            seen.push_back(ItemText(window, IDYES));
            seen.push_back(ItemText(window, IDNO));
            ::PostMessageW(window, WM_COMMAND, IDNO, 0);
        } else {
            return TRUE;
        }
        user.answered = window;
        user.shown.push_back(seen);
        return FALSE;
    }
    static User* current;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ::EnumThreadWindows(::GetCurrentThreadId(), Look, reinterpret_cast<LPARAM>(current));
    }
};
User* User::current = nullptr;

// In each language, the window's dialogs say the catalogue's words: its titles, its filters,
// its question and its Yes and No, whatever the system's language (English under this Wine: a
// Russian window shows where the system's words would stand in), and in English no Cyrillic.
TEST(Win32Dialogs, SayTheWindowsOwnWordsInEachLanguage) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring notAnImage = std::wstring(folder) + L"ctflash-notes.upd";
    { std::ofstream(notAnImage.c_str()) << "not an update image, too short for its stated length"; }
    for (const char* code : {"en", "ru"}) {
        SCOPED_TRACE(code);
        const Catalogue& texts = Catalogue::For(code);
        const auto text = [&texts](TextId id) { return Widen(texts(id)); };
        User user;
        user.fileToOpen = notAnImage;
        user.openTitle = text(TextId::DialogOpenTitle);
        User::current = &user;
        {
            Win32Form1 form(texts);
            ::ShowWindow(form.Handle(), SW_SHOW);
            const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, User::Tick);
            ASSERT_NE(timer, 0u);
            // Write, as a click on it reports it: the open dialog, then the question.
            ::SendMessageW(form.Handle(), WM_COMMAND,
                           MAKEWPARAM(::GetDlgCtrlID(form.Button2), BN_CLICKED),
                           reinterpret_cast<LPARAM>(form.Button2));
            EXPECT_FALSE(form.ChooseCaptureFile(""));
            ::KillTimer(nullptr, timer);
        }
        // The window going asks the thread to quit, as it ends the program; the next
        // window's dialogs would take that request as theirs and close at once.
        MSG quit;
        while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ASSERT_EQ(user.shown.size(), 3u) << "the dialogs shown:" << Dump(user.shown);
        const std::vector<std::wstring> openDialog{
            text(TextId::DialogOpenTitle), text(TextId::FilterImages), text(TextId::FilterAll)};
        EXPECT_EQ(user.shown[0], openDialog);
        ASSERT_EQ(user.shown[1].size(), 4u);
        // The question: the file's problem, then the catalogue's ask after it.
        std::wstring ask = text(TextId::AskSendAnyway);
        ask = ask.substr(ask.find(L"\n\n"));
        const std::wstring& question = user.shown[1][1];
        EXPECT_TRUE(question.size() > ask.size() &&
                    question.compare(question.size() - ask.size(), ask.size(), ask) == 0)
            << Narrow(question);
        EXPECT_EQ(user.shown[1][2], text(TextId::AnswerYes));
        EXPECT_EQ(user.shown[1][3], text(TextId::AnswerNo));
        const std::vector<std::wstring> saveDialog{
            text(TextId::DialogSaveTitle), text(TextId::FilterImages), text(TextId::FilterAll)};
        EXPECT_EQ(user.shown[2], saveDialog);
        if (std::string(code) == "en") {
            for (const auto& dialog : user.shown)
                for (const auto& t : dialog) EXPECT_FALSE(HasCyrillic(t)) << Narrow(t);
        }
    }
    ::DeleteFileW(notAnImage.c_str());
}

}  // namespace
}  // namespace ctflash
