// The clocks of the scan's disk probe on Windows, against the system's own
// calls: they never go back, a sleep is told as a wait (the processors sat
// idle meanwhile), a spin as processor time. And the check for wine against
// the registry wine keeps of its own.
#include <windows.h>

#include "platform/thread_clock.h"
#include "platform/wine.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

int64_t ns_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// How far the processor time may be off: a cycle-counted clock is exact to
// well under a millisecond; one counted by the clock tick moves by whole
// ticks (15.6 ms on Windows, 10 ms under wine).
int64_t tolerance_ns() { return tsl_thread_clock_fine() ? 1000000 : 16000000; }

struct Interval {
    int64_t wall_ns;
    int64_t cpu_ns;
    int64_t idle_ns;
};

template <class Body>
Interval measure(Body body) {
    const TslThreadClock before = tsl_thread_clock();
    const Clock::time_point start = Clock::now();
    body();
    const int64_t wall_ns = ns_since(start);
    const TslThreadClock after = tsl_thread_clock();
    return {wall_ns, after.cpu_ns - before.cpu_ns, after.idle_ns - before.idle_ns};
}

void spin(int64_t ns) {
    const Clock::time_point start = Clock::now();
    while (ns_since(start) < ns) {
    }
}

TEST(ThreadClock, NeverGoesBack) {
    TslThreadClock last = tsl_thread_clock();
    const Clock::time_point start = Clock::now();
    int reads = 0;
    // Long enough for both clocks to move, whatever counts them.
    while (ns_since(start) < 40000000 || reads < 1000) {
        const TslThreadClock now = tsl_thread_clock();
        ASSERT_GE(now.cpu_ns, last.cpu_ns) << "after " << reads << " reads";
        ASSERT_GE(now.idle_ns, last.idle_ns) << "after " << reads << " reads";
        last = now;
        ++reads;
    }
    const TslThreadClock first_to_last = tsl_thread_clock();
    EXPECT_GT(first_to_last.cpu_ns, 0);
}

// Beside other programs a spin may be preempted and a sleep find no
// processor idle; each is tried again until one is told as it should be,
// within a deadline.
template <class Attempt>
bool told_within_deadline(Attempt attempt) {
    const Clock::time_point start = Clock::now();
    while (ns_since(start) < 5000000000) {
        if (attempt()) return true;
    }
    return false;
}

TEST(ThreadClock, CountsASpinAsProcessorTime) {
    EXPECT_TRUE(told_within_deadline([] {
        const Interval spun = measure([] { spin(20000000); });
        EXPECT_GE(spun.wall_ns, 20000000);
        // Never more than the time that passed.
        EXPECT_LE(spun.cpu_ns, spun.wall_ns + tolerance_ns()) << "wall " << spun.wall_ns;
        return spun.cpu_ns >= spun.wall_ns - tolerance_ns();
    }));
}

// A sleep is off the processor, and the probe tells it from a preemption by
// the processors' idle time meanwhile, of which a machine busy on every
// processor has none.
TEST(ThreadClock, CountsASleepAsAWait) {
    EXPECT_TRUE(told_within_deadline([] {
        const Interval slept = measure([] { Sleep(20); });
        EXPECT_GE(slept.wall_ns, 19000000);
        EXPECT_LE(slept.cpu_ns, tolerance_ns()) << "wall " << slept.wall_ns;
        return slept.idle_ns >= slept.wall_ns - slept.cpu_ns;
    }));
}

TEST(UnderWine, AgreesWithWinesOwnRegistry) {
    HKEY key = nullptr;
    const bool wine_keys = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wine", 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    EXPECT_EQ(tsl_under_wine(), wine_keys);
}

}  // namespace
