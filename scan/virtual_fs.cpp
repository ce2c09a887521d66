// The mount-type look-up of virtual_fs.h: the mount table first, statfs's
// type for what the table does not know.
#include "scan/virtual_fs.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// Compared whole and case-sensitively with the type field of a mountinfo line, so a longer name
// that merely begins with one of these does not match.
const char* const kVirtualTypes[] = {"proc",     "sysfs",  "devtmpfs",  "devpts",    "cgroup",      "cgroup2",
                                     "debugfs",  "tracefs", "securityfs", "pstore",   "bpf",         "configfs",
                                     "fusectl",  "mqueue", "hugetlbfs", "binfmt_misc", "efivarfs", "autofs"};

// The same file systems by statfs's f_type, for mounts newer than the table
// read (devtmpfs reports tmpfs's number and is found only by name).
const long kVirtualMagics[] = {0x9fa0,     0x62656572, 0x1cd1,     0x27e0eb,   0x63677270, 0x64626720,
                               0x74726163, 0x73636673, 0x6165676C, (long)0xcafe4a11, 0x62656570, 0x65735543,
                               0x19800202, (long)0x958458f6, 0x42494e4d, (long)0xde5e81e4, 0x0187};

bool virtual_name(const char* type) {
    for (const char* name : kVirtualTypes)
        if (std::strcmp(type, name) == 0) return true;
    return false;
}

}  // namespace

// An empty name adds AT_EMPTY_PATH, which makes statx describe dirfd itself; a symlink is not
// followed, so its own mount is reported.
uint64_t scan_mount_id(int dirfd, const char* name) {
#ifdef STATX_MNT_ID
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    // statx can succeed without filling in the mount id, so the returned mask is checked too; both
    // cases give 0.
    if (statx(dirfd, name, flags, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return 0;
    return sx.stx_mnt_id;
#else
    (void)dirfd, (void)name;
    return 0;
#endif
}

// An answer of 0 or 1 from the table is final; only -1 costs a statfs call.
bool ScanVirtualFs::is_virtual(uint64_t device, int fd, const char* path) {
    int known = lookup(device);
    return known >= 0 ? known == 1 : by_type(fd, path);
}

int ScanVirtualFs::lookup(uint64_t device) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!loaded_) {
            // Set before the open, so a failed open is not retried: both sets stay empty and every
            // lookup returns -1.
            loaded_ = true;
            // /proc/self/mountinfo: "36 35 98:0 /mnt1 /mnt2 rw ... - ext3 /dev/root rw"
            if (FILE* f = std::fopen("/proc/self/mountinfo", "re")) {
                char line[4096];
                while (std::fgets(line, sizeof line, f)) {
                    unsigned major = 0, minor = 0;
                    // For "36 35 98:0" the first two fields are skipped, giving major 98 and minor
                    // 0.
                    if (std::sscanf(line, "%*s %*s %u:%u", &major, &minor) != 2) continue;
                    // The number of optional fields before the dash varies, so the type is found
                    // by this separator, not by its column.
                    const char* dash = std::strstr(line, " - ");
                    if (!dash) continue;
                    char type[64];
                    if (std::sscanf(dash + 3, "%63s", type) != 1) continue;
                    // Packed the way st_dev is, so that it can be compared with device.
                    uint64_t dev = makedev(major, minor);
                    if (virtual_name(type)) virtual_devices_.insert(dev);
                    else real_devices_.insert(dev);
                }
                std::fclose(f);
            }
        }
        if (virtual_devices_.count(device)) return 1;
        if (real_devices_.count(device)) return 0;
    }
    return -1;
}

bool ScanVirtualFs::by_type(int fd, const char* path) {
    struct statfs fs;
    // A failed query counts as not virtual.
    if ((fd >= 0 ? fstatfs(fd, &fs) : statfs(path, &fs)) != 0) return false;
    // Where long has 32 bits, 0xcafe4a11 becomes negative; the same cast on f_type keeps both
    // sides equal.
    for (long magic : kVirtualMagics)
        if (static_cast<long>(fs.f_type) == magic) return true;
    return false;
}
