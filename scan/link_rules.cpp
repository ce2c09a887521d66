// The rule of once.h for links: whether a target stays in the tree.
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
