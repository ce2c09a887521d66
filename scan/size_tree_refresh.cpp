// The changes of a result's tree that go through the file system or the
// result's totals: a refresh walks one folder again and puts it in place;
// forgetting a path takes it out as deleting it would.
#include "scan/ranking.h"
#include "scan/size_tree.h"
#include "scan/size_tree_build.h"
#include "scan/walk.h"
#include "platform/fs.h"

#include <algorithm>
#include <cerrno>

namespace {

bool at_or_below(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (path[folder.size()] == '/' || folder.back() == '/'));
}

// The result's totals from its tree's root, and its ranked lists for what
// changed at or below path: entries the tree no longer holds go, the others
// take the tree's numbers.
void follow_tree(ScanResult& result, const std::string& path) {
    const ScanSizeTree& tree = *result.tree;
    const ScanFolder& root = tree.folder(tree.root());
    result.total_files = static_cast<long>(root.files);
    result.total_bytes = root.size;
    result.total_on_disk = root.on_disk;
    result.unreadable = root.unreadable;
    std::vector<Entry> ranked;
    for (Entry& entry : result.ranked) {
        if (!at_or_below(entry.path, path)) {
            ranked.push_back(std::move(entry));
            continue;
        }
        std::string name;
        const ScanFolderId folder = tree.locate(entry.path, &name);
        if (folder == kNoFolder || name.empty()) continue;
        for (const ScanTreeEntry& file : tree.files(folder)) {
            if (file.name != name) continue;
            entry.size = static_cast<int64_t>(file.size);
            entry.on_disk = static_cast<int64_t>(file.on_disk);
            entry.mtime = file.mtime;
            ranked.push_back(std::move(entry));
            break;
        }
    }
    const bool on_disk = result.on_disk;
    std::stable_sort(ranked.begin(), ranked.end(), [on_disk](const Entry& a, const Entry& b) {
        return scan_measure(a, on_disk) > scan_measure(b, on_disk);
    });
    result.ranked = std::move(ranked);
    // Folders: an ancestor of path changed as much as the folder itself.
    std::vector<DirTotal> dirs;
    for (DirTotal& dir : result.ranked_dirs) {
        const ScanFolderId folder = tree.find(dir.path);
        if (folder == kNoFolder || tree.folder(folder).files == 0) continue;
        dir.size = tree.measure(tree.folder(folder));
        dir.files = tree.folder(folder).files;
        dir.newest = tree.folder(folder).newest;
        dirs.push_back(std::move(dir));
    }
    std::stable_sort(dirs.begin(), dirs.end(), [](const DirTotal& a, const DirTotal& b) { return ScanWorseDir()(b, a); });
    result.ranked_dirs = std::move(dirs);
    result.total_dirs = 0;
    for (size_t f = 0; f < tree.folder_count(); ++f)
        if (!tree.folder(static_cast<ScanFolderId>(f)).removed && tree.folder(static_cast<ScanFolderId>(f)).files > 0)
            ++result.total_dirs;
    scan_result_retell(result);
}

}  // namespace

void scan_tree_note_scan(ScanSizeTree& tree, const ScanOptions& options, const std::string& dir) {
    tree.options_ = options;
    tree.options_.progress = nullptr;
    tree.options_.directory = dir;
    if (!fs_real_path(dir, &tree.root_real_)) tree.root_real_.clear();
}

bool scan_refresh_folder(ScanResult& result, ScanFolderId id, const ScanOptions& options, std::string* error) {
    ScanSizeTree* tree = result.tree.get();
    if (!tree) {
        *error = "the scan kept no tree of sizes";
        return false;
    }
    if (id >= tree->folder_count() || tree->folders_[id].removed) {
        *error = "no such folder in the scan";
        return false;
    }
    if (tree->folders_[id].excluded) return true;  // left out: nothing of it is read, as in the scan

    // 1. The scan's rules, the caller's threads and hook.
    ScanOptions walk_options = tree->options_;
    walk_options.directory = tree->path(id);
    walk_options.n = 1;
    walk_options.dir_n = 0;
    walk_options.keep_tree = true;
    walk_options.threads = options.threads;
    walk_options.read_ahead = options.read_ahead;
    walk_options.sequential = options.sequential;
    walk_options.progress = options.progress;
    walk_options.test_slow_us = options.test_slow_us;
    walk_options.test_thread_limit = options.test_thread_limit;

    // 2. What the scan around the folder decided: where patterns see it,
    // the root links are judged by, and what was counted elsewhere.
    ScanWalkScope scope;
    for (ScanFolderId f = id; tree->folders_[f].parent != kNoFolder; f = tree->folders_[f].parent)
        scope.relative_base = tree->name(f) + (scope.relative_base.empty() ? "" : "/" + scope.relative_base);
    scope.root_real = tree->root_real_;
    scope.outside = tree->folders_[id].outside;
    for (const ScanSizeTree::Counted& c : tree->counted_)
        if (!tree->within(c.folder, id)) scope.seen.first_file(c.device, c.inode);
    for (size_t f = 0; f < tree->folder_count(); ++f) {
        const ScanFolder& other = tree->folders_[f];
        if (other.outside && !other.removed && !other.excluded && !tree->within(static_cast<ScanFolderId>(f), id))
            scope.seen.first_dir(other.device, other.inode);
    }

    // 3. The walk of the folder alone.
    ScanSizeTree fresh;
    ScanTreeBuilder builder(fresh, tree->on_disk_);
    ScanTally tally;
    tally.on_disk = walk_options.on_disk;
    tally.cap = 1;
    tally.tree = &builder;
    tally.scope = &scope;
    const bool complete = walk_options.sequential ? walk_sequential(walk_options.directory, walk_options, tally)
                                                  : walk(walk_options.directory, walk_options, tally);
    if (!complete) {
        *error = "the refresh was stopped";
        return false;
    }
    const std::string path = walk_options.directory;
    const bool gone = fresh.folders_.empty() || fresh.root_error_ == ENOENT || fresh.root_error_ == ENOTDIR;
    if (gone && id != tree->root()) {
        tree->remove_folder(id);
        follow_tree(result, path);
        return true;
    }
    if (fresh.folders_.empty()) {
        // The root's text names nothing any more: an empty root.
        ScanTreeBuilder empty(fresh, tree->on_disk_);
        empty.enter(path.data(), path.size(), 0, 0, false, false);
        empty.leave();
    }

    tree->graft(id, fresh);
    follow_tree(result, path);
    return true;
}

bool scan_forget_path(ScanResult& result, const std::string& path) {
    ScanSizeTree* tree = result.tree.get();
    if (!tree) return false;
    std::string file;
    const ScanFolderId folder = tree->locate(path, &file);
    if (folder == kNoFolder) return false;
    if (file.empty() ? !tree->remove_folder(folder) : !tree->remove_file(folder, file)) return false;
    // What was removed is gone from the ranked lists, not refreshed.
    const std::string removed = file.empty() ? path : tree->path(folder) + "/" + file;
    result.ranked.erase(std::remove_if(result.ranked.begin(), result.ranked.end(),
                                       [&](const Entry& e) { return at_or_below(e.path, removed); }),
                        result.ranked.end());
    result.ranked_dirs.erase(std::remove_if(result.ranked_dirs.begin(), result.ranked_dirs.end(),
                                            [&](const DirTotal& d) { return at_or_below(d.path, removed); }),
                             result.ranked_dirs.end());
    follow_tree(result, removed);
    return true;
}
