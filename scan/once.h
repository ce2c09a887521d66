// What the walk counts once and what it does not enter, shared by the
// parallel walk and the plain one so that both give the same report:
//
// - A link (symbolic link; on Windows any reparse point) whose target's real
//   path is the scanned root, lies inside it, or contains it adds nothing:
//   what it points at is counted where it lies, and following a link to an
//   ancestor would walk the tree again (wine's dosdevices/z: -> / would walk
//   the whole machine).
// - A link whose target lies elsewhere is followed: a directory is walked, a
//   file counted with the target's size. Each target at most once per scan,
//   by its identity (device and inode; on Windows volume and file index),
//   and so is every file and directory met below such a link.
// - A regular file with more than one hard link is counted once, under the
//   first name met (natively; Windows listings do not carry the link count).
// - Natively, a directory on a kernel file system without stored data (proc,
//   sysfs, devtmpfs, ...) is not entered. Its type is looked up only where a
//   directory's device differs from its parent's.
//   (The look-up of a mount's type is in virtual_fs.h.)
// The decisions that depend on what was met before are taken in depth-first
// order, by the consumer of the parallel walk and by the plain walk alike.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>

// True when real (a real path of a link's target) is root_real, lies below
// it, or is one of its ancestors. Both are absolute real paths; "/" and "\"
// separate names.
bool scan_link_stays_home(const std::string& real, const std::string& root_real);

// The identities already counted in one scan.
class ScanSeen {
public:
    // True the first time an identity is offered.
    bool first_file(uint64_t device, uint64_t inode) { return files_.insert(Id{device, inode}).second; }
    bool first_dir(uint64_t device, uint64_t inode) { return dirs_.insert(Id{device, inode}).second; }

private:
    struct Id {
        uint64_t device, inode;
        bool operator==(const Id& o) const { return device == o.device && inode == o.inode; }
    };
    struct Hash {
        size_t operator()(const Id& id) const { return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device); }
    };
    std::unordered_set<Id, Hash> files_, dirs_;
};
