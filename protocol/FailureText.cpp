#include "protocol/FailureText.h"

#include "comm/Errors.h"

namespace ctflash {

Failure DescribeFailure(const std::exception& error) {
    const std::string what = error.what();
    if (dynamic_cast<const ImageFileError*>(&error)) return {FailureKind::ImageFile, what};
    if (dynamic_cast<const CaptureFileError*>(&error)) return {FailureKind::CaptureFile, what};
    if (const auto* port = dynamic_cast<const Exception*>(&error)) {
        // The port layer's fixed texts stay in brackets for whoever reports a fault.
        switch (port->fault()) {
            case PortFault::ListFailed:
                return {FailureKind::Other, "cannot read the list of serial ports of this machine"};
            case PortFault::NotOpen:
                return {FailureKind::PortNotOpen, "the serial port is not open (" + what +
                                                      "); choose a port that opens and try again"};
            case PortFault::Gone:
                return {FailureKind::PortGone, "the serial port is gone (" + what +
                                                   "); check the cable or the USB adapter, then "
                                                   "choose the port again"};
            case PortFault::TimedOut:
                return {FailureKind::PortFailed, "nothing more came from the other end in time (" +
                                                     what + "); check the cable and the other end"};
        }
    }
    return {FailureKind::Other, what};
}

}  // namespace ctflash
