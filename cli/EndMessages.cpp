#include "cli/EndMessages.h"

#include <cerrno>
#include <cstring>

namespace ctflash {

namespace {

std::string OpenFailureAdvice(int err) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "; check the name with 'ctflash-cli ports'";
        case EBUSY:
        case EWOULDBLOCK:
            return "; close the program that holds it and try again";
        default:
            return {};
    }
}

std::string UploadAbortText(const UploadResult& r) {
    switch (r.stage) {
        case UploadStage::WaitingForRequest:
            return "aborted before the transfer began; nothing was sent";
        case UploadStage::Blocks:
            return "aborted after block " + std::to_string(r.acknowledged) + " of " +
                   std::to_string(r.blocks) +
                   "; no EOT went out, so the receiver's flash is untouched";
        case UploadStage::FlashWatch:
            break;
    }
    return "aborted during the flash watch: the whole image was sent and the receiver was "
           "writing its flash; its end was not waited for";
}

}  // namespace

std::string OpenFailureMessage(const std::string& name, const PortOpenFailure& why) {
    const std::string reason = why.reason.empty() ? std::strerror(why.err) : why.reason;
    return "cannot open the port " + name + ": " + reason + OpenFailureAdvice(why.err);
}

std::string UploadEndMessage(const UploadResult& result) {
    switch (result.end) {
        case UploadEnd::Completed:
            return {};
        case UploadEnd::Aborted:
            return UploadAbortText(result);
        case UploadEnd::Refused:
            return "the receiver did not accept a block; the upload was stopped";
        case UploadEnd::TimedOut:
            return "the receiver did not report the end of its flash write in time";
    }
    return {};
}

}  // namespace ctflash
