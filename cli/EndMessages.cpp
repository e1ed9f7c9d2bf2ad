/*
 * Chooses the closing message for a port that did not open and for an upload that ended. The
 * failure's error number picks the advice, and the upload's end, then its stage if aborted, picks
 * the text.
 */
#include "cli/EndMessages.h"

#include <cerrno>

#include "protocol/FailureText.h"

namespace ctflash {

namespace {

Message OpenFailureAdvice(int err) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return TextId::AdviceCheckName;
        case EBUSY:
        case EWOULDBLOCK:
            return TextId::AdviceCloseHolder;
        default:
            // Other error numbers get an empty message as their advice.
            return {};
    }
}

Message UploadAbortText(const UploadResult& r) {
    switch (r.stage) {
        case UploadStage::WaitingForRequest:
            return TextId::UploadAbortedBeforeTransfer;
        case UploadStage::Blocks:
            // With 12 of 40 blocks acknowledged, the text receives "12" and "40".
            return {TextId::UploadAbortedAfterBlock,
                    {std::to_string(r.acknowledged), std::to_string(r.blocks)}};
        case UploadStage::FlashWatch:
            break;
    }
    return TextId::UploadAbortedInFlashWatch;
}

}  // namespace

Message OpenFailureMessage(const std::string& name, const PortOpenFailure& why) {
    // The system's wording is used only if the failure brings no reason of its own; the advice
    // goes by the error number in both cases.
    const Message failed(TextId::PortOpenFailed,
                         {name, why.reason.empty() ? SystemReason(why.err) : why.reason});
    return WithNote(failed, OpenFailureAdvice(why.err));
}

Message UploadEndMessage(const UploadResult& result) {
    switch (result.end) {
        case UploadEnd::Completed:
            return {};
        case UploadEnd::Aborted:
            return UploadAbortText(result);
        case UploadEnd::Refused:
            return TextId::UploadRefusedEnd;
        case UploadEnd::TimedOut:
            return TextId::UploadFlashTimeoutEnd;
    }
    return {};
}

}  // namespace ctflash
