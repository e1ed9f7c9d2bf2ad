#pragma once
// One run of the upload (WritesExecute) or the capture (ReadsExecute): everything the run
// needs lives here, so that several run side by side in one process, each on its own port.
// The window and the console make one per job and drop it when the job is over.
//
// Who touches what: the owner fills in the file name before the run; the worker that runs
// the body owns the port, the buffer and the files while it runs; AbortFlag and
// FlashTimeoutFlag are set from other threads (the Abort button, a signal's forwarder, the
// flash timer) and read afresh by the worker at each test, hence atomic.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "comm/Port.h"
#include "protocol/Capture.h"
#include "protocol/CRC.h"
#include "protocol/ExchangeHost.h"
#include "protocol/Upload.h"
#include "text/Catalogue.h"

namespace ctflash {

// The receiver's loader speaks at this rate only.
inline constexpr std::uint32_t PortBaud = 115200;
inline constexpr int FlashTimeoutMs = 25000;

class Exchange {
public:
    // `port` and `host` must outlive the exchange; the port is open (or the run fails as on
    // a port that did not open). The log lines are in the language of `texts`.
    Exchange(Port& port, ExchangeHost& host, const Catalogue& texts = Catalogue::Russian())
        : port_(port), host_(host), texts_(texts) {}
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Body of the Writes job: sends the image named by UploadFileName. AbortFlag is honoured
    // while waiting for "C", before every block and at every poll of the flash watch. An
    // error (file, port) is logged as ErrorLine with its DescribeFailure text and then
    // leaves it as the exception; `result` then tells how far the run got.
    void WritesExecute(UploadResult& result);
    UploadEnd WritesExecute();

    // Body of the Reads job: captures an image from another sender into the file the host's
    // ChooseCaptureFile names. Returns at once, doing nothing, when that choice was
    // cancelled. The bytes go to NAME.part (created before anything goes on the line); a
    // capture that got the whole stated image closes it, syncs it to disk and renames it
    // over NAME before the progress codes are played. Any other end leaves NAME as it was
    // and logs, as its last line, ErrorLine with CaptureFileNote. Errors of the receive
    // phase are logged and handled inside; an error that leaves it (the .part cannot be
    // created, a port error while finishing) is logged as ErrorLine with its
    // DescribeFailure text first, and `result` is kept up to date for the caller.
    void ReadsExecute(CaptureResult& result);
    CaptureResult ReadsExecute();

    // Closes the run's file if it is open: the job's finish step.
    void CloseFiles();

    Port& port() { return port_; }
    ExchangeHost& host() { return host_; }
    const Catalogue& texts() const { return texts_; }
    // The message in the run's language becomes the last line of the log.
    void Log(const Message& message) { host_.Report(message, texts_(message)); }

    std::atomic<bool> AbortFlag{false};
    std::atomic<bool> FlashTimeoutFlag{false};
    // The receiver's "C" has come already: a station's bay watched for it itself, to fix the
    // unit's id at the moment it is answered. The upload answers it at once.
    bool RequestSeen = false;
    std::string UploadFileName;
    std::string CaptureFileName;
    std::ifstream UploadFile;   // opened by the upload, closed by its finish step
    std::ofstream CaptureFile;  // opened by the capture, closed by its finish step
    BlockBuffer BlockBuf{};     // data field of the current block
    // The capture's pause between two flash-progress codes; shorter only where a test serves
    // the line from memory and has no receiver to pace.
    std::chrono::milliseconds FlashStepPause{500};

private:
    Port& port_;
    ExchangeHost& host_;
    const Catalogue& texts_;
};

}  // namespace ctflash
