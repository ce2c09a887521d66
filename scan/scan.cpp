// One complete scan: the walk chosen by the options, then the ranked
// result with its rows, status text and report.
#include "scan/ranking.h"
#include "scan/scan.h"
#include "scan/ncdu_export.h"
#include "scan/size_tree.h"
#include "scan/size_tree_build.h"
#include "scan/walk.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstdio>

ScanResult scan_result_of(const ScanOptions& options, ScanTally& tally, bool stopped) {
    ScanResult result;
    result.dir = options.directory.empty() ? "." : options.directory;
    result.n = options.n < 1 ? 1 : options.n;
    result.on_disk = options.on_disk;
    // A stopped walk counted only part of the tree: nothing of it is described.
    if (stopped) {
        result.complete = false;
        return result;
    }
    // Directories of equal size rank in the order the walk entered them,
    // outer before inner, so both walks give the same list.
    std::sort(tally.top_dirs.begin(), tally.top_dirs.end(),
              [](const DirTotal& a, const DirTotal& b) { return ScanWorseDir()(b, a); });
    result.ranked_dirs = tally.top_dirs;
    result.total_dirs = tally.total_dirs;
    // Size is the only key; the stable sort keeps equal sizes in list order
    // so that the same walk always prints the same report.
    const bool on_disk = options.on_disk;
    std::stable_sort(tally.top.begin(), tally.top.end(), [on_disk](const Entry& a, const Entry& b) {
        return scan_measure(a, on_disk) > scan_measure(b, on_disk);
    });
    result.ranked = tally.top;
    result.total_files = tally.total_files;
    result.total_bytes = tally.total_bytes;
    result.total_on_disk = tally.total_on_disk;
    result.unreadable = tally.unreadable;
    result.first_unreadable = tally.first_unreadable;
    scan_result_retell(result);
    return result;
}

bool scan_options_check(const ScanOptions& options, std::string* error) {
    if (!options.exclude.error().empty()) {
        *error = options.exclude.error();
        return false;
    }
    const std::string dir = options.directory.empty() ? "." : options.directory;
    if (options.on_disk && !fs_reports_space(dir)) {
        *error = "--on-disk: the file system of " + dir + " does not tell the space its files take";
        return false;
    }
    return true;
}

ScanResult scan_directory(const ScanOptions& options) {
    const std::string dir = options.directory.empty() ? "." : options.directory;
    std::string error;
    if (!scan_options_check(options, &error)) {
        ScanTally none;
        ScanResult refused = scan_result_of(options, none, true);
        refused.error = error;
        return refused;
    }
    ScanTally tally;
    tally.on_disk = options.on_disk;
    tally.cap = static_cast<uint64_t>(options.n < 1 ? 1 : options.n);
    tally.dir_cap = options.dir_n > 0 ? static_cast<uint64_t>(options.dir_n) : 0;
    std::shared_ptr<ScanSizeTree> tree;
    std::unique_ptr<ScanTreeBuilder> builder;
    if (options.keep_tree) {
        tree = std::make_shared<ScanSizeTree>();
        builder.reset(new ScanTreeBuilder(*tree, options.on_disk));
        tally.tree = builder.get();
    }
    ScanTypeCounter types;
    if (options.count_types) tally.types = &types;
    std::unique_ptr<ScanNcduExport> exporter;
    if (options.export_to.sink) {
        exporter.reset(new ScanNcduExport(options.export_to));
        tally.exporter = exporter.get();
    }
    const bool complete =
        options.sequential ? walk_sequential(dir, options, tally) : walk(dir, options, tally);
    ScanResult result = scan_result_of(options, tally, !complete);
    if (options.count_types && complete) result.types = types.ranked(options.on_disk);
    if (exporter) result.exported = exporter->finish() && complete;
    if (tree && complete && tree->folder_count() > 0) {
        scan_tree_note_scan(*tree, options, dir);
        result.tree = std::move(tree);
    }
    return result;
}

std::string scan_progress_text(const ScanProgress& progress, size_t max_length) {
    std::string text = "scanning: " + scan_count_text(progress.files, "file", "files") + ", " +
                       human_total(progress.bytes) + " so far; reading ";
    const std::string& directory = progress.directory;
    const char kCut[] = "...";
    if (text.size() + directory.size() <= max_length) return text + directory;
    // The end of the path names the directory; its start is what goes. The
    // cut never splits a UTF-8 sequence.
    size_t room = max_length > text.size() + 3 ? max_length - text.size() - 3 : 0;
    size_t from = directory.size() - std::min(room, directory.size());
    while (from < directory.size() && (static_cast<unsigned char>(directory[from]) & 0xC0) == 0x80) ++from;
    return text + kCut + directory.substr(from);
}
