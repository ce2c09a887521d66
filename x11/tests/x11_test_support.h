// The test support's windows and pixel reads (tests/support/pixel_window.h)
// under the names the display-layer tests use.
#pragma once

#include "tests/support/pixel_window.h"

namespace x11test {

constexpr unsigned long kBackground = 0xFFFFFF;
using tsltest::kWindowX;
using tsltest::kWindowY;
using tsltest::make_window;
using tsltest::pixel_at;
using tsltest::Pixels;
using tsltest::read_pixels;

}  // namespace x11test
