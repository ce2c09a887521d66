// heapscout: finds the largest files under a directory tree and shows them in
// one window. This file holds the window's state (window_state.h tells what
// each part of it is and which file changes it), the event loop, and main,
// which runs the start-up, the first scan and the loop as a sequence of
// named steps.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/scan_env.h"
#include "app/window_arguments.h"
#include "app/window_build.h"
#include "app/window_events.h"
#include "app/window_scan.h"
#include "app/window_trash.h"
#include "app/window_state.h"
#include "app/window_views.h"
#include "platform/stdout_mode.h"
#include "tessel/draw/caches.h"
#include "tessel/harness/service.h"
#include "tslx.h"

// ---------------------------------------------------------------------------
// The state. Created once, alive until the process ends. The service
// thread's state (g_tsl_stop, g_tsl_wait, g_logger, g_log_mu) lives with the
// harness.
// ---------------------------------------------------------------------------

TslOptions g_opts;
const TslTheme* g_theme = nullptr;
Display* g_display = nullptr;
Window g_window = 0;
GC g_gc = nullptr;

SStyle_Manager* g_styles = nullptr;
GtkLabel* g_dir_label = nullptr;
GtkLabel* g_n_label = nullptr;
GtkLabel* g_status_label = nullptr;
GtkEntry* g_path_entry = nullptr;
GtkSpinButton* g_n_spin = nullptr;
GtkButton* g_run_button = nullptr;
GtkButton* g_listing_button = nullptr;
TListView* g_table = nullptr;
TConfirmDialog* g_confirm_dialog = nullptr;
// The callbacks are installed after the first scan anyway, so the spin
// button's guard is a second line of defence against a scan started by the
// set-up itself.
bool g_ready = false;
std::vector<Entry> g_top;
uint64_t g_cap = 10;
long g_total_files = 0;
uint64_t g_total_bytes = 0;

namespace {

// Made once and never destroyed, like the widgets: the views' own widgets
// are reached through it, and they stay reachable until the process ends
// as the widget globals do, instead of being left behind by a destructor
// that runs at exit.
WindowState& g_state = *new WindowState;

// Blocks in XNextEvent until the window manager asks the window to close.
void event_loop(WindowState& state) {
    while (state.scan.state != WindowScan::closing) {
        XEvent event;
        XNextEvent(g_display, &event);
        bool redraw = handle_event(state, event);
        if (trash_after_scan(state)) redraw = true;
        if (state.scan.state != WindowScan::closing && redraw) draw_all(state);
    }
}

// The styles' fonts and pixels, the drawing caches' entries and the retained
// copy all came from this display; they go before it does, so that nothing
// is left naming a connection that no longer exists.
void close_display(SStyle_Manager& styles) {
    styles.styles.clear();
    xf::forget_display(g_display);
    XCloseDisplay(g_display);
}

}  // namespace

int main(int argc, char** argv) {
    WindowState& state = g_state;
    // Before any other display call: the service thread may share the display.
    XInitThreads();
    tsl_platform_survive_closed_pipe();
    switch (parse_command_line(argc, argv, g_opts)) {
        case 1: return 0;
        case 2: return 2;
        default: break;
    }
    g_theme = g_opts.theme;
    std::string first_view = "files";
    if (!take_scan_options(g_opts.rest, &state.scan.options, &first_view, &state.trash.read_only,
                           &state.scan.import_file, &state.compare.file))
        return 2;
    // The trash takes entries out of the tree of the last result.
    if (!state.trash.read_only) state.scan.options.keep_tree = true;
    // The map lays out the tree and colours it by the totals per type.
    state.scan.options.keep_tree = true;
    state.scan.options.count_types = true;
    state.trash.options.data_home = tsl_trash_data_home();
    scan_test_switches_from_environment(&state.scan.options);
    if (!state.compare.file.empty()) {
        // The older scan too is read whole before the window opens.
        std::string error;
        if (!load_compared_scan(state, &error)) {
            std::fprintf(stderr, "heapscout: %s\n", error.c_str());
            return 2;
        }
    }
    if (!state.scan.import_file.empty()) {
        // A saved scan is read whole before the window opens: a broken one
        // is an error on standard error, with no window at all.
        std::string error;
        if (!load_saved_scan(state, 10, &error)) {
            std::fprintf(stderr, "heapscout: %s\n", error.c_str());
            return 2;
        }
        state.scan.options.directory = state.result.last.dir;
        state.trash.read_only = true;
    }
    if (!open_window()) return 1;
    start_services();
    state.wm_delete = show_window();
    state.clipboard.selection.open(g_display, g_window);

    // The window's contents. The first scan comes before the first draw, so
    // the list's construction-time rows are never shown, and the callbacks
    // are installed after it, so setting the spin value triggers no scan.
    const int screen = TSLXDefaultScreen(g_display);
    g_gc = TSLXDefaultGC(g_display, screen);
    SStyle_Manager styles{{}, g_display, g_window, screen, g_gc, 0};
    g_styles = &styles;
    register_styles(styles);
    build_widgets(state, screen);
    attach_views(state, first_view);
    const WindowPlace place = window_place(screen);
    lay_out(state, static_cast<int>(place.width), static_cast<int>(place.height));
    run_scan(state);
    if (state.scan.state != WindowScan::closing) {
        g_ready = true;
        install_callbacks(state);
        draw_all(state);
        tsl_common_ready();
        event_loop(state);
    }

    // The service thread may still be sampling or about to lock the display;
    // it stops before the display it uses is closed and before the exit
    // handlers and static destructors take the logger away.
    const int status = tsl_stop_common();
    close_display(styles);
    return status;
}
