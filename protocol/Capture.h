#pragma once
#include <string>

#include "protocol/ExchangeHost.h"

namespace ctflash {

// How a capture run ended. The window ignores it; the console turns it into its exit status.
enum class CaptureEnd {
    NoFile,     // no file name chosen: nothing was done
    Completed,  // the whole stated image was written and the progress codes played
    Aborted,    // Abort seen in the receive loop
    ReadError,  // the receive phase stopped on an error (logged as a read error)
};

struct CaptureResult {
    CaptureEnd end = CaptureEnd::NoFile;
    std::string error;        // what stopped the receive phase, for a person; empty if nothing
    std::uint32_t received = 0;  // image bytes written to the file
    std::uint32_t expected = 0;  // the stated length + 12 once known, else the initial guess
};

// Image length assumed until the first good block has told the real one.
inline constexpr std::uint32_t DefaultCaptureLength = 0x200000;

// Body of the Reads job: captures an image from another sender into CaptureFileName.
// Runs on the worker. Errors of the receive phase are logged and handled inside; errors
// of the finishing phase leave it.
CaptureResult ReadsExecute(ExchangeHost& host);

// "Принимаем " + the stated length in upper-case hex, at least four digits, + " байт".
std::string ReceivingText(std::uint32_t statedLength);

}  // namespace ctflash
