#include "comm/posix/SysfsUsbFacts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ctflash::device {

namespace fs = std::filesystem;

namespace {

// A USB device's folder name: bus, '-', then the port on each hub down the way ("1-1.4").
// The root hub ("usb1") and interfaces ("1-1.4:1.0") are not one.
bool IsHubPortPath(const std::string& name) {
    std::size_t i = 0;
    auto number = [&] {
        const std::size_t start = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
        return i > start;
    };
    if (!number() || i >= name.size() || name[i++] != '-' || !number()) return false;
    while (i < name.size()) {
        if (name[i++] != '.' || !number()) return false;
    }
    return true;
}

// The first line of a sysfs attribute, without trailing blanks; empty when absent.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool Within(const fs::path& path, const fs::path& root) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

// The links in `folder` that lead to `target`, sorted.
std::vector<std::string> LinksTo(const fs::path& folder, const fs::path& target) {
    std::vector<std::string> links;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        const fs::path leadsTo = fs::canonical(it->path(), linkEc);
        if (!linkEc && leadsTo == target) links.push_back(it->path().string());
    }
    std::sort(links.begin(), links.end());
    return links;
}

}  // namespace

UsbFacts ReadSysfsUsbFacts(const std::string& name, const std::string& sysRoot,
                           const std::string& devRoot) {
    std::string tty = name;
    if (tty.rfind("/dev/", 0) == 0) tty.erase(0, 5);
    UsbFacts facts;
    // pts/3 and paths outside /dev have no entry of their own in /sys/class/tty.
    if (tty.empty() || tty.find('/') != std::string::npos) return facts;

    std::error_code ec;
    const fs::path device = fs::canonical(fs::path(devRoot) / tty, ec);
    if (!ec) {
        facts.byPath = LinksTo(fs::path(devRoot) / "serial" / "by-path", device);
        facts.byId = LinksTo(fs::path(devRoot) / "serial" / "by-id", device);
    }

    const fs::path root = fs::canonical(sysRoot, ec);
    if (ec) return facts;
    fs::path at = fs::canonical(fs::path(sysRoot) / "class" / "tty" / tty / "device", ec);
    if (ec) return facts;
    for (; Within(at, root) && at != root; at = at.parent_path()) {
        if (!IsHubPortPath(at.filename().string())) continue;
        const std::string vendor = Attribute(at / "idVendor");
        const std::string product = Attribute(at / "idProduct");
        if (vendor.empty() || product.empty()) continue;
        facts.vendorId = Lower(vendor);
        facts.productId = Lower(product);
        facts.serial = Attribute(at / "serial");
        facts.path = at.filename().string();
        break;
    }
    return facts;
}

}  // namespace ctflash::device
