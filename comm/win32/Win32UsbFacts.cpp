// The USB facts of a COM port from SetupAPI and the configuration manager: the port's device
// node in "Ports (COM & LPT)" and its parents. The parse of what they answer is shared
// (comm/UsbFacts.cpp) and tested on recorded answers.
#include <windows.h>
// after windows.h, which they build on
#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm/SystemPorts.h"
#include "comm/UsbFacts.h"
#include "comm/win32/PortsClass.h"

namespace ctflash::device {

namespace {

// Enough for the nearest USB device above a port: the port itself, at most an interface or
// a vendor's bus node, the USB device; the rest are hubs.
const int MostNodes = 6;

// A string property (REG_SZ) or every string of a list (REG_MULTI_SZ) of a node.
std::vector<std::string> NodeStrings(DEVINST node, ULONG property) {
    std::vector<char> data(1024);
    ULONG type = 0;
    ULONG size = static_cast<ULONG>(data.size() - 2);
    if (::CM_Get_DevNode_Registry_PropertyA(node, property, &type, data.data(), &size, 0) !=
        CR_SUCCESS)
        return {};
    data[std::min<std::size_t>(size, data.size() - 2)] = '\0';
    data[std::min<std::size_t>(size, data.size() - 2) + 1] = '\0';
    std::vector<std::string> strings;
    for (const char* s = data.data(); *s; s += std::char_traits<char>::length(s) + 1) {
        strings.emplace_back(s);
        if (type != REG_MULTI_SZ) break;
    }
    return strings;
}

WindowsDeviceNode Describe(DEVINST node) {
    WindowsDeviceNode out;
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDA(node, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS) out.instanceId = id;
    out.hardwareIds = NodeStrings(node, CM_DRP_HARDWAREID);
    const auto location = NodeStrings(node, CM_DRP_LOCATION_INFORMATION);
    if (!location.empty()) out.locationInformation = location.front();
    out.locationPaths = NodeStrings(node, CM_DRP_LOCATION_PATHS);
    return out;
}

class SetupApiSource : public WindowsDeviceSource {
  public:
    std::vector<WindowsDeviceNode> PortNodes(const std::string& comName) const override {
        std::vector<WindowsDeviceNode> nodes;
        ForEachPresentPort([&](HDEVINFO, SP_DEVINFO_DATA& device, const std::string& port) {
            if (::lstrcmpiA(port.c_str(), comName.c_str()) != 0) return true;
            DEVINST node = device.DevInst;
            for (int n = 0; n < MostNodes; ++n) {
                nodes.push_back(Describe(node));
                DEVINST parent = 0;
                if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
                node = parent;
            }
            return false;
        });
        return nodes;
    }
};

// "\\.\COM5" is COM5 too.
std::string ComName(const std::string& name) {
    const std::string prefix = "\\\\.\\";
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

}  // namespace

UsbFacts ReadUsbFacts(const std::string& name) {
    return ReadWindowsUsbFacts(SetupApiSource(), ComName(name));
}

}  // namespace ctflash::device
