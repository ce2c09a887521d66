// The POSIX listing of the parallel walk: a directory is opened with openat
// below the nearest ancestor still open, read with getdents64 and its
// entries' statuses queried with fstatat, all relative to its descriptor, so
// a path of any depth costs the same. The descriptors are held within a
// budget taken from the process's limit; a directory whose reader finds none
// left waits for one or, when it is the one the consumer needs, is read
// from a nearer ancestor. The plain walk's calls (walk_plain.h) follow, in
// the same way: each directory opened inside its parent and its entries
// asked relative to it, a bounded number held open.
//
// Index:
//   1. opening a directory below an ancestor
//   2. the parallel walk's listing
//   3. the plain walk's calls
#include "scan/walk_nodes.h"
#include "scan/walk_plain.h"
#include "platform/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace scan_walk {

namespace {

// ---------------------------------------------------------------- 1. opening, identities

const int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// The path of node as text, for the rare calls that need a whole path.
std::string node_path(const DirNode* node) {
    const DirNode* root = node;
    while (root->parent) root = root->parent;
    std::string path(root->name, root->name_length);
    if (node != root) path += "/" + relative_path(node);
    return path;
}

bool proc_fd_path(int fd, std::string* path) {
    char link[64], target[4097];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target) || target[0] != '/') return false;
    path->assign(target, static_cast<size_t>(n));
    return true;
}

void release_ref_locked(WalkState& ws, DirNode* node) {
    if (--node->listing.refs == 0) {
        close(node->listing.fd);
        node->listing.fd = -1;
        --ws.listing.open_handles;
    }
}

void release_ref(WalkState& ws, DirNode* node) {
    std::lock_guard<std::mutex> lock(node->listing.handle_mu);
    release_ref_locked(ws, node);
}

// One child of parent has been opened, or will never be.
void child_opened(WalkState& ws, DirNode* parent) {
    std::lock_guard<std::mutex> lock(parent->listing.handle_mu);
    if (--parent->listing.unopened == 0 && parent->listing.kept && parent->parent) {
        parent->listing.kept = false;
        release_ref_locked(ws, parent);
    }
}

// Opens the directories named by levels (one per level, below base) in as
// few calls as the path limit allows, so that any depth can be reached.
int open_below(int base, const std::vector<const DirNode*>& levels) {
    int fd = base;
    size_t i = 0;
    std::string relative;
    while (i < levels.size()) {
        relative.assign(levels[i]->name, levels[i]->name_length);
        ++i;
        while (i < levels.size() && relative.size() + 1 + levels[i]->name_length < 4000) {
            relative += '/';
            relative.append(levels[i]->name, levels[i]->name_length);
            ++i;
        }
        int next = openat(fd, relative.c_str(), kDirectoryFlags);
        int saved = errno;
        if (fd != base) close(fd);
        errno = saved;
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

// Opens the directory whose path below the one open as base is relative
// ("a/b/c"), in as few calls as the path limit allows.
int open_relative(int base, const std::string& relative) {
    int fd = base;
    size_t from = 0;
    while (from < relative.size()) {
        size_t to = relative.size();
        if (to - from >= 4000) {
            to = relative.rfind('/', from + 4000);
            if (to == std::string::npos || to <= from) {  // one name longer than any the system takes
                if (fd != base) close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        int next = openat(fd, relative.substr(from, to - from).c_str(), kDirectoryFlags);
        int saved = errno;
        if (fd != base) close(fd);
        errno = saved;
        if (next < 0) return -1;
        fd = next;
        from = to + 1;
    }
    return fd == base ? openat(base, ".", kDirectoryFlags) : fd;
}

// Whether a directory is the root, reached again through a mount below
// itself (a bind mount of the root, or of one of its ancestors, inside the
// tree): a cycle, as find and du take it, cut where the root comes again.
bool is_root(const DirIdentity& root, uint64_t device, uint64_t inode) {
    return root.inode == inode && root.device == device && (device != 0 || inode != 0);
}

// ---------------------------------------------------------------- 2. the parallel walk's listing

// Opens node below its nearest open ancestor, or by its whole path when no
// ancestor is open.
int open_from_ancestor(DirNode* node, std::vector<const DirNode*>& levels, WalkState& ws) {
    levels.assign(1, node);
    DirNode* base = nullptr;
    int base_fd = -1;
    for (DirNode* n = node->parent; n && !base; n = n->parent) {
        std::lock_guard<std::mutex> lock(n->listing.handle_mu);
        if (n->listing.fd >= 0) {
            base = n;
            base_fd = n->listing.fd;
            ++n->listing.refs;
        } else {
            levels.push_back(n);
        }
    }
    if (!base) return fs_open_directory(node_path(node));
    std::reverse(levels.begin(), levels.end());
    int fd = open_below(base_fd, levels);
    int saved = errno;
    release_ref(ws, base);
    errno = saved;
    return fd;
}

// With few descriptors the consumer reads alone and every listing whole, so
// the only descriptors it holds are those kept open for the children of
// node's ancestors. They are given back farthest first: the nearest one
// keeps the next open cheap.
void release_kept(WalkState& ws, DirNode* from, bool keep_nearest) {
    for (DirNode* n = from; n; n = n->parent) {
        std::lock_guard<std::mutex> lock(n->listing.handle_mu);
        if (n->listing.fd < 0) continue;
        if (keep_nearest) {
            keep_nearest = false;
            continue;
        }
        if (n->listing.kept) {
            n->listing.kept = false;
            release_ref_locked(ws, n);
        }
    }
}

bool out_of_descriptors() { return errno == EMFILE || errno == ENFILE; }

int open_node(DirNode* node, std::vector<const DirNode*>& levels, WalkState& ws) {
    if (!node->parent) return fs_open_directory(std::string(node->name, node->name_length));
    int fd = open_from_ancestor(node, levels, ws);
    if (fd >= 0 || !ws.listing.scarce || !out_of_descriptors()) return fd;
    release_kept(ws, node->parent, true);
    fd = open_from_ancestor(node, levels, ws);
    if (fd >= 0 || !out_of_descriptors()) return fd;
    // A single descriptor to spare: every directory by its path.
    release_kept(ws, node->parent, false);
    return fs_open_directory(node_path(node));
}

bool dir_is_virtual(WalkState& ws, const DirNode* node, int fd, const char* name, uint64_t device) {
    int known = ws.listing.virtual_fs.lookup(device);
    if (known >= 0) return known == 1;
    int probe = openat(fd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool result = probe >= 0 ? ScanVirtualFs::by_type(probe, nullptr)
                             : ScanVirtualFs::by_type(-1, (node_path(node) + "/" + name).c_str());
    if (probe >= 0) close(probe);
    return result;
}

// What the rule for an entry reads of a status.
ScanEntryFacts facts_of(const char* name, size_t length, const struct stat& st) {
    ScanEntryFacts entry;
    entry.name = name;
    entry.length = length;
    entry.directory = S_ISDIR(st.st_mode);
    entry.other_names = !entry.directory && st.st_nlink > 1;
    entry.links = st.st_nlink;
    entry.device_known = true;
    entry.device = st.st_dev;
    return entry;
}

// A link met in node, by what it points to.
void add_link(WalkState& ws, const DirNode* node, Scratch& scratch, int fd, const char* name, size_t length) {
    struct stat st;
    std::string real;
    int target = openat(fd, name, O_PATH | O_CLOEXEC);
    bool ok;
    if (target >= 0) {
        ok = fstat(target, &st) == 0;
        if (ok) proc_fd_path(target, &real);
        close(target);
    } else {
        ok = fstatat(fd, name, &st, 0) == 0;
    }
    if (!ok || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) return;
    ScanEntryFacts entry = facts_of(name, length, st);
    entry.link = true;
    if (!real.empty() || fs_real_path(node_path(node) + "/" + name, &real)) entry.real = &real;
    const ScanVerdict verdict = verdict_of(ws, node, scratch, entry);
    if (verdict == ScanVerdict::leave_out) return;
    if (verdict == ScanVerdict::linked_directory) {
        if (st.st_dev != node->device && dir_is_virtual(ws, node, fd, name, st.st_dev)) return;
        add_directory(scratch, node, entry, verdict, st.st_dev, st.st_ino).listing.mount = 0;
    } else {
        add_file(scratch, entry, verdict, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime),
                 static_cast<int64_t>(st.st_blocks) * 512, st.st_dev, st.st_ino);
    }
}

// Whether node or one of its ancestors is the directory device and inode name.
bool walked_above(const DirNode* node, uint64_t device, uint64_t inode) {
    for (const DirNode* n = node; n; n = n->parent)
        if (n->device == device && n->inode == inode) return true;
    return false;
}

// The status of an entry of the directory open as fd, without following a
// link. For an entry listed as a directory one statx call also gives its
// mount id (*mount, 0 when unknown): asking for it apart cost one more path
// lookup per directory, a tenth of the walk's system calls. Otherwise
// *mount is left for the caller to ask (UINT64_MAX).
bool entry_status(int fd, const char* name, bool directory, struct stat* st, uint64_t* mount) {
    *mount = UINT64_MAX;
#ifdef STATX_MNT_ID
    if (directory) {
        struct statx sx;
        if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &sx) == 0) {
            std::memset(st, 0, sizeof *st);
            st->st_mode = sx.stx_mode;
            st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
            st->st_ino = sx.stx_ino;
            st->st_nlink = sx.stx_nlink;
            st->st_size = static_cast<off_t>(sx.stx_size);
            st->st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
            st->st_mtime = sx.stx_mtime.tv_sec;
            *mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
            return true;
        }
        if (errno != ENOSYS && errno != EINVAL) return false;
    }
#else
    (void)directory;
#endif
    return fstatat(fd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

void finish_reading(WalkState& ws, DirNode* node) {
    ListingDir& own = node->listing;
    own.read_fd = -1;
    std::lock_guard<std::mutex> lock(own.handle_mu);
    // The root stays open throughout: every deeper directory can be reached
    // from it when no nearer ancestor is open. With few descriptors every
    // directory is kept for its children until an open runs short
    // (open_node), so that a chain costs one open per level.
    if (!node->parent ||
        (own.unopened > 0 && (ws.listing.scarce || ws.listing.open_handles.load() <= ws.listing.handle_budget)))
        own.kept = true;
    else
        release_ref_locked(ws, node);
}

// Opens node for reading on its first step. False when there is nothing
// to read, with *step what read_step returns.
bool start_reading(WalkState& ws, DirNode* node, Scratch& scratch, bool may_wait, Step* step) {
    *step = Step::done;
    int fd = open_node(node, scratch.listing.levels, ws);
    if (fd < 0 && out_of_descriptors() && may_wait) {
        *step = Step::no_descriptor;
        return false;
    }
    node->started = true;
    if (node->parent && node->counted) child_opened(ws, node->parent);
    if (fd < 0) {
        node->open_error = errno;
        return false;
    }
    if (!node->parent) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            node->open_error = errno;
            close(fd);
            return false;
        }
        ws.rules.root_device = st.st_dev;
        node->device = st.st_dev;
        node->inode = st.st_ino;
        node->listing.mount = scan_mount_id(fd, "");
        ws.listing.root = DirIdentity{node->device, node->inode};
        // A refresh of one folder judges links by the scanned root, set already.
        if (ws.rules.root_real.empty() && !proc_fd_path(fd, &ws.rules.root_real))
            fs_real_path(node->name, &ws.rules.root_real);
    } else {
        node->listing.unverified = true;  // by its first listing (same_directory)
    }
    ++ws.listing.open_handles;
    node->listing.read_fd = fd;
    std::lock_guard<std::mutex> lock(node->listing.handle_mu);
    node->listing.fd = fd;
    node->listing.refs = 1;
    return true;
}

// Whether the directory open as fd is the one node's parent listed, from
// the first piece of its listing: a directory replaced in between was not
// part of the tree the parent showed. Its "." entry carries its inode
// number, which spares a status call per directory (a fiftieth of the
// walk's system calls); where it is missing or differs (some file systems
// number "." otherwise) the status of fd decides.
bool same_directory(DirNode* node, int fd, const char* buffer, long got) {
    for (long offset = 0; offset < got;) {
        const LinuxDirent64* ent = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
        offset += ent->d_reclen;
        if (ent->d_name[0] == '.' && ent->d_name[1] == '\0') {
            if (ent->d_ino == node->inode) return true;
            break;
        }
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        node->open_error = errno;
        return false;
    }
    return node->device == static_cast<uint64_t>(st.st_dev) && node->inode == static_cast<uint64_t>(st.st_ino);
}

// One entry of node's listing (open as fd) into the chunk being built.
void add_entry(WalkState& ws, DirNode* node, Scratch& scratch, int fd, const LinuxDirent64* ent) {
    const char* name = ent->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
    // Devices, pipes and sockets are ignored whatever a status says.
    if (ent->d_type != DT_REG && ent->d_type != DT_DIR && ent->d_type != DT_LNK && ent->d_type != DT_UNKNOWN)
        return;
    size_t length = std::strlen(name);
    bool link = ent->d_type == DT_LNK;
    // Where the listing tells the type, the patterns are asked before the
    // status is.
    const bool typed = ent->d_type == DT_REG || ent->d_type == DT_DIR;
    if (typed && scan_excluded_by_name(ws.rules, name, length, scratch.relative, ent->d_type == DT_DIR)) {
        ScanEntryFacts left;
        left.name = name;
        left.length = length;
        left.directory = ent->d_type == DT_DIR;
        return add_left_out(ws, scratch, left);
    }
    struct stat child;
    uint64_t mount = UINT64_MAX;
    if (!link) {
        if (!entry_status(fd, name, ent->d_type == DT_DIR, &child, &mount)) {
            if (errno != ENOENT) add_item(scratch, name, length, kItemUnreadable, errno, 0, 0);
            return;
        }
        link = S_ISLNK(child.st_mode);
    }
    if (link) return add_link(ws, node, scratch, fd, name, length);
    if (!S_ISREG(child.st_mode) && !S_ISDIR(child.st_mode)) return;
    ScanEntryFacts entry = facts_of(name, length, child);
    entry.patterns_asked = typed;
    const ScanVerdict verdict = verdict_of(ws, node, scratch, entry);
    if (verdict == ScanVerdict::leave_out) return add_left_out(ws, scratch, entry);
    if (!entry.directory) {
        add_file(scratch, entry, verdict, static_cast<int64_t>(child.st_size), static_cast<int64_t>(child.st_mtime),
                 static_cast<int64_t>(child.st_blocks) * 512, child.st_dev, child.st_ino);
        return;
    }
    if (child.st_dev != node->device && dir_is_virtual(ws, node, fd, name, child.st_dev)) return;
    if (is_root(ws.listing.root, child.st_dev, child.st_ino)) return;
    // Only where the mount changes can a directory be one the walk is
    // inside already (a bind mount of an ancestor below itself).
    if (mount == UINT64_MAX) mount = scan_mount_id(fd, name);
    if ((mount != node->listing.mount || child.st_dev != node->device) &&
        walked_above(node, child.st_dev, child.st_ino))
        return;
    add_directory(scratch, node, entry, verdict, child.st_dev, child.st_ino).listing.mount = mount;
}

}  // namespace

Step read_step(WalkState& ws, DirNode* node, Scratch& scratch, Chunk** out, bool may_wait) {
    *out = nullptr;
    Step early;
    if (!node->started && !start_reading(ws, node, scratch, may_wait, &early)) return early;
    if (node->listing.read_fd < 0) return Step::done;

    int fd = node->listing.read_fd;
    scratch.clear();
    if (ws.rules.exclude && ws.rules.exclude->has_path_patterns()) scratch.relative = relative_path(ws, node);
    std::vector<char>& buffer = scratch.listing.buffer;
    bool end = false;
    // With few descriptors a listing is read whole, so its descriptor is
    // free again before anything below it is opened.
    while (ws.listing.scarce || scratch.items.size() < kChunkItems) {
        long got = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0) node->list_error = errno;
            end = true;
            break;
        }
        if (node->listing.unverified) {
            node->listing.unverified = false;
            if (!same_directory(node, fd, buffer.data(), got)) {
                end = true;
                break;
            }
        }
        for (long offset = 0; offset < got;) {
            const LinuxDirent64* ent = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
            offset += ent->d_reclen;
            add_entry(ws, node, scratch, fd, ent);
        }
    }
    int counted = 0;
    *out = store_chunk(node, scratch, &counted);
    if (counted > 0) {
        std::lock_guard<std::mutex> lock(node->listing.handle_mu);
        node->listing.unopened += counted;
    }
    if (end) finish_reading(ws, node);
    return end ? Step::done : Step::more;
}

unsigned prepare(WalkState& ws, DirNode*, unsigned threads) {
    struct rlimit limit;
    long soft = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<long>(limit.rlim_cur);
    // Each reader holds one descriptor while it reads and one more while it
    // opens a deep path or looks at a link; the rest of the process keeps a
    // few of its own. Fewer descriptors mean fewer readers.
    // Readers are started only where they leave a budget of at least eight
    // descriptors to keep open for children; below that the consumer reads
    // alone, in scarce mode (see open_node and read_step).
    long fit = (soft - 32) / 2;
    if (fit < static_cast<long>(threads)) threads = static_cast<unsigned>(std::max(1L, fit));
    ws.listing.scarce = threads == 1 && soft < 64;
    // Under a limit of address space each reader costs its stack and, once
    // it allocates, an allocator arena of its own (64 MiB reserved by glibc
    // on 64-bit systems), which the walk's data do not need. Readers may
    // take half of the limit; the rest is the consumer's. A reader that
    // still runs out makes the walk start again without readers.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        struct rlimit stack;
        uint64_t stack_bytes = 8u << 20;
        if (getrlimit(RLIMIT_STACK, &stack) == 0)
            stack_bytes = stack.rlim_cur == RLIM_INFINITY ? 32u << 20 : static_cast<uint64_t>(stack.rlim_cur);
        const uint64_t per_reader = stack_bytes + (64u << 20);
        const uint64_t readers = static_cast<uint64_t>(limit.rlim_cur) / 2 / per_reader;
        if (readers + 1 < threads) threads = static_cast<unsigned>(readers + 1);
    }
    long spare = soft - 16 - 2 * static_cast<long>(threads);
    ws.listing.handle_budget = static_cast<int>(std::max(0L, std::min(1024L, spare / 2)));
    return threads;
}

void close_listing(DirNode* node) {
    if (node->listing.fd >= 0) close(node->listing.fd);
}

void adopt_subdir(DirNode& child, Scratch::Subdir& sub) { child.listing.mount = sub.listing.mount; }

ThreadClock thread_clock() {
    ThreadClock clock;
    struct rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return clock;
    clock.sleeps = static_cast<uint64_t>(usage.ru_nvcsw);
    clock.cpu_ns = (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000 +
                   (static_cast<int64_t>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
    return clock;
}

bool thread_clock_tells_waits() { return true; }

// The directory the consumer needs may wait for descriptors only while
// others hold some, and not for ever: with none to be had, it contributes
// nothing and the scan goes on.
bool consumer_may_wait(const WalkState& ws, bool own, int starved) {
    // Scarce: nobody else holds any; open_node has given back what it could.
    if (ws.listing.scarce) return false;
    return !own || (ws.listing.open_handles.load() > 1 && starved < 2000);
}

// ---------------------------------------------------------------- 3. the plain walk's calls

namespace {

void hold(PlainListing& listing, PlainLevel& level, int fd) {
    level.dir.fd = fd;
    ++listing.held;
}

void release(PlainListing& listing, PlainLevel& level) {
    if (level.dir.fd < 0) return;
    close(level.dir.fd);
    level.dir.fd = -1;
    --listing.held;
}

// Keeps the levels within the budget, giving back the descriptors farthest
// above the deepest level first. The root's is kept while the budget allows
// two: any level can be opened again below it.
void trim(PlainListing& listing, PlainPath& path) {
    const size_t deepest = path.levels.size() - 1;
    if (listing.budget < 2 && listing.held > listing.budget && deepest > 0) release(listing, path.levels[0]);
    while (listing.held > listing.budget && listing.lowest < deepest) release(listing, path.levels[listing.lowest++]);
}

// Gives back every descriptor but the one of level keep, when the process
// has run out of them.
void release_all_but(PlainListing& listing, PlainPath& path, size_t keep) {
    for (size_t i = 0; i < path.levels.size(); ++i)
        if (i != keep) release(listing, path.levels[i]);
    listing.lowest = keep;
}

bool is_level(int fd, const PlainLevel& level) {
    struct stat st;
    if (level.device == 0 && level.inode == 0) return true;  // nothing to check it against
    return fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == level.device &&
           static_cast<uint64_t>(st.st_ino) == level.inode;
}

// Opens level index of the path from the nearest level above it that is
// open, by the names between them in the text, or by its whole path.
int open_from_above(PlainPath& path, size_t index) {
    const size_t end = path.levels[index].path_length;
    for (size_t i = index; i-- > 0;) {
        const PlainLevel& above = path.levels[i];
        if (above.dir.fd < 0) continue;
        return open_relative(above.dir.fd, path.text.substr(above.path_length + 1, end - above.path_length - 1));
    }
    return fs_open_directory(path.text.substr(0, end));
}

// Reads the whole listing of the top level, open as fd, into the names. A
// listing read whole lets the walk give back the descriptor while it is
// below this directory. False with *error when the listing failed before
// its end: the names read so far are walked all the same.
bool read_names(PlainListing& listing, PlainPath& path, int fd, int* error) {
    std::vector<char>& buffer = listing.buffer;
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got < 0) *error = errno;
        if (got <= 0) return got == 0;
        for (long offset = 0; offset < got;) {
            const LinuxDirent64* ent = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
            offset += ent->d_reclen;
            const char* name = ent->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            path.names.append(name, std::strlen(name) + 1);
        }
    }
}

}  // namespace

bool plain_open_root(PlainListing& listing, PlainPath& path, int* error) {
    struct rlimit limit;
    long soft = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<long>(limit.rlim_cur);
    // Half of what the process has to spare; more would not make a deep
    // walk faster, since a level comes back through its child's "..".
    listing.budget = static_cast<int>(std::max(1L, std::min(256L, (soft - 16) / 2)));
    int fd = fs_open_directory(path.text);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    PlainLevel& root = path.top();
    hold(listing, root, fd);
    root.dir.mount = scan_mount_id(fd, "");
    return read_names(listing, path, fd, error);
}

bool plain_open_top(PlainListing& listing, PlainPath& path, uint64_t mount, int* error) {
    const size_t index = path.levels.size() - 1;
    PlainLevel& top = path.levels[index];
    PlainLevel& parent = path.levels[index - 1];
    top.dir.mount = mount;
    const char* name = path.text.c_str() + parent.path_length + 1;
    int fd = parent.dir.fd >= 0 ? openat(parent.dir.fd, name, kDirectoryFlags) : open_from_above(path, index);
    if (fd < 0 && out_of_descriptors()) {
        // Only the parent is needed now; with none to spare for it either,
        // the whole path.
        release_all_but(listing, path, index - 1);
        fd = parent.dir.fd >= 0 ? openat(parent.dir.fd, name, kDirectoryFlags) : -1;
        if (fd < 0 && (parent.dir.fd < 0 || out_of_descriptors())) {
            release(listing, parent);
            fd = fs_open_directory(path.text);
        }
    }
    if (fd < 0) {
        *error = errno;
        return false;
    }
    hold(listing, top, fd);
    trim(listing, path);
    return read_names(listing, path, fd, error);
}

void plain_pop(PlainListing& listing, PlainPath& path, bool more_above) {
    const size_t index = path.levels.size() - 1;
    PlainLevel& top = path.levels[index];
    if (more_above && path.levels[index - 1].dir.fd < 0) {
        // Back in a level whose descriptor was given back: its child's ".."
        // is that directory but where a link or a move says otherwise.
        PlainLevel& parent = path.levels[index - 1];
        int fd = top.dir.fd >= 0 ? openat(top.dir.fd, "..", kDirectoryFlags) : -1;
        if (fd >= 0 && !is_level(fd, parent)) {
            close(fd);
            fd = -1;
        }
        release(listing, top);
        if (fd < 0) {
            fd = open_from_above(path, index - 1);
            if (fd < 0 && out_of_descriptors()) {
                release_all_but(listing, path, index);
                fd = open_from_above(path, index - 1);
            }
            if (fd >= 0 && !is_level(fd, parent)) {
                close(fd);
                fd = -1;
            }
        }
        // Not to be had: its other entries are asked by their whole paths.
        if (fd >= 0) hold(listing, parent, fd);
    }
    release(listing, top);
    if (index > 0 && listing.lowest >= index) listing.lowest = std::max<size_t>(1, index - 1);
}

bool plain_entry_status(PlainListing&, const PlainPath& path, const char* name, FsStatus* status, uint64_t* mount) {
    const int fd = path.top().dir.fd;
    *mount = 0;
    if (fd < 0) {
        if (!fs_entry_status(path.text, status)) return false;
        if (status->kind == FsKind::directory && !status->link) *mount = scan_mount_id(AT_FDCWD, path.text.c_str());
        return true;
    }
    struct stat st;
    uint64_t entry_mount = 0;
    if (!entry_status(fd, name, true, &st, &entry_mount)) return false;
    if (S_ISLNK(st.st_mode)) {
        if (fstatat(fd, name, &st, 0) != 0) return false;
        fs_status_of(st, status);
        status->link = true;
        return true;
    }
    fs_status_of(st, status);
    if (S_ISDIR(st.st_mode)) *mount = entry_mount == UINT64_MAX ? scan_mount_id(fd, name) : entry_mount;
    return true;
}

bool plain_real_path(PlainListing&, const PlainPath& path, const char* name, std::string* real) {
    const int fd = path.top().dir.fd;
    if (fd >= 0) {
        int target = openat(fd, name, O_PATH | O_CLOEXEC);
        if (target >= 0) {
            const bool known = proc_fd_path(target, real);
            close(target);
            if (known) return true;
        }
    }
    return fs_real_path(path.text, real);
}

bool plain_measure_space(PlainListing&, const PlainPath&, const char*, bool, FsStatus*, bool* kept) {
    *kept = false;
    return true;
}

bool plain_identity(PlainListing&, const PlainPath&, const char*, const FsStatus& status, uint64_t* device,
                    uint64_t* inode) {
    *device = status.device;
    *inode = status.inode;
    return true;
}

bool plain_enters(PlainListing& listing, const PlainPath& path, const char* name, const FsStatus& status,
                  uint64_t mount) {
    const PlainLevel& top = path.top();
    if (status.device != top.device) {
        int known = listing.virtual_fs.lookup(status.device);
        if (known < 0) {
            int probe = top.dir.fd >= 0 ? openat(top.dir.fd, name, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
            known = probe >= 0 ? ScanVirtualFs::by_type(probe, nullptr) : ScanVirtualFs::by_type(-1, path.text.c_str());
            if (probe >= 0) close(probe);
        }
        if (known == 1) return false;
    }
    const PlainLevel& root = path.levels.front();
    if (is_root(DirIdentity{root.device, root.inode}, status.device, status.inode)) return false;
    // Only where the mount or the device changes can a directory be one the
    // walk is inside already (a bind mount of an ancestor below itself).
    if (mount == top.dir.mount && status.device == top.device) return true;
    for (const PlainLevel& level : path.levels)
        if (level.device == status.device && level.inode == status.inode) return false;
    return true;
}

void plain_close(PlainListing& listing, PlainPath& path) {
    for (PlainLevel& level : path.levels) release(listing, level);
}

}  // namespace scan_walk
