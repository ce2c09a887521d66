// The browse view: the last result's tree walked down by size, one folder's
// children at a time, with a share bar for each.
#pragma once

#include "app/window_state.h"

WindowView browse_view();
