// What changed between two scans of a tree: each kept as its tree of sizes
// (size_tree.h), compared folder by folder, so that memory follows the
// trees' rule, not the number of files. A folder's kept files are matched
// by name; its smaller files stay one sum on each side, so a file kept on
// one side and among the smaller files on the other is not told apart and
// changes only the totals.
#pragma once

#include "scan/size_tree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One file or folder whose size changed, by the trees' measure.
struct ScanChange {
    std::string path;   // below the newer scan's root; a gone one where it was
    uint64_t before = 0;  // 0: it was not there
    uint64_t after = 0;   // 0: it is gone
    int64_t change() const;  // after - before, stopping at the signed range
};

struct ScanComparison {
    std::vector<ScanChange> files;    // the n largest changes, largest first, ties by path
    std::vector<ScanChange> folders;  // likewise for folders (with dirs)
    uint64_t before = 0, after = 0;   // the roots' totals
    int64_t before_time = 0, after_time = 0;  // when each scan was made, seconds since the epoch
};

// Compares older with newer, keeping the n largest changes of files and,
// with dirs, of folders.
ScanComparison scan_compare(const ScanSizeTree& older, const ScanSizeTree& newer, size_t n, bool dirs);

// "+6.0 MiB  1.0 MiB -> 7.0 MiB  /path", a line per change of the files or
// (dirs) the folders, then "total +X; OLD -> NEW" with both times in UTC.
// terminal: names as scan_terminal_text shows them.
std::string compare_text(const ScanComparison& comparison, bool dirs, bool terminal = false);
std::string compare_json(const ScanComparison& comparison, bool dirs);
std::string compare_csv(const ScanComparison& comparison, bool dirs);

// "+6.0 MiB" or "-2.0 MiB": a change's sign and the size of its magnitude.
std::string scan_change_text(int64_t change);

// The folder of older at the same place below its root as folder lies
// below newer's, matched name by name; kNoFolder when older has none there.
ScanFolderId scan_same_folder(const ScanSizeTree& older, const ScanSizeTree& newer, ScanFolderId folder);

// How much entry, one of folder's children in newer, changed since older
// (a folder or file older has not: its whole size). False when older cannot
// tell: a file it did not keep by name in a folder that had smaller files.
bool scan_entry_change(const ScanSizeTree& older, const ScanSizeTree& newer, ScanFolderId folder,
                       const ScanTreeEntry& entry, int64_t* change);
