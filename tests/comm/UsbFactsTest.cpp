// The USB facts of a port as `ports --verbose` shows them, and Windows' answers read on
// recorded chains of device nodes (this file runs in the Windows port suite as well).
#include <gtest/gtest.h>

#include <map>

#include "comm/UsbFacts.h"

namespace ctflash::test {
namespace {

// The chains of nodes as SetupAPI and the configuration manager gave them for each port.
class RecordedSource : public WindowsDeviceSource {
  public:
    explicit RecordedSource(std::map<std::string, std::vector<WindowsDeviceNode>> ports)
        : ports_(std::move(ports)) {}
    std::vector<WindowsDeviceNode> PortNodes(const std::string& comName) const override {
        auto it = ports_.find(comName);
        return it == ports_.end() ? std::vector<WindowsDeviceNode>{} : it->second;
    }

  private:
    std::map<std::string, std::vector<WindowsDeviceNode>> ports_;
};

const WindowsDeviceNode RootHub = {"USB\\ROOT_HUB30\\4&1C2A3B4D&0&0",
                                   {"USB\\ROOT_HUB30&VID8086&PID9D2F&REV0021", "USB\\ROOT_HUB30"},
                                   "",
                                   {"PCIROOT(0)#PCI(1400)#USBROOT(0)"}};

TEST(UsbFacts, WindowsChainsGiveIdsSerialAndSocket) {
    const RecordedSource source({
        // A vendor's own bus driver between the port and the USB device; the serial number
        // of the bus node has the channel letter added, the USB device's is the adapter's.
        {"COM5",
         {{"FTDIBUS\\VID_0403+PID_6001+A10K3ZQ9A\\0000",
           {"FTDIBUS\\COMPORT&VID_0403&PID_6001"},
           "",
           {}},
          {"USB\\VID_0403&PID_6001\\A10K3ZQ9",
           {"USB\\VID_0403&PID_6001&REV_0600", "USB\\VID_0403&PID_6001"},
           "Port_#0004.Hub_#0002",
           {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)", "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)"}},
          RootHub}},
        // The port is the USB device itself, which has no serial number: Windows made its id
        // up from the socket.
        {"COM7",
         {{"USB\\VID_1A86&PID_7523\\5&2A3B4C5D&0&3",
           {"USB\\VID_1A86&PID_7523&REV_0264", "USB\\VID_1A86&PID_7523"},
           "Port_#0003.Hub_#0001",
           {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)"}},
          RootHub}},
        // One interface of a composite device: its parent is the adapter.
        {"COM12",
         {{"USB\\VID_2341&PID_0043&MI_00\\6&3A2C1B0&0&0000",
           {"USB\\VID_2341&PID_0043&REV_0001&MI_00", "USB\\VID_2341&PID_0043&MI_00"},
           "0000.0014.0000.002.000.000.000.000.000",
           {}},
          {"USB\\VID_2341&PID_0043\\85734323",
           {"USB\\VID_2341&PID_0043&REV_0001"},
           "Port_#0002.Hub_#0003",
           {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"}},
          RootHub}},
        // Ids only in the hardware id list, and a lower-case instance id.
        {"COM8",
         {{"usb\\vid_10c4&pid_ea60\\0001",
           {"USB\\VID_10C4&PID_EA60&REV_0100"},
           "Port_#0001.Hub_#0004",
           {}}}},
        {"COM9",
         {{"USB\\SERIALDEVICE\\7&1F&0&1",
           {"USB\\Vid_067b&Pid_2303&Rev_0300"},
           "Port_#0002.Hub_#0004",
           {}}}},
        // The vendor's bus node alone (no parent answered): its ids are all there is.
        {"COM6",
         {{"FTDIBUS\\VID_0403+PID_6015+DN0ABCDEA\\0000",
           {"FTDIBUS\\COMPORT&VID_0403&PID_6015"},
           "",
           {}}}},
        // A built-in port.
        {"COM1",
         {{"ACPI\\PNP0501\\1", {"ACPI\\PNP0501", "*PNP0501"}, "", {}},
          {"ACPI\\PNP0A08\\0", {"ACPI\\PNP0A08", "*PNP0A08"}, "", {}}}},
    });
    const struct {
        const char* port;
        UsbFacts facts;
    } cases[] = {
        {"COM5",
         {"0403",
          "6001",
          "A10K3ZQ9",
          "Port_#0004.Hub_#0002",
          "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)",
          {},
          {}}},
        {"COM7",
         {"1a86",
          "7523",
          "",
          "Port_#0003.Hub_#0001",
          "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)",
          {},
          {}}},
        {"COM12",
         {"2341",
          "0043",
          "85734323",
          "Port_#0002.Hub_#0003",
          "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)",
          {},
          {}}},
        {"COM8", {"10c4", "ea60", "0001", "Port_#0001.Hub_#0004", "", {}, {}}},
        {"COM9", {"067b", "2303", "", "Port_#0002.Hub_#0004", "", {}, {}}},
        {"COM6", {"0403", "6015", "", "", "", {}, {}}},
        {"COM1", {}},
        {"COM3", {}},  // no such port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const UsbFacts got = ReadWindowsUsbFacts(source, c.port);
        EXPECT_EQ(got.vendorId, c.facts.vendorId);
        EXPECT_EQ(got.productId, c.facts.productId);
        EXPECT_EQ(got.serial, c.facts.serial);
        EXPECT_EQ(got.path, c.facts.path);
        EXPECT_EQ(got.location, c.facts.location);
    }
}

TEST(UsbFacts, FieldsAreTabSeparatedKeyValuesOfWhatIsKnown) {
    UsbFacts all{"0403",
                 "6001",
                 "A1\tB\n",
                 "1-1.4",
                 "",
                 {"/dev/serial/by-path/a", "/dev/serial/by-path/b"},
                 {"/dev/serial/by-id/usb-x"}};
    EXPECT_EQ(UsbFactsFields(all),
              "\tusb=0403:6001\tserial=A1?B?\tpath=1-1.4\tby-path=/dev/serial/by-path/a"
              "\tby-path=/dev/serial/by-path/b\tby-id=/dev/serial/by-id/usb-x");
    EXPECT_EQ(
        UsbFactsFields({"1a86", "7523", "", "Port_#0003.Hub_#0001", "PCIROOT(0)#USB(3)", {}, {}}),
        "\tusb=1a86:7523\tpath=Port_#0003.Hub_#0001\tlocation=PCIROOT(0)#USB(3)");
    // A built-in port with a by-path link has no usb= field; a pty has nothing at all.
    EXPECT_EQ(UsbFactsFields({"", "", "", "", "", {"/dev/serial/by-path/platform-serial8250"}, {}}),
              "\tby-path=/dev/serial/by-path/platform-serial8250");
    EXPECT_EQ(UsbFactsFields(UsbFacts{}), "");
}

}  // namespace
}  // namespace ctflash::test
