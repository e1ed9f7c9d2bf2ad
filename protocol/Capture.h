#pragma once
#include <cstdint>
#include <string>

#include "text/Message.h"

namespace ctflash {

// How a capture run ended. The window ignores it; the console turns it into its exit status.
enum class CaptureEnd {
    NoFile,     // no file name chosen now (a cancelled dialog): nothing was done
    Completed,  // the whole stated image was written and the progress codes played
    Aborted,    // Abort seen in the receive loop
    ReadError,  // the receive phase stopped on an error (logged as a read error)
};

// The bytes of a capture go to NAME + this until the whole image is in; only then does the
// file take NAME's place, so a failed capture never destroys an earlier image.
inline constexpr const char* PartSuffix = ".part";

struct CaptureResult {
    CaptureEnd end = CaptureEnd::NoFile;
    Message error;               // what stopped the receive phase, for a person; empty if nothing
    std::uint32_t received = 0;  // image bytes written to the file
    std::uint32_t expected = 0;  // the stated length + 12 once known, else the initial guess
    std::string name;            // NAME: where a whole image ends up
    std::string partName;        // NAME.part: where the bytes go while they come
    bool partCreated = false;    // NAME.part was made: the capture went on the line
    bool replaced = false;       // NAME now holds the whole captured image
    bool partKept = false;       // NAME.part holds the bytes of a capture that did not complete
};

// Image length assumed until the first good block has told the real one.
inline constexpr std::uint32_t DefaultCaptureLength = 0x200000;

// What became of NAME and NAME.part after a capture that did not replace NAME.
Message CaptureFileNote(const CaptureResult& result);

// The log line that gives the stated length of the image being received.
Message ReceivingText(std::uint32_t statedLength);

}  // namespace ctflash
