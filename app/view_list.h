// The views that show the last result as rows of the result list (the files
// and the folders): the list widget's drawing, keys, presses, scrolling,
// sorting by a column and the selected row's path are theirs in common;
// each says only what its rows are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/window_state.h"

// What a list view shows of a result: its ranked items, the positions of
// those in an order, one row of cells and one path per item, and how the
// system opens one.
struct ListItems {
    std::vector<size_t> (*ordered)(const ScanResult& result, ScanOrder order);
    std::vector<std::string> (*row)(const ScanResult& result, size_t item);
    const std::string& (*path)(const ScanResult& result, size_t item);
    bool folders;  // the Type column counts files, most first: the header's marker follows
    bool (*open)(const std::string& path, std::string& error);
};

WindowView list_view(const char* name, ScanListing listing, ListItems items);

// Whether a cell of a list's row is too wide for its column, so that the
// list shows it shortened (the list keeps 8 pixels of a column free).
bool list_row_shortened(TListView& list, int row);

// Opens an item of a view: the program HEAPSCOUT_OPEN names, given the
// item's path as its one argument, else `open` (the system's file manager);
// a failure is told on standard error.
void open_item(const std::string& path, bool (*open)(const std::string& path, std::string& error));
