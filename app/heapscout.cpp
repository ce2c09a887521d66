// heapscout: finds the largest files under a directory tree and shows them in
// one window. This file holds main, the process-wide state of the tool and
// (later in the file) its window and event loop.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tessel/harness/options.h"
#include "tessel/harness/themes.h"
#include "tslx.h"

// ---------------------------------------------------------------------------
// Process-wide state. Created once, alive until the process ends.
// ---------------------------------------------------------------------------

TslOptions g_opts;
const TslTheme* g_theme = nullptr;  // copy of g_opts.theme; null: built-in colours
Display* g_display = nullptr;
Window g_window = 0;
GC g_gc = nullptr;

// MAIN WINDOW STATE: the style registry, the seven widget pointers and
// g_ready join here with the main window (g_styles, g_dir_label, g_n_label,
// g_status_label, g_path_entry, g_n_spin, g_run_button, g_table, g_ready).
// The scan results (g_top, g_cap, g_total_files, g_total_bytes) live with
// the scan; the service thread's state (g_tsl_stop, g_tsl_wait, g_logger,
// g_log_mu) with the harness.

namespace {

const char kAppName[] = "heapscout";
const char kAppVersion[] = "1.0.0";
const char kAppText[] = "app options: none (GUI app; common options above)";
const char kWindowTitle[] = "heapscout - kitbench";
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 384;
constexpr int kWindowX = 20;
constexpr int kWindowY = 20;

// The CSV values the logger samples for this tool, in column order.
const std::vector<std::string>& log_columns() {
    static const std::vector<std::string> columns = {"root_fs_free_bytes", "root_fs_used_bytes"};
    return columns;
}

// The theme's background when the display can give us that colour, else white.
unsigned long window_background(int screen) {
    if (g_theme != nullptr) {
        XColor color{};
        color.red = static_cast<unsigned short>(g_theme->bg.r * 257);
        color.green = static_cast<unsigned short>(g_theme->bg.g * 257);
        color.blue = static_cast<unsigned short>(g_theme->bg.b * 257);
        color.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(g_display, TSLXDefaultColormap(g_display, screen), &color)) return color.pixel;
    }
    return TSLXWhitePixel(g_display, screen);
}

}  // namespace

int main(int argc, char** argv) {
    // 1. Before any other display call: the service thread may share the display.
    XInitThreads();

    // 2. The common command line; help, version and the theme list need no display.
    const std::vector<std::string> app_options;  // the tool has no options of its own
    switch (tsl_options_parse(argc, argv, kAppName, kAppVersion, kAppText, app_options, log_columns(), g_opts)) {
        case 1: return 0;
        case 2: return 2;
        default: break;
    }

    // 3.
    g_theme = g_opts.theme;

    // 4.
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        std::fputs("heapscout: cannot open display\n", stderr);
        return 1;
    }

    // 5. Colours of the top-level window.
    const int screen = TSLXDefaultScreen(g_display);
    const unsigned long background = window_background(screen);
    const unsigned long border = TSLXBlackPixel(g_display, screen);

    // 6. Geometry: --fullscreen takes the whole display and overrides --geometry.
    int x = kWindowX, y = kWindowY;
    unsigned int width = g_opts.width != 0 ? g_opts.width : kDefaultWidth;
    unsigned int height = g_opts.height != 0 ? g_opts.height : kDefaultHeight;
    if (g_opts.fullscreen) {
        x = 0;
        y = 0;
        width = TSLXDisplayWidth(g_display, screen) - 2;
        height = TSLXDisplayHeight(g_display, screen) - 2;
    }

    // 7.
    g_window = XCreateSimpleWindow(g_display, TSLXRootWindow(g_display, screen), x, y, width, height, 1, border,
                                   background);

    // 8. COMMON SERVICES: with --logging or --screenshot, tsl_start_common
    // (g_display, g_window) goes here: wake pipe, CSV logger (a failure ends
    // the process with status 2 before the window is mapped), SIGINT/SIGTERM
    // handlers and the service thread. With neither option nothing starts.

    // 9.-12. Title, input, the window manager's close request, mapping.
    XStoreName(g_display, g_window, kWindowTitle);
    XSelectInput(g_display, g_window,
                 KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask |
                     StructureNotifyMask);
    Atom wm_delete = XInternAtom(g_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(g_display, g_window, &wm_delete, 1);
    XMapWindow(g_display, g_window);

    // 13. MAIN WINDOW AND EVENT LOOP: the default GC, the styles, the seven
    // widgets, the first scan and the event loop replace what follows. Until
    // then the window only waits for the window manager's close request.
    for (;;) {
        XEvent event;
        XNextEvent(g_display, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == wm_delete) break;
    }
    XCloseDisplay(g_display);
    return 0;
}
