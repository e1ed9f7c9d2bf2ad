#pragma once
// The line of the Windows port tests: COM10 is the port under test, COM5 its far end — two
// pseudo-terminals that socat joins (tests/windows/port-pair.sh). The test plays the far end
// on COM5 through plain Windows calls.
#include <windows.h>

#include "tests/comm/PortContract.h"

namespace ctflash::test {

class ComPairLine : public ContractLine {
  public:
    static constexpr const char* PortName = "COM10";

    // Holds the far end, waiting a few seconds for a pair that is on its way; Ready() says
    // whether it came. Both ends start with nothing waiting.
    ComPairLine();
    ~ComPairLine() override;
    bool Ready() const { return far_ != INVALID_HANDLE_VALUE; }

    std::string Name() const override { return PortName; }
    void Send(const std::vector<std::uint8_t>& bytes) override;
    std::vector<std::uint8_t> Receive(std::size_t n, int quietMs) override;
    // Takes the whole line down, as a pulled cable or adapter would: the pair's keeper on the
    // Linux side ends socat (both masters close) when the file "hangup" appears beside the
    // links, and starts a fresh pair.
    void Vanish() override;
    bool ComeBack() override;

  private:
    bool OpenFarEnd();
    void CloseFarEnd();

    HANDLE far_ = INVALID_HANDLE_VALUE;
};

// Whether this runs under Wine, which does not refuse a second open of a COM port.
bool RunningUnderWine();

}  // namespace ctflash::test
