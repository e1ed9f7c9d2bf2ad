#include "protocol/FileSync.h"

#include <windows.h>

namespace ctflash {

bool SyncFileToDisk(const std::string& path) {
    // Flushing needs a handle open for writing; nothing is written through it.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool synced = FlushFileBuffers(h) != 0;
    return CloseHandle(h) != 0 && synced;
}

}  // namespace ctflash
