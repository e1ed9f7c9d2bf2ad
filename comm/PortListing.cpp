/*
 * Lists the machine's serial ports under short names, in an order that reads numbers as numbers,
 * and answers questions about a single port. EnumComPorts and ListComPorts both fetch through
 * ListPorts, shorten the names and sort with PortNameLess; they differ in what a failure leaves
 * behind. A low-latency probe goes to the backend that the name's form selects, while USB facts
 * come straight from the system layer.
 */
#include "comm/PortListing.h"

#include <algorithm>

#include "comm/Errors.h"
#include "comm/PortBackends.h"
#include "comm/SystemPorts.h"

namespace ctflash {

namespace {

bool ListPorts(const PortLister& lister, std::vector<PortInfo>& out) {
    return lister ? lister(out) : device::ListSystemPorts(out);
}

const char* const ListFailedText = "Error get com port list!!!!\r\nLoading default list";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool PortNameLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Values are compared only where both names have digits at the same point. For COM2 and
        // COM10 the runs are 1 and 2 digits long, so COM2 comes first.
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            // Compare the values without leading zeros: the longer run is the larger number.
            std::size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            const std::size_t lenA = endA - startA, lenB = endB - startB;
            if (lenA != lenB) return lenA < lenB;
            // At equal length, character order is numeric order. No run is converted to an
            // integer, so a long one cannot overflow.
            int order = a.compare(startA, lenA, b, startB, lenB);
            if (order != 0) return order < 0;
            // Equal values may differ in width, as 01 and 1 do, so each index skips its own run.
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name is used up here; the one with less left comes first, so COM precedes COM1.
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;  // equal by value ("COM01" and "COM1"): any fixed order
}

std::string ShortPortName(const std::string& path) {
    static const std::string dev = "/dev/";
    if (path.size() > dev.size() && path.compare(0, dev.size(), dev) == 0)
        return path.substr(dev.size());
    return path;
}

PortLowLatency ProbeLowLatency(const std::string& name) {
    PortOpenFailure why;
    const PortBackend* backend = BackendFor(name, why);
    // An unknown scheme is no exception here: the result carries the reason BackendFor gave.
    if (!backend) return {false, Message(TextId::LowLatencyNotTried, {why.reason})};
    return backend->ProbeLowLatency(name);
}

UsbFacts UsbFactsOf(const std::string& name) { return device::ReadUsbFacts(name); }

void EnumComPorts(std::vector<std::string>& list, const PortLister& lister) {
    std::vector<PortInfo> found;
    if (!ListPorts(lister, found)) {
        list.clear();
        for (const auto& name : device::DefaultPortNames()) list.push_back(ShortPortName(name));
        throw EIntError(ListFailedText);
    }
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& port : found) names.push_back(ShortPortName(port.name));
    std::sort(names.begin(), names.end(), PortNameLess);
    list.insert(list.end(), names.begin(), names.end());
}

std::vector<PortInfo> ListComPorts(const PortLister& lister) {
    std::vector<PortInfo> found;
    if (!ListPorts(lister, found)) throw EIntError(ListFailedText);
    for (auto& port : found) port.name = ShortPortName(port.name);
    std::sort(found.begin(), found.end(),
              [](const PortInfo& a, const PortInfo& b) { return PortNameLess(a.name, b.name); });
    return found;
}

}  // namespace ctflash
