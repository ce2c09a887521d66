// The ranked files of the last result, one row each.
#pragma once

#include "app/window_state.h"

WindowView files_view();
