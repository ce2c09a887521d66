// The texts of an entry and of a result: sizes, ages, types, the File and
// Parent dir cells, the rows of a file and of a folder, counts, and N from
// the spin button.
#include "scan/scan.h"
#include "platform/services.h"

#include <cctype>
#include <cstdio>
#include <ctime>

std::string human(int64_t bytes) {
    static const char* const u[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    char buf[32];
    if (bytes < 1024) {
        std::snprintf(buf, sizeof buf, "%.1f %s", static_cast<double>(bytes), u[0]);
        return buf;
    }
    double number = static_cast<double>(bytes) / 1024.0;
    size_t unit = 1;
    while (number >= 1024.0 && unit + 1 < sizeof u / sizeof u[0]) {
        number /= 1024.0;
        ++unit;
    }
    std::snprintf(buf, sizeof buf, "%.1f %s", number, u[unit]);
    return buf;
}

std::string human_total(uint64_t bytes) {
    if (bytes <= static_cast<uint64_t>(INT64_MAX)) return human(static_cast<int64_t>(bytes));
    // Far beyond 1024 TiB: TiB, the last unit, as human prints it.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f TiB", static_cast<double>(bytes) / 1099511627776.0);
    return buf;
}

std::string age_str(int64_t mtime) {
    // Computed in 64 bits: a 32-bit long (Windows) would wrap for times far
    // from now, and the texts are the same wherever it does not.
    int64_t d = static_cast<int64_t>(std::time(nullptr)) - mtime;
    if (d < 0) d = 0;
    struct Band { int64_t below; int64_t unit; const char* suffix; };
    static const Band bands[] = {
        {60,        1,        "s"},
        {3600,      60,       "m"},
        {86400,     3600,     "h"},
        {2592000,   86400,    "d"},
        {31536000,  2592000,  "mo"},
        {INT64_MAX, 31536000, "y"},
    };
    const Band* band = bands;
    while (d >= band->below) ++band;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld%s", static_cast<long long>(d / band->unit), band->suffix);
    return buf;
}

// The type is the file name's: a dot in a directory's name ("my.project/",
// "~/.config/") says nothing of the files below it. Windows paths may
// separate names with either slash; elsewhere a backslash is part of a name.
std::string ext_of(const std::string& path) {
    size_t name = path.size();
    while (name > 0 && !tsl_platform_is_separator(path[name - 1])) --name;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name || dot == 0) return "(none)";
    std::string ext = path.substr(dot + 1, 31);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string file_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int scan_n_of(double value) {
    // The spin button holds 1..100; the clamp only keeps the cast defined.
    double rounded = value >= 0.0 ? value + 0.5 : value - 0.5;
    if (!(rounded >= 1.0)) return 1;
    if (rounded >= 2147483647.0) return 2147483647;
    return static_cast<int>(rounded);
}

std::vector<std::string> scan_row_of(const Entry& entry, bool on_disk) {
    return {human(on_disk ? entry.on_disk : entry.size), age_str(entry.mtime), ext_of(entry.path), file_of(entry.path),
            parent_of(entry.path)};
}

std::string scan_count_text(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<std::string> scan_folder_row(const DirTotal& folder) {
    return {human_total(folder.size), age_str(folder.newest), scan_count_text(folder.files, "file", "files"),
            file_of(folder.path), parent_of(folder.path)};
}
