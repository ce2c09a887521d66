// The parallel walk against the plain sequential one, and the walk on trees
// and directory texts that used to break it.
#include "scan/once.h"
#include "scan/scan.h"
#include "scan/walk.h"
#include "scan/export.h"
#include "tests/app/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <regex>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const int64_t kDay = 86400;

std::string parallel_report(const std::string& dir, int n, unsigned threads, size_t read_ahead) {
    return scan_directory(thread_options(dir, n, threads, 0, read_ahead)).report;
}

TEST(ParallelWalk, ReportsExactlyWhatTheSequentialWalkReports) {
    const unsigned seeds[] = {1, 2, 3};
    for (unsigned seed : seeds) {
        TempTree tree;
        build_tied_tree(tree, seed, 1500);
        for (int n : {1, 7, 2000}) {
            std::string expected = scan_directory(plain_options(tree.root(), n)).report;
            ASSERT_NE(expected.find(" files; tree total "), std::string::npos);
            for (unsigned threads : {1u, 2u, 8u})
                for (size_t read_ahead : {size_t{3}, size_t{1} << 16})
                    ASSERT_EQ(parallel_report(tree.root(), n, threads, read_ahead), expected)
                        << "seed " << seed << " N " << n << " threads " << threads << " read-ahead " << read_ahead;
        }
    }
}

// The folder ranking as exported, with each folder's newest time, which
// the window shows and the export leaves out.
std::string dirs_with_times(const ScanResult& result) {
    std::string text = dirs_json(result);
    for (const DirTotal& folder : result.ranked_dirs) text += " " + std::to_string(folder.newest);
    return text;
}

// The directories ranked in the same walk, ties and all: both walks number
// the directories they enter alike, so they keep and order the same ones.
TEST(ParallelWalk, RanksTheDirectoriesTheSequentialWalkRanks) {
    for (unsigned seed : {4u, 5u}) {
        TempTree tree;
        build_tied_tree(tree, seed, 1500);
        for (int n : {1, 7, 2000}) {
            std::string expected = dirs_with_times(scan_directory(plain_options(tree.root(), n, n)));
            ASSERT_NE(expected.find("\"files\": "), std::string::npos);
            for (unsigned threads : {1u, 2u, 8u})
                for (size_t read_ahead : {size_t{3}, size_t{1} << 16}) {
                    std::string got =
                        dirs_with_times(scan_directory(thread_options(tree.root(), n, threads, n, read_ahead)));
                    ASSERT_EQ(got, expected) << "seed " << seed << " N " << n << " threads " << threads
                                             << " read-ahead " << read_ahead;
                }
        }
    }
}

// Directories with more subdirectories than the short codes of the order
// keys hold (128 and 16,384), read ahead by readers in key order. Under wine
// listing a directory takes about a third of a millisecond, so the Windows
// build stays below the second boundary; the codes themselves are checked in
// both builds by the next test.
TEST(ParallelWalk, WideDirectories) {
    TempTree tree;
    const int wide = on_windows() ? 1500 : 16500;
    for (int i = 0; i < wide; ++i) {
        std::string dir = "w" + std::to_string(i);
        if (i % 97 == 0 || i == wide - 1)
            tree.add_file({dir + "/f", i % 3, kDay});
        else
            tree.add_dir(dir);
    }
    for (int i = 0; i < 200; ++i) tree.add_file({"w16400/n" + std::to_string(i) + "/g", 1 + i % 2, kDay});
    for (int n : {3, 40}) {
        std::string expected = scan_directory(plain_options(tree.root(), n)).report;
        for (unsigned threads : {1u, 2u, 8u})
            for (size_t read_ahead : {size_t{3}, size_t{1} << 16})
                ASSERT_EQ(parallel_report(tree.root(), n, threads, read_ahead), expected)
                    << "N " << n << " threads " << threads << " read-ahead " << read_ahead;
    }
}

TEST(ParallelWalk, OrderKeysCompareLikeThePositions) {
    std::vector<size_t> positions;
    for (size_t p = 0; p < 20000; ++p) positions.push_back(p);
    for (size_t p : {size_t{65535}, size_t{65536}, size_t{1} << 24, size_t{0xFFFFFFFF}}) positions.push_back(p);
    std::string previous;
    for (size_t i = 0; i < positions.size(); ++i) {
        std::string code;
        scan_append_order_key(&code, positions[i]);
        if (i > 0) {
            ASSERT_LT(previous, code) << positions[i - 1] << " against " << positions[i];
            // Not a prefix: a deeper key below the smaller position still
            // sorts before the larger one.
            ASSERT_NE(code.compare(0, previous.size(), previous), 0) << positions[i];
            std::string deeper = previous;
            scan_append_order_key(&deeper, 0xFFFFFFFF);
            ASSERT_LT(deeper, code) << positions[i];
        }
        previous = code;
    }
}


#ifndef _WIN32
// Links into the tree, out of it (to one target several times), hard links:
// every thread count and read-ahead gives the plain walk's report, and each
// file is counted once.
TEST(WalkLinks, EveryThreadCountCountsEachFileOnce) {
    TempTree outside;
    outside.add({{"ext/a.bin", 7000, kDay}, {"ext/sub/b.bin", 6000, kDay}, {"lone.bin", 4000, kDay}});
    TempTree tree;
    build_tied_tree(tree, 5, 600);
    tree.add({{"real/big.bin", 5000, kDay}, {"real/sub/small.bin", 300, kDay}});
    ASSERT_TRUE(tree.add_symlink("in_dir", "real"));
    ASSERT_TRUE(tree.add_symlink("in_file", "real/big.bin"));
    ASSERT_TRUE(tree.add_symlink("up", ".."));
    ASSERT_TRUE(tree.add_symlink("real/out1", outside.root() + "/ext"));
    ASSERT_TRUE(tree.add_symlink("out2", outside.root() + "/ext"));
    ASSERT_TRUE(tree.add_symlink("real/sub/out3", outside.root() + "/ext/sub"));
    ASSERT_TRUE(tree.add_symlink("lone1", outside.root() + "/lone.bin"));
    ASSERT_TRUE(tree.add_symlink("real/lone2", outside.root() + "/lone.bin"));
    ASSERT_EQ(link((tree.root() + "/real/big.bin").c_str(), (tree.root() + "/hard.bin").c_str()), 0);
    for (int n : {1, 5, 2000}) {
        ScanResult expected = scan_directory(plain_options(tree.root(), n));
        // 600 tied files, big, small, a, b, lone: once each.
        EXPECT_EQ(expected.total_files, 605) << expected.report;
        for (unsigned threads : {1u, 2u, 8u})
            for (size_t read_ahead : {size_t{3}, size_t{1} << 16})
                ASSERT_EQ(parallel_report(tree.root(), n, threads, read_ahead), expected.report)
                    << "N " << n << " threads " << threads << " read-ahead " << read_ahead;
    }
}
#endif

// ---------------------------------------------------------------- bad input

// Every text gives a report: the SCAN line with the text as given, one line
// per entry, the status line.
void expect_report_shape(const ScanResult& result, const std::string& text, int n) {
    static const std::regex status(R"(top \d+ of \d+ files; tree total -?\d+\.\d (B|KiB|MiB|GiB|TiB))");
    std::string head = "SCAN " + (text.empty() ? std::string(".") : text) + " N=" + std::to_string(n) + "\n";
    ASSERT_EQ(result.report.compare(0, head.size(), head), 0) << text;
    EXPECT_TRUE(std::regex_match(result.status, status)) << result.status;
    EXPECT_EQ(result.report.substr(result.report.size() - result.status.size() - 1), result.status + "\n");
    EXPECT_LE(result.ranked.size(), static_cast<size_t>(n));
}

// The one rule every listing and the plain walk apply to an entry: what
// the options leave out, what a link adds and what is counted once.
TEST(EntryRule, OneVerdictPerCase) {
    ScanExclude exclude = {"*.tmp", "/top/skip", "cache/"};
    ScanEntryRules rules;
    rules.exclude = &exclude;
    rules.one_file_system = true;
    rules.root_device = 7;
    rules.root_real = "/data/root";
    const std::string inside = "/data/root/a", above = "/data", elsewhere = "/other/x";
    struct Case {
        const char* label; const char* name; const char* dir; bool directory; bool link; bool other_names;
        bool asked; uint64_t device; const std::string* real; bool outside; ScanVerdict verdict;
    };
    using V = ScanVerdict;
    const Case cases[] = {
        {"a plain file",                 "f.bin",  "",    false, false, false, false, 7, nullptr,    false, V::file},
        {"a file below a link out",      "f.bin",  "",    false, false, false, false, 9, nullptr,    true,  V::file_once},
        {"a file of several names",      "f.bin",  "",    false, false, true,  false, 7, nullptr,    false, V::file_once},
        {"a name the patterns match",    "x.tmp",  "a",   false, false, false, false, 7, nullptr,    false, V::leave_out},
        {"asked already by name",        "x.tmp",  "a",   false, false, false, true,  7, nullptr,    false, V::file},
        {"a path the patterns match",    "skip",   "top", false, false, false, false, 7, nullptr,    false, V::leave_out},
        {"the same name elsewhere",      "skip",   "a",   false, false, false, false, 7, nullptr,    false, V::file},
        {"a pattern for directories",    "cache",  "",    true,  false, false, false, 7, nullptr,    false, V::leave_out},
        {"a file of that name",          "cache",  "",    false, false, false, false, 7, nullptr,    false, V::file},
        {"a directory",                  "d",      "",    true,  false, false, false, 7, nullptr,    false, V::directory},
        {"-x: another device",           "d",      "",    true,  false, false, false, 8, nullptr,    false, V::leave_out},
        {"-x: a file on another device", "f",      "",    false, false, false, false, 8, nullptr,    false, V::file},
        {"a link into the tree",         "l",      "",    true,  true,  false, false, 7, &inside,    false, V::leave_out},
        {"a link to an ancestor",        "l",      "",    true,  true,  false, false, 7, &above,     false, V::leave_out},
        {"a link whose target is unknown", "l",    "",    false, true,  false, false, 7, nullptr,    false, V::leave_out},
        {"a link out, to a directory",   "l",      "",    true,  true,  false, false, 7, &elsewhere, false, V::linked_directory},
        {"a link out, to a file",        "l",      "",    false, true,  false, false, 7, &elsewhere, false, V::file_once},
        {"a link out, another device",   "l",      "",    true,  true,  false, false, 8, &elsewhere, false, V::leave_out},
    };
    for (const Case& c : cases) {
        ScanEntryFacts entry;
        entry.name = c.name;
        entry.length = std::strlen(c.name);
        entry.directory = c.directory;
        entry.link = c.link;
        entry.other_names = c.other_names;
        entry.patterns_asked = c.asked;
        entry.device_known = true;
        entry.device = c.device;
        entry.real = c.real;
        EXPECT_EQ(static_cast<int>(scan_entry_verdict(rules, entry, c.dir, c.outside)), static_cast<int>(c.verdict))
            << c.label;
    }
    // Where the system does not tell a directory's device, -x leaves it to
    // the walk (on Windows only a reparse point leads to another volume).
    ScanEntryFacts unknown;
    unknown.name = "d";
    unknown.length = 1;
    unknown.directory = true;
    unknown.device = 8;
    EXPECT_EQ(static_cast<int>(scan_entry_verdict(rules, unknown, "", false)), static_cast<int>(ScanVerdict::directory));
}

TEST(WalkInput, EveryDirectoryTextGivesAReport) {
    TempTree tree;
    tree.add({{"sub/a.bin", 300, kDay}, {"sub/.b", 200, kDay}, {"file.txt", 10, kDay}});
    std::vector<std::string> texts;
    for (int c = 0x20; c < 0x7F; ++c) {
        std::string byte(1, static_cast<char>(c));
        texts.push_back(tree.root() + "/" + byte);
        texts.push_back(tree.root() + "/" + byte + "x");
        texts.push_back(tree.root() + "/sub" + byte);
    }
    texts.push_back(tree.root() + "/file.txt");
    texts.push_back(tree.root() + "/file.txt/");
    texts.push_back(std::string(5000, 'a'));
    std::string deep = tree.root();
    while (deep.size() < 9000) deep += "/..";
    texts.push_back(deep + "/sub");
    texts.push_back(tree.root() + std::string(70000, '/') + "sub");
#ifdef _WIN32
    for (const char* device : {"NUL", "CON", "COM1", "//./NUL", "C:NUL", "\\\\?\\", "\\\\nohost\\share"})
        texts.push_back(device);
#else
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/tty", "/proc/self/fd/0"}) texts.push_back(device);
    std::string fifo = tree.root() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    texts.push_back(fifo);
    tree.add_dir("closed");
    tree.add_file({"closed/inside.bin", 50, kDay});
    chmod((tree.root() + "/closed").c_str(), 0);
    texts.push_back(tree.root() + "/closed");
#endif
    for (const std::string& text : texts) {
        ScanResult result = scan_directory(scan_options(text, 5));
        expect_report_shape(result, text, 5);
#ifndef _WIN32
        // The plain walk has no trouble with these: both must agree.
        EXPECT_EQ(result.report, scan_directory(plain_options(text, 5)).report) << text;
#endif
    }
    // The texts that do name the tree see all of it.
    long readable = 3;
#ifndef _WIN32
    if (access((tree.root() + "/closed").c_str(), R_OK | X_OK) == 0) readable = 4;  // as root
#endif
    EXPECT_EQ(scan_directory(scan_options(tree.root() + "/.", 5)).total_files, readable);
    EXPECT_EQ(scan_directory(scan_options(tree.root() + "/sub/", 5)).report, with_root(
        "SCAN {root}/sub/ N=5\n"
        "300.0 B    1d     bin        {root}/sub//a.bin\n"
        "200.0 B    1d     b          {root}/sub//.b\n"
        "top 2 of 2 files; tree total 500.0 B\n", tree.root()));
}

TEST(WalkInput, UnusualNames) {
    TempTree tree;
    std::string long_ascii(251, 'n');
    std::string long_utf8;
    for (int i = 0; i < 85; ++i) long_utf8 += "\xE2\x82\xAC";  // 85 euro signs, 255 bytes
    std::vector<FixtureFile> files = {
        {long_ascii + ".big", 9000, kDay},
        {"dir " + long_ascii.substr(0, 200) + "/" + long_ascii + ".mid", 8000, kDay},
    };
    if (!on_windows()) {
        files.push_back({long_utf8, 7000, kDay});
        files.push_back({"ctl\x01\x1b[31m\t\x7f.log", 6000, kDay});
        files.push_back({"new\nline", 5000, kDay});
        files.push_back({"bad\xff\xfe utf8.\xC0\xAF", 4000, kDay});
    }
    tree.add(files);
    ScanResult result = scan_directory(scan_options(tree.root(), 10));
    ASSERT_EQ(result.ranked.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(result.ranked[i].path, tree.root() + "/" + files[i].path);
        EXPECT_EQ(result.ranked[i].size, files[i].size);
    }
    EXPECT_EQ(result.report, scan_directory(plain_options(tree.root(), 10)).report);
}

#ifndef _WIN32
// A tree deeper than the descriptors the process may open: a walk that
// kept every ancestor open would lose what lies below the limit.
TEST(WalkDepth, DeeperThanTheDescriptorLimit) {
    TempTree tree;
    std::string dir;
    const int depth = 150;
    for (int level = 0; level < depth; ++level) {
        dir += "d/";
        tree.add_file({dir + "f" + std::to_string(level), 100 + level, kDay});
        tree.add_file({dir + "side/g", 1, kDay});  // a sibling after the deep branch keeps each level busy
    }
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit lowered = saved;
    lowered.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    ScanResult parallel = scan_directory(scan_options(tree.root(), 3));
    ScanResult single = scan_directory(thread_options(tree.root(), 3, 1));
    ScanResult plain = scan_directory(plain_options(tree.root(), 3));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(plain.report, parallel.report);
    for (const ScanResult* result : {&parallel, &single, &plain}) {
        EXPECT_EQ(result->total_files, 2 * depth);
        ASSERT_EQ(result->ranked.size(), 3u);
        EXPECT_EQ(result->ranked[0].path, tree.root() + "/" + dir + "f" + std::to_string(depth - 1));
    }
}

// A directory replaced between its parent's listing and its own reading
// was not part of the tree the parent showed: the walk reads neither the
// one listed nor the one put in its place. The directory is swapped from
// the progress hook while the walk, alone on its thread, is still in a
// slow sibling listed before it.
TEST(WalkChanges, ADirectoryReplacedAfterItsParentWasListed) {
    TempTree tree, outside;
    for (const char* name : {"p", "q", "r"}) tree.add_dir(name);
    std::vector<std::string> order;
    DIR* listing = opendir(tree.root().c_str());
    ASSERT_NE(listing, nullptr);
    while (struct dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') order.push_back(entry->d_name);
    closedir(listing);
    ASSERT_EQ(order.size(), 3u);
    // The walk meets the names in the order the system lists them.
    const std::string slow = order[0], victim = order[1];
    for (int i = 0; i < 100; ++i) tree.add_file({slow + "/f" + std::to_string(i), 10, kDay});
    tree.add_file({victim + "/listed.bin", 1000, kDay});
    outside.add_file({"other/replacement.bin", 5000, kDay});

    ScanOptions options = thread_options(tree.root(), 5, 1);
    options.test_slow_us = 3000;
    bool swapped = false;
    options.progress = [&](const ScanProgress&) {
        if (!swapped) {
            swapped = std::rename((tree.root() + "/" + victim).c_str(), (outside.root() + "/gone").c_str()) == 0 &&
                      std::rename((outside.root() + "/other").c_str(), (tree.root() + "/" + victim).c_str()) == 0;
        }
        return true;
    };
    ScanResult result = scan_directory(options);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result.total_files, 100);
    EXPECT_EQ(result.total_bytes, 1000u);
    EXPECT_EQ(result.unreadable, 0);
}

// Writes a file of length bytes taking at least space bytes on disk: data
// written, or reserved past its end.
// A day old, so that its age reads the same in every scan of a test however
// slowly the machine runs (made now, it turned from "0s" to "1s" between two).
void make_dense(const std::string& path, off_t length, off_t space) {
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> data(static_cast<size_t>(length), 'x');
    EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    if (space > length) {
        EXPECT_EQ(fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, space), 0);
    }
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - kDay;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    EXPECT_EQ(futimens(fd, times), 0);
    close(fd);
}

// Once the ranking is full, a directory whose files are all no larger than
// the weakest kept one is counted without walking its files. The one that
// comes second holds a file that is smaller by the other measure than the
// weakest, and larger by the measure ranked: it must still take the place.
TEST(ParallelWalk, PassesOverOnlyFilesThatCannotRank) {
    struct Case {
        bool on_disk;
        off_t first_length, first_space;    // in the directory met first
        off_t second_length, second_space;  // in the one met second
        off_t second_sparse;                // its length when made sparse, 0: dense
    };
    const Case cases[] = {
        // By length: a long sparse file taking almost no space.
        {false, 256 << 10, 256 << 10, 0, 0, 64 << 20},
        // By space on disk: a one-byte file with space reserved past its end.
        {true, 256 << 10, 256 << 10, 1, 4 << 20, 0},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.add_dir("a");
        tree.add_dir("b");
        const std::vector<std::string> order = listing_order(tree.root());
        ASSERT_EQ(order.size(), 2u);
        const std::string first = tree.root() + "/" + order[0] + "/early.bin";
        const std::string second = tree.root() + "/" + order[1] + "/late.bin";
        make_dense(first, c.first_length, c.first_space);
        if (c.second_sparse > 0) {
            tree.add_file({order[1] + "/late.bin", c.second_sparse, kDay});
        } else {
            make_dense(second, c.second_length, c.second_space);
        }
        ScanOptions plain = plain_options(tree.root(), 1, 1);
        plain.on_disk = c.on_disk;
        const ScanResult expected = scan_directory(plain);
        ASSERT_EQ(expected.ranked.size(), 1u);
        ASSERT_EQ(expected.ranked[0].path, second) << "on disk " << c.on_disk;
        for (unsigned threads : {1u, 2u, 8u}) {
            ScanOptions options = thread_options(tree.root(), 1, threads, 1);
            options.on_disk = c.on_disk;
            const ScanResult got = scan_directory(options);
            EXPECT_EQ(got.report, expected.report) << "on disk " << c.on_disk << " threads " << threads;
            EXPECT_EQ(dirs_with_times(got), dirs_with_times(expected)) << "on disk " << c.on_disk;
        }
    }
}
#endif

}  // namespace
