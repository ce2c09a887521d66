// The walk: directories are read and their entries' statuses queried by a
// few reader threads ahead of one consumer, which applies the ranking in
// exactly the depth-first order of a plain recursive walk. The report is
// therefore byte for byte what the plain walk would print for the same
// directory listings, whatever the number of threads.
//
// Index:
//   1. the tree of directory nodes and their listings
//   2. reading one directory (POSIX: openat, getdents64, fstatat;
//      Windows: the directory listing through x11/common/tsl_fs.h)
//   3. the scheduler: a queue in depth-first order, a cap on read-ahead
//   4. the consumer and walk()
//   5. the plain walk kept as the reference
#include "app/scan.h"
#include "app/scan_fs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#ifdef _WIN32
#include "tsl_fs.h"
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
    DirNode* child;  // kItemDirectory only; owned by the consumer once read
};

enum class NodeState { pending, reading, read };

#ifndef _WIN32
// An open directory descriptor shared by the readers of its children. It is
// kept only while children still have to be opened and while the budget of
// descriptors allows; otherwise children are reached from a nearer ancestor.
struct DirHandle {
    int fd;
    std::atomic<int>* open_count;
    DirHandle(int descriptor, std::atomic<int>* count) : fd(descriptor), open_count(count) { ++*open_count; }
    ~DirHandle() {
        close(fd);
        --*open_count;
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
};
#endif

struct DirNode {
    DirNode* parent = nullptr;
    std::string name;  // within the parent; for the root, the directory text
    std::string key;   // depth-first order: big-endian child positions from the root
    uint64_t device = 0;
    uint64_t inode = 0;
    NodeState state = NodeState::pending;  // guarded by Walk::mu

    std::string names;  // the listing, once read
    std::vector<Item> items;

#ifdef _WIN32
    std::wstring long_path;      // absolute, in the long-path form
    bool identity_known = false; // device/inode are read lazily (see reader)
    std::mutex identity_mu;
#else
    std::mutex handle_mu;
    std::shared_ptr<DirHandle> handle;  // guarded by handle_mu
    std::atomic<int> unopened{0};       // children not yet opened
#endif
};

// Per-thread buffers of the readers, reused from one directory to the next.
// (Not thread_local: mingw-w64 runs destructors of thread_local objects at
// thread exit in an order that can crash.)
struct Scratch {
#ifdef _WIN32
    std::vector<TslFsEntry> entries;
#else
    std::vector<char> buffer = std::vector<char>(64 * 1024);
#endif
};

struct KeyLess {
    bool operator()(const DirNode* a, const DirNode* b) const { return a->key < b->key; }
};

struct Walk {
    std::mutex mu;
    std::condition_variable work_cv;      // readers wait for work or room
    std::condition_variable consumer_cv;  // the consumer waits for a listing
    std::set<DirNode*, KeyLess> pending;  // discovered, not yet claimed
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

void append_key(std::string* key, size_t position) {
    for (int shift = 24; shift >= 0; shift -= 8) key->push_back(static_cast<char>((position >> shift) & 0xFF));
}

// A directory already on the path from the root down to parent (inclusive)
// is not entered again: a link back to an ancestor would otherwise recurse
// until the system refuses the path.
bool on_ancestor_path(const DirNode* parent, uint64_t device, uint64_t inode);

DirNode* new_child(DirNode* parent, const char* name, size_t length, size_t position, uint64_t device,
                   uint64_t inode) {
    DirNode* child = new DirNode;
    child->parent = parent;
    child->name.assign(name, length);
    child->key = parent->key;
    append_key(&child->key, position);
    child->device = device;
    child->inode = inode;
    return child;
}

void add_item(DirNode* node, const char* name, size_t length, uint8_t kind, int64_t size, int64_t mtime,
              DirNode* child) {
    Item item{static_cast<uint32_t>(node->names.size()), static_cast<uint32_t>(length), kind, size, mtime, child};
    node->names.append(name, length);
    node->items.push_back(item);
}

#ifndef _WIN32

bool on_ancestor_path(const DirNode* parent, uint64_t device, uint64_t inode) {
    for (const DirNode* n = parent; n; n = n->parent)
        if (n->device == device && n->inode == inode) return true;
    return false;
}

// Opens names (one per level, below base) one directory at a time in as few
// calls as the path limit allows, so that any depth can be reached.
int open_below(int base, const std::vector<const std::string*>& names) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
    int fd = base;
    size_t i = 0;
    while (i < names.size()) {
        std::string relative = *names[i++];
        while (i < names.size() && relative.size() + 1 + names[i]->size() < 4000) {
            relative += '/';
            relative += *names[i++];
        }
        int next = openat(fd, relative.c_str(), flags);
        if (fd != base) close(fd);
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

int open_node(DirNode* node) {
    if (!node->parent) return open(node->name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    std::vector<const std::string*> names{&node->name};
    std::shared_ptr<DirHandle> base;
    for (DirNode* n = node->parent; n && !base; n = n->parent) {
        std::lock_guard<std::mutex> lock(n->handle_mu);
        if (n->handle)
            base = n->handle;
        else
            names.push_back(&n->name);
    }
    std::reverse(names.begin(), names.end());
    int fd = base ? open_below(base->fd, names) : -1;
    base.reset();
    DirNode* parent = node->parent;
    if (parent->unopened.fetch_sub(1) == 1 && parent->parent) {
        std::lock_guard<std::mutex> lock(parent->handle_mu);
        parent->handle.reset();
    }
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
    int fd = open_node(node);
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

    std::vector<char>& buffer = scratch.buffer;
    size_t subdirs = 0;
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
                add_item(node, name, length, kItemFile, static_cast<int64_t>(child.st_size),
                         static_cast<int64_t>(child.st_mtime), nullptr);
            } else if (S_ISDIR(child.st_mode)) {
                if (on_ancestor_path(node, child.st_dev, child.st_ino)) continue;
                DirNode* sub = new_child(node, name, length, subdirs++, child.st_dev, child.st_ino);
                add_item(node, name, length, kItemDirectory, 0, 0, sub);
            }
        }
    }
    // The root stays open throughout: every deeper directory can be reached
    // from it when no nearer ancestor is open.
    if (subdirs > 0 && (!node->parent || walk.open_handles.load() < walk.handle_budget)) {
        node->unopened.store(static_cast<int>(subdirs));
        std::lock_guard<std::mutex> lock(node->handle_mu);
        node->handle = std::make_shared<DirHandle>(fd, &walk.open_handles);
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
    if (!tsl_fs_list(node->long_path, &entries)) return;
    size_t subdirs = 0;
    for (TslFsEntry& entry : entries) {
        if (entry.name == L"." || entry.name == L"..") continue;
        std::string name = fs_narrow(entry.name);
        std::wstring child_path = node->long_path + L"\\" + entry.name;
        TslFsStatus status{};
        status.kind = entry.kind;
        status.size = entry.size;
        status.mtime = entry.mtime;
        bool identity = false;
        if (entry.reparse) {
            if (!tsl_fs_status(child_path, &status)) continue;
            identity = true;
        }
        if (status.kind == kTslFsFile) {
            add_item(node, name.data(), name.size(), kItemFile, status.size, status.mtime, nullptr);
        } else if (status.kind == kTslFsDirectory) {
            if (identity && on_ancestor_path(node, status.volume, status.index)) continue;
            DirNode* sub = new_child(node, name.data(), name.size(), subdirs++, status.volume, status.index);
            sub->long_path = std::move(child_path);
            sub->identity_known = identity;
            add_item(node, name.data(), name.size(), kItemDirectory, 0, 0, sub);
        }
    }
}

void prepare(Walk&, unsigned) {}

#endif

// ---------------------------------------------------------------- 3. scheduling

// Marks node read and offers its subdirectories to the readers. Called with
// walk.mu held.
void publish(Walk& walk, DirNode* node) {
    node->state = NodeState::read;
    walk.read_ahead += node->items.size();
    unsigned added = 0;
    for (const Item& item : node->items) {
        if (item.kind == kItemDirectory) {
            walk.pending.insert(item.child);
            ++added;
        }
    }
    // Wake only as many readers as there is new work, and the consumer only
    // when it waits: with many threads, waking everyone for every directory
    // costs more than the reading.
    for (unsigned i = 0; i < added && i < walk.idle_readers; ++i) walk.work_cv.notify_one();
    if (walk.consumer_waiting) walk.consumer_cv.notify_one();
}

void reader_loop(Walk& walk) {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(walk.mu);
    for (;;) {
        while (!walk.stop && (walk.pending.empty() || walk.read_ahead >= walk.read_ahead_cap)) {
            ++walk.idle_readers;
            walk.work_cv.wait(lock);
            --walk.idle_readers;
        }
        if (walk.stop) return;
        // The front of the queue is the directory the consumer will need
        // first among those not yet read.
        DirNode* node = *walk.pending.begin();
        walk.pending.erase(walk.pending.begin());
        node->state = NodeState::reading;
        lock.unlock();
        read_node(walk, node, scratch);
        lock.lock();
        publish(walk, node);
    }
}

// Makes sure node is read before the consumer goes through it. The consumer
// reads it itself when no reader has claimed it yet, which also keeps the
// walk going when the read-ahead is full; while a reader has it, the consumer
// reads the next directories in line instead of sitting idle.
void await_node(Walk& walk, DirNode* node, Scratch& scratch) {
    std::unique_lock<std::mutex> lock(walk.mu);
    while (node->state != NodeState::read) {
        DirNode* next = nullptr;
        if (node->state == NodeState::pending) {
            walk.pending.erase(node);
            next = node;
        } else if (!walk.pending.empty() && walk.read_ahead < walk.read_ahead_cap) {
            next = *walk.pending.begin();
            walk.pending.erase(walk.pending.begin());
        } else {
            walk.consumer_waiting = true;
            walk.consumer_cv.wait(lock);
            walk.consumer_waiting = false;
            continue;
        }
        next->state = NodeState::reading;
        lock.unlock();
        read_node(walk, next, scratch);
        lock.lock();
        publish(walk, next);
    }
    bool was_full = walk.read_ahead >= walk.read_ahead_cap;
    walk.read_ahead -= node->items.size();
    if (was_full && walk.read_ahead < walk.read_ahead_cap && walk.idle_readers > 0) walk.work_cv.notify_all();
}

// ---------------------------------------------------------------- 4. consumer

struct Frame {
    DirNode* node;
    size_t next;
    std::string path;
};

template <typename StartReaders>
void consume(Walk& walk, DirNode* root, const std::string& dir, StartReaders&& start_readers) {
    ScanRanking ranking;
    Scratch scratch;
    await_node(walk, root, scratch);
    // Threads are started only when there is more than one directory to
    // read: a text that names nothing, or a flat directory, costs none.
    bool more = false;
    for (const Item& item : root->items) more = more || item.kind == kItemDirectory;
    if (more) start_readers();
    std::vector<Frame> stack;
    stack.push_back(Frame{root, 0, dir});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        DirNode* node = frame.node;
        if (frame.next == node->items.size()) {
            delete node;
            stack.pop_back();
            continue;
        }
        const Item& item = node->items[frame.next++];
        const char* name = node->names.data() + item.name_offset;
        if (item.kind == kItemFile) {
            ranking.offer(item.size, item.mtime, [&] {
                std::string path;
                path.reserve(frame.path.size() + 1 + item.name_length);
                path += frame.path;
                path += '/';
                path.append(name, item.name_length);
                return path;
            });
        } else {
            DirNode* child = item.child;
            std::string path = frame.path + "/" + std::string(name, item.name_length);
            await_node(walk, child, scratch);
            stack.push_back(Frame{child, 0, std::move(path)});  // frame is invalid from here
        }
    }
}

// Past about eight threads the file system's own work per status grows
// faster than the threads add (measured in bench/), and on a busy machine
// extra threads only queue behind each other.
unsigned thread_count() {
    if (g_scan_threads > 0) return g_scan_threads;
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 4 : std::min(cores, 8u);
}

}  // namespace

void walk_with_threads(const std::string& dir, unsigned threads) {
    if (threads < 1) threads = 1;
    Walk walk;
    prepare(walk, threads);
    DirNode* root = new DirNode;
    root->name = dir;
#ifdef _WIN32
    if (!tsl_fs_full_path(fs_widen(dir), &root->long_path)) {
        delete root;
        return;
    }
#endif
    // The consumer reads too, so one thread means no reader threads at all.
    std::vector<std::thread> readers;
    consume(walk, root, dir, [&] {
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
