/*
 * Compares a file's real size with the length its header states. CheckImage opens the file through
 * OpenImageFile, reads the header, then seeks to the end for the size. A step that fails returns
 * early with the problem set and the later fields at their defaults.
 */
#include "protocol/ImageCheck.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "protocol/FailureText.h"
#include "protocol/ImageHeader.h"

namespace ctflash {

Message OpenImageFile(std::ifstream& in, const std::string& path) {
    std::error_code ec;
    // Some systems let a folder open as a stream, so it is ruled out first. With ec nothing is
    // thrown, and a missing path goes on to open, which gives the reason.
    if (std::filesystem::is_directory(path, ec)) return {TextId::ImageIsFolder, {path}};
    in.open(path, std::ios::binary);
    if (!in.is_open()) return {TextId::ImageCannotOpen, {path, SystemReason(errno)}};
    return {};
}

ImageCheck CheckImage(const std::string& path) {
    ImageCheck c;
    std::ifstream in;
    c.problem = OpenImageFile(in, path);
    if (!c.problem.empty()) return c;
    std::uint8_t header[ImageHeaderSize];
    in.read(reinterpret_cast<char*>(header), ImageHeaderSize);
    const auto got = static_cast<std::uint32_t>(in.gcount());
    // A file under 12 bytes leaves eofbit and failbit set; uncleared, tellg would give -1 and the
    // file would count as unreadable, not short.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0 || !in) {
        c.problem = {TextId::ImageCannotRead, {path}};
        return c;
    }
    c.readable = true;
    c.size = static_cast<std::uint64_t>(end);
    if (got < ImageHeaderSize || c.size < ImageHeaderSize) {
        c.problem = {TextId::ImageShorterThanHeader, {path, std::to_string(c.size)}};
        return c;
    }
    c.hasStatedLength = true;
    c.statedLength = StatedLength(header);
    const std::uint64_t whole = std::uint64_t{c.statedLength} + ImageHeaderSize;
    c.agrees = c.size == whole;
    if (!c.agrees)
        c.problem = {TextId::ImageSizeDisagrees,
                     {path, std::to_string(c.size), std::to_string(c.statedLength),
                      std::to_string(whole)}};
    return c;
}

}  // namespace ctflash
