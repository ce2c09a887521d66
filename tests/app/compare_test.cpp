// What an entry of the newer tree changed since the older one, as the
// browse view's change column tells it: folders and kept files matched name
// by name below the roots, new ones counted whole, and a file the older
// tree kept only among its smaller files told as unknown.
#include "scan/compare.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/app/fixture.h"

namespace {

std::shared_ptr<ScanSizeTree> tree_of(const std::string& root) {
    ScanOptions options = scan_options(root, 5);
    options.keep_tree = true;
    ScanResult result = scan_directory(options);
    EXPECT_TRUE(result.tree != nullptr);
    return result.tree;
}

// Every child of folder by its name, with its change (or "?").
std::map<std::string, std::string> changes_of(const ScanSizeTree& older, const ScanSizeTree& newer, ScanFolderId folder) {
    std::map<std::string, std::string> out;
    for (const ScanTreeEntry& entry : newer.children(folder)) {
        int64_t change = 0;
        const bool known = scan_entry_change(older, newer, folder, entry, &change);
        out[entry.name] = known ? scan_change_text(change) : "?";
    }
    return out;
}

TEST(ScanEntryChange, FoldersAndFilesByNameNewOnesWhole) {
    TempTree before;
    before.add({{"grown.bin", 1024, 100}, {"same.bin", 512, 100}, {"gone.bin", 300, 100},
                {"d/inner.bin", 2048, 100}, {"d/e/deep.bin", 4096, 100}});
    const std::shared_ptr<ScanSizeTree> older = tree_of(before.root());
    TempTree after;
    after.add({{"grown.bin", 3072, 100}, {"same.bin", 512, 100}, {"new.bin", 700, 100},
               {"d/inner.bin", 1024, 100}, {"d/e/deep.bin", 4096, 100}, {"n/fresh.bin", 10, 100}});
    const std::shared_ptr<ScanSizeTree> newer = tree_of(after.root());
    const std::map<std::string, std::string> top = changes_of(*older, *newer, newer->root());
    const std::map<std::string, std::string> want = {
        {"grown.bin", "+2.0 KiB"}, {"same.bin", "+0.0 B"}, {"new.bin", "+700.0 B"},
        {"d", "-1.0 KiB"}, {"n", "+10.0 B"},
    };
    EXPECT_EQ(top, want);
    // One level down, matched below the roots whatever the roots are named.
    const ScanFolderId d = newer->find(after.root() + "/d");
    ASSERT_NE(d, kNoFolder);
    EXPECT_EQ(scan_same_folder(*older, *newer, d), older->find(before.root() + "/d"));
    const std::map<std::string, std::string> inner = changes_of(*older, *newer, d);
    EXPECT_EQ(inner, (std::map<std::string, std::string>{{"inner.bin", "-1.0 KiB"}, {"e", "+0.0 B"}}));
    EXPECT_EQ(scan_same_folder(*older, *newer, newer->find(after.root() + "/n")), kNoFolder);
}

TEST(ScanEntryChange, AFileTheOlderTreeKeptOnlyAmongItsSmallerFilesIsUnknown) {
    // More files than a folder keeps: the older tree holds the smallest
    // ones as one sum, so a file now kept by name cannot be matched.
    TempTree before;
    std::vector<FixtureFile> files;
    for (size_t i = 0; i < kFilesKept + 5; ++i) files.push_back({"many/f" + std::to_string(i), static_cast<int64_t>(1000 + i), 100});
    before.add(files);
    const std::shared_ptr<ScanSizeTree> older = tree_of(before.root());
    TempTree after;
    after.add({{"many/f0", 999999, 100}});
    const std::shared_ptr<ScanSizeTree> newer = tree_of(after.root());
    const ScanFolderId many = newer->find(after.root() + "/many");
    ASSERT_NE(many, kNoFolder);
    EXPECT_EQ(changes_of(*older, *newer, many), (std::map<std::string, std::string>{{"f0", "?"}}));
}

TEST(ScanChangeText, SignAndSize) {
    struct Case { int64_t change; const char* text; };
    const Case cases[] = {{0, "+0.0 B"}, {6 * 1048576, "+6.0 MiB"}, {-2 * 1048576, "-2.0 MiB"},
                          {INT64_MIN, "-8388608.0 TiB"}, {INT64_MAX, "+8388608.0 TiB"}};
    for (const Case& c : cases) EXPECT_EQ(scan_change_text(c.change), c.text) << c.change;
}

}  // namespace
