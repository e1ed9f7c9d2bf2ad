#include "comm/posix/OpenFailureReason.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ctflash::device {

namespace {

std::string OwningGroup(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::vector<char> scratch(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return {};
    return found->gr_name;
}

}  // namespace

std::string OpenFailureReason(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "no such device";
        case EBUSY:
        case EWOULDBLOCK:
            return "busy (held by another program)";
        case EACCES:
        case EPERM: {
            std::string group = OwningGroup(path);
            if (group.empty()) return "permission denied";
            return "permission denied (join the group '" + group + "')";
        }
        default:
            return std::strerror(err);
    }
}

}  // namespace ctflash::device
