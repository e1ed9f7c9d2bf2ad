#pragma once
// The host of one port's upload in a run on several ports: its log lines go to stdout with
// the port's short name in front ("ttyUSB0: Завершено."), its gauge to the port's line on
// the progress board, its flash timer to a thread of its own. Every call is done before it
// returns, as the exchanges expect.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "cli/FlashTimer.h"
#include "cli/ProgressBoard.h"
#include "protocol/ExchangeHost.h"
#include "text/Catalogue.h"

namespace ctflash {

class PortConsoleHost : public ExchangeHost {
public:
    // The phases on the board are in the language of `texts`.
    PortConsoleHost(ProgressBoard& board, std::size_t row, std::string shortName,
                    std::chrono::milliseconds flashTimeout, const Catalogue& texts);

    void Log(const std::string& text) override;
    void SetGaugeMax(std::int32_t max) override;
    void SetGaugeProgress(std::int32_t position) override;
    void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) override;
    void DisarmFlashTimer() override;
    // Uploads only: there is no capture file to choose.
    bool ChooseCaptureFile(std::string& CaptureFileName) override;

    // Image bytes acknowledged so far (the gauge's position).
    std::uint32_t Acknowledged() const { return acknowledged_; }

private:
    ProgressBoard& board_;
    const std::size_t row_;
    const std::string prefix_;
    const Catalogue& texts_;
    std::uint32_t acknowledged_ = 0;
    FlashTimer timer_;
};

}  // namespace ctflash
