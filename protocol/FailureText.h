#pragma once
// What went wrong, in words for the person at the receiver. The window's log line, its port
// status tooltip and the console's stderr all take their text from here, so each failure
// reads the same everywhere.
#include <exception>
#include <stdexcept>
#include <string>

namespace ctflash {

// The image to send cannot be opened or read.
class ImageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The capture's file cannot be created, written or put in place.
class CaptureFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FailureKind {
    PortNotOpen,  // no port is open, or a transfer could not even start on it
    PortGone,     // the device went away (hang-up, unplugged adapter, device error)
    PortFailed,   // any other failure of the port (a read that timed out, ...)
    ImageFile,    // ImageFileError
    CaptureFile,  // CaptureFileError
    Other,
};

struct Failure {
    FailureKind kind = FailureKind::Other;
    std::string text;  // one line: what failed and what to do about it
};

// The kind and text of an error that ended an exchange. Pure: any thread.
Failure DescribeFailure(const std::exception& error);

// A job body that ends by an error logs this followed by the failure's text.
inline constexpr const char* ErrorLinePrefix = "Ошибка: ";

}  // namespace ctflash
