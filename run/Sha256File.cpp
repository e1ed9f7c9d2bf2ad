/*
 * Hashes a buffer in one call, or a file in chunks of 65536 bytes so that a large image is never
 * held whole in memory.
 */
#include <fstream>
#include <vector>

#include "protocol/ImageCheck.h"
#include "run/Sha256.h"

namespace ctflash::run {

std::string Sha256Hex(std::string_view bytes) {
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.HexDigest();
}

FileDigest Sha256OfFile(const std::string& path) {
    FileDigest result;
    std::ifstream in;
    result.problem = OpenImageFile(in, path);
    if (!result.problem.empty()) return result;
    Sha256 digest;
    std::vector<char> chunk(1 << 16);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read is usually short: 70000 bytes arrive as 65536 and then 4464.
        const auto got = static_cast<std::size_t>(in.gcount());
        digest.Update(chunk.data(), got);
        result.size += got;
    }
    // The loop also ends on a read error; `hex` then stays empty.
    if (!in.eof()) {
        result.problem = {TextId::ImageCannotRead, {path}};
        return result;
    }
    result.hex = digest.HexDigest();
    return result;
}

}  // namespace ctflash::run
