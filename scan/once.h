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
//   first name met. Natively the status tells the link count; Windows
//   listings do not carry it, so there every file is counted once by the
//   file ID its listing gives.
// - Natively, a directory on a kernel file system without stored data (proc,
//   sysfs, devtmpfs, ...) is not entered. Its type is looked up only where a
//   directory's device differs from its parent's.
//   (The look-up of a mount's type is in virtual_fs.h.)
// The decisions that depend on what was met before are taken in depth-first
// order, by the consumer of the parallel walk and by the plain walk alike.
// The rest, with what the options leave out, is one rule for an entry
// (scan_entry_verdict) that every listing and the plain walk call.
#pragma once

#include "scan/exclude.h"

#include <cstddef>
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

// What the rule for an entry reads of the scan, set before the walk reads
// anything and the same for every entry.
struct ScanEntryRules {
    const ScanExclude* exclude = nullptr;  // null: no pattern leaves anything out
    bool one_file_system = false;
    uint64_t root_device = 0;  // with one_file_system: the device (volume) of the root
    std::string root_real;     // the root's real path, for links
};

// What a walk found of one entry of a directory, after the queries its
// system needs. Only regular files and directories come this far, a link
// described by what it points to.
struct ScanEntryFacts {
    const char* name = nullptr;
    size_t length = 0;
    bool directory = false;      // else a regular file
    bool link = false;           // a symbolic link (on Windows any reparse point)
    bool other_names = false;    // a regular file with more than one hard link
    uint64_t links = 1;          // its hard links, where the system tells them
    bool patterns_asked = false; // the walk has asked the patterns already, by name (scan_excluded_by_name)
    bool device_known = false;   // device holds its device (volume)
    uint64_t device = 0;
    const std::string* real = nullptr;  // a link's target's real path; null when it cannot be told
};

// What becomes of an entry: left out, counted as a plain file or once by
// its identity, or entered; a directory reached through a link out of the
// tree is entered only the first time its target is met (ScanSeen).
enum class ScanVerdict : uint8_t { leave_out, file, file_once, directory, linked_directory };

// The rule for an entry of a directory whose path below the root is
// relative_dir ("" for the root; read only by patterns with a "/").
// outside: the directory was reached through a link out of the tree.
ScanVerdict scan_entry_verdict(const ScanEntryRules& rules, const ScanEntryFacts& entry,
                               const std::string& relative_dir, bool outside);

// Whether the patterns leave out an entry by its name alone: asked before
// anything else of it, so that what lies behind a name left out can
// neither cost time nor count as unreadable.
inline bool scan_excluded_by_name(const ScanEntryRules& rules, const char* name, size_t length,
                                  const std::string& relative_dir, bool directory) {
    return rules.exclude && rules.exclude->excluded(name, length, relative_dir, directory);
}
