// The views of the last result in the list's place, and the switch between
// them (window_state.h tells how a view plugs in).
#pragma once

#include <string>
#include <vector>

#include "app/window_state.h"

// Every view, in the order the switch goes through them.
std::vector<WindowView> window_views();

// The names --view takes, in that order; the views' own names.
const char* const kWindowViewNames[] = {"files", "folders", "browse", "map", "types"};

// The views into the state, once the widgets exist; `first` names the one
// shown first (--view; --dirs: the folders).
void attach_views(WindowState& state, const std::string& first);

// The current view from its start with the last result, the switch naming
// the next view, and the status line.
void show_view(WindowState& state);

// The switch: the next view, without a new scan.
void show_next_view(WindowState& state);

// The status line of the last result for the current view.
void show_status(WindowState& state);
