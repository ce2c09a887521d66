// The parallel walk's disk probe: which steps waited on the disk, when the
// walk is taken to wait on it, and which steps are sampled, from clocks the
// test gives it; and whether a walk uses the probe at all.
#include "scan/walk.h"
#include "scan/walk_disk_probe.h"

#ifdef _WIN32
#include "platform/wine.h"
#endif

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using scan_walk::DiskProbe;
using scan_walk::ProbeSample;
using scan_walk::WalkState;

// One step as the clocks see it, in microseconds: its wall time, the
// thread's processor time, its voluntary sleeps (POSIX) and the processors'
// idle time (Windows) during it.
struct Step {
    const char* what;
    int64_t wall_us;
    int64_t cpu_us;
    uint64_t sleeps;
    int64_t idle_us;
    bool waited;
};

const Step kCold = {"cold: slept, long gap", 2000, 100, 1, 0, true};
const Step kColdIdle = {"cold: processors idle through the gap", 2000, 100, 0, 28000, true};
const Step kWarm = {"warm: on the processor throughout", 300, 290, 0, 0, false};
const Step kPreempted = {"preempted: long gap, no sleep", 4000, 1000, 0, 0, false};
const Step kShort = {"short wait: slept, gap under 250 us", 1249, 1000, 1, 0, false};

const Step kSteps[] = {
    kCold,
    {"cold: slept many times", 8000, 300, 12, 0, true},
    kColdIdle,
    kWarm,
    {"warm: a moment asleep on a lock", 120, 60, 1, 0, false},
    {"warm: processors idle beside it", 300, 290, 0, 4000, false},
    kPreempted,
    {"preempted: processors busy", 4000, 1000, 0, 200, false},
    {"preempted: idle short of the gap", 4000, 1000, 0, 2999, false},
    {"idle as long as the gap", 4000, 1000, 0, 3000, true},
    kShort,
    {"short wait: processors idle", 1249, 1000, 0, 100000, false},
    {"wait of exactly 250 us", 1250, 1000, 1, 0, true},
};

// Samples far from zero, as a thread that has run for a while has them.
ProbeSample base_sample() {
    ProbeSample sample;
    sample.wall_ns = 5000000000;
    sample.thread.cpu_ns = 1000000000;
    sample.thread.sleeps = 7;
    sample.thread.idle_ns = 900000000000;
    return sample;
}

ProbeSample after(const ProbeSample& start, const Step& step) {
    ProbeSample end = start;
    end.wall_ns += step.wall_us * 1000;
    end.thread.cpu_ns += step.cpu_us * 1000;
    end.thread.sleeps += step.sleeps;
    end.thread.idle_ns += step.idle_us * 1000;
    return end;
}

TEST(DiskProbe, TellsWhichStepsWaited) {
    for (const Step& step : kSteps) {
        const ProbeSample start = base_sample();
        EXPECT_EQ(DiskProbe::waited(start, after(start, step)), step.waited) << step.what;
    }
}

// Feeds a probe the samples of its steps, in order, and counts them.
struct Script {
    std::deque<ProbeSample> samples;
    ProbeSample last = base_sample();
    int taken = 0;

    void add(const Step& step) {
        samples.push_back(last);
        last = after(last, step);
        samples.push_back(last);
    }
    void attach(DiskProbe& probe) {
        probe.clock = [this] {
            ++taken;
            if (samples.empty()) {
                ADD_FAILURE() << "a step sampled that was not scripted";
                return last;
            }
            ProbeSample sample = samples.front();
            samples.pop_front();
            return sample;
        };
    }
};

// One reader's probe, fed the samples of its scripted steps; made in place,
// since its clock points into its script.
struct Reader {
    DiskProbe probe;
    Script script;

    explicit Reader(const std::vector<Step>& steps) {
        for (const Step& step : steps) script.add(step);
        script.attach(probe);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Steps as the walk makes them.
    void step(WalkState& ws, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            probe.start(ws);
            probe.finish(ws);
        }
    }
};

std::vector<Step> repeated(const Step& step, int count) { return std::vector<Step>(count, step); }

struct Walk {
    const char* what;
    std::vector<Step> steps;
    bool disk_bound;
};

TEST(DiskProbe, TakesTheWalkToWaitOnTheDiskWhenHalfOfEightWaited) {
    const std::vector<Walk> walks = {
        {"eight cold", {kCold, kCold, kCold, kCold, kCold, kCold, kCold, kCold}, true},
        {"four cold of eight, first", {kCold, kCold, kCold, kCold, kWarm, kWarm, kWarm, kWarm}, true},
        {"four cold of eight, last", {kWarm, kWarm, kWarm, kWarm, kCold, kCold, kCold, kCold}, true},
        {"four cold of eight, told by idle processors",
         {kColdIdle, kWarm, kColdIdle, kWarm, kColdIdle, kWarm, kColdIdle, kWarm},
         true},
        {"three cold of eight", {kCold, kWarm, kCold, kWarm, kCold, kWarm, kWarm, kWarm}, false},
        {"eight warm", {kWarm, kWarm, kWarm, kWarm, kWarm, kWarm, kWarm, kWarm}, false},
        {"eight preempted", {kPreempted, kPreempted, kPreempted, kPreempted, kPreempted, kPreempted, kPreempted,
                             kPreempted},
         false},
        {"eight short waits", {kShort, kShort, kShort, kShort, kShort, kShort, kShort, kShort}, false},
        {"three cold and five preempted",
         {kPreempted, kCold, kPreempted, kCold, kPreempted, kCold, kPreempted, kPreempted},
         false},
        {"seven cold: no verdict before the eighth sample", {kCold, kCold, kCold, kCold, kCold, kCold, kCold}, false},
        // Each eight is judged alone: three and three are not six of sixteen.
        {"three cold in each of two eights",
         {kCold, kCold, kCold, kWarm, kWarm, kWarm, kWarm, kWarm, kWarm, kWarm, kWarm, kWarm, kWarm, kCold, kCold,
          kCold},
         false},
        {"three cold, then four",
         {kCold, kCold, kCold, kWarm, kWarm, kWarm, kWarm, kWarm, kCold, kCold, kCold, kCold, kWarm, kWarm, kWarm,
          kWarm},
         true},
    };
    for (const Walk& walk : walks) {
        WalkState ws;
        ws.adaptive = true;
        Reader reader(walk.steps);
        reader.step(ws, walk.steps.size());
        EXPECT_EQ(ws.disk_bound.load(), walk.disk_bound) << walk.what;
        EXPECT_EQ(reader.script.taken, static_cast<int>(2 * walk.steps.size())) << walk.what;
    }
}

TEST(DiskProbe, TheVerdictComesAtTheEighthSample) {
    WalkState ws;
    ws.adaptive = true;
    Reader reader(repeated(kCold, 8));
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(ws.disk_bound.load()) << "before sample " << i + 1;
        reader.step(ws, 1);
    }
    EXPECT_TRUE(ws.disk_bound.load());
}

// The first 64 steps of the walk are sampled, then one in sixteen of each
// probe; once the walk waits on the disk, or when it does not adapt, none.
TEST(DiskProbe, SamplesTheFirst64StepsThenOneInSixteen) {
    struct Case {
        const char* what;
        bool adaptive;
        int first_steps;      // of one probe, all warm
        int later_steps;      // of a second probe, afterwards
        int first_sampled;
        int later_sampled;
    };
    const Case cases[] = {
        {"64 steps, all sampled", true, 64, 0, 64, 0},
        {"past 64, one in sixteen of the same probe", true, 128, 0, 68, 0},
        {"past 64 by one step", true, 65, 0, 65, 0},
        {"past 64 by two steps", true, 66, 0, 65, 0},
        {"another probe's steps once 64 are sampled", true, 64, 33, 64, 3},
        {"two probes share the first 64", true, 40, 40, 40, 25},
        {"a walk that does not adapt", false, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        WalkState ws;
        ws.adaptive = c.adaptive;
        Reader first(repeated(kWarm, c.first_steps)), later(repeated(kWarm, c.later_steps));
        first.step(ws, c.first_steps);
        later.step(ws, c.later_steps);
        EXPECT_EQ(first.script.taken, 2 * c.first_sampled) << c.what;
        EXPECT_EQ(later.script.taken, 2 * c.later_sampled) << c.what;
        EXPECT_EQ(ws.probe_sampled.load(), static_cast<unsigned>(c.first_sampled + c.later_sampled)) << c.what;
        EXPECT_FALSE(ws.disk_bound.load()) << c.what;
    }
}

TEST(DiskProbe, StopsSamplingOnceTheWalkWaitsOnTheDisk) {
    WalkState ws;
    ws.adaptive = true;
    Reader reader(repeated(kCold, 8));
    reader.step(ws, 20);
    EXPECT_TRUE(ws.disk_bound.load());
    EXPECT_EQ(reader.script.taken, 16);
}

// The probe is used by a walk with the threads left to it, and not under
// wine, whose server serialises directory reads (the Windows build's tests
// run there).
TEST(DiskProbe, IsUsedByWalksLeftToChooseTheirThreads) {
    ScanOptions chosen;
    chosen.threads = 4;
    EXPECT_FALSE(walk_adapts(chosen));
    ScanOptions left;
    left.threads = 0;
#ifdef _WIN32
    if (tsl_under_wine()) {
        EXPECT_FALSE(walk_adapts(left));
    }
#else
    EXPECT_TRUE(walk_adapts(left));
#endif
}

}  // namespace
