// The rankings of a result told again from its tree (tree_rank.h).
#include "scan/tree_rank.h"

#include "scan/ranking.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

bool at_or_below(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (path[folder.size()] == '/' || folder.back() == '/'));
}

// Every kept file of from and the folders beneath it, as ranked entries.
void add_kept_files(const ScanSizeTree& tree, ScanFolderId from, std::vector<Entry>& files) {
    std::vector<ScanFolderId> pending{from};
    while (!pending.empty()) {
        const ScanFolderId folder = pending.back();
        pending.pop_back();
        const std::vector<ScanFolderId> below = tree.subfolders(folder);
        pending.insert(pending.end(), below.begin(), below.end());
        const std::vector<ScanTreeEntry> kept = tree.files(folder);
        if (kept.empty()) continue;
        const std::string path = tree.path(folder);
        for (const ScanTreeEntry& file : kept) {
            files.push_back(Entry{path + "/" + file.name, static_cast<int64_t>(file.size), file.mtime,
                                  static_cast<int64_t>(file.on_disk)});
        }
    }
}

void keep_largest(std::vector<Entry>& files, size_t cap, bool on_disk) {
    std::stable_sort(files.begin(), files.end(), [on_disk](const Entry& a, const Entry& b) {
        return scan_measure(a, on_disk) > scan_measure(b, on_disk);
    });
    if (files.size() > cap) files.resize(cap);
}

// 1. The files: those outside the folder as they ranked, and the folder's.
void rank_files(ScanResult& result, ScanFolderId id, size_t cap, bool was_full, int64_t weakest) {
    const ScanSizeTree& tree = *result.tree;
    const bool on_disk = result.on_disk;
    const std::string folder = tree.path(id);
    std::vector<Entry> files;
    for (Entry& entry : result.ranked) {
        if (!at_or_below(entry.path, folder)) files.push_back(std::move(entry));
    }
    add_kept_files(tree, id, files);
    keep_largest(files, cap, on_disk);
    // A file outside the old ranking measured at most its weakest entry:
    // while the new list is full down to that, none of them belongs in it.
    const bool sure = !was_full || (files.size() == cap && scan_measure(files.back(), on_disk) >= weakest);
    if (!sure && files.size() < static_cast<size_t>(tree.folder(tree.root()).files)) {
        files.erase(files.begin(), files.end());
        add_kept_files(tree, tree.root(), files);
        keep_largest(files, cap, on_disk);
    }
    result.ranked = std::move(files);
}

// 2. The folders, from every folder's totals.
void rank_folders(ScanResult& result, size_t cap) {
    const ScanSizeTree& tree = *result.tree;
    if (cap == 0) return;
    std::unordered_map<ScanFolderId, uint64_t> known_order;
    uint64_t last_order = 0;
    for (const DirTotal& dir : result.ranked_dirs) {
        const ScanFolderId folder = tree.find(dir.path);
        if (folder != kNoFolder) known_order[folder] = dir.order;
        last_order = std::max(last_order, dir.order);
    }
    struct Candidate {
        DirTotal total;  // without its path, which only the ranked ones need
        ScanFolderId folder;
    };
    std::vector<Candidate> candidates;
    for (size_t f = 0; f < tree.folder_count(); ++f) {
        const ScanFolderId folder = static_cast<ScanFolderId>(f);
        const ScanFolder& totals = tree.folder(folder);
        if (totals.removed || totals.files == 0) continue;
        const auto known = known_order.find(folder);
        // Folders new to the ranking come after the ranked ones of their size.
        const uint64_t order = known != known_order.end() ? known->second : last_order + 1 + f;
        candidates.push_back({DirTotal{std::string(), tree.measure(totals), totals.files, totals.newest, order}, folder});
    }
    const auto better = [](const Candidate& a, const Candidate& b) { return ScanWorseDir()(b.total, a.total); };
    const size_t kept = std::min(cap, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<long>(kept), candidates.end(), better);
    std::vector<DirTotal> dirs;
    dirs.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        dirs.push_back(candidates[i].total);
        dirs.back().path = tree.path(candidates[i].folder);
    }
    result.ranked_dirs = std::move(dirs);
}

}  // namespace

bool scan_refresh_ranked(ScanResult& result, ScanFolderId id, const ScanOptions& options, std::string* error) {
    const size_t cap = static_cast<size_t>(options.n < 1 ? 1 : options.n);
    const bool was_full = result.ranked.size() >= cap;
    const int64_t weakest = result.ranked.empty() ? 0 : scan_measure(result.ranked.back(), result.on_disk);
    if (!scan_refresh_folder(result, id, options, error)) return false;
    // The folder keeps its id, unless it is gone: then its parent's part is what changed.
    ScanFolderId changed = id;
    while (changed != kNoFolder && result.tree->folder(changed).removed) changed = result.tree->folder(changed).parent;
    if (changed == kNoFolder) changed = result.tree->root();
    rank_files(result, changed, cap, was_full, weakest);
    rank_folders(result, options.dir_n > 0 ? static_cast<size_t>(options.dir_n) : 0);
    scan_result_retell(result);
    return true;
}
