// The service thread behind --logging and --screenshot, and the orderly
// shutdown on SIGINT and SIGTERM.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <vector>

// What the service thread needs to know of the application and its options.
struct TslServiceSettings {
    std::string app;                   // application name written in every log row
    std::vector<std::string> columns;  // the application's CSV value columns
    std::string logging;               // --logging file, empty when off
    std::string screenshot;            // --screenshot file, empty when off
    double interval = 5.0;             // --interval, seconds
    int verbosity = 0;                 // below 0 (--quiet) hides the screenshot notice
    // The screenshot's settling time starts when the application says its
    // window is ready (tsl_common_ready), not when the thread starts: a tool
    // whose first frame takes long (a long first scan) is not shot half done.
    bool settle_after_ready = false;
};

// Stop request; set by the signal handlers, never cleared.
extern std::atomic<int> g_tsl_stop;
// The wake-up pipe {read end, write end}; -1 when absent.
extern int g_tsl_wait[2];

// Creates the wake pipe, opens the CSV logger (on failure prints the error
// and exits with status 2), installs the SIGINT and SIGTERM handlers and
// starts the service thread. Call once, only when a logging or a
// screenshot file was given, after the window exists and before it is mapped.
void tsl_start_common(Display* display, Window window, const TslServiceSettings& settings);

// The application's window shows its first complete frame: with
// settle_after_ready the screenshot's settling time starts now. Safe to call
// when the thread was never started.
void tsl_common_ready();

// Asks the service thread to stop and waits until it has; afterwards it
// touches neither the display nor the logger. A stop signal or a screenshot
// that is already under way still ends the process its own way. Does nothing
// when the thread was never started. The application calls it when its
// window has been closed, before it closes the display. It writes the log's
// closing row and returns the exit status: 0, or 1 when a row of the log
// could not be written or a screenshot was asked for and not taken (with
// "error: cannot write screenshot FILE" on standard error).
int tsl_stop_common();

// The thread body. It ends the whole process on a stop signal or after the
// screenshot, and returns only when tsl_stop_common asks it to. A stop
// signal ends a logging run with status 0 and a screenshot run whose
// picture was not written yet with status 1.
void tsl_common_thread(Display* display, Window window, TslServiceSettings settings);

// Milliseconds to wait for a remaining time in seconds: trunc(s * 1000) + 1,
// capped at the largest signed 32-bit value.
int tsl_wait_milliseconds(double seconds);
