// The map view: the treemap of a folder of the last result's tree in the
// list's place. Moving the pointer over a tile tells its path, size and
// share in the status line; a click selects it, a double click (or Return)
// enters a folder, BackSpace and Alt+Up go up, and while the map has the
// focus the arrows move from tile to tile.
#pragma once

#include <string>

#include "app/window_state.h"

WindowView map_view();

// The whole path of the selected tile, empty when none is: what Ctrl+C
// copies, and what another view (the list beside the map, the trash) asks
// the map for.
std::string map_selected_path(const WindowState& state);
// Selects the tile that shows path (a folder or a kept file of the folder
// shown); false, and no tile selected, when none does.
bool map_select_path(WindowState& state, const std::string& path);

// The map as a pane of another view: the browse view shows it beside or
// below its list, on the same state (WindowState::map) and widget.
TslWidget* map_pane_widget();
// Where the pane lies at the window's size.
void map_pane_place(WindowState& state, const LayoutBox& area);
// Draws the map of folder in the pane, laid out anew only when the folder,
// the pane's size or the tree's data changed.
void map_pane_draw(WindowState& state, ScanFolderId folder);
int map_pane_tile_at(const WindowState& state, int x, int y);
// A press of the first button on a tile selects it and gives the pane the
// focus; false elsewhere.
bool map_pane_press(WindowState& state, const XButtonEvent& button);
// Whether the tile under the pointer changed.
bool map_pane_motion(WindowState& state, const XMotionEvent& motion);
// BackSpace, Alt+Up, and with the focus the arrows and Return, as in the map view.
bool map_pane_key(WindowState& state, KeySym keysym, unsigned modifiers);
// The status line of the tile under the pointer; empty for none (the
// selected tile's row tells it in the list).
std::string map_pane_status(const WindowState& state);
std::string map_pane_tile_path(const WindowState& state, int tile);

// Puts a picture of 0x00RRGGBB pixels at area's top-left corner of the
// window with XPutImage, the same in both builds: the map's and the types
// legend's kept pixels.
void map_put_pixels(const TreemapPixels& pixels, const LayoutBox& area);
