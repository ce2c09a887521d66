// Helpers shared by the harness tests: the expected texts kept beside the
// tests, and environment variables set for the length of one case.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessel/draw/design.h"
#include "tessel/harness/themes.h"
#include "tests/support/scoped_env.h"

inline std::string read_expected(const char* name) {
    std::string path = std::string(TSL_HARNESS_EXPECTED_DIR) + "/" + name;
#ifdef _WIN32
    // The tests run under wine, where the Linux root is drive Z:.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Windows' C runtime cannot hold an empty variable: setting "" removes it.
constexpr bool kEnvCanBeEmpty =
#ifdef _WIN32
    false;
#else
    true;
#endif

using tsltest::ScopedEnv;
using tsltest::set_env;

// The process-wide state the parser and the themes write, back to start-up values.
inline void reset_process_state() {
    xf::design_ref() = xf::Design{};
    xf::render_mode_state() = xf::kRenderRetained;
    xf::prerender_state() = false;
    tsl_theme_active_ref() = nullptr;
}
