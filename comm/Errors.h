#pragma once
// The error kinds of the serial link. Each carries one of a few fixed texts and the fault it
// stands for; callers decide by the kind and the fault, never by parsing the text.
#include <stdexcept>
#include <string>

namespace ctflash {

// What went wrong in the port layer.
enum class PortFault {
    NotOpen,     // the transfer could not start: no port is open ("ReadFailed", "Error write ...")
    Gone,        // the device went away mid-transfer ("Abort Async")
    TimedOut,    // fewer bytes came than a receive asked for ("Time Out")
    ListFailed,  // the system's port list could not be read
};

// General kind: "Error write to com port", "Time Out".
class Exception : public std::runtime_error {
public:
    Exception(PortFault fault, const std::string& message)
        : std::runtime_error(message), fault_(fault) {}
    PortFault fault() const { return fault_; }

private:
    PortFault fault_;
};

// "ReadFailed", "Abort Async".
class EAbort : public Exception {
public:
    EAbort(PortFault fault, const std::string& message) : Exception(fault, message) {}
};

// "Error get com port list!!!!\r\nLoading default list".
class EIntError : public Exception {
public:
    explicit EIntError(const std::string& message) : Exception(PortFault::ListFailed, message) {}
};

}  // namespace ctflash
