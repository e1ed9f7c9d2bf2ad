#include "run/AppendFile.h"

#include <windows.h>

#include "comm/win32/WindowsErrorText.h"

namespace ctflash::run {

struct AppendFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

Message Reason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return TextId::ErrNoSuchFile;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return TextId::ErrAccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return TextId::ErrDiskFull;
        case ERROR_WRITE_PROTECT:
            return TextId::ErrReadOnly;
        default:
            return Message(device::WindowsErrorText(error));
    }
}

[[noreturn]] void Fail(DWORD error) { throw AppendFileError(Reason(error)); }

// The lock is one byte far beyond any journal's end: Windows locks keep other handles from
// the bytes they cover, and the journal's bytes must stay readable (and truncatable).
OVERLAPPED LockPlace() {
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    return place;
}

// The programs run with the UTF-8 code page, and narrow paths are the runtime's (as the
// C runtime's own file calls take them).
std::wstring WidePath(const std::string& path) {
    if (path.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
    return wide;
}

}  // namespace

AppendFile::AppendFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw AppendFileError(TextId::ErrIsFolder);
    // Append data but no write data: every write goes to the end, whoever else appends.
    // Read data: the check for a record cut short reads the file's end.
    handle_->file = CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_->file == INVALID_HANDLE_VALUE) Fail(GetLastError());
}

AppendFile::~AppendFile() { CloseHandle(handle_->file); }

void AppendFile::Lock() {
    OVERLAPPED place = LockPlace();
    if (!LockFileEx(handle_->file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place)) Fail(GetLastError());
}

void AppendFile::Unlock() noexcept {
    OVERLAPPED place = LockPlace();
    UnlockFileEx(handle_->file, 0, 1, 0, &place);
}

std::uint64_t AppendFile::Size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_->file, &size)) Fail(GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t AppendFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        OVERLAPPED at{};
        const std::uint64_t from = offset + got;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const DWORD piece = size - got > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size - got);
        DWORD n = 0;
        if (!ReadFile(handle_->file, into + got, piece, &n, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            Fail(error);
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

std::size_t AppendFile::Append(const char* data, std::size_t size) {
    const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle_->file, data, piece, &written, nullptr)) Fail(GetLastError());
    return written;
}

void AppendFile::Truncate(std::uint64_t size) {
    // Cutting needs write access, which the appending handle must not have.
    HANDLE writable = ReOpenFile(handle_->file, GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writable == INVALID_HANDLE_VALUE) Fail(GetLastError());
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    const bool cut = SetFileInformationByHandle(writable, FileEndOfFileInfo, &end, sizeof end);
    const DWORD error = GetLastError();
    CloseHandle(writable);
    if (!cut) Fail(error);
}

void AppendFile::Sync() {
    if (!FlushFileBuffers(handle_->file)) Fail(GetLastError());
}

}  // namespace ctflash::run
