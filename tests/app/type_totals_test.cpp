// Space by type: every file of the tree counted once, in the type the Type
// column gives its whole path, by every walk; nothing counted unless asked.
#include "scan/type_totals.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/app/fixture.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Totals by type from real scans are compared with sums made from the fixture's own file list.
// expected builds those sums with ext_of, every_walk supplies the scan options, and the main test
// runs each of them over one tree. The other two tests need no files on disk: one checks the type
// of single names, the other feeds a ScanTypeCounter by hand.
const int64_t kDay = 86400;

// Gives seven walks: the plain one, then three thread counts with two read-ahead sizes each.
// Counting is switched on for all of them at the end.
std::vector<ScanOptions> every_walk(const std::string& root) {
    std::vector<ScanOptions> walks{plain_options(root, 2)};
    for (unsigned threads : {1u, 2u, 8u})
        for (size_t read_ahead : {size_t{3}, size_t{1} << 16}) walks.push_back(thread_options(root, 2, threads, 0, read_ahead));
    for (ScanOptions& options : walks) options.count_types = true;
    return walks;
}

// The type of every file by ext_of of its whole path, summed independently.
std::map<std::string, std::pair<uint64_t, int64_t>> expected(const std::string& root,
                                                             const std::vector<FixtureFile>& files) {
    std::map<std::string, std::pair<uint64_t, int64_t>> totals;
    for (const FixtureFile& file : files) {
        auto& total = totals[ext_of(root + "/" + file.path)];
        total.first += static_cast<uint64_t>(file.size);
        // An empty file adds no bytes but still counts: deep.txt and empty.txt together make 10
        // bytes in 2 files.
        total.second += 1;
    }
    return totals;
}

TEST(TypeTotals, TheTypeOfANameIsExtOfItsWholePath) {
    for (const char* name : {"a.TXT", "Makefile", ".bashrc", "x.tar.gz", "trailing.", "..", "a.b.c.DEF",
                             "n.eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", "\xc3\x9c.\xc3\x84"}) {
        const std::string text = name;
        // The folder's name has a dot of its own, so a type taken from the last dot of the whole
        // path would go wrong for "Makefile".
        EXPECT_EQ(scan_type_of_name(text.data(), text.size()), ext_of("dir.d/" + text)) << name;
        EXPECT_EQ(scan_type_of_name(text.data(), text.size()), ext_of("./" + text)) << name;
    }
}

TEST(TypeTotals, EveryFileOnceByEveryWalk) {
    const std::vector<FixtureFile> files = {
        {"a/big.ISO", 9000, kDay},   {"a/b/two.iso", 1000, kDay}, {"a/b.d/Makefile", 300, kDay},
        {"c/.bashrc", 200, kDay},    {"c/x.tar.gz", 2500, kDay},  {"c/y.GZ", 500, kDay},
        {"d/e/f/deep.txt", 10, kDay}, {"README", 5, kDay},        {"empty.txt", 0, kDay},
    };
    TempTree tree;
    tree.add(files);
    std::vector<FixtureFile> counted = files;
#ifndef _WIN32
    // A second name of a file is not a second file.
    ASSERT_EQ(link((tree.root() + "/a/big.ISO").c_str(), (tree.root() + "/c/again.iso").c_str()), 0);
#endif
    // The hard link is left out of the expected sums; counting it as well would add 9000 bytes and
    // one file.
    const auto want = expected(tree.root(), counted);
    for (const ScanOptions& options : every_walk(tree.root())) {
        const ScanResult result = scan_directory(options);
        std::map<std::string, std::pair<uint64_t, int64_t>> got;
        int64_t files_seen = 0;
        for (const ScanTypeTotal& total : result.types) {
            // Assigned, not added: a type listed twice would keep just its last entry here and no
            // longer match the expected sums.
            got[total.type] = {total.size, total.files};
            files_seen += total.files;
        }
        EXPECT_EQ(got, want) << "threads " << options.threads << (options.sequential ? " sequential" : "");
        // The types must account for every file the scan counted, so none is dropped or counted
        // under two types.
        EXPECT_EQ(files_seen, result.total_files);
        for (size_t i = 1; i < result.types.size(); ++i)
            EXPECT_GE(result.types[i - 1].size, result.types[i].size) << "largest first";
    }
    ScanOptions plain = scan_options(tree.root(), 2);
    EXPECT_TRUE(scan_directory(plain).types.empty()) << "not counted unless asked";
}

TEST(TypeTotals, TiesGoByTypeAndTheMeasureCanBeTheSpaceOnDisk) {
    ScanTypeCounter counter;
    // The types go in as zz, yy, xx, the reverse of the order expected, so ties left in the order
    // of arrival would fail.
    for (const char* name : {"b.zz", "a.yy", "c.xx"}) counter.add(name, std::string(name).size(), 100, 4096);
    // No bytes but 4096 on disk: xx stays tied at 100 by size, while by space it leads with 4096 +
    // 4096 = 8192 in two files.
    counter.add("d.xx", 4, 0, 4096);
    const std::vector<ScanTypeTotal> by_size = counter.ranked(false);
    ASSERT_EQ(by_size.size(), 3u);
    EXPECT_EQ(by_size[0].type, "xx");  // 100 each, ties by type
    EXPECT_EQ(by_size[1].type, "yy");
    EXPECT_EQ(by_size[2].type, "zz");
    const std::vector<ScanTypeTotal> by_space = counter.ranked(true);
    EXPECT_EQ(by_space[0].type, "xx");
    EXPECT_EQ(by_space[0].on_disk, 8192u);
    EXPECT_EQ(by_space[0].files, 2);
}

}  // namespace
