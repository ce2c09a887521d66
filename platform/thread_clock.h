// What the scan's disk probe reads of the calling thread on Windows, where
// no call gives its voluntary waits as getrusage does on POSIX: the
// thread's processor time, and the time the machine's processors sat idle,
// which stands in for the waits (win32/thread_clock.cpp says how far it can).
// Windows only.
#pragma once

#include <cstdint>

struct TslThreadClock {
    int64_t cpu_ns = 0;   // the calling thread's, user and kernel
    int64_t idle_ns = 0;  // the idle time of the processors, summed over them
};

// Both clocks now. Only their differences mean anything.
TslThreadClock tsl_thread_clock();

// Whether tsl_thread_clock counts to well under a quarter of a millisecond.
// Where the system's cycle counts do not advance (wine), it falls back on
// times counted by the clock tick, 10-16 ms, which cannot tell one step of
// the walk from the next. The first call calibrates the cycle counts
// against the performance counter, about three milliseconds of spinning.
bool tsl_thread_clock_fine();
