// The port contract on the network backend: a real ser2net on 127.0.0.1 in front of a
// pseudo-terminal, reached as rfc2217:// and as socket://. The test plays the device on the
// pty's master; the device path ser2net opens is a symbolic link that a new pair takes over
// when the line comes back, as a USB adapter comes back under its udev name.
#include <memory>

#include "tests/comm/LinkedPtyLine.h"
#include "tests/support/Ser2net.h"

namespace ctflash::test {
namespace {

// ser2net's device is the linked pty; the device going away makes the server drop the
// connection.
class Ser2netLine : public LinkedPtyLine {
  public:
    explicit Ser2netLine(bool rfc2217)
        : server_(std::make_unique<Ser2net>(
              std::vector<Ser2net::Device>{{rfc2217, LinkedPtyLine::Name(), "115200n81"}},
              Folder())) {}

    std::string Name() const override { return server_->Name(0); }

  private:
    std::unique_ptr<Ser2net> server_;
};

ContractBackend NetBackend(const char* name, bool rfc2217) {
    const std::string where = "127.0.0.1:" + std::to_string(FreeTcpPort());
    return {name,
            [rfc2217] { return std::unique_ptr<ContractLine>(std::make_unique<Ser2netLine>(rfc2217)); },
            std::string(rfc2217 ? "rfc2217://" : "socket://") + where,
            "connection refused (no server listens on " + where + ")",
            // The server refuses a second client in words of its own (NetPortTest.cpp).
            false,
            "EAbort/Gone: Abort Async"};
}

INSTANTIATE_TEST_SUITE_P(Net, PortContract,
                         ::testing::Values(NetBackend("rfc2217_ser2net", true),
                                           NetBackend("socket_ser2net", false)),
                         ContractBackendName);

}  // namespace
}  // namespace ctflash::test
