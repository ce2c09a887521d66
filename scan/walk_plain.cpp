// The plain walk, kept as the reference the parallel walk is checked
// against: one directory at a time, one status query per entry, on the
// calling thread, depth first. It applies the rules of once.h in the same
// order as the parallel walk's consumer. The path of directories it is in
// is a stack of its own (walk_plain.h), so no depth can exhaust the
// thread's stack; how a directory is opened, listed and asked is each
// system's listing's business.
#include "scan/ncdu_export.h"
#include "scan/once.h"
#include "scan/size_tree_build.h"
#include "scan/walk.h"
#include "scan/walk_pace.h"
#include "scan/walk_plain.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace scan_walk {

namespace {

struct PlainWalk {
    PlainWalk(const ScanOptions& walk_options, ScanTally& walk_tally)
        : options(walk_options), tally(walk_tally), ranking(walk_tally), dirs(walk_tally), pace(walk_options, walk_tally),
          tree(walk_tally.tree), exporter(walk_tally.exporter) {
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
    PlainPath path;
    PlainListing listing;
    ScanTreeBuilder* tree;  // null unless the tree of sizes is kept
    ScanNcduExport* exporter;  // null unless the walk is exported
    std::string relative_base;  // below the scanned root, when a refresh walks one folder
};

// A regular file counted, for the tree of sizes: natively its identity is
// part of the status, on Windows known only where it was asked for.
void tree_file(PlainWalk& plain, const char* name, size_t length, const FsStatus& status, bool once,
               uint64_t id_device, uint64_t id_inode, size_t position) {
#ifndef _WIN32
    if (!once) id_device = status.device, id_inode = status.inode;
#endif
    const uint8_t flags = static_cast<uint8_t>((once ? kTreeFileOnce : 0) | (status.link ? kTreeFileLink : 0));
    plain.tree->file(name, length, status.size, status.on_disk, status.mtime, id_device, id_inode, flags, position);
}

// Enters the directory whose path the text holds, as the top level's entry
// (the root: the only level). A directory is entered and left whether or
// not it can be listed, as in the parallel walk, so both number the
// directories alike.
// mount: its mount id, as plain_entry_status told it; tree_device and
// tree_inode: its identity as the tree of sizes keeps it; link: reached
// through a link.
void enter(PlainWalk& plain, size_t parent_length, bool root, uint64_t device, uint64_t inode, bool outside,
           uint64_t mount, uint64_t tree_device, uint64_t tree_inode, bool link) {
    PlainPath& path = plain.path;
    plain.dirs.enter(path.text.data() + parent_length, path.text.size() - parent_length);
    if (plain.tree) {
        const size_t skip = root ? 0 : parent_length + 1;  // the "/" before the name
        plain.tree->enter(path.text.data() + skip, path.text.size() - skip, tree_device, tree_inode, link, outside);
    }
    if (plain.exporter) {
        const size_t skip = root ? 0 : parent_length + 1;
        plain.exporter->enter(path.text.data() + skip, path.text.size() - skip, tree_device);
    }
    PlainLevel level;
    level.path_length = path.text.size();
    level.names_begin = level.next = path.names.size();
    level.device = device;
    level.inode = inode;
    level.outside = outside;
    path.levels.push_back(level);
    int error = 0;
    if (!(root ? plain_open_root(plain.listing, path, &error) : plain_open_top(plain.listing, path, mount, &error))) {
        scan_note_unreadable(plain.tally, path.text, error);
        if (plain.tree) plain.tree->read_error(error);
        if (plain.exporter) plain.exporter->read_error();
    }
}

// Leaves the top level.
void leave(PlainWalk& plain) {
    PlainPath& path = plain.path;
    plain.dirs.leave();
    const size_t names_begin = path.top().names_begin;
    path.names.resize(names_begin);
    const bool more_above = path.levels.size() > 1 && path.levels[path.levels.size() - 2].next < names_begin;
    plain_pop(plain.listing, path, more_above);
    path.levels.pop_back();
    if (!path.levels.empty()) path.text.resize(path.top().path_length);
    if (plain.tree) plain.tree->leave();
    if (plain.exporter) plain.exporter->leave();
}

// The next entry of the top level, its name taken and its path in the text.
void take_entry(PlainWalk& plain) {
    PlainPath& path = plain.path;
    PlainLevel& top = path.top();
    const char* name = path.names.data() + top.next;
    const size_t length = std::strlen(name);
    const size_t position = top.taken++;  // among the names of its directory
    top.next += length + 1;
    path.text.resize(top.path_length);
    path.text += '/';
    path.text.append(name, length);
    // The name stays where it lies while the entry is asked: nothing is
    // added to the names before the entry is entered.
    FsStatus status;
    uint64_t mount = 0;
    if (!plain_entry_status(plain.listing, path, name, &status, &mount)) {
        scan_note_unreadable(plain.tally, path.text, errno);
        if (plain.tree) plain.tree->unreadable(errno);
        if (plain.exporter) plain.exporter->unreadable(name, length);
        return;
    }
    if (status.kind != FsKind::file && status.kind != FsKind::directory) return;
    ScanEntryFacts entry;
    entry.name = name;
    entry.length = length;
    entry.directory = status.kind == FsKind::directory;
    entry.link = status.link;
    entry.other_names = !entry.directory && status.links != 1;  // 0: not told, maybe several
    entry.links = status.links;
    entry.device_known = true;
    entry.device = status.device;
    std::string real;
    if (status.link && plain_real_path(plain.listing, path, name, &real)) entry.real = &real;
    // The directory's path below the root, only for patterns with a "/".
    std::string relative =
        plain.rules.exclude && plain.rules.exclude->has_path_patterns() && top.path_length > plain.root_length
            ? path.text.substr(plain.root_length + 1, top.path_length - plain.root_length - 1)
            : std::string();
    if (!plain.relative_base.empty())
        relative = relative.empty() ? plain.relative_base : plain.relative_base + "/" + relative;
    const ScanVerdict verdict = scan_entry_verdict(plain.rules, entry, relative, top.outside);
    if (verdict == ScanVerdict::leave_out) {
        if (plain.tree && entry.directory && !entry.link) plain.tree->excluded(name, length);
        if (plain.exporter && entry.directory && !entry.link)
            plain.exporter->excluded(name, length, plain.rules.one_file_system && status.device != plain.rules.root_device);
        return;
    }
    bool kept = false;
    if (!entry.directory && (plain.options.on_disk || plain.options.space_wanted) &&
        !plain_measure_space(plain.listing, path, name, plain.options.on_disk, &status, &kept)) {
        scan_note_unreadable(plain.tally, path.text, errno);
        if (plain.tree) plain.tree->unreadable(errno);
        if (plain.exporter) plain.exporter->unreadable(name, length);
        if (!kept) return;
    }
    if (plain.pace.step(!entry.directory, path.text, top.path_length)) return;
    uint64_t id_device = 0, id_inode = 0;
    if (entry.directory) {
        if (!plain_enters(plain.listing, path, name, status, mount)) return;
        const bool outside = top.outside || verdict == ScanVerdict::linked_directory;
        if (outside) {
            plain_identity(plain.listing, path, name, status, &id_device, &id_inode);
            if (!plain.seen.first_dir(id_device, id_inode) && verdict == ScanVerdict::linked_directory) return;
        }
        // The tree keeps the identity the listing gives: natively the
        // status, on Windows only where it was asked for.
#ifndef _WIN32
        id_device = status.device, id_inode = status.inode;
#endif
        const size_t parent_length = top.path_length;
        enter(plain, parent_length, false, status.device, status.inode, outside, mount, id_device, id_inode,
              status.link);
        return;
    }
    const bool once = verdict == ScanVerdict::file_once;
    const bool identified = once && plain_identity(plain.listing, path, name, status, &id_device, &id_inode);
    // Every name of a file goes to the export, marked, so that its readers
    // count the file once as the walk does.
    if (plain.exporter)
        plain.exporter->file(name, length, status.size, status.on_disk, status.mtime, once ? id_device : status.device,
                             once ? id_inode : status.inode, once ? (status.links > 0 ? status.links : 1) : 0);
    if (identified && !plain.seen.first_file(id_device, id_inode)) return;
    plain.dirs.add_file(plain.ranking.offer(status.size, status.on_disk, status.mtime, [&] { return path.text; }),
                        status.mtime);
    if (plain.tree) tree_file(plain, name, length, status, verdict == ScanVerdict::file_once, id_device, id_inode, position);
    if (plain.tally.types) plain.tally.types->add(name, length, status.size, status.on_disk);
}

}  // namespace

}  // namespace scan_walk

bool walk_sequential(const std::string& dir, const ScanOptions& options, ScanTally& tally) {
    using namespace scan_walk;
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
    const uint64_t device = fs_stat(dir, &root) ? root.device : 0;
    plain.rules.root_device = device;
    PlainPath& path = plain.path;
    path.text = dir;
#ifdef _WIN32
    const uint64_t tree_device = 0, tree_inode = 0;  // as the parallel walk's listing leaves them
#else
    const uint64_t tree_device = root.device, tree_inode = root.inode;
#endif
    enter(plain, 0, true, device, device ? root.inode : 0, outside, 0, device ? tree_device : 0,
          device ? tree_inode : 0, false);
    while (!path.levels.empty()) {
        if (plain.pace.stopped()) {
            plain_close(plain.listing, path);
            break;
        }
        if (path.top_has_more())
            take_entry(plain);
        else
            leave(plain);
    }
    plain.dirs.finish();
    return !plain.pace.stopped();
}
