// The parallel walk: directories are read and their entries' statuses
// queried by a few reader threads ahead of one consumer, which applies the
// ranking in exactly the depth-first order of the plain walk. The
// report is therefore byte for byte what the plain walk would print for the
// same directory listings, whatever the number of threads. What is counted
// once and what is not entered is decided by the rules of once.h: the parts
// that depend on what was met before by the consumer, the rest while
// reading. How one directory is read is the listing's business
// (walk_nodes.h); this file is the same on every system.
//
// Index:
//   1. the scheduler: a heap in (nearly) depth-first order, a cap on
//      read-ahead, the readers' loop and the consumer's next chunk
//   2. the consumer and walk()
#include "platform/services.h"
#include "scan/ncdu_export.h"
#include "scan/size_tree_build.h"
#include "scan/walk.h"
#include "scan/walk_disk_probe.h"
#include "scan/walk_nodes.h"
#include "scan/walk_pace.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace scan_walk {

namespace {

// ---------------------------------------------------------------- 1. scheduling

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

// The heap's order. Most pairs differ in the first eight bytes of their
// keys, which the slots hold, so reordering the heap under the lock all
// readers share seldom follows a pointer into the chunks, where the nodes
// lie scattered.
bool earlier(const WalkState::HeapSlot& a, const WalkState::HeapSlot& b) {
    return a.order != b.order ? a.order < b.order : earlier(a.node, b.node);
}

void heap_set(WalkState& ws, size_t pos, const WalkState::HeapSlot& slot) {
    ws.heap[pos] = slot;
    slot.node->heap_index = pos;
}

// The heap has four children to a slot: half the levels of a binary one,
// and the four lie side by side in memory. Every reader changes it under the
// shared lock, so each level it passes is a cache line another core wrote
// last; fewer levels keep that lock held for less time.
const size_t kHeapArity = 4;

void heap_up(WalkState& ws, size_t pos) {
    const WalkState::HeapSlot slot = ws.heap[pos];
    while (pos > 0) {
        size_t parent = (pos - 1) / kHeapArity;
        if (!earlier(slot, ws.heap[parent])) break;
        heap_set(ws, pos, ws.heap[parent]);
        pos = parent;
    }
    heap_set(ws, pos, slot);
}

void heap_down(WalkState& ws, size_t pos) {
    const WalkState::HeapSlot slot = ws.heap[pos];
    size_t n = ws.heap.size();
    for (;;) {
        const size_t first = kHeapArity * pos + 1;
        size_t best = pos;
        const WalkState::HeapSlot* best_slot = &slot;
        for (size_t child = first; child < first + kHeapArity && child < n; ++child)
            if (earlier(ws.heap[child], *best_slot)) best = child, best_slot = &ws.heap[child];
        if (best == pos) break;
        heap_set(ws, pos, *best_slot);
        pos = best;
    }
    heap_set(ws, pos, slot);
}

void heap_push(WalkState& ws, DirNode* node) {
    node->seq = ws.next_seq++;
    ws.heap.push_back(WalkState::HeapSlot{node->order, node});
    heap_up(ws, ws.heap.size() - 1);
}

void heap_remove(WalkState& ws, DirNode* node) {
    size_t pos = node->heap_index;
    if (pos == static_cast<size_t>(-1)) return;
    node->heap_index = static_cast<size_t>(-1);
    const WalkState::HeapSlot last = ws.heap.back();
    ws.heap.pop_back();
    if (last.node == node) return;
    heap_set(ws, pos, last);
    heap_up(ws, pos);
    heap_down(ws, last.node->heap_index);
}

// Whether readers should take work: a lone directory with nothing read
// ahead is the one the consumer is about to need, and handing it over
// between threads costs more than reading it (a chain of single
// directories was three times slower that way).
bool work_for_readers(const WalkState& ws) {
    size_t ahead = ws.read_ahead.load();
    return (ws.heap.size() > 1 || (!ws.heap.empty() && ahead > 0)) && ahead < ws.read_ahead_cap;
}

// Readers that stopped at the cap are woken only once a quarter of it is
// free again: woken for every chunk the consumer took, a dozen readers
// fought over the room of one directory, and the consumer waited behind
// them for the lock.
size_t room_mark(const WalkState& ws) { return ws.read_ahead_cap - ws.read_ahead_cap / 4; }

// Claims the first queued directory. Called with ws.mu held and the heap
// not empty.
DirNode* claim_front(WalkState& ws) {
    DirNode* node = ws.heap.front().node;
    heap_remove(ws, node);
    node->state = NodeState::claimed;
    return node;
}

// Takes ws.mu for lock (a std::unique_lock on it, not owning it). The lock
// is held for a fraction of a microsecond at a time, so a thread that finds
// it taken tries again for a while before it sleeps: sleeping at once, each
// was woken a few microseconds later, and those sleeps and wake-ups were
// nine in ten of the walk's context switches.
void take(std::unique_lock<std::mutex>& lock) {
    for (int i = 0; i < 100; ++i) {
        if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
}

std::unique_lock<std::mutex> take_shared(WalkState& ws) {
    std::unique_lock<std::mutex> lock(ws.mu, std::defer_lock);
    take(lock);
    return lock;
}

// Who is to be woken once ws.mu is released: waking while holding it made
// the woken wait for the lock at once, and every other thread with them.
struct Wake {
    unsigned readers = 0;
    bool consumer = false;
};

void wake(WalkState& ws, const Wake& w) {
    for (unsigned i = 0; i < w.readers; ++i) ws.work_cv.notify_one();
    if (w.consumer) ws.consumer_cv.notify_one();
}

// Wakes whoever w names with lock released for the while. Mostly nobody:
// the lock is then kept, since taking it once more after each directory
// was what readers waited for most.
void wake_unlocked(WalkState& ws, const Wake& w, std::unique_lock<std::mutex>& lock) {
    if (w.readers == 0 && !w.consumer) return;
    lock.unlock();
    wake(ws, w);
    take(lock);
}

// Adds a chunk read from node to the ones the consumer may take, and its
// subdirectories to the heap, waking a reader for each while there are
// idle ones. Called with ws.mu held. taken: the consumer takes the chunk at
// once, so it does not count as read ahead when deciding whether readers
// have work. finished: the chunk is the listing's last.
void hand_over(WalkState& ws, DirNode* node, Chunk* chunk, bool finished, bool taken, Wake& w) {
    size_t ahead_before = ws.read_ahead.load();
    if (chunk) {
        // Counted before the consumer can see it, so that its subtraction
        // never passes below zero.
        ws.read_ahead += chunk->item_count;
        for (uint32_t i = 0; i < chunk->child_count; ++i) {
            DirNode* child = &chunk->children()[i];
            if (child->state != NodeState::pending) continue;
            heap_push(ws, child);
            if (w.readers < ws.idle_readers &&
                (taken ? ws.heap.size() > 1 || ahead_before > 0 : work_for_readers(ws))) {
                // Wake only as many readers as there is new work: with many
                // threads, waking everyone for every directory costs more
                // than the reading.
                ++w.readers;
            }
        }
    }
    if (chunk || finished) {
        std::lock_guard<std::mutex> chunks(node->chunk_mu);
        if (chunk) {
            if (node->last_chunk)
                node->last_chunk->next = chunk;
            else
                node->first_chunk = chunk;
            node->last_chunk = chunk;
        }
        if (finished) node->finished = true;
    }
    if (ws.consumer_waiting) w.consumer = true;
}

// Hands a chunk just read to the consumer and its subdirectories to the
// readers, and settles node's state after the step. Called with ws.mu held.
void publish(WalkState& ws, DirNode* node, Chunk* chunk, Step step, Wake& w, bool taken = false) {
    if (step == Step::done) node->state = NodeState::done;
    hand_over(ws, node, chunk, step == Step::done, taken, w);
    if (step == Step::more) {
        node->state = NodeState::parked;
        heap_push(ws, node);
        if (w.readers < ws.idle_readers && work_for_readers(ws)) ++w.readers;
    } else if (step == Step::no_descriptor) {
        node->state = node->started ? NodeState::parked : NodeState::pending;
        heap_push(ws, node);
    }
}

void reader_loop(WalkState& ws, BlockReturns* returns) {
    Scratch scratch;
    scratch.returns = returns;
    DiskProbe probe;
    std::unique_lock<std::mutex> lock = take_shared(ws);
    for (;;) {
        while (!ws.stop && !work_for_readers(ws)) {
            if (returns->head.load(std::memory_order_relaxed)) {
                // What came back is freed before sleeping, not held for the while.
                lock.unlock();
                free_returned(*returns);
                take(lock);
                continue;
            }
            if (ws.read_ahead.load() >= ws.read_ahead_cap) {
                // Asked before looking once more, so that the consumer,
                // which lowers the count without the lock, either sees the
                // request or its room is seen here.
                ws.room_wanted.store(true);
                if (work_for_readers(ws)) break;
            }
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
            free_returned(*returns);
            Chunk* chunk = nullptr;
            probe.start(ws);
            Step step;
            try {
                step = read_step(ws, node, scratch, &chunk, true);
            } catch (const std::bad_alloc&) {
                // Out of memory in this thread (its allocator arena or the
                // chunk itself): the walk is abandoned and done again by the
                // consumer alone, which needs the least.
                lock.lock();
                ws.failed = true;
                ws.stop = true;
                ws.work_cv.notify_all();
                ws.consumer_cv.notify_one();
                return;
            }
            probe.finish(ws);
            Wake w;
            take(lock);
            if (step == Step::more && ws.read_ahead.load() + (chunk ? chunk->item_count : 0) < ws.read_ahead_cap &&
                !ws.stop) {
                // Go on with the same listing: hand the chunk over, keep the claim.
                hand_over(ws, node, chunk, false, false, w);
                wake_unlocked(ws, w, lock);
                continue;
            }
            publish(ws, node, chunk, step, w);
            wake_unlocked(ws, w, lock);
            if (step == Step::no_descriptor) {
                // Out of descriptors: leave the directory to whoever comes
                // after a descriptor has been given back.
                ws.work_cv.wait_for(lock, std::chrono::milliseconds(2));
            }
            break;
        }
    }
}

// Takes the first chunk of node that is ready, without the readers' lock.
// *finished: none is ready and none will come.
Chunk* take_ready(WalkState& ws, DirNode* node, bool* finished) {
    Chunk* chunk;
    {
        std::lock_guard<std::mutex> chunks(node->chunk_mu);
        chunk = node->first_chunk;
        *finished = !chunk && node->finished;
        if (!chunk) return nullptr;
        node->first_chunk = chunk->next;
        if (!node->first_chunk) node->last_chunk = nullptr;
    }
    chunk->next = nullptr;
    size_t ahead = ws.read_ahead.fetch_sub(chunk->item_count) - chunk->item_count;
    if (ahead < room_mark(ws) && ws.room_wanted.load()) {
        {
            std::lock_guard<std::mutex> lock(ws.mu);
            ws.room_wanted.store(false);
        }
        ws.work_cv.notify_all();
    }
    return chunk;
}

// Returns the next chunk of node's listing for the consumer, nullptr at its
// end. The consumer reads node itself when no reader has claimed it, which
// also keeps the walk going when the read-ahead is full; while a reader has
// it, the consumer reads the next directories in line instead of sitting
// idle. While it waits, the progress hook stays on schedule (directory is
// node's path); nullptr also when the hook asked to stop.
Chunk* next_chunk(WalkState& ws, DirNode* node, Scratch& scratch, DiskProbe& probe, WalkPace& pace,
                  const std::string& directory) {
    int starved = 0;
    for (;;) {
        bool finished = false;
        if (Chunk* chunk = take_ready(ws, node, &finished)) return chunk;
        if (finished) return nullptr;
        std::unique_lock<std::mutex> lock = take_shared(ws);
        if (ws.failed) throw std::bad_alloc();
        {
            // Chunks are handed over with ws.mu held: what is not here now
            // comes with a wake-up.
            std::lock_guard<std::mutex> chunks(node->chunk_mu);
            if (node->first_chunk || node->finished) continue;
        }
        if (ws.room_wanted.load() && ws.read_ahead.load() < ws.read_ahead_cap) {
            ws.room_wanted.store(false);
            ws.work_cv.notify_all();
        }
        DirNode* target = nullptr;
        if (node->state == NodeState::pending || node->state == NodeState::parked) {
            heap_remove(ws, node);
            node->state = NodeState::claimed;
            target = node;
        } else if (!ws.heap.empty() && ws.read_ahead.load() < ws.read_ahead_cap) {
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
                if (pace.report_if_due(directory)) return nullptr;
            }
            continue;
        }
        lock.unlock();
        Chunk* chunk = nullptr;
        bool may_wait = consumer_may_wait(ws, target == node, starved);
        probe.start(ws);
        Step step = read_step(ws, target, scratch, &chunk, may_wait);
        probe.finish(ws);
        Wake w;
        take(lock);
        publish(ws, target, chunk, step, w, target == node);
        w.consumer = false;
        if (step == Step::no_descriptor) {
            if (target == node) ++starved;
            ws.consumer_waiting = true;
            ws.consumer_cv.wait_for(lock, std::chrono::milliseconds(1));
            ws.consumer_waiting = false;
        }
        lock.unlock();
        wake(ws, w);
    }
}

// ---------------------------------------------------------------- 2. consumer

struct Frame {
    DirNode* node;
    Chunk* chunk;  // taken from the node, freed when passed
    uint32_t next;  // in the chunk's items, or in its others when skimming
    size_t path_length;  // of the directory's path in the consumer's path buffer
    bool fresh = true;   // the chunk is not begun yet
    bool skim = false;   // its plain files are counted, only its others are walked
};

// What the consumer holds while it walks the chunks in depth-first order.
// One buffer holds the path of the current directory; it grows and shrinks
// with the stack, so entering a directory allocates nothing.
struct Consumer {
    WalkState& ws;
    WalkPace& pace;
    ScanTally& tally;
    ScanRanking ranking;
    ScanDirRanking dirs;
    ScanSeen seen;
    Scratch scratch;
    DiskProbe probe;
    std::string path;
    std::vector<Frame> stack;

    ScanTreeBuilder* tree;  // null unless the tree of sizes is kept
    ScanNcduExport* exporter;  // null unless the walk is exported

    Consumer(WalkState& state, WalkPace& walk_pace, ScanTally& walk_tally)
        : ws(state), pace(walk_pace), tally(walk_tally), ranking(walk_tally), dirs(walk_tally), tree(walk_tally.tree),
          exporter(walk_tally.exporter) {
        if (walk_tally.scope) seen = walk_tally.scope->seen;
    }
};

// A regular file of the directory on top of the stack.
void consume_file(Consumer& c, const Item& item, const char* name, uint32_t position) {
    // Every name of a file goes to the export, marked, so that its readers
    // count the file once as the walk does.
    if (c.exporter && item.kind == kItemFileOnce)
        c.exporter->file(name, item.name_length, item.size, item.on_disk, item.mtime, item.device, item.inode,
                         item.links > 0 ? item.links : 1);
    if (item.kind == kItemFileOnce && !c.seen.first_file(item.device, item.inode)) return;
    // The plain files went to the tree with their chunk (tree_take_files).
    if (c.tree && item.kind == kItemFileOnce)
        c.tree->file(name, item.name_length, item.size, item.on_disk, item.mtime, item.device, item.inode,
                     static_cast<uint8_t>(kTreeFileOnce | ((item.flags & kItemLink) ? kTreeFileLink : 0)),
                     c.tree->seq_at(position));
    if (c.tally.types && item.kind == kItemFileOnce) c.tally.types->add(name, item.name_length, item.size, item.on_disk);
    const int64_t measure = c.ranking.offer(item.size, item.on_disk, item.mtime, [&] {
        std::string file;
        file.reserve(c.path.size() + 1 + item.name_length);
        file += c.path;
        file += '/';
        file.append(name, item.name_length);
        return file;
    });
    c.dirs.add_file(measure, item.mtime);
}

void consume_unreadable(Consumer& c, const Item& item, const char* name) {
    if (c.tree) c.tree->unreadable(static_cast<int>(item.size));
    if (c.exporter) c.exporter->unreadable(name, item.name_length);
    scan_note_unreadable(c.tally, c.path + "/" + std::string(name, item.name_length), static_cast<int>(item.size));
}

void consume_excluded(Consumer& c, const Item& item, const char* name) {
    if (c.tree) c.tree->excluded(name, item.name_length);
    if (c.exporter) c.exporter->excluded(name, item.name_length, item.links != 0);
}

// Gives the tree the plain files of a chunk all at once, whether the
// ranking passes over them or not: counted they are in any case.
void tree_take_files(ScanTreeBuilder& tree, const Chunk& chunk) {
    tree.chunk_begin(chunk.item_count);
    if (!chunk.has_files()) return;
    for (uint32_t i = 0; i < chunk.item_count; ++i) {
        const Item& item = chunk.items[i];
        if (item.kind == kItemFile)
            tree.file(chunk.names + item.name_offset, item.name_length, item.size, item.on_disk, item.mtime,
                      item.device, item.inode, 0, tree.seq_at(i));
    }
}

// Likewise for the export. A chunk's entries keep their listing order in
// the file: the files here, its other entries as the walk meets them.
void export_files(ScanNcduExport& exporter, const Chunk& chunk) {
    if (!chunk.has_files()) return;
    for (uint32_t i = 0; i < chunk.item_count; ++i) {
        const Item& item = chunk.items[i];
        if (item.kind == kItemFile)
            exporter.file(chunk.names + item.name_offset, item.name_length, item.size, item.on_disk, item.mtime,
                          item.device, item.inode, 0);
    }
}

// Totals the plain files of a chunk by type, whether the ranking passes
// over them or not.
void types_take_files(ScanTypeCounter& types, const Chunk& chunk) {
    if (!chunk.has_files()) return;
    for (uint32_t i = 0; i < chunk.item_count; ++i) {
        const Item& item = chunk.items[i];
        if (item.kind == kItemFile)
            types.add(chunk.names + item.name_offset, item.name_length, item.size, item.on_disk);
    }
}

// Begins the chunk of the directory on top of the stack. Where none of its
// plain files can take a place in the ranking, since the weakest kept is at
// least as large as the largest of them and the weakest only grows, they
// are counted at once and the walk goes on with its other entries alone:
// once the ranking has filled, nearly every chunk is passed so.
void begin_chunk(Consumer& c, Frame& frame) {
    frame.fresh = false;
    if (c.tree) tree_take_files(*c.tree, *frame.chunk);
    if (c.exporter) export_files(*c.exporter, *frame.chunk);
    if (c.tally.types) types_take_files(*c.tally.types, *frame.chunk);
    if (!frame.chunk->has_files()) return;
    const ChunkFiles& files = *frame.chunk->files();
    const bool on_disk = c.tally.on_disk;
    if (!c.ranking.drops(on_disk ? files.largest_on_disk : files.largest)) return;
    frame.skim = true;
    const uint32_t count = frame.chunk->file_count();
    c.ranking.count_files(count, files.bytes, files.on_disk);
    c.dirs.add_files(on_disk ? files.on_disk : files.bytes, count, files.newest);
    c.pace.steps(count, count, c.path);  // a stop is seen before the next entry
}

// A subdirectory of the directory on top of the stack: entered at once,
// depth first, unless it is a link's target met before.
void consume_directory(Consumer& c, const Item& item, const char* name) {
    DirNode* child = item.child;
    const bool link = child->state == NodeState::deferred;
    if (child->state == NodeState::deferred) {
        // A link out of the tree: its target once per scan.
        if (!c.seen.first_dir(child->device, child->inode)) return;
        std::lock_guard<std::mutex> lock(c.ws.mu);
        child->state = NodeState::pending;
        heap_push(c.ws, child);
    } else if (child->outside) {
        c.seen.first_dir(child->device, child->inode);
    }
    const size_t parent_length = c.path.size();
    c.path += '/';
    c.path.append(name, item.name_length);
    Chunk* child_chunk = next_chunk(c.ws, child, c.scratch, c.probe, c.pace, c.path);
    if (!child_chunk && child->open_error != 0) scan_note_unreadable(c.tally, c.path, child->open_error);
    if (c.tree) {
        c.tree->enter(name, item.name_length, child->device, child->inode, link, child->outside);
        if (!child_chunk && child->open_error != 0) c.tree->read_error(child->open_error);
    }
    if (c.exporter) {
        c.exporter->enter(name, item.name_length, child->device);
        if (!child_chunk && child->open_error != 0) c.exporter->read_error();
    }
    c.stack.push_back(Frame{child, child_chunk, 0, c.path.size()});
    c.dirs.enter(c.path.data() + parent_length, c.path.size() - parent_length);
}

// A walk the pace stops leaves the chunks still held by the stack in
// unfinished, deepest first, for the caller to free once no reader can
// touch the directories inside them. start_readers(false) starts the
// readers, start_readers(true) the ones kept for a walk waiting on the disk.
// A walk that runs out of memory, in the consumer or in a reader, leaves
// its chunks likewise and returns false.
template <typename StartReaders>
bool consume(WalkState& ws, DirNode* root, const std::string& dir, WalkPace& pace, ScanTally& tally,
             std::vector<Chunk*>& unfinished, StartReaders&& start_readers) {
    Consumer c(ws, pace, tally);
    {
        std::lock_guard<std::mutex> lock(ws.mu);
        heap_push(ws, root);
    }
    Chunk* first = nullptr;
    try {
        first = next_chunk(ws, root, c.scratch, c.probe, pace, dir);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!first && root->open_error != 0) scan_note_unreadable(tally, dir, root->open_error);
    // Threads are started only when there is more than one directory to
    // read: a text that names nothing, or a small flat directory, costs none.
    bool started = (first && first->child_count > 0) || root->state != NodeState::done;
    if (started) start_readers(false);
    bool disk_readers = false;
    c.path = dir;
    c.stack.push_back(Frame{root, first, 0, c.path.size()});
    c.dirs.enter(c.path);
    if (c.tree) {
        c.tree->enter(dir.data(), dir.size(), root->device, root->inode, false, root->outside);
        if (!first && root->open_error != 0) c.tree->read_error(root->open_error);
    }
    if (c.exporter) {
        c.exporter->enter(dir.data(), dir.size(), root->device);
        if (!first && root->open_error != 0) c.exporter->read_error();
    }
    try {
        while (!c.stack.empty()) {
            if (pace.stopped()) {
                for (size_t i = c.stack.size(); i-- > 0;)
                    if (c.stack[i].chunk) unfinished.push_back(c.stack[i].chunk);
                c.dirs.finish();
                return true;
            }
            Frame& frame = c.stack.back();
            if (!frame.chunk) {
                // A listing that failed part-way: what it gave is counted,
                // and the directory is said to be unreadable besides. (The
                // export has written the directory's header by now, so it
                // is not marked there.)
                if (const int error = frame.node->list_error) {
                    scan_note_unreadable(c.tally, c.path, error);
                    if (c.tree) c.tree->read_error(error);
                }
                c.dirs.leave();
                if (c.tree) c.tree->leave();
                if (c.exporter) c.exporter->leave();
                c.stack.pop_back();
                if (!c.stack.empty()) c.path.resize(c.stack.back().path_length);
                continue;
            }
            if (frame.fresh) begin_chunk(c, frame);
            if (frame.next == (frame.skim ? frame.chunk->other_count : frame.chunk->item_count)) {
                if (started && !disk_readers && ws.disk_bound.load(std::memory_order_relaxed)) {
                    disk_readers = true;
                    start_readers(true);
                }
                pass_chunk(frame.chunk);
                frame.chunk = nullptr;  // should the next one not come, nothing is freed twice
                frame.chunk = next_chunk(ws, frame.node, c.scratch, c.probe, pace, c.path);
                frame.next = 0;
                frame.fresh = true;
                frame.skim = false;
                continue;
            }
            const Chunk* chunk = frame.chunk;
            const uint32_t position = frame.skim ? chunk->others()[frame.next] : frame.next;
            ++frame.next;
            const Item& item = chunk->items[position];
            const char* name = chunk->names + item.name_offset;
            if (pace.step(item.kind == kItemFile || item.kind == kItemFileOnce, c.path)) continue;
            if (item.kind == kItemDirectory)
                consume_directory(c, item, name);  // frame is invalid from here
            else if (item.kind == kItemUnreadable)
                consume_unreadable(c, item, name);
            else if (item.kind == kItemExcluded)
                consume_excluded(c, item, name);  // listed only for the tree and the export
            else
                consume_file(c, item, name, position);
        }
        c.dirs.finish();
    } catch (const std::bad_alloc&) {
        for (size_t i = c.stack.size(); i-- > 0;)
            if (c.stack[i].chunk) unfinished.push_back(c.stack[i].chunk);
        return false;
    }
    return true;
}

// One thread per core: every core added up to the 15 measured in bench/
// made the scan faster. Past 16 the one queue all threads share is likely
// to become the limit, so more are not started unless asked for.
unsigned thread_count(unsigned asked) {
    if (asked > 0) return asked;
    // The cores the process may use, not all the machine has: under taskset
    // or in a container of two cores, fifteen readers would only take turns.
    return std::min(tsl_platform_usable_cores(), 16u);
}

// The threads of a walk left to choose its own once its readers wait on the
// disk: with the cache cold, 64 readers of the bare walk took a quarter less
// time than 15, since the disk is given more requests at once.
const unsigned kDiskThreads = 64;

// The reader threads of one walk. The consumer reads too, so one thread
// means no reader threads at all, and a thread that cannot be started only
// leaves fewer readers. A test can make thread starts fail after the first
// few (see scan_options_test).
void start_readers(WalkState& ws, unsigned threads, long start_limit, std::vector<std::thread>& readers) {
    for (unsigned i = static_cast<unsigned>(readers.size()) + 1; i < threads; ++i) {
        try {
            if (start_limit >= 0 && i - 1 >= static_cast<unsigned long>(start_limit))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            readers.emplace_back(reader_loop, std::ref(ws), &ws.returns[i - 1]);
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

}  // namespace

}  // namespace scan_walk

namespace scan_walk {
namespace {

// One walk with up to threads threads, more once it waits on the disk when
// adaptive. False in *complete when the pace stopped it; false returned when
// memory ran out, with tally unusable.
bool walk_with(const std::string& dir, const ScanOptions& options, unsigned threads, bool adaptive,
               ScanTally& tally, bool* complete) {
    *complete = true;
    WalkState ws;
    ws.read_ahead_cap = options.read_ahead;
    if (!options.exclude.empty()) ws.rules.exclude = &options.exclude;
    ws.rules.one_file_system = options.one_file_system;
    ws.keep_tree = tally.tree != nullptr || tally.exporter != nullptr;
    ws.measure_space = options.on_disk || options.space_wanted;
    ws.on_disk = options.on_disk;
    std::unique_ptr<DirNode> root(new DirNode);
    root->name = dir.c_str();
    root->name_length = static_cast<uint32_t>(dir.size());
    if (tally.scope) {
        // One folder of a scan, walked as the whole scan walked it.
        ws.relative_base = tally.scope->relative_base;
        ws.rules.root_real = tally.scope->root_real;
        root->outside = tally.scope->outside;
    }
    ws.adaptive = adaptive;
    unsigned allowed = prepare(ws, root.get(), ws.adaptive ? std::max(threads, kDiskThreads) : threads);
    if (allowed == 0) return true;
    threads = std::min(threads, allowed);
    ws.returns.reset(new BlockReturns[allowed]);
    std::vector<std::thread> readers;
    WalkPace pace(options, tally);
    std::vector<Chunk*> unfinished;
    const bool enough_memory = consume(ws, root.get(), dir, pace, tally, unfinished, [&](bool disk) {
        // After a failed start no more are tried.
        if (!disk || readers.size() + 1 == threads)
            start_readers(ws, disk ? allowed : threads, options.test_thread_limit, readers);
    });
    {
        std::lock_guard<std::mutex> lock(ws.mu);
        ws.stop = true;
    }
    ws.work_cv.notify_all();
    for (std::thread& reader : readers) reader.join();
    for (Chunk* chunk : unfinished) free_chunk(chunk);
    for (unsigned i = 0; i < allowed; ++i) free_returned(ws.returns[i]);
    // The root's descriptor or handle goes with the root node.
    *complete = !pace.stopped();
    return enough_memory && !ws.failed;
}

}  // namespace
}  // namespace scan_walk

bool walk_adapts(const ScanOptions& options) { return options.threads == 0 && scan_walk::thread_clock_tells_waits(); }

bool walk(const std::string& dir, const ScanOptions& options, ScanTally& tally) {
    using namespace scan_walk;
    unsigned threads = thread_count(options.threads);
    const ScanTally fresh = tally;
    bool complete = true;
    const bool adaptive = walk_adapts(options);
    if (walk_with(dir, options, threads, adaptive, tally, &complete)) return complete;
    if (threads == 1 && !adaptive) throw std::bad_alloc();
    // Memory ran out with readers (their stacks and allocator arenas take
    // address space the consumer alone does not need): the walk is done
    // again from the start by the consumer alone, so the report is the
    // same. Out of memory then too, the scan cannot be made.
    tally = fresh;
    if (tally.tree) tally.tree->reset();
    if (tally.exporter) tally.exporter->abandon();
    if (!walk_with(dir, options, 1, false, tally, &complete)) throw std::bad_alloc();
    return complete;
}

// A child's key is its parent's key followed by this code: one byte below
// 128, two below 16384, five above, the first byte telling which.
void scan_append_order_key(std::string* key, size_t position) {
    uint8_t code[scan_walk::kKeyBytes];
    uint8_t length = 0;
    scan_walk::append_code(code, &length, position);
    key->append(reinterpret_cast<const char*>(code), length);
}
