// All the window's state. The globals the design names stay globals: the
// options, the display and window, the default GC, the style registry, one
// pointer per widget, g_ready and the last scan's totals. Everything else the
// window knows is one WindowState value, grouped by concern; heapscout.cpp
// defines it beside the globals, and main hands it by reference to the parts
// that read and change it:
//
//   window_build.cpp      start-up, up to the built widgets
//   window_events.cpp     event routing, focus, layout and the full redraw
//   window_scan.cpp       scans: start, stop, progress, the report
//   window_clipboard.cpp  copy and paste
//   window_views.cpp      the list of views and the switch between them
//   view_*.cpp            one view each (view_list.cpp: the files and folders
//                         lists; view_browse.cpp: the tree walked down by size;
//                         view_map.cpp: the treemap; view_types.cpp: the space
//                         by type)
//
// How a view plugs in. A view shows the last result in the list's place of
// the window (WindowState::view.area). It is one file that fills a
// WindowView, whose callables read the state, draw into that rectangle and
// turn a key or a click into a change of the state; an empty callable means
// the view takes no such event. Add a line to the list in window_views.cpp,
// and a group of fields below when the view keeps state of its own (a path
// walked down to, a zoom): nothing else changes. The routing offers events
// to the widgets above the view first, then to the view; the double click,
// the Tab chain, the one-focus rule, Ctrl+C and the status line go through
// the view's callables, so they work for every view alike.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scan_view.h"
#include "app/treemap_map.h"
#include "app/trash_texts.h"
#include "app/window_layout.h"
#include "app/window_selection.h"
#include "scan/compare.h"
#include "scan/scan.h"
#include "scan/size_tree.h"
#include "tessel/draw/style.h"
#include "tessel/harness/options.h"
#include "tessel/harness/themes.h"
#include "platform/trash.h"
#include "tessel/widgets/button.h"
#include "tessel/widgets/confirm_dialog.h"
#include "tessel/widgets/entry.h"
#include "tessel/widgets/label.h"
#include "tessel/widgets/list_view.h"
#include "tessel/widgets/spin_button.h"
#include "tessel/widgets/text_selection.h"

// ---------------------------------------------------------------- the globals the design names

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
extern GtkButton* g_listing_button;  // switches the list's place to the next view
extern TListView* g_table;           // the files and folders views draw with it
extern TConfirmDialog* g_confirm_dialog;  // over everything while it asks (window_trash.cpp)

// True once the first scan has finished.
extern bool g_ready;
// The last finished scan's ranking, its N and the tree's totals, as the
// design keeps them; WindowState::result holds the whole result.
extern std::vector<Entry> g_top;
extern uint64_t g_cap;
extern long g_total_files;
extern uint64_t g_total_bytes;

// ---------------------------------------------------------------- views

struct WindowState;

// One view of the last result, drawn in the list's place.
struct WindowView {
    const char* name;     // "files": the switch to it reads "Show files"
    ScanListing listing;  // the status line and the report that go with it
    // The widget whose rectangle is the view's area and that holds the
    // view's keyboard focus: it takes part in the Tab chain and in the
    // one-focus rule.
    TslWidget* widget = nullptr;
    // The last result into what the view shows, from its start: after a
    // scan and on a switch to the view. A view that shares its widget with
    // others takes over the widget's callbacks here.
    std::function<void(WindowState&)> show;
    // Draws the view into `area`.
    std::function<void(WindowState&, const LayoutBox& area)> draw;
    // Each returns whether it took the event, which asks for one redraw.
    std::function<bool(WindowState&, KeySym, const char* text, unsigned modifiers)> key;
    std::function<bool(WindowState&, const XButtonEvent&)> press;
    std::function<bool(WindowState&, const XButtonEvent&)> release;  // also the end of a drag
    std::function<bool(WindowState&, const XMotionEvent&)> motion;
    // The item under a point (-1: none), for the double click, and what a
    // double click (or Return) on an item does.
    std::function<int(const WindowState&, int x, int y)> item_at;
    std::function<void(WindowState&, int item)> activate;
    // The path Ctrl+C copies when the entry has no selection: the selected
    // item's, else empty.
    std::function<std::string(const WindowState&)> selected_path;
    // For a view with a widget of its own: the view's area at a new size of
    // the window, given to every view so that a switch finds its widget in place.
    std::function<void(WindowState&, const LayoutBox& area)> place;
    // The status line, when the view says more than its listing's status.
    std::function<std::string(const WindowState&)> status;
    // Return in the entry: true when the view went to what the entry names
    // itself, so that no scan follows.
    std::function<bool(WindowState&, const std::string& path)> go_to;
};

// ---------------------------------------------------------------- the state value

// Where the window's scan is. Requests and Escape during a scan stop it; the
// close request ends everything.
enum class WindowScan {
    idle,      // no scan runs
    running,   // a scan runs, on the main thread inside an event callback
    again,     // a scan runs and another was asked for: it stops, and one scan
               // with what the window holds then follows, however many requests came
    stopping,  // Escape during a scan: it stops, and the list keeps the last one
    closing,   // the window manager asked the window to close: the program ends
};

// One widget above the view, in the order the widgets are drawn and offered
// events: drawing, key and press routing and the one-focus rule walk them.
struct WindowWidget {
    TslWidget* widget;
    std::function<void()> draw;
    std::function<bool(KeySym, const char*, unsigned)> key;  // empty: takes no keys
    // x, y, button and the presses of a double or triple click so far (1 to 3);
    // empty: takes no presses and never has the focus.
    std::function<bool(int, int, unsigned, int)> press;
};

struct WindowState {
    // The view in the list's place and the order of its rows.
    struct View {
        std::vector<WindowView> list;  // window_views.cpp: every view, files first
        size_t current = 0;            // into list; --view (or --dirs) chooses the first
        ScanOrder order;               // the column the user sorted by, kept across views
        // Row i of the list shows item shown[i] of the current view's ranking
        // (the last result's ranked files or folders).
        std::vector<size_t> shown;
        ScanDoubleClick double_click;
        LayoutBox area;  // the view's rectangle at the window's size
    } view;

    // The browse view: the folder of the last result's tree it shows, and
    // its children in the list's order (row i shows children[shown[i]]).
    struct Browse {
        ScanFolderId folder = kNoFolder;  // kNoFolder: the tree's root
        std::vector<ScanTreeEntry> children;
        std::vector<size_t> shown;
    } browse;

    // The map view: the folder of the last result's tree it shows and the
    // map as last laid out and drawn, kept for every repaint until the
    // folder, the map's size or the tree's data change.
    struct Map {
        ScanFolderId folder = kNoFolder;  // kNoFolder: the tree's root
        TreemapPicture picture;
        // What picture was drawn for: the tree, its root's measure and file
        // count (the trash and a refresh change them), the theme's style.
        const ScanSizeTree* tree = nullptr;
        uint64_t measure = 0;
        int64_t files = 0;
        int selected = -1;  // a tile of picture, -1: none
        int hovered = -1;   // the tile under the pointer, -1: none
        LayoutBox area;     // where it is drawn: the view's area, or its part beside the browse list
        // In the browse view: `m` hides the map beside the list (and shows
        // it again).
        bool hidden_in_browse = false;
    } map;

    // The last finished scan, whole, as the engine returned it; empty before
    // the first. A stopped scan leaves it as it was.
    struct Result {
        ScanResult last;
        // "cannot read DIR: REASON" when its folder could not be read, else
        // empty: then the status line says that instead.
        std::string unreadable;
        // A saved scan (--import): when it was made, "YYYY-MM-DDTHH:MM:SSZ",
        // which the status line ends with; empty for a scan of this machine.
        // Its tree need not be this machine's, so it offers no delete and no
        // refresh.
        std::string saved_at;
        int64_t saved_time = 0;
    } result;

    // The scan.
    struct Scan {
        WindowScan state = WindowScan::idle;
        // What every scan takes besides the directory, N and the progress
        // hook: the command line's scan options and the tests' switches. Its
        // directory is the first scan's (the command line's, else the default).
        ScanOptions options;
        // --import: the saved scan shown instead of a walk, read again for
        // a new N; empty: the window walks its directory.
        std::string import_file;
    } scan;

    // CLIPBOARD and PRIMARY. A middle-button paste goes where the button was
    // pressed in the entry once PRIMARY's owner has answered; any other paste
    // (Ctrl+V) where the entry's cursor is.
    struct Clipboard {
        WindowSelection selection;
        bool paste_at_point = false;
        int paste_x = 0;
        int paste_y = 0;
    } clipboard;

    // The size of the window's inside that the widgets were last laid out for.
    struct Size {
        int width = 0;
        int height = 0;
    } size;

    // Freeing the space of the selected entry (window_trash.cpp).
    struct Trash {
        bool read_only = false;     // --read-only: neither Delete nor Shift+Delete is offered
        TslRemoveOptions options;   // where the home trash is
        TrashTarget target;         // what the dialog asks about, its path whole
        std::string scan_path;      // its path as the scan spells it
        TslEntryIdentity identity;  // what the scan saw of it
        bool for_good = false;
        bool confirmed = false;     // answered yes during a scan's end: done once it has ended
    } trash;

    // --compare: the saved scan the results are compared with, and the
    // changes of the last result since it (the changes view).
    struct Compare {
        std::string file;
        std::shared_ptr<ScanSizeTree> older;
        int64_t older_time = 0;
        ScanComparison changes;
        std::vector<size_t> shown;  // row i shows changes.files[shown[i]]
        ScanOrder order;
    } compare;

    // The window manager's close request.
    Atom wm_delete = 0;
    // The widgets above the view (window_build.cpp), and the double and
    // triple clicks of their text fields.
    std::vector<WindowWidget> widgets;
    TslClickCount clicks;
};

// The current view.
inline WindowView& current_view(WindowState& state) { return state.view.list[state.view.current]; }
inline const WindowView& current_view(const WindowState& state) { return state.view.list[state.view.current]; }
