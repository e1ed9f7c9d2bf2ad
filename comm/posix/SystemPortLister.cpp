// The system's port listing through libserialport: it knows which ttyS entries are real
// and the USB descriptions, on every system it supports.
#include <libserialport.h>

#include <string>

#include "comm/SystemPorts.h"
#include "comm/posix/SysfsUsbFacts.h"

namespace ctflash::device {

namespace {

std::string Describe(sp_port* port, const std::string& name) {
    std::string description;
    const bool usb = sp_get_port_transport(port) == SP_TRANSPORT_USB;
    const char* product = usb ? sp_get_port_usb_product(port) : nullptr;
    if (product) {
        description = product;
    } else if (const char* text = sp_get_port_description(port)) {
        description = text;
        // A native port is described by its own base name, which tells nothing new.
        auto slash = name.rfind('/');
        if (description == name.substr(slash == std::string::npos ? 0 : slash + 1))
            description.clear();
    }
    // Two adapters of one make differ only in their serial numbers.
    const char* serial = usb ? sp_get_port_usb_serial(port) : nullptr;
    if (serial && *serial)
        description += (description.empty() ? "serial " : ", serial ") + std::string(serial);
    return description;
}

}  // namespace

bool ListSystemPorts(std::vector<PortInfo>& out) {
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return false;
    for (sp_port** p = ports; *p; ++p) {
        const char* name = sp_get_port_name(*p);
        if (!name) continue;
        out.push_back({name, Describe(*p, name)});
    }
    sp_free_port_list(ports);
    return true;
}

UsbFacts ReadUsbFacts(const std::string& name) { return ReadSysfsUsbFacts(name); }

}  // namespace ctflash::device

namespace ctflash::device {

std::vector<std::string> DefaultPortNames() {
    // The devices behind COM1..COM4.
    return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
}

}  // namespace ctflash::device
