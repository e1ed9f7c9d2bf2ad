#pragma once
// A journal's file as the system gives it (run/posix/AppendFile.cpp, run/win32/AppendFile.cpp):
// open for appending only, so that every write lands at the end whoever else appends
// (O_APPEND / FILE_APPEND_DATA); a lock that one holder at a time has, between processes and
// between two opens in one process (flock / LockFileEx), advisory: readers are never kept
// out; and the few calls the journal's checks need. Not for two threads at once: the journal
// serialises its own use.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "text/Message.h"

namespace ctflash::run {

// A call that failed, with the system's reason in the user's words.
class AppendFileError : public std::runtime_error {
  public:
    explicit AppendFileError(Message reason)
        : std::runtime_error("journal file call failed"), reason_(std::move(reason)) {}
    const Message& reason() const { return reason_; }

  private:
    Message reason_;
};

class AppendFile {
  public:
    // Opens the file at `path`, creating it empty when it is missing.
    explicit AppendFile(const std::string& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Waits until no other holder has the lock, then holds it.
    void Lock();
    // Never throws; a lock that cannot be given back goes with the file when it closes.
    void Unlock() noexcept;

    std::uint64_t Size();
    // Up to `size` bytes from `offset`; fewer only at the file's end.
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size);
    // One write at the end. Returns how many bytes the system took: fewer than `size` is a
    // short write, whose rest the caller may write again.
    std::size_t Append(const char* data, std::size_t size);
    void Truncate(std::uint64_t size);
    // Everything written so far is on the disk when this returns.
    void Sync();

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace ctflash::run
