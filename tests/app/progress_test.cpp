// The walk's progress hook: called on schedule by every walk, able to stop
// it promptly, and without effect on what a complete walk reports. The
// trees are made slow with the tests' slow-down option, so that a few
// hundred files take about a second in both builds.
#include "scan/scan.h"
#include "tests/app/fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

const int64_t kDay = 86400;

struct Walker {
    const char* name;
    bool sequential;
    unsigned threads;
};
const Walker kWalkers[] = {
    {"plain walk", true, 0},
    {"one thread", false, 1},
    {"four threads", false, 4},
};

// A scan of tree keeping 5 files with walker's walk.
ScanOptions options_of(const TempTree& tree, const Walker& walker) {
    ScanOptions options = scan_options(tree.root(), 5);
    options.sequential = walker.sequential;
    options.threads = walker.threads;
    return options;
}

// 400 files in a few directories; at 2 ms a file the walk takes 0.8 s.
void build_slow_tree(TempTree& tree) {
    for (int i = 0; i < 400; ++i)
        tree.add_file({"d" + std::to_string(i % 5) + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i),
                       1000 + i, kDay});
}
const int64_t kSlowUs = 2000;

struct Call {
    double at;  // seconds since the walk started
    ScanProgress progress;
};

// One slowed scan of tree with a hook that records its calls and answers false
// from call number stop_at on (0: never). Returns the result; *returned is
// when the scan returned, in seconds since it started.
ScanResult scan_with_hook(const TempTree& tree, const Walker& walker, size_t stop_at, std::vector<Call>* calls,
                          double* returned) {
    const Clock::time_point started = Clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    ScanOptions options = options_of(tree, walker);
    options.test_slow_us = kSlowUs;
    options.progress = [&](const ScanProgress& progress) {
        calls->push_back(Call{seconds(), progress});
        return stop_at == 0 || calls->size() < stop_at;
    };
    ScanResult result = scan_directory(options);
    *returned = seconds();
    return result;
}

TEST(WalkProgress, CalledOnScheduleWithoutChangingTheReport) {
    TempTree tree;
    build_slow_tree(tree);
    const std::string expected = scan_directory(plain_options(tree.root(), 5)).report;
    ASSERT_NE(expected.find("top 5 of 400 files;"), std::string::npos) << expected;
    for (const Walker& walker : kWalkers) {
        std::vector<Call> calls;
        double returned = 0;
        const ScanResult result = scan_with_hook(tree, walker, 0, &calls, &returned);
        EXPECT_TRUE(result.complete) << walker.name;
        EXPECT_EQ(result.report, expected) << walker.name;
        // About every period over 0.8 s; the bounds leave room for a busy machine.
        ASSERT_GE(calls.size(), 3u) << walker.name << " took " << returned << " s";
        double longest_gap = calls[0].at;
        for (size_t i = 0; i < calls.size(); ++i) {
            const ScanProgress& progress = calls[i].progress;
            EXPECT_EQ(progress.directory.compare(0, tree.root().size(), tree.root()), 0)
                << walker.name << ": " << progress.directory;
            EXPECT_LE(progress.files, 400) << walker.name;
            EXPECT_GE(progress.bytes, progress.files * 1000) << walker.name;
            if (i > 0) {
                EXPECT_GE(progress.files, calls[i - 1].progress.files) << walker.name;
                longest_gap = std::max(longest_gap, calls[i].at - calls[i - 1].at);
            }
        }
        EXPECT_GT(calls.back().progress.files, calls.front().progress.files) << walker.name;
        EXPECT_LT(longest_gap, 0.5) << walker.name;
        // Not much more often than the period: a late call may be followed
        // by an early one on a busy machine, so the calls are counted over
        // the whole walk rather than each gap held to the period.
        EXPECT_LE(calls.size(), static_cast<size_t>(returned * 1000 / kScanProgressPeriodMs) + 2) << walker.name;
        std::printf("%s: %zu calls in %.2f s, longest gap %.0f ms\n", walker.name, calls.size(), returned,
                    longest_gap * 1000);
    }
}

TEST(WalkProgress, FalseStopsTheWalkPromptly) {
    TempTree tree;
    build_slow_tree(tree);
    const std::string expected = scan_directory(plain_options(tree.root(), 5)).report;
    for (const Walker& walker : kWalkers) {
        {
            std::vector<Call> calls;
            double returned = 0;
            const ScanResult result = scan_with_hook(tree, walker, 3, &calls, &returned);
            ASSERT_EQ(calls.size(), 3u) << walker.name << ": the hook was called after it said stop";
            EXPECT_FALSE(result.complete) << walker.name;
            EXPECT_TRUE(result.report.empty() && result.rows.empty() && result.status.empty()) << walker.name;
            EXPECT_LT(calls.back().progress.files, 400) << walker.name;
            const double stop_took = returned - calls.back().at;
            std::printf("%s: stopped %.1f ms after the hook said so\n", walker.name, stop_took * 1000);
            // The limit is 100 ms; five times that leaves room for a busy machine.
            EXPECT_LT(stop_took, 0.5) << walker.name;
        }
        // The next scan starts afresh and is complete.
        const ScanResult again = scan_directory(options_of(tree, walker));
        EXPECT_TRUE(again.complete) << walker.name;
        EXPECT_EQ(again.report, expected) << walker.name;
    }
}

TEST(WalkProgress, ShortWalksAndWalksWithoutAHookAreNotDisturbed) {
    TempTree tree;
    tree.add({{"a/one", 10, kDay}, {"two", 20, kDay}});
    for (const Walker& walker : kWalkers) {
        size_t calls = 0;
        ScanOptions options = options_of(tree, walker);
        options.progress = [&](const ScanProgress&) { return ++calls, true; };
        const ScanResult result = scan_directory(options);
        EXPECT_TRUE(result.complete) << walker.name;
        EXPECT_EQ(calls, 0u) << walker.name << ": a walk of a moment called the hook";
        EXPECT_EQ(result.status, "top 2 of 2 files; tree total 30.0 B") << walker.name;
    }
}

TEST(WalkProgress, StatusText) {
    struct Case {
        ScanProgress progress;
        size_t max_length;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0, "/root/sandpile"}, 120, "scanning: 0 files, 0.0 B so far; reading /root/sandpile"},
        {{123456, 1536, "."}, 120, "scanning: 123456 files, 1.5 KiB so far; reading ."},
        {{1, 10, "."}, 120, "scanning: 1 file, 10.0 B so far; reading ."},
        {{7, 1048576, "/a/bb/ccc/dddd"}, 55, "scanning: 7 files, 1.0 MiB so far; reading .../ccc/dddd"},
        {{7, 1048576, "/a/bb/ccc/dddd"}, 52, "scanning: 7 files, 1.0 MiB so far; reading ...c/dddd"},
        // The cut moves past the middle of a two-byte character.
        {{7, 1048576, "/x/\xc3\xa9t\xc3\xa9"}, 50, "scanning: 7 files, 1.0 MiB so far; reading ...t\xc3\xa9"},
        {{7, 1048576, "/x"}, 10, "scanning: 7 files, 1.0 MiB so far; reading ..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan_progress_text(c.progress, c.max_length), c.text) << c.progress.directory << " " << c.max_length;
}

}  // namespace
