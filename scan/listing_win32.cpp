// The Windows listing of the parallel walk, through platform/dir_listing.h:
// every directory is opened by its name inside its parent's open handle, so
// that a deep tree costs no more per level than a shallow one and a tree
// deeper than a path may be long is read whole; its absolute long path is
// kept for the status queries and for where a relative open is not to be
// had. The listing carries what the walk needs of most entries. (Under wine
// an open still costs time with the depth of its Linux path, which the wine
// server resolves whole, until that path passes 4,096 bytes.)
//
// Implementation note: the listing itself carries size, time and attributes,
// so a status is queried only for reparse points (links), where the listing
// describes the link and the walk wants what it points to, and below a link
// followed out of the tree, where identities are needed. (Under wine a link
// to a file is listed as a plain file, so it cannot be told from one.)
#include "scan/walk_nodes.h"
#include "platform/fs.h"
#include "platform/utf.h"

#include <atomic>
#include <cerrno>

namespace scan_walk {

namespace {

// Open directories held for children to be opened in. Handles are
// plentiful, but a wide tree read far ahead could hold one per directory:
// past this many, children are opened by their whole path instead.
constexpr int kHeldDirectories = 4096;
std::atomic<int> g_held_directories{0};

std::shared_ptr<void> hold_directory(void* dir) {
    g_held_directories.fetch_add(1, std::memory_order_relaxed);
    return std::shared_ptr<void>(dir, [](void* held) {
        tsl_fs_dir_close(held);
        g_held_directories.fetch_sub(1, std::memory_order_relaxed);
    });
}

// The last component of a long path: the name to open inside the parent.
std::wstring last_name(const std::wstring& long_path) {
    size_t slash = long_path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : long_path.substr(slash + 1);
}

// One entry of node's listing into the chunk being built.
// The space a file takes, when the walk measures it; false (errno set)
// when it cannot be read and the ranking needs it. Where only the exports
// want it, a file whose space cannot be queried (a name wine lists but
// cannot open) still ranks by its length, with 0 on disk, as before.
bool allocated(const WalkState& ws, const std::wstring& path, bool packed, int64_t* bytes) {
    *bytes = 0;
    if (!ws.measure_space || tsl_fs_allocated(path, packed, bytes)) return true;
    *bytes = 0;
    return !ws.on_disk;
}

void add_unreadable(Scratch& scratch, const std::string& name) {
    if (errno != ENOENT) add_item(scratch, name.data(), name.size(), kItemUnreadable, errno, 0, 0);
}

void add_entry(WalkState& ws, DirNode* node, Scratch& scratch, TslFsEntry& entry) {
    if (entry.name == L"." || entry.name == L"..") return;
    std::string name = fs_narrow(entry.name);
    if (ws.exclude && ws.exclude->excluded(name.data(), name.size(), scratch.relative, entry.kind == kTslFsDirectory))
        return;
    // The whole path costs an allocation, so a plain file gets one only
    // when it is queried by it.
    auto path_of_child = [&] { return node->long_path + L"\\" + entry.name; };
    int64_t on_disk = 0;
    if (entry.reparse) {
        const std::wstring child_path = path_of_child();
        // A mount point or junction is a reparse point: the only way onto
        // another volume from inside a directory.
        TslFsStatus status;
        std::wstring real;
        if (!tsl_fs_status(child_path, &status)) return add_unreadable(scratch, name);
        if (!tsl_fs_real_path(child_path, &real)) return;
        if (scan_link_stays_home(fs_narrow(real), ws.root_real)) return;
        if (status.kind == kTslFsDirectory && ws.one_file_system && status.volume != ws.root_device) return;
        if (status.kind == kTslFsFile) {
            if (!allocated(ws, child_path, entry.packed, &on_disk)) return add_unreadable(scratch, name);
            add_item(scratch, name.data(), name.size(), kItemFileOnce, status.size, status.mtime, on_disk,
                     status.volume, status.index);
        } else if (status.kind == kTslFsDirectory) {
            Scratch::Subdir& sub =
                add_subdir(scratch, name.data(), name.size(), status.volume, status.index, true, true);
            sub.long_path = std::move(child_path);
        }
    } else if (entry.kind == kTslFsFile) {
        TslFsStatus status;
        const std::wstring child_path = ws.measure_space || node->outside ? path_of_child() : std::wstring();
        if (!allocated(ws, child_path, entry.packed, &on_disk)) return add_unreadable(scratch, name);
        if (node->outside && tsl_fs_status(child_path, &status))
            add_item(scratch, name.data(), name.size(), kItemFileOnce, entry.size, entry.mtime, on_disk,
                     status.volume, status.index);
        else
            add_item(scratch, name.data(), name.size(), kItemFile, entry.size, entry.mtime, on_disk);
    } else if (entry.kind == kTslFsDirectory) {
        std::wstring child_path = path_of_child();
        TslFsStatus status{};
        if (node->outside) tsl_fs_status(child_path, &status);
        Scratch::Subdir& sub =
            add_subdir(scratch, name.data(), name.size(), status.volume, status.index, false, node->outside);
        sub.long_path = std::move(child_path);
        if (g_held_directories.load(std::memory_order_relaxed) < kHeldDirectories) sub.parent_dir = node->dir;
    }
}

}  // namespace

Step read_step(WalkState& ws, DirNode* node, Scratch& scratch, Chunk** out, bool) {
    *out = nullptr;
    if (!node->started) {
        node->started = true;
        void* dir = tsl_fs_dir_open(node->parent_dir.get(), last_name(node->long_path), node->long_path);
        int error = errno;
        node->parent_dir.reset();
        if (dir) {
            node->dir = hold_directory(dir);
            node->listing = tsl_fs_list_open_dir(dir);
            error = errno;
        }
        if (!node->listing) {
            node->dir.reset();
            node->open_error = error;
            return Step::done;
        }
        if (!node->parent) {
            std::wstring real;
            if (tsl_fs_real_path(node->long_path, &real)) ws.root_real = fs_narrow(real);
            TslFsStatus status;
            if (ws.one_file_system && tsl_fs_status(node->long_path, &status)) ws.root_device = status.volume;
        }
    }
    if (!node->listing) return Step::done;
    std::vector<TslFsEntry>& entries = scratch.entries;
    entries.clear();
    scratch.clear();
    if (ws.exclude && ws.exclude->has_path_patterns()) scratch.relative = relative_path(node);
    bool more = tsl_fs_list_read(node->listing, &entries, kChunkItems);
    for (TslFsEntry& entry : entries) add_entry(ws, node, scratch, entry);
    int counted = 0;
    *out = store_chunk(node, scratch, &counted);
    if (!more) {
        tsl_fs_list_close(node->listing);
        node->listing = nullptr;
        node->dir.reset();
    }
    return more ? Step::more : Step::done;
}

unsigned prepare(WalkState&, DirNode* root, unsigned threads) {
    if (!tsl_fs_full_path(fs_widen(std::string(root->name, root->name_length)), &root->long_path)) return 0;
    return threads;
}

void close_listing(DirNode* node) {
    if (node->listing) tsl_fs_list_close(node->listing);
    node->listing = nullptr;
    node->dir.reset();
    node->parent_dir.reset();
}

void adopt_subdir(DirNode& child, Scratch::Subdir& sub) {
    child.long_path = std::move(sub.long_path);
    child.parent_dir = std::move(sub.parent_dir);
}

bool consumer_may_wait(const WalkState&, bool, int) { return true; }

// Wine serialises directory reads: more readers would not put more requests
// in flight, so the walk is not told.
ThreadClock thread_clock() { return ThreadClock(); }

}  // namespace scan_walk
