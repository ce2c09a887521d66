// The window's scans. Each runs on this thread, inside an event callback.
// The walk's progress hook keeps the window alive meanwhile: a close request
// stops the scan at once; after the first moment the status line shows how
// far the scan has come and every queued event is handled as the event loop
// would, except that a request for a scan, or Escape, stops this one (the
// request then starts its own). During the first scan the window has no
// results yet and takes no input: events stay queued for the event loop.
#include "app/window_scan.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "app/window_events.h"
#include "app/window_views.h"
#include "platform/fs.h"
#include "scan/export.h"
#include "scan/ncdu_import.h"
#include "scan/size_tree.h"
#include "scan/tree_rank.h"
#include "tessel/draw/retained.h"

namespace {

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

void set_status(const std::string& text) {
    g_status_label->text = text;
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}

struct ScanWatch {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point next_redraw = started + kQuietScan;
};

// The progress hook of the window's scans; false stops the scan.
bool keep_window_alive(WindowState& state, const ScanProgress& progress, ScanWatch& watch) {
    WindowScan& scan = state.scan.state;
    XEvent event;
    // Typed look-ups only, so nothing else is taken from the queue (on
    // Windows they also answer the system's messages). Other client messages
    // would be ignored by the loop anyway.
    while (XCheckTypedEvent(g_display, ClientMessage, &event)) {
        if (static_cast<Atom>(event.xclient.data.l[0]) == state.wm_delete) {
            scan = WindowScan::closing;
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
        while (scan != WindowScan::closing && XPending(g_display) > 0) {
            XNextEvent(g_display, &event);
            if (handle_event(state, event)) redraw = true;
        }
        if (scan != WindowScan::running) return false;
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
        set_status(scan_progress_text(progress, progress_text_length()));
        redraw = true;
    }
    if (redraw) draw_all(state);
    return true;
}

// The globals the design keeps of the last result.
void keep_totals(const ScanResult& result) {
    g_top = result.ranked;
    g_cap = static_cast<uint64_t>(result.n);
    g_total_files = result.total_files;
    g_total_bytes = result.total_bytes;
}

// A scan has ended: a request made during it, or the close request, stays
// for the caller to follow.
void end_scan(WindowState& state) {
    WindowScan& scan = state.scan.state;
    if (scan == WindowScan::running || scan == WindowScan::stopping) scan = WindowScan::idle;
}

}  // namespace

namespace {

// The saved scan in the file name into *result and *header, with its tree
// and N's rankings; false with the error.
bool read_saved(const WindowState& state, const std::string& name, int n, ScanResult* result, NcduHeader* header,
                std::string* error) {
    ScanOptions options = state.scan.options;
    options.n = n;
    options.dir_n = n;  // as run_scan ranks them
    options.keep_tree = true;
    options.count_types = true;
    return scan_import_file(options, name, result, header, error);
}

}  // namespace

bool load_compared_scan(WindowState& state, std::string* error) {
    ScanResult older;
    NcduHeader header;
    if (!read_saved(state, state.compare.file, 1, &older, &header, error)) return false;
    if (!older.tree) {
        *error = state.compare.file + ": holds no tree to compare";
        return false;
    }
    state.compare.older = older.tree;
    state.compare.older_time = header.timestamp;
    if (state.scan.options.directory.empty()) state.scan.options.directory = older.dir;
    return true;
}

bool load_saved_scan(WindowState& state, int n, std::string* error) {
    ScanResult result;
    NcduHeader header;
    if (!read_saved(state, state.scan.import_file, n, &result, &header, error)) return false;
    state.result.last = std::move(result);
    state.result.saved_at = iso_utc(header.timestamp);
    state.result.saved_time = header.timestamp;
    state.result.unreadable.clear();
    return true;
}

namespace {

// With --compare: the changes of the last result since the older scan, for
// N files and folders; after: when the last result was made.
void note_changes(WindowState& state, int64_t after) {
    if (!state.compare.older || !state.result.last.tree) return;
    const size_t n = static_cast<size_t>(std::max(1, state.result.last.n));
    state.compare.changes = scan_compare(*state.compare.older, *state.result.last.tree, n, true);
    state.compare.changes.before_time = state.compare.older_time;
    state.compare.changes.after_time = after;
}

// The saved scan in place of a walk: read again only for another N, since
// it holds nothing new; what could not be read is said in the status line.
void show_saved_scan(WindowState& state) {
    g_n_spin->commit_typing();
    const int n = scan_n_of(g_n_spin->value);
    if (state.result.last.n != n) {
        std::string error;
        if (!load_saved_scan(state, n, &error)) {
            set_status(error);
            return;
        }
    }
    keep_totals(state.result.last);
    state.browse.folder = kNoFolder;
    note_changes(state, state.result.saved_time);
    show_view(state);
    print_report(state.result.last, current_view(state).listing);
}

}  // namespace

void run_scan(WindowState& state) {
    if (!state.scan.import_file.empty()) return show_saved_scan(state);
    // The field shows the N the scan uses: typing not yet committed is.
    g_n_spin->commit_typing();
    ScanWatch watch;
    const int64_t started = static_cast<int64_t>(std::time(nullptr));
    ScanOptions options = state.scan.options;
    options.directory = g_path_entry->text;
    options.n = scan_n_of(g_n_spin->value);
    options.dir_n = options.n;  // folders are ranked by the same walk, ready for a switch of the view
    options.keep_tree = true;   // and the tree kept for the browse view, for the same reason
    options.progress = [&state, &watch](const ScanProgress& progress) {
        return keep_window_alive(state, progress, watch);
    };
    const std::string status_before = g_status_label->text;
    state.scan.state = WindowScan::running;
    ScanResult result;
    try {
        result = scan_directory(options);
    } catch (const std::bad_alloc&) {
        // Even the walk that needs least did not fit in memory: the list keeps
        // the last scan, and the status line says why this one gave nothing.
        end_scan(state);
        set_status("out of memory while scanning " + (options.directory.empty() ? "." : options.directory));
        return;
    }
    end_scan(state);
    if (!result.complete) {
        g_status_label->text = status_before;
        return;
    }
    state.result.last = std::move(result);
    keep_totals(state.result.last);
    state.browse.folder = kNoFolder;  // a new tree: the browse view starts at its root
    note_changes(state, started);
    const ScanResult& last = state.result.last;
    // A folder that cannot be read gives the report of an empty one; the
    // window says why there is nothing. Asked once per scan: the status is
    // shown again for every row selected and every switch of the view.
    const std::string scanned = options.directory.empty() ? std::string(".") : options.directory;
    const std::string unreadable = fs_unreadable_reason(scanned);
    state.result.unreadable = unreadable.empty() ? std::string() : "cannot read " + scanned + ": " + unreadable;
    show_view(state);
    // The report of what the view shows, as heapscout-report prints it
    // (the folders as with --dirs).
    print_report(last, current_view(state).listing);
}

bool refresh_folder(WindowState& state, ScanFolderId folder) {
    WindowScan& scan = state.scan.state;
    if (!state.result.saved_at.empty()) {
        set_status("a saved scan offers no refresh: its tree need not be this machine's");
        return false;
    }
    if (scan != WindowScan::idle || !state.result.last.tree) return false;
    ScanWatch watch;
    ScanOptions options = state.scan.options;
    options.progress = [&state, &watch](const ScanProgress& progress) {
        return keep_window_alive(state, progress, watch);
    };
    const std::string status_before = g_status_label->text;
    scan = WindowScan::running;
    std::string error;
    bool refreshed = false;
    try {
        options.n = state.result.last.n;
        options.dir_n = options.n;  // as run_scan ranks them
        refreshed = scan_refresh_ranked(state.result.last, folder, options, &error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    // A request for a scan during the refresh stopped it; the scan follows
    // once the key that asked for the refresh has been handled.
    const bool asked_again = scan == WindowScan::again;
    end_scan(state);
    if (asked_again) scan = WindowScan::idle;
    if (!refreshed) {
        set_status(error.empty() || error == "the refresh was stopped" ? status_before
                                                                       : "cannot refresh: " + error);
        if (asked_again) request_scan(state);
        return false;
    }
    keep_totals(state.result.last);
    return true;
}

void request_scan(WindowState& state) {
    WindowScan& scan = state.scan.state;
    if (scan == WindowScan::closing) return;
    if (scan != WindowScan::idle) {
        scan = WindowScan::again;
        return;
    }
    do {
        run_scan(state);
    } while (scan == WindowScan::again);
    if (scan != WindowScan::closing) draw_all(state);
}

bool stop_scan(WindowState& state) {
    WindowScan& scan = state.scan.state;
    if (scan == WindowScan::idle || scan == WindowScan::closing) return false;
    if (scan == WindowScan::running) scan = WindowScan::stopping;
    return true;
}
