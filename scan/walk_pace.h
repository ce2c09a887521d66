// Inside the engine: the pace of one walk, shared by both walks: the
// progress hook's schedule and the tests' slow-down.
#pragma once

#include "scan/ranking.h"
#include "scan/scan.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// Calls the progress hook of one walk on schedule and remembers whether it
// asked to stop. Without a hook and without the slow-down, step costs one
// test per entry, so heapscout-report walks as fast as before.
class WalkPace {
public:
    WalkPace(const ScanOptions& options, const ScanTally& tally)
        : tally_(tally), hook_(options.progress), slow_us_(std::max<int64_t>(0, options.test_slow_us)) {
        next_report_ = std::chrono::steady_clock::now() + period();
    }

    bool active() const { return hook_ || slow_us_ > 0; }
    bool stopped() const { return stopped_; }

    // After each entry the walk passes, in directory; true: stop now.
    bool step(bool file, const std::string& directory) { return steps(1, file ? 1 : 0, directory); }
    // The same where the directory is the first length bytes of text, which
    // are copied only when the hook is called.
    bool step(bool file, const std::string& text, size_t length) {
        if (!active()) return false;
        if (since_check_ + 1 < 256 && !(file && slow_us_ > 0)) {
            ++since_check_;
            return false;
        }
        return step(file, text.substr(0, length));
    }

    // After entries the walk passes at once, files of them regular files.
    bool steps(unsigned entries, unsigned files, const std::string& directory) {
        if (!active()) return false;
        if (files > 0 && slow_us_ > 0) {
            // Sleeps are gathered into a few milliseconds each: a sleep of a
            // few microseconds lasts far longer than asked on every system.
            debt_us_ += slow_us_ * files;
            if (debt_us_ >= 2000) {
                std::this_thread::sleep_for(std::chrono::microseconds(debt_us_));
                debt_us_ = 0;
                return report_if_due(directory);
            }
        }
        // The clock is read every few hundred entries only.
        since_check_ += entries;
        if (since_check_ < 256) return false;
        return report_if_due(directory);
    }

    // Calls the hook when its time has come; true: stop now.
    bool report_if_due(const std::string& directory) {
        since_check_ = 0;
        if (!hook_ || stopped_) return stopped_;
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (now < next_report_) return false;
        next_report_ = now + period();
        ScanProgress progress;
        progress.files = tally_.total_files;
        progress.bytes = tally_.total_bytes;
        progress.directory = directory;
        stopped_ = !hook_(progress);
        return stopped_;
    }

    // How long a wait for readers may last before the hook is due again.
    std::chrono::milliseconds wait_limit() const { return hook_ ? period() : std::chrono::milliseconds(0); }

private:
    static std::chrono::milliseconds period() { return std::chrono::milliseconds(kScanProgressPeriodMs); }

    const ScanTally& tally_;
    std::function<bool(const ScanProgress&)> hook_;
    // Only the tests set it, to make a small tree take seconds: every file
    // then costs that many microseconds more.
    int64_t slow_us_;
    int64_t debt_us_ = 0;
    unsigned since_check_ = 0;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point next_report_;
};

