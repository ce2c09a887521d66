// The command line shared by every Tessel tool.
#pragma once

#include <string>
#include <vector>

#include "tessel/harness/themes.h"

struct TslOptions {
    const TslTheme* theme = nullptr;  // --theme, else TESSEL_THEME; null when none chosen
    int width = 0;                    // --geometry; 0 means "not given"
    int height = 0;
    bool fullscreen = false;
    std::string screenshot;
    int verbosity = 0;  // --verbose 1, --quiet -1
    std::string logging;
    double interval = 5.0;  // seconds between CSV samples
    std::string render_mode;
    bool prerender = false;
    std::vector<std::string> rest;  // arguments handed to the tool unparsed
};

// Parses the whole command line into `out`. Help, version and the theme
// listing are answered here on standard output; errors go to standard error
// with the usage text. Result: 0 start the tool, 1 answered (exit 0),
// 2 error (exit 2). On 0 it also sets the render mode and the design record.
// `app_options` are the tool's own "--" options: an entry ending in "="
// accepts every argument that begins with it, any other only itself.
// An empty `log_columns` means the tool cannot log, so --logging and
// --interval are refused.
int tsl_options_parse(int argc, const char* const* argv, const char* app, const char* version,
                      const char* app_text, const std::vector<std::string>& app_options,
                      const std::vector<std::string>& log_columns, TslOptions& out);

// The same parse with the texts for standard output and standard error
// handed back instead of printed, so callers without a console (tests)
// see exactly what would be written.
int tsl_options_parse_to(int argc, const char* const* argv, const char* app, const char* version,
                         const char* app_text, const std::vector<std::string>& app_options,
                         const std::vector<std::string>& log_columns, TslOptions& out,
                         std::string& out_text, std::string& err_text);

std::string tsl_options_usage(const char* app, const char* app_text,
                              const std::vector<std::string>& log_columns);
