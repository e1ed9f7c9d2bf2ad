#pragma once
// The error kinds of the serial link. Each carries one of a few fixed texts; callers
// tell the kinds apart by type and never by parsing the text.
#include <stdexcept>
#include <string>

namespace ctflash {

// General kind: "Invalid Async", "InvalidAsync", "Error write to com port", "Time Out".
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// "ReadFailed", "Abort Async".
class EAbort : public Exception {
public:
    explicit EAbort(const std::string& message) : Exception(message) {}
};

// "Error get com port list!!!!\r\nLoading default list".
class EIntError : public Exception {
public:
    explicit EIntError(const std::string& message) : Exception(message) {}
};

}  // namespace ctflash
