// The ranked folders of the last result, one row each, as heapscout-report
// --dirs ranks them.
#pragma once

#include "app/window_state.h"

WindowView folders_view();
