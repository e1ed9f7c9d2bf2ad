// A contract line on a pseudo-terminal whose slave is reached through a symbolic link in a
// folder of its own; a new pair takes the link over when the line comes back, as a USB adapter
// comes back under its udev name. The test plays the far end on the master.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/comm/PortContract.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

namespace ctflash::test {

class LinkedPtyLine : public ContractLine {
  public:
    LinkedPtyLine() : link_(dir_ / "port"), pty_(std::make_unique<PtyPair>()) { Point(); }

    // The link: the name the device is opened by.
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

  protected:
    const std::filesystem::path& Folder() const { return dir_.path(); }

  private:
    bool Point() {
        const std::string fresh = link_ + ".new";
        ::unlink(fresh.c_str());
        return ::symlink(pty_->slavePath().c_str(), fresh.c_str()) == 0 &&
               ::rename(fresh.c_str(), link_.c_str()) == 0;
    }

    TempDir dir_;
    std::string link_;
    std::unique_ptr<PtyPair> pty_;
};

}  // namespace ctflash::test
