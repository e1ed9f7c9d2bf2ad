#pragma once
// What went wrong, in words for the person at the receiver. The window's log line, its port
// status tooltip and the console's stderr all take their text from here, so each failure
// reads the same everywhere.
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "text/Catalogue.h"
#include "text/Message.h"

namespace ctflash {

// An error that says what failed in the user's words: what() is its English text (for
// whoever reads a report), message() what the user is shown in their language.
class FileError : public std::runtime_error {
public:
    explicit FileError(Message message)
        : std::runtime_error(Catalogue::English()(message)), message_(std::move(message)) {}
    const Message& message() const { return message_; }

private:
    Message message_;
};

// The image to send cannot be opened or read.
class ImageFileError : public FileError {
public:
    using FileError::FileError;
};

// The capture's file cannot be created, written or put in place.
class CaptureFileError : public FileError {
public:
    using FileError::FileError;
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
    Message text;  // one line: what failed and what to do about it
};

// The kind and text of an error that ended an exchange. Pure: any thread.
Failure DescribeFailure(const std::exception& error);

// The reason an OS error code gives, in the user's words where a common one is worded in
// the catalogue (no such file, permission denied, disk full...), else the system's own.
Message SystemReason(int err);
// The same for an error code of the standard library (a file system call): its errno value
// where it has one, else the system's own words for it.
Message SystemReason(const std::error_code& ec);

}  // namespace ctflash
