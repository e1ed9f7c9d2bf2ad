#include "protocol/ImageCheck.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "protocol/ImageHeader.h"

namespace ctflash {

ImageCheck CheckImage(const std::string& path) {
    ImageCheck c;
    const std::string named = "the image file '" + path + "'";
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        c.problem = "'" + path + "' is a folder, not an image file";
        return c;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        c.problem = "cannot open " + named + ": " + std::strerror(errno);
        return c;
    }
    std::uint8_t header[ImageHeaderSize];
    in.read(reinterpret_cast<char*>(header), ImageHeaderSize);
    const auto got = static_cast<std::uint32_t>(in.gcount());
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0 || !in) {
        c.problem = "cannot read " + named;
        return c;
    }
    c.readable = true;
    c.size = static_cast<std::uint64_t>(end);
    if (got < ImageHeaderSize || c.size < ImageHeaderSize) {
        c.problem = named + " is " + std::to_string(c.size) +
                    " bytes, shorter than the 12-byte header that states an image's length";
        return c;
    }
    c.hasStatedLength = true;
    c.statedLength = StatedLength(header);
    const std::uint64_t whole = std::uint64_t{c.statedLength} + ImageHeaderSize;
    c.agrees = c.size == whole;
    if (!c.agrees)
        c.problem = named + " is " + std::to_string(c.size) + " bytes, but its header states " +
                    std::to_string(c.statedLength) + " + 12 = " + std::to_string(whole) +
                    " bytes";
    return c;
}

}  // namespace ctflash
