// Space by type: for every type (the Type column's rule, ext_of) the bytes,
// the space on disk and the number of the regular files of that type in the
// whole tree, every file counted once as the ranking counts it. The walk
// counts them when ScanOptions::count_types asks for it; the plain report
// does not pay for the per-file look-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// One type's totals.
struct ScanTypeTotal {
    std::string type;      // as ext_of gives it: lower case, "(none)" for a name without a dot
    uint64_t size = 0;     // bytes, saturating like ScanResult::total_bytes
    uint64_t on_disk = 0;  // the space they take on disk
    int64_t files = 0;
};

// The type of the file called name (length bytes) in any directory: exactly
// ext_of of its whole path, which always has a directory before the name,
// so a name that starts with its only dot (".bashrc") is of the type after it.
std::string scan_type_of_name(const char* name, size_t length);

// The walk's counter: one entry per type met.
class ScanTypeCounter {
public:
    void add(const char* name, size_t length, int64_t size, int64_t on_disk);
    // The totals, largest first by the measure (on_disk: the space on
    // disk), ties by type.
    std::vector<ScanTypeTotal> ranked(bool on_disk) const;

private:
    std::unordered_map<std::string, ScanTypeTotal> totals_;
    std::string key_;  // reused, so a look-up allocates nothing for a short type
};
