// Inside the parallel walk: the tree of directory nodes and their listings,
// read in chunks, the state the threads of one walk share, and the
// interface between the portable scheduler (walk_parallel.cpp) and the
// listing of each system (listing_posix.cpp, listing_win32.cpp). The
// listings fill the same Item, Chunk and DirNode records and decide each
// entry by the one rule of once.h; the scheduler never looks at how a
// directory was read.
//
// What a system's listing keeps of its own lies in four records its header
// declares, one each in a node (ListingDir), in a subdirectory on its way
// into a chunk (ListingSubdir), in a reader's buffers (ListingScratch) and
// in the walk's state (ListingWalk); the functions of the last section are
// what each listing implements.
//
// Locks, in the order they may be taken: WalkState::mu, then a node's
// chunk_mu. The listings' own locks (the POSIX handle_mu, the mount table's)
// are taken alone.
#pragma once

#include "scan/once.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include "scan/listing_win32.h"
#else
#include "scan/listing_posix.h"
#endif

namespace scan_walk {

// A listing reaches the consumer in chunks of about this many entries (on
// POSIX whole getdents64 buffers, so a chunk may hold a few more).
const uint32_t kChunkItems = 2048;

// The order key of a node is capped: deeper nodes share their first bytes
// and are ordered by depth and creation instead, so a node costs the same at
// any depth. The order only steers the readers; the consumer's order is
// exact whatever it is.
const size_t kKeyBytes = 24;

// kItemUnreadable: an entry whose status could not be queried; its size
// holds the errno value, so that the consumer counts it in the walk's order.
// kItemExcluded: a directory the options leave out, listed only for the
// tree of sizes.
enum : uint8_t { kItemFile, kItemFileOnce, kItemDirectory, kItemUnreadable, kItemExcluded };

// Item::flags: a file reached through a symbolic link (a reparse point).
enum : uint8_t { kItemLink = 1 };

struct DirNode;

// One entry worth the consumer's attention: a regular file, a directory to
// enter, or one that could not be read. Everything else was dropped while
// reading.
struct Item {
    uint32_t name_offset;  // in the chunk's names
    uint16_t name_length;
    uint8_t kind;
    uint8_t flags;  // kItemLink
    int64_t size;
    int64_t mtime;
    int64_t on_disk;  // the space it takes on disk, when the walk measures that
    uint64_t device;  // kItemFileOnce: the file's identity with inode
    uint64_t links;   // kItemFileOnce: its hard links (for the export); kItemExcluded: 1 for -x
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
    int open_error = 0;    // why it could not be opened (an errno value); set before it is done
    // Why its listing ended before its end, after some of it was read: what
    // was read is counted, and this is said. Set before its last chunk.
    int list_error = 0;
    NodeState state = NodeState::pending;  // guarded by WalkState::mu
    size_t heap_index = static_cast<size_t>(-1);  // guarded by WalkState::mu
    uint64_t device = 0;
    uint64_t inode = 0;
    // Chunks read and not yet taken by the consumer, and whether the last
    // one is among them. Guarded by chunk_mu alone, so that the consumer
    // takes a chunk that is ready without the lock all readers share:
    // behind that lock it waited longer than it worked. A thread that holds
    // WalkState::mu may take chunk_mu; one that holds chunk_mu takes no
    // other lock.
    std::mutex chunk_mu;
    Chunk* first_chunk = nullptr;
    Chunk* last_chunk = nullptr;
    bool finished = false;
    uint32_t positions = 0;  // children placed so far (claimer only)

    DirNode() = default;
    DirNode(const DirNode&) = delete;
    DirNode& operator=(const DirNode&) = delete;
    ~DirNode();

    // What the system's listing keeps of the directory (listing_*.h).
    ListingDir listing;
};

// The blocks of a reader's chunks that the consumer has passed, on their way
// back to that reader, which frees them. Freed by the consumer, every block
// went back to the allocator arena of the thread that made it, under that
// arena's lock: the consumer waited for readers inside the allocator, and
// beside a busy core, where the reader holding the lock was not running, it
// slept about half the walk there. A reader that sleeps frees nothing, so
// what waits for it is bounded: past kReturnBytes the consumer frees the
// blocks itself.
struct alignas(64) BlockReturns {
    std::atomic<void*> head{nullptr};
    std::atomic<size_t> bytes{0};  // of the blocks waiting
};
const size_t kReturnBytes = size_t{256} << 10;

// The plain files (kItemFile) of one chunk, summed up by its reader: where
// none of them can take a place in the ranking, the consumer counts them
// all at once and passes over them, and its work per chunk follows the
// entries that are not plain files.
struct ChunkFiles {
    uint64_t bytes = 0;    // sizes, added as scan_add_bytes does
    uint64_t on_disk = 0;  // spaces on disk, likewise
    int64_t largest = 0;          // size
    int64_t largest_on_disk = 0;  // space on disk
    int64_t newest = 0;           // modification time
};

// A size rounded up to the alignment of the parts of a chunk's block.
constexpr size_t chunk_round(size_t bytes) {
    return (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}

// A piece of one listing in one block: its header, the sums of its plain
// files, its subdirectories, items, the positions of the others and names.
// A deep chain holds one chunk per level, so the header is kept small and
// what can be told from the block's layout is not stored.
struct Chunk {
    Chunk* next = nullptr;
    Item* items = nullptr;
    const char* names = nullptr;
    BlockReturns* maker = nullptr;  // where its block goes back to, null: freed by whoever passes it
    uint32_t child_count = 0;
    uint32_t item_count = 0;
    uint32_t other_count = 0;  // entries that are not plain files (kItemFile)
    uint32_t block_bytes = 0;

    uint32_t file_count() const { return item_count - other_count; }
    bool has_files() const { return other_count < item_count; }
    // Null when there are no plain files.
    const ChunkFiles* files() const {
        return has_files() ? reinterpret_cast<const ChunkFiles*>(reinterpret_cast<const char*>(this) +
                                                                 chunk_round(sizeof(Chunk)))
                           : nullptr;
    }
    DirNode* children() {
        return reinterpret_cast<DirNode*>(reinterpret_cast<char*>(this) + chunk_round(sizeof(Chunk)) +
                                          (has_files() ? chunk_round(sizeof(ChunkFiles)) : 0));
    }
    // The positions in items of the others, in order, after the items;
    // kept only when there are plain files to pass over.
    const uint32_t* others() const { return reinterpret_cast<const uint32_t*>(items + item_count); }
};

// Where a chunk's subdirectories begin in its block: after its header and,
// when it has plain files, their sums.
inline size_t chunk_head(bool files) {
    return chunk_round(sizeof(Chunk)) + (files ? chunk_round(sizeof(ChunkFiles)) : 0);
}

// Frees a chunk and the subdirectories in it.
void free_chunk(Chunk* chunk);

// Passes a chunk the consumer is done with: freed at once, or its block
// sent back to the reader that made it.
void pass_chunk(Chunk* chunk);

// Frees the blocks sent back so far.
void free_returned(BlockReturns& returns);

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
        ListingSubdir listing;
    };
    BlockReturns* returns = nullptr;  // a reader's: its chunks' blocks come back here
    std::string names;
    std::string relative;  // the directory's path below the root, when path patterns need it
    std::vector<Item> items;
    std::vector<Subdir> subdirs;
    ListingScratch listing;  // the buffers of the system's listing
    void clear() {
        names.clear();
        items.clear();
        subdirs.clear();
    }
};

// The fields are kept in groups of their own cache lines: the options and
// limits every reader consults for each entry, the scheduler's state behind
// mu, and each counter that threads change without it. Sharing a line, a
// reader's every entry waited for the line another thread had just written
// (a tenth of the readers' own time).
struct WalkState {
    // The scheduler's state, guarded by mu. A thread that holds mu may take
    // a node's chunk_mu, never the other way round (see DirNode).
    alignas(64) std::mutex mu;
    // Queued directories not claimed, as a min-heap in (nearly) depth-first
    // order (walk_parallel.cpp).
    struct HeapSlot {
        uint64_t order;  // the node's, kept here so that most comparisons touch the heap alone
        DirNode* node;
    };
    std::vector<HeapSlot> heap;
    uint64_t next_seq = 0;
    bool stop = false;
    bool failed = false;                  // a reader ran out of memory: the walk is abandoned
    bool consumer_waiting = false;
    unsigned idle_readers = 0;
    std::condition_variable work_cv;      // readers wait for work or room
    std::condition_variable consumer_cv;  // the consumer waits for a chunk

    // Items read but not yet taken by the consumer. The consumer lowers it
    // without mu; readers that stopped at the cap wait for room_wanted to be
    // answered.
    alignas(64) std::atomic<size_t> read_ahead{0};
    std::atomic<bool> room_wanted{false};
    // Readers sample whether their steps wait on the disk (walk_parallel.cpp's DiskProbe).
    alignas(64) std::atomic<unsigned> probe_sampled{0}, probe_slept{0};

    // What the options ask of the reading, set before readers start, and
    // what seldom changes.
    alignas(64) size_t read_ahead_cap = 0;
    // With the number of threads left to the walk, the consumer starts more
    // once the probe finds the steps waiting on the disk.
    bool adaptive = false;
    std::atomic<bool> disk_bound{false};
    ScanEntryRules rules;  // the listing sets the root's device and real path
    bool keep_tree = false;  // what the options leave out is listed too (kItemExcluded)
    std::string relative_base;  // the root below the scanned one, when a refresh walks one folder
    bool measure_space = false;  // the space on disk of every file is queried (Windows)
    bool on_disk = false;        // and the ranking needs it
    // Where each reader that may be started gets its blocks back, made
    // before any is started.
    std::unique_ptr<BlockReturns[]> returns;

    ListingWalk listing;  // the system's listing's own state (listing_*.h)
};

// ---------------------------------------------------------------- building chunks

// Appends the code of a position to a capped key; false when it did not fit.
bool append_code(uint8_t* key, uint8_t* length, size_t position);

void add_item(Scratch& scratch, const char* name, size_t length, uint8_t kind, int64_t size, int64_t mtime,
              int64_t on_disk, uint64_t device = 0, uint64_t inode = 0);

// The path of node below the root ("" for the root), as exclusion
// patterns with a "/" see it.
std::string relative_path(const DirNode* node);
// The same below the scanned root, when a refresh walks one folder of it.
std::string relative_path(const WalkState& ws, const DirNode* node);

Scratch::Subdir& add_subdir(Scratch& scratch, const char* name, size_t length, uint64_t device, uint64_t inode,
                            bool deferred, bool outside);

// The rule of once.h for an entry of node, which the listing has read as
// entry.
inline ScanVerdict verdict_of(const WalkState& ws, const DirNode* node, const Scratch& scratch,
                              const ScanEntryFacts& entry) {
    return scan_entry_verdict(ws.rules, entry, scratch.relative, node->outside);
}

// Adds a regular file the rule let in (verdict file or file_once; device
// and inode are its identity where the listing knows it, natively always,
// on Windows for file_once). The tree of sizes keeps them.
void add_file(Scratch& scratch, const ScanEntryFacts& entry, ScanVerdict verdict, int64_t size, int64_t mtime,
              int64_t on_disk, uint64_t device, uint64_t inode);

// Adds a directory of node the rule let in (directory or linked_directory,
// the latter entered only once the consumer has met its target first),
// with its identity; the listing fills in its own part of the result.
Scratch::Subdir& add_directory(Scratch& scratch, const DirNode* node, const ScanEntryFacts& entry,
                               ScanVerdict verdict, uint64_t device, uint64_t inode);

// An entry the rule left out: a directory the options leave out is listed
// for the tree of sizes, when it is kept; a link is not.
void add_left_out(const WalkState& ws, Scratch& scratch, const ScanEntryFacts& entry);

// Copies a chunk from the reader's buffers into one block (the chunk,
// subdirectories, items, names) and sets up the subdirectories; returns how
// many of them count in node's unopened.
Chunk* store_chunk(DirNode* node, Scratch& scratch, int* counted);

// ---------------------------------------------------------------- the listing of one system

enum class Step { more, done, no_descriptor };

// Reads the next chunk of node (opening it first if need be) into *out.
// may_wait: a descriptor limit reached may be waited out (no_descriptor).
Step read_step(WalkState& ws, DirNode* node, Scratch& scratch, Chunk** out, bool may_wait);

// Sets up ws and the root before any reading; returns the number of threads
// the system allows (at most threads), 0 when the root's text cannot name a
// path at all and the walk contributes nothing.
unsigned prepare(WalkState& ws, DirNode* root, unsigned threads);

// Moves what the listing keeps of a subdirectory besides its name into the
// node made for it.
void adopt_subdir(DirNode& child, Scratch::Subdir& sub);

// Gives back what a node holds while it is read, when its walk ends early.
void close_listing(DirNode* node);

// How often the calling thread has gone to sleep of its own accord so far
// (not counting being preempted) and the processor time it has used, in
// nanoseconds; zeros where the system does not tell. A reader that slept
// during a step and spent long off the processor waited on the disk. Where
// the system counts no such sleeps (Windows), idle_ns stands in for them:
// the time the processors sat idle, summed over them, while a thread ready
// to run would have been given one of them.
struct ThreadClock {
    uint64_t sleeps = 0;
    int64_t cpu_ns = 0;
    int64_t idle_ns = 0;
};
ThreadClock thread_clock();

// Whether thread_clock tells a step that waited from one that did not, so
// that the walk may grow its readers; false also where more readers would
// not read faster (listing_*.cpp say where).
bool thread_clock_tells_waits();

// Whether the consumer may wait for a descriptor to read the directory it
// needs (own) or the next in line, after starved waits for its own.
bool consumer_may_wait(const WalkState& ws, bool own, int starved);

}  // namespace scan_walk
