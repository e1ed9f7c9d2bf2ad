#pragma once
// How an exchange reaches whoever hosts it. Every call returns only once the host has done
// it (the window hands it to its UI thread and waits; the console does it at once), so log
// lines appear in the order the exchange produced them. One host serves one exchange.
#include <atomic>
#include <cstdint>
#include <string>

namespace ctflash {

class ExchangeHost {
public:
    virtual ~ExchangeHost() = default;

    // The text becomes the last line of the log.
    virtual void Log(const std::string& text) = 0;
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
