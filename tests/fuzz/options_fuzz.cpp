// Fuzzes the common command line: any argument vector, with or without log
// columns and tool options, with TESSEL_THEME and TESSEL_ROUNDED set or not.
// Besides crashes, hangs and leaks, which the sanitizers and libFuzzer catch,
// it checks what every parse must promise: a result of 0, 1 or 2, the texts
// that go with that result, and an options record within its ranges.
//
// Input layout: one selector byte, then the arguments separated by NUL bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessel/draw/design.h"
#include "tessel/harness/options.h"
#include "tessel/harness/themes.h"

namespace {

enum Selector : std::uint8_t {
    kNoLogColumns = 1,    // the tool cannot log
    kAppOptions = 2,      // the tool has options of its own
    kThemeFromEnv = 4,    // the first argument becomes TESSEL_THEME
    kRoundedOff = 8,      // TESSEL_ROUNDED=off
    kGeometryOracle = 16, // the whole rest is one --geometry value, checked against sscanf
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "options_fuzz: %s\n", what);
    std::abort();
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_catalogue_row(const TslTheme* theme) {
    for (const TslTheme& row : kTslThemes) {
        if (theme == &row) return true;
    }
    return false;
}

// What "%dx%d%c" makes of the value, for values whose digit runs are short
// enough that sscanf cannot overflow. Returns false when the oracle does not apply.
bool sscanf_accepts(const std::string& value, bool& accepted) {
    int run = 0;
    for (char c : value) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 8) return false;
    }
    int w = 0, h = 0;
    char extra = 0;
    accepted = std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &extra) == 2 && w >= 200 && w <= 7680 && h >= 150 &&
               h <= 4320;
    return true;
}

void reset_state() {
    xf::design_ref() = xf::Design{};
    xf::render_mode_state() = xf::kRenderRetained;
    xf::prerender_state() = false;
    tsl_theme_active_ref() = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    std::vector<std::string> words;
    if (selector & kGeometryOracle) {
        words = {"--geometry", std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
        if (words[1].find('\0') != std::string::npos) return 0;
    } else {
        std::string word;
        for (std::size_t i = 1; i < size; ++i) {
            if (data[i] == 0) {
                words.push_back(word);
                word.clear();
            } else {
                word += static_cast<char>(data[i]);
            }
        }
        if (size > 1) words.push_back(word);
    }
    if (words.size() > 64) return 0;

    std::string env_theme;
    if ((selector & kThemeFromEnv) && !(selector & kGeometryOracle) && !words.empty()) {
        env_theme = words.front();
        words.erase(words.begin());
        setenv("TESSEL_THEME", env_theme.c_str(), 1);
    } else {
        unsetenv("TESSEL_THEME");
    }
    if (selector & kRoundedOff) setenv("TESSEL_ROUNDED", "off", 1);
    else unsetenv("TESSEL_ROUNDED");

    const std::vector<std::string> log_columns =
        (selector & kNoLogColumns) ? std::vector<std::string>{}
                                   : std::vector<std::string>{"root_fs_free_bytes", "root_fs_used_bytes"};
    const std::vector<std::string> app_options =
        (selector & kAppOptions) ? std::vector<std::string>{"--depth=", "--dry-run"} : std::vector<std::string>{};
    const char* app_text = (selector & kNoLogColumns) ? nullptr : "app options: none (GUI app; common options above)";

    std::vector<const char*> argv = {"heapscout"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);

    reset_state();
    TslOptions o;
    std::string out_text, err_text;
    const int result = tsl_options_parse_to(static_cast<int>(argv.size() - 1), argv.data(), "heapscout", "1.0.0",
                                            app_text, app_options, log_columns, o, out_text, err_text);
    const std::string usage = tsl_options_usage("heapscout", app_text, log_columns);
    const std::string listing = tsl_theme_listing();

    switch (result) {
        case 0:
            if (!out_text.empty() || !err_text.empty()) fail("a parse that starts the tool printed something");
            if (o.theme != nullptr && !is_catalogue_row(o.theme)) fail("theme outside the catalogue");
            if (o.theme != tsl_theme_active_ref()) fail("active theme differs from the options' theme");
            if ((o.width == 0) != (o.height == 0)) fail("half a geometry");
            if (o.width != 0 && (o.width < 200 || o.width > 7680 || o.height < 150 || o.height > 4320))
                fail("geometry out of range");
            if (!(o.interval > 0)) fail("interval not positive");
            if (!o.render_mode.empty() && o.render_mode != "immediate" && o.render_mode != "dirty" &&
                o.render_mode != "retained" && o.render_mode != "prerender")
                fail("unknown render mode stored");
            if (xf::render_mode_state() < 0 || xf::render_mode_state() > 2) fail("render mode out of range");
            if (xf::design_ref().active != (o.theme != nullptr && !(selector & kRoundedOff)))
                fail("design switch does not follow the theme");
            if (o.rest.size() > words.size()) fail("more rest than arguments");
            if (!log_columns.empty() || (o.logging.empty() && o.interval == 5.0)) break;
            fail("logging options taken by a tool that cannot log");
        case 1:
            if (out_text.empty() || !err_text.empty()) fail("an answered request must print on stdout only");
            if (out_text != usage && out_text != listing && out_text != "heapscout 1.0.0\n")
                fail("an answer that is neither help, version nor listing");
            break;
        case 2:
            if (!out_text.empty() || err_text.compare(0, 7, "error: ") != 0) fail("an error must go to stderr");
            if (!ends_with(err_text, usage) && !ends_with(err_text, listing)) fail("error without usage or listing");
            break;
        default:
            fail("result other than 0, 1 or 2");
    }

    bool accepted = false;
    if ((selector & kGeometryOracle) && sscanf_accepts(words[1], accepted) && accepted != (result == 0))
        fail("--geometry disagrees with \"%dx%d%c\"");
    return 0;
}
