// The files view: the ranked files, their rows as the scan made them. A
// double click shows the file in its folder.
#include "app/view_files.h"

#include "app/view_list.h"
#include "platform/desktop.h"

WindowView files_view() {
    ListItems items;
    items.ordered = [](const ScanResult& result, ScanOrder order) { return scan_order_of(result.ranked, order); };
    items.row = [](const ScanResult& result, size_t item) { return result.rows[item]; };
    items.path = [](const ScanResult& result, size_t item) -> const std::string& { return result.ranked[item].path; };
    items.folders = false;
    items.open = [](const std::string& path, std::string& error) {
        return tsl_desktop_show_file(path, parent_of(path), error);
    };
    return list_view("files", ScanListing::files, items);
}
