// A new file takes another's owner, group, access rules and extended attributes, by the
// system's own ACL and attribute libraries.
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/os_error.h"

namespace platform {

namespace {

class AccessList {
public:
    explicit AccessList(acl_t acl) : m_acl(acl) {}
    ~AccessList() {
        if (m_acl != nullptr) acl_free(m_acl);
    }
    AccessList(const AccessList&) = delete;
    AccessList& operator=(const AccessList&) = delete;

    acl_t Get() const { return m_acl; }

private:
    acl_t m_acl;
};

bool NoAccessLists(int error) { return error == ENOTSUP || error == ENOSYS; }

// Owner first: a change of owner clears the set-id bits and file capabilities given before it.
MetadataLoss GiveOwner(int to, const struct stat& original) {
    struct stat now;
    if (::fstat(to, &now) != 0) return MetadataLoss::Owner;
    if (now.st_uid != original.st_uid && ::fchown(to, original.st_uid, static_cast<gid_t>(-1)) != 0)
        return MetadataLoss::Owner;
    if (now.st_gid != original.st_gid && ::fchown(to, static_cast<uid_t>(-1), original.st_gid) != 0)
        return MetadataLoss::Group;
    return MetadataLoss::None;
}

// The whole access list, which also replaces whatever the folder's default list gave the
// new file; where the file system keeps no lists, the mode says it all.
bool GiveAccessList(int from, int to, mode_t mode) {
    const AccessList list(acl_get_fd(from));
    if (list.Get() == nullptr) return NoAccessLists(errno) && ::fchmod(to, mode) == 0;
    if (acl_set_fd(to, list.Get()) == 0) return true;
    return NoAccessLists(errno) && acl_equiv_mode(list.Get(), nullptr) == 0 && ::fchmod(to, mode) == 0;
}

// Every extended attribute but the access lists (given above) and those the system's list
// of attributes says a copy leaves out. Most files have none: one question then.
bool GiveAttributes(int from, int to) {
    if (::flistxattr(from, nullptr, 0) == 0) return true;
    return attr_copy_fd(nullptr, from, nullptr, to, nullptr, nullptr) == 0;
}

}  // namespace

MetadataLoss File::TakeAccessOf(File& original) {
    if (detail::Refused(faults::Op::SetAttributes)) return MetadataLoss::AccessList;
    struct stat info;
    if (m_fd < 0 || original.m_fd < 0 || ::fstat(original.m_fd, &info) != 0) return MetadataLoss::AccessList;
    const MetadataLoss owner = GiveOwner(m_fd, info);
    if (owner != MetadataLoss::None) return owner;
    if (!GiveAccessList(original.m_fd, m_fd, info.st_mode & 0777)) return MetadataLoss::AccessList;
    return GiveAttributes(original.m_fd, m_fd) ? MetadataLoss::None : MetadataLoss::Attributes;
}

bool File::TakeMetadataOf(File& original) {
    if (detail::Refused(faults::Op::SetAttributes)) return false;
    struct stat info;
    if (m_fd < 0 || original.m_fd < 0 || ::fstat(original.m_fd, &info) != 0) return false;
    // A write by a process without the right to keep them drops set-id bits and capabilities.
    return ::fchmod(m_fd, info.st_mode & 07777) == 0 && GiveAttributes(original.m_fd, m_fd);
}

}  // namespace platform
