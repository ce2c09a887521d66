// The window's process-wide state, shared by its start-up (window_build.cpp)
// and its scans and events (heapscout.cpp, which defines it), and the steps
// of the start-up that main runs in turn.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "tessel/draw/style.h"
#include "tessel/harness/options.h"
#include "tessel/harness/themes.h"
#include "tessel/widgets/button.h"
#include "tessel/widgets/entry.h"
#include "tessel/widgets/label.h"
#include "tessel/widgets/list_view.h"
#include "tessel/widgets/spin_button.h"

extern TslOptions g_opts;
extern const TslTheme* g_theme;  // copy of g_opts.theme; null: built-in colours
extern Display* g_display;
extern Window g_window;
extern GC g_gc;

extern SStyle_Manager* g_styles;  // an object of main, alive until main returns
extern GtkLabel* g_dir_label;
extern GtkLabel* g_n_label;
extern GtkLabel* g_status_label;
extern GtkEntry* g_path_entry;
extern GtkSpinButton* g_n_spin;
extern GtkButton* g_run_button;
extern GtkButton* g_listing_button;  // switches the list between files and folders
extern TListView* g_table;
// The widgets of the window in the order they are drawn and offered events;
// drawing, key and press routing and the one-focus rule all walk this list.
struct WindowWidget {
    TslWidget* widget;
    std::function<void()> draw;
    std::function<bool(KeySym, const char*, unsigned)> key;  // empty: takes no keys
    // x, y, button and the presses of a double or triple click so far (1 to 3);
    // empty: takes no presses and never has the focus.
    std::function<bool(int, int, unsigned, int)> press;
};
extern std::vector<WindowWidget> g_widgets;
// What every scan of the window takes besides the directory, N and the
// progress hook: the tests' switches, read from the environment once.
extern ScanOptions g_scan_options;
// The directory of the first scan: the command line's, else the default.
extern std::string g_start_dir;

// ---------------------------------------------------------------- start-up (window_build.cpp)

struct WindowPlace {
    int x;
    int y;
    unsigned width;
    unsigned height;
};

// Where the window goes: --fullscreen takes the whole display and
// overrides --geometry.
WindowPlace window_place(int screen);
// Opens the display and creates the top-level window; false, once the
// reason is on standard error, when there is nowhere to show it.
bool open_window();
// The logger, screenshot and signal handlers, when the options ask for them.
void start_services();
// Title, input, the window manager's close request, mapping. Returns the
// close request's atom for the event loop.
Atom show_window();
// The named styles the widgets draw with.
void register_styles(SStyle_Manager& styles);
// The window's widgets, their colours, texts and places, into g_widgets.
void build_widgets(int screen);
