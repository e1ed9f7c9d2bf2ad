// The serial ports present now, from the registry's map of serial devices, with the names
// Windows shows for them in the Device Manager. The print spooler's port list is only the
// fall-back: it names ports that no longer exist and cuts nothing of what the map gives.
#include <windows.h>
// after windows.h, which they build on
#include <setupapi.h>
#include <winspool.h>

#include <map>
#include <vector>

#include "comm/SystemPorts.h"
#include "comm/win32/PortsClass.h"

namespace ctflash::device {

namespace {

// Port name -> the device's friendly name, "(COM5)" and the like taken off its end.
std::map<std::string, std::string> FriendlyNames() {
    std::map<std::string, std::string> names;
    ForEachPresentPort([&](HDEVINFO devices, SP_DEVINFO_DATA& device, const std::string& port) {
        char text[256];
        DWORD size = 0;
        if (!::SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                 reinterpret_cast<BYTE*>(text), sizeof text - 1,
                                                 &size))
            return true;
        text[size < sizeof text ? size : sizeof text - 1] = '\0';
        std::string friendly = text;
        const std::string suffix = " (" + port + ")";
        if (friendly.size() > suffix.size() &&
            friendly.compare(friendly.size() - suffix.size(), suffix.size(), suffix) == 0)
            friendly.erase(friendly.size() - suffix.size());
        names[port] = friendly;
        return true;
    });
    return names;
}

bool ListSerialMap(std::vector<PortInfo>& out) {
    HKEY map;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS)
        return false;
    std::vector<std::string> ports;
    for (DWORD i = 0;; ++i) {
        char value[256];
        DWORD valueSize = sizeof value;
        char data[256];
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        const LONG r = ::RegEnumValueA(map, i, value, &valueSize, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        data[dataSize] = '\0';
        if (data[0]) ports.emplace_back(data);
    }
    ::RegCloseKey(map);
    const auto friendly = FriendlyNames();
    for (const auto& port : ports) {
        auto it = friendly.find(port);
        out.push_back({port, it == friendly.end() ? std::string() : it->second});
    }
    return true;
}

// The print spooler's list: every "COMn:" it knows, without the colon.
bool ListSpoolerPorts(std::vector<PortInfo>& out) {
    DWORD needed = 0, returned = 0;
    if (::EnumPortsA(nullptr, 1, nullptr, 0, &needed, &returned)) return true;  // no ports
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    std::vector<BYTE> buffer(needed);
    if (!::EnumPortsA(nullptr, 1, buffer.data(), needed, &needed, &returned)) return false;
    const auto* records = reinterpret_cast<const PORT_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        std::string name = records[i].pName ? records[i].pName : "";
        if (name.rfind("COM", 0) != 0) continue;
        if (!name.empty() && name.back() == ':') name.pop_back();
        out.push_back({name, {}});
    }
    return true;
}

}  // namespace

bool ListSystemPorts(std::vector<PortInfo>& out) {
    std::vector<PortInfo> found;
    if (ListSerialMap(found) || ListSpoolerPorts(found)) {
        out.insert(out.end(), found.begin(), found.end());
        return true;
    }
    return false;
}

std::vector<std::string> DefaultPortNames() { return {"COM1", "COM2", "COM3", "COM4"}; }

}  // namespace ctflash::device
