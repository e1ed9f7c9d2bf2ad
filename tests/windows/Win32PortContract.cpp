// The port contract on the Windows backend, under Wine: COM10 against its far end COM5
// (ComPairLine.h).
#include <memory>

#include "tests/comm/PortContract.h"
#include "tests/windows/ComPairLine.h"

namespace ctflash::test {
namespace {

ContractBackend ComPairBackend() {
    return {"win32_com_pair",
            []() -> std::unique_ptr<ContractLine> {
                auto line = std::make_unique<ComPairLine>();
                if (!line->Ready()) return nullptr;
                return line;
            },
            "COM77", "no such device",
            // Windows refuses a second open of a port; Wine lets it through.
            !RunningUnderWine(),
            // WriteFile does not even start on a line that is gone.
            "Exception/NotOpen: Error write to com port"};
}

INSTANTIATE_TEST_SUITE_P(Win32, PortContract, ::testing::Values(ComPairBackend()),
                         ContractBackendName);

}  // namespace
}  // namespace ctflash::test
