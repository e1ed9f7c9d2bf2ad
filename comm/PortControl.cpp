/*
 * Keeps the program's one port in PortHandle, with the failure and low-latency result of the last
 * open beside it, and builds the sorted port lists. OpenPort resets both results before it calls
 * the device layer, and ClosePort resets the handle. Both listings fetch through ListPorts, so a
 * replaced lister serves either.
 */
#include "comm/PortControl.h"

#include <algorithm>
#include <utility>

#include "comm/Errors.h"
#include "comm/PortDevice.h"

namespace ctflash {

int PortHandle = NoPort;

namespace {

PortOpenFailure lastFailure;
PortLowLatency lastLowLatency;
PortLister lister;  // empty: the system's listing

bool ListPorts(std::vector<PortInfo>& out) {
    return lister ? lister(out) : device::ListSystemPorts(out);
}

const char* const ListFailedText = "Error get com port list!!!!\r\nLoading default list";

}  // namespace

std::string ShortPortName(const std::string& path) {
    static const std::string dev = "/dev/";
    // The size test leaves a bare "/dev/" whole instead of returning an empty name.
    if (path.size() > dev.size() && path.compare(0, dev.size(), dev) == 0)
        return path.substr(dev.size());
    return path;
}

const PortOpenFailure& LastOpenFailure() { return lastFailure; }

const PortLowLatency& LastLowLatency() { return lastLowLatency; }

void device::NoteLowLatency(PortLowLatency result) { lastLowLatency = std::move(result); }

PortLowLatency ProbeLowLatency(const std::string& name) {
    return device::ProbeDeviceLowLatency(name);
}

bool OpenPort(const std::string& name, std::uint32_t baud) {
    lastFailure = PortOpenFailure{};
    // This text stands unless NoteLowLatency replaces it during the open.
    lastLowLatency = PortLowLatency{false, "low latency: not offered on this system"};
    return device::OpenDevice(name, baud, PortHandle, lastFailure);
}

bool ClosePort() {
    bool closed = device::CloseDevice(PortHandle);
    // A closed descriptor's number is soon given to another file; keeping it would let a
    // later transfer or close hit that file.
    PortHandle = NoPort;
    return closed;
}

bool PurgePort() { return device::PurgeDevice(PortHandle); }

void EnumComPorts(std::vector<std::string>& list) {
    std::vector<PortInfo> found;
    if (!ListPorts(found)) {
        // Names the caller already had are dropped too. The defaults are in place before the
        // exception leaves, so a caller that catches it has a list to show.
        list.clear();
        for (const auto& name : device::DefaultPortNames()) list.push_back(ShortPortName(name));
        throw EIntError(ListFailedText);
    }
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& port : found) names.push_back(ShortPortName(port.name));
    std::sort(names.begin(), names.end());
    // Only the new names were sorted; entries already in the list keep their place in front.
    list.insert(list.end(), names.begin(), names.end());
}

std::vector<PortInfo> ListComPorts() {
    std::vector<PortInfo> found;
    if (!ListPorts(found)) throw EIntError(ListFailedText);
    // Shortened before the sort, so that the order follows the names as shown.
    for (auto& port : found) port.name = ShortPortName(port.name);
    std::sort(found.begin(), found.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; });
    return found;
}

void SetPortLister(PortLister replacement) { lister = std::move(replacement); }

}  // namespace ctflash
