// What the window makes of a scan beyond what a scan itself produces: the
// order the user chose for the rows by a click on a column's header, and the
// double click on a row that opens the file's folder. Nothing here touches the display, so the tests
// reach it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "scan/size_tree.h"

// The result list's columns, left to right.
enum class ScanColumn : int { size = 0, age = 1, type = 2, file = 3, parent = 4 };
constexpr int kScanColumnCount = 5;

// The order of the rows. No column (-1) is the ranking itself; a column
// sorts by it in its natural order (largest, newest, or A to Z by bytes)
// or, when reversed, the other way round.
struct ScanOrder {
    int column = -1;
    bool reversed = false;
};

// The order after a click on the header of `column`: the same column once
// more turns the order round, another column starts in its natural order.
// A column outside the list leaves the order as it was.
ScanOrder scan_order_after_click(ScanOrder order, int column);

// Whether the rows of `order` go up in the column's value: what the header's
// marker shows. Size and age start from the largest value, the names from A.
// Folders count their files in the Type column, which starts from the most.
bool scan_order_ascending(ScanOrder order, bool folders = false);

// The positions of the ranked entries in `order`: row i shows
// ranked[result[i]]. Entries whose keys are equal keep their ranking order,
// in either direction.
std::vector<size_t> scan_order_of(const std::vector<Entry>& ranked, ScanOrder order);
// The ranked entries themselves in `order`.
std::vector<Entry> scan_ordered(const std::vector<Entry>& ranked, ScanOrder order);

// The positions of the ranked folders in `order`, as scan_order_of orders
// files; the Type column sorts by the file count, most first.
std::vector<size_t> scan_folder_order_of(const std::vector<DirTotal>& ranked, ScanOrder order);
// The ranked folders themselves in `order`.
std::vector<DirTotal> scan_folders_ordered(const std::vector<DirTotal>& ranked, ScanOrder order);

// The window's status line of a scan for the listing shown: the engine's
// (scan_status_text), and "; N unreadable" at the end when something could
// not be read, which heapscout-report tells on standard error instead.
std::string scan_status_of(const ScanResult& result, ScanListing listing);

// The browse view's columns, left to right: the column of the order each
// sorts by (the share sorts as the size does), and back.
enum class ScanTreeColumn : int { size = 0, share = 1, age = 2, type = 3, name = 4 };
constexpr int kScanTreeColumnCount = 5;
int scan_tree_order_column(int tree_column);  // a ScanColumn, -1 for none
int scan_tree_marked_column(int order_column);  // the browse column showing a ScanColumn's marker, -1 for none
// The header of the Type column, which counts a folder's files.
inline const char* scan_tree_type_title() { return "Type / files"; }

// The positions of a folder's children (ScanSizeTree::children, which is
// the tree's order) in `order`: size and share largest first, age newest
// first, the name A to Z by bytes, and the Type column the folders by
// their file count, most first, then the files by extension, then the
// smaller files. Equal keys keep the tree's order, in either direction.
std::vector<size_t> scan_tree_order_of(const std::vector<ScanTreeEntry>& children, ScanOrder order, bool on_disk);

// The browse view's five cells of a child in a folder that measures
// `parent`: its size, its percent of the parent ("42.3%"), its age (of the
// newest file for a folder), its type ("N files" for a folder and for the
// smaller files, the extension for a file) and its name, with "/" after a folder.
std::vector<std::string> scan_tree_row(const ScanTreeEntry& child, uint64_t parent, bool on_disk);
// The part of the parent a child takes, 0 to 1 (0 for an empty parent).
double scan_tree_share(uint64_t measure, uint64_t parent);

// The browse view's status line for a folder of the tree: "SIZE in N files,
// P% of the root", and "; N unreadable" when something beneath it could not
// be read.
std::string scan_tree_status(const ScanSizeTree& tree, ScanFolderId folder);

// The header of the Size column.
inline const char* scan_size_title(bool on_disk) { return on_disk ? "On disk" : "Size"; }

// Tells a double click from two single ones: two presses on the same row
// no more than `limit_ms` apart. After a double click the next press starts
// afresh, so three quick presses are one double click, not two.
class ScanDoubleClick {
public:
    // A press on `row` (-1: anywhere but a row) at `time_ms`, a millisecond
    // clock that may wrap. Returns true when it completes a double click.
    bool press(int row, std::uint32_t time_ms, std::uint32_t limit_ms);

private:
    int row_ = -1;
    std::uint32_t time_ms_ = 0;
};
