// The scan's own options, which heapscout and heapscout-report both take
// the same way: one table of them, read by each program's parser and
// printed in each program's help.
#pragma once

#include "scan/scan.h"

#include <string>
#include <vector>

struct ScanFlag {
    const char* name;   // "--on-disk"
    const char* alias;  // a short form, or null
    const char* value;  // the value's name when it takes one, or null
    const char* help;   // one line of the help text
    const char* more;   // a second line, or null
};

// The scan options, one row each.
extern const ScanFlag kScanFlags[];
extern const size_t kScanFlagCount;

// Reads the scan option at args[*i] into options, with its value (after
// "=" or the next argument, whatever it looks like), and moves *i past
// what it took. 1: taken; 0: not a scan option; -1: its value is missing,
// with the message in *error. A pattern is compiled as it is taken, and
// one that cannot be used is refused by scan_options_check.
int scan_flag_take(const std::vector<std::string>& args, size_t* i, ScanOptions* options, std::string* error);

// The option lines of the help text, each ending in "\n".
std::string scan_flags_help();

// The names the framework's parser is to accept for the window: each
// option, and for one with a value also its "NAME=" form.
std::vector<std::string> scan_flags_app_options();

// Takes the scan options out of the arguments the framework's parser left
// unparsed (the window's), up to "--logic" or "--": what is left goes to
// *remaining in order. False with the message in *error for a missing value.
bool scan_flags_take_all(const std::vector<std::string>& rest, ScanOptions* options,
                         std::vector<std::string>* remaining, std::string* error);
