// The list of views and the switch between them.
#include "app/window_views.h"

#include <string>

#include "app/view_files.h"
#include "app/view_folders.h"

std::vector<WindowView> window_views() { return {files_view(), folders_view()}; }

void attach_views(WindowState& state, ScanListing first) {
    state.view.list = window_views();
    state.view.current = 0;
    for (size_t i = 0; i < state.view.list.size(); ++i) {
        if (state.view.list[i].listing == first) {
            state.view.current = i;
            break;
        }
    }
}

void show_view(WindowState& state) {
    const size_t next = (state.view.current + 1) % state.view.list.size();
    g_listing_button->text = std::string("Show ") + state.view.list[next].name;
    WindowView& view = current_view(state);
    if (view.show) view.show(state);
    show_status(state);
}

void show_next_view(WindowState& state) {
    state.view.current = (state.view.current + 1) % state.view.list.size();
    show_view(state);
}

void show_status(WindowState& state) {
    const WindowState::Result& result = state.result;
    g_status_label->text =
        result.unreadable.empty() ? scan_status_of(result.last, current_view(state).listing) : result.unreadable;
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}
