// The map view (view_map.h). The map is laid out and drawn into its pixel
// buffer only when the folder, the map's size or the tree's data change;
// every repaint after that puts the kept pixels with XPutImage, so that a
// repaint costs what the list's does and progress ticks and exposures lay
// out nothing.
#include "app/view_map.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/window_views.h"
#include "tslx.h"

namespace {

// The map's widget: it has no drawing of its own, only the rectangle and
// the keyboard focus the window's routing needs of a view.
TslWidget* map_widget() {
    // Built on the first call, so the display, window and graphics context must be set by then.
    // Later calls return the same widget, which stays owned here; callers must not delete it.
    static std::unique_ptr<TslWidget> widget;
    if (!widget) widget.reset(new TslWidget(g_display, TSLXDefaultScreen(g_display), g_window, g_gc, g_styles, 0, 0, 0,
                                            0, "map", ""));
    return widget.get();
}

// A borrowed pointer, null while the result has no tree. Its address also serves to tell whether
// the kept picture belongs to the current tree.
const ScanSizeTree* tree_of(const WindowState& state) { return state.result.last.tree.get(); }

// The folder the map shows: the chosen one while the tree still has it,
// else the root.
ScanFolderId shown_folder(const WindowState& state) {
    const ScanSizeTree* tree = tree_of(state);
    const ScanFolderId folder = state.map.folder;
    // The range test must come before tree->folder(folder): with 5 folders a kept id of 7, left
    // from a larger tree, falls back to 0 and is never looked up.
    if (tree == nullptr || folder == kNoFolder || folder >= tree->folder_count() || tree->folder(folder).removed)
        return 0;
    return folder;
}

// The right and bottom edges are outside: with x 10 and width 100, 10 to 109 are in and 110 is
// not.
bool inside(const LayoutBox& area, int x, int y) {
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

// 1. The layout and the pixels, anew only when what they show changed. The
//    selected tile stays selected by its path.
void refresh(WindowState& state, const LayoutBox& area) {
    WindowState::Map& map = state.map;
    const ScanSizeTree* tree = tree_of(state);
    // Without a tree the picture goes too, along with the tile numbers that pointed into it.
    if (tree == nullptr) {
        map.picture = TreemapPicture();
        map.tree = nullptr;
        map.selected = map.hovered = -1;
        return;
    }
    const ScanFolderId folder = shown_folder(state);
    const ScanFolder& root = tree->folder(tree->root());
    // All that decides the picture's reuse. The address alone would miss a tree changed in place,
    // which the root's measure and file count reveal. A null map.tree, as enter leaves it, forces
    // a new layout.
    if (map.tree == tree && map.picture.folder == folder && map.picture.pixels.width == area.width &&
        map.picture.pixels.height == area.height && map.measure == tree->measure(root) && map.files == root.files)
        return;
    // Must be read before the picture is replaced, as the selected number counts tiles of the old
    // one. For another tree the selection is dropped.
    const std::string selected = map.tree == tree ? map_selected_path(state) : std::string();
    const bool plain = treemap_plain_design(std::getenv("TESSEL_ROUNDED"));
    map.picture = treemap_picture(*tree, folder, area.width, area.height, treemap_style(g_theme, plain),
                                  treemap_types_by_size(state.result.last.types));
    map.tree = tree;
    map.measure = tree->measure(root);
    map.files = root.files;
    // The old number may be a different tile in the new layout; the next pointer motion sets it
    // again.
    map.hovered = -1;
    map.selected = selected.empty() ? -1 : treemap_tile_of(*tree, map.picture, selected);
}

// 2. The kept pixels onto the window, and the selected tile outlined.
void put_map(const WindowState& state, const LayoutBox& area) {
    map_put_pixels(state.map.picture.pixels, area);
    const int selected = state.map.selected;
    if (selected < 0) return;
    // Tile rectangles count from the map's own corner, so the area's position is added when
    // drawing.
    const TreemapRect& r = state.map.picture.tiles[static_cast<size_t>(selected)].rect;
    const TslColor accent = g_theme != nullptr ? g_theme->accent : TslColor{0x20, 0x60, 0xe0};
    // The outline has the accent colour while the map has the keyboard focus, otherwise the text
    // colour.
    const TslColor ink = map_widget()->has_focus ? accent : (g_theme != nullptr ? g_theme->fg : TslColor{0, 0, 0});
    XSetForeground(g_display, g_gc, tsl_widget_pixel(*map_widget(), Srgb{ink.r, ink.g, ink.b}));
    // Two nested outlines, each one pixel wide. XDrawRectangle covers one pixel more than the
    // width it is given, hence the - 1: a tile 10 wide passes 9, then 7. A tile 3 wide gets only
    // the outer one and a tile 1 wide none, which also keeps the unsigned sizes from going below
    // zero.
    for (int inset = 0; inset < 2 && r.width() > 2 * inset + 1 && r.height() > 2 * inset + 1; ++inset)
        XDrawRectangle(g_display, g_window, g_gc, area.x + r.x0 + inset, area.y + r.y0 + inset,
                       static_cast<unsigned>(r.width() - 1 - 2 * inset), static_cast<unsigned>(r.height() - 1 - 2 * inset));
}

// 3. Where the map goes: into a folder, or up to the folder holding it.
void enter(WindowState& state, ScanFolderId folder) {
    state.map.folder = folder;
    // Tile numbers belong to one layout, so none may be carried into the next folder's.
    state.map.selected = state.map.hovered = -1;
    state.map.tree = nullptr;  // laid out at the next draw
    show_status(state);
}

// Returns false at the root or without a tree, so the key counts as not handled. Otherwise the
// folder just left ends up selected in its parent's map.
bool go_up(WindowState& state) {
    const ScanSizeTree* tree = tree_of(state);
    const ScanFolderId folder = shown_folder(state);
    if (tree == nullptr || folder == tree->root()) return false;
    const std::string came_from = tree->path(folder);
    enter(state, tree->folder(folder).parent);
    // Laid out now and not at the next draw, because map_select_path searches the picture, which
    // must already be the parent's.
    refresh(state, state.map.area);
    map_select_path(state, came_from);
    // Told again, since enter updated the status before there was a selection.
    show_status(state);
    return true;
}

void activate(WindowState& state, int tile) {
    const TreemapPicture& picture = state.map.picture;
    // Turns away -1 (nothing selected), tile 0 and numbers past the end.
    if (tile <= 0 || static_cast<size_t>(tile) >= picture.tiles.size()) return;
    const TreemapEntry& entry = picture.entry(tile);
    if (entry.kind == ScanTreeEntry::Kind::folder) enter(state, entry.folder);
}

// Takes window coordinates and tests them against the area last stored by map_pane_place: with the
// area at x 100, a pointer at 130 hits 30 in the map. Gives -1 outside it.
int tile_at(const WindowState& state, int x, int y) {
    const LayoutBox& area = state.map.area;
    if (!inside(area, x, y) || state.map.picture.tiles.empty()) return -1;
    return treemap_hit(state.map.picture.tiles, x - area.x, y - area.y);
}

bool key(WindowState& state, KeySym keysym, unsigned modifiers) {
    const bool alt = (modifiers & Mod1Mask) != 0;
    // Going up comes before the focus test, so it works without the map having the focus; the keys
    // below need both focus and tiles.
    if (keysym == tsl_key::kBackSpace || (alt && keysym == tsl_key::kUp)) return go_up(state);
    if (!map_widget()->has_focus || state.map.picture.tiles.empty()) return false;
    int& selected = state.map.selected;
    // With nothing selected, an arrow key picks this tile and does not move yet.
    const int first = treemap_innermost(state.map.picture, 0);
    switch (keysym) {
        case tsl_key::kLeft: selected = selected < 0 ? first : treemap_neighbour(state.map.picture, selected, -1, 0); break;
        case tsl_key::kRight: selected = selected < 0 ? first : treemap_neighbour(state.map.picture, selected, 1, 0); break;
        case tsl_key::kUp: selected = selected < 0 ? first : treemap_neighbour(state.map.picture, selected, 0, -1); break;
        case tsl_key::kDown: selected = selected < 0 ? first : treemap_neighbour(state.map.picture, selected, 0, 1); break;
        // Counts as handled even if the tile is no folder and nothing opens. Entering a folder
        // updates the status itself.
        case tsl_key::kReturn:
        case tsl_key::kKeypadEnter: activate(state, selected); return true;
        default: return false;
    }
    show_status(state);
    return true;
}

}  // namespace

bool map_pane_key(WindowState& state, KeySym keysym, unsigned modifiers) { return key(state, keysym, modifiers); }

namespace {

std::string status_of(const WindowState& state) {
    const ScanSizeTree* tree = tree_of(state);
    // The tile under the pointer takes precedence over the selected one.
    const int tile = state.map.hovered >= 0 ? state.map.hovered : state.map.selected;
    // While map.tree differs, as between enter and the next layout, tile numbers cannot be matched
    // to this tree, so the scan's status is given.
    if (tree == nullptr || tile < 0 || state.map.tree != tree) return scan_status_of(state.result.last, ScanListing::files);
    return treemap_tile_status(*tree, state.map.picture, tile);
}

}  // namespace

std::string map_selected_path(const WindowState& state) {
    const ScanSizeTree* tree = tree_of(state);
    if (tree == nullptr || state.map.selected < 0 || state.map.tree != tree) return std::string();
    return treemap_tile_path(*tree, state.map.picture, state.map.selected);
}

// Replaces the selection even when it returns false. The picture must already be laid out for the
// current tree, so refresh comes first.
bool map_select_path(WindowState& state, const std::string& path) {
    const ScanSizeTree* tree = tree_of(state);
    state.map.selected = tree == nullptr ? -1 : treemap_tile_of(*tree, state.map.picture, path);
    return state.map.selected >= 0;
}

void map_put_pixels(const TreemapPixels& pixels, const LayoutBox& area) {
    if (pixels.width <= 0 || pixels.height <= 0) return;
    const int screen = TSLXDefaultScreen(g_display);
    // XCreateImage only points at the pixels and copies nothing. Each row is width * 4 bytes, 1200
    // for a width of 300; the const_cast serves Xlib's signature, as XPutImage only reads.
    XImage* image = XCreateImage(g_display, TSLXDefaultVisual(g_display, screen),
                                 static_cast<unsigned>(TSLXDefaultDepth(g_display, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels.pixels.data())),
                                 static_cast<unsigned>(pixels.width), static_cast<unsigned>(pixels.height), 32,
                                 pixels.width * 4);
    if (image == nullptr) return;
    // The buffer holds 32 bits a pixel, so on a display with another pixel size nothing is put.
    if (image->bits_per_pixel == 32) {
        image->byte_order = LSBFirst;
        XPutImage(g_display, g_window, g_gc, image, 0, 0, area.x, area.y, static_cast<unsigned>(pixels.width),
                  static_cast<unsigned>(pixels.height));
    }
    // XDestroyImage would otherwise free this memory, which pixels owns.
    image->data = nullptr;  // the pixels stay the caller's
    XDestroyImage(image);
}

TslWidget* map_pane_widget() { return map_widget(); }

// The stored area is what hit tests, map_pane_draw and go_up work with, so placing must come
// before them.
void map_pane_place(WindowState& state, const LayoutBox& area) {
    state.map.area = area;
    map_widget()->set_geometry(area.x, area.y, area.width, area.height);
}

void map_pane_draw(WindowState& state, ScanFolderId folder) {
    // The caller decides the folder here. A different one clears the tile numbers, and refresh
    // then sees that the picture shows another folder.
    if (state.map.folder != folder) {
        state.map.folder = folder;
        state.map.selected = state.map.hovered = -1;
    }
    refresh(state, state.map.area);
    put_map(state, state.map.area);
}

int map_pane_tile_at(const WindowState& state, int x, int y) { return tile_at(state, x, y); }

bool map_pane_press(WindowState& state, const XButtonEvent& button) {
    const int tile = tile_at(state, button.x, button.y);
    // Only the left button on a tile is taken, and it gives the map the focus its arrow keys need.
    // The status line is left to the caller.
    if (button.button != Button1 || tile < 0) return false;
    map_widget()->has_focus = true;
    state.map.selected = tile;
    return true;
}

bool map_pane_motion(WindowState& state, const XMotionEvent& motion) {
    const int tile = tile_at(state, motion.x, motion.y);
    // True only when the tile under the pointer changed, so moving within a tile costs no update.
    // Leaving the map changes it to -1, which counts.
    if (tile == state.map.hovered) return false;
    state.map.hovered = tile;
    return true;
}

// Unlike status_of, this tells of the hovered tile alone and is empty without one, so the caller
// can put its own text.
std::string map_pane_status(const WindowState& state) {
    const ScanSizeTree* tree = tree_of(state);
    const int tile = state.map.hovered;
    if (tree == nullptr || tile < 0 || state.map.tree != tree) return std::string();
    return treemap_tile_status(*tree, state.map.picture, tile);
}

std::string map_pane_tile_path(const WindowState& state, int tile) {
    const ScanSizeTree* tree = tree_of(state);
    // The number comes from the caller, so it is checked against the tile count as well.
    if (tree == nullptr || tile < 0 || state.map.tree != tree ||
        static_cast<size_t>(tile) >= state.map.picture.tiles.size())
        return std::string();
    return treemap_tile_path(*tree, state.map.picture, tile);
}

WindowView map_view() {
    WindowView view;
    view.name = "map";
    view.listing = ScanListing::files;
    view.widget = map_widget();
    // kNoFolder makes shown_folder choose the root. The picture is kept, so refresh can reuse it
    // if it still fits.
    view.show = [](WindowState& state) {
        state.map.folder = kNoFolder;
        state.map.selected = state.map.hovered = -1;
    };
    view.place = [](WindowState& state, const LayoutBox& area) { map_pane_place(state, area); };
    view.draw = [](WindowState& state, const LayoutBox& area) {
        map_pane_place(state, area);  // the browse view may have drawn it elsewhere
        refresh(state, area);
        put_map(state, area);
    };
    view.key = [](WindowState& state, KeySym keysym, const char*, unsigned modifiers) {
        return key(state, keysym, modifiers);
    };
    view.press = [](WindowState& state, const XButtonEvent& button) {
        if (!map_pane_press(state, button)) return false;
        show_status(state);
        return true;
    };
    view.motion = [](WindowState& state, const XMotionEvent& motion) {
        if (!map_pane_motion(state, motion)) return false;
        show_status(state);
        return true;
    };
    view.item_at = [](const WindowState& state, int x, int y) { return tile_at(state, x, y); };
    view.activate = [](WindowState& state, int tile) { activate(state, tile); };
    view.selected_path = [](const WindowState& state) { return map_selected_path(state); };
    view.status = [](const WindowState& state) { return status_of(state); };
    return view;
}
