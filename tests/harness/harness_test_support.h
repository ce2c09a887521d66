// Helpers shared by the harness tests: the expected texts kept beside the
// tests, and environment variables set for the length of one case.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessel/draw/design.h"
#include "tessel/harness/themes.h"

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

inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

// Sets (or, with null, removes) one variable and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        set_env(name, value);
    }
    ~ScopedEnv() { set_env(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// The process-wide state the parser and the themes write, back to start-up values.
inline void reset_process_state() {
    xf::design_ref() = xf::Design{};
    xf::render_mode_state() = xf::kRenderRetained;
    xf::prerender_state() = false;
    tsl_theme_active_ref() = nullptr;
}
