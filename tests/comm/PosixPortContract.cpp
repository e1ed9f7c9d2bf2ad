// The port contract on the POSIX backend: a pseudo-terminal whose slave is the port, reached
// through a symbolic link that a new pair takes over when the line comes back (as a USB
// adapter comes back under its udev name); the test plays the far end on the master.
#include <memory>

#include "tests/comm/LinkedPtyLine.h"

namespace ctflash::test {
namespace {

ContractBackend PtyBackend() {
    return {"posix_pty",
            [] { return std::unique_ptr<ContractLine>(std::make_unique<LinkedPtyLine>()); },
            "/dev/ctflash-test-no-such-port",
            "no such device",
            true,
            "EAbort/Gone: Abort Async"};
}

INSTANTIATE_TEST_SUITE_P(Posix, PortContract, ::testing::Values(PtyBackend()), ContractBackendName);

}  // namespace
}  // namespace ctflash::test
