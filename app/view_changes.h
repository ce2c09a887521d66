// The changes view (with --compare): the files whose size changed most since
// the older saved scan, as heapscout-report --compare lists them: the
// change, the size then and now, the file and its folder; sortable by each
// column, the files that grew in the theme's warning colour. A comparison
// against a live scan acts on the live side only: this view offers no delete.
#pragma once

#include "app/window_state.h"

WindowView changes_view();
