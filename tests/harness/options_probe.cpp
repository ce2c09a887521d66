// Runs the common command line as heapscout does and, when the tool would
// start, prints what the parse left behind as one JSON line: the options
// record and the process-wide state (active theme, render mode, prerender,
// design record). The end-to-end test reads it in a fresh process for each
// case, so environment variables read once per process are seen fresh.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessel/draw/design.h"
#include "tessel/harness/options.h"
#include "tessel/harness/themes.h"

namespace {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string json_theme(const TslTheme* theme) { return theme != nullptr ? json_string(theme->name) : "null"; }

std::string json_rgb(const Srgb& c) {
    return "[" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "]";
}

}  // namespace

int main(int argc, char** argv) {
    // TSL_PROBE_NO_LOG=1 plays a tool without app text that cannot log, the
    // only way to reach the "not supported" messages from a command line.
    const char* no_log = std::getenv("TSL_PROBE_NO_LOG");
    const bool can_log = no_log == nullptr || std::string(no_log) != "1";
    const std::vector<std::string> app_options;
    const std::vector<std::string> log_columns =
        can_log ? std::vector<std::string>{"root_fs_free_bytes", "root_fs_used_bytes"} : std::vector<std::string>{};
    TslOptions o;
    const int result = tsl_options_parse(argc, argv, can_log ? "heapscout" : "probe", "1.0.0",
                                         can_log ? "app options: none (GUI app; common options above)" : nullptr,
                                         app_options, log_columns, o);
    if (result != 0) return result;

    std::string rest = "[";
    for (std::size_t i = 0; i < o.rest.size(); ++i) rest += (i ? "," : "") + json_string(o.rest[i]);
    rest += "]";
    char interval[64];
    std::snprintf(interval, sizeof interval, "%.17g", o.interval);
    const xf::Design& d = xf::design_ref();
    const std::string line =
        "{\"theme\":" + json_theme(o.theme) + ",\"active_theme\":" + json_theme(tsl_theme_active_ref()) +
        ",\"width\":" + std::to_string(o.width) + ",\"height\":" + std::to_string(o.height) +
        ",\"fullscreen\":" + (o.fullscreen ? "true" : "false") + ",\"screenshot\":" + json_string(o.screenshot) +
        ",\"verbosity\":" + std::to_string(o.verbosity) + ",\"logging\":" + json_string(o.logging) +
        ",\"interval\":" + interval + ",\"render_mode\":" + json_string(o.render_mode) +
        ",\"prerender\":" + (o.prerender ? "true" : "false") + ",\"rest\":" + rest +
        ",\"mode_state\":" + std::to_string(xf::render_mode_state()) +
        ",\"prerender_state\":" + (xf::prerender_state() ? "true" : "false") +
        ",\"design_active\":" + (d.active ? "true" : "false") + ",\"accent\":" + json_rgb(d.accent) +
        ",\"accent_alt\":" + json_rgb(d.accent_alt) + ",\"shadow_rgb\":" + json_rgb(d.shadow_rgb) + "}\n";
    std::fputs(line.c_str(), stdout);
    return 0;
}
