// The rankings after a refresh of one folder, and the browse view's rows,
// order and status line of a tree: each change of a folder, refreshed,
// gives the files and folders rankings, totals and report a new scan of the
// whole tree gives.
#include "app/scan_view.h"
#include "scan/scan.h"
#include "scan/size_tree.h"
#include "scan/tree_rank.h"
#include "tests/app/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const int64_t kHour = 3600;

ScanOptions window_options(const std::string& root) {
    ScanOptions options = scan_options(root, 3, 3);
    options.keep_tree = true;
    return options;
}

std::string ranking_text(const ScanResult& result) {
    std::string text = result.report;
    for (const DirTotal& dir : result.ranked_dirs)
        text += "dir " + dir.path + " " + std::to_string(dir.size) + " " + std::to_string(dir.files) + "\n";
    return text;
}

}  // namespace

// Each change below the folder "a", then F5 on the folder named.
TEST(TreeRank, ARefreshRanksAsANewScan) {
    struct Change {
        const char* what;
        const char* folder;  // refreshed, relative to the root
        std::function<void(TempTree&)> apply;
    };
    const std::vector<Change> changes = {
        {"a new file larger than every ranked one", "a",
         [](TempTree& t) { t.add_file({"a/new.bin", 90000, kHour}); }},
        {"a new file in a folder below", "a",
         [](TempTree& t) { t.add_file({"a/deep/new.bin", 70000, kHour}); }},
        {"the largest file shrunk: one outside the old ranking takes its place", "a",
         [](TempTree& t) { t.add_file({"a/big.bin", 10, kHour}); }},
        {"the ranked files of the folder gone", "a/deep",
         [](TempTree& t) { t.remove("a/deep/mid.bin"); }},
        {"the folder gone", "a/deep", [](TempTree& t) { t.remove("a/deep"); }},
        {"a folder grown past the others", "c",
         [](TempTree& t) { t.add_file({"c/huge.bin", 500000, kHour}); }},
        {"the root refreshed", "", [](TempTree& t) { t.add_file({"z.bin", 1, kHour}); }},
    };
    for (const Change& change : changes) {
        TempTree tree;
        tree.add({{"a/big.bin", 50000, kHour}, {"a/deep/mid.bin", 30000, kHour}, {"a/small.bin", 100, kHour},
                  {"b/b1.bin", 20000, kHour}, {"b/b2.bin", 15000, kHour}, {"c/c1.bin", 12000, kHour},
                  {"d/d1.bin", 11000, kHour}, {"top.bin", 25000, kHour}});
        ScanResult result = scan_directory(window_options(tree.root()));
        ASSERT_TRUE(result.tree);
        const std::string folder = std::string(change.folder).empty() ? tree.root() : tree.root() + "/" + change.folder;
        const ScanFolderId id = result.tree->find(folder);
        ASSERT_NE(id, kNoFolder) << change.what;
        change.apply(tree);
        std::string error;
        ASSERT_TRUE(scan_refresh_ranked(result, id, window_options(tree.root()), &error)) << error;
        const ScanResult again = scan_directory(window_options(tree.root()));
        EXPECT_EQ(ranking_text(result), ranking_text(again)) << change.what;
        EXPECT_EQ(result.status, again.status) << change.what;
        EXPECT_EQ(result.total_dirs, again.total_dirs) << change.what;
    }
}

// The browse view's order of a folder's children for each column and
// direction, its cells and the status line.
TEST(TreeRank, TheBrowseViewsRowsOrderAndStatus) {
    TempTree tree;
    tree.add({{"sub/inner/deep.bin", 60000, kHour}, {"sub/s1.bin", 30000, kHour}, {"docs/a.txt", 20000, 2 * kHour},
              {"docs/b.pdf", 9000, 2 * kHour}, {"docs/c.md", 500, 2 * kHour}, {"top.iso", 40000, 3 * kHour},
              {"zeta.c", 100, 60}});
    tree.add_dir("empty");
    const ScanResult result = scan_directory(window_options(tree.root()));
    ASSERT_TRUE(result.tree);
    const ScanSizeTree& t = *result.tree;
    const std::vector<ScanTreeEntry> children = t.children(t.root());
    const auto names = [&](ScanOrder order) {
        std::string text;
        for (size_t i : scan_tree_order_of(children, order, false)) text += children[i].name + " ";
        return text;
    };
    struct Case {
        int column;  // a browse column, clicked once (twice: reversed)
        bool reversed;
        const char* names;
    };
    const std::vector<Case> cases = {
        {-1, false, "sub top.iso docs zeta.c empty "},
        {static_cast<int>(ScanTreeColumn::size), false, "sub top.iso docs zeta.c empty "},
        {static_cast<int>(ScanTreeColumn::size), true, "empty zeta.c docs top.iso sub "},
        {static_cast<int>(ScanTreeColumn::share), false, "sub top.iso docs zeta.c empty "},
        {static_cast<int>(ScanTreeColumn::age), false, "zeta.c sub docs top.iso empty "},
        {static_cast<int>(ScanTreeColumn::type), false, "docs sub empty zeta.c top.iso "},
        {static_cast<int>(ScanTreeColumn::type), true, "top.iso zeta.c empty sub docs "},
        {static_cast<int>(ScanTreeColumn::name), false, "docs empty sub top.iso zeta.c "},
        {static_cast<int>(ScanTreeColumn::name), true, "zeta.c top.iso sub empty docs "},
    };
    for (const Case& c : cases) {
        const ScanOrder order{c.column < 0 ? -1 : scan_tree_order_column(c.column), c.reversed};
        EXPECT_EQ(names(order), c.names) << "column " << c.column << (c.reversed ? " reversed" : "");
        if (c.column >= 0 && c.column != static_cast<int>(ScanTreeColumn::share)) {
            EXPECT_EQ(scan_tree_marked_column(order.column), c.column);
        }
    }
    EXPECT_EQ(scan_tree_marked_column(static_cast<int>(ScanColumn::parent)), -1);

    const uint64_t root = t.measure(t.folder(t.root()));
    const std::vector<std::vector<std::string>> rows = {
        scan_tree_row(children[0], root, false), scan_tree_row(children[1], root, false),
        scan_tree_row(children[4], root, false)};
    EXPECT_EQ(rows[0], (std::vector<std::string>{"87.9 KiB", "56.4%", "1h", "2 files", "sub/"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"39.1 KiB", "25.1%", "3h", "iso", "top.iso"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"0.0 B", "0.0%", "-", "0 files", "empty/"}));
    EXPECT_EQ(scan_tree_status(t, t.root()), "155.9 KiB in 7 files, 100.0% of the root");
    EXPECT_EQ(scan_tree_status(t, t.find(tree.root() + "/docs")), "28.8 KiB in 3 files, 18.5% of the root");
    EXPECT_DOUBLE_EQ(scan_tree_share(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(scan_tree_share(3, 4), 0.75);
}

// A folder of more files than the tree keeps by name: its last row is the
// smaller files', counted in the Type column, and it has no age of its own
// beyond the newest of them.
TEST(TreeRank, TheSmallerFilesRow) {
    TempTree tree;
    std::vector<FixtureFile> files;
    for (size_t i = 0; i < kFilesKept + 3; ++i)
        files.push_back({"many/f" + std::to_string(i) + ".bin", static_cast<int64_t>(10 + i), kHour});
    tree.add(files);
    const ScanResult result = scan_directory(window_options(tree.root()));
    ASSERT_TRUE(result.tree);
    const ScanSizeTree& t = *result.tree;
    const ScanFolderId many = t.find(tree.root() + "/many");
    const std::vector<ScanTreeEntry> children = t.children(many);
    ASSERT_EQ(children.size(), kFilesKept + 1);
    // Among the files by its size: 10 + 11 + 12 bytes.
    const auto at = std::find_if(children.begin(), children.end(),
                                 [](const ScanTreeEntry& e) { return e.kind == ScanTreeEntry::Kind::smaller; });
    ASSERT_NE(at, children.end());
    const ScanTreeEntry& smaller = *at;
    const std::vector<std::string> row = scan_tree_row(smaller, t.measure(t.folder(many)), false);
    EXPECT_EQ(row[3], "3 files");
    EXPECT_EQ(row[4], "3 smaller files, 33.0 B");
    EXPECT_EQ(row[2], "1h");
    // In the Type column's order the smaller files come after every file.
    const ScanOrder by_type{static_cast<int>(ScanColumn::type), false};
    EXPECT_EQ(scan_tree_order_of(children, by_type, false).back(), static_cast<size_t>(at - children.begin()));
}

