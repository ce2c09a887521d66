// heapscout-report --tree: the tree of sizes as dust and du -d print it,
// as text and as nested JSON, from a result that kept its tree.
#pragma once

#include "scan/scan.h"

#include <string>

// What a tree report shows: the n largest entries of each folder, down to
// depth levels below the root (1: the root's own entries).
struct TreeReportShape {
    int n = 10;
    int depth = 1;
};

// The cells of a bar.
const int kTreeBarCells = 20;

// The bar of a share (0 to 1) of kTreeBarCells cells: in Unicode block
// characters, eighths of a cell at its end, or in ASCII whole cells of "#"
// and "." for the rest.
std::string tree_bar(double share, bool unicode);

// One line per entry: the root, then each folder's n largest entries by
// the scan's measure (ties by name), each followed by its own, down to
// shape.depth. A line is the size as the report writes it ("%-10s"), the
// percent of the root ("%5.1f%%"), the bar, two spaces per level and the
// name, with "/" after a folder's. Folders the options left out are not
// shown. terminal: names as scan_terminal_text shows them. Empty when the
// result has no tree.
std::string tree_text(const ScanResult& result, const TreeReportShape& shape, bool unicode, bool terminal);

// The same entries nested, with exact numbers: each folder with its
// children, sizes in bytes, times in UTC, and the totals.
std::string tree_json(const ScanResult& result, const TreeReportShape& shape);
