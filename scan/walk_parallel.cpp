// The parallel walk: directories are read and their entries' statuses
// queried by a few reader threads ahead of one consumer, which applies the
// ranking in exactly the depth-first order of a plain recursive walk. The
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
#include "scan/walk.h"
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
        if (ws.failed) throw std::bad_alloc();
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
        bool may_wait = consumer_may_wait(ws, target == node, starved);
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

// ---------------------------------------------------------------- 2. consumer

struct Frame {
    DirNode* node;
    Chunk* chunk;  // taken from the node, freed when passed
    uint32_t next;
    size_t path_length;  // of the directory's path in the consumer's path buffer
};

// What the consumer holds while it walks the chunks in depth-first order.
// One buffer holds the path of the current directory; it grows and shrinks
// with the stack, so entering a directory allocates nothing.
struct Consumer {
    WalkState& ws;
    WalkPace& pace;
    ScanRanking ranking;
    ScanDirRanking dirs;
    ScanSeen seen;
    Scratch scratch;
    std::string path;
    std::vector<Frame> stack;

    Consumer(WalkState& state, WalkPace& walk_pace, ScanTally& tally)
        : ws(state), pace(walk_pace), ranking(tally), dirs(tally) {}
};

// A regular file of the directory on top of the stack.
void consume_file(Consumer& c, const Item& item, const char* name) {
    if (item.kind == kItemFileOnce && !c.seen.first_file(item.device, item.inode)) return;
    c.ranking.offer(item.size, item.mtime, [&] {
        std::string file;
        file.reserve(c.path.size() + 1 + item.name_length);
        file += c.path;
        file += '/';
        file.append(name, item.name_length);
        return file;
    });
    c.dirs.add_file(item.size);
}

// A subdirectory of the directory on top of the stack: entered at once,
// depth first, unless it is a link's target met before.
void consume_directory(Consumer& c, const Item& item, const char* name) {
    DirNode* child = item.child;
    if (child->state == NodeState::deferred) {
        // A link out of the tree: its target once per scan.
        if (!c.seen.first_dir(child->device, child->inode)) return;
        std::lock_guard<std::mutex> lock(c.ws.mu);
        child->state = NodeState::pending;
        heap_push(c.ws, child);
    } else if (child->outside) {
        c.seen.first_dir(child->device, child->inode);
    }
    c.path += '/';
    c.path.append(name, item.name_length);
    Chunk* child_chunk = next_chunk(c.ws, child, c.scratch, c.pace, c.path);
    c.stack.push_back(Frame{child, child_chunk, 0, c.path.size()});
    c.dirs.enter();
}

// One step of the depth-first walk over the chunks: leave a directory,
// take its next chunk, or pass one entry.
void consume_step(Consumer& c) {
    WalkState& ws = c.ws;
    WalkPace& pace = c.pace;
    Frame& frame = c.stack.back();
    if (!frame.chunk) {
        c.dirs.leave([&] { return c.path; });  // path is still the frame's
        c.stack.pop_back();
        if (!c.stack.empty()) c.path.resize(c.stack.back().path_length);
        return;
    }
    if (frame.next == frame.chunk->item_count) {
        free_chunk(frame.chunk);
        frame.chunk = nullptr;  // should the next one not come, nothing is freed twice
        frame.chunk = next_chunk(ws, frame.node, c.scratch, pace, c.path);
        frame.next = 0;
        return;
    }
    const Chunk* chunk = frame.chunk;
    const Item& item = chunk->items[frame.next++];
    const char* name = chunk->names + item.name_offset;
    if (pace.step(item.kind != kItemDirectory, c.path)) return;
    if (item.kind != kItemDirectory)
        consume_file(c, item, name);
    else
        consume_directory(c, item, name);  // frame is invalid from here
}

// A walk the pace stops leaves the chunks still held by the stack in
// unfinished, deepest first, for the caller to free once no reader can
// touch the directories inside them. A walk that runs out of memory, in the
// consumer or in a reader, does the same and returns false.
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
        first = next_chunk(ws, root, c.scratch, pace, dir);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Threads are started only when there is more than one directory to
    // read: a text that names nothing, or a small flat directory, costs none.
    if ((first && first->child_count > 0) || root->state != NodeState::done) start_readers();
    c.path = dir;
    c.stack.push_back(Frame{root, first, 0, c.path.size()});
    c.dirs.enter();
    bool failed = false;
    while (!c.stack.empty()) {
        if (pace.stopped() || failed) {
            for (size_t i = c.stack.size(); i-- > 0;)
                if (c.stack[i].chunk) unfinished.push_back(c.stack[i].chunk);
            return !failed;
        }
        try {
            consume_step(c);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    }
    return true;
}

// One thread per core: every core added up to the 15 measured in bench/
// made the scan faster. Past 16 the one queue all threads share is likely
// to become the limit, so more are not started unless asked for.
unsigned thread_count(unsigned asked) {
    if (asked > 0) return asked;
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 4 : std::min(cores, 16u);
}

// The reader threads of one walk. The consumer reads too, so one thread
// means no reader threads at all, and a thread that cannot be started only
// leaves fewer readers. A test can make thread starts fail after the first
// few (see scan_options_test).
void start_readers(WalkState& ws, unsigned threads, long start_limit, std::vector<std::thread>& readers) {
    for (unsigned i = 1; i < threads; ++i) {
        try {
            if (start_limit >= 0 && i - 1 >= static_cast<unsigned long>(start_limit))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            readers.emplace_back(reader_loop, std::ref(ws));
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

// One walk with up to threads threads. False in *complete when the pace
// stopped it; false returned when memory ran out, with tally unusable.
bool walk_with(const std::string& dir, const ScanOptions& options, unsigned threads, ScanTally& tally,
               bool* complete) {
    *complete = true;
    WalkState ws;
    ws.read_ahead_cap = options.read_ahead;
    std::unique_ptr<DirNode> root(new DirNode);
    root->name = dir.c_str();
    root->name_length = static_cast<uint32_t>(dir.size());
    threads = prepare(ws, root.get(), threads);
    if (threads == 0) return true;
    std::vector<std::thread> readers;
    WalkPace pace(options, tally);
    std::vector<Chunk*> unfinished;
    const bool enough_memory = consume(ws, root.get(), dir, pace, tally, unfinished,
                                       [&] { start_readers(ws, threads, options.test_thread_limit, readers); });
    {
        std::lock_guard<std::mutex> lock(ws.mu);
        ws.stop = true;
    }
    ws.work_cv.notify_all();
    for (std::thread& reader : readers) reader.join();
    for (Chunk* chunk : unfinished) free_chunk(chunk);
    close_root(ws, root.get());
    *complete = !pace.stopped();
    return enough_memory && !ws.failed;
}

}  // namespace
}  // namespace scan_walk

bool walk(const std::string& dir, const ScanOptions& options, ScanTally& tally) {
    using namespace scan_walk;
    unsigned threads = thread_count(options.threads);
    const ScanTally fresh = tally;
    bool complete = true;
    if (walk_with(dir, options, threads, tally, &complete)) return complete;
    if (threads == 1) throw std::bad_alloc();
    // Memory ran out with readers (their stacks and allocator arenas take
    // address space the consumer alone does not need): the walk is done
    // again from the start by the consumer alone, so the report is the
    // same. Out of memory then too, the scan cannot be made.
    tally = fresh;
    if (!walk_with(dir, options, 1, tally, &complete)) throw std::bad_alloc();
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
