// The plain walk, kept as the reference the parallel walk is checked
// against: one directory at a time through platform/fs.h, one status query
// per entry, on the calling thread, recursing depth first. It applies the
// rules of once.h in the same order as the parallel walk's consumer.
#include "scan/once.h"
#include "scan/size_tree_build.h"
#include "scan/walk.h"
#include "scan/walk_pace.h"
#include "platform/fs.h"

#include <string>
#include <vector>
#include <cerrno>

#ifndef _WIN32
#include "scan/virtual_fs.h"

#include <fcntl.h>
#endif

namespace {

struct PlainWalk {
    PlainWalk(const ScanOptions& walk_options, ScanTally& walk_tally)
        : options(walk_options), tally(walk_tally), ranking(walk_tally), dirs(walk_tally), pace(walk_options, walk_tally),
          tree(walk_tally.tree) {
        if (walk_tally.scope) seen = walk_tally.scope->seen;
    }
    const ScanOptions& options;
    ScanTally& tally;
    ScanEntryRules rules;
    size_t root_length = 0;  // of the directory text, which every path begins with
    ScanRanking ranking;
    ScanDirRanking dirs;
    ScanSeen seen;
    WalkPace pace;
#ifndef _WIN32
    ScanVirtualFs virtual_fs;
#endif
    // The directories being walked, from the root down: device, inode and
    // mount id (0 unknown).
    struct Open { uint64_t device, inode, mount; };
    std::vector<Open> open;
    ScanTreeBuilder* tree;  // null unless the tree of sizes is kept
    std::string relative_base;  // below the scanned root, when a refresh walks one folder
};

// The identity of a child: from its status natively, by a query on Windows
// (the CRT's status has no inode there).
bool identity_of(const std::string& path, const FsStatus& status, uint64_t* device, uint64_t* inode) {
#ifdef _WIN32
    (void)status;
    return fs_identity(path, device, inode);
#else
    (void)path;
    *device = status.device;
    *inode = status.inode;
    return true;
#endif
}

bool enters_virtual(PlainWalk& plain, const std::string& path, const FsStatus& status, uint64_t parent_device) {
#ifdef _WIN32
    (void)plain, (void)path, (void)status, (void)parent_device;
    return false;
#else
    return status.device != parent_device && plain.virtual_fs.is_virtual(status.device, -1, path.c_str());
#endif
}

// Whether the directory child is one the walk is inside already, reached
// again through a bind mount. Asked only where the mount or the device
// changes; *mount is child's mount id.
bool walked_already(PlainWalk& plain, const std::string& child, const FsStatus& status, uint64_t* mount) {
#ifdef _WIN32
    (void)plain, (void)child, (void)status;
    *mount = 0;
    return false;
#else
    *mount = status.link ? 0 : scan_mount_id(AT_FDCWD, child.c_str());
    const PlainWalk::Open& parent = plain.open.back();
    if (*mount == parent.mount && status.device == parent.device) return false;
    for (const PlainWalk::Open& above : plain.open)
        if (above.device == status.device && above.inode == status.inode) return true;
    return false;
#endif
}

void walk_plain(PlainWalk& plain, const std::string& dir, size_t parent_length, bool outside, uint64_t device,
                const FsStatus& identity, bool link);

// The space on disk: natively part of the status; on Windows a query of
// its own, made only when the walk measures it.
bool measure_space(PlainWalk& plain, const std::string& path, FsStatus* status) {
#ifdef _WIN32
    if (!(plain.options.on_disk || plain.options.space_wanted) || status->kind != FsKind::file) return true;
    if (fs_allocated(path, &status->on_disk)) return true;
    status->on_disk = 0;
    return !plain.options.on_disk;
#else
    (void)plain, (void)path, (void)status;
    return true;
#endif
}

// A regular file counted, for the tree of sizes: natively its identity is
// part of the status, on Windows known only where it was asked for.
void tree_file(PlainWalk& plain, const std::string& name, const FsStatus& status, bool once, uint64_t id_device,
               uint64_t id_inode, size_t position) {
#ifndef _WIN32
    if (!once) id_device = status.device, id_inode = status.inode;
#endif
    const uint8_t flags = static_cast<uint8_t>((once ? kTreeFileOnce : 0) | (status.link ? kTreeFileLink : 0));
    plain.tree->file(name.data(), name.size(), status.size, status.on_disk, status.mtime, id_device, id_inode, flags,
                     position);
}

void list_plain(PlainWalk& plain, const std::string& dir, bool outside, uint64_t device) {
    // The listing is read whole and closed before anything below it is
    // entered: a descriptor held per level would end a deep walk at the
    // process's limit of open files.
    std::vector<std::string> names;
    {
        FsDirStream stream(dir);
        if (!stream.is_open()) {
            scan_note_unreadable(plain.tally, dir, stream.open_error());
            if (plain.tree) plain.tree->read_error(stream.open_error());
            return;
        }
        std::string name;
        while (stream.next(&name))
            if (name != "." && name != "..") names.push_back(name);
    }
    std::string relative =
        plain.rules.exclude && dir.size() > plain.root_length ? dir.substr(plain.root_length + 1) : "";
    if (!plain.relative_base.empty())
        relative = relative.empty() ? plain.relative_base : plain.relative_base + "/" + relative;
    for (size_t position = 0; position < names.size(); ++position) {
        const std::string& name = names[position];
        if (plain.pace.stopped()) return;
        std::string child = dir + "/" + name;
        FsStatus status;
        if (!fs_entry_status(child, &status)) {
            scan_note_unreadable(plain.tally, child, errno);
            if (plain.tree) plain.tree->unreadable(errno);
            continue;
        }
        if (status.kind != FsKind::file && status.kind != FsKind::directory) continue;
        ScanEntryFacts entry;
        entry.name = name.data();
        entry.length = name.size();
        entry.directory = status.kind == FsKind::directory;
        entry.link = status.link;
        entry.other_names = !entry.directory && status.links > 1;
        entry.device_known = true;
        entry.device = status.device;
        std::string real;
        if (status.link && fs_real_path(child, &real)) entry.real = &real;
        const ScanVerdict verdict = scan_entry_verdict(plain.rules, entry, relative, outside);
        if (verdict == ScanVerdict::leave_out) {
            if (plain.tree && entry.directory && !entry.link) plain.tree->excluded(name.data(), name.size());
            continue;
        }
        if (!measure_space(plain, child, &status)) {
            scan_note_unreadable(plain.tally, child, errno);
            if (plain.tree) plain.tree->unreadable(errno);
            continue;
        }
        if (plain.pace.step(status.kind == FsKind::file, dir)) return;
        const bool child_outside = outside || verdict == ScanVerdict::linked_directory;
        const bool once = verdict == ScanVerdict::file_once;
        uint64_t id_device = 0, id_inode = 0;
        if (status.kind == FsKind::directory) {
            if (enters_virtual(plain, child, status, device)) continue;
            uint64_t mount = 0;
            if (walked_already(plain, child, status, &mount)) continue;
            if (child_outside) {
                identity_of(child, status, &id_device, &id_inode);
                if (!plain.seen.first_dir(id_device, id_inode) && status.link) continue;
            }
            plain.open.push_back(PlainWalk::Open{status.device, status.inode, mount});
            // The tree keeps the identity the listing gives: natively the
            // status, on Windows only where it was asked for.
            FsStatus identity = status;
            identity.device = id_device;
            identity.inode = id_inode;
#ifndef _WIN32
            identity.device = status.device, identity.inode = status.inode;
#endif
            walk_plain(plain, child, dir.size(), child_outside, status.device, identity, status.link);
            plain.open.pop_back();
        } else if (status.kind == FsKind::file) {
            if (once && identity_of(child, status, &id_device, &id_inode) &&
                !plain.seen.first_file(id_device, id_inode))
                continue;
            plain.dirs.add_file(plain.ranking.offer(status.size, status.on_disk, status.mtime, [&] { return child; }),
                                status.mtime);
            if (plain.tree) tree_file(plain, name, status, once, id_device, id_inode, position);
        }
    }
}

// A directory is entered and left whether or not it can be listed, as in
// the parallel walk, so both number the directories alike.
// parent_length: of the parent's path, which dir begins with; identity: its
// device and inode as the tree keeps them.
void walk_plain(PlainWalk& plain, const std::string& dir, size_t parent_length, bool outside, uint64_t device,
                const FsStatus& identity, bool link) {
    plain.dirs.enter(dir.data() + parent_length, dir.size() - parent_length);
    if (plain.tree) {
        const size_t skip = parent_length > 0 ? parent_length + 1 : 0;  // the "/" before the name
        plain.tree->enter(dir.data() + skip, dir.size() - skip, identity.device, identity.inode, link, outside);
    }
    list_plain(plain, dir, outside, device);
    plain.dirs.leave();
    if (plain.tree) plain.tree->leave();
}

}  // namespace

bool walk_sequential(const std::string& dir, const ScanOptions& options, ScanTally& tally) {
    PlainWalk plain(options, tally);
    if (!options.exclude.empty()) plain.rules.exclude = &options.exclude;
    plain.rules.one_file_system = options.one_file_system;
    plain.root_length = dir.size();
    if (!fs_real_path(dir, &plain.rules.root_real)) plain.rules.root_real.clear();
    bool outside = false;
    if (tally.scope) {
        // One folder of a scan, walked as the whole scan walked it.
        plain.rules.root_real = tally.scope->root_real;
        plain.relative_base = tally.scope->relative_base;
        outside = tally.scope->outside;
    }
    FsStatus root;
    uint64_t device = fs_stat(dir, &root) ? root.device : 0;
#ifdef _WIN32
    const uint64_t mount = 0;
#else
    const uint64_t mount = scan_mount_id(AT_FDCWD, dir.c_str());
#endif
    plain.open.push_back(PlainWalk::Open{device, device ? root.inode : 0, mount});
    plain.rules.root_device = device;
    FsStatus root_identity = root;
#ifdef _WIN32
    root_identity.device = root_identity.inode = 0;  // as the parallel walk's listing leaves them
#endif
    walk_plain(plain, dir, 0, outside, device, root_identity, false);
    plain.dirs.finish();
    return !plain.pace.stopped();
}
