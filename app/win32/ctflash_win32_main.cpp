// The window's entry on Windows. The command line is ignored; the port stays open until
// the process ends, when the system releases it.
#include <windows.h>

#include "ui/win32/Win32Form1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    ctflash::Win32Form1 form;  // its creation may show the error box first
    ::ShowWindow(form.Handle(), show);
    ::UpdateWindow(form.Handle());
    ::SetFocus(form.ComBox);  // the first control in tab order
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!form.PreTranslate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
