// The window's view of a scan: row order, double clicks.
#include "app/scan_view.h"

#include "scan/export.h"

#include <algorithm>

// Keeps the list's display choices apart from the ranking itself. A header click yields a new
// ScanOrder, which the two sorting functions apply to a copy of the ranked files or folders, so
// the ranking stays intact and column -1 can bring it back. Files and folders share the column
// numbers but not the keys: folders sort the type column by file count. ScanDoubleClick is the one
// part that holds state between calls.
ScanOrder scan_order_after_click(ScanOrder order, int column) {
    if (column < 0 || column >= kScanColumnCount) return order;
    if (order.column == column) return ScanOrder{column, !order.reversed};
    return ScanOrder{column, false};
}

bool scan_order_ascending(ScanOrder order, bool folders) {
    const bool largest_first = order.column == static_cast<int>(ScanColumn::size) ||
                               order.column == static_cast<int>(ScanColumn::age) ||
                               (folders && order.column == static_cast<int>(ScanColumn::type));
    // Unreversed size gives true == false, so descending; reversed size gives true == true, so
    // ascending. For the name columns both results flip.
    return largest_first == order.reversed;
}

namespace {

// -1, 0 or 1 as a's key comes before, with or after b's in the column's
// natural order.
int compare_natural(ScanColumn column, const Entry& a, const Entry& b) {
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
        // The operands are swapped so that the larger size yields -1 and sorts first.
        case ScanColumn::size: return sign(b.size, a.size);
        case ScanColumn::age: return sign(b.mtime, a.mtime);
        // std::string compares its bytes as unsigned char, so "A to Z by
        // bytes" puts UTF-8 names after every ASCII one.
        case ScanColumn::type: return sign(ext_of(a.path), ext_of(b.path));
        case ScanColumn::file: return sign(file_of(a.path), file_of(b.path));
        case ScanColumn::parent: return sign(parent_of(a.path), parent_of(b.path));
    }
    return 0;
}

}  // namespace

std::vector<Entry> scan_ordered(const std::vector<Entry>& ranked, ScanOrder order) {
    std::vector<Entry> ordered = ranked;
    // This test must precede the cast, since -1 matches no ScanColumn.
    if (order.column < 0 || order.column >= kScanColumnCount) return ordered;
    const auto column = static_cast<ScanColumn>(order.column);
    const int direction = order.reversed ? -1 : 1;
    std::stable_sort(ordered.begin(), ordered.end(), [column, direction](const Entry& a, const Entry& b) {
        // Equal keys give 0 in both directions, so neither entry precedes the other and
        // stable_sort keeps their ranking order. Reversing a sorted list instead would turn ties
        // round too.
        return compare_natural(column, a, b) * direction < 0;
    });
    return ordered;
}

std::vector<std::string> scan_folder_row(const DirTotal& folder) {
    const std::string count = std::to_string(folder.files) + (folder.files == 1 ? " file" : " files");
    // The cells must follow the numbering of ScanColumn, with the count at index 2.
    return {human(folder.size), age_str(folder.newest), count, file_of(folder.path), parent_of(folder.path)};
}

std::vector<DirTotal> scan_folders_ordered(const std::vector<DirTotal>& ranked, ScanOrder order) {
    std::vector<DirTotal> ordered = ranked;
    if (order.column < 0 || order.column >= kScanColumnCount) return ordered;
    const auto column = static_cast<ScanColumn>(order.column);
    const int direction = order.reversed ? -1 : 1;
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    std::stable_sort(ordered.begin(), ordered.end(), [&](const DirTotal& a, const DirTotal& b) {
        int natural = 0;
        switch (column) {
            case ScanColumn::size: natural = sign(b.size, a.size); break;
            case ScanColumn::age: natural = sign(b.newest, a.newest); break;
            case ScanColumn::type: natural = sign(b.files, a.files); break;
            case ScanColumn::file: natural = sign(file_of(a.path), file_of(b.path)); break;
            case ScanColumn::parent: natural = sign(parent_of(a.path), parent_of(b.path)); break;
        }
        return natural * direction < 0;
    });
    return ordered;
}

std::string scan_status_of(const ScanResult& result, ScanListing listing) {
    std::string status = result.status;
    if (listing == ScanListing::folders) status = dirs_summary(result);
    // Appended after the listing is chosen, so both listings report it.
    if (result.unreadable > 0) status += "; " + std::to_string(result.unreadable) + " unreadable";
    return status;
}

bool ScanDoubleClick::press(int row, std::uint32_t time_ms, std::uint32_t limit_ms) {
    // Unsigned arithmetic: the difference is right across a wrap of the clock.
    const bool twice = row >= 0 && row == row_ && time_ms - time_ms_ <= limit_ms;
    // A press that completes no pair becomes the first of a possible new one.
    row_ = twice ? -1 : row;
    time_ms_ = time_ms;
    return twice;
}

