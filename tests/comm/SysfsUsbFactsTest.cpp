// The USB facts of Linux ports read from recorded sysfs and /dev trees, laid out as the
// kernel and udev lay them out (folders, attribute files, relative links).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comm/posix/SysfsUsbFacts.h"
#include "tests/support/TempDir.h"

namespace ctflash::test {
namespace {

namespace fs = std::filesystem;

class RecordedTrees {
  public:
    RecordedTrees() {
        const std::string xhci = "devices/pci0000:00/0000:00:14.0/usb1";
        Attributes(xhci, "1d6b", "0002", "0000:00:14.0");  // the root hub
        Attributes(xhci + "/1-1", "05e3", "0610", "");     // a hub in root port 1
        // An adapter with a serial number in port 4 of that hub: interface, then the port.
        Attributes(xhci + "/1-1/1-1.4", "0403", "6001", "A10K3ZQ9\n");
        Tty(xhci + "/1-1/1-1.4/1-1.4:1.0/ttyUSB0", "ttyUSB0");
        // One without, in port 3.
        Attributes(xhci + "/1-1/1-1.3", "1a86", "7523", "");
        Tty(xhci + "/1-1/1-1.3/1-1.3:1.0/ttyUSB1", "ttyUSB1");
        // A CDC ACM device in root port 2: the tty hangs on the interface itself.
        Attributes(xhci + "/1-2", "2341", "0043", "85734323");
        Tty(xhci + "/1-2/1-2:1.0", "ttyACM0");
        // A built-in port.
        Tty("devices/pnp0/00:01", "ttyS0");

        for (const char* dev : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ptmx"})
            File(dev_ / dev, "");
        fs::create_directories(dev_.path() / "pts");
        File(dev_ / "pts/3", "");
        Link("serial/by-path/pci-0000:00:14.0-usb-0:1.4:1.0-port0", "../../ttyUSB0");
        Link("serial/by-path/pci-0000:00:14.0-usbv2-0:1.4:1.0-port0", "../../ttyUSB0");
        Link("serial/by-path/pci-0000:00:14.0-usb-0:1.3:1.0-port0", "../../ttyUSB1");
        Link("serial/by-path/pci-0000:00:14.0-usb-0:2:1.0", "../../ttyACM0");
        Link("serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ9-if00-port0", "../../ttyUSB0");
        Link("serial/by-id/usb-Receiver_Link_85734323-if00", "../../ttyACM0");
        Link("serial/by-id/usb-gone-if00-port0", "../../ttyUSB7");  // a dangling link
    }

    std::string sys() const { return sys_.path().string(); }
    std::string dev() const { return dev_.path().string(); }

  private:
    static void File(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    void Attributes(const std::string& folder, const char* vendor, const char* product,
                    const std::string& serial) {
        File(sys_ / folder + "/idVendor", std::string(vendor) + "\n");
        File(sys_ / folder + "/idProduct", std::string(product) + "\n");
        if (!serial.empty()) File(sys_ / folder + "/serial", serial);
    }
    // /sys/class/tty/NAME leads to PARENT/tty/NAME (or PARENT/NAME/tty/NAME for a
    // usb-serial port), whose "device" leads back up to the device the tty belongs to.
    void Tty(const std::string& parent, const std::string& name) {
        const std::string folder = parent + "/tty/" + name;
        File(sys_ / folder + "/dev", "188:0\n");
        fs::create_directories(sys_.path() / "class/tty");
        fs::create_symlink("../../" + folder, sys_.path() / "class/tty" / name);
        fs::create_symlink("../../../" + fs::path(parent).filename().string(),
                           sys_.path() / folder / "device");
    }
    void Link(const std::string& link, const std::string& target) {
        fs::create_directories((dev_.path() / link).parent_path());
        fs::create_symlink(target, dev_.path() / link);
    }

    TempDir sys_, dev_;
};

TEST(SysfsUsbFacts, RecordedTreesGiveIdsSerialHubPathAndLinks) {
    const RecordedTrees trees;
    const std::string byPath = trees.dev() + "/serial/by-path/";
    const std::string byId = trees.dev() + "/serial/by-id/";
    const struct {
        const char* name;
        UsbFacts facts;
    } cases[] = {
        {"ttyUSB0",
         {"0403",
          "6001",
          "A10K3ZQ9",
          "1-1.4",
          "",
          {byPath + "pci-0000:00:14.0-usb-0:1.4:1.0-port0",
           byPath + "pci-0000:00:14.0-usbv2-0:1.4:1.0-port0"},
          {byId + "usb-FTDI_FT232R_USB_UART_A10K3ZQ9-if00-port0"}}},
        {"/dev/ttyUSB1",
         {"1a86", "7523", "", "1-1.3", "", {byPath + "pci-0000:00:14.0-usb-0:1.3:1.0-port0"}, {}}},
        {"ttyACM0",
         {"2341",
          "0043",
          "85734323",
          "1-2",
          "",
          {byPath + "pci-0000:00:14.0-usb-0:2:1.0"},
          {byId + "usb-Receiver_Link_85734323-if00"}}},
        {"ttyS0", {}},
        {"pts/3", {}},
        {"ttyUSB7", {}},  // unplugged: only its dangling by-id link is left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UsbFacts got = device::ReadSysfsUsbFacts(c.name, trees.sys(), trees.dev());
        EXPECT_EQ(got.vendorId, c.facts.vendorId);
        EXPECT_EQ(got.productId, c.facts.productId);
        EXPECT_EQ(got.serial, c.facts.serial);
        EXPECT_EQ(got.path, c.facts.path);
        EXPECT_EQ(got.byPath, c.facts.byPath);
        EXPECT_EQ(got.byId, c.facts.byId);
    }
}

}  // namespace
}  // namespace ctflash::test
