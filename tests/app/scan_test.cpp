// The scan on fixture trees: report text, ranking, ties, totals and the cell
// texts, identical in both builds.
#include "scan/ranking.h"
#include "scan/scan.h"
#include "scan/export.h"
#include "platform/utf.h"
#include "tests/app/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <random>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

namespace {

// Pins the exact output of the scan: the small text helpers, the choice of the largest files, and
// whole reports. The text tests run tables of inputs straight through one helper each. The ranking
// tests offer invented files to a ScanRanking and read back the ScanTally it fills, with no disk
// involved. The report tests build a TempTree, scan it and compare the full text, where with_root
// puts the tree's path in place of {root}. Totals too large for a fixture tree go through
// result_of_sizes, which makes the walk's calls by hand.
const int64_t kDay = 86400;

// ---------------------------------------------------------------- texts

TEST(ScanText, Human) {
    struct Case { int64_t bytes; const char* text; };
    // The unit is chosen before rounding, so 1048575 bytes, one short of a MiB, shows as 1024.0
    // KiB and not 1.0 MiB. TiB is the last unit: larger values just grow in it, up to 2^63 / 2^40
    // = 8388608. A negative count stays in bytes.
    const Case cases[] = {
        {0, "0.0 B"},
        {-5, "-5.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048575, "1024.0 KiB"},
        {1048576, "1.0 MiB"},
        {5368709120LL, "5.0 GiB"},
        {1099511627776LL, "1.0 TiB"},
        {1125899906842624LL, "1024.0 TiB"},
        {INT64_MAX, "8388608.0 TiB"},
    };
    for (const Case& c : cases) EXPECT_EQ(human(c.bytes), c.text) << c.bytes;
}

// Ages are cut down to whole units, never rounded up. A month counts 30 days and a year 365, so
// 360 to 364 days read 12mo: 31535999 / 2592000 gives 12, and one second more gives 1y. A time in
// the future reads 0s.
TEST(ScanText, AgeStr) {
    struct Case { int64_t age; const char* text; };
    const Case cases[] = {
        {-3600, "0s"}, {0, "0s"}, {59, "59s"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"},
        {86399, "23h"}, {86400, "1d"}, {2591999, "29d"}, {2592000, "1mo"},
        {360 * kDay, "12mo"}, {31535999, "12mo"}, {31536000, "1y"}, {10 * 31536000LL, "10y"},
        // Older than a 32-bit long can count in seconds.
        {100 * 31536000LL, "100y"},
    };
    for (const Case& c : cases) {
        // Retry when the clock ticked between reading it and formatting.
        std::string text;
        for (;;) {
            // The boundary cases depend on this check. With age 59, a tick before age_str reads
            // the clock would make the file 60 seconds old and the text 1m instead of 59s.
            time_t before = std::time(nullptr);
            text = age_str(static_cast<int64_t>(before) - c.age);
            if (std::time(nullptr) == before) break;
        }
        EXPECT_EQ(text, c.text) << c.age;
    }
}

// Each control character becomes one question mark, even when it takes two bytes as C1 controls do
// in UTF-8. Only the control itself goes, so the rest of an escape sequence stays as plain text.
// Sequences cut short at the end of the text pass through unchanged.
TEST(ScanText, TerminalText) {
    struct Case { const char* text; const char* shown; };
    const Case cases[] = {
        {"/srv/plain name.txt", "/srv/plain name.txt"},
        {"/srv/two\nlines", "/srv/two?lines"},
        {"/srv/\x1b[31mred", "/srv/?[31mred"},
        {"tab\tcr\rdel\x7f", "tab?cr?del?"},
        {"c1 \xc2\x9b" "31m", "c1 ?31m"},                 // the one-character CSI of UTF-8 terminals
        {"caf\xc3\xa9 \xc2\xa0nbsp", "caf\xc3\xa9 \xc2\xa0nbsp"},  // printable text outside ASCII stays
        {"\xc2", "\xc2"},
        // The bidirectional controls as the window's marks: a name must not
        // show reordered, as "invoice" "exe.png" would.
        {"invoice\xe2\x80\xaegnp.exe", "invoice<RLO>gnp.exe"},
        {"a\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"
         "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9z",
         "a<ALM><LRM><RLM><LRE><RLE><PDF><LRO><LRI><RLI><FSI><PDI>z"},
        // Their neighbours stay: U+200D, U+2065, U+206A, U+202F, U+061B, U+061D.
        {"\xe2\x80\x8d\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\xaf\xd8\x9b\xd8\x9d",
         "\xe2\x80\x8d\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\xaf\xd8\x9b\xd8\x9d"},
        {"cut \xe2\x80", "cut \xe2\x80"},
        {"\xe2\x80\xae\n\x1b", "<RLO>??"},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_terminal_text(c.text), c.shown) << c.text;
}

// The extension runs from the last dot of the file name and is cut to 31 bytes. Nothing after the
// dot gives an empty text, while no dot gives (none). A dot that opens the whole path does not
// count, so .profile has no extension, but after a slash it does, so a/b/.bashrc gives bashrc.
TEST(ScanText, ExtOf) {
    struct Case { const char* path; const char* ext; };
    const Case cases[] = {
        {"a/b/photo.JPG", "jpg"},
        {"a/b/.bashrc", "bashrc"},
        {"a/b/archive.tar.gz", "gz"},
        {"a/b/file.", ""},
        {"a/b/README", "(none)"},
        {".profile", "(none)"},
        // Only the file name is looked at: a dot in a directory's name
        // types nothing below it.
        {"/srv/data.old/README", "(none)"},
        {"my.project/README", "(none)"},
        {"v1.2/src/Makefile", "(none)"},
        {".git/index", "(none)"},
        {"/home/u/.config/app/settings", "(none)"},
        {"/home/u/.cache/x.y/blob.BIN", "bin"},
        {"/home/u/.bashrc", "bashrc"},
        {"./README", "(none)"},
        {"./.hidden.txt", "txt"},
#ifdef _WIN32
        {"C:\\data.old\\README", "(none)"},
        {"C:\\data.old/sub.d\\notes.TXT", "txt"},
#else
        {"/srv/back\\slash.d/README", "(none)"},
        {"/srv/a\\b.d", "d"},  // a backslash is part of a name here
#endif
        {"x.abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
        {"photo.\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // only ASCII letters are lowered
    };
    for (const Case& c : cases) EXPECT_EQ(ext_of(c.path), c.ext) << c.path;
}

// The split is at the last slash and takes away just that one, so a doubled slash leaves one on
// the parent: /data//x.bin gives /data/. The root keeps its slash, and a bare name gets a dot as
// its parent.
TEST(ScanText, FileAndParent) {
    struct Case { const char* path; const char* file; const char* parent; };
    const Case cases[] = {
        {"/var/log/syslog", "syslog", "/var/log"},
        {"/syslog", "syslog", "/"},
        {"syslog", "syslog", "."},
        {"/data//x.bin", "x.bin", "/data/"},
        {"./a/b", "b", "./a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_of(c.path), c.file) << c.path;
        EXPECT_EQ(parent_of(c.path), c.parent) << c.path;
    }
}

// Halves round up, and the result is never below 1: 0.4 rounds to 0 and is then raised.
TEST(ScanText, NOfSpinValue) {
    struct Case { double value; int n; };
    const Case cases[] = {{10.0, 10}, {10.49, 10}, {10.5, 11}, {1.0, 1}, {0.4, 1}, {0.0, 1}, {-3.7, 1}, {100.0, 100}};
    for (const Case& c : cases) EXPECT_EQ(scan_n_of(c.value), c.n) << c.value;
}

// ---------------------------------------------------------------- ranking

struct Offer { const char* name; int64_t size; };

// The names the ranking keeps, in list order; the totals it counted in *tally.
std::vector<std::string> offer_all(uint64_t cap, const std::vector<Offer>& offers, ScanTally* tally) {
    *tally = ScanTally();
    // Set after the reset above, which would wipe it. The reset lets callers pass the same tally
    // again and again without counts carrying over.
    tally->cap = cap;
    ScanRanking ranking(*tally);
    for (const Offer& o : offers) ranking.offer(o.size, 0, [&] { return std::string(o.name); });
    std::vector<std::string> names;
    // The list is in slot order, not sorted by size: a newcomer takes the place of the entry it
    // pushes out. With room to spare, sizes 1 and 2 stay in the order they were offered.
    for (const Entry& e : tally->top) names.push_back(e.path);
    return names;
}

// A full list changes only for a file strictly larger than its smallest entry. With cap 1 and
// sizes 1, 3, 2, 3, B replaces A, C is too small, and D only ties B and is dropped.
TEST(ScanRanking, ReplacesTheFirstSmallestInListOrder) {
    struct Case { uint64_t cap; std::vector<Offer> offers; std::vector<std::string> list; };
    const Case cases[] = {
        // D replaces B, the first of the two smallest; E then replaces C; F
        // ties E and is dropped; G replaces E.
        {3, {{"A", 100}, {"B", 50}, {"C", 50}, {"D", 70}, {"E", 60}, {"F", 60}, {"G", 65}}, {"A", "D", "G"}},
        // All equal: replacement walks along the list from its front.
        {3, {{"A", 5}, {"B", 5}, {"C", 5}, {"D", 9}, {"E", 9}, {"F", 1}}, {"D", "E", "C"}},
        // Equal sizes competing for the last place: the first met stays.
        {2, {{"A", 7}, {"B", 7}, {"C", 7}}, {"A", "B"}},
        {1, {{"A", 1}, {"B", 3}, {"C", 2}, {"D", 3}}, {"B"}},
        {5, {{"A", 1}, {"B", 2}}, {"A", "B"}},
    };
    ScanTally tally;
    for (const Case& c : cases) EXPECT_EQ(offer_all(c.cap, c.offers, &tally), c.list);
}

// The ranking keeps a heap instead of searching the list for every file; it
// must pick exactly the entry the linear search picks, ties included.
TEST(ScanRanking, MatchesTheLinearSearch) {
    // The fixed seed gives the same sizes on every run, so a failure can be repeated. The
    // generator is not reseeded per cap, so each cap meets a different sequence.
    std::mt19937 rng(12345);
    for (uint64_t cap = 1; cap <= 24; ++cap) {
        std::vector<std::string> names;
        std::vector<Offer> offers;
        for (int i = 0; i < 3000; ++i) names.push_back("f" + std::to_string(i));
        // The offers point into the strings, so this loop starts only once names is complete; a
        // later push_back could move the strings and leave the pointers dangling. Just 40 sizes
        // for 3000 files make ties common, which is where a heap and a linear search could differ.
        for (const std::string& name : names)
            offers.push_back({name.c_str(), static_cast<int64_t>(rng() % 40)});

        std::vector<Offer> model;
        int64_t total = 0;
        for (const Offer& o : offers) {
            total += o.size;
            if (model.size() < cap) {
                model.push_back(o);
                continue;
            }
            size_t smallest = 0;
            // The strict comparison keeps the first of several equal smallest entries, the one the
            // ranking must also replace.
            for (size_t i = 1; i < model.size(); ++i)
                if (model[i].size < model[smallest].size) smallest = i;
            // A tie with the smallest leaves the model alone. The winner is written into the same
            // slot, so the comparison below covers the order as well as the choice.
            if (o.size > model[smallest].size) model[smallest] = o;
        }
        std::vector<std::string> expected;
        for (const Offer& o : model) expected.push_back(o.name);
        ScanTally tally;
        EXPECT_EQ(offer_all(cap, offers, &tally), expected) << "cap " << cap;
        // Files that were dropped count in the totals too, whatever the cap.
        EXPECT_EQ(tally.total_files, 3000);
        EXPECT_EQ(tally.total_bytes, total);
    }
}

// ---------------------------------------------------------------- reports

// Ages are chosen away from unit boundaries so a second passing in the test
// does not change a text.
const std::vector<FixtureFile> kTree = {
    {"big.bin",              5000, 3 * kDay},
    {"sub/mid.txt",          3000, 2 * 3600},
    {".hidden",              4000, 90},
    {"sub/deeper/small.TXT", 10,   40 * 60},
    {"sub/deeper/tiny",      1,    40 * kDay},
    {"other.tar.GZ",         2048, 400 * kDay},
    {"sub/.cache/later.log", 700,  -2 * 3600},
};

TEST(ScanReport, RanksTheLargestFiles) {
    TempTree tree;
    tree.add(kTree);
    ScanResult result = scan_directory(scan_options(tree.root(), 4));
    // Ages are cut, so 90 seconds read 1m, and the three files that miss the list still count in
    // the total: 14759 / 1024 = 14.4 KiB.
    EXPECT_EQ(result.report, with_root(
        "SCAN {root} N=4\n"
        "4.9 KiB    3d     bin        {root}/big.bin\n"
        "3.9 KiB    1m     hidden     {root}/.hidden\n"
        "2.9 KiB    2h     txt        {root}/sub/mid.txt\n"
        "2.0 KiB    1y     gz         {root}/other.tar.GZ\n"
        "top 4 of 7 files; tree total 14.4 KiB\n", tree.root()));
    EXPECT_EQ(result.status, "top 4 of 7 files; tree total 14.4 KiB");
    EXPECT_EQ(result.total_files, 7);
    EXPECT_EQ(result.total_bytes, 14759);
    ASSERT_EQ(result.rows.size(), 4u);
    EXPECT_EQ(result.rows[2], (std::vector<std::string>{"2.9 KiB", "2h", "txt", "mid.txt", tree.root() + "/sub"}));
}

TEST(ScanReport, ListsEveryFileWhenNIsLarger) {
    TempTree tree;
    tree.add(kTree);
    EXPECT_EQ(scan_directory(scan_options(tree.root(), 100)).report, with_root(
        "SCAN {root} N=100\n"
        "4.9 KiB    3d     bin        {root}/big.bin\n"
        "3.9 KiB    1m     hidden     {root}/.hidden\n"
        "2.9 KiB    2h     txt        {root}/sub/mid.txt\n"
        "2.0 KiB    1y     gz         {root}/other.tar.GZ\n"
        "700.0 B    0s     log        {root}/sub/.cache/later.log\n"
        "10.0 B     40m    txt        {root}/sub/deeper/small.TXT\n"
        "1.0 B      1mo    (none)     {root}/sub/deeper/tiny\n"
        "top 7 of 7 files; tree total 14.4 KiB\n", tree.root()));
}

TEST(ScanReport, TrailingSlashDoublesTheSeparator) {
    TempTree tree;
    tree.add({{"x.bin", 2000, kDay}});
    ScanResult result = scan_directory(scan_options(tree.root() + "/", 10));
    // The root is used as given and joined with another slash. Removing one slash from the file's
    // path then leaves the parent cell with the trailing slash the user typed.
    EXPECT_EQ(result.report, with_root(
        "SCAN {root}/ N=10\n"
        "2.0 KiB    1d     bin        {root}//x.bin\n"
        "top 1 of 1 files; tree total 2.0 KiB\n", tree.root()));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][3], "x.bin");
    EXPECT_EQ(result.rows[0][4], tree.root() + "/");
}

TEST(ScanReport, NothingToReadGivesAnEmptyReport) {
    TempTree tree;
    tree.add({{"file.txt", 10, kDay}});
    // A missing path and a path naming a plain file both give the header and a zero total. The 10
    // bytes of file.txt are not counted, since it is the scan's root and not a file inside it.
    const char* const texts[] = {"/missing", "/file.txt", "/missing/"};
    for (const char* text : texts) {
        ScanResult result = scan_directory(scan_options(tree.root() + text, 10));
        EXPECT_EQ(result.report, with_root("SCAN {root}" + std::string(text) +
                                           " N=10\ntop 0 of 0 files; tree total 0.0 B\n", tree.root()));
        EXPECT_TRUE(result.rows.empty());
        EXPECT_EQ(result.status, "top 0 of 0 files; tree total 0.0 B");
    }
}

TEST(ScanReport, EmptyTextScansTheCurrentDirectory) {
    TempTree tree;
    tree.add({{"a/README", 300, 5 * 60}, {"b.md", 200, 5 * 60}});
    char cwd[4096];
#ifdef _WIN32
    ASSERT_NE(_getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(_wchdir(fs_widen(tree.root()).c_str()), 0);
#else
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(tree.root().c_str()), 0);
#endif
    // The old directory is restored right after the scan and before the result is checked. The
    // working directory belongs to the whole process, so later tests would otherwise run inside
    // this tree.
    ScanResult result = scan_directory(scan_options("", 0));
#ifdef _WIN32
    ASSERT_EQ(_chdir(cwd), 0);
#else
    ASSERT_EQ(chdir(cwd), 0);
#endif
    // The empty text becomes a dot, and a count of 0 is raised to 1. Hence b.md is missing from
    // the list but its 200 bytes are in the total.
    EXPECT_EQ(result.report,
              "SCAN . N=1\n"
              "300.0 B    5m     (none)     ./a/README\n"
              "top 1 of 2 files; tree total 500.0 B\n");
    EXPECT_EQ(result.rows[0][4], "./a");
}

// Which of several equal files survives depends only on the order the walk
// meets them, which is the order the directory lists them.
TEST(ScanReport, EqualSizesKeepTheFirstMet) {
    TempTree tree;
    tree.add({{"same1", 64, kDay}, {"same2", 64, kDay}, {"same3", 64, kDay}, {"same4", 64, kDay},
              {"small", 8, kDay}});
    std::vector<std::string> order = listing_order(tree.root());
    std::vector<std::string> first_two;
    // The 8-byte file is skipped because it cannot survive wherever it is listed. For the order
    // small, same3, same1, the list fills with small and same3, then same1 replaces small.
    for (const std::string& name : order)
        if (name != "small" && first_two.size() < 2) first_two.push_back(name);
    ScanResult result = scan_directory(scan_options(tree.root(), 2));
    ASSERT_EQ(result.ranked.size(), 2u);
    // Both pairs are sorted before comparing, so the test fixes which files survive and not the
    // order in which equals are shown.
    std::vector<std::string> kept{file_of(result.ranked[0].path), file_of(result.ranked[1].path)};
    std::sort(kept.begin(), kept.end());
    std::sort(first_two.begin(), first_two.end());
    EXPECT_EQ(kept, first_two);
    EXPECT_EQ(result.total_files, 5);
}

TEST(ScanReport, NamesOutsideAscii) {
    TempTree tree;
    // The literals are split after some escapes because a hex escape takes in every hex digit that
    // follows, and the b and e of ber would be read as part of it.
    tree.add({{"\xC3\x9C" "ber/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT", 7000, 3 * kDay},
              {"\xC3\xA7" "a va/\xF0\x9F\x93\xA6", 6000, 3 * kDay},
              {"caf\xC3\xA9.\xC3\x89T\xC3\x89", 5000, 3 * kDay}});
    // The columns are padded by bytes, not characters: the accented extension has three characters
    // in five bytes, so six spaces follow it where txt gets eight.
    EXPECT_EQ(scan_directory(scan_options(tree.root(), 10)).report, with_root(
        "SCAN {root} N=10\n"
        "6.8 KiB    3d     txt        {root}/\xC3\x9C" "ber/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT\n"
        "5.9 KiB    3d     (none)     {root}/\xC3\xA7" "a va/\xF0\x9F\x93\xA6\n"
        "4.9 KiB    3d     \xC3\x89t\xC3\x89      {root}/caf\xC3\xA9.\xC3\x89T\xC3\x89\n"
        "top 3 of 3 files; tree total 17.6 KiB\n", tree.root()));
}

TEST(ScanReport, SparseFileLargerThanFourGiB) {
    TempTree tree;
    // Cut to 32 bits, 4294967297 would become 1 and tie with the smallest file, and 5 GiB would
    // become 1 GiB, so both the order and the total would show a lost high half.
    tree.add({{"huge.img", 5368709120LL, kDay}, {"edge.img", 4294967297LL, kDay}, {"one", 1, kDay}});
    ScanResult result = scan_directory(scan_options(tree.root(), 10));
    ASSERT_EQ(result.ranked.size(), 3u);
    EXPECT_EQ(result.ranked[0].size, 5368709120LL);
    EXPECT_EQ(result.ranked[1].size, 4294967297LL);
    EXPECT_EQ(result.total_bytes, 9663676418LL);
    EXPECT_EQ(result.status, "top 3 of 3 files; tree total 9.0 GiB");
    EXPECT_EQ(result.rows[0][0], "5.0 GiB");
}

// Sizes up to 2^63 - 1 each: their sum leaves the signed range after two
// files of 5e18 bytes. The total is carried unsigned and stops at the
// largest count instead of wrapping.
ScanResult result_of_sizes(const std::vector<int64_t>& sizes) {
    ScanOptions options;
    options.directory = "x";
    ScanTally tally;
    tally.dir_cap = 1;
    ScanRanking ranking(tally);
    ScanDirRanking dirs(tally);
    // The directory must be entered before its files are added, then left and finished before the
    // result is built. Each size goes to both rankings, because the file total and the directory's
    // size are summed separately.
    dirs.enter("x");
    for (int64_t size : sizes) {
        ranking.offer(size, 0, [] { return std::string("f"); });
        dirs.add_file(size);
    }
    dirs.leave();
    dirs.finish();
    return scan_result_of(options, tally, false);
}

TEST(ScanReport, TotalsBeyondTheSignedRange) {
    struct Case { std::vector<int64_t> sizes; const char* status; };
    // The second case adds up to exactly 2^64, one more than 64 bits hold; wrapping would show 0.0
    // B, but the sum stops one byte lower, which still rounds to 16777216.0 TiB. The last case is
    // 2^63, the first value past the signed range.
    const Case cases[] = {
        {{5000000000000000000LL, 5000000000000000000LL}, "top 2 of 2 files; tree total 9094947.0 TiB"},
        {{INT64_MAX, INT64_MAX, 2}, "top 3 of 3 files; tree total 16777216.0 TiB"},  // 2^64 bytes
        {{INT64_MAX, INT64_MAX, INT64_MAX}, "top 3 of 3 files; tree total 16777216.0 TiB"},  // stops there
        {{INT64_MAX, 1}, "top 2 of 2 files; tree total 8388608.0 TiB"},
    };
    for (const Case& c : cases) {
        const ScanResult result = result_of_sizes(c.sizes);
        EXPECT_EQ(result.status, c.status);
        // The directory holding them all adds the same way, and so does
        // the progress line.
        ASSERT_EQ(result.ranked_dirs.size(), 1u);
        EXPECT_EQ(result.ranked_dirs[0].size, result.total_bytes) << c.status;
        const std::string status = c.status;
        // The total is cut from the expected status, 11 being the length of the searched words, so
        // that the directory row and the progress line are held to the very same text.
        const std::string total = status.substr(status.find("tree total ") + 11);
        const std::string root_row = "SCAN x N=10\n" + total + " ";
        // Only the start of the text is compared: the header, with the default N of 10, and the
        // size that opens the first row.
        EXPECT_EQ(dirs_text(result).compare(0, root_row.size(), root_row), 0) << dirs_text(result);
        ScanProgress progress;
        progress.files = static_cast<long>(c.sizes.size());
        progress.bytes = result.total_bytes;
        progress.directory = "x";
        EXPECT_EQ(scan_progress_text(progress, 200),
                  "scanning: " + std::to_string(c.sizes.size()) + " files, " + total + " so far; reading x");
    }
}

}  // namespace
