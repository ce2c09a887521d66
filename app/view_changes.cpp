// The changes view (view_changes.h).
#include "app/view_changes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/window_build.h"
#include "app/window_views.h"
#include "tslx.h"

namespace {

// Shows the changed files of a comparison in a list widget of its own, sorted by the column whose
// header was clicked. Showing the view and clicking a header both go through fill_rows, which
// looks up the ages, sorts positions into state.compare.shown and writes the rows in that same
// order. A row number therefore has meaning only through that vector, which path_of_row uses to
// get back to a change. These values are the column indices in the order new_changes_list adds
// them, so the two must change together.
enum Column : int { kChange = 0, kBefore = 1, kAfter = 2, kAge = 3, kType = 4, kFile = 5, kParent = 6 };

// The modification time of each change's file in the newer tree, which
// keeps it by name; -1 for a file that is gone (or kept only among its
// folder's smaller files), which has no age to tell.
std::vector<int64_t> times_of(const WindowState& state, const std::vector<ScanChange>& changes) {
    std::vector<int64_t> times(changes.size(), -1);
    const ScanSizeTree* tree = state.result.last.tree.get();
    if (tree == nullptr) return times;
    for (size_t i = 0; i < changes.size(); ++i) {
        // A size of 0 on the newer side skips the search and keeps the -1.
        if (changes[i].after == 0) continue;
        std::string name;
        const ScanFolderId folder = tree->locate(changes[i].path, &name);
        if (folder == kNoFolder || name.empty()) continue;
        for (const ScanTreeEntry& file : tree->files(folder))
            if (file.name == name) times[i] = file.mtime;
    }
    return times;
}

// The positions of the changes in order: by the change (largest growth
// first), the sizes (largest first), the age (newest first) or the type and
// the names (A to Z by bytes); reversed the other way; equal keys keep the
// ranking's order.
std::vector<size_t> changes_order(const std::vector<ScanChange>& changes, const std::vector<int64_t>& times,
                                  ScanOrder order) {
    // Positions are sorted, not the changes, so that one number indexes both changes and times.
    // With shown = {2, 0, 1} the first row is changes[2].
    std::vector<size_t> shown(changes.size());
    for (size_t i = 0; i < shown.size(); ++i) shown[i] = i;
    // A negative column means no header was chosen, and the ranking's own order stays.
    if (order.column < 0) return shown;
    // "Less" means "comes first": sizes and ages compare with >, names with <. An age of -1 thus
    // sorts after the known times, or before them when reversed.
    const auto key_less = [&](size_t a, size_t b) {
        const ScanChange& x = changes[a];
        const ScanChange& y = changes[b];
        switch (order.column) {
            case kChange: return x.change() > y.change();
            case kBefore: return x.before > y.before;
            case kAfter: return x.after > y.after;
            case kAge: return times[a] > times[b];
            case kType: return ext_of(x.path) < ext_of(y.path);
            case kFile: return file_of(x.path) < file_of(y.path);
            default: return parent_of(x.path) < parent_of(y.path);
        }
    };
    // Reversing swaps the arguments and does not negate the result. Negation would make two equal
    // keys each come before the other, which std::stable_sort does not allow, and ties would lose
    // the ranking's order.
    std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) {
        return order.reversed ? key_less(b, a) : key_less(a, b);
    });
    return shown;
}

// Rebuilds shown, rows and marked_rows together, one entry per change in the same order. Selection
// and scroll position are left to the caller.
void fill_rows(WindowState& state, TListView& list) {
    const std::vector<ScanChange>& changes = state.compare.changes.files;
    const std::vector<int64_t> times = times_of(state, changes);
    state.compare.shown = changes_order(changes, times, state.compare.order);
    list.rows.clear();
    list.marked_rows.clear();
    for (size_t item : state.compare.shown) {
        const ScanChange& c = changes[item];
        // The cells follow the order of Column.
        list.rows.push_back({scan_change_text(c.change()), human_total(c.before), human_total(c.after),
                             times[item] < 0 ? std::string("-") : age_str(times[item]), ext_of(c.path), file_of(c.path),
                             parent_of(c.path)});
        list.marked_rows.push_back(c.after > c.before);
    }
    list.marked_column = state.compare.order.column;
    // The sizes start from the largest, the names from A.
    const int column = state.compare.order.column;
    // The marker points up when the smallest key is on top: File unreversed gives true != false,
    // up; Change unreversed gives false != false, down; reversing flips either.
    const bool names = column == kType || column == kFile || column == kParent;
    list.marker_up = names != state.compare.order.reversed;
}

// A row outside the list gives an empty path. The positions in shown index changes.files, so a new
// comparison needs fill_rows before this is called.
std::string path_of_row(const WindowState& state, int row) {
    if (row < 0 || row >= static_cast<int>(state.compare.shown.size())) return std::string();
    return state.compare.changes.files[state.compare.shown[static_cast<size_t>(row)]].path;
}

TListView* new_changes_list() {
    TListView* list = new_result_list(TSLXDefaultScreen(g_display));
    // Drops the columns new_result_list set up, since rows here have seven cells of their own.
    list->columns.clear();
    list->add_column("Change", 100);
    list->add_column("Before", 95);
    list->add_column("After", 95);
    list->add_column("Age", 60);
    list->add_column("Type", 112);
    list->add_column("File", 200);
    list->add_column("Parent dir", 258);
    list->columns.back().shorten_middle = true;
    list->stretch_column = kParent;
    list->scrollable = true;
    list->marked_color = changes_growth_color();
    return list;
}

}  // namespace

Srgb changes_growth_color() {
    return g_theme != nullptr ? Srgb{g_theme->warning.r, g_theme->warning.g, g_theme->warning.b} : Srgb{190, 40, 30};
}

WindowView changes_view() {
    // Created once and never deleted, as the window's other widgets are.
    static TListView* const kept = new_changes_list();
    // A local copy, because a lambda cannot capture a static variable.
    TListView* list = kept;
    WindowView view;
    view.name = "changes";
    view.listing = ScanListing::files;  // its report is the files'
    view.widget = list;
    // The header callback keeps a reference to state, which must outlive it.
    view.show = [list](WindowState& state) {
        list->on_header_click = [&state, list](int column) {
            // Taken before the sort: afterwards the same row number may be another file. The loop
            // below finds the path's new row.
            const std::string selected = path_of_row(state, list->selected);
            state.compare.order = scan_order_after_click(state.compare.order, column);
            fill_rows(state, *list);
            for (size_t i = 0; i < state.compare.shown.size(); ++i)
                if (path_of_row(state, static_cast<int>(i)) == selected) list->selected = static_cast<int>(i);
            list->keep_selection_visible();
        };
        list->on_activate = nullptr;
        list->on_select = nullptr;
        fill_rows(state, *list);
        list->selected = 0;
        list->scroll_to(0);
    };
    view.draw = [list](WindowState&, const LayoutBox& area) {
        list->set_geometry(area.x, area.y, area.width, area.height);
        list->draw();
    };
    view.place = [list](WindowState&, const LayoutBox& area) {
        list->set_geometry(area.x, area.y, area.width, area.height);
    };
    view.key = [list](WindowState&, KeySym keysym, const char*, unsigned) { return list->on_key(keysym); };
    view.press = [list](WindowState&, const XButtonEvent& button) {
        return list->on_button_press(button.x, button.y, button.button);
    };
    view.release = [list](WindowState&, const XButtonEvent& button) {
        // Without a scroll drag in progress the release is reported as not handled.
        return list->scroll_dragging && list->on_button_release(button.button);
    };
    view.motion = [list](WindowState&, const XMotionEvent& motion) {
        return list->scroll_dragging && list->on_motion(motion.x, motion.y);
    };
    view.item_at = [list](const WindowState&, int x, int y) { return list->row_at(x, y); };
    view.status = [](const WindowState& state) {
        const ScanComparison& c = state.compare.changes;
        // Passes on just the totals and times, leaving the first two members empty, so the file
        // list is not copied for a status line.
        const std::string text = compare_text(ScanComparison{{}, {}, c.before, c.after, c.before_time, c.after_time},
                                              false);
        // The last character of the text is cut off. For an empty text size() - 1 wraps around,
        // and substr still gives an empty string.
        return std::to_string(c.files.size()) + " changed files; " + text.substr(0, text.size() - 1);
    };
    return view;
}
