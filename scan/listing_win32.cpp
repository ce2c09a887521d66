// The Windows listing of the parallel walk, through platform/dir_listing.h:
// every directory is opened by its name inside its parent's open handle, so
// that a deep tree costs no more per level than a shallow one and a tree
// deeper than a path may be long is read whole; its absolute long path is
// kept for the status queries and for where a relative open is not to be
// had. The listing carries what the walk needs of most entries. (Under wine
// an open still costs time with the depth of its Linux path, which the wine
// server resolves whole, until that path passes 4,096 bytes.)
//
// Implementation note: the listing itself carries size, time, attributes,
// the space taken and the file ID, so a query is made only for reparse
// points (links), where the listing describes the link and the walk wants
// what it points to, and for the space of compressed and sparse files. A
// cloud placeholder is never opened. (Under wine a link to a file is listed
// as a plain file, so it cannot be told from one.)
#include "scan/walk_nodes.h"
#include "scan/walk_plain.h"
#include "platform/fs.h"
#include "platform/thread_clock.h"
#include "platform/utf.h"
#include "platform/wine.h"

#include <cerrno>
#include <string>
#include <vector>

namespace scan_walk {

namespace {

// Open directories held for children to be opened in. Handles are
// plentiful, but a wide tree read far ahead could hold one per directory:
// past this many, children are opened by their whole path instead.
constexpr int kHeldDirectories = 4096;

// Counted in the walk's state, which outlives every node and buffer that
// holds one.
std::shared_ptr<void> hold_directory(WalkState& ws, void* dir) {
    std::atomic<int>* held = &ws.listing.held_directories;
    held->fetch_add(1, std::memory_order_relaxed);
    return std::shared_ptr<void>(dir, [held](void* directory) {
        tsl_fs_dir_close(directory);
        held->fetch_sub(1, std::memory_order_relaxed);
    });
}

// The absolute long path of node, from the root's and the names below it:
// made for a query or an open by path alone, never kept.
std::wstring long_path_of(const DirNode* node) {
    std::vector<const DirNode*> chain;
    const DirNode* root = node;
    for (; root->parent; root = root->parent) chain.push_back(root);
    std::wstring path = root->listing.long_path;
    for (size_t i = chain.size(); i-- > 0;) {
        path += L'\\';
        path += fs_widen(std::string(chain[i]->name, chain[i]->name_length));
    }
    return path;
}

// An entry whose query failed (errno): counted in "unreadable" with its
// reason, beside whatever of it the listing let the walk count.
void add_unreadable(Scratch& scratch, const std::string& name) {
    add_item(scratch, name.data(), name.size(), kItemUnreadable, errno, 0, 0);
}

// The space a listed file takes: the listing's allocation, but for a
// compressed or sparse file, whose clusters in use are asked for where the
// walk measures the space. False (errno set) when that query failed; the
// allocation listed is kept then.
bool space_of(const WalkState& ws, const std::wstring& path, const TslFsEntry& listed, int64_t* bytes) {
    *bytes = listed.allocated;
    if (!listed.packed || !ws.measure_space) return true;
    int64_t packed = 0;
    if (!tsl_fs_allocated(path, true, &packed)) return false;
    *bytes = packed;
    return true;
}

// A reparse point of node: what it points to, by the rule for an entry.
void add_reparse(WalkState& ws, const DirNode* node, Scratch& scratch, ScanEntryFacts& entry,
                 const std::string& name, std::wstring child_path) {
    // A mount point or junction is a reparse point: the only way onto
    // another volume from inside a directory.
    TslFsStatus status;
    std::wstring real;
    if (!tsl_fs_status(child_path, &status)) return add_unreadable(scratch, name);
    if (!tsl_fs_real_path(child_path, &real)) return add_unreadable(scratch, name);
    if (status.kind != kTslFsFile && status.kind != kTslFsDirectory) return;
    const std::string real_text = fs_narrow(real);
    entry.link = true;
    entry.directory = status.kind == kTslFsDirectory;
    entry.device_known = true;
    entry.device = status.volume;
    entry.real = &real_text;
    const ScanVerdict verdict = verdict_of(ws, node, scratch, entry);
    if (verdict == ScanVerdict::leave_out) return;
    if (verdict == ScanVerdict::linked_directory) {
        Scratch::Subdir& sub = add_directory(scratch, node, entry, verdict, status.volume, status.index);
        sub.listing.volume = status.volume;
        return;
    }
    // The listing describes the link: the target's space is asked of it.
    int64_t on_disk = 0;
    if (ws.measure_space && !tsl_fs_allocated(child_path, false, &on_disk)) {
        on_disk = 0;
        add_unreadable(scratch, name);
    }
    add_file(scratch, entry, verdict, status.size, status.mtime, on_disk, status.volume, status.index);
}

// One entry of node's listing into the chunk being built. The listing tells
// size, time, kind, the space taken and the file ID, so a query is made
// only for a reparse point, where the listing describes the link and the
// walk wants what it points to, and for the space of a compressed or sparse
// file. Whatever the listing shows is counted: a query that fails keeps
// what the listing gave and is counted in "unreadable" beside it.
void add_entry(WalkState& ws, DirNode* node, Scratch& scratch, TslFsEntry& listed) {
    if (listed.name == L"." || listed.name == L"..") return;
    if (listed.kind != kTslFsFile && listed.kind != kTslFsDirectory && !listed.reparse) return;
    std::string name = fs_narrow(listed.name);
    const bool directory = listed.kind == kTslFsDirectory;
    ScanEntryFacts entry;
    entry.name = name.data();
    entry.length = name.size();
    entry.directory = directory;
    entry.link = listed.reparse;
    if (scan_excluded_by_name(ws.rules, name.data(), name.size(), scratch.relative, directory))
        return add_left_out(ws, scratch, entry);
    entry.link = false;  // told by what it points to
    entry.patterns_asked = true;
    // The whole path costs an allocation, so an entry gets one only when it
    // is queried by it or opened by it.
    auto path_of_child = [&] { return long_path_of(node) + L"\\" + listed.name; };
    if (listed.reparse) return add_reparse(ws, node, scratch, entry, name, path_of_child());
    // A cloud placeholder's folder is not entered: listing it would recall it.
    if (directory && listed.placeholder) return;
    // The listing carries no link count: every file with an ID is counted
    // once by it, under the first name the ordered walk meets, as natively a
    // file with more than one name is.
    const uint64_t volume = node->listing.volume;
    entry.other_names = !directory && listed.file_id != 0;
    // The verdict of a plain entry depends on nothing a status would add
    // (no other volume is reached but through a reparse point).
    const ScanVerdict verdict = verdict_of(ws, node, scratch, entry);
    if (verdict == ScanVerdict::leave_out) return add_left_out(ws, scratch, entry);
    if (!directory) {
        int64_t on_disk = 0;
        const bool measured = space_of(ws, listed.packed ? path_of_child() : std::wstring(), listed, &on_disk);
        if (verdict == ScanVerdict::file_once && listed.file_id != 0)
            add_file(scratch, entry, verdict, listed.size, listed.mtime, on_disk, volume, listed.file_id);
        else
            add_file(scratch, entry, ScanVerdict::file, listed.size, listed.mtime, on_disk, 0, 0);
        if (!measured) add_unreadable(scratch, name);
        return;
    }
    const bool identify = node->outside;
    Scratch::Subdir& sub = add_directory(scratch, node, entry, verdict, identify ? volume : 0,
                                         identify ? listed.file_id : 0);
    sub.listing.volume = volume;
    // A child deep enough that its whole path cannot be opened is opened
    // inside its parent alone.
    if (ws.listing.held_directories.load(std::memory_order_relaxed) < kHeldDirectories)
        sub.listing.parent_dir = node->listing.dir;
}

}  // namespace

Step read_step(WalkState& ws, DirNode* node, Scratch& scratch, Chunk** out, bool) {
    *out = nullptr;
    ListingDir& own = node->listing;
    if (!node->started) {
        node->started = true;
        // Inside the parent where it is held; by the whole path where it is
        // not, or where the system could not open the name inside it.
        void* dir = nullptr;
        if (own.parent_dir) {
            dir = tsl_fs_dir_open(own.parent_dir.get(), fs_widen(std::string(node->name, node->name_length)),
                                  std::wstring());
            if (!dir && errno == EIO) dir = tsl_fs_dir_open(nullptr, std::wstring(), long_path_of(node));
        } else {
            dir = tsl_fs_dir_open(nullptr, std::wstring(), long_path_of(node));
        }
        int error = errno;
        own.parent_dir.reset();
        if (dir) {
            own.dir = hold_directory(ws, dir);
            own.reading = tsl_fs_list_open_dir(dir);
            error = errno;
        }
        if (!own.reading) {
            own.dir.reset();
            node->open_error = error;
            return Step::done;
        }
        if (!node->parent) {
            std::wstring real;
            // A refresh of one folder judges links by the scanned root, set already.
            if (ws.rules.root_real.empty() && tsl_fs_real_path(own.long_path, &real))
                ws.rules.root_real = fs_narrow(real);
            TslFsStatus status;
            if (tsl_fs_status(own.long_path, &status)) {
                own.volume = status.volume;
                if (ws.rules.one_file_system) ws.rules.root_device = status.volume;
            }
        }
    }
    if (!own.reading) return Step::done;
    std::vector<TslFsEntry>& entries = scratch.listing.entries;
    entries.clear();
    scratch.clear();
    if (ws.rules.exclude && ws.rules.exclude->has_path_patterns()) scratch.relative = relative_path(ws, node);
    bool more = tsl_fs_list_read(own.reading, &entries, kChunkItems);
    for (TslFsEntry& entry : entries) add_entry(ws, node, scratch, entry);
    int counted = 0;
    *out = store_chunk(node, scratch, &counted);
    if (!more) {
        tsl_fs_list_close(own.reading);
        own.reading = nullptr;
        own.dir.reset();
    }
    return more ? Step::more : Step::done;
}

unsigned prepare(WalkState&, DirNode* root, unsigned threads) {
    if (!tsl_fs_full_path(fs_widen(std::string(root->name, root->name_length)), &root->listing.long_path)) return 0;
    return threads;
}

void close_listing(DirNode* node) {
    ListingDir& own = node->listing;
    if (own.reading) tsl_fs_list_close(own.reading);
    own.reading = nullptr;
    own.dir.reset();
    own.parent_dir.reset();
}

void adopt_subdir(DirNode& child, Scratch::Subdir& sub) {
    child.listing.parent_dir = std::move(sub.listing.parent_dir);
    child.listing.volume = sub.listing.volume;
}

bool consumer_may_wait(const WalkState&, bool, int) { return true; }

ThreadClock thread_clock() {
    const TslThreadClock now = tsl_thread_clock();
    ThreadClock clock;
    clock.cpu_ns = now.cpu_ns;
    clock.idle_ns = now.idle_ns;
    return clock;
}

// Wine serialises directory reads: more readers would not put more requests
// in flight (and its cycle counts do not advance, so the clock is too coarse).
bool thread_clock_tells_waits() { return !tsl_under_wine() && tsl_thread_clock_fine(); }

// ---------------------------------------------------------------- the plain walk's calls
//
// Every call names its directory or entry by the whole path in the text,
// through platform/fs.h, as the CRT's calls are made.

namespace {

// Reads the top level's listing: its names, and beside them what the
// listing tells of each, which is what a status would tell but for links.
bool list_names(PlainPath& path, int* error) {
    FsDirStream stream(path.text);
    if (!stream.is_open()) {
        *error = stream.open_error();
        return false;
    }
    std::vector<FsListed>& facts = path.top().dir.listed;
    std::string name;
    FsListed listed;
    while (stream.next(&name, &listed))
        if (name != "." && name != "..") {
            path.names.append(name.c_str(), name.size() + 1);
            facts.push_back(listed);
        }
    return true;
}

// What the listing told of the top level's entry being asked.
const FsListed& listed_entry(const PlainPath& path) {
    const PlainLevel& top = path.top();
    return top.dir.listed[top.taken - 1];
}

// Asked of the entry itself, not of its listing: a link, whose listing
// describes the link and not its target.
bool asked(const FsListed& listed) { return !listed.known || listed.link; }

}  // namespace

bool plain_open_root(PlainListing&, PlainPath& path, int* error) { return list_names(path, error); }

bool plain_open_top(PlainListing&, PlainPath& path, uint64_t, int* error) { return list_names(path, error); }

void plain_pop(PlainListing&, PlainPath& path, bool) { std::vector<FsListed>().swap(path.top().dir.listed); }

// The listing is the status here, so an entry no status query reaches (a
// name wine cannot map, a path past what the calls take) is counted all
// the same. Its device is its directory's: only a link leaves a volume.
// The listing tells no link count: links 0, so that every file is counted
// once by its file ID, as the parallel walk counts them.
bool plain_entry_status(PlainListing&, const PlainPath& path, const char*, FsStatus* status, uint64_t* mount) {
    *mount = 0;
    const FsListed& listed = listed_entry(path);
    if (asked(listed)) return fs_entry_status(path.text, status);
    *status = FsStatus();
    status->kind = listed.kind;
    status->size = listed.size;
    status->mtime = listed.mtime;
    status->on_disk = listed.on_disk;
    status->device = path.top().device;
    status->inode = listed.inode;
    status->links = listed.kind == FsKind::file && listed.inode != 0 ? 0 : 1;
    return true;
}

bool plain_real_path(PlainListing&, const PlainPath& path, const char*, std::string* real) {
    return fs_real_path(path.text, real);
}

// The listing's allocation, but for a link's target and for a compressed
// or sparse file, which are asked. A failed query of a listed file keeps
// the allocation listed and is counted as unreadable beside it; a link's
// is not counted (false with errno) when the ranking needs it.
bool plain_measure_space(PlainListing&, const PlainPath& path, const char*, bool needed, FsStatus* status,
                         bool* kept) {
    const FsListed& listed = listed_entry(path);
    *kept = !asked(listed);
    if (!asked(listed) && !listed.packed) return true;
    int64_t bytes = 0;
    if (fs_allocated(path.text, &bytes)) {
        status->on_disk = bytes;
        return true;
    }
    if (!asked(listed)) return false;
    status->on_disk = 0;
    return !needed;
}

// The identity from the listing; for a link a query of its own (the CRT's
// status has no inode).
bool plain_identity(PlainListing&, const PlainPath& path, const char*, const FsStatus&, uint64_t* device,
                    uint64_t* inode) {
    const FsListed& listed = listed_entry(path);
    if (!asked(listed) && listed.inode != 0) {
        *device = listed.device;
        *inode = listed.inode;
        return true;
    }
    return fs_identity(path.text, device, inode);
}

// No other volume is reached but through a reparse point, which the rule
// of once.h takes for a link. A cloud placeholder is not entered: listing
// it would recall it.
bool plain_enters(PlainListing&, const PlainPath& path, const char*, const FsStatus&, uint64_t) {
    return !listed_entry(path).placeholder;
}

void plain_close(PlainListing&, PlainPath&) {}

}  // namespace scan_walk
