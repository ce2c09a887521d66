// Helpers shared by the drawing tests: environment edits that work with both
// C runtimes, and the shared window of the test display with pixel read-back.
#pragma once

#include "tests/support/pixel_window.h"
#include "tests/support/scoped_env.h"

namespace drawtest {

using tsltest::ScopedEnv;
using tsltest::set_env;
using TestWindow = tsltest::PixelWindow;

inline unsigned long rgb(int r, int g, int b) {
    return (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) | static_cast<unsigned long>(b);
}

}  // namespace drawtest
