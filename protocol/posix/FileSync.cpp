/*
 * Flushes a named file to disk through a read-only descriptor, which is closed even when fsync
 * fails.
 */
#include "protocol/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

namespace ctflash {

bool SyncFileToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

}  // namespace ctflash
