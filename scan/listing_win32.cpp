// The Windows listing of both walks, through platform/dir_listing.h: every
// directory is opened by its name inside its parent's open handle, and
// every entry asked inside its directory's, so that a deep tree costs no
// more per level than a shallow one and a tree deeper than a path may be
// long is read whole; the root's absolute long path is kept for where a
// relative open is not to be had. The listing carries what the walk needs
// of most entries. (Under wine an open still costs the wine server time
// with the depth of its Linux path, until that path passes 4,096 bytes: a
// chain of 5,000 levels takes about a minute, as one of 10,000 does.)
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

// Whether a listed name can be opened at all. Wine lists a Linux name that
// holds a backslash as it is, and no call of the system can open it, since
// a backslash separates names: it is not to be taken for a missing entry,
// which the walk passes over without a word, but for an invalid one,
// counted as unreadable with its reason.
bool openable(const std::wstring& name) {
    if (name.find_first_of(L"\\/") == std::wstring::npos) return true;
    errno = EINVAL;
    return false;
}

// Asks an entry inside its open directory dir (at), or by its whole path
// (by_path, the path made by whole only then) where the directory is not
// held or the system refused the relative open. Opened inside its
// directory, an entry of any depth is reached by one short name.
template <typename Whole, typename At, typename ByPath>
bool ask_entry(void* dir, const std::wstring& name, Whole whole, At at, ByPath by_path) {
    if (!openable(name)) return false;
    if (dir) {
        if (at(dir, name)) return true;
        if (errno != EIO) return false;
    }
    return by_path(whole());
}

// The space a listed file takes: the listing's allocation, but for a
// compressed or sparse file, whose clusters in use are asked for where the
// walk measures the space. False (errno set) when that query failed; the
// allocation listed is kept then.
template <typename Whole>
bool space_of(const WalkState& ws, void* dir, const TslFsEntry& listed, Whole whole, int64_t* bytes) {
    *bytes = listed.allocated;
    if (!listed.packed || !ws.measure_space) return true;
    int64_t packed = 0;
    if (!ask_entry(
            dir, listed.name, whole, [&](void* in, const std::wstring& name) { return tsl_fs_allocated_at(in, name, true, &packed); },
            [&](const std::wstring& path) { return tsl_fs_allocated(path, true, &packed); }))
        return false;
    *bytes = packed;
    return true;
}

// A reparse point of node: what it points to, by the rule for an entry.
template <typename Whole>
void add_reparse(WalkState& ws, const DirNode* node, Scratch& scratch, ScanEntryFacts& entry,
                 const std::string& name, const std::wstring& wide_name, Whole whole) {
    // A mount point or junction is a reparse point: the only way onto
    // another volume from inside a directory.
    void* dir = node->listing.dir.get();
    TslFsStatus status;
    std::wstring real;
    if (!ask_entry(
            dir, wide_name, whole, [&](void* in, const std::wstring& n) { return tsl_fs_status_at(in, n, &status); },
            [&](const std::wstring& path) { return tsl_fs_status(path, &status); }))
        return add_unreadable(scratch, name);
    if (!ask_entry(
            dir, wide_name, whole, [&](void* in, const std::wstring& n) { return tsl_fs_real_path_at(in, n, &real); },
            [&](const std::wstring& path) { return tsl_fs_real_path(path, &real); }))
        return add_unreadable(scratch, name);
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
    if (ws.measure_space &&
        !ask_entry(
            dir, wide_name, whole,
            [&](void* in, const std::wstring& n) { return tsl_fs_allocated_at(in, n, false, &on_disk); },
            [&](const std::wstring& path) { return tsl_fs_allocated(path, false, &on_disk); })) {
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
    // The whole path costs an allocation and, under wine, time with the
    // depth, so an entry gets one only where it cannot be asked inside its
    // directory.
    auto path_of_child = [&] { return long_path_of(node) + L"\\" + listed.name; };
    if (listed.reparse) return add_reparse(ws, node, scratch, entry, name, listed.name, path_of_child);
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
        const bool measured = space_of(ws, node->listing.dir.get(), listed, path_of_child, &on_disk);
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
        const std::wstring name = node->parent ? fs_widen(std::string(node->name, node->name_length)) : std::wstring();
        if (!node->parent || openable(name)) {
            if (own.parent_dir) dir = tsl_fs_dir_open(own.parent_dir.get(), name, std::wstring());
            if (!dir && (!own.parent_dir || errno == EIO))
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
    if (!more) node->list_error = tsl_fs_list_error(own.reading);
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
// As in the parallel walk, every directory is opened inside its parent's
// open handle and every entry asked inside its directory's, so that a
// chain of any depth is read whole and no open walks the whole path; a
// whole path is made only where the system refuses a relative open.

namespace {

// The deepest levels keep their directories open, and above them every
// kCheckpoint-th level: a level that gave its handle back is opened again,
// when the walk comes back to it, inside the nearest one that kept it, by
// one open of its names below that. A chain of 100,000 levels holds about
// 1,600 handles, and no open names more than 64 levels.
constexpr size_t kWindow = 64;
constexpr size_t kCheckpoint = 64;

void hold(PlainListing& listing, PlainLevel& level, void* handle) {
    level.dir.handle = handle;
    ++listing.held;
}

void release(PlainListing& listing, PlainLevel& level) {
    if (!level.dir.handle) return;
    tsl_fs_dir_close(level.dir.handle);
    level.dir.handle = nullptr;
    --listing.held;
}

// Gives back the handle of the level that has just left the deepest few,
// unless it is one that keeps its own.
void trim(PlainListing& listing, PlainPath& path) {
    const size_t deepest = path.levels.size() - 1;
    if (deepest <= kWindow) return;
    const size_t leaving = deepest - kWindow;
    if (leaving % kCheckpoint != 0) release(listing, path.levels[leaving]);
}

// Gives back every handle but the root's and the one of level keep, when
// the process has run out of them.
void release_all_but(PlainListing& listing, PlainPath& path, size_t keep) {
    for (size_t i = 1; i < path.levels.size(); ++i)
        if (i != keep) release(listing, path.levels[i]);
}

// The text from end_of_above (where a level's path ends) to end, as the
// system names it: the names between, joined by backslashes.
std::wstring names_between(const PlainPath& path, size_t end_of_above, size_t end) {
    std::wstring names = fs_widen(path.text.substr(end_of_above + 1, end - end_of_above - 1));
    for (wchar_t& c : names)
        if (c == L'/') c = L'\\';
    return names;
}

// The whole long path of what the text holds up to end.
std::wstring whole_path(const PlainListing& listing, const PlainPath& path, size_t end) {
    const size_t root = path.levels.front().path_length;
    return end == root ? listing.root : listing.root + L'\\' + names_between(path, root, end);
}

// Opens level index inside the nearest level above it that is held, or by
// its whole path where the system refuses that.
void* open_level(const PlainListing& listing, const PlainPath& path, size_t index) {
    const size_t end = path.levels[index].path_length;
    for (size_t i = index; i-- > 0;) {
        const PlainLevel& above = path.levels[i];
        if (!above.dir.handle) continue;
        void* dir = tsl_fs_dir_open(above.dir.handle, names_between(path, above.path_length, end), std::wstring());
        if (dir || errno != EIO) return dir;
        break;
    }
    return tsl_fs_dir_open(nullptr, std::wstring(), whole_path(listing, path, end));
}

// Whether dir, opened again by its names, is still the level's directory
// (a move or a link may have put another there meanwhile).
bool is_level(void* dir, const PlainLevel& level) {
    if (level.inode == 0) return true;  // nothing to check it against
    TslFsStatus status;
    return tsl_fs_dir_status(dir, &status) && status.volume == level.device && status.index == level.inode;
}

// Reads the top level's whole listing, through its open handle: its names,
// and beside them what the listing tells of each, which is what a status
// would tell but for links. Read whole, so that the walk may give the
// handle back while it is below this directory.
bool read_names(PlainPath& path, int* error) {
    PlainLevel& top = path.top();
    void* reading = tsl_fs_list_open_dir(top.dir.handle);
    if (!reading) {
        *error = errno;
        return false;
    }
    std::vector<TslFsEntry> entries;
    for (bool more = true; more;) {
        entries.clear();
        more = tsl_fs_list_read(reading, &entries, 256);
        for (const TslFsEntry& entry : entries) {
            if (entry.name == L"." || entry.name == L"..") continue;
            const std::string name = fs_narrow(entry.name);
            path.names.append(name.c_str(), name.size() + 1);
            FsListed listed;
            fs_listed_of(entry, top.device, &listed);
            top.dir.listed.push_back(listed);
        }
    }
    // A listing that failed part-way: its names are walked all the same,
    // and the directory is said to be unreadable.
    *error = tsl_fs_list_error(reading);
    tsl_fs_list_close(reading);
    return *error == 0;
}

// What the listing told of the top level's entry being asked.
const FsListed& listed_entry(const PlainPath& path) {
    const PlainLevel& top = path.top();
    return top.dir.listed[top.taken - 1];
}

// Asked of the entry itself, not of its listing: a link, whose listing
// describes the link and not its target.
bool asked(const FsListed& listed) { return !listed.known || listed.link; }

// Asks the top level's entry name inside the top level's directory, or by
// its whole path.
template <typename At, typename ByPath>
bool ask_top_entry(const PlainListing& listing, const PlainPath& path, const char* name, At at, ByPath by_path) {
    return ask_entry(
        path.top().dir.handle, fs_widen(name), [&] { return whole_path(listing, path, path.text.size()); }, at,
        by_path);
}

bool status_of_top_entry(const PlainListing& listing, const PlainPath& path, const char* name, TslFsStatus* found) {
    return ask_top_entry(
        listing, path, name, [&](void* dir, const std::wstring& n) { return tsl_fs_status_at(dir, n, found); },
        [&](const std::wstring& whole) { return tsl_fs_status(whole, found); });
}

}  // namespace

bool plain_open_root(PlainListing& listing, PlainPath& path, int* error) {
    void* dir = nullptr;
    errno = ENOENT;
    if (tsl_fs_full_path(fs_widen(path.text), &listing.root)) dir = tsl_fs_dir_open(nullptr, std::wstring(), listing.root);
    if (!dir) {
        *error = errno;
        return false;
    }
    hold(listing, path.top(), dir);
    return read_names(path, error);
}

bool plain_open_top(PlainListing& listing, PlainPath& path, uint64_t, int* error) {
    const size_t index = path.levels.size() - 1;
    const size_t name_at = path.levels[index - 1].path_length + 1;
    if (!openable(fs_widen(path.text.substr(name_at)))) {
        *error = errno;
        return false;
    }
    void* dir = open_level(listing, path, index);
    if (!dir && errno == EMFILE) {
        // Only the parent is needed now.
        release_all_but(listing, path, index - 1);
        dir = open_level(listing, path, index);
    }
    if (!dir) {
        *error = errno;
        return false;
    }
    hold(listing, path.levels[index], dir);
    trim(listing, path);
    return read_names(path, error);
}

void plain_pop(PlainListing& listing, PlainPath& path, bool more_above) {
    const size_t index = path.levels.size() - 1;
    release(listing, path.levels[index]);
    std::vector<FsListed>().swap(path.levels[index].dir.listed);
    if (!more_above || path.levels[index - 1].dir.handle) return;
    // Back in a level that gave its handle back, with entries left to ask.
    PlainLevel& parent = path.levels[index - 1];
    void* dir = open_level(listing, path, index - 1);
    if (!dir && errno == EMFILE) {
        release_all_but(listing, path, 0);
        dir = open_level(listing, path, index - 1);
    }
    if (dir && !is_level(dir, parent)) {
        tsl_fs_dir_close(dir);
        dir = nullptr;
    }
    // Not to be had: its other entries are asked by their whole paths.
    if (dir) hold(listing, parent, dir);
}

// The listing is the status here, so an entry no status query reaches (a
// name wine cannot map, a path past what the calls take) is counted all
// the same. Its device is its directory's: only a link leaves a volume.
// The listing tells no link count: links 0, so that every file is counted
// once by its file ID, as the parallel walk counts them.
bool plain_entry_status(PlainListing& listing, const PlainPath& path, const char* name, FsStatus* status,
                        uint64_t* mount) {
    *mount = 0;
    const FsListed& listed = listed_entry(path);
    *status = FsStatus();
    if (asked(listed)) {
        TslFsStatus found;
        if (!status_of_top_entry(listing, path, name, &found)) return false;
        status->kind = found.kind == kTslFsDirectory ? FsKind::directory : FsKind::file;
        status->size = found.kind == kTslFsDirectory ? 0 : found.size;
        status->mtime = found.mtime;
        status->device = found.volume;
        status->inode = found.index;
        status->link = listed.link;
        return true;
    }
    status->kind = listed.kind;
    status->size = listed.size;
    status->mtime = listed.mtime;
    status->on_disk = listed.on_disk;
    status->device = path.top().device;
    status->inode = listed.inode;
    status->links = listed.kind == FsKind::file && listed.inode != 0 ? 0 : 1;
    return true;
}

bool plain_real_path(PlainListing& listing, const PlainPath& path, const char* name, std::string* real) {
    std::wstring wide;
    if (!ask_top_entry(
            listing, path, name, [&](void* dir, const std::wstring& n) { return tsl_fs_real_path_at(dir, n, &wide); },
            [&](const std::wstring& whole) { return tsl_fs_real_path(whole, &wide); }))
        return false;
    *real = fs_narrow(wide);
    return true;
}

// The listing's allocation, but for a link's target and for a compressed
// or sparse file, which are asked. A failed query of a listed file keeps
// the allocation listed and is counted as unreadable beside it; a link's
// is not counted (false with errno) when the ranking needs it.
bool plain_measure_space(PlainListing& listing, const PlainPath& path, const char* name, bool needed,
                         FsStatus* status, bool* kept) {
    const FsListed& listed = listed_entry(path);
    *kept = !asked(listed);
    if (!asked(listed) && !listed.packed) return true;
    int64_t bytes = 0;
    if (ask_top_entry(
            listing, path, name,
            [&](void* dir, const std::wstring& n) { return tsl_fs_allocated_at(dir, n, listed.packed, &bytes); },
            [&](const std::wstring& whole) { return tsl_fs_allocated(whole, listed.packed, &bytes); })) {
        status->on_disk = bytes;
        return true;
    }
    if (!asked(listed)) return false;
    status->on_disk = 0;
    return !needed;
}

// The identity from the listing; for a link a query of its own.
bool plain_identity(PlainListing& listing, const PlainPath& path, const char* name, const FsStatus&,
                    uint64_t* device, uint64_t* inode) {
    const FsListed& listed = listed_entry(path);
    if (!asked(listed) && listed.inode != 0) {
        *device = listed.device;
        *inode = listed.inode;
        return true;
    }
    TslFsStatus found;
    if (!status_of_top_entry(listing, path, name, &found)) return false;
    *device = found.volume;
    *inode = found.index;
    return true;
}

// No other volume is reached but through a reparse point, which the rule
// of once.h takes for a link. A cloud placeholder is not entered: listing
// it would recall it.
bool plain_enters(PlainListing&, const PlainPath& path, const char*, const FsStatus&, uint64_t) {
    return !listed_entry(path).placeholder;
}

void plain_close(PlainListing& listing, PlainPath& path) {
    for (PlainLevel& level : path.levels) release(listing, level);
}

}  // namespace scan_walk
