// Linux only: which mounts are kernel file systems without stored data
// (proc, sysfs, devtmpfs, ...), which the walk does not enter. Both walks
// ask only where a directory's device differs from its parent's.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

// The mount id of name relative to dirfd (of dirfd itself when name is
// empty), or 0 when the system does not tell. A directory whose mount id
// differs from its parent's is a mount point, bind mounts of the same file
// system included, where st_dev alone would not change.
uint64_t scan_mount_id(int dirfd, const char* name);

// Whether the directory with device `device` (open as fd, or named by path
// when fd is negative) is on a kernel file system that holds no data. The
// mount table is read once, on the first call; thread-safe.
class ScanVirtualFs {
public:
    bool is_virtual(uint64_t device, int fd, const char* path);
    // From the mount table alone: 1 virtual, 0 not, -1 not in the table.
    int lookup(uint64_t device);
    // By statfs's type of fd, or of path when fd is negative.
    static bool by_type(int fd, const char* path);

private:
    std::mutex mu_;
    bool loaded_ = false;
    std::unordered_set<uint64_t> virtual_devices_, real_devices_;
};
