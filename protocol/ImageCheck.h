#pragma once
// Whether a file looks like a whole update image: its size must be the length stated in its
// header (bytes 9..11, big-endian) plus the 12 header bytes. Checked before an image is sent,
// so a truncated or foreign file is not written into a receiver's flash by mistake.
#include <cstdint>
#include <fstream>
#include <string>

#include "protocol/ImageHeader.h"
#include "text/Message.h"

namespace ctflash {

struct ImageCheck {
    bool readable = false;          // the file opened and its size is known
    std::uint64_t size = 0;         // bytes in the file
    bool hasStatedLength = false;   // the file holds the whole header
    std::uint32_t statedLength = 0;
    bool agrees = false;            // size == statedLength + 12
    // Empty when the image agrees; else one line for a person that names the file and,
    // for a wrong size, both lengths.
    Message problem;
};

// Opens the image file at `path` into `in` for reading; empty when it opened, else why not
// (a folder, or the system's reason).
Message OpenImageFile(std::ifstream& in, const std::string& path);

// Reads the header of the file at `path`. Never throws for a file problem; any thread.
ImageCheck CheckImage(const std::string& path);

}  // namespace ctflash
