// The list views: the result list widget (g_table) shows the rows of the
// current one. The views share the widget, so the one shown takes over its
// callbacks.
#include "app/view_list.h"

#include <cstdio>

#include "app/window_views.h"
#include "platform/desktop.h"

namespace {

bool in_shown(const WindowState& state, int row) {
    return row >= 0 && row < static_cast<int>(state.view.shown.size());
}

// The rows of the items in the state's order, and the sorted column's header
// marked.
void fill_rows(WindowState& state, const ListItems& items) {
    const ScanResult& result = state.result.last;
    state.view.shown = items.ordered(result, state.view.order);
    g_table->rows.clear();
    g_table->rows.reserve(state.view.shown.size());
    for (size_t item : state.view.shown) g_table->rows.push_back(items.row(result, item));
    g_table->marked_column = state.view.order.column;
    g_table->marker_up = scan_order_ascending(state.view.order, items.folders);
}

std::string path_of_row(const WindowState& state, const ListItems& items, int row) {
    if (!in_shown(state, row)) return std::string();
    return items.path(state.result.last, state.view.shown[static_cast<size_t>(row)]);
}

// A click on a header sorts the list by that column; the selected item
// stays selected, wherever the new order puts it.
void sort_by(WindowState& state, const ListItems& items, int column) {
    const int selected = g_table->selected;
    const bool had_selection = in_shown(state, selected);
    const std::string selected_path = path_of_row(state, items, selected);
    state.view.order = scan_order_after_click(state.view.order, column);
    fill_rows(state, items);
    if (!had_selection) return;
    for (size_t i = 0; i < state.view.shown.size(); ++i) {
        if (items.path(state.result.last, state.view.shown[i]) == selected_path) g_table->selected = static_cast<int>(i);
    }
    g_table->keep_selection_visible();
}


// The selected row's whole path, when its cells show it only in part, in
// the status line once the user chose the row; a row shown whole, and a
// fresh scan, put the scan's status back.
void show_selected_path(WindowState& state, const ListItems& items) {
    const int row = g_table->selected;
    if (!in_shown(state, row) || row >= static_cast<int>(g_table->rows.size())) return;
    if (!list_row_shortened(*g_table, row)) {
        show_status(state);
        return;
    }
    g_status_label->text = path_of_row(state, items, row);
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}

void open_row(WindowState& state, const ListItems& items, int row) {
    if (in_shown(state, row)) open_item(path_of_row(state, items, row), items.open);
}

}  // namespace

bool list_row_shortened(TListView& list, int row) {
    const SStyle style = list.resolve_style();
    const TListView::Row& cells = list.rows[static_cast<size_t>(row)];
    for (size_t c = 0; c < cells.size() && c < list.columns.size(); ++c) {
        if (tsl_text_width(style, cells[c]) > list.column_width(c) - 8) return true;
    }
    return false;
}

void open_item(const std::string& path, bool (*open)(const std::string& path, std::string& error)) {
    const std::string program = tsl_desktop_environment("HEAPSCOUT_OPEN");
    std::string error;
    const bool started =
        !program.empty() ? tsl_desktop_start({program, tsl_desktop_file_path(path)}, error) : open(path, error);
    if (!started) std::fprintf(stderr, "error: %s\n", error.c_str());
}

WindowView list_view(const char* name, ScanListing listing, ListItems items) {
    WindowView view;
    view.name = name;
    view.listing = listing;
    view.widget = g_table;
    view.show = [items](WindowState& state) {
        g_table->on_header_click = [&state, items](int column) { sort_by(state, items, column); };
        g_table->on_activate = [&state, items](int row) { open_row(state, items, row); };
        g_table->on_select = [&state, items] { show_selected_path(state, items); };
        fill_rows(state, items);
        g_table->selected = 0;
        g_table->scroll_to(0);
    };
    view.draw = [](WindowState&, const LayoutBox&) { g_table->draw(); };
    view.key = [](WindowState&, KeySym keysym, const char*, unsigned) { return g_table->on_key(keysym); };
    view.press = [](WindowState&, const XButtonEvent& button) {
        return g_table->on_button_press(button.x, button.y, button.button);
    };
    view.release = [](WindowState&, const XButtonEvent& button) {
        return g_table->scroll_dragging && g_table->on_button_release(button.button);
    };
    view.motion = [](WindowState&, const XMotionEvent& motion) {
        return g_table->scroll_dragging && g_table->on_motion(motion.x, motion.y);
    };
    view.item_at = [](const WindowState&, int x, int y) { return g_table->row_at(x, y); };
    view.activate = [items](WindowState& state, int row) { open_row(state, items, row); };
    view.selected_path = [items](const WindowState& state) { return path_of_row(state, items, g_table->selected); };
    return view;
}
