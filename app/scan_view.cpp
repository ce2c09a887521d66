// The window's view of a scan: row order, double clicks.
#include "app/scan_view.h"

#include <algorithm>
#include <cstdio>
#include <functional>

// Turns a finished scan into what the window shows: rows in the order the user chose, the browse
// view's cells, and status lines. A header click gives a new ScanOrder, and the order functions
// sort positions by it, not the items, so a row can be traced back to its ranked entry; the
// *_ordered functions then copy the items out. The browse view shares the same ScanOrder, so its
// columns are translated to ScanColumn and back. Only ScanDoubleClick keeps state between calls.
ScanOrder scan_order_after_click(ScanOrder order, int column) {
    if (column < 0 || column >= kScanColumnCount) return order;
    if (order.column == column) return ScanOrder{column, !order.reversed};
    return ScanOrder{column, false};
}

// Size unreversed gives true == false, so descending; size reversed gives ascending. For names it
// is the other way round: unreversed gives false == false, so ascending.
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
        // The operands are swapped here and for the age, so the larger or newer entry compares as
        // coming first.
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
    // Equal keys keep the order they start in, which is the ranking because positions begins as 0,
    // 1, 2 and so on. The comparison must be strict: false for equal keys.
    std::stable_sort(positions.begin(), positions.end(), before);
    return positions;
}

// Copies the items in the order given; each position must be a valid index into items.
template <typename Item>
std::vector<Item> items_at(const std::vector<Item>& items, const std::vector<size_t>& positions) {
    std::vector<Item> picked;
    picked.reserve(positions.size());
    for (size_t position : positions) picked.push_back(items[position]);
    return picked;
}

}  // namespace

std::vector<size_t> scan_order_of(const std::vector<Entry>& ranked, ScanOrder order) {
    // Comparing the positions themselves leaves them as 0 to size - 1, the ranking. This also
    // covers column -1, and must come before the cast to ScanColumn.
    if (order.column < 0 || order.column >= kScanColumnCount) return positions_in_order(ranked.size(), std::less<size_t>());
    const auto column = static_cast<ScanColumn>(order.column);
    const int direction = order.reversed ? -1 : 1;
    return positions_in_order(ranked.size(), [&](size_t a, size_t b) {
        // Reversing flips the comparison, not the finished list, so ties stay in ranking order.
        // Sizes 9, 5, 5 reversed give positions 1, 2, 0; turning the list round would give 2, 1,
        // 0.
        return compare_natural(column, ranked[a], ranked[b]) * direction < 0;
    });
}

std::vector<Entry> scan_ordered(const std::vector<Entry>& ranked, ScanOrder order) {
    return items_at(ranked, scan_order_of(ranked, order));
}

std::vector<size_t> scan_folder_order_of(const std::vector<DirTotal>& ranked, ScanOrder order) {
    if (order.column < 0 || order.column >= kScanColumnCount) return positions_in_order(ranked.size(), std::less<size_t>());
    const auto column = static_cast<ScanColumn>(order.column);
    const int direction = order.reversed ? -1 : 1;
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    return positions_in_order(ranked.size(), [&](size_t left, size_t right) {
        const DirTotal& a = ranked[left];
        const DirTotal& b = ranked[right];
        // Negative when a comes first in the natural order. Size, age and file count swap their
        // operands to put the largest first; the names do not.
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
    std::string status = scan_status_text(result, listing);
    if (result.unreadable > 0) status += "; " + std::to_string(result.unreadable) + " unreadable";
    return status;
}

int scan_tree_order_column(int tree_column) {
    // The enum's underlying type is int, so any int can be cast; a value that names no column
    // matches no case and ends at the -1 below.
    switch (static_cast<ScanTreeColumn>(tree_column)) {
        case ScanTreeColumn::size:
        case ScanTreeColumn::share: return static_cast<int>(ScanColumn::size);
        case ScanTreeColumn::age: return static_cast<int>(ScanColumn::age);
        case ScanTreeColumn::type: return static_cast<int>(ScanColumn::type);
        case ScanTreeColumn::name: return static_cast<int>(ScanColumn::file);
    }
    return -1;
}

int scan_tree_marked_column(int order_column) {
    switch (static_cast<ScanColumn>(order_column)) {
        // Share sorts as size too, so a click on either header puts the marker on the size column.
        case ScanColumn::size: return static_cast<int>(ScanTreeColumn::size);
        case ScanColumn::age: return static_cast<int>(ScanTreeColumn::age);
        case ScanColumn::type: return static_cast<int>(ScanTreeColumn::type);
        case ScanColumn::file: return static_cast<int>(ScanTreeColumn::name);
        case ScanColumn::parent: return -1;  // every child has the same parent
    }
    return -1;
}

std::vector<size_t> scan_tree_order_of(const std::vector<ScanTreeEntry>& children, ScanOrder order, bool on_disk) {
    // The flat list's parent column may still be the chosen order, but it cannot tell siblings
    // apart, so it counts as no column and the tree's order stands.
    const bool known = order.column >= 0 && order.column < kScanColumnCount &&
                       static_cast<ScanColumn>(order.column) != ScanColumn::parent;
    if (!known) return positions_in_order(children.size(), std::less<size_t>());
    const auto column = static_cast<ScanColumn>(order.column);
    const int direction = order.reversed ? -1 : 1;
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const auto measure = [on_disk](const ScanTreeEntry& entry) { return on_disk ? entry.on_disk : entry.size; };
    return positions_in_order(children.size(), [&](size_t left, size_t right) {
        const ScanTreeEntry& a = children[left];
        const ScanTreeEntry& b = children[right];
        int natural = 0;
        switch (column) {
            case ScanColumn::size: natural = sign(measure(b), measure(a)); break;
            case ScanColumn::age: natural = sign(b.mtime, a.mtime); break;
            case ScanColumn::type:
                // The kinds compare by enumerator value, so the order in which Kind declares them
                // decides which group comes first. Reversing turns the groups round as well as the
                // rows within them.
                natural = sign(static_cast<int>(a.kind), static_cast<int>(b.kind));
                // A tie on kind means a and b are of the same kind, so testing a is enough. Two
                // smaller-files entries stay equal.
                if (natural == 0 && a.kind == ScanTreeEntry::Kind::folder) natural = sign(b.files, a.files);
                if (natural == 0 && a.kind == ScanTreeEntry::Kind::file) natural = sign(ext_of(a.name), ext_of(b.name));
                break;
            case ScanColumn::file: natural = sign(a.name, b.name); break;
            case ScanColumn::parent: break;
        }
        return natural * direction < 0;
    });
}

double scan_tree_share(uint64_t measure, uint64_t parent) {
    // Avoids dividing by zero: an empty parent gives 0, not NaN.
    if (parent == 0) return 0.0;
    // 423 of 1000 gives 0.423. The cap keeps the result within 1 even when the measure is larger
    // than the parent.
    return std::min(1.0, static_cast<double>(measure) / static_cast<double>(parent));
}

namespace {

std::string file_count_text(int64_t files) { return scan_count_text(files, "file", "files"); }

}  // namespace

// The cells must stay in ScanTreeColumn's order: size, share, age, type, name.
std::vector<std::string> scan_tree_row(const ScanTreeEntry& child, uint64_t parent, bool on_disk) {
    const uint64_t measure = on_disk ? child.on_disk : child.size;
    char share[16];
    // The share is at most 1, so the longest text is "100.0%", which fits the buffer. Small parts
    // round to one decimal: 1 of 3000 shows as "0.0%".
    std::snprintf(share, sizeof share, "%.1f%%", 100.0 * scan_tree_share(measure, parent));
    switch (child.kind) {
        case ScanTreeEntry::Kind::folder:
            // A folder without files has no newest time to tell an age by.
            return {human_total(measure), share, child.files > 0 ? age_str(child.mtime) : std::string("-"),
                    file_count_text(child.files), child.name + "/"};
        case ScanTreeEntry::Kind::smaller:
            return {human_total(measure), share, age_str(child.mtime), file_count_text(child.files), child.name};
        case ScanTreeEntry::Kind::file: break;
    }
    return {human_total(measure), share, age_str(child.mtime), ext_of(child.name), child.name};
}

std::string scan_tree_status(const ScanSizeTree& tree, ScanFolderId folder) {
    const ScanFolder& shown = tree.folder(folder);
    // The share is taken of the whole tree, not of the folder's parent as in the rows, so the root
    // itself shows 100.0%, or 0.0% when it measures nothing.
    const uint64_t root = tree.measure(tree.folder(tree.root()));
    char share[32];
    std::snprintf(share, sizeof share, "%.1f%%", 100.0 * scan_tree_share(tree.measure(shown), root));
    std::string status = human_total(tree.measure(shown)) + " in " + file_count_text(shown.files) + ", " + share +
                         " of the root";
    if (shown.unreadable > 0) status += "; " + std::to_string(shown.unreadable) + " unreadable";
    return status;
}

// Compares each press with the one remembered before it. Across a wrap, a press at 4294967290 and
// one at 10 are 16 ms apart.
bool ScanDoubleClick::press(int row, std::uint32_t time_ms, std::uint32_t limit_ms) {
    // Unsigned arithmetic: the difference is right across a wrap of the clock.
    const bool twice = row >= 0 && row == row_ && time_ms - time_ms_ <= limit_ms;
    // Forgetting the row after a double click makes the next press a first one. With a limit of
    // 400, presses on row 3 at 0, 200 and 350 return false, true, false. A press off the rows also
    // stores -1, so it breaks a pair.
    row_ = twice ? -1 : row;
    time_ms_ = time_ms;
    return twice;
}

