/*
 * Sorts the errno of a failed open step into missing, busy, no permission, not a serial port, or
 * the system's own text. Only the permission case looks further: it reads the device's mode, owner
 * and group and prefers a group worth joining, then root, then the owner's name. A name that
 * cannot be looked up leads to less specific advice.
 */
#include "comm/posix/OpenFailureReason.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "comm/PortStatus.h"

namespace ctflash::device {

namespace {

std::string GroupName(gid_t gid) {
    std::vector<char> scratch(16384);
    group entry{};
    group* found = nullptr;
    // A group without an entry is no error for getgrgid_r: it returns 0 and leaves `found` null,
    // so both are checked.
    if (getgrgid_r(gid, &entry, scratch.data(), scratch.size(), &found) != 0 || !found) return {};
    return found->gr_name;
}

std::string UserName(uid_t uid) {
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) != 0 || !found) return {};
    // The name lies in `scratch`, so it is returned as a string of its own.
    return found->pw_name;
}

bool InOurGroups(gid_t gid) {
    // Checked apart because getgroups need not list the effective group.
    if (getegid() == gid) return true;
    // Size 0 asks for the count alone. If the second call fails, `got` is -1 and the loop does not
    // run.
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

Message PermissionDenied(const std::string& path) {
    struct stat st {};
    // Without the mode and owner no advice can be given, so the plain message has to do.
    if (::stat(path.c_str(), &st) != 0) return TextId::OpenPermissionDenied;
    // A group helps only when it may both read and write the device, is not root's own (that
    // would be as good as root) and is not one we are in already.
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Mode 0660 passes the group test; 0640 does not, as the group could read but not write.
    if (groupMayUse && st.st_gid != 0 && !InOurGroups(st.st_gid)) {
        const std::string group = GroupName(st.st_gid);
        if (!group.empty()) return {TextId::OpenPermissionJoinGroup, {group}};
    }
    if (st.st_uid == 0) return {TextId::OpenPermissionRootOnly, {path}};
    const std::string owner = UserName(st.st_uid);
    if (owner.empty()) return {TextId::OpenPermissionCheck, {path}};
    return {TextId::OpenPermissionOnlyUser, {owner, path}};
}

}  // namespace

Message OpenFailureReason(int err, const std::string& path) {
    // These two tests come first, so a code they claim never reaches the switch.
    if (IsMissing(err)) return TextId::OpenNoSuchDevice;
    if (IsBusy(err)) return TextId::OpenBusy;
    switch (err) {
        case EACCES:
        case EPERM:
            return PermissionDenied(path);
        case ENOTTY:
        case EISDIR:
            return TextId::OpenNotSerial;
        default:
            return Message(std::strerror(err));
    }
}

}  // namespace ctflash::device
