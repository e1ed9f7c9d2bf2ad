#include "ui/win32/Win32Tile.h"

#include <string>

#include "ui/win32/WideText.h"
#include "ui/win32/Win32Gauge.h"

namespace ctflash {

namespace {

const wchar_t* const ClassName = L"CtflashTile";
constexpr int Pad = 6;

struct TileData {
    TileView view;
    TileFonts fonts;
    std::function<void()> selected;
    bool marked = false;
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

// One line of `text` in `font` at `top`, cut with an ellipsis where it is too long; the next
// line's top.
int Line(HDC dc, HFONT font, const std::string& text, const RECT& box, int top) {
    const int height = LineHeight(dc, font);
    RECT line{box.left, top, box.right, top + height};
    HGDIOBJ old = ::SelectObject(dc, font);
    ::DrawTextW(dc, Widen(text).c_str(), -1, &line,
                DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
    return top + height;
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
    RECT box = all;
    ::InflateRect(&box, -Pad, -Pad);
    int top = Line(dc, data.fonts.label, data.view.label, box, box.top);
    top = Line(dc, data.fonts.small, data.view.port, box, top);

    // From the bottom up: the last unit, the counts, the gauge; the words fill what is left.
    const int textLine = LineHeight(dc, data.fonts.text);
    const int gaugeHeight = LineHeight(dc, data.fonts.small) + 2;
    int bottom = box.bottom;
    if (!data.view.lastUnit.empty()) bottom -= textLine;
    const int countsTop = bottom - textLine;
    const int gaugeTop = countsTop - 2 - gaugeHeight;
    RECT words{box.left, top + 2, box.right, gaugeTop - 2};
    // Whole lines only: a line cut in half reads as another word.
    words.bottom = words.top + (words.bottom - words.top) / textLine * textLine;
    HGDIOBJ old = ::SelectObject(dc, data.fonts.text);
    ::DrawTextW(dc, Widen(data.view.words).c_str(), -1, &words,
                DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
    const RECT gauge{box.left, gaugeTop, box.right, gaugeTop + gaugeHeight};
    Win32Gauge::Draw(dc, gauge, data.view.gauge, data.fonts.small);
    int next = Line(dc, data.fonts.text, data.view.counts, box, countsTop);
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
        case WM_LBUTTONDOWN:
            ::SetFocus(window);  // which selects it
            return 0;
        case WM_SETFOCUS:
            ::InvalidateRect(window, nullptr, FALSE);
            if (data && data->selected) data->selected();
            return 0;
        case WM_KILLFOCUS:
            ::InvalidateRect(window, nullptr, FALSE);
            return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND Win32Tile::Create(HWND parent, int id, const TileFonts& fonts,
                       std::function<void()> selected) {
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
    auto* data = new TileData{{}, fonts, std::move(selected), false};
    HWND tile = ::CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0,
                                  0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  ::GetModuleHandleW(nullptr), data);
    return tile;
}

std::wstring Win32Tile::SpokenText(const TileView& view) {
    return Widen(view.AccessibleName() + ". " + view.AccessibleDescription());
}

void Win32Tile::Show(HWND tile, const TileView& view) {
    TileData* data = DataOf(tile);
    if (!data) return;
    data->view = view;
    // Set only when it changes: a screen reader is told of each change.
    const std::wstring spoken = SpokenText(view);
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

}  // namespace ctflash
