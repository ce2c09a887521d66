// What the window makes of a scan beyond what a scan itself produces: the
// directory the first scan starts from, the order the user chose for the
// rows by a click on a column's header, and the double click on a row that
// opens the file's folder. Nothing here touches the display, so the tests
// reach it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/scan.h"

// The directory of the first scan: the first plain word among the arguments
// the common parser left unparsed, else `fallback`. A plain word is a
// non-empty argument that does not begin with "-"; the arguments from
// "--logic" on belong to the logic and are not looked at.
std::string scan_start_directory(const std::vector<std::string>& rest, const std::string& fallback);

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
bool scan_order_ascending(ScanOrder order);

// The ranked entries in `order`. Entries whose keys are equal keep their
// ranking order, in either direction.
std::vector<Entry> scan_ordered(const std::vector<Entry>& ranked, ScanOrder order);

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
