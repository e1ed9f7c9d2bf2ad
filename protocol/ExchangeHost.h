#pragma once
// How an exchange reaches whoever hosts it. Every call returns only once the host has done
// it (the window hands it to its UI thread and waits; the console does it at once), so log
// lines appear in the order the exchange produced them. One host serves one exchange.
#include <atomic>
#include <cstdint>
#include <string>

#include "text/Message.h"

namespace ctflash {

// Where an exchange is, for whoever shows or records it.
enum class ExchangeStage {
    WaitingForRequest,  // upload: before the receiver's "C"
    Blocks,             // upload: the receiver asked; blocks go out
    FlashWatch,         // upload: EOT sent, the receiver writes its flash
    Receiving,          // capture: blocks come in
    PlayingFlash,       // capture: the image is in; the flash-progress codes are played
};

class ExchangeHost {
public:
    virtual ~ExchangeHost() = default;

    // The text becomes the last line of the log.
    virtual void Log(const std::string& text) = 0;
    // A log line as the exchange has it: the message and its text in the run's language.
    // Hosts that only show text keep the default.
    virtual void Report(const Message& message, const std::string& text) {
        (void)message;
        Log(text);
    }
    // The exchange has reached `stage`; nothing to do for a host that only shows the log.
    virtual void StageReached(ExchangeStage stage) { (void)stage; }
    // MaxValue of the gauge.
    virtual void SetGaugeMax(std::int32_t max) = 0;
    // Position of the gauge.
    virtual void SetGaugeProgress(std::int32_t position) = 0;
    // FlashTimeoutFlag := false and the flash timer armed for FlashTimeoutMs; when it fires
    // it sets FlashTimeoutFlag and disarms itself. The flag belongs to the exchange and
    // outlives the arming until DisarmFlashTimer.
    virtual void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) = 0;
    virtual void DisarmFlashTimer() = 0;
    // The save dialog (opening on the name chosen last): a chosen name goes into
    // CaptureFileName and the result is true; a cancel changes nothing and gives false, and
    // the capture then does nothing at all.
    virtual bool ChooseCaptureFile(std::string& CaptureFileName) = 0;
};

}  // namespace ctflash
