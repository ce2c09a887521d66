// The folders view: the ranked folders with their sizes and file counts. A
// double click opens the folder.
#include "app/view_folders.h"

#include "app/view_list.h"
#include "platform/desktop.h"

WindowView folders_view() {
    ListItems items;
    items.ordered = [](const ScanResult& result, ScanOrder order) {
        return scan_folder_order_of(result.ranked_dirs, order);
    };
    items.row = [](const ScanResult& result, size_t item) { return scan_folder_row(result.ranked_dirs[item]); };
    items.path = [](const ScanResult& result, size_t item) -> const std::string& {
        return result.ranked_dirs[item].path;
    };
    items.folders = true;
    items.open = tsl_desktop_open_folder;
    return list_view("folders", ScanListing::folders, items);
}
