#include "protocol/FailureText.h"

#include <cerrno>
#include <cstring>

#include "comm/Errors.h"

namespace ctflash {

Message SystemReason(int err) {
    switch (err) {
        case ENOENT:
            return TextId::ErrNoSuchFile;
        case EACCES:
        case EPERM:
            return TextId::ErrAccessDenied;
        case ENOSPC:
            return TextId::ErrDiskFull;
        case EISDIR:
            return TextId::ErrIsFolder;
        case EROFS:
            return TextId::ErrReadOnly;
        default:
            return Message(std::strerror(err));
    }
}

Message SystemReason(const std::error_code& ec) {
    // On Windows a file system call's code is the system's own (ERROR_ACCESS_DENIED is 5,
    // errno's EIO): only a generic code is an errno value.
    const std::error_condition generic = ec.default_error_condition();
    if (generic.category() == std::generic_category()) return SystemReason(generic.value());
    return Message(ec.message());
}

Failure DescribeFailure(const std::exception& error) {
    const std::string what = error.what();
    if (const auto* file = dynamic_cast<const ImageFileError*>(&error))
        return {FailureKind::ImageFile, file->message()};
    if (const auto* file = dynamic_cast<const CaptureFileError*>(&error))
        return {FailureKind::CaptureFile, file->message()};
    if (const auto* port = dynamic_cast<const Exception*>(&error)) {
        // The port layer's fixed texts stay in brackets for whoever reports a fault.
        switch (port->fault()) {
            case PortFault::ListFailed:
                return {FailureKind::Other, TextId::FailListFailed};
            case PortFault::NotOpen:
                return {FailureKind::PortNotOpen, {TextId::FailPortNotOpen, {what}}};
            case PortFault::Gone:
                return {FailureKind::PortGone, {TextId::FailPortGone, {what}}};
            case PortFault::TimedOut:
                return {FailureKind::PortFailed, {TextId::FailTimedOut, {what}}};
        }
    }
    return {FailureKind::Other, what};
}

}  // namespace ctflash
