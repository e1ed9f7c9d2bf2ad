// The port contract on the network backend: a real ser2net on 127.0.0.1 in front of a
// pseudo-terminal, reached as rfc2217:// and as socket://. The test plays the device on the
// pty's master; the device path ser2net opens is a symbolic link that a new pair takes over
// when the line comes back, as a USB adapter comes back under its udev name.
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "tests/comm/PortContract.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"

namespace ctflash::test {
namespace {

class Ser2netLine : public ContractLine {
public:
    explicit Ser2netLine(bool rfc2217) {
        char dir[] = "/tmp/ctflash-net-contract-XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
        dir_ = dir;
        link_ = dir_ + "/port";
        pty_ = std::make_unique<PtyPair>();
        Point();
        server_ = std::make_unique<Ser2net>(
            std::vector<Ser2net::Device>{{rfc2217, link_, "115200n81"}}, dir_);
    }
    ~Ser2netLine() override {
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Name() const override { return server_->Name(0); }
    void Send(const std::vector<std::uint8_t>& bytes) override { pty_->write(bytes); }
    std::vector<std::uint8_t> Receive(std::size_t n, int quietMs) override {
        return pty_->read(n, quietMs);
    }
    // The device behind the server goes away; the server then drops the connection.
    void Vanish() override { pty_->closeMaster(); }
    bool ComeBack() override {
        pty_ = std::make_unique<PtyPair>();
        return Point();
    }

private:
    bool Point() {
        const std::string fresh = link_ + ".new";
        ::unlink(fresh.c_str());
        return ::symlink(pty_->slavePath().c_str(), fresh.c_str()) == 0 &&
               ::rename(fresh.c_str(), link_.c_str()) == 0;
    }

    std::string dir_, link_;
    std::unique_ptr<PtyPair> pty_;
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
