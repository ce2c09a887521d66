// The walk: directories are read and their entries' statuses queried by a
// few reader threads ahead of one consumer, which applies the ranking in
// exactly the depth-first order of a plain recursive walk. The report is
// therefore byte for byte what the plain walk would print for the same
// directory listings, whatever the number of threads. What is counted once
// and what is not entered is decided by the rules of scan_once.h: the parts
// that depend on what was met before by the consumer, the rest while
// reading.
//
// Index:
//   1. the tree of directory nodes and their listings, read in chunks
//   2. reading one chunk of a directory (POSIX: openat, getdents64,
//      fstatat; Windows: the directory listing through platform/dir_listing.h)
//   3. the scheduler: a heap in (nearly) depth-first order, a cap on
//      read-ahead
//   4. the consumer and walk()
//   5. the plain walk kept as the reference
// Between 1 and 2: the pace of a walk (the progress hook's schedule and the
// tests' slow-down).
#include "app/scan.h"
#include "app/scan_once.h"
#include "platform/fs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include "platform/dir_listing.h"
#include "platform/utf.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

unsigned g_scan_threads = 0;
size_t g_scan_read_ahead = 1 << 16;
std::function<bool(const ScanProgress&)> g_scan_progress;
bool g_scan_stopped = false;

namespace {

// ---------------------------------------------------------------- 1. nodes

// A listing reaches the consumer in chunks of about this many entries (on
// POSIX whole getdents64 buffers, so a chunk may hold a few more).
const uint32_t kChunkItems = 2048;

// The order key of a node is capped: deeper nodes share their first bytes
// and are ordered by depth and creation instead, so a node costs the same at
// any depth. The order only steers the readers; the consumer's order is
// exact whatever it is.
const size_t kKeyBytes = 24;

enum : uint8_t { kItemFile, kItemFileOnce, kItemDirectory };

struct DirNode;

// One entry worth the consumer's attention: a regular file, or a directory
// to enter. Everything else was dropped while reading.
struct Item {
    uint32_t name_offset;  // in the chunk's names
    uint16_t name_length;
    uint8_t kind;
    int64_t size;
    int64_t mtime;
    uint64_t device;  // kItemFileOnce: the file's identity with inode
    union {
        uint64_t inode;   // kItemFileOnce
        DirNode* child;   // kItemDirectory: one of the chunk's children
    };
};

// deferred: a directory reached through a link, read only once the
// consumer has decided to enter it. pending: in the heap, not started.
// claimed: a thread is reading a chunk of it. parked: started, not
// finished, back in the heap. done: read to the end.
enum class NodeState : uint8_t { deferred, pending, claimed, parked, done };

struct Chunk;

struct DirNode {
    DirNode* parent = nullptr;
    const char* name = nullptr;  // in the parent's chunk; for the root, the directory text
    uint32_t name_length = 0;
    uint32_t depth = 0;
    uint64_t order = 0;  // the key's first eight bytes, big-endian
    uint64_t seq = 0;    // when it was queued
    uint8_t key_length = 0;
    uint8_t key[kKeyBytes];
    bool outside = false;  // reached through a link out of the tree
    bool counted = false;  // counted in the parent's unopened
    bool started = false;  // claimer only
    NodeState state = NodeState::pending;  // guarded by WalkState::mu
    size_t heap_index = static_cast<size_t>(-1);  // guarded by WalkState::mu
    uint64_t device = 0;
    uint64_t inode = 0;
    // Chunks read and not yet taken by the consumer (guarded by WalkState::mu).
    Chunk* first_chunk = nullptr;
    Chunk* last_chunk = nullptr;
    uint32_t positions = 0;  // children placed so far (claimer only)

    DirNode() = default;
    DirNode(const DirNode&) = delete;
    DirNode& operator=(const DirNode&) = delete;
    ~DirNode();

#ifdef _WIN32
    std::wstring long_path;     // absolute, in the long-path form
    void* listing = nullptr;    // claimer only, while reading
#else
    int read_fd = -1;  // claimer only, while reading
    // The open descriptor, lent to the readers of the children. It is held
    // by the reading itself and, after it, while children still have to be
    // opened and the budget of descriptors allows; otherwise children are
    // reached from a nearer ancestor. Closed when the last reference goes.
    std::mutex handle_mu;
    int fd = -1;        // guarded by handle_mu
    int refs = 0;       // guarded by handle_mu
    int unopened = 0;   // children published and not yet opened; guarded by handle_mu
    bool kept = false;  // the reading's reference kept for the children; guarded by handle_mu
#endif
};

// A piece of one listing: its subdirectories, items and names in one block.
struct Chunk {
    Chunk* next = nullptr;
    DirNode* children = nullptr;
    uint32_t child_count = 0;
    Item* items = nullptr;
    uint32_t item_count = 0;
    const char* names = nullptr;
};

void free_chunk(Chunk* chunk) {
    if (!chunk) return;
    for (uint32_t i = 0; i < chunk->child_count; ++i) chunk->children[i].~DirNode();
    chunk->~Chunk();
    ::operator delete(chunk);
}

DirNode::~DirNode() {
    while (first_chunk) {
        Chunk* next = first_chunk->next;
        free_chunk(first_chunk);
        first_chunk = next;
    }
#ifdef _WIN32
    if (listing) tsl_fs_list_close(listing);
#else
    if (fd >= 0) close(fd);
#endif
}

// Per-thread buffers of the readers, reused from one chunk to the next;
// a finished chunk is copied out of them at its exact size.
// (Not thread_local: mingw-w64 runs destructors of thread_local objects at
// thread exit in an order that can crash.)
struct Scratch {
    struct Subdir {
        uint32_t item;  // index in items
        uint64_t device;
        uint64_t inode;
        bool deferred;
        bool outside;
#ifdef _WIN32
        std::wstring long_path;
#endif
    };
    std::string names;
    std::vector<Item> items;
    std::vector<Subdir> subdirs;
#ifdef _WIN32
    std::vector<TslFsEntry> entries;
#else
    std::vector<char> buffer = std::vector<char>(64 * 1024);
    std::vector<const DirNode*> levels;  // see open_node
#endif
    void clear() {
        names.clear();
        items.clear();
        subdirs.clear();
    }
};

struct WalkState {
    std::mutex mu;
    std::condition_variable work_cv;      // readers wait for work or room
    std::condition_variable consumer_cv;  // the consumer waits for a chunk
    // Queued directories not claimed, as a min-heap (see earlier).
    std::vector<DirNode*> heap;
    uint64_t next_seq = 0;
    size_t read_ahead = 0;                // items read but not yet taken by the consumer
    size_t read_ahead_cap = g_scan_read_ahead;
    bool stop = false;
    bool consumer_waiting = false;
    unsigned idle_readers = 0;

    std::string root_real;  // the root's real path, set before readers start
#ifndef _WIN32
    std::atomic<int> open_handles{0};
    int handle_budget = 0;
    ScanVirtualFs virtual_fs;
#endif
};

// ---------------------------------------------------------------- pace

// Calls the progress hook of one walk on schedule and remembers whether it
// asked to stop. Without a hook and without the slow-down, step costs one
// test per entry, so heapscout-report walks as fast as before.
class WalkPace {
public:
    WalkPace() : hook_(g_scan_progress), slow_us_(slow_down_us()) {
        next_report_ = std::chrono::steady_clock::now() + period();
    }

    bool active() const { return hook_ || slow_us_ > 0; }
    bool stopped() const { return stopped_; }

    // After each entry the walk passes, in directory; true: stop now.
    bool step(bool file, const std::string& directory) {
        if (!active()) return false;
        if (file && slow_us_ > 0) {
            // Sleeps are gathered into a few milliseconds each: a sleep of a
            // few microseconds lasts far longer than asked on every system.
            debt_us_ += slow_us_;
            if (debt_us_ >= 2000) {
                std::this_thread::sleep_for(std::chrono::microseconds(debt_us_));
                debt_us_ = 0;
                return report_if_due(directory);
            }
        }
        // The clock is read every few hundred entries only.
        if (++since_check_ < 256) return false;
        return report_if_due(directory);
    }

    // Calls the hook when its time has come; true: stop now.
    bool report_if_due(const std::string& directory) {
        since_check_ = 0;
        if (!hook_ || stopped_) return stopped_;
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (now < next_report_) return false;
        next_report_ = now + period();
        ScanProgress progress;
        progress.files = g_total_files;
        progress.bytes = g_total_bytes;
        progress.directory = directory;
        stopped_ = !hook_(progress);
        return stopped_;
    }

    // How long a wait for readers may last before the hook is due again.
    std::chrono::milliseconds wait_limit() const { return hook_ ? period() : std::chrono::milliseconds(0); }

private:
    static std::chrono::milliseconds period() { return std::chrono::milliseconds(kScanProgressPeriodMs); }

    // Only the tests switch it on, to make a small tree take seconds: every
    // file then costs the given number of microseconds more.
    static int64_t slow_down_us() {
        const char* value = std::getenv("HEAPSCOUT_TEST_SLOW_SCAN");
        return value ? std::max(0L, std::atol(value)) : 0;
    }

    std::function<bool(const ScanProgress&)> hook_;
    int64_t slow_us_;
    int64_t debt_us_ = 0;
    unsigned since_check_ = 0;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point next_report_;
};

// ---------------------------------------------------------------- 2. reading

// Appends the code of a position to a capped key; false when it did not fit.
bool append_code(uint8_t* key, uint8_t* length, size_t position) {
    uint8_t code[5];
    size_t n = 0;
    if (position < 0x80) {
        code[n++] = static_cast<uint8_t>(position);
    } else if (position < 0x4000) {
        code[n++] = static_cast<uint8_t>(0x80 | (position >> 8));
        code[n++] = static_cast<uint8_t>(position & 0xFF);
    } else {
        code[n++] = 0xC0;
        for (int shift = 24; shift >= 0; shift -= 8) code[n++] = static_cast<uint8_t>((position >> shift) & 0xFF);
    }
    if (*length + n > kKeyBytes) return false;
    std::memcpy(key + *length, code, n);
    *length = static_cast<uint8_t>(*length + n);
    return true;
}

void add_item(Scratch& scratch, const char* name, size_t length, uint8_t kind, int64_t size, int64_t mtime,
              uint64_t device = 0, uint64_t inode = 0) {
    Item item;
    item.name_offset = static_cast<uint32_t>(scratch.names.size());
    item.name_length = static_cast<uint16_t>(length);
    item.kind = kind;
    item.size = size;
    item.mtime = mtime;
    item.device = device;
    item.inode = inode;
    scratch.names.append(name, length);
    scratch.items.push_back(item);
}

Scratch::Subdir& add_subdir(Scratch& scratch, const char* name, size_t length, uint64_t device, uint64_t inode,
                            bool deferred, bool outside) {
    add_item(scratch, name, length, kItemDirectory, 0, 0);
    scratch.subdirs.emplace_back();
    Scratch::Subdir& sub = scratch.subdirs.back();
    sub.item = static_cast<uint32_t>(scratch.items.size() - 1);
    sub.device = device;
    sub.inode = inode;
    sub.deferred = deferred;
    sub.outside = outside;
    return sub;
}

// Copies a chunk from the reader's buffers into one block (the chunk,
// subdirectories, items, names) and sets up the subdirectories; returns how
// many of them count in node's unopened.
Chunk* store_chunk(DirNode* node, Scratch& scratch, int* counted) {
    static_assert(alignof(DirNode) <= alignof(std::max_align_t), "blocks come from operator new");
    static_assert(sizeof(DirNode) % alignof(Item) == 0, "items follow the nodes");
    *counted = 0;
    size_t children = scratch.subdirs.size();
    size_t items = scratch.items.size();
    if (items == 0) return nullptr;
    size_t head = (sizeof(Chunk) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    size_t bytes = head + children * sizeof(DirNode) + items * sizeof(Item) + scratch.names.size();
    char* block = static_cast<char*>(::operator new(bytes));
    Chunk* chunk = new (block) Chunk;
    chunk->children = reinterpret_cast<DirNode*>(block + head);
    chunk->items = reinterpret_cast<Item*>(block + head + children * sizeof(DirNode));
    char* names = reinterpret_cast<char*>(chunk->items + items);
    chunk->names = names;
    std::memcpy(chunk->items, scratch.items.data(), items * sizeof(Item));
    if (!scratch.names.empty()) std::memcpy(names, scratch.names.data(), scratch.names.size());
    chunk->item_count = static_cast<uint32_t>(items);
    for (uint32_t i = 0; i < children; ++i) {
        Scratch::Subdir& sub = scratch.subdirs[i];
        DirNode& child = *new (&chunk->children[i]) DirNode;
        chunk->child_count = i + 1;  // constructed so far, for free_chunk
        Item& item = chunk->items[sub.item];
        item.child = &child;
        child.parent = node;
        child.name = names + item.name_offset;
        child.name_length = item.name_length;
        child.depth = node->depth + 1;
        std::memcpy(child.key, node->key, node->key_length);
        child.key_length = node->key_length;
        if (node->key_length == kKeyBytes || !append_code(child.key, &child.key_length, node->positions))
            child.key_length = kKeyBytes;  // full: deeper keys stop growing
        ++node->positions;
        uint64_t order = 0;
        for (size_t b = 0; b < 8; ++b) order = (order << 8) | (b < child.key_length ? child.key[b] : 0u);
        child.order = order;
        child.device = sub.device;
        child.inode = sub.inode;
        child.outside = sub.outside;
        child.state = sub.deferred ? NodeState::deferred : NodeState::pending;
        child.counted = !sub.deferred;
        if (child.counted) ++*counted;
#ifdef _WIN32
        child.long_path = std::move(sub.long_path);
#endif
    }
    return chunk;
}

enum class Step { more, done, no_descriptor };

#ifndef _WIN32

// The path of node as text, for the rare calls that need a whole path.
std::string node_path(const DirNode* node) {
    std::vector<const DirNode*> chain;
    for (const DirNode* n = node; n; n = n->parent) chain.push_back(n);
    std::string path;
    for (size_t i = chain.size(); i-- > 0;) {
        if (i + 1 < chain.size()) path += '/';
        path.append(chain[i]->name, chain[i]->name_length);
    }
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
    if (--node->refs == 0) {
        close(node->fd);
        node->fd = -1;
        --ws.open_handles;
    }
}

void release_ref(WalkState& ws, DirNode* node) {
    std::lock_guard<std::mutex> lock(node->handle_mu);
    release_ref_locked(ws, node);
}

// One child of parent has been opened, or will never be.
void child_opened(WalkState& ws, DirNode* parent) {
    std::lock_guard<std::mutex> lock(parent->handle_mu);
    if (--parent->unopened == 0 && parent->kept && parent->parent) {
        parent->kept = false;
        release_ref_locked(ws, parent);
    }
}

// Opens the directories named by levels (one per level, below base) in as
// few calls as the path limit allows, so that any depth can be reached.
int open_below(int base, const std::vector<const DirNode*>& levels) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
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
        int next = openat(fd, relative.c_str(), flags);
        int saved = errno;
        if (fd != base) close(fd);
        errno = saved;
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

int open_node(DirNode* node, std::vector<const DirNode*>& levels, WalkState& ws) {
    if (!node->parent) return open(node->name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    levels.assign(1, node);
    DirNode* base = nullptr;
    int base_fd = -1;
    for (DirNode* n = node->parent; n && !base; n = n->parent) {
        std::lock_guard<std::mutex> lock(n->handle_mu);
        if (n->fd >= 0) {
            base = n;
            base_fd = n->fd;
            ++n->refs;
        } else {
            levels.push_back(n);
        }
    }
    std::reverse(levels.begin(), levels.end());
    errno = ENOENT;
    int fd = base ? open_below(base_fd, levels) : -1;
    int saved = errno;
    if (base) release_ref(ws, base);
    errno = saved;
    return fd;
}

bool dir_is_virtual(WalkState& ws, const DirNode* node, int fd, const char* name, uint64_t device) {
    int known = ws.virtual_fs.lookup(device);
    if (known >= 0) return known == 1;
    int probe = openat(fd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool result = probe >= 0 ? ScanVirtualFs::by_type(probe, nullptr)
                             : ScanVirtualFs::by_type(-1, (node_path(node) + "/" + name).c_str());
    if (probe >= 0) close(probe);
    return result;
}

// A link met in node: followed only when its target lies outside the tree.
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
    if (real.empty() && !fs_real_path(node_path(node) + "/" + name, &real)) return;
    if (scan_link_stays_home(real, ws.root_real)) return;
    if (S_ISREG(st.st_mode)) {
        add_item(scratch, name, length, kItemFileOnce, static_cast<int64_t>(st.st_size),
                 static_cast<int64_t>(st.st_mtime), st.st_dev, st.st_ino);
    } else {
        if (st.st_dev != node->device && dir_is_virtual(ws, node, fd, name, st.st_dev)) return;
        add_subdir(scratch, name, length, st.st_dev, st.st_ino, true, true);
    }
}

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

void finish_reading(WalkState& ws, DirNode* node) {
    node->read_fd = -1;
    std::lock_guard<std::mutex> lock(node->handle_mu);
    // The root stays open throughout: every deeper directory can be reached
    // from it when no nearer ancestor is open.
    if (!node->parent || (node->unopened > 0 && ws.open_handles.load() <= ws.handle_budget))
        node->kept = true;
    else
        release_ref_locked(ws, node);
}

// Reads the next chunk of node (opening it first if need be) into *out.
// may_wait: a descriptor limit reached may be waited out (no_descriptor).
Step read_step(WalkState& ws, DirNode* node, Scratch& scratch, Chunk** out, bool may_wait) {
    *out = nullptr;
    if (!node->started) {
        int fd = open_node(node, scratch.levels, ws);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && may_wait) return Step::no_descriptor;
        node->started = true;
        if (node->parent && node->counted) child_opened(ws, node->parent);
        if (fd < 0) return Step::done;
        struct stat st;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return Step::done;
        }
        if (!node->parent) {
            node->device = st.st_dev;
            node->inode = st.st_ino;
            if (!proc_fd_path(fd, &ws.root_real)) fs_real_path(node->name, &ws.root_real);
        } else if (node->device != static_cast<uint64_t>(st.st_dev) ||
                   node->inode != static_cast<uint64_t>(st.st_ino)) {
            // Replaced since its parent was listed: what is there now was not
            // part of the tree the parent showed.
            close(fd);
            return Step::done;
        }
        ++ws.open_handles;
        node->read_fd = fd;
        std::lock_guard<std::mutex> lock(node->handle_mu);
        node->fd = fd;
        node->refs = 1;
    }
    if (node->read_fd < 0) return Step::done;

    int fd = node->read_fd;
    scratch.clear();
    std::vector<char>& buffer = scratch.buffer;
    bool end = false;
    while (scratch.items.size() < kChunkItems) {
        long got = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got <= 0) {
            end = true;
            break;
        }
        for (long offset = 0; offset < got;) {
            const LinuxDirent64* ent = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
            offset += ent->d_reclen;
            const char* name = ent->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            // Devices, pipes and sockets are ignored whatever a status says.
            if (ent->d_type != DT_REG && ent->d_type != DT_DIR && ent->d_type != DT_LNK &&
                ent->d_type != DT_UNKNOWN)
                continue;
            size_t length = std::strlen(name);
            bool link = ent->d_type == DT_LNK;
            struct stat child;
            if (!link) {
                if (fstatat(fd, name, &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
                link = S_ISLNK(child.st_mode);
            }
            if (link) {
                add_link(ws, node, scratch, fd, name, length);
            } else if (S_ISREG(child.st_mode)) {
                if (node->outside || child.st_nlink > 1)
                    add_item(scratch, name, length, kItemFileOnce, static_cast<int64_t>(child.st_size),
                             static_cast<int64_t>(child.st_mtime), child.st_dev, child.st_ino);
                else
                    add_item(scratch, name, length, kItemFile, static_cast<int64_t>(child.st_size),
                             static_cast<int64_t>(child.st_mtime));
            } else if (S_ISDIR(child.st_mode)) {
                if (child.st_dev != node->device && dir_is_virtual(ws, node, fd, name, child.st_dev)) continue;
                add_subdir(scratch, name, length, child.st_dev, child.st_ino, false, node->outside);
            }
        }
    }
    int counted = 0;
    *out = store_chunk(node, scratch, &counted);
    if (counted > 0) {
        std::lock_guard<std::mutex> lock(node->handle_mu);
        node->unopened += counted;
    }
    if (end) finish_reading(ws, node);
    return end ? Step::done : Step::more;
}

unsigned prepare(WalkState& ws, unsigned threads) {
    struct rlimit limit;
    long soft = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<long>(limit.rlim_cur);
    // Each reader holds one descriptor while it reads and one more while it
    // opens a deep path or looks at a link; the rest of the process keeps a
    // few of its own. Fewer descriptors mean fewer readers.
    long fit = (soft - 10) / 2;
    if (fit < static_cast<long>(threads)) threads = static_cast<unsigned>(std::max(1L, fit));
    long spare = soft - 16 - 2 * static_cast<long>(threads);
    ws.handle_budget = static_cast<int>(std::max(0L, std::min(1024L, spare / 2)));
    return threads;
}

void close_root(WalkState&, DirNode* root) {
    std::lock_guard<std::mutex> lock(root->handle_mu);
    if (root->fd >= 0) close(root->fd);
    root->fd = -1;
}

#else  // _WIN32

// Implementation note: the listing itself carries size, time and attributes,
// so a status is queried only for reparse points (links), where the listing
// describes the link and the walk wants what it points to, and below a link
// followed out of the tree, where identities are needed. (Under wine a link
// to a file is listed as a plain file, so it cannot be told from one.)
Step read_step(WalkState& ws, DirNode* node, Scratch& scratch, Chunk** out, bool) {
    *out = nullptr;
    if (!node->started) {
        node->started = true;
        node->listing = tsl_fs_list_open(node->long_path);
        if (!node->listing) return Step::done;
        if (!node->parent) {
            std::wstring real;
            if (tsl_fs_real_path(node->long_path, &real)) ws.root_real = fs_narrow(real);
        }
    }
    if (!node->listing) return Step::done;
    std::vector<TslFsEntry>& entries = scratch.entries;
    entries.clear();
    scratch.clear();
    bool more = tsl_fs_list_read(node->listing, &entries, kChunkItems);
    for (TslFsEntry& entry : entries) {
        if (entry.name == L"." || entry.name == L"..") continue;
        std::string name = fs_narrow(entry.name);
        std::wstring child_path = node->long_path + L"\\" + entry.name;
        if (entry.reparse) {
            TslFsStatus status;
            std::wstring real;
            if (!tsl_fs_status(child_path, &status) || !tsl_fs_real_path(child_path, &real)) continue;
            if (scan_link_stays_home(fs_narrow(real), ws.root_real)) continue;
            if (status.kind == kTslFsFile) {
                add_item(scratch, name.data(), name.size(), kItemFileOnce, status.size, status.mtime, status.volume,
                         status.index);
            } else if (status.kind == kTslFsDirectory) {
                Scratch::Subdir& sub =
                    add_subdir(scratch, name.data(), name.size(), status.volume, status.index, true, true);
                sub.long_path = std::move(child_path);
            }
        } else if (entry.kind == kTslFsFile) {
            TslFsStatus status;
            if (node->outside && tsl_fs_status(child_path, &status))
                add_item(scratch, name.data(), name.size(), kItemFileOnce, entry.size, entry.mtime, status.volume,
                         status.index);
            else
                add_item(scratch, name.data(), name.size(), kItemFile, entry.size, entry.mtime);
        } else if (entry.kind == kTslFsDirectory) {
            TslFsStatus status{};
            if (node->outside) tsl_fs_status(child_path, &status);
            Scratch::Subdir& sub =
                add_subdir(scratch, name.data(), name.size(), status.volume, status.index, false, node->outside);
            sub.long_path = std::move(child_path);
        }
    }
    int counted = 0;
    *out = store_chunk(node, scratch, &counted);
    if (!more) {
        tsl_fs_list_close(node->listing);
        node->listing = nullptr;
    }
    return more ? Step::more : Step::done;
}

unsigned prepare(WalkState&, unsigned threads) { return threads; }

void close_root(WalkState&, DirNode*) {}

#endif

// ---------------------------------------------------------------- 3. scheduling

// True when a comes before b: depth-first order as far as the capped keys
// tell, then deeper first, then queued first.
bool earlier(const DirNode* a, const DirNode* b) {
    if (a->order != b->order) return a->order < b->order;
    size_t common = std::min(a->key_length, b->key_length);
    if (common > 8) {
        int c = std::memcmp(a->key + 8, b->key + 8, common - 8);
        if (c != 0) return c < 0;
    }
    if (a->key_length != b->key_length) return a->key_length < b->key_length;
    if (a->depth != b->depth) return a->depth > b->depth;
    return a->seq < b->seq;
}

void heap_set(WalkState& ws, size_t pos, DirNode* node) {
    ws.heap[pos] = node;
    node->heap_index = pos;
}

void heap_up(WalkState& ws, size_t pos) {
    DirNode* node = ws.heap[pos];
    while (pos > 0) {
        size_t parent = (pos - 1) / 2;
        if (!earlier(node, ws.heap[parent])) break;
        heap_set(ws, pos, ws.heap[parent]);
        pos = parent;
    }
    heap_set(ws, pos, node);
}

void heap_down(WalkState& ws, size_t pos) {
    DirNode* node = ws.heap[pos];
    size_t n = ws.heap.size();
    for (;;) {
        size_t left = 2 * pos + 1, best = pos;
        DirNode* best_node = node;
        if (left < n && earlier(ws.heap[left], best_node)) best = left, best_node = ws.heap[left];
        if (left + 1 < n && earlier(ws.heap[left + 1], best_node)) best = left + 1, best_node = ws.heap[left + 1];
        if (best == pos) break;
        heap_set(ws, pos, best_node);
        pos = best;
    }
    heap_set(ws, pos, node);
}

void heap_push(WalkState& ws, DirNode* node) {
    node->seq = ws.next_seq++;
    ws.heap.push_back(node);
    heap_up(ws, ws.heap.size() - 1);
}

void heap_remove(WalkState& ws, DirNode* node) {
    size_t pos = node->heap_index;
    if (pos == static_cast<size_t>(-1)) return;
    node->heap_index = static_cast<size_t>(-1);
    DirNode* last = ws.heap.back();
    ws.heap.pop_back();
    if (last == node) return;
    heap_set(ws, pos, last);
    heap_up(ws, pos);
    heap_down(ws, last->heap_index);
}

// Whether readers should take work: a lone directory with nothing read
// ahead is the one the consumer is about to need, and handing it over
// between threads costs more than reading it (a chain of single
// directories was three times slower that way).
bool work_for_readers(const WalkState& ws) {
    return (ws.heap.size() > 1 || (!ws.heap.empty() && ws.read_ahead > 0)) && ws.read_ahead < ws.read_ahead_cap;
}

// Claims the first queued directory. Called with ws.mu held and the heap
// not empty.
DirNode* claim_front(WalkState& ws) {
    DirNode* node = ws.heap.front();
    heap_remove(ws, node);
    node->state = NodeState::claimed;
    return node;
}

// Hands a chunk just read to the consumer and its subdirectories to the
// readers, and settles node's state after the step. Called with ws.mu held.
// taken: the consumer takes the chunk at once, so it does not count as
// read ahead when deciding whether readers have work.
void publish(WalkState& ws, DirNode* node, Chunk* chunk, Step step, bool taken = false) {
    unsigned woken = 0;
    size_t ahead_before = ws.read_ahead;
    if (chunk) {
        if (node->last_chunk)
            node->last_chunk->next = chunk;
        else
            node->first_chunk = chunk;
        node->last_chunk = chunk;
        ws.read_ahead += chunk->item_count;
        for (uint32_t i = 0; i < chunk->child_count; ++i) {
            DirNode* child = &chunk->children[i];
            if (child->state != NodeState::pending) continue;
            heap_push(ws, child);
            if (woken < ws.idle_readers && (taken ? ws.heap.size() > 1 || ahead_before > 0 : work_for_readers(ws))) {
                // Wake only as many readers as there is new work: with many
                // threads, waking everyone for every directory costs more
                // than the reading.
                ws.work_cv.notify_one();
                ++woken;
            }
        }
    }
    if (step == Step::done) {
        node->state = NodeState::done;
    } else if (step == Step::more) {
        node->state = NodeState::parked;
        heap_push(ws, node);
        if (woken < ws.idle_readers && work_for_readers(ws)) ws.work_cv.notify_one();
    } else {
        node->state = node->started ? NodeState::parked : NodeState::pending;
        heap_push(ws, node);
    }
    if (ws.consumer_waiting) ws.consumer_cv.notify_one();
}

void reader_loop(WalkState& ws) {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(ws.mu);
    for (;;) {
        while (!ws.stop && !work_for_readers(ws)) {
            ++ws.idle_readers;
            ws.work_cv.wait(lock);
            --ws.idle_readers;
        }
        if (ws.stop) return;
        // The front of the heap is the directory the consumer will need
        // first among those not yet read.
        DirNode* node = claim_front(ws);
        for (;;) {
            lock.unlock();
            Chunk* chunk = nullptr;
            Step step = read_step(ws, node, scratch, &chunk, true);
            lock.lock();
            if (step == Step::more && ws.read_ahead + (chunk ? chunk->item_count : 0) < ws.read_ahead_cap &&
                !ws.stop) {
                // Go on with the same listing: hand the chunk over, keep the claim.
                if (node->last_chunk)
                    node->last_chunk->next = chunk;
                else
                    node->first_chunk = chunk;
                if (chunk) {
                    node->last_chunk = chunk;
                    ws.read_ahead += chunk->item_count;
                    for (uint32_t i = 0; i < chunk->child_count; ++i)
                        if (chunk->children[i].state == NodeState::pending) heap_push(ws, &chunk->children[i]);
                    for (unsigned i = 0; i < chunk->child_count && i < ws.idle_readers; ++i) ws.work_cv.notify_one();
                }
                if (ws.consumer_waiting) ws.consumer_cv.notify_one();
                continue;
            }
            publish(ws, node, chunk, step);
            if (step == Step::no_descriptor) {
                // Out of descriptors: leave the directory to whoever comes
                // after a descriptor has been given back.
                ws.work_cv.wait_for(lock, std::chrono::milliseconds(2));
            }
            break;
        }
    }
}

// Returns the next chunk of node's listing for the consumer, nullptr at its
// end. The consumer reads node itself when no reader has claimed it, which
// also keeps the walk going when the read-ahead is full; while a reader has
// it, the consumer reads the next directories in line instead of sitting
// idle. While it waits, the progress hook stays on schedule (directory is
// node's path); nullptr also when the hook asked to stop.
Chunk* next_chunk(WalkState& ws, DirNode* node, Scratch& scratch, WalkPace& pace, const std::string& directory) {
    std::unique_lock<std::mutex> lock(ws.mu);
    int starved = 0;
    for (;;) {
        if (Chunk* chunk = node->first_chunk) {
            node->first_chunk = chunk->next;
            if (!node->first_chunk) node->last_chunk = nullptr;
            chunk->next = nullptr;
            bool was_full = ws.read_ahead >= ws.read_ahead_cap;
            ws.read_ahead -= chunk->item_count;
            if (was_full && ws.read_ahead < ws.read_ahead_cap && ws.idle_readers > 0) ws.work_cv.notify_all();
            return chunk;
        }
        if (node->state == NodeState::done) return nullptr;
        DirNode* target = nullptr;
        if (node->state == NodeState::pending || node->state == NodeState::parked) {
            heap_remove(ws, node);
            node->state = NodeState::claimed;
            target = node;
        } else if (!ws.heap.empty() && ws.read_ahead < ws.read_ahead_cap) {
            target = claim_front(ws);
        } else {
            ws.consumer_waiting = true;
            if (pace.wait_limit().count() > 0)
                ws.consumer_cv.wait_for(lock, pace.wait_limit());
            else
                ws.consumer_cv.wait(lock);
            ws.consumer_waiting = false;
            if (pace.active()) {
                lock.unlock();
                bool stop = pace.report_if_due(directory);
                lock.lock();
                if (stop) return nullptr;
            }
            continue;
        }
        lock.unlock();
        Chunk* chunk = nullptr;
        // The directory the consumer needs may wait for descriptors only
        // while others hold some, and not for ever: with none to be had, it
        // contributes nothing and the scan goes on.
#ifdef _WIN32
        bool may_wait = true;
#else
        bool may_wait = target != node || (ws.open_handles.load() > 1 && starved < 2000);
#endif
        Step step = read_step(ws, target, scratch, &chunk, may_wait);
        lock.lock();
        publish(ws, target, chunk, step, target == node);
        if (step == Step::no_descriptor) {
            if (target == node) ++starved;
            ws.consumer_waiting = true;
            ws.consumer_cv.wait_for(lock, std::chrono::milliseconds(1));
            ws.consumer_waiting = false;
        }
    }
}

// ---------------------------------------------------------------- 4. consumer

struct Frame {
    DirNode* node;
    Chunk* chunk;  // taken from the node, freed when passed
    uint32_t next;
    size_t path_length;  // of the directory's path in the consumer's path buffer
};

// A walk the pace stops leaves the chunks still held by the stack in
// unfinished, deepest first, for the caller to free once no reader can
// touch the directories inside them.
template <typename StartReaders>
void consume(WalkState& ws, DirNode* root, const std::string& dir, WalkPace& pace, std::vector<Chunk*>& unfinished,
             StartReaders&& start_readers) {
    ScanRanking ranking;
    ScanDirRanking dirs;
    ScanSeen seen;
    Scratch scratch;
    {
        std::lock_guard<std::mutex> lock(ws.mu);
        heap_push(ws, root);
    }
    Chunk* first = next_chunk(ws, root, scratch, pace, dir);
    // Threads are started only when there is more than one directory to
    // read: a text that names nothing, or a small flat directory, costs none.
    if ((first && first->child_count > 0) || root->state != NodeState::done) start_readers();
    // One buffer holds the path of the current directory; it grows and
    // shrinks with the stack, so entering a directory allocates nothing.
    std::string path = dir;
    std::vector<Frame> stack;
    stack.push_back(Frame{root, first, 0, path.size()});
    dirs.enter();
    while (!stack.empty()) {
        if (pace.stopped()) {
            for (size_t i = stack.size(); i-- > 0;)
                if (stack[i].chunk) unfinished.push_back(stack[i].chunk);
            return;
        }
        Frame& frame = stack.back();
        if (!frame.chunk) {
            dirs.leave([&] { return path; });  // path is still the frame's
            stack.pop_back();
            if (!stack.empty()) path.resize(stack.back().path_length);
            continue;
        }
        if (frame.next == frame.chunk->item_count) {
            free_chunk(frame.chunk);
            frame.chunk = next_chunk(ws, frame.node, scratch, pace, path);
            frame.next = 0;
            continue;
        }
        const Chunk* chunk = frame.chunk;
        const Item& item = chunk->items[frame.next++];
        const char* name = chunk->names + item.name_offset;
        if (pace.step(item.kind != kItemDirectory, path)) continue;
        if (item.kind != kItemDirectory) {
            if (item.kind == kItemFileOnce && !seen.first_file(item.device, item.inode)) continue;
            ranking.offer(item.size, item.mtime, [&] {
                std::string file;
                file.reserve(path.size() + 1 + item.name_length);
                file += path;
                file += '/';
                file.append(name, item.name_length);
                return file;
            });
            dirs.add_file(item.size);
            continue;
        }
        DirNode* child = item.child;
        if (child->state == NodeState::deferred) {
            // A link out of the tree: its target once per scan.
            if (!seen.first_dir(child->device, child->inode)) continue;
            std::lock_guard<std::mutex> lock(ws.mu);
            child->state = NodeState::pending;
            heap_push(ws, child);
        } else if (child->outside) {
            seen.first_dir(child->device, child->inode);
        }
        path += '/';
        path.append(name, item.name_length);
        Chunk* child_chunk = next_chunk(ws, child, scratch, pace, path);
        stack.push_back(Frame{child, child_chunk, 0, path.size()});  // frame is invalid from here
        dirs.enter();
    }
}

// One thread per core: every core added up to the 15 measured in bench/
// made the scan faster. Past 16 the one queue all threads share is likely
// to become the limit, so more are not started unless asked for.
unsigned thread_count() {
    if (g_scan_threads > 0) return g_scan_threads;
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 4 : std::min(cores, 16u);
}

// A test can make thread starts fail after the first few (see walk_test).
bool thread_start_refused(unsigned started) {
    static const char* limit = std::getenv("HEAPSCOUT_TEST_THREAD_LIMIT");
    return limit && started >= static_cast<unsigned>(std::atoi(limit));
}

}  // namespace

void walk_with_threads(const std::string& dir, unsigned threads) {
    g_scan_stopped = false;
    if (threads < 1) threads = 1;
    WalkState ws;
    threads = prepare(ws, threads);
    std::unique_ptr<DirNode> root(new DirNode);
    root->name = dir.c_str();
    root->name_length = static_cast<uint32_t>(dir.size());
#ifdef _WIN32
    if (!tsl_fs_full_path(fs_widen(dir), &root->long_path)) return;
#endif
    // The consumer reads too, so one thread means no reader threads at all,
    // and a thread that cannot be started only leaves fewer readers.
    std::vector<std::thread> readers;
    WalkPace pace;
    std::vector<Chunk*> unfinished;
    consume(ws, root.get(), dir, pace, unfinished, [&] {
        for (unsigned i = 1; i < threads; ++i) {
            try {
                if (thread_start_refused(i - 1))
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                readers.emplace_back(reader_loop, std::ref(ws));
            } catch (const std::system_error&) {
                break;
            }
        }
    });
    {
        std::lock_guard<std::mutex> lock(ws.mu);
        ws.stop = true;
    }
    ws.work_cv.notify_all();
    for (std::thread& reader : readers) reader.join();
    for (Chunk* chunk : unfinished) free_chunk(chunk);
    close_root(ws, root.get());
    g_scan_stopped = pace.stopped();
}

void walk(const std::string& dir) { walk_with_threads(dir, thread_count()); }

// A child's key is its parent's key followed by this code: one byte below
// 128, two below 16384, five above, the first byte telling which.
void scan_append_order_key(std::string* key, size_t position) {
    uint8_t code[kKeyBytes];
    uint8_t length = 0;
    append_code(code, &length, position);
    key->append(reinterpret_cast<const char*>(code), length);
}

// ---------------------------------------------------------------- 5. reference

namespace {

struct PlainWalk {
    ScanRanking ranking;
    ScanDirRanking dirs;
    ScanSeen seen;
    WalkPace pace;
    std::string root_real;
#ifndef _WIN32
    ScanVirtualFs virtual_fs;
#endif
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

void walk_plain(PlainWalk& plain, const std::string& dir, bool outside, uint64_t device);

void list_plain(PlainWalk& plain, const std::string& dir, bool outside, uint64_t device) {
    FsDirStream stream(dir);
    if (!stream.is_open()) return;
    std::string name;
    while (!plain.pace.stopped() && stream.next(&name)) {
        if (name == "." || name == "..") continue;
        std::string child = dir + "/" + name;
        FsStatus status;
        if (!fs_entry_status(child, &status)) continue;
        if (plain.pace.step(status.kind == FsKind::file, dir)) return;
        bool child_outside = outside;
        bool once = outside || status.links > 1;
        if (status.link) {
            if (status.kind != FsKind::file && status.kind != FsKind::directory) continue;
            std::string real;
            if (!fs_real_path(child, &real) || scan_link_stays_home(real, plain.root_real)) continue;
            child_outside = once = true;
        }
        uint64_t id_device = 0, id_inode = 0;
        if (status.kind == FsKind::directory) {
            if (enters_virtual(plain, child, status, device)) continue;
            if (child_outside) {
                identity_of(child, status, &id_device, &id_inode);
                if (!plain.seen.first_dir(id_device, id_inode) && status.link) continue;
            }
            walk_plain(plain, child, child_outside, status.device);
        } else if (status.kind == FsKind::file) {
            if (once && identity_of(child, status, &id_device, &id_inode) &&
                !plain.seen.first_file(id_device, id_inode))
                continue;
            plain.ranking.offer(status.size, status.mtime, [&] { return child; });
            plain.dirs.add_file(status.size);
        }
    }
}

// A directory is entered and left whether or not it can be listed, as in
// the parallel walk, so both number the directories alike.
void walk_plain(PlainWalk& plain, const std::string& dir, bool outside, uint64_t device) {
    plain.dirs.enter();
    list_plain(plain, dir, outside, device);
    plain.dirs.leave([&] { return dir; });
}

}  // namespace

void walk_sequential(const std::string& dir) {
    g_scan_stopped = false;
    PlainWalk plain;
    if (!fs_real_path(dir, &plain.root_real)) plain.root_real.clear();
    FsStatus root;
    uint64_t device = fs_stat(dir, &root) ? root.device : 0;
    walk_plain(plain, dir, false, device);
    g_scan_stopped = plain.pace.stopped();
}
