// The calling thread's processor time and the processors' idle time, for
// the scan's disk probe (thread_clock.h).
//
// Implementation note: GetThreadTimes counts by the clock tick (15.6 ms by
// default on Windows, 10 ms under wine, where one call also costs about
// 56 us), while the probe must tell a quarter of a millisecond off the
// processor. QueryThreadCycleTime counts the thread's cycles exactly; the
// system gives no rate for them, so they are timed once against the
// performance counter. That rate holds where the counter runs at a fixed
// rate, as on x86-64 processors of the last fifteen years (an invariant
// TSC); where it follows the processor's clock speed, the times are off by
// as much as that speed changes. The processors' idle cycles are counted in
// the same cycles. Under wine the cycle count never advances, and the
// tick-counted times are all there is.
//
// Implementation note: Windows counts no voluntary context switches per
// thread as getrusage does. What stands in for them is the idle time of the
// processors: the scheduler puts a thread that is ready to run on an idle
// processor at once, so while processors sat idle for as long as the
// thread was off its own, the thread was not waiting for a processor but
// for something it asked for, the disk. Its limits:
// - On a machine busy on every processor, a real wait is not told: the walk
//   then keeps the readers it has, which is what such a machine can run.
// - The idle time is that of the whole step and summed over processors, so
//   idle time while the thread ran, or a little on each of many processors,
//   can make up for a preemption. It takes processors that idle for part of
//   the step only, beside another that is busy enough to keep the thread
//   waiting; the probe's threshold and its four samples of eight make one
//   such step count for little.
// - Only the processors of the calling thread's group are counted (up to 64).
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/thread_clock.h"

namespace {

typedef BOOL(WINAPI* IdleCyclesFn)(PULONG, PULONG64);

struct ClockSource {
    bool fine = false;
    double ns_per_cycle = 0;
    IdleCyclesFn idle_cycles = nullptr;
};

int64_t counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

uint64_t thread_cycles() {
    ULONG64 cycles = 0;
    if (!QueryThreadCycleTime(GetCurrentThread(), &cycles)) return 0;
    return cycles;
}

int64_t filetime_100ns(const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// Resolved at run time: wine has no QueryIdleProcessorCycleTime, and a
// program that imports it is stopped at its first call.
IdleCyclesFn resolve_idle_cycles() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, "QueryIdleProcessorCycleTime") : nullptr;
    IdleCyclesFn typed = nullptr;
    static_assert(sizeof typed == sizeof proc, "function pointers of one size");
    std::memcpy(&typed, &proc, sizeof typed);
    return typed;
}

// Cycles per nanosecond over a spin of one millisecond, the best of three:
// a spin the thread was preempted in counts fewer cycles, never more.
ClockSource calibrate() {
    ClockSource source;
    source.idle_cycles = resolve_idle_cycles();
    if (!source.idle_cycles) return source;
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return source;
    double cycles_per_ns = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint64_t cycles_before = thread_cycles();
        const int64_t start = counter_now();
        int64_t now = start;
        while (now - start < frequency.QuadPart / 1000) now = counter_now();
        const double ns = static_cast<double>(now - start) * 1e9 / static_cast<double>(frequency.QuadPart);
        cycles_per_ns = std::max(cycles_per_ns, static_cast<double>(thread_cycles() - cycles_before) / ns);
    }
    // Below 100 MHz the counter is not counting cycles.
    if (cycles_per_ns < 0.1) return source;
    source.fine = true;
    source.ns_per_cycle = 1 / cycles_per_ns;
    return source;
}

const ClockSource& clock_source() {
    static const ClockSource source = calibrate();
    return source;
}

TslThreadClock fine_clock(const ClockSource& source) {
    TslThreadClock clock;
    clock.cpu_ns = static_cast<int64_t>(static_cast<double>(thread_cycles()) * source.ns_per_cycle);
    ULONG64 idle[64];
    ULONG bytes = sizeof idle;
    if (source.idle_cycles(&bytes, idle)) {
        uint64_t idle_cycles = 0;
        for (ULONG i = 0; i < bytes / sizeof idle[0]; ++i) idle_cycles += idle[i];
        clock.idle_ns = static_cast<int64_t>(static_cast<double>(idle_cycles) * source.ns_per_cycle);
    }
    return clock;
}

TslThreadClock tick_clock() {
    TslThreadClock clock;
    FILETIME created, exited, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        clock.cpu_ns = (filetime_100ns(kernel) + filetime_100ns(user)) * 100;
    FILETIME idle, system_kernel, system_user;
    if (GetSystemTimes(&idle, &system_kernel, &system_user)) clock.idle_ns = filetime_100ns(idle) * 100;
    return clock;
}

}  // namespace

TslThreadClock tsl_thread_clock() {
    const ClockSource& source = clock_source();
    return source.fine ? fine_clock(source) : tick_clock();
}

bool tsl_thread_clock_fine() { return clock_source().fine; }
