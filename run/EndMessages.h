#pragma once
// What the console says on stderr when a port does not open or an upload does not complete:
// one text for a single port and for each port of a run on several.
#include <string>

#include "comm/PortStatus.h"
#include "protocol/Capture.h"
#include "protocol/Upload.h"
#include "text/Message.h"

namespace ctflash {

// "cannot open the port NAME: REASON; WHAT TO DO".
Message OpenFailureMessage(const std::string& name, const PortOpenFailure& why);

// Why an upload that ended with `result` did not complete; empty when it completed.
Message UploadEndMessage(const UploadResult& result);

// Why a capture that ended with `result` left no whole image, with what became of its files;
// empty when it put the image in place. `finished` false: `error` stopped it.
Message CaptureEndMessage(const CaptureResult& result, bool finished, const Message& error);

}  // namespace ctflash
