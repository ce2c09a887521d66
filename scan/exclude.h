// Inside the engine: the patterns of ScanOptions::exclude, checked once and
// matched against every entry the walk meets. A pattern without a "/" is
// matched against an entry's name, one with a "/" against its path below
// the scanned directory ("a/b/c"), where "*" and "?" never match a "/". A
// leading "/" only anchors the pattern at the root; a trailing "/" makes it
// match directories alone. On Windows "\" separates names like "/" and
// letters match in either case (ASCII); elsewhere "\" takes the next
// character literally.
#pragma once

#include <string>
#include <vector>

class ScanExclude {
public:
    // False with a message for a pattern that is empty or malformed (an
    // unclosed "[", a "\" at the end).
    bool compile(const std::vector<std::string>& patterns, bool fold_case, std::string* error);

    bool empty() const { return patterns_.empty(); }
    bool has_path_patterns() const { return path_patterns_; }

    // Whether the entry called name (length bytes) is left out. relative_dir
    // is its directory's path below the root ("" for the root itself); it
    // is read only when there are path patterns.
    bool excluded(const char* name, size_t length, const std::string& relative_dir, bool directory) const;

private:
    struct Pattern {
        std::string text;
        bool path = false;       // matched against the relative path
        bool dirs_only = false;  // it ended in "/"
    };
    std::vector<Pattern> patterns_;
    bool path_patterns_ = false;
    bool fold_case_ = false;
};

// Whether names are matched without regard to case: on Windows.
inline bool scan_fold_case() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// Whether text matches the shell pattern; "/" in text is matched only by a
// "/" of the pattern. Exposed for the tests.
bool scan_pattern_match(const std::string& pattern, const char* text, size_t length, bool fold_case);
