#pragma once
// SHA-256 digests from the system's own well-kept implementation (OpenSSL's libcrypto on
// Linux, CNG on Windows; run/posix/Sha256.cpp, run/win32/Sha256.cpp), as lower-case hex.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/Message.h"

namespace ctflash::run {

// A digest fed in pieces. Any thread, one object per thread. A failure of the system's
// implementation (it cannot even allocate its state) throws std::runtime_error.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    // The digest of everything fed so far, 64 lower-case hex digits. Once only.
    std::string HexDigest();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of a buffer.
std::string Sha256Hex(std::string_view bytes);

struct FileDigest {
    std::string hex;         // empty when the file could not be read to its end
    std::uint64_t size = 0;  // bytes hashed
    Message problem;         // empty, or why not (the file is the image: its texts say so)
};

// The digest of a file's bytes. Never throws for a file problem; any thread.
FileDigest Sha256OfFile(const std::string& path);

}  // namespace ctflash::run
