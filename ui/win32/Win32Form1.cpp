// Win32Form1: the components, their layout and look, and the events they report.
#include "ui/win32/Win32Form1.h"

#include <commctrl.h>

#include "ui/win32/WideText.h"
#include "ui/win32/Win32Gauge.h"

namespace ctflash {

namespace {

const wchar_t* const FormClass = L"CtflashForm1";
constexpr UINT_PTR Timer1 = 1;
enum ControlId { IdLogger = 100, IdComBox, IdPCon, IdButton1, IdButton2, IdButton3 };

const COLORREF CommBoxColour = RGB(0, 128, 192);
const COLORREF GroupBox1Colour = RGB(11, 113, 181);
// The window's client area and where it opens, in pixels at 96 dots per inch.
constexpr int ClientWidth = 293, ClientHeight = 398, Left = 191, Top = 106;
// Group boxes: their areas on the form, filled with their colours by the form itself.
constexpr RECT CommBoxRect{0, 265, 293, 329};
constexpr RECT GroupBox1Rect{0, 329, 293, 378};

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int x,
           int y, int w, int h, int id, HFONT font) {
    HWND child = ::CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                   parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

}  // namespace

Win32Form1::Win32Form1(const Catalogue& texts, std::string journal)
    : panelColour_(::GetSysColor(COLOR_BTNFACE)), texts_(texts) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FormProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = FormClass;
        return ::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // The look was drawn for "MS Sans Serif" at 8 points (11 pixels).
    font_ = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    commBrush_ = ::CreateSolidBrush(CommBoxColour);
    groupBrush_ = ::CreateSolidBrush(GroupBox1Colour);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT frame{0, 0, ClientWidth, ClientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
    Form1 = ::CreateWindowExW(WS_EX_CONTROLPARENT, FormClass, L"Cheertek CT212S Brantock", style,
                              Left, Top, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    dispatcher_.SetWindow(Form1);
    BuildComponents();
    logic_ = std::make_unique<TForm1>(*this, dispatcher_, texts_, PortLister{},
                                      std::move(journal));
    logic_->FormCreate();
}

Win32Form1::~Win32Form1() {
    if (Form1) ::DestroyWindow(Form1);
    ::DeleteObject(font_);
    ::DeleteObject(commBrush_);
    ::DeleteObject(groupBrush_);
}

void Win32Form1::BuildComponents() {
    // Created in tab order: CommBox (ComBox, PCon), GroupBox1 (Button1..3), Logger. The group
    // boxes' members are the form's children placed inside them, so that their notifications
    // reach the form.
    const auto text = [this](TextId id) { return Widen(texts_(id)); };
    CommBox = Child(Form1, L"BUTTON", text(TextId::CaptionPortBox).c_str(), BS_GROUPBOX, 0,
                    CommBoxRect.left, CommBoxRect.top, 293, 64, 0, font_);
    ComBox = Child(Form1, L"COMBOBOX", L"ComBox",
                   CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0, 8,
                   265 + 24, 65, 200, IdComBox, font_);
    ::SendMessageW(ComBox, CB_SETITEMHEIGHT, 0, 13);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (::GetComboBoxInfo(ComBox, &info) && info.hwndItem)
        ::SetWindowSubclass(info.hwndItem, ComboEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
    PCon = Child(Form1, L"STATIC", text(TextId::CaptionStatus).c_str(), SS_OWNERDRAW | SS_NOTIFY, 0, 85, 265 + 24, 196, 25,
                 IdPCon, font_);

    GroupBox1 = Child(Form1, L"BUTTON", text(TextId::CaptionActionBox).c_str(), BS_GROUPBOX, 0,
                      GroupBox1Rect.left, GroupBox1Rect.top, 293, 49, 0, font_);
    Button1 = Child(Form1, L"BUTTON", text(TextId::ButtonRead).c_str(), BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 8,
                    329 + 16, 89, 25, IdButton1, font_);
    Button2 = Child(Form1, L"BUTTON", text(TextId::ButtonWrite).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0, 104, 329 + 16, 89,
                    25, IdButton2, font_);
    Button3 = Child(Form1, L"BUTTON", text(TextId::ButtonAbort).c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0, 208, 329 + 16, 75,
                    25, IdButton3, font_);

    Logger =
        Child(Form1, L"EDIT", L"",
              ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
              WS_EX_CLIENTEDGE, 0, 0, 293, 265, IdLogger, font_);
    ::SendMessageW(Logger, EM_SETLIMITTEXT, 0, 0);  // no limit on the number of lines
    ::SetWindowSubclass(Logger, LoggerProc, 2, reinterpret_cast<DWORD_PTR>(this));
    Gauge1 = Win32Gauge::Create(Form1, 0, 380, 293, 18, font_);

    // A group box paints its frame and caption only: it fills its own area with its colour,
    // and lies below its members so that it never paints over them.
    for (HWND group : {CommBox, GroupBox1}) {
        ::SetWindowSubclass(group, GroupBoxProc, 3, reinterpret_cast<DWORD_PTR>(this));
        ::SetWindowLongPtrW(group, GWL_STYLE,
                            ::GetWindowLongPtrW(group, GWL_STYLE) | WS_CLIPSIBLINGS);
        ::SetWindowPos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    // The status panel's reason, shown when the pointer rests on it.
    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Form1,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Form1;
    tool.uId = reinterpret_cast<UINT_PTR>(PCon);
    tool.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
}

bool Win32Form1::PreTranslate(MSG& message) { return ::IsDialogMessageW(Form1, &message) != 0; }

LRESULT CALLBACK Win32Form1::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Form1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->Form1 == window) return self->Handle(message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Form1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case Win32Dispatcher::TaskMessage:
            dispatcher_.Run();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == Timer1 && logic_) logic_->Timer1Timer();
            return 0;
        case WM_ERASEBKGND: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            RECT all;
            ::GetClientRect(Form1, &all);
            ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
            PaintGroupColours(dc);
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // Group boxes and buttons stand on their group's colour.
            HWND control = reinterpret_cast<HWND>(lParam);
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (control == CommBox || control == ComBox) {
                ::SetBkColor(dc, CommBoxColour);
                return reinterpret_cast<LRESULT>(commBrush_);
            }
            if (control == GroupBox1) {
                ::SetBkColor(dc, GroupBox1Colour);
                return reinterpret_cast<LRESULT>(groupBrush_);
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->hwndItem == PCon) {
                DrawPanel(*item);
                return TRUE;
            }
            break;
        }
        case WM_CLOSE:
            if (!logic_ || logic_->CloseQuery()) ::DestroyWindow(Form1);
            return 0;
        case WM_DESTROY:
            if (logic_) logic_->FormDestroy();
            ::PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            dispatcher_.WindowGone();  // a worker still handing over is let go with an error
            Form1 = nullptr;
            break;
    }
    return ::DefWindowProcW(Form1, message, wParam, lParam);
}

void Win32Form1::PaintGroupColours(HDC dc) {
    ::FillRect(dc, &CommBoxRect, commBrush_);
    ::FillRect(dc, &GroupBox1Rect, groupBrush_);
}

void Win32Form1::OnCommand(int id, int code) {
    if (!logic_) return;
    switch (id) {
        case IdButton1:
            if (code == BN_CLICKED) logic_->Button1Click();
            break;
        case IdButton2:
            if (code == BN_CLICKED) logic_->Button2Click();
            break;
        case IdButton3:
            if (code == BN_CLICKED) logic_->Button3Click();
            break;
        case IdComBox:
            if (code == CBN_DROPDOWN) {
                logic_->ComBoxDropDown();
            } else if (code == CBN_SELENDOK) {
                // An entry chosen from the open list, with the mouse or Enter: the same entry
                // too, which opens its port again.
                ChooseListEntry(true);
            } else if (code == CBN_SELCHANGE) {
                // The arrow keys with the list closed step to the next entry, each a choice.
                // An entry chosen from the open list comes with CBN_SELENDOK before this.
                if (!::SendMessageW(ComBox, CB_GETDROPPEDSTATE, 0, 0)) ChooseListEntry(false);
            } else if (code == CBN_EDITCHANGE) {
                portEdited_ = true;  // opened when the edit ends: Enter, or leaving the field
            } else if (code == CBN_KILLFOCUS && portEdited_) {
                portEdited_ = false;
                logic_->ComBoxChange();
            }
            break;
    }
}

void Win32Form1::ChooseListEntry(bool evenTheSame) {
    const LRESULT index = ::SendMessageW(ComBox, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return;
    const LRESULT length = ::SendMessageW(ComBox, CB_GETLBTEXTLEN, index, 0);
    std::wstring entry(length > 0 ? length : 0, L'\0');
    ::SendMessageW(ComBox, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry.data()));
    // The edit field may still hold the old text here: the entry goes in first.
    if (!evenTheSame && Narrow(entry) == PortText()) return;
    ::SetWindowTextW(ComBox, entry.c_str());
    portEdited_ = false;
    logic_->ComBoxSelect();
}

LRESULT CALLBACK Win32Form1::ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Win32Form1*>(data);
    const bool key = message == WM_GETDLGCODE || message == WM_KEYDOWN;
    const bool closesList = key && (wParam == VK_RETURN || wParam == VK_ESCAPE) &&
                            ::SendMessageW(self->ComBox, CB_GETDROPPEDSTATE, 0, 0);
    if (message == WM_GETDLGCODE && (wParam == VK_RETURN || closesList))
        return DLGC_WANTALLKEYS | ::DefSubclassProc(edit, message, wParam, lParam);
    if (message == WM_KEYDOWN && closesList) {
        // The combo box closes its list on these (Enter chooses the entry: CBN_SELENDOK);
        // the edit field, which has the keyboard, does not pass them on by itself.
        ::SendMessageW(self->ComBox, WM_KEYDOWN, wParam, lParam);
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        // Enter opens the typed name, the one already open too (it may have gone away and
        // come back).
        if (self->logic_) {
            self->portEdited_ = false;
            self->logic_->ComBoxSelect();
        }
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\r') return 0;  // no beep
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK Win32Form1::LoggerProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR) {
    if (message == WM_GETDLGCODE) {
        // Tab moves on to the next control, as everywhere else on the form.
        return ::DefSubclassProc(edit, message, wParam, lParam) & ~DLGC_WANTTAB;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK Win32Form1::GroupBoxProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR data) {
    if (message == WM_ERASEBKGND) {
        auto* self = reinterpret_cast<Win32Form1*>(data);
        RECT r;
        ::GetClientRect(group, &r);
        ::FillRect(reinterpret_cast<HDC>(wParam), &r,
                   group == self->CommBox ? self->commBrush_ : self->groupBrush_);
        return 1;
    }
    if (message == WM_PAINT) {
        // Erase first (a group box leaves its inside to whoever is below it), then the frame.
        ::InvalidateRect(group, nullptr, TRUE);
    }
    return ::DefSubclassProc(group, message, wParam, lParam);
}

void Win32Form1::DrawPanel(const DRAWITEMSTRUCT& item) {
    RECT r = item.rcItem;
    HBRUSH fill = ::CreateSolidBrush(panelColour_);
    ::FillRect(item.hDC, &r, fill);
    ::DeleteObject(fill);
    ::DrawEdge(item.hDC, &r, BDR_RAISEDINNER, BF_RECT);  // raised bevel, 1 pixel
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = ::SelectObject(item.hDC, font_);
    ::DrawTextW(item.hDC, Widen(texts_(TextId::CaptionStatus)).c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(item.hDC, old);
}

}  // namespace ctflash
