#include "tessel/harness/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tessel/draw/design.h"

namespace {

// How an argument names an option that takes a value.
enum class Naming { kOther, kBare, kWithValue };

Naming naming(const std::string& arg, const char* name) {
    const std::size_t length = std::strlen(name);
    if (arg == name) return Naming::kBare;
    if (arg.size() > length && arg.compare(0, length, name) == 0 && arg[length] == '=')
        return Naming::kWithValue;
    return Naming::kOther;
}

bool begins_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The walk over argv. A bare valued option takes the next argument whatever
// it looks like, because a file name may well begin with "-".
struct ArgCursor {
    int argc;
    const char* const* argv;
    int index;

    bool take_value(Naming how, const std::string& arg, std::string& value) {
        if (how == Naming::kWithValue) {
            value = arg.substr(arg.find('=') + 1);
            return true;
        }
        if (index + 1 < argc) {
            value = argv[++index];
            return true;
        }
        return false;
    }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one integer the way scanf's %d does (leading white space, a sign,
// digits), but saturates instead of overflowing: an enormous number must
// stay enormous and fail the range check rather than wrap into range.
bool scan_decimal(const char*& p, long long& value) {
    while (is_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!is_digit(*p)) return false;
    value = 0;
    for (; is_digit(*p); ++p) {
        if (value < 1000000000LL) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    return true;
}

// "WxH": two integers, a lower-case x between them and nothing after.
bool parse_geometry(const std::string& text, int& width, int& height) {
    const char* p = text.c_str();
    long long w = 0, h = 0;
    if (!scan_decimal(p, w) || *p++ != 'x' || !scan_decimal(p, h) || *p != '\0') return false;
    if (w < 200 || w > 7680 || h < 150 || h > 4320) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool parse_interval(const std::string& text, double& seconds) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !(value > 0)) return false;
    seconds = value;
    return true;
}

bool is_render_mode(const std::string& mode) {
    return mode == "immediate" || mode == "dirty" || mode == "retained" || mode == "prerender";
}

bool matches_app_option(const std::string& arg, const std::vector<std::string>& app_options) {
    for (const std::string& option : app_options) {
        if (!option.empty() && option.back() == '=') {
            if (begins_with(arg, option.c_str())) return true;
        } else if (arg == option) {
            return true;
        }
    }
    return false;
}

// Looks a theme name up for --theme or TESSEL_THEME. An unknown name is
// answered with the listing, so the user sees what would have been valid.
bool choose_theme(const char* name, TslOptions& out, std::string& err_text) {
    const TslTheme* theme = tsl_theme_find(name);
    out.theme = theme;
    if (theme == nullptr) {
        err_text += "error: unknown theme '";
        err_text += name;
        err_text += "'\n";
        err_text += tsl_theme_listing();
        return false;
    }
    tsl_theme_active_ref() = theme;
    return true;
}

void apply_render_mode(const TslOptions& options) {
    // Reading the accessor first lets TESSEL_RENDER_MODE initialise it, so
    // what is written here overrides the environment rather than racing it.
    int& mode = xf::render_mode_state();
    if (!options.render_mode.empty()) {
        if (options.render_mode == "prerender") {
            mode = xf::kRenderRetained;
            xf::prerender_state() = true;
        } else {
            mode = xf::render_mode_from_name(options.render_mode.c_str());
        }
    }
    if (options.prerender) {
        mode = xf::kRenderRetained;
        xf::prerender_state() = true;
    }
}

}  // namespace

std::string tsl_options_usage(const char* app, const char* app_text,
                              const std::vector<std::string>& log_columns) {
    std::string text = "usage: ";
    text += app != nullptr ? app : "";
    text += " [common options] [app options]\n";
    if (app_text != nullptr && app_text[0] != '\0') {
        text += app_text;
        text += "\n";
    }
    text +=
        "common options:\n"
        "  --help                 show this help and exit 0 (no GUI)\n"
        "  --version              print app name + version and exit 0\n"
        "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
        "  --theme=<name>         same; TESSEL_THEME env fallback, CLI wins\n"
        "  --geometry WxH         window size, 200x150..7680x4320\n"
        "  --fullscreen           fullscreen window\n"
        "  --screenshot FILE.png  capture own window after settle, then exit\n"
        "  --verbose / --quiet    log verbosity\n"
        "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
        "                         TESSEL_RENDER_MODE env fallback)\n"
        "  --prerender            retained + warm caches on first frame\n";
    if (!log_columns.empty()) {
        text += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
        for (const std::string& column : log_columns) {
            text += ",";
            text += column;
        }
        text += ")\n  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
    } else {
        text +=
            "  --logging/--interval   not supported by this app: one-shot file/content\n"
            "operation, no sampled state (see README)\n";
    }
    return text;
}

int tsl_options_parse_to(int argc, const char* const* argv, const char* app, const char* version,
                         const char* app_text, const std::vector<std::string>& app_options,
                         const std::vector<std::string>& log_columns, TslOptions& out,
                         std::string& out_text, std::string& err_text) {
    auto fail = [&](const std::string& message) {
        err_text += "error: " + message + "\n" + tsl_options_usage(app, app_text, log_columns);
        return 2;
    };
    bool theme_from_command_line = false;
    ArgCursor cursor{argc, argv, 1};
    for (; cursor.index < argc; ++cursor.index) {
        const std::string arg = argv[cursor.index] != nullptr ? argv[cursor.index] : "";
        std::string value;
        Naming how;
        if (arg == "--logic") {
            for (int i = cursor.index; i < argc; ++i) out.rest.emplace_back(argv[i] != nullptr ? argv[i] : "");
            break;
        } else if (arg == "--help" || arg == "-h") {
            out_text += tsl_options_usage(app, app_text, log_columns);
            return 1;
        } else if (arg == "--version") {
            out_text += std::string(app != nullptr ? app : "") + " " + (version != nullptr ? version : "") + "\n";
            return 1;
        } else if ((how = naming(arg, "--theme")) != Naming::kOther) {
            // A bare --theme followed by another option asks for the list;
            // a single-dash word after it is still taken as the name.
            const bool listing = how == Naming::kBare &&
                                 (cursor.index + 1 >= argc || argv[cursor.index + 1] == nullptr ||
                                  std::strncmp(argv[cursor.index + 1], "--", 2) == 0);
            if (listing) {
                out_text += tsl_theme_listing();
                return 1;
            }
            cursor.take_value(how, arg, value);
            if (!choose_theme(value.c_str(), out, err_text)) return 2;
            theme_from_command_line = true;
        } else if ((how = naming(arg, "--geometry")) != Naming::kOther) {
            if (!cursor.take_value(how, arg, value)) return fail("--geometry needs WxH");
            if (!parse_geometry(value, out.width, out.height))
                return fail("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)");
        } else if (arg == "--fullscreen") {
            out.fullscreen = true;
        } else if ((how = naming(arg, "--screenshot")) != Naming::kOther) {
            if (!cursor.take_value(how, arg, value) || value.empty()) return fail("--screenshot needs a file");
            out.screenshot = value;
        } else if (arg == "--verbose") {
            out.verbosity = 1;
        } else if (arg == "--quiet") {
            out.verbosity = -1;
        } else if ((how = naming(arg, "--logging")) != Naming::kOther) {
            if (log_columns.empty()) return fail("--logging not supported by this app");
            if (!cursor.take_value(how, arg, value) || value.empty()) return fail("--logging needs a file");
            out.logging = value;
        } else if ((how = naming(arg, "--interval")) != Naming::kOther) {
            if (log_columns.empty()) return fail("--interval not supported by this app (logging is N/A, see README)");
            if (!cursor.take_value(how, arg, value)) return fail("--interval needs seconds");
            if (!parse_interval(value, out.interval))
                return fail("invalid --interval '" + value + "' (must be a number > 0)");
        } else if (arg == "--prerender") {
            out.prerender = true;
        } else if ((how = naming(arg, "--render-mode")) != Naming::kOther) {
            if (!cursor.take_value(how, arg, value) || value.empty())
                return fail("--render-mode needs immediate|dirty|retained");
            if (!is_render_mode(value))
                return fail("invalid --render-mode '" + value + "' (want immediate|dirty|retained)");
            out.render_mode = value;
        } else if (begins_with(arg, "--")) {
            if (!matches_app_option(arg, app_options)) return fail("unknown option " + arg);
            out.rest.push_back(arg);
        } else {
            out.rest.push_back(arg);
        }
    }

    if (!theme_from_command_line) {
        const char* env_theme = std::getenv("TESSEL_THEME");
        if (env_theme != nullptr && env_theme[0] != '\0' && !choose_theme(env_theme, out, err_text)) return 2;
    }
    apply_render_mode(out);
    tsl_apply_design(out.theme);
    return 0;
}

int tsl_options_parse(int argc, const char* const* argv, const char* app, const char* version,
                      const char* app_text, const std::vector<std::string>& app_options,
                      const std::vector<std::string>& log_columns, TslOptions& out) {
    std::string out_text, err_text;
    const int result =
        tsl_options_parse_to(argc, argv, app, version, app_text, app_options, log_columns, out, out_text, err_text);
    if (!out_text.empty()) {
        std::fwrite(out_text.data(), 1, out_text.size(), stdout);
        std::fflush(stdout);
    }
    if (!err_text.empty()) {
        std::fwrite(err_text.data(), 1, err_text.size(), stderr);
        std::fflush(stderr);
    }
    return result;
}
