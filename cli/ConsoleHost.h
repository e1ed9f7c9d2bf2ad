#pragma once
// The console's host of the exchanges: log lines go to stdout, the gauge to a progress bar
// on stderr, the flash timer to a thread of its own; the "save dialog" is the name given on
// the command line. Every call is done before it returns, as the exchanges expect.
#include <chrono>
#include <string>

#include "cli/FlashTimer.h"
#include "cli/ProgressBar.h"
#include "protocol/ExchangeHost.h"
#include "text/Catalogue.h"

namespace ctflash {

class ConsoleHost : public ExchangeHost {
public:
    // The progress bar's words are in the language of `texts`.
    ConsoleHost(std::string captureChoice, std::chrono::milliseconds flashTimeout,
                const Catalogue& texts);

    void Log(const std::string& text) override;
    void SetGaugeMax(std::int32_t max) override;
    void SetGaugeProgress(std::int32_t position) override;
    void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) override;
    void DisarmFlashTimer() override;
    bool ChooseCaptureFile(std::string& CaptureFileName) override;

    // Erases the progress bar for good, so that messages on stderr start on a clean line and
    // nothing of the bar is left when the program ends.
    void FinishProgress();

private:
    std::string captureChoice_;
    ProgressBar bar_;
    FlashTimer timer_;
};

}  // namespace ctflash
