// The list of views and the switch between them.
#include "app/window_views.h"

#include <string>

#include "app/view_browse.h"
#include "app/view_changes.h"
#include "app/view_files.h"
#include "app/view_folders.h"
#include "app/view_map.h"
#include "app/view_types.h"

// Leaves out the changes view, since whether it belongs depends on the state; attach_views appends
// it after these five.
std::vector<WindowView> window_views() { return {files_view(), folders_view(), browse_view(), map_view(), types_view()}; }

void attach_views(WindowState& state, const std::string& first) {
    state.view.list = window_views();
    // The changes view is there only with something to compare with.
    if (state.compare.older) state.view.list.push_back(changes_view());
    // Index 0 stands when `first` matches no name; "map" gives 3.
    state.view.current = 0;
    for (size_t i = 0; i < state.view.list.size(); ++i) {
        if (first == state.view.list[i].name) {
            state.view.current = i;
            break;
        }
    }
}

void show_view(WindowState& state) {
    // The button names the view a press leads to, not the one shown: with five views and current
    // 4, next wraps to 0.
    const size_t next = (state.view.current + 1) % state.view.list.size();
    g_listing_button->text = std::string("Show ") + state.view.list[next].name;
    WindowView& view = current_view(state);
    if (view.show) view.show(state);
    show_status(state);
}

void show_next_view(WindowState& state) {
    // The modulo needs a list that isn't empty, so attach_views must have run before.
    state.view.current = (state.view.current + 1) % state.view.list.size();
    show_view(state);
}

void show_status(WindowState& state) {
    const WindowState::Result& result = state.result;
    const WindowView& view = current_view(state);
    // An unreadable message takes precedence over the view's own status, yet the saved scan's time
    // is still appended to it.
    if (!result.unreadable.empty())
        g_status_label->text = result.unreadable;
    else
        g_status_label->text = view.status ? view.status(state) : scan_status_of(result.last, view.listing);
    if (!result.saved_at.empty()) g_status_label->text += "; saved scan of " + result.saved_at;
    // Selection bounds from the old text may not fit the new one.
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}
