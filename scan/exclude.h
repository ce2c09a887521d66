// The patterns of ScanOptions::exclude, compiled once as they are given and
// carried in the options, and matched against every entry the walk meets.
// A pattern without a "/" is matched against an entry's name, one with a
// "/" against its path below the scanned directory ("a/b/c"), where "*" and
// "?" never match a "/". A leading "/" only anchors the pattern at the root;
// a trailing "/" makes it match directories alone. On Windows "\" separates
// names like "/" and letters match in either case (ASCII); elsewhere "\"
// takes the next character literally.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class ScanExclude {
public:
    ScanExclude() = default;
    // The patterns given, each compiled as add() compiles it, so that
    // options.exclude = {"*.o", "build/"} reads as a list of patterns.
    ScanExclude(std::initializer_list<std::string> patterns);
    ScanExclude(const std::vector<std::string>& patterns);

    // Adds one pattern, compiled now, matched without regard to case on
    // Windows. A pattern that cannot be used is kept among the patterns
    // given, and the message of the first such is error().
    void add(const std::string& pattern);
    // The patterns as they were given.
    const std::vector<std::string>& patterns() const { return given_; }
    // Empty when every pattern is well formed; else the message naming the
    // first that is not, which scan_options_check reports.
    const std::string& error() const { return error_; }

    // Compiles patterns in place of all before, with letters folded as
    // fold_case asks; false with the message for a pattern that is empty or
    // malformed (an unclosed "[", a "\" at the end).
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
    // Compiles one pattern into patterns_; false with the message.
    bool compile_one(const std::string& given, std::string* error);

    std::vector<std::string> given_;
    std::vector<Pattern> patterns_;
    bool path_patterns_ = false;
    bool fold_case_ = false;
    std::string error_;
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
