// heapscout: finds the largest files under a directory tree and shows them in
// one window. This file holds the process-wide state of the tool, its scans,
// its event loop, and at the end main, which runs them as a sequence of named
// steps; the start-up up to the built widgets is window_build.cpp's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/scan_env.h"
#include "app/scan_view.h"
#include "app/window_arguments.h"
#include "app/window_layout.h"
#include "app/window_selection.h"
#include "app/window_state.h"
#include "scan/export.h"
#include "scan/scan.h"
#include "platform/desktop.h"
#include "platform/fs.h"
#include "tessel/draw/caches.h"
#include "tessel/draw/retained.h"
#include "tessel/draw/style.h"
#include "tessel/harness/options.h"
#include "platform/stdout_mode.h"
#include "tessel/harness/service.h"
#include "tessel/harness/themes.h"
#include "tessel/widgets/button.h"
#include "tessel/widgets/entry.h"
#include "tessel/widgets/label.h"
#include "tessel/widgets/list_view.h"
#include "tessel/widgets/spin_button.h"
#include "tessel/widgets/text_selection.h"
#include "tslx.h"

// ---------------------------------------------------------------------------
// Process-wide state. Created once, alive until the process ends. What the
// start-up shares is described in window_state.h.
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
std::vector<WindowWidget> g_widgets;
// True once the first scan has finished. The callbacks are installed after
// it anyway, so the spin button's guard is a second line of defence against
// a scan started by the set-up itself.
bool g_ready = false;
// The window manager's close request, and whether it came during a scan:
// then the scan was stopped, and the program ends without going on.
Atom g_wm_delete = 0;
bool g_closing = false;
// The last scan's results, copied from what the engine returned: the ranked
// files, the N they were kept for and the tree's totals. The service
// thread's state (g_tsl_stop, g_tsl_wait, g_logger, g_log_mu) lives with the
// harness.
std::vector<Entry> g_top;
uint64_t g_cap = 10;
long g_total_files = 0;
uint64_t g_total_bytes = 0;
ScanOptions g_scan_options;
std::string g_start_dir;
// The last scan's ranking, the order the user chose for the list, and the
// entries in the order the list shows them (row i is g_shown[i]).
std::vector<Entry> g_ranked;
ScanOrder g_order;
std::vector<Entry> g_shown;
ScanDoubleClick g_double_click;
TslClickCount g_clicks;  // the text fields' double and triple clicks
// Files or folders in the list (--dirs starts with folders), and the last
// finished scan, which ranks both, so that a switch needs no new scan.
ScanListing g_listing = ScanListing::files;
ScanResult g_last;
int g_scanned_n = 0;  // the N of the last finished scan
// "cannot read DIR: REASON" when the last finished scan's folder could not
// be read, else empty.
std::string g_scan_unreadable;
// The size of the window's inside that the widgets were last laid out for.
int g_window_width = 0;
int g_window_height = 0;
// A scan is running (inside an event callback). A request for another one
// meanwhile (Run, Return, a new N) or Escape stops it; the request then
// starts a new scan with the values of that moment.
bool g_scanning = false;
bool g_scan_wanted = false;
bool g_scan_stopped = false;
// CLIPBOARD and PRIMARY; where a middle-button paste goes while PRIMARY's
// owner is asked for its text (pasting_at: the entry's own Ctrl+V otherwise).
WindowSelection g_selection;
bool g_pasting_at = false;
int g_paste_x = 0;
int g_paste_y = 0;

void draw_all();
void request_scan();

namespace {

// Puts the last ranking into the list in the chosen order and marks the
// sorted column's header. In ranking order the rows are the scan's own.
// Folders are shown through g_shown too, one entry per folder with its path,
// so that the selection and a double click find them as they find files.
void show_rows(const ScanResult* result) {
    const bool folders = g_listing == ScanListing::folders;
    g_listing_button->text = folders ? "Show files" : "Show folders";
    g_shown = folders ? std::vector<Entry>() : scan_ordered(g_ranked, g_order);
    if (!folders && result != nullptr && g_order.column < 0) {
        g_table->rows = result->rows;
    } else {
        g_table->rows.clear();
        for (const Entry& entry : g_shown) g_table->rows.push_back(scan_row_of(entry, g_scan_options.on_disk));
    }
    if (folders) {
        for (const DirTotal& folder : scan_folders_ordered(g_last.ranked_dirs, g_order)) {
            // A row holds a file's signed size: a folder's total past it
            // shows as the largest one.
            const int64_t size = folder.size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                                : static_cast<int64_t>(folder.size);
            g_shown.push_back(Entry{folder.path, size, folder.newest, size});
            g_table->rows.push_back(scan_folder_row(folder));
        }
    }
    g_table->marked_column = g_order.column;
    g_table->marker_up = scan_order_ascending(g_order, folders);
}

// The status line of the last scan for what the list shows.
void show_status() {
    g_status_label->text = g_scan_unreadable.empty() ? scan_status_of(g_last, g_listing) : g_scan_unreadable;
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}

// ---------------------------------------------------------------------------
// The window during a long scan. The scan runs on this thread, inside an
// event callback. The walk's progress hook keeps the window alive
// meanwhile: a close request stops the scan at once; after the first moment
// the status line shows how far the scan has come and every queued event is
// handled as the event loop would, except that a request for a scan, or
// Escape, stops this one (the request then starts its own). During the
// first scan the window has no results yet and takes no input: events stay
// queued for the event loop.
// ---------------------------------------------------------------------------

// A scan shorter than this looks exactly as it always did: no progress
// text, no redraw of its own.
constexpr std::chrono::milliseconds kQuietScan{300};
// The progress text is redrawn about four times a second.
constexpr std::chrono::milliseconds kProgressRedraw{250};
// The status label of the default window is 920 pixels wide, about 130
// characters of its font; the progress text keeps within 125 of them, and
// in as much less as a smaller window's label is narrower.
constexpr size_t kProgressTextLength = 125;
constexpr int kProgressTextWidth = 920;

size_t progress_text_length() {
    const int width = std::max(0, g_status_label->width());
    if (width >= kProgressTextWidth) return kProgressTextLength;
    return std::max<size_t>(10, kProgressTextLength * static_cast<size_t>(width) / kProgressTextWidth);
}

bool handle_event(XEvent& event);

struct ScanWatch {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point next_redraw = started + kQuietScan;
};

// The progress hook of the window's scans; false stops the scan.
bool keep_window_alive(const ScanProgress& progress, ScanWatch& watch) {
    XEvent event;
    // Typed look-ups only, so nothing else is taken from the queue (on
    // Windows they also answer the system's messages). Other client messages
    // would be ignored by the loop anyway.
    while (XCheckTypedEvent(g_display, ClientMessage, &event)) {
        if (static_cast<Atom>(event.xclient.data.l[0]) == g_wm_delete) {
            g_closing = true;
            return false;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - watch.started < kQuietScan) return true;
    bool redraw = false;
    // Whether the window is covered decides whether its copy can be trusted,
    // so the visibility is followed before exposures are repaired from it.
    while (XCheckTypedWindowEvent(g_display, g_window, VisibilityNotify, &event))
        xf::retained_visibility(event.xvisibility);
    if (g_ready) {
        // In order, so that a press and its release, or keys, keep theirs.
        while (!g_closing && XPending(g_display) > 0) {
            XNextEvent(g_display, &event);
            if (handle_event(event)) redraw = true;
        }
        if (g_closing || g_scan_wanted || g_scan_stopped) return false;
    }
    while (XCheckTypedWindowEvent(g_display, g_window, Expose, &event)) {
        const XExposeEvent& area = event.xexpose;
        if (!xf::retained_present(g_display, g_window, area.x, area.y, area.width, area.height)) redraw = true;
    }
    if (now >= watch.next_redraw) {
        watch.next_redraw = now + kProgressRedraw;
        // During the first scan the list still holds its construction-time
        // rows, which are never to be shown.
        if (!g_ready) g_table->rows.clear();
        g_status_label->text = scan_progress_text(progress, progress_text_length());
        g_status_label->sel_start = -1;
        g_status_label->sel_end = -1;
        redraw = true;
    }
    if (redraw) draw_all();
    return true;
}

}  // namespace

// One complete scan of the entry's directory keeping the spin button's N
// largest files; fills the list and the status line and prints the report.
// It never redraws: the caller does. The list keeps the order the user
// chose; the report is always in ranking order. A scan that was stopped
// changes nothing, prints nothing and gives the status line back.
void run_scan() {
    // The field shows the N the scan uses: typing not yet committed is.
    g_n_spin->commit_typing();
    ScanWatch watch;
    ScanOptions options = g_scan_options;
    options.directory = g_path_entry->text;
    options.n = scan_n_of(g_n_spin->value);
    options.dir_n = options.n;  // folders are ranked by the same walk, ready for a switch of the list
    options.progress = [&watch](const ScanProgress& progress) { return keep_window_alive(progress, watch); };
    const std::string status_before = g_status_label->text;
    g_scanning = true;
    ScanResult result;
    try {
        result = scan_directory(options);
    } catch (const std::bad_alloc&) {
        // Even the walk that needs least did not fit in memory: the list keeps
        // the last scan, and the status line says why this one gave nothing.
        g_scanning = false;
        g_status_label->text = "out of memory while scanning " + (options.directory.empty() ? "." : options.directory);
        g_status_label->sel_start = -1;
        g_status_label->sel_end = -1;
        return;
    }
    g_scanning = false;
    if (!result.complete) {
        g_status_label->text = status_before;
        return;
    }
    g_top = result.ranked;
    g_cap = static_cast<uint64_t>(result.n);
    g_total_files = result.total_files;
    g_total_bytes = result.total_bytes;
    g_scanned_n = result.n;
    g_ranked = result.ranked;
    g_last = result;
    // A folder that cannot be read gives the report of an empty one; the
    // window says why there is nothing. Asked once per scan: the status is
    // shown again for every row selected and every switch of the list.
    {
        const std::string scanned = options.directory.empty() ? std::string(".") : options.directory;
        const std::string unreadable = fs_unreadable_reason(scanned);
        g_scan_unreadable = unreadable.empty() ? std::string() : "cannot read " + scanned + ": " + unreadable;
    }
    show_rows(&result);
    g_table->selected = 0;
    g_table->scroll_to(0);
    show_status();
    // The report of what the list shows: the folders as heapscout-report --dirs prints them.
    if (g_listing == ScanListing::folders) {
        const std::string text = dirs_text(result);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else {
        print_report(result);
    }
}

// The list switches between the last scan's files and its folders, in the
// order the user chose, without a new scan.
void switch_listing() {
    g_listing = g_listing == ScanListing::files ? ScanListing::folders : ScanListing::files;
    show_rows(nullptr);
    g_table->selected = 0;
    g_table->scroll_to(0);
    show_status();
}

// A scan, and again while a request came during it; then one redraw.
void request_scan() {
    if (g_scanning) {
        g_scan_wanted = true;
        return;
    }
    do {
        g_scan_wanted = false;
        g_scan_stopped = false;
        run_scan();
    } while (g_scan_wanted && !g_closing);
    g_scan_stopped = false;
    if (!g_closing) draw_all();
}

// Full redraw: clear, every widget, flush, and keep the retained copy.
void draw_all() {
    XClearWindow(g_display, g_window);
    for (const WindowWidget& entry : g_widgets) entry.draw();
    XFlush(g_display);
    xf::retained_capture(g_display, g_window);
}

namespace {

void keep_one_focus(TslWidget* focused);
void leave_spin(TslWidget* focused);

// Ctrl+C copies the entry's selected text while the entry has the focus and
// a selection, else the selected file's whole path; Ctrl+V pastes into the
// entry wherever the focus is, and gives it the focus. True when taken.
bool route_clipboard_key(KeySym keysym, const XKeyEvent& key) {
    if ((key.state & ControlMask) == 0) return false;
    if (keysym == 'c' || keysym == 'C') {
        const std::string from_entry = g_path_entry->has_focus ? g_path_entry->selected_text() : std::string();
        const int row = g_table->selected;
        if (!from_entry.empty()) return g_selection.copy(from_entry, key.time);
        if (row < 0 || row >= static_cast<int>(g_shown.size())) return false;
        g_selection.copy(g_shown[static_cast<size_t>(row)].path, key.time);
        return true;
    }
    if (keysym == 'v' || keysym == 'V') {
        g_pasting_at = false;
        g_selection.ask(g_selection.clipboard(), key.time);
        return true;
    }
    return false;
}

// Tab and Shift+Tab, which no widget takes: entry, Top N, Run, the
// files/folders switch, list.
bool route_focus_key(KeySym keysym, unsigned state) {
    const int direction = tsl_focus_direction(keysym, state);
    if (direction == 0) return false;
    TslWidget* const chain[] = {g_path_entry, g_n_spin, g_run_button, g_listing_button, g_table};
    const bool spin_had_focus = g_n_spin->has_focus;
    TslWidget* focused = tsl_focus_move(chain, sizeof chain / sizeof chain[0], direction);
    if (focused == nullptr) return false;
    keep_one_focus(focused);
    if (spin_had_focus && !g_n_spin->has_focus) leave_spin(focused);
    return true;
}

// Each returns whether a widget took the event, which asks for one redraw.
bool route_key(XKeyEvent& key) {
    char text[32] = {};
    KeySym keysym = 0;
    const int length = TSLXLookupString(&key, text, sizeof text - 1, &keysym);
    text[length > 0 ? length : 0] = '\0';
    if (keysym == tsl_key::kEscape && g_scanning) {
        g_scan_stopped = true;
        return false;  // the stopped scan gives the status line back and redraws
    }
    if (route_clipboard_key(keysym, key)) return true;
    for (const WindowWidget& entry : g_widgets) {
        if (entry.key && entry.key(keysym, text, key.state)) return true;
    }
    return route_focus_key(keysym, key.state);
}

// One widget at a time has the keyboard focus. The widgets decide for
// themselves whether a press gives them focus; the one that gains it here
// (or keeps it by taking the press) takes it from every other, so that keys
// go only where the window shows the focus.
void keep_one_focus(TslWidget* focused) {
    for (const WindowWidget& entry : g_widgets) {
        if (entry.press && entry.widget != focused) entry.widget->has_focus = false;
    }
}

// The spin button's typing counts once the focus leaves it: its value is
// what it shows, and a changed value scans as any other change does, unless
// the focus went to "Run", whose click is about to scan with it.
void leave_spin(TslWidget* focused) {
    if (!g_n_spin->commit_typing() || focused == g_run_button) return;
    if (g_n_spin->on_value_changed) g_n_spin->on_value_changed(g_n_spin->value);
}

bool route_button_press(const XButtonEvent& button) {
    const int x = button.x, y = button.y;
    const unsigned which = button.button;
    // A widget may take focus and still decline the press (the spin button
    // with a button it has no use for), so the focus is judged apart from
    // who took the press.
    TslWidget* focused = nullptr;
    bool taken = false;
    const bool spin_had_focus = g_n_spin->has_focus;
    const int clicks = g_clicks.press(x, y, which, static_cast<std::uint32_t>(button.time), tsl_desktop_double_click_ms());
    for (const WindowWidget& entry : g_widgets) {
        if (!entry.press) continue;
        const bool had_focus = entry.widget->has_focus;
        taken = entry.press(x, y, which, clicks);
        if (entry.widget->has_focus && (!had_focus || taken)) focused = entry.widget;
        if (taken) break;
    }
    if (focused != nullptr) keep_one_focus(focused);
    if (spin_had_focus && !g_n_spin->has_focus) leave_spin(focused);
    return taken || focused != nullptr;
}

bool route_button_release(const XButtonEvent& button) {
    if (g_listing_button->pressed) return g_listing_button->on_button_release(button.x, button.y, button.button);
    if (g_run_button->pressed) {
        const bool taken = g_run_button->on_button_release(button.x, button.y, button.button);
        // A click taken back (released off the button) scans nothing, yet
        // the press may have committed a new N: the list then follows it.
        if (taken && !g_closing && scan_n_of(g_n_spin->value) != g_scanned_n) request_scan();
        return taken;
    }
    if (g_table->scroll_dragging) return g_table->on_button_release(button.button);
    if (button.button != Button1) return false;
    const bool was_dragging = g_path_entry->dragging || g_n_spin->dragging;
    g_path_entry->on_button_release(button.button);
    g_n_spin->on_button_release(button.button);
    return was_dragging;
}

bool route_motion(const XMotionEvent& motion) {
    if (g_table->scroll_dragging) return g_table->on_motion(motion.x, motion.y);
    return g_path_entry->on_motion(motion.x) || g_n_spin->on_motion(motion.x);
}

// A click on a header sorts the list by that column; the selected file
// stays selected, wherever the new order puts it.
void sort_by(int column) {
    const int selected = g_table->selected;
    const bool had_selection = selected >= 0 && selected < static_cast<int>(g_shown.size());
    const std::string selected_path = had_selection ? g_shown[static_cast<size_t>(selected)].path : "";
    g_order = scan_order_after_click(g_order, column);
    show_rows(nullptr);
    if (!had_selection) return;
    for (size_t i = 0; i < g_shown.size(); ++i) {
        if (g_shown[i].path == selected_path) g_table->selected = static_cast<int>(i);
    }
    g_table->keep_selection_visible();
}

// Whether a cell of the row is too wide for its column, so that the list
// shows it shortened (the list keeps 8 pixels of a column free).
bool row_shortened(int row) {
    const SStyle style = g_table->resolve_style();
    const TListView::Row& cells = g_table->rows[static_cast<size_t>(row)];
    for (size_t c = 0; c < cells.size() && c < g_table->columns.size(); ++c) {
        if (tsl_text_width(style, cells[c]) > g_table->column_width(c) - 8) return true;
    }
    return false;
}

// The selected row's whole path, when its cells show it only in part, in
// the status line once the user chose the row; a row shown whole, and a
// fresh scan, put the scan's status back.
void show_selected_path() {
    const int row = g_table->selected;
    if (row < 0 || row >= static_cast<int>(g_shown.size()) || row >= static_cast<int>(g_table->rows.size())) return;
    if (!row_shortened(row)) {
        show_status();
        return;
    }
    g_status_label->text = g_shown[static_cast<size_t>(row)].path;
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}

// Opens the folder of the file on a row, or the folder on it: the program
// HEAPSCOUT_OPEN names, given the row's path as its one argument, else the
// system's file manager.
void open_folder(int row) {
    if (row < 0 || row >= static_cast<int>(g_shown.size())) return;
    const std::string& path = g_shown[static_cast<size_t>(row)].path;
    const std::string program = tsl_desktop_environment("HEAPSCOUT_OPEN");
    std::string error;
    const bool started = !program.empty() ? tsl_desktop_start({program, tsl_desktop_file_path(path)}, error)
                         : g_listing == ScanListing::folders ? tsl_desktop_open_folder(path, error)
                                                            : tsl_desktop_show_file(path, parent_of(path), error);
    if (!started) std::fprintf(stderr, "error: %s\n", error.c_str());
}

// Two presses of the first button on the same row within the system's
// double-click time open the file's folder. The row is looked up before
// the press is routed; a press never scrolls the list, so it is the row
// the list selects.
void watch_double_click(const XButtonEvent& button) {
    if (button.button != Button1) return;
    const int row = g_table->row_at(button.x, button.y);
    if (g_double_click.press(row, static_cast<std::uint32_t>(button.time), tsl_desktop_double_click_ms()))
        open_folder(row);
}

// The middle button pastes PRIMARY where it is pressed in the entry, once
// PRIMARY's owner has answered.
void watch_middle_paste(const XButtonEvent& button) {
    if (button.button != Button2 || !g_path_entry->visible || !g_path_entry->contains(button.x, button.y)) return;
    g_pasting_at = true;
    g_paste_x = button.x;
    g_paste_y = button.y;
    g_selection.ask(g_selection.primary(), button.time);
}

// Requests for the text the window copied, its loss, and the answers to
// its own requests, which paste into the entry. True when a paste changed
// what the window shows.
bool route_selection(const XEvent& event) {
    std::string pasted;
    bool answered = false;
    if (!g_selection.take(event, pasted, answered) || !answered) return false;
    const bool at = g_pasting_at;
    g_pasting_at = false;
    const bool changed = at ? g_path_entry->paste_at(g_paste_x, g_paste_y, pasted) : g_path_entry->paste(pasted);
    if (!changed) return false;
    if (g_selection.last_cut_from() > 0) {
        g_status_label->text = "pasted the first " + human(static_cast<int64_t>(pasted.size())) + " of " +
                               human(static_cast<int64_t>(g_selection.last_cut_from()));
        g_status_label->sel_start = g_status_label->sel_end = -1;
    }
    if (!g_path_entry->has_focus) {
        g_path_entry->has_focus = true;
        keep_one_focus(g_path_entry);
    }
    return true;
}

// Places every widget for the window's inside of width x height.
void lay_out(int width, int height) {
    g_window_width = width;
    g_window_height = height;
    const WindowLayout layout = window_layout(width, height);
    const auto place = [](TslWidget* widget, const LayoutBox& box) {
        widget->set_geometry(box.x, box.y, box.width, box.height);
    };
    place(g_dir_label, layout.dir_label);
    g_path_entry->set_geometry(layout.entry.x, layout.entry.y, layout.entry.width, layout.entry.height);
    place(g_n_label, layout.n_label);
    place(g_n_spin, layout.spin);
    place(g_run_button, layout.run);
    place(g_listing_button, layout.listing);
    g_table->set_geometry(layout.list.x, layout.list.y, layout.list.width, layout.list.height);
    g_table->keep_selection_visible();
    place(g_status_label, layout.status);
}

// A new size lays the widgets out anew; the retained copy is of the old one.
bool route_configure(const XConfigureEvent& configure) {
    if (configure.width == g_window_width && configure.height == g_window_height) return false;
    lay_out(configure.width, configure.height);
    xf::retained_scene().valid = false;
    return true;
}

// One event of the loop, or of a scan's progress hook; returns whether the
// window is to be redrawn. The close request sets g_closing.
bool handle_event(XEvent& event) {
    switch (event.type) {
        case KeyPress: return route_key(event.xkey);
        case ButtonPress:
            watch_double_click(event.xbutton);
            watch_middle_paste(event.xbutton);
            return route_button_press(event.xbutton);
        case ButtonRelease: return route_button_release(event.xbutton);
        case MotionNotify: return route_motion(event.xmotion);
        case Expose: {
            const XExposeEvent& area = event.xexpose;
            return !xf::retained_present(g_display, g_window, area.x, area.y, area.width, area.height);
        }
        case VisibilityNotify: xf::retained_visibility(event.xvisibility); return false;
        case ConfigureNotify: return route_configure(event.xconfigure);
        case SelectionRequest:
        case SelectionClear:
        case SelectionNotify:
        case PropertyNotify: return route_selection(event);
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == g_wm_delete) g_closing = true;
            return false;
        default: return false;
    }
}

// Blocks in XNextEvent until the window manager asks the window to close.
void event_loop() {
    while (!g_closing) {
        XEvent event;
        XNextEvent(g_display, &event);
        const bool redraw = handle_event(event);
        if (!g_closing && redraw) draw_all();
    }
}

// A click on "Run", Return in the entry and every change of N scan again.
// During a scan they stop it instead, and the scan that ends it scans anew
// with what the window holds then: however many requests came meanwhile,
// one scan follows them.
void install_callbacks() {
    g_run_button->on_click = request_scan;
    g_path_entry->on_activate = request_scan;
    g_n_spin->on_value_changed = [](double) {
        if (g_ready) request_scan();
    };
    g_table->on_header_click = sort_by;
    g_table->on_activate = open_folder;
    g_table->on_select = show_selected_path;
    g_listing_button->on_click = switch_listing;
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
    // Before any other display call: the service thread may share the display.
    XInitThreads();
    tsl_platform_survive_closed_pipe();
    switch (parse_command_line(argc, argv, g_opts)) {
        case 1: return 0;
        case 2: return 2;
        default: break;
    }
    g_theme = g_opts.theme;
    if (!take_scan_options(g_opts.rest, &g_scan_options, &g_listing, g_start_dir)) return 2;
    scan_test_switches_from_environment(&g_scan_options);
    if (!open_window()) return 1;
    start_services();
    g_wm_delete = show_window();
    g_selection.open(g_display, g_window);

    // The window's contents. The first scan comes before the first draw, so
    // the list's construction-time rows are never shown, and the callbacks
    // are installed after it, so setting the spin value triggers no scan.
    const int screen = TSLXDefaultScreen(g_display);
    g_gc = TSLXDefaultGC(g_display, screen);
    SStyle_Manager styles{{}, g_display, g_window, screen, g_gc, 0};
    g_styles = &styles;
    register_styles(styles);
    build_widgets(screen);
    const WindowPlace place = window_place(screen);
    lay_out(static_cast<int>(place.width), static_cast<int>(place.height));
    run_scan();
    if (!g_closing) {
        g_ready = true;
        install_callbacks();
        draw_all();
        tsl_common_ready();
        event_loop();
    }

    // The service thread may still be sampling or about to lock the display;
    // it stops before the display it uses is closed and before the exit
    // handlers and static destructors take the logger away.
    const int status = tsl_stop_common();
    close_display(styles);
    return status;
}
