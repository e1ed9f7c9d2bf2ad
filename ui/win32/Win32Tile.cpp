#include "ui/win32/Win32Tile.h"

// after windows.h, which it builds on
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ui/win32/WideText.h"
#include "ui/win32/Win32Gauge.h"

namespace ctflash {

namespace {

const wchar_t* const ClassName = L"CtflashTile";
constexpr int Pad = 6;
constexpr int IdField = 1, IdCaption = 2, IdFlashAgain = 3;
constexpr int ButtonHeight = 22;

struct TileData {
    TileView view;
    TileFonts fonts;
    TileHooks hooks;
    bool marked = false;
    // Made when the tile first takes ids.
    HWND field = nullptr, caption = nullptr, flashAgain = nullptr;
};

TileData* DataOf(HWND tile) {
    return reinterpret_cast<TileData*>(::GetWindowLongPtrW(tile, GWLP_USERDATA));
}

int LineHeight(HDC dc, HFONT font) {
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    return metrics.tmHeight;
}

int TextWidth(HDC dc, HFONT font, const std::wstring& text) {
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    return size.cx;
}

// One line of `text` in `font` at `top`, cut with an ellipsis where it is too long; the next
// line's top.
int Line(HDC dc, HFONT font, const std::string& text, const RECT& box, int top,
         UINT align = DT_LEFT) {
    const int height = LineHeight(dc, font);
    RECT line{box.left, top, box.right, top + height};
    HGDIOBJ old = ::SelectObject(dc, font);
    ::DrawTextW(dc, Widen(text).c_str(), -1, &line,
                align | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
    return top + height;
}

// Where a tile's parts go, from its client rectangle: the rows from the top (the label, and
// with ids the id field's row and the bound id's), the rows from the bottom (the last unit,
// the counts, the gauge or Flash again), and the words between.
struct Parts {
    RECT box{};
    int labelHeight = 0, textLine = 0, smallLine = 0;
    int fieldTop = 0, fieldHeight = 0, captionWidth = 0;
    int boundTop = 0;
    int wordsTop = 0;
    int countsTop = 0, gaugeTop = 0, gaugeHeight = 0;
    int buttonTop = 0;
};

Parts PartsOf(HDC dc, const RECT& all, const TileData& data) {
    Parts p;
    p.box = all;
    ::InflateRect(&p.box, -Pad, -Pad);
    p.labelHeight = LineHeight(dc, data.fonts.label);
    p.textLine = LineHeight(dc, data.fonts.text);
    p.smallLine = LineHeight(dc, data.fonts.small);
    int top = p.box.top + p.labelHeight;
    if (data.view.takesIds) {
        // The port shares the label's row: the id's rows need the room.
        p.fieldTop = top + 2;
        p.fieldHeight = p.textLine + 6;
        p.captionWidth = TextWidth(dc, data.fonts.small, Widen(data.hooks.idCaption)) + 4;
        p.boundTop = p.fieldTop + p.fieldHeight + 1;
        top = p.boundTop + p.textLine;
    } else {
        top += p.smallLine;
    }
    p.wordsTop = top + 2;
    int bottom = p.box.bottom;
    if (!data.view.lastUnit.empty()) bottom -= p.textLine;
    p.countsTop = bottom - p.textLine;
    p.gaugeHeight = p.smallLine + 2;
    p.gaugeTop = p.countsTop - 2 - p.gaugeHeight;
    p.buttonTop = p.countsTop - 2 - ButtonHeight;
    return p;
}

void Draw(HWND window, HDC dc, const RECT& all, const TileData& data) {
    const TileColour colour = ColourOf(data.view.state);
    HBRUSH fill = ::CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    ::FillRect(dc, &all, fill);
    ::DeleteObject(fill);
    // The selected tile stands out by a thick dark frame; the rest by a thin grey one.
    HBRUSH frame = ::CreateSolidBrush(data.marked ? RGB(0, 0, 0) : RGB(128, 128, 128));
    RECT edge = all;
    for (int i = 0; i < (data.marked ? 3 : 1); ++i) {
        ::FrameRect(dc, &edge, frame);
        ::InflateRect(&edge, -1, -1);
    }
    ::DeleteObject(frame);

    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    const Parts p = PartsOf(dc, all, data);
    const RECT& box = p.box;
    const bool ids = data.view.takesIds;
    if (ids) {
        // The label, and the port at the right of its row (its bottom on the label's).
        const int portWidth = TextWidth(dc, data.fonts.small, Widen(data.view.port));
        RECT label{box.left, box.top, box.right - portWidth - 4, box.top + p.labelHeight};
        if (label.right < label.left + p.labelHeight) label.right = box.right;  // no room
        Line(dc, data.fonts.label, data.view.label, label, box.top);
        if (label.right != box.right)
            Line(dc, data.fonts.small, data.view.port, box,
                 box.top + p.labelHeight - p.smallLine - 2, DT_RIGHT);
        // Under the id field: the id bound, and where the next scan goes.
        RECT bound{box.left, p.boundTop, box.right, p.boundTop + p.textLine};
        if (data.view.nextScan) {
            const int width = TextWidth(dc, data.fonts.text, Widen(data.hooks.nextScanText));
            Line(dc, data.fonts.text, data.hooks.nextScanText, box, p.boundTop, DT_RIGHT);
            bound.right = std::max(bound.left, bound.right - width - 6);
        }
        Line(dc, data.fonts.text, data.view.boundId, bound, p.boundTop);
    } else {
        int top = Line(dc, data.fonts.label, data.view.label, box, box.top);
        Line(dc, data.fonts.small, data.view.port, box, top);
    }

    // The words fill what is left above the gauge (above Flash again while it is shown); the
    // last scan's word comes first: it answers what the operator just did.
    const int wordsBottom = (ids && data.view.confirmAsked ? p.buttonTop : p.gaugeTop) - 2;
    RECT words{box.left, p.wordsTop, box.right, wordsBottom};
    // Whole lines only: a line cut in half reads as another word.
    words.bottom = words.top + std::max(0L, words.bottom - words.top) / p.textLine * p.textLine;
    std::string said = data.view.words;
    if (ids && !data.view.idNote.empty()) said = data.view.idNote + "\n" + said;
    HGDIOBJ old = ::SelectObject(dc, data.fonts.text);
    ::DrawTextW(dc, Widen(said).c_str(), -1, &words,
                DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
    if (!(ids && data.view.confirmAsked)) {
        const RECT gauge{box.left, p.gaugeTop, box.right, p.gaugeTop + p.gaugeHeight};
        Win32Gauge::Draw(dc, gauge, data.view.gauge, data.fonts.small);
    }
    int next = Line(dc, data.fonts.text, data.view.counts, box, p.countsTop);
    if (!data.view.lastUnit.empty()) Line(dc, data.fonts.text, data.view.lastUnit, box, next);

    if (::GetFocus() == window) {
        RECT focus = all;
        ::InflateRect(&focus, -4, -4);
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::SetBkColor(dc, RGB(255, 255, 255));
        ::DrawFocusRect(dc, &focus);
    }
}

void Paint(HWND window, const TileData& data) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    RECT all;
    ::GetClientRect(window, &all);
    // Drawn off screen, then put up whole: a tile changes many times a second while it sends.
    HDC memory = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, all.right, all.bottom);
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    Draw(window, memory, all, data);
    ::BitBlt(dc, 0, 0, all.right, all.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::EndPaint(window, &ps);
}

// Moves `control` only when it is elsewhere: a tile is shown anew many times a second.
void Move(HWND control, int x, int y, int width, int height) {
    RECT now;
    ::GetWindowRect(control, &now);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&now), 2);
    if (now.left != x || now.top != y || now.right - now.left != width ||
        now.bottom - now.top != height)
        ::MoveWindow(control, x, y, width, height, TRUE);
}

// Puts the id's controls where PartsOf says; Flash again shown only while it is asked for.
void Arrange(HWND tile, TileData& data) {
    if (!data.field) return;
    RECT all;
    ::GetClientRect(tile, &all);
    HDC dc = ::GetDC(tile);
    const Parts p = PartsOf(dc, all, data);
    ::ReleaseDC(tile, dc);
    const int width = p.box.right - p.box.left;
    Move(data.caption, p.box.left, p.fieldTop + (p.fieldHeight - p.smallLine) / 2,
         p.captionWidth, p.smallLine);
    Move(data.field, p.box.left + p.captionWidth, p.fieldTop,
         std::max(0, width - p.captionWidth), p.fieldHeight);
    Move(data.flashAgain, p.box.left, p.buttonTop, width, ButtonHeight);
    const bool asked = data.view.confirmAsked;
    if (!asked && ::GetFocus() == data.flashAgain) ::SetFocus(data.field);  // not left nowhere
    ::ShowWindow(data.flashAgain, asked ? SW_SHOWNA : SW_HIDE);
}

// The id field: Enter gives its text (a scanner ends each id with it); the field is cleared
// when the id was taken, else its text is selected so that the next scan replaces it.
LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR tileHandle) {
    HWND tile = reinterpret_cast<HWND>(tileHandle);
    if (message == WM_GETDLGCODE && wParam == VK_RETURN)
        return DLGC_WANTALLKEYS | ::DefSubclassProc(field, message, wParam, lParam);
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        TileData* data = DataOf(tile);
        if (data && data->hooks.idEntered) {
            std::wstring text(::GetWindowTextLengthW(field) + 1, L'\0');
            text.resize(::GetWindowTextW(field, text.data(), static_cast<int>(text.size())));
            if (data->hooks.idEntered(Narrow(text)))
                ::SetWindowTextW(field, L"");
            else
                ::SendMessageW(field, EM_SETSEL, 0, -1);
        }
        return 0;
    }
    if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n')) return 0;  // no beep
    if (message == WM_SETFOCUS) {
        TileData* data = DataOf(tile);
        if (data && data->hooks.selected) data->hooks.selected();
    }
    return ::DefSubclassProc(field, message, wParam, lParam);
}

void MakeIdControls(HWND tile, TileData& data) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The caption first: a screen reader names the field by the caption before it, whose text
    // says the bay too ("Unit id left"); it draws the catalogue's caption alone.
    data.caption = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0,
                                     0, 0, 0, tile, reinterpret_cast<HMENU>(IdCaption), instance,
                                     nullptr);
    data.field = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0,
                                   0, tile, reinterpret_cast<HMENU>(IdField), instance, nullptr);
    ::SendMessageW(data.field, WM_SETFONT, reinterpret_cast<WPARAM>(data.fonts.text), FALSE);
    ::SendMessageW(data.field, EM_SETLIMITTEXT, 256, 0);
    ::SetWindowSubclass(data.field, FieldProc, 1, reinterpret_cast<DWORD_PTR>(tile));
    data.flashAgain = ::CreateWindowExW(0, L"BUTTON", Widen(data.hooks.flashAgainText).c_str(),
                                        WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, tile,
                                        reinterpret_cast<HMENU>(IdFlashAgain), instance, nullptr);
    ::SendMessageW(data.flashAgain, WM_SETFONT, reinterpret_cast<WPARAM>(data.fonts.text), FALSE);
    // Tab goes into the tile: to its field, and to Flash again while it is shown.
    ::SetWindowLongPtrW(tile, GWL_EXSTYLE,
                        ::GetWindowLongPtrW(tile, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
}

LRESULT CALLBACK TileProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TileData* data = DataOf(window);
    switch (message) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_NCDESTROY:
            delete data;
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_PAINT:
            if (data) {
                Paint(window, *data);
                return 0;
            }
            break;
        case WM_SIZE:
            if (data) Arrange(window, *data);
            return 0;
        case WM_LBUTTONDOWN:
            // Which selects it; a tile that takes ids gives its field the keyboard, for the scan.
            ::SetFocus(data && data->field && ::IsWindowEnabled(data->field) ? data->field
                                                                             : window);
            return 0;
        case WM_SETFOCUS:
            ::InvalidateRect(window, nullptr, FALSE);
            if (data && data->hooks.selected) data->hooks.selected();
            return 0;
        case WM_KILLFOCUS:
            ::InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_COMMAND:
            if (data && LOWORD(wParam) == IdFlashAgain && HIWORD(wParam) == BN_CLICKED &&
                data->hooks.flashAgain)
                data->hooks.flashAgain();
            return 0;
        case WM_DRAWITEM: {
            // The id field's caption, in the tile's colour.
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!data || item.CtlID != IdCaption) break;
            const TileColour colour = ColourOf(data->view.state);
            HBRUSH fill = ::CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
            ::FillRect(item.hDC, &item.rcItem, fill);
            ::DeleteObject(fill);
            ::SetBkMode(item.hDC, TRANSPARENT);
            ::SetTextColor(item.hDC, RGB(0, 0, 0));
            RECT r = item.rcItem;
            HGDIOBJ old = ::SelectObject(item.hDC, data->fonts.small);
            ::DrawTextW(item.hDC, Widen(data->hooks.idCaption).c_str(), -1, &r,
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            ::SelectObject(item.hDC, old);
            return TRUE;
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND Win32Tile::Create(HWND parent, int id, const TileFonts& fonts, TileHooks hooks) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = TileProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_HAND);
        wc.lpszClassName = ClassName;
        return ::RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    auto* data = new TileData{{}, fonts, std::move(hooks)};
    HWND tile = ::CreateWindowExW(0, ClassName, L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN, 0, 0, 0,
                                  0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  ::GetModuleHandleW(nullptr), data);
    return tile;
}

std::wstring Win32Tile::SpokenText(const TileView& view, const std::string& nextScan) {
    std::string text = view.AccessibleName() + ". " + view.AccessibleDescription();
    if (view.nextScan && !nextScan.empty()) {
        // The words without the arrow, which a reader would spell out.
        std::wstring said = Widen(nextScan);
        const auto first = said.find_first_not_of(L"\u25C0 ");
        if (first != std::wstring::npos) said.erase(0, first);
        text += "; " + Narrow(said);
    }
    return Widen(text);
}

void Win32Tile::Show(HWND tile, const TileView& view) {
    TileData* data = DataOf(tile);
    if (!data) return;
    data->view = view;
    if (view.takesIds && !data->field) MakeIdControls(tile, *data);
    if (data->field) {
        const std::wstring name = Widen(data->hooks.idCaption + " " + view.label);
        std::wstring now(::GetWindowTextLengthW(data->caption) + 1, L'\0');
        now.resize(::GetWindowTextW(data->caption, now.data(), static_cast<int>(now.size())));
        if (now != name) ::SetWindowTextW(data->caption, name.c_str());
        ::ShowWindow(data->caption, view.takesIds ? SW_SHOWNA : SW_HIDE);
        ::ShowWindow(data->field, view.takesIds ? SW_SHOWNA : SW_HIDE);
        if (!view.takesIds) data->view.confirmAsked = false;
        // Tab goes into the tile while it takes ids; else to the tile itself.
        const LONG_PTR ex = ::GetWindowLongPtrW(tile, GWL_EXSTYLE);
        const LONG_PTR want = view.takesIds ? ex | WS_EX_CONTROLPARENT : ex & ~WS_EX_CONTROLPARENT;
        if (want != ex) ::SetWindowLongPtrW(tile, GWL_EXSTYLE, want);
        Arrange(tile, *data);
        ::InvalidateRect(data->caption, nullptr, FALSE);
    }
    // Set only when it changes: a screen reader is told of each change.
    const std::wstring spoken = SpokenText(view, data->hooks.nextScanText);
    std::wstring now(::GetWindowTextLengthW(tile) + 1, L'\0');
    now.resize(::GetWindowTextW(tile, now.data(), static_cast<int>(now.size())));
    if (now != spoken) ::SetWindowTextW(tile, spoken.c_str());
    ::InvalidateRect(tile, nullptr, FALSE);
}

void Win32Tile::Mark(HWND tile, bool selected) {
    TileData* data = DataOf(tile);
    if (!data || data->marked == selected) return;
    data->marked = selected;
    ::InvalidateRect(tile, nullptr, FALSE);
}

HWND Win32Tile::IdField(HWND tile) {
    const TileData* data = DataOf(tile);
    return data ? data->field : nullptr;
}

HWND Win32Tile::IdCaption(HWND tile) {
    const TileData* data = DataOf(tile);
    return data ? data->caption : nullptr;
}

HWND Win32Tile::FlashAgainButton(HWND tile) {
    const TileData* data = DataOf(tile);
    return data ? data->flashAgain : nullptr;
}

}  // namespace ctflash
