// Inside the engine: how the parallel walk tells that it waits on the disk,
// which decides whether it starts more readers than there are cores.
#pragma once

#include "scan/walk_nodes.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace scan_walk {

// What a probe reads at either end of a step: the thread's clocks and the
// wall time, in nanoseconds.
struct ProbeSample {
    ThreadClock thread;
    int64_t wall_ns = 0;
};

inline ProbeSample probe_sample() {
    ProbeSample sample;
    sample.thread = thread_clock();
    sample.wall_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return sample;
}

// Whether the steps of the walk wait on the disk: the first 64 steps of the
// walk are sampled, then every sixteenth of each reader, and when half of
// eight samples waited, the walk is taken to wait on the disk. A step
// waited when its thread went to sleep of its own accord and spent a
// quarter of a millisecond or more off the processor: reading a cold
// directory sleeps for about that long on each block. Warm, a step sleeps
// only for a moment on a lock another reader holds, which once made one
// warm walk in ten start 64 threads; a reader preempted by a busy core was
// not asleep of its own accord. Cold, every step waits, so sampling one in
// sixteen still tells a walk that reaches a cold part of the tree within a
// few milliseconds, and warm the samples' system calls stay a few thousand.
struct DiskProbe {
    static constexpr int64_t kWaitNs = 250000;
    unsigned steps = 0;
    ProbeSample before;
    bool sampling = false;
    // Where the samples come from; empty, the calling thread's clocks. A test
    // gives its own.
    std::function<ProbeSample()> clock;

    // Whether the step between two samples waited: off the processor for a
    // quarter of a millisecond or more, and asleep of its own accord then,
    // or (where the system counts no such sleeps) while the processors sat
    // idle for at least as long as the thread was off its own.
    static bool waited(const ProbeSample& start, const ProbeSample& end) {
        const int64_t off_ns = (end.wall_ns - start.wall_ns) - (end.thread.cpu_ns - start.thread.cpu_ns);
        if (off_ns < kWaitNs) return false;
        return end.thread.sleeps > start.thread.sleeps || end.thread.idle_ns - start.thread.idle_ns >= off_ns;
    }

    // Counts one sampled step; at every eighth sample of the walk, the walk
    // waits on the disk when half of the eight waited.
    static void record(WalkState& ws, bool step_waited) {
        if (step_waited) ws.probe_slept.fetch_add(1);
        if (ws.probe_sampled.fetch_add(1) % 8 != 7) return;
        if (ws.probe_slept.exchange(0) * 2 >= 8) ws.disk_bound.store(true, std::memory_order_relaxed);
    }

    void start(const WalkState& ws) {
        sampling = ws.adaptive && !ws.disk_bound.load(std::memory_order_relaxed) &&
                   (steps++ % 16 == 0 || ws.probe_sampled.load(std::memory_order_relaxed) < 64);
        if (!sampling) return;
        before = clock ? clock() : probe_sample();
    }
    void finish(WalkState& ws) {
        if (!sampling) return;
        record(ws, waited(before, clock ? clock() : probe_sample()));
    }
};

}  // namespace scan_walk
