#pragma once
// What the system knows of the USB adapter behind a serial port: which adapter it is (vendor
// and product id, serial number) and which hub socket it sits in. A station ties each bay to
// a socket, so that a port keeps its bay whatever order the adapters were plugged in.
#include <string>
#include <vector>

namespace ctflash {

struct UsbFacts {
    std::string vendorId;   // four lower-case hex digits ("0403"); empty: no USB device known
    std::string productId;  // the same ("6001")
    std::string serial;     // the adapter's own serial number; empty when it has none
    // Where it is plugged in. Linux: the hub port path, bus-port.port... ("1-1.4": bus 1,
    // root port 1, port 4 of the hub there). Windows: the location "Port_#0004.Hub_#0002".
    std::string path;
    std::string location;  // Windows: the location path, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)"
    std::vector<std::string> byPath;  // Linux: the /dev/serial/by-path links to the port
    std::vector<std::string> byId;    // Linux: the /dev/serial/by-id links to the port

    bool IsUsb() const { return !vendorId.empty(); }
};

// What `ports --verbose` appends to a port's line: "\tkey=value" for each fact known, in the
// order usb=VID:PID, serial=, path=, location=, by-path= (one per link), by-id= (the same);
// empty when nothing is known. A value never holds a TAB or a line break.
std::string UsbFactsFields(const UsbFacts& facts);

// Windows: one device node as the configuration manager describes it.
struct WindowsDeviceNode {
    std::string instanceId;                  // "USB\VID_0403&PID_6001\A10K3ZQ9"
    std::vector<std::string> hardwareIds;    // "USB\VID_0403&PID_6001&REV_0600", ...
    std::string locationInformation;         // "Port_#0004.Hub_#0002"
    std::vector<std::string> locationPaths;  // "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)"
};

// Windows: where the nodes come from (SetupAPI on the machine, recorded answers in tests).
class WindowsDeviceSource {
  public:
    virtual ~WindowsDeviceSource() = default;
    // The device node that provides port `comName` ("COM5"), then its parents, nearest
    // first; empty when no present port has that name.
    virtual std::vector<WindowsDeviceNode> PortNodes(const std::string& comName) const = 0;
};

// Windows: the facts in a port's chain of nodes. The USB device is the first node whose
// instance id is "USB\VID_xxxx&PID_xxxx\..." without "&MI_" (the interface of a composite
// device is not it); the part after its last backslash is the adapter's serial number when
// it holds no '&' (Windows makes up an id with '&' for an adapter without one, from the
// socket). Without a USB node, the ids a driver's own bus names (FTDIBUS\VID_0403+PID_6001...)
// are all there is.
UsbFacts UsbFactsFromWindowsNodes(const std::vector<WindowsDeviceNode>& nodes);

// The same from a source, for the port named `comName`.
UsbFacts ReadWindowsUsbFacts(const WindowsDeviceSource& source, const std::string& comName);

}  // namespace ctflash
