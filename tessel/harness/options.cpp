#include "tessel/harness/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tessel/draw/design.h"

namespace {

// How an argument names an option.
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

// One parse: the walk over argv, what the tool handed in, and what the
// options write.
struct Parse {
    int argc;
    const char* const* argv;
    int index;  // the argument being read
    const char* app;
    const char* version;
    const char* app_text;
    const std::vector<std::string>& app_options;
    const std::vector<std::string>& log_columns;
    TslOptions& out;
    std::string& out_text;
    std::string& err_text;
    bool theme_from_command_line = false;

    std::string arg(int i) const { return argv[i] != nullptr ? argv[i] : ""; }
};

// What the parse does after one argument.
enum class Step { kNext, kEndOfOptions, kAnswered, kError };

Step fail(Parse& p, const std::string& message) {
    p.err_text += "error: " + message + "\n" + tsl_options_usage(p.app, p.app_text, p.log_columns);
    return Step::kError;
}

// What an option takes after its name.
enum class Takes {
    kNothing,   // a flag: only the bare name matches
    kValue,     // "NAME VALUE" or "NAME=VALUE"
    kNonEmpty,  // the same, an empty value counting as missing
    kOptional,  // a value unless the bare name is last or followed by a "--" option
};

// The option's work once its value, if any, is known; null when an optional
// value was absent, and for flags.
using Handler = Step (*)(Parse& p, const std::string* value);

Step keep_the_rest(Parse& p, const std::string*) {
    for (int i = p.index; i < p.argc; ++i) p.out.rest.push_back(p.arg(i));
    return Step::kEndOfOptions;
}

Step print_help(Parse& p, const std::string*) {
    p.out_text += tsl_options_usage(p.app, p.app_text, p.log_columns);
    return Step::kAnswered;
}

Step print_version(Parse& p, const std::string*) {
    p.out_text += std::string(p.app != nullptr ? p.app : "") + " " + (p.version != nullptr ? p.version : "") + "\n";
    return Step::kAnswered;
}

// A bare --theme followed by another option asks for the list; a
// single-dash word after it is still taken as the name.
Step set_theme(Parse& p, const std::string* name) {
    if (name == nullptr) {
        p.out_text += tsl_theme_listing();
        return Step::kAnswered;
    }
    if (!choose_theme(name->c_str(), p.out, p.err_text)) return Step::kError;
    p.theme_from_command_line = true;
    return Step::kNext;
}

Step set_geometry(Parse& p, const std::string* text) {
    if (!parse_geometry(*text, p.out.width, p.out.height))
        return fail(p, "invalid --geometry '" + *text + "' (want WxH, 200x150..7680x4320)");
    return Step::kNext;
}

Step set_interval(Parse& p, const std::string* text) {
    if (!parse_interval(*text, p.out.interval))
        return fail(p, "invalid --interval '" + *text + "' (must be a number > 0)");
    return Step::kNext;
}

Step set_render_mode(Parse& p, const std::string* mode) {
    if (!is_render_mode(*mode))
        return fail(p, "invalid --render-mode '" + *mode + "' (want immediate|dirty|retained)");
    p.out.render_mode = *mode;
    return Step::kNext;
}

Step set_fullscreen(Parse& p, const std::string*) { p.out.fullscreen = true; return Step::kNext; }
Step set_screenshot(Parse& p, const std::string* file) { p.out.screenshot = *file; return Step::kNext; }
Step set_verbose(Parse& p, const std::string*) { p.out.verbosity = 1; return Step::kNext; }
Step set_quiet(Parse& p, const std::string*) { p.out.verbosity = -1; return Step::kNext; }
Step set_logging(Parse& p, const std::string* file) { p.out.logging = *file; return Step::kNext; }
Step set_prerender(Parse& p, const std::string*) { p.out.prerender = true; return Step::kNext; }

struct OptionRow {
    const char* name;
    const char* alias;        // a second spelling, or null
    Takes takes;
    const char* needs;        // what the error for a missing value says it needs
    const char* unsupported;  // the error after the name for a tool without CSV columns; null: always accepted
    Handler handle;
};

const char kNoLogging[] = "not supported by this app";
const char kNoInterval[] = "not supported by this app (logging is N/A, see README)";

// clang-format off
const OptionRow kOptions[] = {
    // name           alias    takes             needs                       unsupported  handle
    {"--logic",       nullptr, Takes::kNothing,  nullptr,                    nullptr,     keep_the_rest},
    {"--",            nullptr, Takes::kNothing,  nullptr,                    nullptr,     keep_the_rest},
    {"--help",        "-h",    Takes::kNothing,  nullptr,                    nullptr,     print_help},
    {"--version",     nullptr, Takes::kNothing,  nullptr,                    nullptr,     print_version},
    {"--theme",       nullptr, Takes::kOptional, nullptr,                    nullptr,     set_theme},
    {"--geometry",    nullptr, Takes::kValue,    "WxH",                      nullptr,     set_geometry},
    {"--fullscreen",  nullptr, Takes::kNothing,  nullptr,                    nullptr,     set_fullscreen},
    {"--screenshot",  nullptr, Takes::kNonEmpty, "a file",                   nullptr,     set_screenshot},
    {"--verbose",     nullptr, Takes::kNothing,  nullptr,                    nullptr,     set_verbose},
    {"--quiet",       nullptr, Takes::kNothing,  nullptr,                    nullptr,     set_quiet},
    {"--logging",     nullptr, Takes::kNonEmpty, "a file",                   kNoLogging,  set_logging},
    {"--interval",    nullptr, Takes::kValue,    "seconds",                  kNoInterval, set_interval},
    {"--prerender",   nullptr, Takes::kNothing,  nullptr,                    nullptr,     set_prerender},
    {"--render-mode", nullptr, Takes::kNonEmpty, "immediate|dirty|retained", nullptr,     set_render_mode},
};
// clang-format on

// How an argument names a row: flags and aliases only by their bare name,
// options with a value also as "NAME=VALUE".
Naming naming_of(const OptionRow& row, const std::string& arg) {
    if (row.alias != nullptr && arg == row.alias) return Naming::kBare;
    if (row.takes == Takes::kNothing) return arg == row.name ? Naming::kBare : Naming::kOther;
    return naming(arg, row.name);
}

const OptionRow* find_option(const std::string& arg, Naming& how) {
    for (const OptionRow& row : kOptions) {
        how = naming_of(row, arg);
        if (how != Naming::kOther) return &row;
    }
    return nullptr;
}

// A bare option takes the next argument whatever it looks like, because a
// file name may well begin with "-"; only an optional value gives way to a
// following "--" option.
bool take_value(Parse& p, Takes takes, Naming how, const std::string& arg, std::string& value) {
    if (how == Naming::kWithValue) {
        value = arg.substr(arg.find('=') + 1);
        return true;
    }
    if (p.index + 1 >= p.argc) return false;
    if (takes == Takes::kOptional && (p.argv[p.index + 1] == nullptr || begins_with(p.argv[p.index + 1], "--")))
        return false;
    value = p.arg(++p.index);
    return true;
}

// Words and the tool's own options go to the tool; any other "--" option is
// an error.
Step keep_for_the_tool(Parse& p, const std::string& arg) {
    if (begins_with(arg, "--") && !matches_app_option(arg, p.app_options)) return fail(p, "unknown option " + arg);
    p.out.rest.push_back(arg);
    return Step::kNext;
}

Step parse_argument(Parse& p) {
    const std::string arg = p.arg(p.index);
    Naming how = Naming::kOther;
    const OptionRow* row = find_option(arg, how);
    if (row == nullptr) return keep_for_the_tool(p, arg);
    if (row->unsupported != nullptr && p.log_columns.empty())
        return fail(p, std::string(row->name) + " " + row->unsupported);
    if (row->takes == Takes::kNothing) return row->handle(p, nullptr);
    std::string value;
    const bool given = take_value(p, row->takes, how, arg, value);
    if (row->takes == Takes::kOptional) return row->handle(p, given ? &value : nullptr);
    if (!given || (row->takes == Takes::kNonEmpty && value.empty()))
        return fail(p, std::string(row->name) + " needs " + row->needs);
    return row->handle(p, &value);
}

// TESSEL_THEME, when the command line chose no theme.
bool theme_from_environment(Parse& p) {
    if (p.theme_from_command_line) return true;
    const char* env_theme = std::getenv("TESSEL_THEME");
    return env_theme == nullptr || env_theme[0] == '\0' || choose_theme(env_theme, p.out, p.err_text);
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
    Parse p{argc, argv, 1, app, version, app_text, app_options, log_columns, out, out_text, err_text};
    for (; p.index < argc; ++p.index) {
        const Step step = parse_argument(p);
        if (step == Step::kEndOfOptions) break;
        if (step == Step::kAnswered) return 1;
        if (step == Step::kError) return 2;
    }
    if (!theme_from_environment(p)) return 2;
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
