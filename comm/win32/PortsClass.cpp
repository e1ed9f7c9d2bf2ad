/*
 * Walks the present devices of one setup class, reads each one's port name from its registry key
 * and hands the named ones to a callback until it returns false.
 */
#include "comm/win32/PortsClass.h"

namespace ctflash::device {

namespace {

const GUID PortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string RegistryString(HKEY key, const char* value) {
    char data[256];
    DWORD type = 0;
    // Keeps one byte for the terminator, as a stored string may lack it; a value over 255 bytes
    // fails and reads as empty.
    DWORD size = sizeof data - 1;
    if (::RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    data[size] = '\0';
    return data;
}

}  // namespace

bool ForEachPresentPort(
    const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&, const std::string&)>& each) {
    HDEVINFO devices = ::SetupDiGetClassDevsA(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        HKEY key =
            ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::string port = RegistryString(key, "PortName");
        ::RegCloseKey(key);
        if (port.empty()) continue;
        // The callback must not keep the list handle, which is destroyed after the walk.
        if (!each(devices, device, port)) break;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return true;
}

}  // namespace ctflash::device
