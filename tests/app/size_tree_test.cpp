// The tree of sizes: both walks build the same tree, its totals are the
// report's, the files cap keeps the largest (of equal ones the first met),
// and removing and refreshing correct every ancestor as a new scan would.
#include "scan/export.h"
#include "scan/ranking.h"
#include "scan/scan.h"
#include "scan/size_tree.h"
#include "scan/size_tree_build.h"
#include "tests/app/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const int64_t kDay = 86400;

// The whole tree as text, depth first, every entry with all its numbers;
// folders also with their unreadable count and marks. Identities are left
// out where they name where a test's files happen to lie.
std::string dump(const ScanSizeTree& tree, bool inodes = false) {
    std::string text;
    struct Step { ScanFolderId id; int depth; };
    std::vector<Step> stack{{tree.root(), 0}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const ScanFolder& f = tree.folder(step.id);
        text += std::string(2 * step.depth, ' ') + "[" + (step.depth == 0 ? std::string("ROOT") : tree.name(step.id)) +
                "] " + std::to_string(f.size) + " " + std::to_string(f.on_disk) + " " + std::to_string(f.files) +
                " t" + std::to_string(f.newest) + " u" + std::to_string(f.unreadable) + (f.excluded ? " excluded" : "") +
                (f.read_error ? " read-error" : "") + (f.link ? " link" : "") + "\n";
        const std::vector<ScanTreeEntry> children = tree.children(step.id);
        std::vector<Step> below;
        for (const ScanTreeEntry& e : children) {
            if (e.kind == ScanTreeEntry::Kind::folder) {
                text += std::string(2 * step.depth + 2, ' ') + "> " + e.name + "\n";
                below.push_back({e.folder, step.depth + 1});
                continue;
            }
            text += std::string(2 * step.depth + 2, ' ') + e.name + " " + std::to_string(e.size) + " " +
                    std::to_string(e.on_disk) + " t" + std::to_string(e.mtime) + " n" + std::to_string(e.files) +
                    (e.link ? " link" : "") + (e.once ? " once" : "") +
                    (inodes ? " i" + std::to_string(e.inode) : std::string()) + "\n";
        }
        for (size_t i = below.size(); i-- > 0;) stack.push_back(below[i]);
    }
    return text;
}

ScanOptions tree_options(ScanOptions options) {
    options.keep_tree = true;
    return options;
}

// Every way of walking: the plain walk, and the parallel one with a few
// thread counts and read-aheads.
std::vector<ScanOptions> every_walk(const std::string& root, int n, int dir_n = 0) {
    std::vector<ScanOptions> walks{tree_options(plain_options(root, n, dir_n))};
    for (unsigned threads : {1u, 2u, 8u})
        for (size_t read_ahead : {size_t{3}, size_t{1} << 16})
            walks.push_back(tree_options(thread_options(root, n, threads, dir_n, read_ahead)));
    return walks;
}

// Checks what every folder of a result's tree adds up to: its files and
// subfolders sum to its totals, the root's are the result's, and each of
// the ranked folders has the tree's numbers.
void expect_sums(const ScanResult& result) {
    ASSERT_TRUE(result.tree);
    const ScanSizeTree& tree = *result.tree;
    const ScanFolder& root = tree.folder(tree.root());
    EXPECT_EQ(root.files, result.total_files);
    EXPECT_EQ(root.size, result.total_bytes);
    EXPECT_EQ(root.on_disk, result.total_on_disk);
    EXPECT_EQ(root.unreadable, result.unreadable);
    for (size_t id = 0; id < tree.folder_count(); ++id) {
        const ScanFolder& f = tree.folder(static_cast<ScanFolderId>(id));
        if (f.removed) continue;
        uint64_t size = 0, on_disk = 0;
        int64_t files = 0;
        for (const ScanTreeEntry& e : tree.children(static_cast<ScanFolderId>(id))) {
            size += e.size;
            on_disk += e.on_disk;
            files += e.files;
        }
        EXPECT_EQ(size, f.size) << tree.path(static_cast<ScanFolderId>(id));
        EXPECT_EQ(on_disk, f.on_disk) << tree.path(static_cast<ScanFolderId>(id));
        EXPECT_EQ(files, f.files) << tree.path(static_cast<ScanFolderId>(id));
        EXPECT_EQ(tree.find(tree.path(static_cast<ScanFolderId>(id))), id);
    }
    for (const DirTotal& dir : result.ranked_dirs) {
        const ScanFolderId id = tree.find(dir.path);
        ASSERT_NE(id, kNoFolder) << dir.path;
        EXPECT_EQ(tree.measure(tree.folder(id)), dir.size) << dir.path;
        EXPECT_EQ(tree.folder(id).files, dir.files) << dir.path;
        EXPECT_EQ(tree.folder(id).newest, dir.newest) << dir.path;
    }
}

TEST(SizeTree, EveryWalkBuildsTheSameTreeWithTheReportsTotals) {
    for (unsigned seed : {1u, 2u}) {
        TempTree tree;
        build_tied_tree(tree, seed, 900);
        for (bool on_disk : {false, true}) {
            std::string expected;
            for (ScanOptions options : every_walk(tree.root(), 5, 100000)) {
                options.on_disk = on_disk;
                const ScanResult result = scan_directory(options);
                ASSERT_TRUE(result.tree) << "seed " << seed;
                expect_sums(result);
                const std::string text = dump(*result.tree, true);
                if (expected.empty()) expected = text;
                ASSERT_EQ(text, expected) << "seed " << seed << " threads " << options.threads << " read-ahead "
                                          << options.read_ahead << " sequential " << options.sequential;
                // The tree changes nothing of the report.
                ScanOptions without = options;
                without.keep_tree = false;
                const ScanResult plain = scan_directory(without);
                EXPECT_FALSE(plain.tree);
                EXPECT_EQ(plain.report, result.report);
                EXPECT_EQ(dirs_text(plain), dirs_text(result));
            }
        }
    }
}

// Paths as the walk spells them, for a root text with and without a
// trailing separator, and what find and locate make of other texts.
TEST(SizeTree, PathsAndLookUps) {
    TempTree tree;
    tree.add({{"a/b/c.bin", 10, kDay}, {"a/x.bin", 20, kDay}, {"top.bin", 5, kDay}});
    for (const std::string& root : {tree.root(), tree.root() + "/"}) {
        const ScanResult result = scan_directory(tree_options(scan_options(root, 3)));
        ASSERT_TRUE(result.tree);
        const ScanSizeTree& t = *result.tree;
        const std::string sep = root.back() == '/' ? "" : "/";
        const ScanFolderId b = t.find(root + sep + "a/b");
        ASSERT_NE(b, kNoFolder);
        EXPECT_EQ(t.path(b), root + "/a/b");
        EXPECT_EQ(t.name(b), "b");
        EXPECT_EQ(t.path(t.root()), root);
        struct Case { std::string path; std::string folder; std::string file; };
        const Case cases[] = {
            {root, root, ""},
            {root + sep + "a", root + "/a", ""},
            {root + sep + "a/", root + "/a", ""},
            {root + sep + "a//b", root + "/a/b", ""},
            {root + sep + "a/x.bin", root + "/a", "x.bin"},
            {root + sep + "top.bin", root, "top.bin"},
            {root + sep + "a/missing", "", ""},
            {root + sep + "a/b/c.bin/d", "", ""},
            {root + "x", "", ""},
            {"elsewhere/a", "", ""},
        };
        for (const Case& c : cases) {
            std::string file;
            const ScanFolderId id = t.locate(c.path, &file);
            if (c.folder.empty()) {
                EXPECT_EQ(id, kNoFolder) << c.path;
                continue;
            }
            ASSERT_NE(id, kNoFolder) << c.path;
            EXPECT_EQ(t.path(id), c.folder) << c.path;
            EXPECT_EQ(file, c.file) << c.path;
        }
        // Children by size, folders and files together, ties by name.
        const std::vector<ScanTreeEntry> top = t.children(t.root());
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(top[0].name, "a");
        EXPECT_EQ(top[0].size, 30u);
        EXPECT_EQ(top[1].name, "top.bin");
    }
}

// A directory of more files than the cap keeps the largest (of equal ones
// the first listed) and sums up the rest, in every walk.
TEST(SizeTree, TheCapKeepsTheLargestAndSumsTheRest) {
    struct Case { int files; bool tied; };
    const Case cases[] = {{static_cast<int>(kFilesKept), false}, {static_cast<int>(kFilesKept) + 1, false},
                          {2500, false}, {2500, true}};
    for (const Case& c : cases) {
        TempTree tree;
        std::vector<int64_t> sizes;
        for (int i = 0; i < c.files; ++i) {
            const int64_t size = c.tied ? 100 : 10 + (i * 7919) % 5000;
            sizes.push_back(size);
            tree.add_file({"many/f" + std::to_string(i), size, kDay + i});
        }
        tree.add_file({"many/sub/g", 3, kDay});
        std::vector<std::string> order;
        for (const std::string& name : listing_order(tree.root() + "/many"))
            if (name[0] == 'f') order.push_back(name);
        for (const ScanOptions& options : every_walk(tree.root(), 3)) {
            const ScanResult result = scan_directory(options);
            ASSERT_TRUE(result.tree);
            expect_sums(result);
            const ScanSizeTree& t = *result.tree;
            const ScanFolderId many = t.find(tree.root() + "/many");
            ASSERT_NE(many, kNoFolder);
            const std::vector<ScanTreeEntry> kept = t.files(many);
            const size_t expect_kept = std::min<size_t>(c.files, kFilesKept);
            ASSERT_EQ(kept.size(), expect_kept) << c.files;
            std::vector<int64_t> sorted = sizes;
            std::sort(sorted.rbegin(), sorted.rend());
            uint64_t rest = 0;
            for (size_t i = expect_kept; i < sorted.size(); ++i) rest += static_cast<uint64_t>(sorted[i]);
            for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(static_cast<int64_t>(kept[i].size), sorted[i]) << i;
            const ScanTreeEntry smaller = t.smaller(many);
            EXPECT_EQ(smaller.files, static_cast<int64_t>(sizes.size() - expect_kept));
            EXPECT_EQ(smaller.size, rest);
            if (smaller.files > 0) {
                const std::string counted =
                    smaller.files == 1 ? "1 smaller file" : std::to_string(smaller.files) + " smaller files";
                EXPECT_EQ(smaller.name, counted + ", " + human_total(rest));
            }
            if (c.tied) {
                // The first listed stay, shown by name.
                std::vector<std::string> first(order.begin(), order.begin() + static_cast<long>(kFilesKept));
                std::sort(first.begin(), first.end());
                for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].name, first[i]) << i;
            }
            // The listing holds the kept files, the subfolder and the rest.
            EXPECT_EQ(t.children(many).size(), expect_kept + 1 + (smaller.files > 0 ? 1 : 0));
        }
    }
}

#ifndef _WIN32
// Hard links, links into and out of the tree and an excluded folder: the
// tree counts as the report counts (the report tool's test adds an
// unreadable folder, run as another user). Natively only: the
// Windows fixtures make no links.
TEST(SizeTree, CountsLinksAndExcludedAsTheReport) {
    TempTree outside;
    outside.add({{"ext/a.bin", 7000, kDay}, {"ext/sub/b.bin", 6000, kDay}, {"lone.bin", 4000, kDay}});
    TempTree tree;
    build_tied_tree(tree, 7, 300);
    tree.add({{"real/big.bin", 5000, kDay}, {"real/sub/small.bin", 300, kDay}, {"skip/me.bin", 9000, kDay}});
    ASSERT_TRUE(tree.add_symlink("in_dir", "real"));
    ASSERT_TRUE(tree.add_symlink("up", ".."));
    ASSERT_TRUE(tree.add_symlink("real/out1", outside.root() + "/ext"));
    ASSERT_TRUE(tree.add_symlink("out2", outside.root() + "/ext"));
    ASSERT_TRUE(tree.add_symlink("lone1", outside.root() + "/lone.bin"));
    ASSERT_EQ(link((tree.root() + "/real/big.bin").c_str(), (tree.root() + "/hard.bin").c_str()), 0);
    for (ScanOptions options : every_walk(tree.root(), 5, 100000)) {
        options.exclude = {"skip"};
        const ScanResult result = scan_directory(options);
        expect_sums(result);
        const ScanSizeTree& t = *result.tree;
        const ScanFolderId skip = t.find(tree.root() + "/skip");
        ASSERT_NE(skip, kNoFolder);
        EXPECT_TRUE(t.folder(skip).excluded);
        EXPECT_EQ(t.folder(skip).size, 0u);
        const ScanFolderId out = t.find(tree.root() + "/out2");
        const ScanFolderId out1 = t.find(tree.root() + "/real/out1");
        // The target once: under the first name met.
        ASSERT_TRUE(out != kNoFolder || out1 != kNoFolder);
        const ScanFolderId walked = t.folder(out1 == kNoFolder ? out : out1).files > 0 ? (out1 == kNoFolder ? out : out1)
                                                                                        : out;
        EXPECT_TRUE(t.folder(walked).link);
        EXPECT_EQ(t.folder(walked).size, 13000u);
        EXPECT_EQ(t.find(tree.root() + "/in_dir"), kNoFolder);  // a link into the tree adds nothing
        std::string file;
        EXPECT_NE(t.locate(tree.root() + "/lone1", &file), kNoFolder);
        bool link_seen = false;
        for (const ScanTreeEntry& e : t.files(t.root()))
            if (e.name == "lone1") link_seen = e.link && e.once && e.size == 4000;
        EXPECT_TRUE(link_seen);
    }
}

#endif

// Removing a file or a folder from the tree leaves it as a new scan of the
// tree without them would build it.
TEST(SizeTree, RemovingCorrectsEveryAncestor) {
    struct Case { const char* remove; bool folder; };
    const Case cases[] = {
        {"a/b/c/deep.bin", false}, {"a/b/newest.bin", false}, {"a/b", true}, {"a/b/c", true},
        {"top.bin", false}, {"a", true},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.add({{"a/b/c/deep.bin", 4000, 5 * kDay}, {"a/b/c/other.bin", 10, 9 * kDay},
                  {"a/b/newest.bin", 300, kDay}, {"a/b/mid.bin", 3000, 3 * kDay}, {"a/side/s.bin", 3500, 4 * kDay},
                  {"a/one.bin", 20, 8 * kDay}, {"top.bin", 1000, 2 * kDay}, {"z/last.bin", 3600, 6 * kDay}});
        ScanResult result = scan_directory(tree_options(scan_options(tree.root(), 3, 10)));
        ASSERT_TRUE(result.tree);
        const std::string path = tree.root() + "/" + c.remove;
        ASSERT_TRUE(scan_forget_path(result, path)) << c.remove;
        EXPECT_FALSE(scan_forget_path(result, path)) << "twice: " << c.remove;
        expect_sums(result);
        for (const Entry& e : result.ranked) EXPECT_NE(e.path.compare(0, path.size(), path), 0) << e.path;
        tree.remove(c.remove);
        const ScanResult again = scan_directory(tree_options(scan_options(tree.root(), 3, 10)));
        EXPECT_EQ(dump(*result.tree), dump(*again.tree)) << c.remove;
        // The totals follow; the ranked lists lose what went and gain nothing.
        EXPECT_EQ(result.total_files, again.total_files) << c.remove;
        EXPECT_EQ(result.total_bytes, again.total_bytes) << c.remove;
        EXPECT_EQ(result.total_dirs, again.total_dirs) << c.remove;
        EXPECT_NE(result.status.find(" files; tree total " + human_total(again.total_bytes)), std::string::npos);
    }
}

// A refresh of one folder after it changed gives the tree a whole new
// scan gives, and walks only that folder.
TEST(SizeTree, RefreshingAFolderCorrectsItsAncestors) {
    struct Change { const char* folder; std::vector<FixtureFile> add; std::vector<const char*> remove; };
    const Change changes[] = {
        {"a/b", {{"a/b/new.bin", 70000, 0}, {"a/b/c/more/x.bin", 5, kDay}}, {"a/b/mid.bin"}},
        {"a/b/c", {}, {"a/b/c/deep.bin", "a/b/c/other.bin"}},
        {"a", {{"a/fresh/f.bin", 123, 0}}, {"a/side"}},
        {"", {{"root.bin", 9, 0}}, {"z"}},
        {"z", {}, {"z"}},  // the folder itself gone
    };
    for (const Change& change : changes) {
        for (bool sequential : {false, true}) {
            TempTree tree;
            tree.add({{"a/b/c/deep.bin", 4000, 5 * kDay}, {"a/b/c/other.bin", 10, 9 * kDay},
                      {"a/b/newest.bin", 300, kDay}, {"a/b/mid.bin", 3000, 3 * kDay}, {"a/side/s.bin", 3500, 4 * kDay},
                      {"a/one.bin", 20, 8 * kDay}, {"top.bin", 1000, 2 * kDay}, {"z/last.bin", 3600, 6 * kDay},
                      {"q/skip.log", 50, kDay}, {"a/b/skip.log", 60, kDay}});
            ScanOptions options = tree_options(scan_options(tree.root(), 3, 10));
            options.sequential = sequential;
            options.exclude = {"*.log", "a/b/c/more"};
            ScanResult result = scan_directory(options);
            ASSERT_TRUE(result.tree);
            for (const char* gone : change.remove) tree.remove(gone);
            tree.add(change.add);
            const std::string folder = std::string(change.folder).empty() ? tree.root()
                                                                          : tree.root() + "/" + change.folder;
            const ScanFolderId id = result.tree->find(folder);
            ASSERT_NE(id, kNoFolder) << folder;
            // Files outside the folder a refresh must not look at.
            int hook_calls = 0;
            ScanOptions walk;
            walk.sequential = sequential;
            walk.progress = [&](const ScanProgress&) { return ++hook_calls > 0; };
            std::string error;
            ASSERT_TRUE(scan_refresh_folder(result, id, walk, &error)) << error;
            expect_sums(result);
            const ScanResult again = scan_directory(options);
            EXPECT_EQ(dump(*result.tree), dump(*again.tree)) << change.folder;
            EXPECT_EQ(result.total_files, again.total_files) << change.folder;
            EXPECT_EQ(result.total_bytes, again.total_bytes) << change.folder;
            for (const Entry& e : result.ranked) {
                std::string name;
                EXPECT_NE(again.tree->locate(e.path, &name), kNoFolder) << e.path;
            }
            EXPECT_EQ(result.total_dirs, again.total_dirs) << change.folder;
            if (std::string(change.folder) != "z") {
                EXPECT_EQ(result.tree->find(folder), id) << "keeps its id";
            }
        }
    }
}

#ifndef _WIN32
// A file with two names in two folders is counted once, under the first
// name met; refreshing the other folder does not count it again.
TEST(SizeTree, ARefreshCountsAHardLinkOnce) {
    TempTree tree;
    tree.add({{"a/shared.bin", 5000, kDay}, {"b/own.bin", 10, kDay}});
    ASSERT_EQ(link((tree.root() + "/a/shared.bin").c_str(), (tree.root() + "/b/shared.bin").c_str()), 0);
    ScanResult result = scan_directory(tree_options(plain_options(tree.root(), 3)));
    ASSERT_TRUE(result.tree);
    const std::string before = dump(*result.tree);
    for (const char* folder : {"/a", "/b"}) {
        std::string error;
        ASSERT_TRUE(scan_refresh_folder(result, result.tree->find(tree.root() + folder), ScanOptions(), &error));
        EXPECT_EQ(dump(*result.tree), before) << folder;
        EXPECT_EQ(result.total_files, 2);
    }
}
#endif

#ifndef _WIN32
// A refresh judges links as the whole scan did: a link from the folder to
// elsewhere in the tree still adds nothing, and a folder reached through a
// link out of the tree is walked again as such.
TEST(SizeTree, ARefreshJudgesLinksByTheScannedRoot) {
    TempTree outside;
    outside.add({{"ext/a.bin", 7000, kDay}});
    TempTree tree;
    tree.add({{"a/own.bin", 10, kDay}, {"z/far.bin", 9000, kDay}});
    ASSERT_TRUE(tree.add_symlink("a/to_z", "../z"));
    ASSERT_TRUE(tree.add_symlink("a/out", outside.root() + "/ext"));
    for (bool sequential : {false, true}) {
        ScanOptions options = tree_options(scan_options(tree.root(), 3));
        options.sequential = sequential;
        ScanResult result = scan_directory(options);
        ASSERT_TRUE(result.tree);
        outside.add_file({"ext/new.bin", 500, 0});
        ScanOptions walk;
        walk.sequential = sequential;
        std::string error;
        for (const char* folder : {"/a", "/a/out"}) {
            ASSERT_TRUE(scan_refresh_folder(result, result.tree->find(tree.root() + folder), walk, &error)) << error;
            const ScanResult again = scan_directory(options);
            EXPECT_EQ(dump(*result.tree, true), dump(*again.tree, true)) << folder;
            EXPECT_EQ(result.total_bytes, 10u + 9000u + 7000u + 500u) << folder;
        }
        outside.remove("ext/new.bin");
    }
}
#endif

// The tree takes no recursion anywhere: a chain of 100,000 folders is
// built, spelled, looked up, emptied and freed.
TEST(SizeTree, AChainOfAHundredThousandFolders) {
    const int depth = 100000;
    std::unique_ptr<ScanSizeTree> tree(new ScanSizeTree);
    {
        ScanTreeBuilder builder(*tree, false);
        builder.enter("root", 4, 0, 0, false, false);
        for (int level = 1; level < depth; ++level) {
            builder.enter("d", 1, 0, 0, false, false);
            builder.chunk_begin(1);
            builder.file("f", 1, level, 0, level, 0, 0, 0, builder.seq_at(0));
        }
        for (int level = 0; level < depth; ++level) builder.leave();
    }
    const ScanFolderId deepest = static_cast<ScanFolderId>(depth - 1);
    const std::string path = tree->path(deepest);
    EXPECT_EQ(path.size(), 4u + 2u * (depth - 1));
    EXPECT_EQ(tree->find(path), deepest);
    const int64_t all = int64_t{depth - 1} * depth / 2;
    EXPECT_EQ(tree->folder(tree->root()).size, static_cast<uint64_t>(all));
    EXPECT_EQ(tree->folder(tree->root()).newest, depth - 1);
    ASSERT_TRUE(tree->remove_file(deepest, "f"));
    EXPECT_EQ(tree->folder(tree->root()).size, static_cast<uint64_t>(all - (depth - 1)));
    EXPECT_EQ(tree->folder(tree->root()).newest, depth - 2);
    ASSERT_TRUE(tree->remove_folder(1));
    EXPECT_EQ(tree->folder(tree->root()).size, 0u);
    EXPECT_EQ(tree->folder(tree->root()).files, 0);
    EXPECT_TRUE(tree->folder(deepest).removed);
    tree.reset();
}

}  // namespace
