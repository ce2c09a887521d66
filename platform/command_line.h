// The one Windows command line that hands a program exactly the given
// arguments. Windows passes a program a single string and every program's
// runtime splits it again; quoting each argument the way the C runtime and
// CommandLineToArgvW split it keeps a name with spaces or quotes one
// argument, and no shell ever reads the line, so "&" and ";" are plain
// characters. A pure function, so that it is tested in both builds.
#pragma once

#include <string>
#include <vector>

// The arguments, the program first, each quoted when it must be, joined by
// single spaces. An empty argument becomes "".
std::string tsl_windows_command_line(const std::vector<std::string>& args);
