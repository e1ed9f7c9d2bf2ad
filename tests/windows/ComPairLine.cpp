/*
 * Plays the far end of a COM port pair for the port tests. The constructor opens that end and
 * empties both ends' queues; Send and Receive then move raw bytes through the one handle, far_,
 * which the destructor closes. Vanish asks for the line to be taken down by creating a file, and
 * ComeBack, called after it, waits for that file to go before opening the far end again.
 */
#include "tests/windows/ComPairLine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace ctflash::test {

namespace {

using namespace std::chrono_literals;

std::string HangUpFile() {
    const char* links = std::getenv("CTFLASH_WINE_PORTS");
    return links ? std::string(links) + "/hangup" : std::string();
}

// Waits up to five seconds for `ready`.
template <class F>
bool Within5s(F&& ready) {
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

}  // namespace

bool RunningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ComPairLine::ComPairLine() {
    // On a time-out far_ is still INVALID_HANDLE_VALUE, so Ready() reports false.
    if (!Within5s([&] { return OpenFarEnd(); })) return;
    // Nothing left over from an earlier test on either end.
    ::PurgeComm(far_, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // Opened only to purge it, then closed at once so the test can open the port itself. The
    // device prefix is needed for port numbers above 9.
    const HANDLE port =
        ::CreateFileA((std::string("\\\\.\\") + PortName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        ::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
        ::CloseHandle(port);
    }
}

ComPairLine::~ComPairLine() { CloseFarEnd(); }

bool ComPairLine::OpenFarEnd() {
    far_ = ::CreateFileA("\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    if (far_ == INVALID_HANDLE_VALUE) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(far_, &dcb);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    // With XON/XOFF off, 0x11 and 0x13 pass as data.
    dcb.fOutX = dcb.fInX = FALSE;
    ::SetCommState(far_, &dcb);
    return true;
}

void ComPairLine::CloseFarEnd() {
    if (far_ != INVALID_HANDLE_VALUE) ::CloseHandle(far_);
    // Resetting the handle lets the destructor follow ComeBack without closing it twice.
    far_ = INVALID_HANDLE_VALUE;
}

void ComPairLine::Send(const std::vector<std::uint8_t>& bytes) {
    DWORD put = 0;
    ::WriteFile(far_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

std::vector<std::uint8_t> ComPairLine::Receive(std::size_t n, int quietMs) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = static_cast<DWORD>(quietMs);
    // The per-byte multiplier stays zero, so each ReadFile lasts at most about quietMs, whatever
    // its size.
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(quietMs);
    ::SetCommTimeouts(far_, &t);
    std::vector<std::uint8_t> out;
    while (out.size() < n) {
        std::uint8_t buf[512];
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buf, n - out.size()));
        // A short read doesn't end the loop; a failed or empty one does. For n = 600 the requests
        // are 512, then 88 if the first fills.
        if (!::ReadFile(far_, buf, want, &got, nullptr) || got == 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

void ComPairLine::Vanish() {
    const HANDLE f =
        ::CreateFileA(HangUpFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) ::CloseHandle(f);
}

bool ComPairLine::ComeBack() {
    // The old handle belongs to the line that went down, so it goes before the wait.
    CloseFarEnd();
    // The keeper takes the file away once the new pair's links are there.
    const std::string hangUp = HangUpFile();
    if (!Within5s([&] { return ::GetFileAttributesA(hangUp.c_str()) == INVALID_FILE_ATTRIBUTES; }))
        return false;
    return Within5s([&] { return OpenFarEnd(); });
}

}  // namespace ctflash::test
