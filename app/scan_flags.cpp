// The scan options' table and their reading (scan_flags.h).
#include "app/scan_flags.h"

// Reads the scan options from program arguments into ScanOptions, and builds the help lines and
// the names for the framework's parser from the same table. scan_flags_take_all goes through the
// arguments and calls scan_flag_take at each position, which looks for a matching row and stores
// the value. A new row appears in the help and the names by itself, but sets nothing until
// scan_flag_take also tests for its name.
const ScanFlag kScanFlags[] = {
    {"--on-disk",         nullptr, nullptr,   "sizes, ranking and totals by the space files take on disk (du's measure)", nullptr},
    {"--one-file-system", "-x",    nullptr,   "do not enter directories on other file systems (other volumes on Windows)", nullptr},
    {"--exclude",         nullptr, "PATTERN", "leave out what matches the shell pattern (* ? [...]) with all below it;",
                                              "repeatable; a name, or with a \"/\" the path below DIR (no case on Windows)"},
};
const size_t kScanFlagCount = sizeof kScanFlags / sizeof kScanFlags[0];

int scan_flag_take(const std::vector<std::string>& args, size_t* i, ScanOptions* options, std::string* error) {
    const std::string& arg = args[*i];
    for (size_t f = 0; f < kScanFlagCount; ++f) {
        const ScanFlag& flag = kScanFlags[f];
        const std::string name = flag.name;
        std::string value;
        if (arg == name || (flag.alias && arg == flag.alias)) {
            if (flag.value) {
                // The option is the last argument, so no value can follow; *i stays on the option.
                if (*i + 1 == args.size()) {
                    *error = name + " needs a " + flag.value;
                    return -1;
                }
                value = args[++*i];
            }
        } else if (flag.value && arg.compare(0, name.size() + 1, name + "=") == 0) {
            // "--exclude=*.o" matches on its first 10 bytes and leaves "*.o"; "--exclude=" gives
            // an empty value. A row without a value never gets here, so "--on-disk=1" is not
            // taken.
            value = arg.substr(name.size() + 1);
        } else {
            continue;
        }
        // Steps past the option or, when the value was a separate argument, past that value, on
        // which *i already stands.
        ++*i;
        if (name == "--on-disk") options->on_disk = true;
        if (name == "--one-file-system") options->one_file_system = true;
        if (name == "--exclude") options->exclude.add(value);
        return 1;
    }
    return 0;
}

std::string scan_flags_help() {
    std::string text;
    for (size_t f = 0; f < kScanFlagCount; ++f) {
        const ScanFlag& flag = kScanFlags[f];
        std::string left = std::string("  ") + flag.name;
        if (flag.alias) left += std::string(", ") + flag.alias;
        if (flag.value) left += std::string(" ") + flag.value;
        // Help text starts at column 25. "  --one-file-system, -x" is 23 bytes and gets two
        // spaces; a left part of 25 bytes or more puts its help on the next line.
        if (left.size() < 25) left.resize(25, ' ');
        else left += "\n" + std::string(25, ' ');
        text += left + flag.help + "\n";
        if (flag.more) text += std::string(25, ' ') + flag.more + "\n";
    }
    return text;
}

std::vector<std::string> scan_flags_app_options() {
    std::vector<std::string> names;
    for (size_t f = 0; f < kScanFlagCount; ++f) {
        names.push_back(kScanFlags[f].name);
        if (kScanFlags[f].value) names.push_back(std::string(kScanFlags[f].name) + "=");
    }
    return names;
}

bool scan_flags_take_all(const std::vector<std::string>& rest, ScanOptions* options,
                         std::vector<std::string>* remaining, std::string* error) {
    size_t i = 0;
    while (i < rest.size()) {
        // Only an argument in option position ends the loop: in "--exclude --" the "--" has
        // already been taken as the pattern. The stopping argument itself is kept and copied below
        // with the rest.
        if (rest[i] == "--logic" || rest[i] == "--") break;
        const int taken = scan_flag_take(rest, &i, options, error);
        if (taken < 0) return false;
        // scan_flag_take leaves i alone when it returns 0, so i must advance here or the loop
        // would not end.
        if (taken == 0) remaining->push_back(rest[i++]);
    }
    remaining->insert(remaining->end(), rest.begin() + static_cast<long>(i), rest.end());
    return true;
}
