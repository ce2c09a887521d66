// The browse view: the children of one folder of the last result's tree,
// folders and files together, with their share of the folder as a bar. It
// walks the tree the scan kept, so entering, leaving and going to a typed
// folder scan nothing; F5 walks the shown folder again, alone. The view
// keeps a list of its own, drawn in a LayoutBox, so that another view can
// later take part of that box beside it.
#include "app/view_browse.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/view_list.h"
#include "app/window_build.h"
#include "app/window_scan.h"
#include "app/window_views.h"
#include "platform/desktop.h"
#include "platform/fs.h"
#include "tslx.h"

namespace {

constexpr KeySym kF5 = 0xFFC2;

const ScanSizeTree* tree_of(const WindowState& state) { return state.result.last.tree.get(); }

ScanFolderId shown_folder(const WindowState& state) {
    const ScanSizeTree* tree = tree_of(state);
    if (tree == nullptr) return kNoFolder;
    const ScanFolderId folder = state.browse.folder;
    if (folder == kNoFolder || folder >= tree->folder_count() || tree->folder(folder).removed) return tree->root();
    return folder;
}

bool in_shown(const WindowState& state, int row) {
    return row >= 0 && row < static_cast<int>(state.browse.shown.size());
}

const ScanTreeEntry* entry_of_row(const WindowState& state, int row) {
    if (!in_shown(state, row)) return nullptr;
    return &state.browse.children[state.browse.shown[static_cast<size_t>(row)]];
}

// The whole path of a row's entry: a folder's own, a file's in its folder.
// The smaller files have none: what is copied or removed by a path must
// never be taken for the folder that holds them.
std::string path_of_row(const WindowState& state, int row) {
    const ScanTreeEntry* entry = entry_of_row(state, row);
    const ScanSizeTree* tree = tree_of(state);
    if (entry == nullptr || tree == nullptr) return std::string();
    switch (entry->kind) {
        case ScanTreeEntry::Kind::folder: return tree->path(entry->folder);
        case ScanTreeEntry::Kind::file: return tree->path(shown_folder(state)) + "/" + entry->name;
        case ScanTreeEntry::Kind::smaller: break;
    }
    return std::string();
}

// The list's rows from the folder's children in the state's order, with the
// sorted column's header marked and the bars of the Share column.
void fill_rows(WindowState& state, TListView& list) {
    WindowState::Browse& browse = state.browse;
    const ScanSizeTree* tree = tree_of(state);
    browse.children.clear();
    browse.shown.clear();
    list.rows.clear();
    list.bar_fractions.clear();
    if (tree == nullptr) return;
    const auto started = std::chrono::steady_clock::now();
    const ScanFolderId folder = shown_folder(state);
    browse.children = tree->children(folder);
    const bool on_disk = tree->on_disk();
    browse.shown = scan_tree_order_of(browse.children, state.view.order, on_disk);
    const uint64_t parent = tree->measure(tree->folder(folder));
    // The cells are written when a row is first shown (fill_shown_rows): of
    // a folder of 100,000 children writing them all took 40-70 ms, five
    // times what reading the children from the tree takes.
    list.rows.assign(browse.shown.size(), TListView::Row());
    list.bar_fractions.reserve(browse.shown.size());
    for (size_t item : browse.shown) list.bar_fractions.push_back(scan_tree_share(tree->measure(browse.children[item]), parent));
    list.marked_column = scan_tree_marked_column(state.view.order.column);
    list.marker_up = scan_order_ascending(state.view.order, true);
    // What entering a folder of many children costs (--verbose): the rows
    // here, the drawing in draw().
    if (g_opts.verbosity > 0) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "browse: %zu rows of %s in %.1f ms\n", list.rows.size(), tree->path(folder).c_str(), ms);
    }
}

// The cells of rows first to first + count that have none yet.
void fill_rows_between(const WindowState& state, TListView& list, int first, int count) {
    const ScanSizeTree* tree = tree_of(state);
    if (tree == nullptr) return;
    const uint64_t parent = tree->measure(tree->folder(shown_folder(state)));
    const int end = std::min(static_cast<int>(list.rows.size()), first + count);
    for (int row = std::max(0, first); row < end; ++row) {
        TListView::Row& cells = list.rows[static_cast<size_t>(row)];
        if (cells.empty()) cells = scan_tree_row(*entry_of_row(state, row), parent, tree->on_disk());
    }
}

// What the list will draw, and the selected row, which the status line measures.
void fill_shown_rows(const WindowState& state, TListView& list) {
    fill_rows_between(state, list, list.top_row, list.visible_rows() + 1);
    fill_rows_between(state, list, list.selected, 1);
}

// The row of the entry named `name` of the kind given, or -1.
int row_named(const WindowState& state, ScanTreeEntry::Kind kind, const std::string& name) {
    for (size_t row = 0; row < state.browse.shown.size(); ++row) {
        const ScanTreeEntry& entry = state.browse.children[state.browse.shown[row]];
        if (entry.kind == kind && entry.name == name) return static_cast<int>(row);
    }
    return -1;
}

// Shows `folder` with the row `select` selected (the first when -1), the
// entry naming the folder and the status line telling it.
void show_folder(WindowState& state, TListView& list, ScanFolderId folder, int select) {
    state.browse.folder = folder;
    fill_rows(state, list);
    list.selected = select >= 0 ? select : 0;
    list.scroll_to(0);
    list.keep_selection_visible();
    const ScanSizeTree* tree = tree_of(state);
    if (tree != nullptr) g_path_entry->set_text(tree->path(shown_folder(state)));
    show_status(state);
}

// BackSpace and Alt+Up: the parent, with the folder just left selected.
void show_parent(WindowState& state, TListView& list) {
    const ScanSizeTree* tree = tree_of(state);
    if (tree == nullptr) return;
    const ScanFolderId folder = shown_folder(state);
    const ScanFolderId parent = tree->folder(folder).parent;
    if (parent == kNoFolder) return;
    show_folder(state, list, parent, -1);
    list.selected = std::max(0, row_named(state, ScanTreeEntry::Kind::folder, tree->name(folder)));
    list.keep_selection_visible();
}

// Return or a double click: a folder is entered; a file shows in its
// folder and the smaller files open theirs, as the other views open theirs.
void activate_row(WindowState& state, TListView& list, int row) {
    const ScanTreeEntry* entry = entry_of_row(state, row);
    if (entry == nullptr) return;
    if (entry->kind == ScanTreeEntry::Kind::folder) {
        show_folder(state, list, entry->folder, -1);
        return;
    }
    if (entry->kind == ScanTreeEntry::Kind::file) {
        open_item(path_of_row(state, row), [](const std::string& file, std::string& error) {
            return tsl_desktop_show_file(file, parent_of(file), error);
        });
    } else if (const ScanSizeTree* tree = tree_of(state)) {
        open_item(tree->path(shown_folder(state)), tsl_desktop_open_folder);
    }
}

// A click on a header sorts by that column; the selected entry stays selected.
void sort_by(WindowState& state, TListView& list, int column) {
    const ScanTreeEntry* selected = entry_of_row(state, list.selected);
    const ScanTreeEntry::Kind kind = selected != nullptr ? selected->kind : ScanTreeEntry::Kind::file;
    const std::string name = selected != nullptr ? selected->name : std::string();
    const int order_column = scan_tree_order_column(column);
    if (order_column < 0) return;
    // The share sorts as the size does, so a click on one after the other
    // turns the order round as a second click on the same header would.
    state.view.order = scan_order_after_click(state.view.order, order_column);
    fill_rows(state, list);
    if (selected == nullptr) return;
    list.selected = std::max(0, row_named(state, kind, name));
    list.keep_selection_visible();
}

// F5: the shown folder walked again, alone; the entry that was selected
// stays selected when it is still there.
void refresh_shown(WindowState& state, TListView& list) {
    const ScanSizeTree* tree = tree_of(state);
    if (tree == nullptr) return;
    const ScanTreeEntry* selected = entry_of_row(state, list.selected);
    const ScanTreeEntry::Kind kind = selected != nullptr ? selected->kind : ScanTreeEntry::Kind::file;
    const std::string name = selected != nullptr ? selected->name : std::string();
    const int top = list.top_row;
    if (!refresh_folder(state, shown_folder(state))) return;
    fill_rows(state, list);
    list.selected = std::max(0, row_named(state, kind, name));
    list.scroll_to(top);
    list.keep_selection_visible();
    g_path_entry->set_text(tree->path(shown_folder(state)));
    show_status(state);
}

// Return in the entry: a folder of the tree is shown; a path that names
// nothing is said in the status line; anything else is for a scan.
bool go_to(WindowState& state, TListView& list, const std::string& path) {
    const ScanSizeTree* tree = tree_of(state);
    if (tree == nullptr) return false;
    const ScanFolderId folder = tree->find(path);
    if (folder != kNoFolder && !tree->folder(folder).removed) {
        show_folder(state, list, folder, -1);
        return true;
    }
    FsStatus status;
    if (!fs_stat(path.empty() ? std::string(".") : path, &status) && (errno == ENOENT || errno == ENOTDIR)) {
        g_status_label->text = "no such folder: " + path;
        g_status_label->sel_start = -1;
        g_status_label->sel_end = -1;
        return true;
    }
    return false;
}

bool take_key(WindowState& state, TListView& list, KeySym keysym, unsigned modifiers) {
    if (!list.has_focus) return false;
    if (keysym == tsl_key::kBackSpace || (keysym == tsl_key::kUp && (modifiers & Mod1Mask) != 0)) {
        show_parent(state, list);
        return true;
    }
    if (keysym == kF5) {
        refresh_shown(state, list);
        return true;
    }
    return list.on_key(keysym);
}

// The selected row's whole path in the status line when its cells show it
// only in part; otherwise the folder's status.
void show_selected_path(WindowState& state, TListView& list) {
    const int row = list.selected;
    if (!in_shown(state, row) || row >= static_cast<int>(list.rows.size())) return;
    fill_rows_between(state, list, row, 1);
    if (!list_row_shortened(list, row)) {
        show_status(state);
        return;
    }
    g_status_label->text = path_of_row(state, row);
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}

TListView* new_browse_list() {
    TListView* list = new_result_list(TSLXDefaultScreen(g_display));
    list->columns.clear();
    list->add_column(scan_size_title(false), 95);
    list->add_column("Share", 110);
    list->add_column("Age", 60);
    list->add_column(scan_tree_type_title(), 112);
    list->add_column("Name", 543);
    list->columns.back().shorten_middle = true;
    list->stretch_column = static_cast<int>(list->columns.size()) - 1;
    list->bar_column = static_cast<int>(ScanTreeColumn::share);
    list->scrollable = true;
    list->rows.clear();
    return list;
}

}  // namespace

WindowView browse_view() {
    // Created once and never deleted, as the window's other widgets are; the
    // pointer stays reachable so that a leak check does not take it for lost.
    static TListView* const kept = new_browse_list();
    TListView* list = kept;
    WindowView view;
    view.name = "browse";
    view.listing = ScanListing::files;  // its report is the files'
    view.widget = list;
    view.show = [list](WindowState& state) {
        list->columns[static_cast<size_t>(ScanTreeColumn::size)].title = scan_size_title(state.scan.options.on_disk);
        list->on_header_click = [&state, list](int column) { sort_by(state, *list, column); };
        list->on_activate = [&state, list](int row) { activate_row(state, *list, row); };
        list->on_select = [&state, list] { show_selected_path(state, *list); };
        show_folder(state, *list, shown_folder(state), -1);
    };
    view.draw = [list](WindowState& state, const LayoutBox&) {
        const auto started = std::chrono::steady_clock::now();
        fill_shown_rows(state, *list);
        list->draw();
        if (g_opts.verbosity > 0) {
            XSync(g_display, False);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            std::fprintf(stderr, "browse: drawn in %.1f ms\n", ms);
        }
    };
    view.place = [list](WindowState&, const LayoutBox& area) {
        list->set_geometry(area.x, area.y, area.width, area.height);
        list->keep_selection_visible();
    };
    view.key = [list](WindowState& state, KeySym keysym, const char*, unsigned modifiers) {
        return take_key(state, *list, keysym, modifiers);
    };
    view.press = [list](WindowState&, const XButtonEvent& button) {
        return list->on_button_press(button.x, button.y, button.button);
    };
    view.release = [list](WindowState&, const XButtonEvent& button) {
        return list->scroll_dragging && list->on_button_release(button.button);
    };
    view.motion = [list](WindowState&, const XMotionEvent& motion) {
        return list->scroll_dragging && list->on_motion(motion.x, motion.y);
    };
    view.item_at = [list](const WindowState&, int x, int y) { return list->row_at(x, y); };
    view.activate = [list](WindowState& state, int row) { activate_row(state, *list, row); };
    view.selected_path = [list](const WindowState& state) { return path_of_row(state, list->selected); };
    view.status = [](const WindowState& state) {
        const ScanSizeTree* tree = tree_of(state);
        return tree != nullptr ? scan_tree_status(*tree, shown_folder(state)) : state.result.last.status;
    };
    view.go_to = [list](WindowState& state, const std::string& path) { return go_to(state, *list, path); };
    return view;
}
