// The ranking of directories by the files beneath them: the bounded list
// against sorting every directory, and the totals of fixture trees against
// sums of the declared files.
#include "scan/ranking.h"
#include "scan/scan.h"
#include "scan/export.h"
#include "tests/app/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const int64_t kDay = 86400;

// A walk written as events: "(" enters a directory, ")" leaves it, a number
// is a file of that size in the directory entered last. Directories are
// named by the order they were entered in: d0, d1, ...; a path is the
// names from the first one down, "d0/d1/d3".
struct Closed {
    std::string path;
    uint64_t size;
    int64_t files;
    bool operator==(const Closed& o) const { return path == o.path && size == o.size && files == o.files; }
};

std::ostream& operator<<(std::ostream& out, const Closed& c) {
    return out << c.path << ":" << c.size << "/" << c.files;
}

// What the ranking keeps for the events, ordered by when the directories
// were entered (the list itself is unordered until the scan sorts it), and
// in *total_dirs the directories it counted.
std::vector<Closed> kept_by_ranking(uint64_t cap, const std::string& events, long* total_dirs) {
    ScanTally tally;
    tally.dir_cap = cap;
    ScanDirRanking ranking(tally);
    int entered = 0, depth = 0;
    std::istringstream in(events);
    std::string word;
    while (in >> word) {
        if (word == "(") {
            ranking.enter((depth++ > 0 ? "/d" : "d") + std::to_string(entered++));
        } else if (word == ")") {
            ranking.leave();
            --depth;
        } else {
            ranking.add_file(std::stoll(word));
        }
    }
    ranking.finish();
    *total_dirs = tally.total_dirs;
    std::vector<DirTotal> list = tally.top_dirs;
    std::sort(list.begin(), list.end(), [](const DirTotal& a, const DirTotal& b) { return a.order < b.order; });
    std::vector<Closed> kept;
    for (const DirTotal& d : list) kept.push_back({d.path, d.size, d.files});
    return kept;
}

TEST(DirRanking, KeepsTheLargestAndTheOuterOfEqualOnes) {
    struct Case { uint64_t cap; const char* events; std::vector<Closed> kept; long dirs; };
    const Case cases[] = {
        {2, "( 5 ( 3 ) ( 2 ) )", {{"d0", 10, 3}, {"d0/d1", 3, 1}}, 3},
        // A directory whose only content is one subdirectory ties with it:
        // the outer one, entered first, stays, though it is left last.
        {1, "( ( 7 ) )", {{"d0", 7, 1}}, 2},
        {2, "( ( ( 7 ) ) )", {{"d0", 7, 1}, {"d0/d1", 7, 1}}, 3},
        // Siblings of equal size: the first entered stays.
        {2, "( ( 4 ) ( 4 ) 1 )", {{"d0", 9, 3}, {"d0/d1", 4, 1}}, 3},
        {2, "( ( 4 ) ( 4 ) ( 4 ) )", {{"d0", 12, 3}, {"d0/d1", 4, 1}}, 4},
        // A later, larger directory replaces the smallest kept one.
        {2, "( ( 1 ) ( 2 ) ( 3 ) )", {{"d0", 6, 3}, {"d0/d3", 3, 1}}, 4},
        // A kept directory replaced deep down gives back its pieces, which
        // later directories reuse, while the kept ones keep their paths.
        {2, "( ( ( ( 1 ) ) ) ( ( 2 ) ( 3 ( 4 ) ) ) )", {{"d0", 10, 4}, {"d0/d4", 9, 3}}, 8},
        {3, "( ( ( 9 ) ) ( ( 1 ) ) ( 2 ) )", {{"d0", 12, 3}, {"d0/d1", 9, 1}, {"d0/d1/d2", 9, 1}}, 6},
        // Directories without a file beneath are not ranked; empty files are.
        {5, "( ( ) ( ( ) ) 3 )", {{"d0", 3, 1}}, 1},
        {5, "( ( 0 ) )", {{"d0", 0, 1}, {"d0/d1", 0, 1}}, 2},
        {5, "( )", {}, 0},
        // A sum past the largest count stays there rather than wrapping,
        // unsigned like the tree's total: past the signed range it goes on.
        {3, "( 9223372036854775807 ( 9223372036854775807 ) 5 )",
         {{"d0", UINT64_MAX, 3}, {"d0/d1", INT64_MAX, 1}}, 2},
        {3, "( 9223372036854775807 ( 9223372036854775807 ) )",
         {{"d0", UINT64_MAX - 1, 2}, {"d0/d1", INT64_MAX, 1}}, 2},
        // Without a cap nothing is ranked or counted.
        {0, "( 5 ( 3 ) )", {}, 0},
    };
    for (const Case& c : cases) {
        long dirs = 0;
        EXPECT_EQ(kept_by_ranking(c.cap, c.events, &dirs), c.kept) << c.events;
        EXPECT_EQ(dirs, c.dirs) << c.events;
    }
}

// The bounded list keeps exactly what sorting all directories would keep.
TEST(DirRanking, MatchesSortingEveryDirectory) {
    std::mt19937 rng(777);
    for (int round = 0; round < 60; ++round) {
        // A random walk up to six deep with sizes from a short list, so
        // ties are everywhere.
        std::string events = "(";
        int depth = 1;
        for (int step = 0; step < 400 || depth > 0; ++step) {
            unsigned pick = rng() % 10;
            if (step >= 400 || (pick < 3 && depth > 0)) {
                events += " )";
                --depth;
            } else if (pick < 5 && depth < 6) {
                events += " (";
                ++depth;
            } else if (depth > 0) {
                events += " " + std::to_string((rng() % 4) * 100);
            } else {
                events += " (";
                ++depth;
            }
        }
        // Every directory by itself: totals from the events, then sorted.
        std::vector<std::tuple<uint64_t, int64_t, int>> all;  // size, files, order
        std::vector<std::pair<int, std::pair<uint64_t, int64_t>>> open;
        std::map<int, std::string> paths;
        std::vector<std::string> path;
        int entered = 0;
        std::istringstream in(events);
        std::string word;
        while (in >> word) {
            if (word == "(") {
                path.push_back((path.empty() ? "" : path.back() + "/") + "d" + std::to_string(entered));
                paths[entered] = path.back();
                open.push_back({entered++, {0, 0}});
            } else if (word == ")") {
                auto done = open.back();
                open.pop_back();
                path.pop_back();
                if (!open.empty()) {
                    open.back().second.first += done.second.first;
                    open.back().second.second += done.second.second;
                }
                if (done.second.second > 0) all.emplace_back(done.second.first, done.second.second, done.first);
            } else {
                open.back().second.first += std::stoull(word);
                ++open.back().second.second;
            }
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) > std::get<0>(b) : std::get<2>(a) < std::get<2>(b);
        });
        for (uint64_t cap : {1u, 2u, 5u, 17u, 100000u}) {
            std::vector<std::tuple<uint64_t, int64_t, int>> best(all.begin(), all.begin() + std::min<size_t>(cap, all.size()));
            std::sort(best.begin(), best.end(), [](const auto& a, const auto& b) { return std::get<2>(a) < std::get<2>(b); });
            std::vector<Closed> expected;
            for (const auto& d : best)
                expected.push_back({paths[std::get<2>(d)], std::get<0>(d), std::get<1>(d)});
            long dirs = 0;
            ASSERT_EQ(kept_by_ranking(cap, events, &dirs), expected) << "round " << round << " cap " << cap;
            ASSERT_EQ(dirs, static_cast<long>(all.size()));
        }
    }
}

// ---------------------------------------------------------------- trees

// The directories of a fixture tree without links, from the declared files
// alone: every proper prefix of a file's path (and the root) holds it.
std::vector<Closed> expected_dirs(const std::string& root, const std::vector<FixtureFile>& files, size_t n) {
    std::map<std::string, std::pair<uint64_t, int64_t>> totals;
    for (const FixtureFile& f : files) {
        std::string dir = root;
        auto& top = totals[dir];
        top.first += f.size;
        ++top.second;
        for (size_t slash = f.path.find('/'); slash != std::string::npos; slash = f.path.find('/', slash + 1)) {
            auto& total = totals[root + "/" + f.path.substr(0, slash)];
            total.first += f.size;
            ++total.second;
        }
    }
    std::vector<Closed> dirs;
    for (const auto& t : totals) dirs.push_back({t.first, t.second.first, t.second.second});
    // Sizes below are chosen so that only a directory and its sole
    // subdirectory tie; the shorter path is the outer one.
    std::sort(dirs.begin(), dirs.end(), [](const Closed& a, const Closed& b) {
        return a.size != b.size ? a.size > b.size : a.path.size() < b.path.size();
    });
    if (dirs.size() > n) dirs.resize(n);
    return dirs;
}

std::vector<Closed> ranked(const ScanResult& result) {
    std::vector<Closed> dirs;
    for (const DirTotal& d : result.ranked_dirs) dirs.push_back({d.path, d.size, d.files});
    return dirs;
}

const std::vector<FixtureFile> kTree = {
    {"big.bin",                   5000, 3 * kDay},
    {".hidden",                   4000, 90},
    {"src/main.c",                 300, kDay},
    {"src/lib/util.c",             120, kDay},
    {"src/lib/deep/er/x.h",         11, kDay},
    {"media/film.mkv",         9000000, kDay},
    {"media/music/a.flac",       40000, kDay},
    {"media/music/b.flac",       41000, kDay},
    {"media/music/live/c.flac",  60000, kDay},
    {"only/child/data.bin",       7777, kDay},
    {"\xC3\xBC" "ber/z.txt",        64, kDay},
    {"zero/empty.log",               0, kDay},
};

TEST(DirReport, TotalsOfATreeAgainstTheDeclaredFiles) {
    TempTree tree;
    tree.add(kTree);
    tree.add_dir("empty/inside");
    for (int n : {1, 3, 6, 100}) {
        std::vector<Closed> expected = expected_dirs(tree.root(), kTree, static_cast<size_t>(n));
        ASSERT_EQ(ranked(scan_directory(plain_options(tree.root(), n, n))), expected) << "N " << n;
        for (unsigned threads : {1u, 2u, 8u}) {
            ScanResult result = scan_directory(thread_options(tree.root(), n, threads, n));
            ASSERT_EQ(ranked(result), expected) << "N " << n << " threads " << threads;
            // Every directory but the two empty ones.
            EXPECT_EQ(static_cast<size_t>(result.total_dirs), expected_dirs(tree.root(), kTree, 1000).size());
            // The file ranking of the same walk is the one without directories.
            EXPECT_EQ(result.report, scan_directory(scan_options(tree.root(), n)).report);
        }
    }
}

TEST(DirReport, TextJsonAndCsv) {
    TempTree tree;
    tree.add({{"a/x.bin", 3000, kDay}, {"a/b/y.bin", 1024, kDay}, {"c,d/z", 1, kDay}});
    ScanResult result = scan_directory(scan_options(tree.root(), 3, 3));
    EXPECT_EQ(dirs_text(result), with_root("SCAN {root} N=3\n"
                                           "3.9 KiB    3 files        {root}\n"
                                           "3.9 KiB    2 files        {root}/a\n"
                                           "1.0 KiB    1 file         {root}/a/b\n"
                                           "top 3 of 4 directories; 3 files, tree total 3.9 KiB\n",
                                           tree.root()));
    // A Windows root holds backslashes, which JSON escapes.
    std::string json_root = json_quoted(tree.root()).substr(1);
    json_root.pop_back();
    EXPECT_EQ(dirs_json(result), with_root("{\"dir\": \"{root}\", \"n\": 3,\n"
                                           " \"dirs\": [\n"
                                           "  {\"size\": 4025, \"files\": 3, \"path\": \"{root}\"},\n"
                                           "  {\"size\": 4024, \"files\": 2, \"path\": \"{root}/a\"},\n"
                                           "  {\"size\": 1024, \"files\": 1, \"path\": \"{root}/a/b\"}\n"
                                           " ],\n"
                                           " \"total_dirs\": 4, \"total_files\": 3, \"total_bytes\": 4025, "
                                           "\"total_on_disk\": " + std::to_string(result.total_on_disk) +
                                           ", \"unreadable\": 0}\n",
                                           json_root));
    result = scan_directory(scan_options(tree.root(), 10, 10));
    EXPECT_EQ(dirs_csv(result), with_root("kind,size,files,mtime,type,path,on_disk\r\n"
                                          "dir,4025,3,,,{root},\r\n"
                                          "dir,4024,2,,,{root}/a,\r\n"
                                          "dir,1024,1,,,{root}/a/b,\r\n"
                                          "dir,1,1,,,\"{root}/c,d\",\r\n"
                                          "total,4025,3,,,{root}," + std::to_string(result.total_on_disk) + "\r\n",
                                          tree.root()));
    result = scan_directory(scan_options(tree.root() + "/missing", 10, 10));
    EXPECT_EQ(dirs_text(result), with_root("SCAN {root}/missing N=10\n"
                                           "top 0 of 0 directories; 0 files, tree total 0.0 B\n",
                                           tree.root()));
}

// Both programs print a result through one producer: every form of both
// listings, the status lines as the reports' last lines, and on a terminal
// the names as scan_terminal_text shows them, in the folders' report as in
// the files'.
TEST(DirReport, OneProducerOfEveryForm) {
    TempTree tree;
    struct Name { const char* on_disk; const char* on_terminal; };
    std::vector<Name> names = {{"d\xe2\x80\xaeir", "d<RLO>ir"}};
#ifndef _WIN32
    names.push_back({"e\x1b[31mred", "e?[31mred"});  // a name Windows cannot hold
#endif
    for (size_t i = 0; i < names.size(); ++i)
        tree.add({{std::string(names[i].on_disk) + "/f.bin", static_cast<int64_t>(1000 * (i + 1)), kDay}});
    const ScanResult result = scan_directory(scan_options(tree.root(), 10, 10));
    const ScanListing files = ScanListing::files, folders = ScanListing::folders;
    for (bool terminal : {false, true}) {
        EXPECT_EQ(scan_report_text(result, folders, ScanForm::json, terminal), dirs_json(result));
        EXPECT_EQ(scan_report_text(result, folders, ScanForm::csv, terminal), dirs_csv(result));
        EXPECT_EQ(scan_report_text(result, files, ScanForm::json, terminal), files_json(result));
        EXPECT_EQ(scan_report_text(result, files, ScanForm::csv, terminal), files_csv(result));
        EXPECT_EQ(scan_report_text(result, folders, ScanForm::text, terminal), dirs_text(result, terminal));
    }
    EXPECT_EQ(scan_report_text(result, files, ScanForm::text, false), result.report);
    EXPECT_EQ(scan_status_text(result, files), result.status);
    const std::string dirs_report = dirs_text(result);
    const std::string status = scan_status_text(result, folders);
    EXPECT_EQ(dirs_report.substr(dirs_report.size() - status.size() - 1), status + "\n");
    EXPECT_EQ(status, "top " + std::to_string(names.size() + 1) + " of " + std::to_string(names.size() + 1) +
                          " directories; " + scan_count_text(static_cast<int64_t>(names.size()), "file", "files") +
                          ", tree total " + human_total(result.total_bytes));
    const std::string shown_files = scan_report_text(result, files, ScanForm::text, true);
    const std::string shown_dirs = scan_report_text(result, folders, ScanForm::text, true);
    for (const Name& name : names) {
        const std::string dir = tree.root() + "/" + name.on_disk, shown = tree.root() + "/" + name.on_terminal;
        EXPECT_NE(dirs_report.find(" " + dir + "\n"), std::string::npos) << dirs_report;
        EXPECT_NE(result.report.find(" " + dir + "/f.bin\n"), std::string::npos) << result.report;
        EXPECT_NE(shown_dirs.find(" " + shown + "\n"), std::string::npos) << shown_dirs;
        EXPECT_NE(shown_files.find(" " + shown + "/f.bin\n"), std::string::npos) << shown_files;
        EXPECT_EQ(shown_dirs.find(name.on_disk), std::string::npos) << shown_dirs;
        EXPECT_EQ(shown_files.find(name.on_disk), std::string::npos) << shown_files;
    }
    // A folder's row is the text report's: past the signed range too.
    const DirTotal huge{"/x/y", UINT64_MAX, 2, 0, 0};
    EXPECT_EQ(scan_folder_row(huge)[0], "16777216.0 TiB");
    EXPECT_EQ(scan_folder_row(huge)[2], "2 files");
    ScanResult one;
    one.dir = "/x";
    one.n = 1;
    one.ranked_dirs = {huge};
    EXPECT_EQ(dirs_text(one).substr(0, 12 + 35), "SCAN /x N=1\n16777216.0 TiB 2 files        /x/y\n") << dirs_text(one);
}

#ifndef _WIN32
// The counting rules of the file ranking hold for the directories: a hard
// link counts once, a link into the tree adds nothing, a link out of it
// counts its target once, under the link's path.
TEST(DirReport, LinksCountOnce) {
    TempTree outside;
    outside.add({{"ext/a.bin", 7000, kDay}, {"ext/sub/b.bin", 600, kDay}});
    TempTree tree;
    tree.add({{"real/big.bin", 5000, kDay}, {"real/sub/small.bin", 300, kDay}});
    ASSERT_TRUE(tree.add_symlink("in_dir", "real"));
    ASSERT_TRUE(tree.add_symlink("up", ".."));
    ASSERT_TRUE(tree.add_symlink("out", outside.root() + "/ext"));
    ASSERT_EQ(link((tree.root() + "/real/big.bin").c_str(), (tree.root() + "/real/hard.bin").c_str()), 0);
    const std::vector<Closed> expected = {
        {tree.root(), 12900, 4},
        {tree.root() + "/out", 7600, 2},
        {tree.root() + "/real", 5300, 2},
        {tree.root() + "/out/sub", 600, 1},
        {tree.root() + "/real/sub", 300, 1},
    };
    EXPECT_EQ(ranked(scan_directory(plain_options(tree.root(), 10, 10))), expected);
    EXPECT_EQ(ranked(scan_directory(scan_options(tree.root(), 10, 10))), expected);
}
#endif

}  // namespace
