// The types view: for each type its total size, file count and share of
// the tree, largest first, each with the colour its files have in the map,
// as heapscout-report --types lists them.
#pragma once

#include "app/window_state.h"

WindowView types_view();
