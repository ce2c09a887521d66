// The window tool's command line, read once before the display is opened.
#pragma once

#include <string>
#include <vector>

#include "app/scan_view.h"
#include "scan/scan.h"
#include "tessel/harness/options.h"

// The CSV values the logger samples for this tool, in column order.
const std::vector<std::string>& log_columns();

// The common command line; help, version and the theme list need no display.
// The arguments are taken as UTF-8 on every system, so that a screenshot or
// log path outside the system's code page names the file it says. The
// result is the parser's: 0 start the tool, 1 answered, 2 error.
int parse_command_line(int argc, char** argv, TslOptions& options);

// The tool's own options among the words the common options left: the
// scan's (into *scan), --view or --dirs (the first view's name, into
// *view), then the directory of the first scan (into scan->directory).
// Returns false, once the error and the usage are on standard error, for
// one it cannot use (an unknown view among them).
// --read-only (into *read_only) starts a window that offers no delete.
// --import FILE (into *import_file) shows a saved scan instead of a walk.
// --compare OLD (into *compare_file) adds the changes since the saved scan
// OLD; without a DIRECTORY the scan's directory is then left empty, for OLD's
// root.
bool take_scan_options(const std::vector<std::string>& rest, ScanOptions* scan, std::string* view, bool* read_only,
                       std::string* import_file, std::string* compare_file);
