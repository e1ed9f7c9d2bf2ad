#include "run/AppendFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "protocol/FailureText.h"

namespace ctflash::run {

struct AppendFile::Handle {
    int fd = -1;
};

namespace {

[[noreturn]] void Fail(int err) { throw AppendFileError(SystemReason(err)); }

}  // namespace

AppendFile::AppendFile(const std::string& path) : handle_(std::make_unique<Handle>()) {
    // Read access too: the check for a record cut short reads the file's end.
    handle_->fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (handle_->fd < 0) Fail(errno);
}

AppendFile::~AppendFile() { ::close(handle_->fd); }

void AppendFile::Lock() {
    // flock, not fcntl: its lock belongs to this open, so a second open in the same process
    // waits like another process does.
    while (::flock(handle_->fd, LOCK_EX) != 0)
        if (errno != EINTR) Fail(errno);
}

void AppendFile::Unlock() noexcept { ::flock(handle_->fd, LOCK_UN); }

std::uint64_t AppendFile::Size() {
    struct stat st {};
    if (::fstat(handle_->fd, &st) != 0) Fail(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t AppendFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(handle_->fd, into + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t AppendFile::Append(const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(handle_->fd, data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) Fail(errno);
    }
}

void AppendFile::Truncate(std::uint64_t size) {
    while (::ftruncate(handle_->fd, static_cast<off_t>(size)) != 0)
        if (errno != EINTR) Fail(errno);
}

void AppendFile::Sync() {
    // EINVAL: a file that cannot be synced (a device); there is nothing to wait for.
    if (::fsync(handle_->fd) != 0 && errno != EINVAL) Fail(errno);
}

}  // namespace ctflash::run
