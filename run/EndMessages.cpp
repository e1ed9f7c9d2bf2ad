/*
 * Turns the results of a port open, an upload and a capture into messages for the user. The upload
 * and capture texts are picked by how the run ended, and an empty message means there is nothing
 * to report. Advice, or a note on what became of a capture's files, is joined on with WithNote.
 */
#include "run/EndMessages.h"

#include <cerrno>

#include "protocol/FailureText.h"

namespace ctflash {

namespace {

Message OpenFailureAdvice(int err) {
    if (IsMissing(err)) return TextId::AdviceCheckName;
    if (IsBusy(err)) return TextId::AdviceCloseHolder;
    return {};
}

// Only an abort among the blocks carries figures, for example 12 acknowledged of 1024.
Message UploadAbortText(const UploadResult& r) {
    switch (r.stage) {
        case UploadStage::WaitingForRequest:
            return TextId::UploadAbortedBeforeTransfer;
        case UploadStage::Blocks:
            return {TextId::UploadAbortedAfterBlock,
                    {std::to_string(r.acknowledged), std::to_string(r.blocks)}};
        case UploadStage::FlashWatch:
            break;
    }
    return TextId::UploadAbortedInFlashWatch;
}

}  // namespace

Message OpenFailureMessage(const std::string& name, const PortOpenFailure& why) {
    // The reason the port gave comes first; the system's text for err stands in only when that is
    // empty.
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

Message CaptureEndMessage(const CaptureResult& result, bool finished, const Message& error) {
    // A note is due only while a part file was created and has not replaced the target.
    const Message note =
        result.partCreated && !result.replaced ? CaptureFileNote(result) : Message();
    // When an error stopped the capture, result.end is not looked at.
    if (!finished) return WithNote(error, note);
    switch (result.end) {
        case CaptureEnd::Completed:
            if (result.replaced) return {};
            return WithNote(TextId::CaptureNotCompleted, note);
        // The abort may come once the image is already in place, so that case names the file
        // instead of adding a note.
        case CaptureEnd::Aborted:
            return result.replaced ? Message(TextId::CaptureAbortedAfterImage, {result.name})
                                   : WithNote(TextId::CaptureAbortedEnd, note);
        case CaptureEnd::ReadError:
            return WithNote({TextId::CaptureStopped, {result.error}}, note);
        case CaptureEnd::NoFile:
            return TextId::CaptureNoFileNamed;
    }
    return {};
}

}  // namespace ctflash
