// Inside the engine: how the parallel walk tells that it waits on the disk,
// which decides whether it starts more readers than there are cores.
#pragma once

#include "scan/walk_nodes.h"

#include <chrono>
#include <cstdint>

namespace scan_walk {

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
    ThreadClock before;
    std::chrono::steady_clock::time_point wall;
    bool sampling = false;

    void start(const WalkState& ws) {
        sampling = ws.adaptive && !ws.disk_bound.load(std::memory_order_relaxed) &&
                   (steps++ % 16 == 0 || ws.probe_sampled.load(std::memory_order_relaxed) < 64);
        if (!sampling) return;
        before = thread_clock();
        wall = std::chrono::steady_clock::now();
    }
    void finish(WalkState& ws) {
        if (!sampling) return;
        const int64_t wall_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - wall).count();
        const ThreadClock after = thread_clock();
        if (after.sleeps > before.sleeps && wall_ns - (after.cpu_ns - before.cpu_ns) >= kWaitNs)
            ws.probe_slept.fetch_add(1);
        if (ws.probe_sampled.fetch_add(1) % 8 != 7) return;
        if (ws.probe_slept.exchange(0) * 2 >= 8) ws.disk_bound.store(true, std::memory_order_relaxed);
    }
};

}  // namespace scan_walk
