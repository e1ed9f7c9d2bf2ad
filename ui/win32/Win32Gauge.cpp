/*
 * Paints a progress bar with its percentage as a child window of its own class. Each window owns a
 * heap record, reached through its user data, that holds the last state shown and the font.
 * Showing a state only stores it and invalidates the window; the drawing happens later, when
 * WM_PAINT arrives, so several updates before a paint end in one drawing of the newest.
 */
#include "ui/win32/Win32Gauge.h"

#include <string>

namespace ctflash {

namespace {

const wchar_t* const ClassName = L"CtflashGauge";

struct GaugeData {
    GaugeState state;
    HFONT font = nullptr;
};

void Paint(HWND window, GaugeData& data) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    RECT all;
    ::GetClientRect(window, &all);
    Win32Gauge::Draw(dc, all, data.state, data.font);
    ::EndPaint(window, &ps);
}

}  // namespace

void Win32Gauge::Draw(HDC dc, const RECT& all, const GaugeState& state, HFONT font) {
    // Thin border, then the bar inside it.
    ::FrameRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    RECT inner = all;
    ::InflateRect(&inner, -1, -1);
    const int width = inner.right - inner.left;
    RECT bar = inner;
    // The rest starts where the bar ends, so the two fills cover the inside without gap or
    // overlap. A gauge 293 pixels wide has 291 inside the border to share out.
    bar.right = inner.left + state.FilledWidth(width);
    RECT rest = inner;
    rest.left = bar.right;
    ::FillRect(dc, &bar, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::FillRect(dc, &rest, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));

    const std::string percent = state.PercentText();
    // Widens char by char, which is right for ASCII text only.
    const std::wstring text(percent.begin(), percent.end());
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = ::GetTextColor(dc);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // The same text twice, each clipped to its half, so it reads over the bar and beside it.
    HRGN clip = ::CreateRectRgnIndirect(&bar);
    ::SelectClipRgn(dc, clip);
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::DrawTextW(dc, text.c_str(), -1, &inner, format);
    ::SetRectRgn(clip, rest.left, rest.top, rest.right, rest.bottom);
    ::SelectClipRgn(dc, clip);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::DrawTextW(dc, text.c_str(), -1, &inner, format);
    ::SelectClipRgn(dc, nullptr);
    ::DeleteObject(clip);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
}

namespace {

LRESULT CALLBACK GaugeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_NCCREATE has stored the record and again after WM_NCDESTROY, hence the checks
    // below.
    auto* data = reinterpret_cast<GaugeData*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new GaugeData));
            // DefWindowProcW must still see this message: its TRUE lets the creation go on.
            break;
        case WM_NCDESTROY:
            delete data;
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        case WM_SETFONT:
            // Only the handle is kept, so the font must outlive the window; the caller still
            // deletes it.
            if (data) data->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_PAINT:
            if (data) {
                Paint(window, *data);
                // BeginPaint has validated the window, so no further WM_PAINT follows until the
                // next invalidation.
                return 0;
            }
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND Win32Gauge::Create(HWND parent, int x, int y, int width, int height, HFONT font) {
    // A static local, so the class is registered once, on the first call.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = GaugeProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = ClassName;
        return ::RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    HWND gauge = ::CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE, x, y, width, height,
                                   parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(gauge, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return gauge;
}

void Win32Gauge::Show(HWND gauge, const GaugeState& state) {
    auto* data = reinterpret_cast<GaugeData*>(::GetWindowLongPtrW(gauge, GWLP_USERDATA));
    if (!data) return;
    data->state = state;
    ::InvalidateRect(gauge, nullptr, FALSE);
}

}  // namespace ctflash
