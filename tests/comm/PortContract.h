#pragma once
// The port contract: what every port backend does the same way, whatever carries its line —
// the time-out rules of the transfers, every byte value both ways, the far end vanishing and
// coming back, a busy port, a purge (bytes read ahead included) and the errors of a port
// that is not open. Written once (PortContract.cpp); each backend runs it on a line of its
// own by instantiating the suite with a ContractBackend:
//
//   INSTANTIATE_TEST_SUITE_P(Posix, PortContract, ::testing::Values(PtyBackend()),
//                            ContractBackendName);
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ctflash::test {

// One line for the port under test, and the test's hold on its far end.
class ContractLine {
  public:
    virtual ~ContractLine() = default;

    // The name Port::OpenPort opens the port under test by; the same after ComeBack.
    virtual std::string Name() const = 0;
    // The far end sends these bytes.
    virtual void Send(const std::vector<std::uint8_t>& bytes) = 0;
    // What the far end received of what the port sent: up to n bytes, ending quietMs after
    // the last one (or after the start when none comes).
    virtual std::vector<std::uint8_t> Receive(std::size_t n, int quietMs) = 0;
    // The line goes away as a pulled cable or adapter takes it: the far end is gone.
    virtual void Vanish() = 0;
    // A new line behind the same name, its far end held again; false when it did not come.
    virtual bool ComeBack() = 0;
};

struct ContractBackend {
    const char* name;
    // A new line, or null when it cannot be made (the test then fails and says so).
    std::function<std::unique_ptr<ContractLine>()> makeLine;
    std::string missingName;    // a name that opens nothing
    std::string missingReason;  // LastOpenFailure().reason for it
    // Whether the system refuses a second open of a held port ("busy"); Wine does not.
    bool refusesSecondOpen;
    // What a write raises once the line has gone (see Failure in PortTestSupport.h).
    std::string writeAfterVanish;
    friend void PrintTo(const ContractBackend& b, std::ostream* os) { *os << b.name; }
};

inline std::string ContractBackendName(const ::testing::TestParamInfo<ContractBackend>& info) {
    return info.param.name;
}

class PortContract : public ::testing::TestWithParam<ContractBackend> {
  protected:
    void SetUp() override;
    ContractLine& line() { return *line_; }

  private:
    std::unique_ptr<ContractLine> line_;
};

}  // namespace ctflash::test
