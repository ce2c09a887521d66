// The window's view of a scan: row order, double clicks.
#include "app/scan_view.h"

#include "scan/export.h"

#include <algorithm>
#include <functional>

ScanOrder scan_order_after_click(ScanOrder order, int column) {
    if (column < 0 || column >= kScanColumnCount) return order;
    if (order.column == column) return ScanOrder{column, !order.reversed};
    return ScanOrder{column, false};
}

bool scan_order_ascending(ScanOrder order, bool folders) {
    const bool largest_first = order.column == static_cast<int>(ScanColumn::size) ||
                               order.column == static_cast<int>(ScanColumn::age) ||
                               (folders && order.column == static_cast<int>(ScanColumn::type));
    return largest_first == order.reversed;
}

namespace {

// -1, 0 or 1 as a's key comes before, with or after b's in the column's
// natural order.
int compare_natural(ScanColumn column, const Entry& a, const Entry& b) {
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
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

namespace {

// The positions 0 to count - 1 in the order `before` gives, stable.
template <typename Before>
std::vector<size_t> positions_in_order(size_t count, Before before) {
    std::vector<size_t> positions(count);
    for (size_t i = 0; i < count; ++i) positions[i] = i;
    std::stable_sort(positions.begin(), positions.end(), before);
    return positions;
}

template <typename Item>
std::vector<Item> items_at(const std::vector<Item>& items, const std::vector<size_t>& positions) {
    std::vector<Item> picked;
    picked.reserve(positions.size());
    for (size_t position : positions) picked.push_back(items[position]);
    return picked;
}

}  // namespace

std::vector<size_t> scan_order_of(const std::vector<Entry>& ranked, ScanOrder order) {
    if (order.column < 0 || order.column >= kScanColumnCount) return positions_in_order(ranked.size(), std::less<size_t>());
    const auto column = static_cast<ScanColumn>(order.column);
    const int direction = order.reversed ? -1 : 1;
    return positions_in_order(ranked.size(), [&](size_t a, size_t b) {
        return compare_natural(column, ranked[a], ranked[b]) * direction < 0;
    });
}

std::vector<Entry> scan_ordered(const std::vector<Entry>& ranked, ScanOrder order) {
    return items_at(ranked, scan_order_of(ranked, order));
}

std::vector<std::string> scan_folder_row(const DirTotal& folder) {
    const std::string count = std::to_string(folder.files) + (folder.files == 1 ? " file" : " files");
    return {human(folder.size), age_str(folder.newest), count, file_of(folder.path), parent_of(folder.path)};
}

std::vector<size_t> scan_folder_order_of(const std::vector<DirTotal>& ranked, ScanOrder order) {
    if (order.column < 0 || order.column >= kScanColumnCount) return positions_in_order(ranked.size(), std::less<size_t>());
    const auto column = static_cast<ScanColumn>(order.column);
    const int direction = order.reversed ? -1 : 1;
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    return positions_in_order(ranked.size(), [&](size_t left, size_t right) {
        const DirTotal& a = ranked[left];
        const DirTotal& b = ranked[right];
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
}

std::vector<DirTotal> scan_folders_ordered(const std::vector<DirTotal>& ranked, ScanOrder order) {
    return items_at(ranked, scan_folder_order_of(ranked, order));
}

std::string scan_status_of(const ScanResult& result, ScanListing listing) {
    std::string status = result.status;
    if (listing == ScanListing::folders) status = dirs_summary(result);
    if (result.unreadable > 0) status += "; " + std::to_string(result.unreadable) + " unreadable";
    return status;
}

bool ScanDoubleClick::press(int row, std::uint32_t time_ms, std::uint32_t limit_ms) {
    // Unsigned arithmetic: the difference is right across a wrap of the clock.
    const bool twice = row >= 0 && row == row_ && time_ms - time_ms_ <= limit_ms;
    row_ = twice ? -1 : row;
    time_ms_ = time_ms;
    return twice;
}

