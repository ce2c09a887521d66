// The walk: directories are read and their entries' statuses queried by a
// few reader threads ahead of one consumer, which applies the ranking in
// exactly the depth-first order of a plain recursive walk. The report is
// therefore byte for byte what the plain walk would print for the same
// directory listings, whatever the number of threads.
//
// Index:
//   1. the tree of directory nodes and their listings
//   2. reading one directory (POSIX: openat, getdents64, fstatat;
//      Windows: the directory listing through platform/dir_listing.h)
//   3. the scheduler: a queue in depth-first order, a cap on read-ahead
//   4. the consumer and walk()
//   5. the plain walk kept as the reference
#include "app/scan.h"
#include "platform/fs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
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

namespace {

// ---------------------------------------------------------------- 1. nodes

enum : uint8_t { kItemFile, kItemDirectory };

struct DirNode;

// One entry worth the consumer's attention: a regular file, or a directory
// to enter. Everything else was dropped while reading.
struct Item {
    uint32_t name_offset;
    uint32_t name_length;
    uint8_t kind;
    int64_t size;
    int64_t mtime;
    DirNode* child;  // kItemDirectory only: one of the parent's children
};

enum class NodeState { pending, reading, read };

// A directory of the tree. Its listing (items, names) and its
// subdirectories live in one block allocated when it is read: the consumer
// leaves a directory only after all of its subdirectories, so they are freed
// together, and reading a directory costs one allocation instead of several
// per entry (with many threads the allocator's locks were a good part of the
// walk's own time).
struct DirNode {
    DirNode* parent = nullptr;
    const char* name = nullptr;  // in the parent's names; for the root, the directory text
    uint32_t name_length = 0;
    std::string key;  // depth-first order, see scan_append_order_key
    uint64_t device = 0;
    uint64_t inode = 0;
    NodeState state = NodeState::pending;  // guarded by Walk::mu

    // The listing, once read.
    void* block = nullptr;
    Item* items = nullptr;
    uint32_t item_count = 0;
    const char* names = nullptr;
    DirNode* children = nullptr;
    uint32_t child_count = 0;

    DirNode() = default;
    DirNode(const DirNode&) = delete;
    DirNode& operator=(const DirNode&) = delete;
    ~DirNode();

#ifdef _WIN32
    std::wstring long_path;      // absolute, in the long-path form
    bool identity_known = false; // device/inode are read lazily (see reader)
    std::mutex identity_mu;
#else
    // An open descriptor lent to the readers of the children. It is kept
    // only while children still have to be opened and while the budget of
    // descriptors allows; otherwise children are reached from a nearer
    // ancestor. It is closed when the last borrower gives it back; the
    // children not yet opened count as one borrower.
    std::mutex handle_mu;
    int fd = -1;        // guarded by handle_mu
    int borrowers = 0;  // guarded by handle_mu
    std::atomic<int> unopened{0};  // children not yet opened
#endif
};

void release_listing(DirNode* node);

DirNode::~DirNode() {
    release_listing(this);
#ifndef _WIN32
    if (fd >= 0) close(fd);
#endif
}

// Per-thread buffers of the readers, reused from one directory to the next;
// a finished listing is copied out of them at its exact size.
// (Not thread_local: mingw-w64 runs destructors of thread_local objects at
// thread exit in an order that can crash.)
struct Scratch {
    struct Subdir {
        uint32_t item;  // index in items
        uint64_t device;
        uint64_t inode;
#ifdef _WIN32
        std::wstring long_path;
        bool identity_known;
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

// An entry of the readers' queue. The first eight bytes of the key, kept
// here as one number (big-endian, zero-padded), usually decide the order
// without touching the node.
struct Queued {
    uint64_t order;
    DirNode* node;
};

Queued queued(DirNode* node) {
    uint64_t order = 0;
    for (size_t i = 0; i < 8; ++i)
        order = (order << 8) | (i < node->key.size() ? static_cast<unsigned char>(node->key[i]) : 0u);
    return Queued{order, node};
}

// Orders the readers' queue so that its front is the first directory in
// depth-first order: std::push_heap keeps the largest element in front.
struct LaterFirst {
    bool operator()(const Queued& a, const Queued& b) const {
        if (a.order != b.order) return a.order > b.order;
        return a.node->key > b.node->key;
    }
};

struct Walk {
    std::mutex mu;
    std::condition_variable work_cv;      // readers wait for work or room
    std::condition_variable consumer_cv;  // the consumer waits for a listing
    // Discovered directories not yet claimed, as a heap (see LaterFirst).
    std::vector<Queued> pending;
    size_t read_ahead = 0;                // items read but not yet entered
    size_t read_ahead_cap = g_scan_read_ahead;
    bool stop = false;
    bool consumer_waiting = false;
    unsigned idle_readers = 0;

#ifndef _WIN32
    std::atomic<int> open_handles{0};
    int handle_budget = 0;
#endif
};

// ---------------------------------------------------------------- 2. reading

// A directory already on the path from the root down to parent (inclusive)
// is not entered again: a link back to an ancestor would otherwise recurse
// until the system refuses the path.
bool on_ancestor_path(const DirNode* parent, uint64_t device, uint64_t inode);

void add_item(Scratch& scratch, const char* name, size_t length, uint8_t kind, int64_t size, int64_t mtime) {
    Item item{static_cast<uint32_t>(scratch.names.size()), static_cast<uint32_t>(length), kind, size, mtime, nullptr};
    scratch.names.append(name, length);
    scratch.items.push_back(item);
}

Scratch::Subdir& add_subdir(Scratch& scratch, const char* name, size_t length, uint64_t device, uint64_t inode) {
    add_item(scratch, name, length, kItemDirectory, 0, 0);
    scratch.subdirs.emplace_back();
    Scratch::Subdir& sub = scratch.subdirs.back();
    sub.item = static_cast<uint32_t>(scratch.items.size() - 1);
    sub.device = device;
    sub.inode = inode;
    return sub;
}

// Copies a complete listing from the reader's buffers into one block owned
// by node (subdirectories, then items, then names) and sets up the
// subdirectories.
void store_listing(DirNode* node, Scratch& scratch) {
    static_assert(alignof(DirNode) <= alignof(std::max_align_t), "blocks come from operator new");
    static_assert(sizeof(DirNode) % alignof(Item) == 0, "items follow the nodes");
    size_t children = scratch.subdirs.size();
    size_t items = scratch.items.size();
    size_t bytes = children * sizeof(DirNode) + items * sizeof(Item) + scratch.names.size();
    if (bytes == 0) return;
    char* block = static_cast<char*>(::operator new(bytes));
    node->block = block;
    node->children = reinterpret_cast<DirNode*>(block);
    node->items = reinterpret_cast<Item*>(block + children * sizeof(DirNode));
    char* names = reinterpret_cast<char*>(node->items + items);
    node->names = names;
    if (items > 0) std::memcpy(node->items, scratch.items.data(), items * sizeof(Item));
    if (!scratch.names.empty()) std::memcpy(names, scratch.names.data(), scratch.names.size());
    node->item_count = static_cast<uint32_t>(items);
    for (uint32_t i = 0; i < children; ++i) {
        Scratch::Subdir& sub = scratch.subdirs[i];
        DirNode& child = *new (&node->children[i]) DirNode;
        node->child_count = i + 1;  // constructed so far, for release_listing
        Item& item = node->items[sub.item];
        item.child = &child;
        child.parent = node;
        child.name = names + item.name_offset;
        child.name_length = item.name_length;
        child.key.reserve(node->key.size() + 5);
        child.key = node->key;
        scan_append_order_key(&child.key, i);
        child.device = sub.device;
        child.inode = sub.inode;
#ifdef _WIN32
        child.long_path = std::move(sub.long_path);
        child.identity_known = sub.identity_known;
#endif
    }
}

// What the consumer no longer needs once it has left a directory.
void release_listing(DirNode* node) {
    for (uint32_t i = 0; i < node->child_count; ++i) node->children[i].~DirNode();
    ::operator delete(node->block);
    node->block = nullptr;
    node->items = nullptr;
    node->item_count = 0;
    node->names = nullptr;
    node->children = nullptr;
    node->child_count = 0;
}

#ifndef _WIN32

bool on_ancestor_path(const DirNode* parent, uint64_t device, uint64_t inode) {
    for (const DirNode* n = parent; n; n = n->parent)
        if (n->device == device && n->inode == inode) return true;
    return false;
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
        if (fd != base) close(fd);
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

// Gives back a descriptor borrowed from node (or the children's share of it)
// and closes it after the last borrower.
void give_back(Walk& walk, DirNode* node) {
    std::lock_guard<std::mutex> lock(node->handle_mu);
    if (--node->borrowers == 0) {
        close(node->fd);
        node->fd = -1;
        --walk.open_handles;
    }
}

int open_node(Walk& walk, DirNode* node, std::vector<const DirNode*>& levels) {
    if (!node->parent) return open(node->name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    levels.assign(1, node);
    DirNode* base = nullptr;
    int base_fd = -1;
    for (DirNode* n = node->parent; n && !base; n = n->parent) {
        std::lock_guard<std::mutex> lock(n->handle_mu);
        if (n->fd >= 0) {
            base = n;
            base_fd = n->fd;
            ++n->borrowers;
        } else {
            levels.push_back(n);
        }
    }
    std::reverse(levels.begin(), levels.end());
    int fd = base ? open_below(base_fd, levels) : -1;
    if (base) give_back(walk, base);
    DirNode* parent = node->parent;
    // unopened is set only when the parent kept its descriptor; the root
    // keeps it to the end.
    if (parent->unopened.fetch_sub(1) == 1 && parent->parent) give_back(walk, parent);
    return fd;
}

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

void read_node(Walk& walk, DirNode* node, Scratch& scratch) {
    int fd = open_node(walk, node, scratch.levels);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    if (!node->parent) {
        node->device = st.st_dev;
        node->inode = st.st_ino;
    } else if (node->device != static_cast<uint64_t>(st.st_dev) || node->inode != static_cast<uint64_t>(st.st_ino)) {
        // Replaced since its parent was listed: what is there now was not
        // part of the tree the parent showed.
        close(fd);
        return;
    }

    scratch.clear();
    std::vector<char>& buffer = scratch.buffer;
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (long offset = 0; offset < got;) {
            const LinuxDirent64* ent = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
            offset += ent->d_reclen;
            const char* name = ent->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            // Devices, pipes and sockets are ignored whatever a status says.
            if (ent->d_type != DT_REG && ent->d_type != DT_DIR && ent->d_type != DT_LNK &&
                ent->d_type != DT_UNKNOWN)
                continue;
            struct stat child;
            if (fstatat(fd, name, &child, 0) != 0) continue;
            size_t length = std::strlen(name);
            if (S_ISREG(child.st_mode)) {
                add_item(scratch, name, length, kItemFile, static_cast<int64_t>(child.st_size),
                         static_cast<int64_t>(child.st_mtime));
            } else if (S_ISDIR(child.st_mode)) {
                if (on_ancestor_path(node, child.st_dev, child.st_ino)) continue;
                add_subdir(scratch, name, length, child.st_dev, child.st_ino);
            }
        }
    }
    store_listing(node, scratch);
    // The root stays open throughout: every deeper directory can be reached
    // from it when no nearer ancestor is open.
    if (node->child_count > 0 && (!node->parent || walk.open_handles.load() < walk.handle_budget)) {
        ++walk.open_handles;
        node->unopened.store(static_cast<int>(node->child_count));
        std::lock_guard<std::mutex> lock(node->handle_mu);
        node->fd = fd;
        node->borrowers = 1;
    } else {
        close(fd);
    }
}

void prepare(Walk& walk, unsigned threads) {
    struct rlimit limit;
    long soft = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<long>(limit.rlim_cur);
    // Each reader holds one descriptor while it reads and one more while it
    // opens a deep path; the rest of the process keeps a few of its own.
    long spare = soft - 16 - 2 * static_cast<long>(threads);
    walk.handle_budget = static_cast<int>(std::max(0L, std::min(1024L, spare / 2)));
}

#else  // _WIN32

bool node_identity(DirNode* node, uint64_t* device, uint64_t* inode) {
    std::lock_guard<std::mutex> lock(node->identity_mu);
    if (!node->identity_known) {
        TslFsStatus status;
        if (!tsl_fs_status(node->long_path, &status)) return false;
        node->device = status.volume;
        node->inode = status.index;
        node->identity_known = true;
    }
    *device = node->device;
    *inode = node->inode;
    return true;
}

bool on_ancestor_path(const DirNode* parent, uint64_t device, uint64_t inode) {
    for (const DirNode* n = parent; n; n = n->parent) {
        uint64_t d, i;
        if (node_identity(const_cast<DirNode*>(n), &d, &i) && d == device && i == inode) return true;
    }
    return false;
}

// Implementation note: the listing itself carries size, time and attributes,
// so a status is queried only for reparse points (links), where the listing
// describes the link and the walk wants what it points to. Without reparse
// points a tree can hold no cycle, so directory identities are read only when
// a link has to be checked against the path above it.
void read_node(Walk&, DirNode* node, Scratch& scratch) {
    std::vector<TslFsEntry>& entries = scratch.entries;
    entries.clear();
    scratch.clear();
    if (!tsl_fs_list(node->long_path, &entries)) return;
    for (TslFsEntry& entry : entries) {
        if (entry.name == L"." || entry.name == L"..") continue;
        std::string name = fs_narrow(entry.name);
        TslFsStatus status{};
        status.kind = entry.kind;
        status.size = entry.size;
        status.mtime = entry.mtime;
        std::wstring child_path;
        if (entry.reparse) {
            child_path = node->long_path + L"\\" + entry.name;
            if (!tsl_fs_status(child_path, &status)) continue;
        }
        if (status.kind == kTslFsFile) {
            add_item(scratch, name.data(), name.size(), kItemFile, status.size, status.mtime);
        } else if (status.kind == kTslFsDirectory) {
            if (entry.reparse && on_ancestor_path(node, status.volume, status.index)) continue;
            if (!entry.reparse) child_path = node->long_path + L"\\" + entry.name;
            Scratch::Subdir& sub = add_subdir(scratch, name.data(), name.size(), status.volume, status.index);
            sub.long_path = std::move(child_path);
            sub.identity_known = entry.reparse;
        }
    }
    store_listing(node, scratch);
}

void prepare(Walk&, unsigned) {}

#endif

// ---------------------------------------------------------------- 3. scheduling

// Claims the first unclaimed directory in depth-first order. Called with
// walk.mu held and the queue not empty.
DirNode* claim_front(Walk& walk) {
    DirNode* node = walk.pending.front().node;
    std::pop_heap(walk.pending.begin(), walk.pending.end(), LaterFirst());
    walk.pending.pop_back();
    node->state = NodeState::reading;
    return node;
}

// Marks node read and offers its subdirectories to the readers. With
// keep_first, a reader keeps the first subdirectory for itself and returns
// it, claimed: it comes next in depth-first order among the others, and the
// entries just read are still in this core's caches (measured: 3 % faster
// with eight threads). Called with walk.mu held.
DirNode* publish(Walk& walk, DirNode* node, bool keep_first) {
    node->state = NodeState::read;
    walk.read_ahead += node->item_count;
    DirNode* kept = nullptr;
    uint32_t first = 0;
    if (keep_first && node->child_count > 0 && walk.read_ahead < walk.read_ahead_cap) {
        kept = &node->children[0];
        kept->state = NodeState::reading;
        first = 1;
    }
    for (uint32_t i = first; i < node->child_count; ++i) {
        walk.pending.push_back(queued(&node->children[i]));
        std::push_heap(walk.pending.begin(), walk.pending.end(), LaterFirst());
    }
    // Wake only as many readers as there is new work, and the consumer only
    // when it waits: with many threads, waking everyone for every directory
    // costs more than the reading.
    for (unsigned i = first; i < node->child_count && i < walk.idle_readers; ++i) walk.work_cv.notify_one();
    if (walk.consumer_waiting) walk.consumer_cv.notify_one();
    return kept;
}

void reader_loop(Walk& walk) {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(walk.mu);
    DirNode* node = nullptr;  // kept from the directory read before, if any
    for (;;) {
        if (!node) {
            while (!walk.stop && (walk.pending.empty() || walk.read_ahead >= walk.read_ahead_cap)) {
                ++walk.idle_readers;
                walk.work_cv.wait(lock);
                --walk.idle_readers;
            }
            if (walk.stop) return;
            // The front of the queue is the directory the consumer will need
            // first among those not yet read.
            node = claim_front(walk);
        }
        lock.unlock();
        read_node(walk, node, scratch);
        lock.lock();
        node = publish(walk, node, true);
    }
}

// Makes sure node is read before the consumer goes through it. The consumer
// reads it itself when no reader has claimed it yet, which also keeps the
// walk going when the read-ahead is full; while a reader has it, the consumer
// reads the next directories in line instead of sitting idle. An unclaimed
// node is always the front of the queue: everything before it in depth-first
// order has been consumed, so has been read.
void await_node(Walk& walk, DirNode* node, Scratch& scratch) {
    std::unique_lock<std::mutex> lock(walk.mu);
    while (node->state != NodeState::read) {
        if (walk.pending.empty() ||
            (node->state != NodeState::pending && walk.read_ahead >= walk.read_ahead_cap)) {
            walk.consumer_waiting = true;
            walk.consumer_cv.wait(lock);
            walk.consumer_waiting = false;
            continue;
        }
        DirNode* next = claim_front(walk);
        lock.unlock();
        read_node(walk, next, scratch);
        lock.lock();
        publish(walk, next, false);
    }
    bool was_full = walk.read_ahead >= walk.read_ahead_cap;
    walk.read_ahead -= node->item_count;
    if (was_full && walk.read_ahead < walk.read_ahead_cap && walk.idle_readers > 0) walk.work_cv.notify_all();
}

// ---------------------------------------------------------------- 4. consumer

struct Frame {
    DirNode* node;
    size_t next;
    size_t path_length;  // of the directory's path in the consumer's path buffer
};

template <typename StartReaders>
void consume(Walk& walk, DirNode* root, const std::string& dir, StartReaders&& start_readers) {
    ScanRanking ranking;
    Scratch scratch;
    walk.pending.push_back(queued(root));
    await_node(walk, root, scratch);
    // Threads are started only when there is more than one directory to
    // read: a text that names nothing, or a flat directory, costs none.
    if (root->child_count > 0) start_readers();
    // One buffer holds the path of the current directory; it grows and
    // shrinks with the stack, so entering a directory allocates nothing.
    std::string path = dir;
    std::vector<Frame> stack;
    stack.push_back(Frame{root, 0, path.size()});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        DirNode* node = frame.node;
        if (frame.next == node->item_count) {
            release_listing(node);
            stack.pop_back();
            if (!stack.empty()) path.resize(stack.back().path_length);
            continue;
        }
        const Item& item = node->items[frame.next++];
        const char* name = node->names + item.name_offset;
        if (item.kind == kItemFile) {
            ranking.offer(item.size, item.mtime, [&] {
                std::string file;
                file.reserve(path.size() + 1 + item.name_length);
                file += path;
                file += '/';
                file.append(name, item.name_length);
                return file;
            });
        } else {
            DirNode* child = item.child;
            path += '/';
            path.append(name, item.name_length);
            await_node(walk, child, scratch);
            stack.push_back(Frame{child, 0, path.size()});  // frame is invalid from here
        }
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

}  // namespace

void walk_with_threads(const std::string& dir, unsigned threads) {
    if (threads < 1) threads = 1;
    Walk walk;
    prepare(walk, threads);
    std::unique_ptr<DirNode> root(new DirNode);
    root->name = dir.c_str();
    root->name_length = static_cast<uint32_t>(dir.size());
#ifdef _WIN32
    if (!tsl_fs_full_path(fs_widen(dir), &root->long_path)) return;
#endif
    // The consumer reads too, so one thread means no reader threads at all.
    std::vector<std::thread> readers;
    consume(walk, root.get(), dir, [&] {
        for (unsigned i = 1; i < threads; ++i) readers.emplace_back(reader_loop, std::ref(walk));
    });
    {
        std::lock_guard<std::mutex> lock(walk.mu);
        walk.stop = true;
    }
    walk.work_cv.notify_all();
    for (std::thread& reader : readers) reader.join();
}

void walk(const std::string& dir) { walk_with_threads(dir, thread_count()); }

// A child's key is its parent's key followed by this code: one byte below
// 128, two below 16384, five above, the first byte telling which. Keys of
// ordinary trees stay short enough to need no allocation.
void scan_append_order_key(std::string* key, size_t position) {
    if (position < 0x80) {
        key->push_back(static_cast<char>(position));
    } else if (position < 0x4000) {
        key->push_back(static_cast<char>(0x80 | (position >> 8)));
        key->push_back(static_cast<char>(position & 0xFF));
    } else {
        key->push_back(static_cast<char>(0xC0));
        for (int shift = 24; shift >= 0; shift -= 8) key->push_back(static_cast<char>((position >> shift) & 0xFF));
    }
}

// ---------------------------------------------------------------- 5. reference

namespace {

void walk_plain(const std::string& dir, ScanRanking& ranking) {
    FsDirStream stream(dir);
    if (!stream.is_open()) return;
    std::string name;
    while (stream.next(&name)) {
        if (name == "." || name == "..") continue;
        std::string child = dir + "/" + name;
        FsStatus status;
        if (!fs_stat(child, &status)) continue;
        if (status.kind == FsKind::directory) {
            walk_plain(child, ranking);
        } else if (status.kind == FsKind::file) {
            ranking.offer(status.size, status.mtime, [&] { return child; });
        }
    }
}

}  // namespace

void walk_sequential(const std::string& dir) {
    ScanRanking ranking;
    walk_plain(dir, ranking);
}
