// thread_clock_bench: the clock the walk's disk probe reads (getrusage on
// POSIX; cycle counts, or the tick-counted times where those do not
// advance, on Windows): what one reading costs, the smallest step its
// processor time moves by, and what it shows of a spin and of a sleep of
// 20 ms each. Also whether the walk uses the probe here at all.
#include "scan/walk.h"
#include "scan/walk_nodes.h"

#ifdef _WIN32
#include "platform/thread_clock.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int64_t ns_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

void show(const char* what, int64_t wall_ns, const scan_walk::ThreadClock& before,
          const scan_walk::ThreadClock& after) {
    std::printf("%-12s wall %7.3f ms, processor %7.3f ms, sleeps %llu, processors idle %8.3f ms\n", what,
                wall_ns / 1e6, (after.cpu_ns - before.cpu_ns) / 1e6,
                static_cast<unsigned long long>(after.sleeps - before.sleeps), (after.idle_ns - before.idle_ns) / 1e6);
}

}  // namespace

int main() {
    using scan_walk::thread_clock;
    ScanOptions left;
    left.threads = 0;
    std::printf("the walk uses the probe: %s\n", walk_adapts(left) ? "yes" : "no");

    // The first reading on Windows calibrates the cycle counts.
    Clock::time_point start = Clock::now();
    scan_walk::ThreadClock last = thread_clock();
    std::printf("first reading: %.3f ms\n", ns_since(start) / 1e6);
#ifdef _WIN32
    std::printf("counted by: %s\n", tsl_thread_clock_fine() ? "cycles" : "the clock tick (the cycle counts do not advance)");
#endif

    // Readings while spinning for 200 ms: their cost, and the steps the
    // processor time moves by.
    start = Clock::now();
    long readings = 0, moves = 0;
    int64_t smallest = -1;
    while (ns_since(start) < 200000000) {
        const scan_walk::ThreadClock now = thread_clock();
        ++readings;
        if (now.cpu_ns != last.cpu_ns) {
            ++moves;
            const int64_t step = now.cpu_ns - last.cpu_ns;
            smallest = smallest < 0 ? step : std::min(smallest, step);
        }
        last = now;
    }
    const int64_t spent = ns_since(start);
    std::printf("%ld readings in %.1f ms: %.2f us each; processor time moved %ld times, smallest step %.3f us\n",
                readings, spent / 1e6, spent / 1e3 / readings, moves, smallest / 1e3);

    scan_walk::ThreadClock before = thread_clock();
    start = Clock::now();
    while (ns_since(start) < 20000000) {
    }
    int64_t wall = ns_since(start);
    show("spin 20 ms:", wall, before, thread_clock());

    before = thread_clock();
    start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wall = ns_since(start);
    show("sleep 20 ms:", wall, before, thread_clock());
    return 0;
}
