/*
 * Asks FormatMessageA for the system's wording of an error code, first in US English, then with
 * language 0, and falls back to the bare number, so callers get a non-empty string.
 */
#include "comm/win32/WindowsErrorText.h"

#include <windows.h>

namespace ctflash::device {

std::string WindowsErrorText(unsigned long error) {
    // FormatMessageA allocates the buffer and stores its address here, hence the cast of &text;
    // LocalFree must release it.
    char* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // English where the system has it (the rest of the console's messages are English),
    // else the system's own language.
    DWORD length =
        ::FormatMessageA(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                         reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0)
        length =
            ::FormatMessageA(flags, nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result;
    if (length > 0 && text) {
        result.assign(text, length);
        // Messages end in a full stop and line break: "Access is denied.\r\n" becomes "Access is
        // denied", which fits inside a longer line.
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                                   result.back() == ' ' || result.back() == '.'))
            result.pop_back();
    }
    if (text) ::LocalFree(text);
    if (result.empty()) result = "Windows error " + std::to_string(error);
    return result;
}

}  // namespace ctflash::device
