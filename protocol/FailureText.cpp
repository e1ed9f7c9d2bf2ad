#include "protocol/FailureText.h"

#include "comm/Errors.h"

namespace ctflash {

Failure DescribeFailure(const std::exception& error) {
    const std::string what = error.what();
    if (dynamic_cast<const ImageFileError*>(&error)) return {FailureKind::ImageFile, what};
    if (dynamic_cast<const CaptureFileError*>(&error)) return {FailureKind::CaptureFile, what};
    if (dynamic_cast<const EIntError*>(&error))
        return {FailureKind::Other, "cannot read the list of serial ports of this machine"};
    if (dynamic_cast<const Exception*>(&error)) {
        // The port layer's fixed texts tell its failures apart (a read or write that could
        // not start, a device gone); they stay in brackets for whoever reports a fault.
        if (what == "ReadFailed" || what == "Error write to com port")
            return {FailureKind::PortNotOpen, "the serial port is not open (" + what +
                                                  "); choose a port that opens and try again"};
        if (what == "Abort Async")
            return {FailureKind::PortGone, "the serial port is gone (" + what +
                                               "); check the cable or the USB adapter, then "
                                               "choose the port again"};
        if (what == "Time Out")
            return {FailureKind::PortFailed, "nothing more came from the other end in time (" +
                                                 what + "); check the cable and the other end"};
        return {FailureKind::PortFailed, "the serial port failed (" + what +
                                             "); check the cable and that the port still exists"};
    }
    return {FailureKind::Other, what};
}

}  // namespace ctflash
