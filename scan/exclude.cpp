// The exclusion patterns (exclude.h): a small shell-pattern matcher of our
// own, since the Windows C runtime has no fnmatch and both builds must leave
// out exactly the same entries.
#include "scan/exclude.h"

namespace {

#ifdef _WIN32
// Here "\" separates names. compile_one turns it into "/" before a pattern is stored, so there is
// nothing left to escape with.
const bool kBackslashEscapes = false;
#else
// Here "\" can be part of a file name, and in a pattern it takes away the special meaning of the
// next character.
const bool kBackslashEscapes = true;
#endif

// ASCII letters only and without the locale, so bytes of UTF-8 names above 0x7F pass through
// unchanged.
char fold(char c, bool fold_case) { return fold_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The end of the bracket expression that starts at open (the "["), or npos
// when it is not closed. A "]" right after "[" or "[!" is a member.
size_t bracket_end(const std::string& pattern, size_t open) {
    size_t i = open + 1;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
    // Steps over a "]" in first place: "[]a]" ends at index 3 and has the members "]" and "a".
    if (i < pattern.size() && pattern[i] == ']') ++i;
    while (i < pattern.size() && pattern[i] != ']') {
        // An escaped "]" does not close the expression, so its two characters are skipped
        // together.
        if (kBackslashEscapes && pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
        ++i;
    }
    return i < pattern.size() ? i : std::string::npos;
}

// Whether c is a member of the bracket expression pattern[open..close].
bool bracket_has(const std::string& pattern, size_t open, size_t close, char c, bool fold_case) {
    // close must come from bracket_end for the same open. Both functions have to read "!", a
    // leading "]" and escapes alike, or members would be cut off.
    size_t i = open + 1;
    bool negate = false;
    if (pattern[i] == '!' || pattern[i] == '^') {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    while (i < close && (first || pattern[i] != ']')) {
        first = false;
        char low = pattern[i];
        if (kBackslashEscapes && low == '\\' && i + 1 < close) low = pattern[++i];
        ++i;
        char high = low;
        // A "-" makes a range only with a character after it inside the brackets. In "[a-]" it
        // stands just before close and is a member itself.
        if (i + 1 < close && pattern[i] == '-' && pattern[i + 1] != ']') {
            high = pattern[i + 1];
            if (kBackslashEscapes && high == '\\' && i + 2 < close) high = pattern[++i + 1];
            i += 2;
        }
        // Compared as unsigned, so that bytes from 0x80 up sort after ASCII whether or not char is
        // signed. A range written backwards, such as z-a, matches nothing.
        const unsigned char u = static_cast<unsigned char>(c);
        const unsigned char l = static_cast<unsigned char>(low), h = static_cast<unsigned char>(high);
        if (u >= l && u <= h) found = true;
        // A second test beside the exact one: for "[A-C]" and "b" the exact test fails, but folded
        // to a-c it succeeds. The exact one is still needed for ranges such as Z-a, which folding
        // turns backwards.
        if (fold_case) {
            const unsigned char f = static_cast<unsigned char>(fold(c, true));
            const unsigned char lf = static_cast<unsigned char>(fold(low, true)), hf = static_cast<unsigned char>(fold(high, true));
            if (f >= lf && f <= hf) found = true;
        }
    }
    return found != negate;
}

}  // namespace

// Backtracking over the last "*" only: a "*" never crosses a "/", so the
// text a later "*" must match can always be found by moving on from the
// last one, which keeps the match linear in practice and quadratic at worst.
bool scan_pattern_match(const std::string& pattern, const char* text, size_t length, bool fold_case) {
    size_t p = 0, t = 0;
    // star_p is the place just after the last "*" and star_t the end of the text it has taken so
    // far. npos means there is no "*" to go back to.
    size_t star_p = std::string::npos, star_t = 0;
    while (t < length) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                // A "*" first takes nothing, and is given one more character each time the rest
                // fails. For "*.o" and "a.b.o" it grows over "a", "a." and "a.b", after which ".o"
                // fits.
                star_p = ++p;
                star_t = t;
                continue;
            }
            if (text[t] != '/') {
                if (pc == '?') {
                    ++p, ++t;
                    continue;
                }
                if (pc == '[') {
                    size_t close = bracket_end(pattern, p);
                    // An unclosed "[" matches nothing here. compile_one refuses such patterns, but
                    // this function can also be called directly.
                    if (close != std::string::npos && bracket_has(pattern, p, close, text[t], fold_case)) {
                        p = close + 1, ++t;
                        continue;
                    }
                } else {
                    char literal = pc;
                    size_t next = p + 1;
                    if (kBackslashEscapes && pc == '\\' && p + 1 < pattern.size()) literal = pattern[p + 1], next = p + 2;
                    if (fold(literal, fold_case) == fold(text[t], fold_case)) {
                        p = next, ++t;
                        continue;
                    }
                }
            } else if (pc == '/') {
                // A "/" of the text is matched only by a "/", and a "*"
                // before it can no longer stretch past it.
                ++p, ++t;
                // From here on a mismatch cannot reopen an earlier part of the path, so each name
                // between slashes is settled once.
                star_p = std::string::npos;
                continue;
            }
        }
        // Reached when nothing matched at this place. The "*" takes one more character unless that
        // would be a "/", and then there is no match.
        if (star_p == std::string::npos || text[star_t] == '/') return false;
        p = star_p;
        t = ++star_t;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up, so the pattern matches only if nothing but "*" was left of it.
    return p == pattern.size();
}

ScanExclude::ScanExclude(std::initializer_list<std::string> patterns) {
    for (const std::string& pattern : patterns) add(pattern);
}

ScanExclude::ScanExclude(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) add(pattern);
}

void ScanExclude::add(const std::string& pattern) {
    // The flag holds for the whole set, including patterns compiled earlier, since case is folded
    // when matching and not when compiling.
    fold_case_ = scan_fold_case();
    given_.push_back(pattern);
    std::string error;
    // A bad pattern stays in given_ but does not enter patterns_, so it leaves nothing out. Later
    // errors do not replace the first message.
    if (!compile_one(pattern, &error) && error_.empty()) error_ = error;
}

// error must not be null. After a failure the patterns before the bad one remain compiled, and
// given_ ends with the bad one.
bool ScanExclude::compile(const std::vector<std::string>& patterns, bool fold_case, std::string* error) {
    given_.clear();
    patterns_.clear();
    path_patterns_ = false;
    error_.clear();
    fold_case_ = fold_case;
    for (const std::string& given : patterns) {
        given_.push_back(given);
        if (!compile_one(given, error)) {
            error_ = *error;
            return false;
        }
    }
    return true;
}

bool ScanExclude::compile_one(const std::string& given, std::string* error) {
    Pattern pattern;
    pattern.text = given;
    if (!kBackslashEscapes)
        for (char& c : pattern.text)
            if (c == '\\') c = '/';
    if (!pattern.text.empty() && pattern.text[0] == '/') {
        pattern.path = true;
        // Removes all leading slashes, as the relative paths it is matched against have none. A
        // pattern of slashes alone becomes empty and is refused below.
        pattern.text.erase(0, pattern.text.find_first_not_of('/'));
    }
    while (!pattern.text.empty() && pattern.text.back() == '/') {
        pattern.dirs_only = true;
        pattern.text.pop_back();
    }
    if (pattern.text.empty()) {
        *error = "--exclude needs a pattern that names something, not '" + given + "'";
        return false;
    }
    // Checks the form once, so that matching need not report errors. A "/" still here stands
    // inside the pattern and makes it a path pattern: "src/gen" is one, while "build/" has already
    // lost its slash and is matched by name.
    for (size_t i = 0; i < pattern.text.size(); ++i) {
        const char c = pattern.text[i];
        if (c == '/') pattern.path = true;
        if (kBackslashEscapes && c == '\\') {
            if (i + 1 == pattern.text.size()) {
                *error = "invalid --exclude '" + given + "' (a \\ at the end escapes nothing)";
                return false;
            }
            // The escaped character is skipped, so the "[" in "\[" is not taken for the start of a
            // bracket expression.
            ++i;
        } else if (c == '[') {
            size_t close = bracket_end(pattern.text, i);
            if (close == std::string::npos) {
                *error = "invalid --exclude '" + given + "' (a [ without its ])";
                return false;
            }
            // find gives npos when no "/" follows, which is larger than any close and so passes.
            if (pattern.text.find('/', i) < close) {
                *error = "invalid --exclude '" + given + "' (a / inside [...] matches nothing)";
                return false;
            }
            i = close;
        }
    }
    // Reached only by a well-formed pattern, so has_path_patterns() speaks of patterns that are
    // really in use.
    path_patterns_ = path_patterns_ || pattern.path;
    patterns_.push_back(pattern);
    return true;
}

// The first pattern that fits decides, and the order of the patterns does not change the answer.
bool ScanExclude::excluded(const char* name, size_t length, const std::string& relative_dir, bool directory) const {
    std::string relative;
    for (const Pattern& pattern : patterns_) {
        // For "build/" a file called build is passed over and only a directory is left out.
        if (pattern.dirs_only && !directory) continue;
        if (!pattern.path) {
            if (scan_pattern_match(pattern.text, name, length, fold_case_)) return true;
            continue;
        }
        // Built when the first path pattern needs it and used again for the next ones, so name
        // patterns alone cost no allocation. At the root relative_dir is "" and the path is just
        // the name, which is how "/build" matches there only.
        if (relative.empty()) {
            relative = relative_dir;
            if (!relative.empty()) relative += '/';
            relative.append(name, length);
        }
        if (scan_pattern_match(pattern.text, relative.data(), relative.size(), fold_case_)) return true;
    }
    return false;
}
