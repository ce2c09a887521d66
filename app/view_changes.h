// The changes view (with --compare): the files whose size changed most since
// the older saved scan, as heapscout-report --compare lists them: the
// change, the size then and now, the file and its folder; sortable by each
// column, the files that grew in the theme's warning colour. A comparison
// against a live scan acts on the live side only: this view offers no delete.
#pragma once

#include "app/window_state.h"

WindowView changes_view();

// The colour of what grew, in this view and in the browse view's change
// column: the theme's warning colour, or a red that reads on the built-in
// light list.
Srgb changes_growth_color();
