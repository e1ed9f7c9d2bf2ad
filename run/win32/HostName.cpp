/*
 * Reads the computer's DNS host name as UTF-16 and returns it as UTF-8, or empty when the system
 * gives none.
 */
#include "run/HostName.h"

#include <windows.h>

namespace ctflash::run {

std::string HostName() {
    wchar_t name[256] = {};
    DWORD length = sizeof name / sizeof name[0];
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) return {};
    // On success `length` leaves out the terminator, so `n` does too.
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace ctflash::run
