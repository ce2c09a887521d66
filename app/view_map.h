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
