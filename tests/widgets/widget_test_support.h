// Shared set-up for the widget tests: the rounded design switched on or off
// for one test, environment edits that work with both C runtimes, and pixel
// helpers for the drawing tests.
#pragma once

#include <cstdlib>
#include <string>

#include "tessel/draw/design.h"
#include "tests/support/scoped_env.h"

using tsltest::set_env;

// Puts the design record and TESSEL_ROUNDED into a known state and restores
// the record when the test ends. The record is process-wide, so every test
// that depends on the rounded look sets it explicitly.
class RoundedDesign {
public:
    explicit RoundedDesign(bool on, const char* rounded_env = nullptr) : saved_(xf::design_ref()) {
        xf::Design fresh;
        fresh.active = on;
        xf::design_ref() = fresh;
        set_env("TESSEL_ROUNDED", rounded_env);
    }
    ~RoundedDesign() {
        xf::design_ref() = saved_;
        set_env("TESSEL_ROUNDED", nullptr);
    }
    RoundedDesign(const RoundedDesign&) = delete;
    RoundedDesign& operator=(const RoundedDesign&) = delete;

private:
    xf::Design saved_;
};
