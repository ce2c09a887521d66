// The rules of once.h: whether a link's target stays in the tree, and what
// becomes of an entry.
#include "scan/once.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// True when the path a starts with the path b as a whole number of names.
bool path_within(const std::string& a, const std::string& b) {
    if (a.size() < b.size() || a.compare(0, b.size(), b) != 0) return false;
    return a.size() == b.size() || is_separator(a[b.size()]) || (!b.empty() && is_separator(b.back()));
}

}  // namespace

bool scan_link_stays_home(const std::string& real, const std::string& root_real) {
    if (real.empty() || root_real.empty()) return true;  // cannot tell: add nothing
    return path_within(real, root_real) || path_within(root_real, real);
}

ScanVerdict scan_entry_verdict(const ScanEntryRules& rules, const ScanEntryFacts& entry,
                               const std::string& relative_dir, bool outside) {
    // 1. What the options leave out: a name or path the patterns match, and
    //    with -x a directory on another device than the root.
    if (!entry.patterns_asked &&
        scan_excluded_by_name(rules, entry.name, entry.length, relative_dir, entry.directory))
        return ScanVerdict::leave_out;
    if (entry.directory && rules.one_file_system && entry.device_known && entry.device != rules.root_device)
        return ScanVerdict::leave_out;
    // 2. A link adds nothing when its target stays in the tree (or where it
    //    leads cannot be told); else its target is counted once.
    if (entry.link) {
        if (!entry.real || scan_link_stays_home(*entry.real, rules.root_real)) return ScanVerdict::leave_out;
        return entry.directory ? ScanVerdict::linked_directory : ScanVerdict::file_once;
    }
    // 3. Below a link out of the tree everything is counted once, and so is
    //    a file with more than one name.
    if (entry.directory) return ScanVerdict::directory;
    return outside || entry.other_names ? ScanVerdict::file_once : ScanVerdict::file;
}
