// The engine takes its inputs from the options alone: scans with different
// options, one after another or at the same time, do not touch each other,
// and the tests' slow-down and thread limit act through the options.
#include "scan/scan.h"
#include "tests/app/fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <dirent.h>
#endif

namespace {

const int64_t kDay = 86400;

void build_tree(TempTree& tree, int files, int64_t base_size) {
    for (int i = 0; i < files; ++i)
        tree.add_file({"d" + std::to_string(i % 4) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i),
                       base_size + i, kDay});
}

TEST(ScanOptions, ScansWithDifferentOptionsAreIndependent) {
    TempTree small, large;
    build_tree(small, 30, 100);
    build_tree(large, 90, 5000);
    ScanOptions few = scan_options(small.root(), 2);
    ScanOptions many = thread_options(large.root(), 7, 3, 4);
    const ScanResult first = scan_directory(few);
    const ScanResult other = scan_directory(many);
    const ScanResult again = scan_directory(few);
    EXPECT_EQ(first.report, again.report);
    EXPECT_EQ(first.ranked.size(), 2u);
    EXPECT_TRUE(again.ranked_dirs.empty()) << "the directory count of another scan was kept";
    EXPECT_EQ(other.ranked.size(), 7u);
    EXPECT_EQ(other.ranked_dirs.size(), 4u);
    EXPECT_EQ(other.total_files, 90);
    EXPECT_EQ(first.total_files, 30);

    // At the same time on two threads: each gives what it gives alone.
    ScanResult left, right;
    std::thread beside([&] { right = scan_directory(many); });
    left = scan_directory(few);
    beside.join();
    EXPECT_EQ(left.report, first.report);
    EXPECT_EQ(right.report, other.report);
    EXPECT_EQ(right.ranked_dirs.size(), other.ranked_dirs.size());
}

// 200 files at 2 ms each: at least 0.4 s with the slow-down, which the
// same scan without it never takes on so small a tree.
TEST(ScanOptions, SlowDownComesFromTheOptions) {
    TempTree tree;
    build_tree(tree, 200, 10);
    for (bool sequential : {true, false}) {
        ScanOptions options = scan_options(tree.root(), 5);
        options.sequential = sequential;
        const ScanResult plain = scan_directory(options);
        options.test_slow_us = 2000;
        const auto started = std::chrono::steady_clock::now();
        const ScanResult slowed = scan_directory(options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_GE(seconds, 0.4) << "sequential " << sequential;
        EXPECT_EQ(slowed.report, plain.report) << "sequential " << sequential;
    }
}

#ifndef _WIN32
// The threads of this process, counted in /proc.
int thread_count_now() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// The readers a walk starts, seen from its progress hook: threads - 1, or
// the thread limit when that is lower. The report is the same whatever.
TEST(ScanOptions, ThreadLimitComesFromTheOptions) {
    TempTree tree;
    build_tree(tree, 200, 10);
    const std::string expected = scan_directory(plain_options(tree.root(), 5)).report;
    struct Case { unsigned threads; long limit; int readers; };
    const Case cases[] = {{4, -1, 3}, {8, 2, 2}, {8, 0, 0}, {3, 5, 2}, {1, -1, 0}};
    const int before = thread_count_now();
    ASSERT_GT(before, 0);
    for (const Case& c : cases) {
        ScanOptions options = thread_options(tree.root(), 5, c.threads);
        options.test_thread_limit = c.limit;
        options.test_slow_us = 1000;
        int most = 0;
        options.progress = [&](const ScanProgress&) {
            most = std::max(most, thread_count_now() - before);
            return true;
        };
        EXPECT_EQ(scan_directory(options).report, expected) << c.threads << " threads, limit " << c.limit;
        EXPECT_EQ(most, c.readers) << c.threads << " threads, limit " << c.limit;
    }
}
#endif

}  // namespace
