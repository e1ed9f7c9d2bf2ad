// The port contract on the POSIX backend: a pseudo-terminal whose slave is the port, reached
// through a symbolic link that a new pair takes over when the line comes back (as a USB
// adapter comes back under its udev name); the test plays the far end on the master.
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "tests/comm/PortContract.h"
#include "tests/support/PtyPair.h"

namespace ctflash::test {
namespace {

class PtyLine : public ContractLine {
  public:
    PtyLine() {
        char dir[] = "/tmp/ctflash-contract-XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
        dir_ = dir;
        link_ = dir_ + "/port";
        pty_ = std::make_unique<PtyPair>();
        Point();
    }
    ~PtyLine() override {
        ::unlink(link_.c_str());
        ::rmdir(dir_.c_str());
    }

    std::string Name() const override { return link_; }
    void Send(const std::vector<std::uint8_t>& bytes) override { pty_->write(bytes); }
    std::vector<std::uint8_t> Receive(std::size_t n, int quietMs) override {
        return pty_->read(n, quietMs);
    }
    // The master closing is what the port sees of a pulled cable: hang-up on the slave.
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
};

ContractBackend PtyBackend() {
    return {"posix_pty",
            [] { return std::unique_ptr<ContractLine>(std::make_unique<PtyLine>()); },
            "/dev/ctflash-test-no-such-port",
            "no such device",
            true,
            "EAbort/Gone: Abort Async"};
}

INSTANTIATE_TEST_SUITE_P(Posix, PortContract, ::testing::Values(PtyBackend()), ContractBackendName);

}  // namespace
}  // namespace ctflash::test
