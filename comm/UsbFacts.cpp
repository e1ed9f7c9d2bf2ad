/*
 * Writes USB facts as key=value fields and derives such facts from a list of Windows device nodes.
 * UsbFactsFromWindowsNodes first looks for the node of the USB device itself, which can give
 * serial number, path and location besides the ids; failing that, it settles for the first node
 * that names both ids. Ids are matched in upper case and kept in lower case.
 */
#include "comm/UsbFacts.h"

#include <cctype>

namespace ctflash {

namespace {

// A value stays on its line and in its field, whatever a device reports.
std::string FieldValue(const std::string& text) {
    std::string value = text;
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return value;
}

void AddField(std::string& out, const char* key, const std::string& value) {
    // An unknown fact leaves out the whole field, key included.
    if (value.empty()) return;
    out += '\t';
    out += key;
    out += '=';
    out += FieldValue(value);
}

std::string Upper(std::string text) {
    // toupper is defined only for unsigned char values and EOF, so a negative char must be cast
    // first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The four hex digits after `key` ("VID_") in `upper`, lower-case; empty when absent.
std::string HexAfter(const std::string& upper, const char* key) {
    const auto at = upper.find(key);
    if (at == std::string::npos) return {};
    const std::string digits = upper.substr(at + std::char_traits<char>::length(key), 4);
    // substr returns fewer than four characters when the text ends early; such a stub counts as
    // absent.
    if (digits.size() != 4) return {};
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    return Lower(digits);
}

// Vendor and product id named in a device id; false when it names not both.
bool ReadIds(const std::string& id, UsbFacts& facts) {
    const std::string upper = Upper(id);
    std::string vendor = HexAfter(upper, "VID_"), product = HexAfter(upper, "PID_");
    // Checked before facts is touched, so a failed try leaves it unchanged and the caller can go
    // on to the next id.
    if (vendor.empty() || product.empty()) return false;
    facts.vendorId = vendor;
    facts.productId = product;
    return true;
}

std::vector<std::string> SplitAtBackslash(const std::string& id) {
    // Starts with one empty part, so back() is valid from the first character and an empty id
    // gives one part, not none.
    std::vector<std::string> parts(1);
    for (char c : id) {
        if (c == '\\')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

}  // namespace

std::string UsbFactsFields(const UsbFacts& facts) {
    std::string out;
    if (facts.IsUsb()) AddField(out, "usb", facts.vendorId + ":" + facts.productId);
    AddField(out, "serial", facts.serial);
    AddField(out, "path", facts.path);
    AddField(out, "location", facts.location);
    for (const auto& link : facts.byPath) AddField(out, "by-path", link);
    for (const auto& link : facts.byId) AddField(out, "by-id", link);
    return out;
}

UsbFacts UsbFactsFromWindowsNodes(const std::vector<WindowsDeviceNode>& nodes) {
    for (const auto& node : nodes) {
        const auto parts = SplitAtBackslash(node.instanceId);
        if (parts.size() != 3 || Upper(parts[0]) != "USB") continue;
        // "&MI_" marks a single interface of a composite device. Skipping it lets the search reach
        // the node of the whole device.
        if (Upper(parts[1]).find("&MI_") != std::string::npos) continue;
        UsbFacts facts;
        if (!ReadIds(parts[1], facts)) {
            for (const auto& id : node.hardwareIds)
                if (ReadIds(id, facts)) break;
        }
        if (!facts.IsUsb()) continue;
        // Windows makes up an instance part containing "&" for a device that reports no serial
        // number, so such a part is not taken as one.
        if (!parts[2].empty() && parts[2].find('&') == std::string::npos) facts.serial = parts[2];
        facts.path = node.locationInformation;
        if (!node.locationPaths.empty()) facts.location = node.locationPaths.front();
        return facts;
    }
    // No node of the device itself was usable, so only the two ids are filled in; serial, path and
    // location are left unset.
    UsbFacts facts;
    for (const auto& node : nodes) {
        if (ReadIds(node.instanceId, facts)) return facts;
        for (const auto& id : node.hardwareIds)
            if (ReadIds(id, facts)) return facts;
    }
    return {};
}

UsbFacts ReadWindowsUsbFacts(const WindowsDeviceSource& source, const std::string& comName) {
    return UsbFactsFromWindowsNodes(source.PortNodes(comName));
}

}  // namespace ctflash
