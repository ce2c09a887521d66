#include "tessel/harness/service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/services.h"
#include "tessel/harness/csv_logger.h"
#include "tessel/harness/screenshot.h"

std::atomic<int> g_tsl_stop{0};
int g_tsl_wait[2] = {-1, -1};

namespace {

// The service thread, joined by tsl_stop_common. Kept on the heap and never
// destroyed while it may run: a static std::thread that is still joinable
// when the process exits would end it through std::terminate.
std::thread* g_service_thread = nullptr;
// The application's own exit asks the thread to return (not to end the
// process) so that it can close the display and the logger after it.
std::atomic<bool> g_quit_request{false};
// Set by tsl_common_ready; read by the thread.
std::atomic<bool> g_window_ready{false};
constexpr double kReadyPoll = 0.05;  // seconds
// The --screenshot file, empty when none was asked for. Every way out of a
// screenshot run that did not write it ends as a failed screenshot does.
std::string g_screenshot;

// Only a lock-free store and one write: nothing else is safe in a handler.
void on_stop_signal(int) {
    g_tsl_stop.store(1);
    if (g_tsl_wait[1] != -1) tsl_platform_poke(g_tsl_wait[1]);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    return static_cast<double>(ms.count()) / 1000.0;
}

void log_sample() {
    std::lock_guard<std::mutex> lock(g_log_mu);
    g_logger.log(tsl_log_values(), "sample");
}

// A stop signal or the window's close came before the picture: the run
// wrote none, and must not end as one that did.
int screenshot_not_taken() {
    if (g_screenshot.empty()) return 0;
    std::fprintf(stderr, "error: cannot write screenshot %s\n", g_screenshot.c_str());
    std::fflush(stderr);
    return 1;
}

[[noreturn]] void take_screenshot_and_exit(Display* display, Window window,
                                           const TslServiceSettings& settings) {
    std::string error;
    XLockDisplay(display);
    const bool ok = tsl_screenshot_window(display, window, 0, 0, settings.screenshot, error);
    XUnlockDisplay(display);
    if (ok) {
        if (settings.verbosity >= 0)
            std::fprintf(stderr, "screenshot written to %s\n", settings.screenshot.c_str());
    } else {
        std::fprintf(stderr, "error: %s\n", error.c_str());
    }
    std::fflush(stderr);
    tsl_close_logger();
    std::_Exit(ok && !tsl_logger_failed() ? 0 : 1);
}

}  // namespace

int tsl_wait_milliseconds(double seconds) {
    if (seconds > 2147483.0) return 2147483647;
    return static_cast<int>(std::trunc(seconds * 1000.0)) + 1;
}

void tsl_start_common(Display* display, Window window, const TslServiceSettings& settings) {
    if (!settings.screenshot.empty()) tsl_screenshot_prepare(display, window);
    g_screenshot = settings.screenshot;
    int ends[2];
    if (tsl_platform_pipe(ends)) {
        g_tsl_wait[0] = ends[0];
        g_tsl_wait[1] = ends[1];
    }
    if (!settings.logging.empty()) {
        std::string error;
        if (!g_logger.open(settings.logging, settings.app, settings.columns, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            std::exit(2);
        }
        std::atexit(tsl_close_logger);
    }
    std::signal(SIGTERM, on_stop_signal);
    std::signal(SIGINT, on_stop_signal);
    g_service_thread = new std::thread(tsl_common_thread, display, window, settings);
}

void tsl_common_ready() { g_window_ready.store(true); }

int tsl_stop_common() {
    if (g_service_thread == nullptr) return 0;
    g_quit_request.store(true);
    if (g_tsl_wait[1] != -1) tsl_platform_poke(g_tsl_wait[1]);
    // A screenshot under way is finished first, and its path ends the
    // process with its own status; otherwise the thread returns at once.
    g_service_thread->join();
    delete g_service_thread;
    g_service_thread = nullptr;
    // The closing row is written here rather than by the exit handler, so
    // that its failure too reaches the exit status.
    tsl_close_logger();
    const int unwritten = screenshot_not_taken();
    return tsl_logger_failed() || unwritten != 0 ? 1 : 0;
}

void tsl_common_thread(Display* display, Window window, TslServiceSettings settings) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool logging = !settings.logging.empty();
    const bool screenshot = !settings.screenshot.empty();
    // The screenshot is taken this long after the window is ready: at the
    // thread's start, or at the application's word (settle_after_ready).
    const double settle_time = 2.0;
    double settle = settings.settle_after_ready ? 3600.0 * 24 * 365 : settle_time;
    bool waiting_for_ready = settings.settle_after_ready;
    double next_sample = 0.0;
    if (logging) {
        log_sample();
        next_sample = settings.interval;
    }
    for (;;) {
        if (g_tsl_stop.load()) {
            tsl_close_logger();
            // A log that lost rows must not pass for a complete one, nor a
            // screenshot run that was stopped before its picture.
            const int unwritten = screenshot_not_taken();
            std::_Exit(tsl_logger_failed() || unwritten != 0 ? 1 : 0);
        }
        if (g_quit_request.load()) return;
        const double elapsed = seconds_since(t0);
        if (waiting_for_ready && g_window_ready.load()) {
            waiting_for_ready = false;
            settle = elapsed + settle_time;
        }
        if (screenshot && elapsed >= settle) take_screenshot_and_exit(display, window, settings);
        if (logging && elapsed >= next_sample) {
            log_sample();
            next_sample += settings.interval;
            // After a slow sample, schedule the next one an interval from now
            // instead of writing a burst of catch-up rows.
            if (elapsed >= next_sample) next_sample = elapsed + settings.interval;
        }
        double target = 3600.0;
        if (screenshot && logging)
            target = std::min(settle, next_sample);
        else if (screenshot)
            target = settle;
        else if (logging)
            target = next_sample;
        if (target < 0) target = 3600.0;
        // The word that the window is ready comes without a wake-up (a byte
        // in the pipe would stay there and wake every later wait), so it is
        // looked for twenty times a second until it has come.
        if (screenshot && waiting_for_ready) target = std::min(target, elapsed + kReadyPoll);
        const double remaining = target - elapsed;
        if (remaining <= 0) continue;
        tsl_platform_wait_readable(g_tsl_wait[0], tsl_wait_milliseconds(remaining));
    }
}
