#pragma once
// How an exchange body reaches whoever hosts it. Every call returns only once the host has
// done it (the window hands it to its UI thread and waits; the console does it at once),
// so log lines appear in the order the body produced them.
#include <cstdint>
#include <string>

namespace ctflash {

class ExchangeHost {
public:
    virtual ~ExchangeHost() = default;

    // SyncText := text, then SynchroMemo: the text becomes the last line of the log.
    virtual void Log(const std::string& text) = 0;
    // MaxValue of the gauge.
    virtual void SetGaugeMax(std::int32_t max) = 0;
    // SyncProgress := position, then SynchroGauge.
    virtual void SetGaugeProgress(std::int32_t position) = 0;
    // FlashTimeoutFlag := false and the flash timer armed for FlashTimeoutMs; when it fires
    // it sets FlashTimeoutFlag and disarms itself.
    virtual void ArmFlashTimer() = 0;
    virtual void DisarmFlashTimer() = 0;
    // The save dialog (opening on the name chosen last): a chosen name goes into
    // CaptureFileName and the result is true; a cancel changes nothing and gives false, and
    // the capture then does nothing at all.
    virtual bool ChooseCaptureFile() = 0;
};

}  // namespace ctflash
