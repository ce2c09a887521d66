// The browse view: the children of one folder of the last result's tree,
// folders and files together, with their share of the folder as a bar. It
// walks the tree the scan kept, so entering, leaving and going to a typed
// folder scan nothing; F5 walks the shown folder again, alone. The view
// keeps a list of its own, drawn in a LayoutBox, and where the window has
// room the map of the same folder beside or below it (view_map.h), whose
// selection and the list's follow each other; `m` hides and shows it.
#include "app/view_browse.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/view_changes.h"
#include "app/view_list.h"
#include "app/view_map.h"
#include "app/window_events.h"
#include "app/window_build.h"
#include "app/window_scan.h"
#include "app/window_views.h"
#include "scan/compare.h"
#include "platform/desktop.h"
#include "platform/fs.h"
#include "tslx.h"

namespace {

constexpr KeySym kF5 = 0xFFC2;
constexpr KeySym kM = 0x006D;
// The items of the map in the double click's count: tiles after every row.
constexpr int kMapItem = 1 << 24;

// Where the list and the map go: the map beside the list where the view is
// wide enough for both, below it where it is high enough, else not at all
// (a map smaller than that shows little but its frames).
struct BrowseSplit {
    LayoutBox list;
    LayoutBox map;  // empty: no map
};
const int kMapBesideWidth = 1200;
const int kMapBelowHeight = 450;
const int kMapGap = 6;

BrowseSplit browse_split(const LayoutBox& area, bool hidden) {
    BrowseSplit split{area, LayoutBox{}};
    if (hidden) return split;
    if (area.width >= kMapBesideWidth) {
        split.list.width = (area.width - kMapGap) / 2;
        split.map = {area.x + split.list.width + kMapGap, area.y, area.width - split.list.width - kMapGap, area.height};
    } else if (area.height >= kMapBelowHeight) {
        split.list.height = (area.height - kMapGap) / 2;
        split.map = {area.x, area.y + split.list.height + kMapGap, area.width, area.height - split.list.height - kMapGap};
    }
    return split;
}

bool map_shown(const WindowState& state) { return state.map.area.width > 0 && state.map.area.height > 0; }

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
    // What grew since the compared scan is marked when its row is filled.
    list.marked_rows.assign(state.compare.older ? list.rows.size() : 0, false);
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
        if (!cells.empty()) continue;
        const ScanTreeEntry& entry = *entry_of_row(state, row);
        cells = scan_tree_row(entry, parent, tree->on_disk());
        if (state.compare.older) {
            // The change since the compared scan; "?" where it kept the file
            // only among its smaller files and cannot tell.
            int64_t change = 0;
            const bool known = scan_entry_change(*state.compare.older, *tree, shown_folder(state), entry, &change);
            cells.push_back(!known ? std::string("?") : change == 0 ? std::string() : scan_change_text(change));
            if (static_cast<size_t>(row) < list.marked_rows.size()) list.marked_rows[static_cast<size_t>(row)] = known && change > 0;
        }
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

// The list and the map in the view's area, as the window's shape and `m` leave them.
void place_panes(WindowState& state, TListView& list, const LayoutBox& area) {
    const BrowseSplit split = browse_split(area, state.map.hidden_in_browse);
    list.set_geometry(split.list.x, split.list.y, split.list.width, split.list.height);
    list.keep_selection_visible();
    map_pane_place(state, split.map);
    if (!map_shown(state)) map_pane_widget()->has_focus = false;
}

// The list's row of what a tile shows: the child of the folder shown that
// holds it. -1 for the folder itself.
int row_of_tile(const WindowState& state, int tile) {
    const TreemapPicture& picture = state.map.picture;
    if (tile <= 0 || static_cast<size_t>(tile) >= picture.tiles.size()) return -1;
    while (picture.tiles[static_cast<size_t>(tile)].depth > 1) tile = picture.tiles[static_cast<size_t>(tile)].parent;
    const TreemapEntry& entry = picture.entry(tile);
    const ScanSizeTree* tree = tree_of(state);
    if (tree == nullptr) return -1;
    const std::string name = entry.kind == ScanTreeEntry::Kind::folder ? tree->name(entry.folder) : entry.name;
    return row_named(state, entry.kind, name);
}

// The list selects the row of the map's selected tile.
void list_follows_map(WindowState& state, TListView& list) {
    const int row = row_of_tile(state, state.map.selected);
    if (row < 0) return;
    list.selected = row;
    list.keep_selection_visible();
}

// A tile's folder entered, as its row would be.
void enter_tile(WindowState& state, TListView& list, int tile) {
    const TreemapPicture& picture = state.map.picture;
    if (tile <= 0 || static_cast<size_t>(tile) >= picture.tiles.size()) return;
    const TreemapEntry& entry = picture.entry(tile);
    if (entry.kind == ScanTreeEntry::Kind::folder) show_folder(state, list, entry.folder, -1);
}

// Keys while the map beside the list has the focus: BackSpace and Alt+Up go
// up as in the list, Return enters the selected tile's folder, the arrows
// move between tiles and the list follows.
bool take_map_key(WindowState& state, TListView& list, KeySym keysym, unsigned modifiers) {
    if (keysym == tsl_key::kBackSpace || (keysym == tsl_key::kUp && (modifiers & Mod1Mask) != 0)) {
        show_parent(state, list);
        return true;
    }
    if (keysym == tsl_key::kReturn || keysym == tsl_key::kKeypadEnter) {
        enter_tile(state, list, state.map.selected);
        return true;
    }
    if (!map_pane_key(state, keysym, modifiers)) return false;
    list_follows_map(state, list);
    show_status(state);
    return true;
}

// The selected row's whole path in the status line when its cells show it
// only in part; otherwise the folder's status.
void show_selected_path(WindowState& state, TListView& list) {
    const int row = list.selected;
    if (!in_shown(state, row) || row >= static_cast<int>(list.rows.size())) return;
    if (map_shown(state)) map_select_path(state, path_of_row(state, row));
    fill_rows_between(state, list, row, 1);
    if (!list_row_shortened(list, row)) {
        show_status(state);
        return;
    }
    g_status_label->text = path_of_row(state, row);
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}

// The change column's width, taken from the names' when a comparison is loaded.
constexpr int kChangeWidth = 95;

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
        if (state.compare.older && list->columns.size() == kScanTreeColumnCount) {
            // A comparison is loaded: the names give room to the change.
            list->columns[static_cast<size_t>(ScanTreeColumn::name)].width -= kChangeWidth;
            list->add_column("Change", kChangeWidth);
            list->marked_color = changes_growth_color();
        }
        list->on_header_click = [&state, list](int column) { sort_by(state, *list, column); };
        list->on_activate = [&state, list](int row) { activate_row(state, *list, row); };
        list->on_select = [&state, list] { show_selected_path(state, *list); };
        show_folder(state, *list, shown_folder(state), -1);
    };
    view.draw = [list](WindowState& state, const LayoutBox& area) {
        const auto started = std::chrono::steady_clock::now();
        place_panes(state, *list, area);  // the map view may have taken the pane's place
        fill_shown_rows(state, *list);
        list->draw();
        if (map_shown(state)) map_pane_draw(state, shown_folder(state));
        if (g_opts.verbosity > 0) {
            XSync(g_display, False);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            std::fprintf(stderr, "browse: drawn in %.1f ms\n", ms);
        }
    };
    view.place = [list](WindowState& state, const LayoutBox& area) { place_panes(state, *list, area); };
    view.key = [list](WindowState& state, KeySym keysym, const char*, unsigned modifiers) {
        const bool map_focused = map_pane_widget()->has_focus && map_shown(state);
        if (keysym == kM && (list->has_focus || map_focused) && (modifiers & (ControlMask | Mod1Mask)) == 0) {
            state.map.hidden_in_browse = !state.map.hidden_in_browse;
            place_panes(state, *list, state.view.area);
            if (map_focused && !map_shown(state)) list->has_focus = true;
            show_status(state);
            return true;
        }
        if (map_focused) return take_map_key(state, *list, keysym, modifiers);
        return take_key(state, *list, keysym, modifiers);
    };
    view.press = [list](WindowState& state, const XButtonEvent& button) {
        if (map_shown(state) && map_pane_press(state, button)) {
            // The map takes the focus from every widget, the list included.
            keep_one_focus(state, list);
            list->has_focus = false;
            list_follows_map(state, *list);
            show_status(state);
            return true;
        }
        const bool taken = list->on_button_press(button.x, button.y, button.button);
        if (list->has_focus) map_pane_widget()->has_focus = false;
        return taken;
    };
    view.release = [list](WindowState&, const XButtonEvent& button) {
        return list->scroll_dragging && list->on_button_release(button.button);
    };
    view.motion = [list](WindowState& state, const XMotionEvent& motion) {
        if (list->scroll_dragging) return list->on_motion(motion.x, motion.y);
        if (!map_shown(state) || !map_pane_motion(state, motion)) return false;
        show_status(state);
        return true;
    };
    view.item_at = [list](const WindowState& state, int x, int y) {
        const int tile = map_shown(state) ? map_pane_tile_at(state, x, y) : -1;
        return tile >= 0 ? kMapItem + tile : list->row_at(x, y);
    };
    view.activate = [list](WindowState& state, int item) {
        if (item >= kMapItem)
            enter_tile(state, *list, item - kMapItem);
        else
            activate_row(state, *list, item);
    };
    view.selected_path = [list](const WindowState& state) { return path_of_row(state, list->selected); };
    view.status = [](const WindowState& state) {
        const std::string tile = map_shown(state) ? map_pane_status(state) : std::string();
        if (!tile.empty()) return tile;
        const ScanSizeTree* tree = tree_of(state);
        return tree != nullptr ? scan_tree_status(*tree, shown_folder(state)) : state.result.last.status;
    };
    view.go_to = [list](WindowState& state, const std::string& path) { return go_to(state, *list, path); };
    return view;
}
