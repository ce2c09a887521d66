// heapscout-report --tree: the tree of sizes as dust and du -d print it,
// as text and as nested JSON, from a result that kept its tree.
#pragma once

#include "scan/scan.h"

#include <functional>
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
// children, sizes in bytes, times in UTC, and the totals. One entry a line,
// indented by its level up to kTreeJsonIndentLevels, so that a deep chain
// costs its depth, not its depth squared.
std::string tree_json(const ScanResult& result, const TreeReportShape& shape);
const int kTreeJsonIndentLevels = 32;

// Both, handed out in pieces of about a hundred kilobytes as they are made:
// the text of a deep tree grows with the square of its depth (two spaces a
// level), and is written out rather than held whole.
using TreeReportSink = std::function<void(const std::string& piece)>;
void tree_text(const ScanResult& result, const TreeReportShape& shape, bool unicode, bool terminal,
               const TreeReportSink& write);
void tree_json(const ScanResult& result, const TreeReportShape& shape, const TreeReportSink& write);
