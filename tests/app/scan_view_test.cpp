// What the window makes of a scan: the order chosen by header clicks, the
// cells of a row, double clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "app/scan_flags.h"
#include "app/scan_view.h"

namespace {

// Checks, table by table, the functions that turn a scan's data into what its list shows and that
// read the window's own command-line options. Each test walks through rows of inputs and expected
// results and calls the functions directly, so no window is opened and no directory is scanned.
// Most calls depend only on their arguments. The exceptions are the double-click detector, which
// remembers earlier presses and must be fed them in order, and the age cells, which are measured
// from the current time.
struct ClickCase {
    const char* name;
    ScanOrder before;
    int column;
    ScanOrder after;
    bool ascending;  // the marker's direction after the click
};

// The rule behind the rows: a click on the current column flips reversed, a click on another
// column selects it with reversed off, and a column outside 0 to 4 returns the order untouched. So
// {0, true} clicked on 3 becomes {3, false}, not {3, true}.
TEST(ScanOrder, HeaderClicks) {
    const ClickCase cases[] = {
        {"first click on Size: largest first", {-1, false}, 0, {0, false}, false},
        {"second click on Size: smallest first", {0, false}, 0, {0, true}, true},
        {"third click on Size: largest again", {0, true}, 0, {0, false}, false},
        {"Age: newest first", {-1, false}, 1, {1, false}, false},
        {"Age reversed: oldest first", {1, false}, 1, {1, true}, true},
        {"Type: A to Z", {-1, false}, 2, {2, false}, true},
        {"File after a reversed Size starts natural", {0, true}, 3, {3, false}, true},
        {"Parent dir reversed: Z to A", {4, false}, 4, {4, true}, false},
        {"a column past the last changes nothing", {2, true}, 5, {2, true}, false},
        {"no column changes nothing", {3, false}, -1, {3, false}, true},
    };
    for (const ClickCase& c : cases) {
        // Adds the row's name to any failure below, until this pass of the loop ends; without it a
        // failed check would not tell which row it came from.
        SCOPED_TRACE(c.name);
        const ScanOrder after = scan_order_after_click(c.before, c.column);
        EXPECT_EQ(after.column, c.after.column);
        EXPECT_EQ(after.reversed, c.after.reversed);
        // The direction depends on the column as well as on reversed: {0, false} must give false
        // because sizes start with the largest, while {2, false} must give true because types
        // start at A.
        EXPECT_EQ(scan_order_ascending(after), c.ascending);
    }
}

// The ranking of a small scan: size first; names, types, folders and times
// disagree with it and with each other, and two entries tie on every key
// but their path, so the tie rule shows.
const std::vector<Entry> kRanked = {
    {"/d/b/zeta.TXT", 9000, 500},   // 0
    {"/d/a/Beta.bin", 7000, 900},   // 1
    {"/d/c/alpha", 7000, 100},      // 2
    {"/d/a/éclair.gz", 300, 700},   // 3
    {"/d/b/delta.bin", 300, 700},   // 4
    {"/d/gamma.txt", 10, 300},      // 5
};

struct OrderCase {
    const char* name;
    ScanOrder order;
    std::vector<int> expected;  // indexes into kRanked
};

// Reversing must turn the comparison round, not the finished list. Entries 1 and 2 share size
// 7000, and 3 and 4 share 300, so smallest first is 5, 3, 4, 1, 2, 0; reading the largest-first
// list backwards would give 5, 4, 3, 2, 1, 0 and break the tie rule.
TEST(ScanOrder, RowsInEveryOrder) {
    const OrderCase cases[] = {
        {"ranking", {-1, false}, {0, 1, 2, 3, 4, 5}},
        {"size, largest first; ties keep the ranking", {0, false}, {0, 1, 2, 3, 4, 5}},
        {"size, smallest first; ties still keep it", {0, true}, {5, 3, 4, 1, 2, 0}},
        {"age: newest (latest time) first", {1, false}, {1, 3, 4, 0, 5, 2}},
        {"age reversed: oldest first", {1, true}, {2, 5, 0, 3, 4, 1}},
        // (none) < bin < gz < txt; the type is lowered, so TXT is txt.
        {"type A to Z", {2, false}, {2, 1, 4, 3, 0, 5}},
        {"type Z to A", {2, true}, {0, 5, 3, 1, 4, 2}},
        // By bytes: upper case before lower case, UTF-8 after ASCII.
        {"file A to Z by bytes", {3, false}, {1, 2, 4, 5, 0, 3}},
        {"file Z to A", {3, true}, {3, 0, 5, 4, 2, 1}},
        {"parent A to Z", {4, false}, {5, 1, 3, 0, 4, 2}},
        {"parent Z to A", {4, true}, {2, 0, 4, 1, 3, 5}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Entry> ordered = scan_ordered(kRanked, c.order);
        // Paths stand in for whole entries: no two in kRanked are the same, so equal path lists
        // mean equal order, and a failure prints readable names.
        std::vector<std::string> got, want;
        for (const Entry& entry : ordered) got.push_back(entry.path);
        for (int index : c.expected) want.push_back(kRanked[static_cast<size_t>(index)].path);
        EXPECT_EQ(got, want);
    }
}

// A row's five cells, written out: the size in binary units, the age from
// now, the type from the last dot of the path, lowered, the name and its
// folder ("." and "/" for a path without one and one at the root).
TEST(ScanRow, CellsOfAnEntry) {
    // Takes the type of Entry::mtime so that now - 500 can stand in a braced Entry without a
    // narrowing conversion.
    const auto now = static_cast<decltype(Entry::mtime)>(std::time(nullptr));
    struct Case {
        Entry entry;
        std::vector<std::string> cells;
    };
    const std::vector<Case> cases = {
        {{"/d/b/zeta.TXT", 9000, now - 500}, {"8.8 KiB", "8m", "txt", "zeta.TXT", "/d/b"}},
        {{"/d/gamma.txt", 10, now - 300}, {"10.0 B", "5m", "txt", "gamma.txt", "/d"}},
        {{"x", 0, now + 3600}, {"0.0 B", "0s", "(none)", "x", "."}},
        {{"/x.tar.GZ", 5 * 1024 * 1024, now - 3 * 86400 - 10}, {"5.0 MiB", "3d", "gz", "x.tar.GZ", "/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.path);
        // Only the entry is passed, so the age is worked out from a clock reading later than now.
        // The ages leave room for that: 500 seconds is 8.3 minutes and still shows 8m a few
        // seconds on. A time in the future shows 0s, not a negative age. For the size, 9000 / 1024
        // is 8.79, shown as 8.8 KiB.
        EXPECT_EQ(scan_row_of(c.entry), c.cells);
    }
}

struct Press {
    // -1 is a press on no row; it never counts as half of a double click, and it breaks a pair
    // begun before it.
    int row;
    // Unsigned 32-bit milliseconds that may wrap to zero. From 0xFFFFFF00 to 0x50 the difference
    // modulo 2^32 is 0x150, or 336 ms, which is within the limit.
    std::uint32_t time_ms;
    bool double_click;
};

struct DoubleClickCase {
    const char* name;
    std::vector<Press> presses;
};

TEST(ScanDoubleClick, PressSequences) {
    const std::uint32_t limit = 500;
    const DoubleClickCase cases[] = {
        {"two quick presses on one row", {{2, 1000, false}, {2, 1400, true}}},
        {"exactly the limit apart", {{2, 1000, false}, {2, 1500, true}}},
        {"one millisecond too slow", {{2, 1000, false}, {2, 1501, false}}},
        {"a slow second press starts a new pair", {{2, 1000, false}, {2, 2000, false}, {2, 2100, true}}},
        {"two rows", {{2, 1000, false}, {3, 1100, false}, {3, 1200, true}}},
        {"three quick presses are one double click", {{1, 0, false}, {1, 100, true}, {1, 200, false}}},
        {"four quick presses are two", {{1, 0, false}, {1, 100, true}, {1, 200, false}, {1, 300, true}}},
        {"a press elsewhere between", {{4, 1000, false}, {-1, 1100, false}, {4, 1200, false}}},
        {"no row twice is nothing", {{-1, 1000, false}, {-1, 1100, false}}},
        {"across the clock's wrap", {{0, 0xFFFFFF00u, false}, {0, 0x00000050u, true}}},
    };
    for (const DoubleClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new detector for each case, since it carries the last press over and could otherwise
        // pair it with the first press of the next case.
        ScanDoubleClick clicks;
        for (size_t i = 0; i < c.presses.size(); ++i) {
            const Press& press = c.presses[i];
            // A press that completes a pair is used up: presses at 0, 100 and 200 give false,
            // true, false, and only a fourth at 300 gives true again. A press that comes too late
            // is kept as the possible start of the next pair.
            EXPECT_EQ(clicks.press(press.row, press.time_ms, limit), press.double_click) << "press " << i;
        }
    }
}

// The window's command line: the scan options come out of what the common
// parser left, the rest keeps its order for the start directory.
TEST(ScanFlags, TakenFromTheRest) {
    struct Case {
        const char* name;
        std::vector<std::string> rest;
        bool ok;
        std::vector<std::string> remaining;
        bool on_disk, one_file_system;
        std::vector<std::string> exclude;
    };
    const Case cases[] = {
        {"nothing", {}, true, {}, false, false, {}},
        {"all of them", {"--on-disk", "-x", "/data", "--exclude", "*.tmp", "--exclude=-odd"}, true, {"/data"},
         true, true, {"*.tmp", "-odd"}},
        {"the long form of -x", {"--one-file-system", "d"}, true, {"d"}, false, true, {}},
        {"a value that looks like an option", {"--exclude", "-x", "d"}, true, {"d"}, false, false, {"-x"}},
        {"a value with spaces and brackets", {"--exclude", "a [b] c", "d"}, true, {"d"}, false, false, {"a [b] c"}},
        {"an empty value is the check's to refuse", {"--exclude=", "d"}, true, {"d"}, false, false, {""}},
        {"no value", {"d", "--exclude"}, false, {"d"}, false, false, {}},
        {"after --logic nothing is ours", {"d", "--logic", "--on-disk", "-x"}, true, {"d", "--logic", "--on-disk", "-x"},
         false, false, {}},
        {"other words stay", {"-v", "--dirs", "d"}, true, {"-v", "--dirs", "d"}, false, false, {}},
        {"after -- every word is a name", {"--", "-x", "--on-disk"}, true, {"--", "-x", "--on-disk"}, false, false, {}},
    };
    for (const Case& c : cases) {
        // Fresh outputs for every case, so that options set by one row cannot show up in the next.
        ScanOptions options;
        std::vector<std::string> remaining;
        std::string error;
        // Words are taken from left to right, and --exclude claims the next word whatever it looks
        // like: in --exclude -x d the pattern is -x, and one_file_system stays false. From --logic
        // or -- onwards everything is passed on, that word included.
        EXPECT_EQ(scan_flags_take_all(c.rest, &options, &remaining, &error), c.ok) << c.name;
        // The error text must be filled on failure and stay empty on success, so a caller can rely
        // on either sign.
        EXPECT_EQ(error.empty(), c.ok) << c.name;
        // After a refusal only the return value and the error text are checked; the other outputs
        // are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(remaining, c.remaining) << c.name;
        EXPECT_EQ(options.on_disk, c.on_disk) << c.name;
        EXPECT_EQ(options.one_file_system, c.one_file_system) << c.name;
        EXPECT_EQ(options.exclude.patterns(), c.exclude) << c.name;
    }
    // Every option of the table is in the help and among the names the
    // framework's parser lets through.
    const std::string help = scan_flags_help();
    const std::vector<std::string> names = scan_flags_app_options();
    // Runs over the table itself, so an option added to kScanFlags is checked here without a new
    // row.
    for (size_t f = 0; f < kScanFlagCount; ++f) {
        EXPECT_NE(help.find(kScanFlags[f].name), std::string::npos) << kScanFlags[f].name;
        EXPECT_NE(std::find(names.begin(), names.end(), kScanFlags[f].name), names.end()) << kScanFlags[f].name;
    }
}

// Folders in the list: their cells, their orders and the status line.
TEST(ScanFolders, RowsOrdersAndStatus) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::vector<DirTotal> ranked = {
        {"/d", 9000, 4, now - 7200, 0}, {"/d/b", 5000, 1, now - 60, 2}, {"/d/a", 4000, 3, now - 86400 * 3, 1}};
    // A folder's row has the same five cells as a file's, but the third holds the number of files
    // below it in place of a type, with the singular for exactly one.
    EXPECT_EQ(scan_folder_row(ranked[0]), (std::vector<std::string>{"8.8 KiB", "2h", "4 files", "d", "/"}));
    EXPECT_EQ(scan_folder_row(ranked[1]), (std::vector<std::string>{"4.9 KiB", "1m", "1 file", "b", "/d"}));
    struct Case { ScanOrder order; std::vector<std::string> paths; bool ascending; };
    const Case cases[] = {
        {{-1, false}, {"/d", "/d/b", "/d/a"}, false},
        {{0, false}, {"/d", "/d/b", "/d/a"}, false},
        {{0, true}, {"/d/a", "/d/b", "/d"}, true},
        {{1, false}, {"/d/b", "/d", "/d/a"}, false},
        {{2, false}, {"/d", "/d/a", "/d/b"}, false},  // the most files first
        {{2, true}, {"/d/b", "/d/a", "/d"}, true},
        {{3, false}, {"/d/a", "/d/b", "/d"}, true},
        {{4, false}, {"/d", "/d/b", "/d/a"}, true},  // "/" before "/d"; ties keep the ranking
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        // The ordered list is a temporary that lives until the loop ends; the paths are copied out
        // because they are compared after it.
        for (const DirTotal& folder : scan_folders_ordered(ranked, c.order)) paths.push_back(folder.path);
        EXPECT_EQ(paths, c.paths) << c.order.column << (c.order.reversed ? " reversed" : "");
        // Column -1 is the plain ranking and belongs to no header, so its direction is not
        // checked.
        if (c.order.column >= 0) {
            // The second argument asks for the directions of the folder list. Column 2 holds a
            // count there and starts with the most, so {2, false} gives false, whereas for files
            // the same order gives true.
            EXPECT_EQ(scan_order_ascending(c.order, true), c.ascending) << c.order.column;
        }
    }

    // Filled in by hand: the files line must repeat status as it stands, while the folders line is
    // put together from the counts and totals.
    ScanResult result;
    result.dir = "/d";
    result.n = 3;
    result.ranked_dirs = ranked;
    result.total_dirs = 5;
    result.total_files = 4;
    result.total_bytes = 9000;
    result.status = "top 0 of 4 files; tree total 8.8 KiB";
    EXPECT_EQ(scan_status_of(result, ScanListing::files), result.status);
    EXPECT_EQ(scan_status_of(result, ScanListing::folders), "top 3 of 5 directories; 4 files, tree total 8.8 KiB");
    // Set only after the first two checks, which show that a count of zero adds nothing to either
    // line; from here both must end with the count.
    result.unreadable = 12;
    EXPECT_EQ(scan_status_of(result, ScanListing::files), result.status + "; 12 unreadable");
    EXPECT_EQ(scan_status_of(result, ScanListing::folders),
              "top 3 of 5 directories; 4 files, tree total 8.8 KiB; 12 unreadable");
    // The titles are C strings, so their characters are compared; EXPECT_EQ would compare the
    // pointers.
    EXPECT_STREQ(scan_size_title(false), "Size");
    EXPECT_STREQ(scan_size_title(true), "On disk");
}

}  // namespace
