#pragma once
// The gauge: a black bar on white filling position ÷ maximum of the width from the left, the
// whole percent centred on it (white over the bar, black beside it), a thin border.
#include <windows.h>

#include "ui/GaugeState.h"

namespace ctflash {

class Win32Gauge {
  public:
    static HWND Create(HWND parent, int x, int y, int width, int height, HFONT font);
    static void Show(HWND gauge, const GaugeState& state);
    // The gauge's picture in `area` of `dc`, for a window that draws one inside its own.
    static void Draw(HDC dc, const RECT& area, const GaugeState& state, HFONT font);
};

}  // namespace ctflash
