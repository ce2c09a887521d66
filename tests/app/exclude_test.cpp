// The exclusion patterns: the matcher against a table of patterns and
// texts, the checks that refuse a pattern, and every walk leaving out the
// same entries of a fixture tree, with the space on disk measured alike.
#include "scan/exclude.h"
#include "scan/scan.h"
#include "tests/app/fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One day in seconds, the unit of a fixture file's age.
const int64_t kDay = 86400;

// Each row asks the matcher about the whole text, not a part of it, which is why "*.tmp" takes
// ".tmp" but not "a.tmpx". The fold flag makes letters match in either case, inside a bracket set
// as well: "[A-C]x" takes "bx" and "[a-c]x" takes "BX".
TEST(ExcludePattern, MatchesLikeTheShell) {
    struct Case { const char* pattern; const char* text; bool fold; bool match; };
    // The bracket rows pin down where a special character is an ordinary one. A ] that comes
    // first, also after !, belongs to the set, so "[]]" takes "]"; a - that comes last stands for
    // itself. In "[[]br]acket" the set is just "[[]", and "br]acket" is then plain text.
    const Case cases[] = {
        {"*.tmp",        "a.tmp",        false, true},
        {"*.tmp",        "a.tmpx",       false, false},
        {"*.tmp",        ".tmp",         false, true},
        {"*",            "",             false, true},
        {"?",            "",             false, false},
        {"a?c",          "abc",          false, true},
        {"a?c",          "a/c",          false, false},   // ? never matches a separator
        {"a*c",          "a/c",          false, false},   // nor does *
        {"a*/c",         "ab/c",         false, true},
        {"*/*.dat",      "keep/x.dat",   false, true},
        {"*/*.dat",      "a/b/x.dat",    false, false},
        {"a*b*c",        "axxbyyc",      false, true},
        {"a*b*c",        "axxbyy",       false, false},
        {"[abc]x",       "bx",           false, true},
        {"[!abc]x",      "bx",           false, false},
        {"[^abc]x",      "dx",           false, true},
        {"[a-c]",        "b",            false, true},
        {"[a-c]",        "d",            false, false},
        {"[]]",          "]",            false, true},
        {"[!]]",         "a",            false, true},
        {"[a-]",         "-",            false, true},
        {"[[]br]acket",  "[br]acket",    false, true},
        {"*[*]",         "star*",        false, true},
        {"*[*]",         "stars",        false, false},
        {"NODE_modules", "node_modules", false, false},
        {"NODE_modules", "node_modules", true,  true},
        {"[A-C]x",       "bx",           true,  true},
        {"[a-c]x",       "BX",           true,  true},
        {"-leading",     "-leading",     false, true},
        {"with space",   "with space",   false, true},
        {"new?line",     "new\nline",    false, true},
    };
    for (const Case& c : cases) {
        // The matcher takes a pointer and a length, so the text is made a string to have its size
        // at hand.
        const std::string text = c.text;
        EXPECT_EQ(scan_pattern_match(c.pattern, text.data(), text.size(), c.fold), c.match)
            << c.pattern << " against " << c.text;
    }
    // The backslash is tested as an escape only off Windows. There the pattern a\*b takes the text
    // "a*b" and nothing wider, so "axb" must fail although an unescaped star would take it.
    if (!on_windows()) {
        const std::string star = "a*b";
        EXPECT_TRUE(scan_pattern_match("a\\*b", star.data(), star.size(), false)) << "\\ takes the next literally";
        EXPECT_FALSE(scan_pattern_match("a\\*b", "axb", 3, false));
    }
}

// Each pattern goes through three doors: compiling it, checking options that hold it, and scanning
// with those options. All three must agree on whether it can be used.
TEST(ExcludePattern, RefusesWhatMatchesNothing) {
    struct Case { const char* pattern; bool ok; };
    // In "[]" the ] counts as the first member, so the set is left open and the pattern is
    // refused, while "[]]" closes it and is accepted. "a[/]b" puts a separator in a set. The list
    // is a vector because one more row is added below on some systems.
    std::vector<Case> cases = {{"", false}, {"/", false}, {"//", false}, {"[ab", false}, {"[!", false},
                               {"a[/]b", false}, {"[]", false}, {"ok", true}, {"/anchored", true},
                               {"dir/", true}, {"[]]", true}, {"*", true}};
    // A backslash at the very end has no character to take literally.
    if (!on_windows()) cases.push_back({"end\\", false});
    for (const Case& c : cases) {
        ScanExclude exclude;
        std::string error;
        EXPECT_EQ(exclude.compile({c.pattern}, false, &error), c.ok) << "'" << c.pattern << "': " << error;
        // The message doubles as a verdict: it must stay empty for a usable pattern and be filled
        // for a refused one. The string is new for each row, so nothing is left over from the row
        // before.
        EXPECT_EQ(error.empty(), c.ok) << c.pattern;
        ScanOptions options;
        options.directory = ".";
        // The pattern under test comes second, behind a good one, so a check that stopped at the
        // first pattern would be caught.
        options.exclude = {"fine", c.pattern};
        EXPECT_EQ(scan_options_check(options, &error), c.ok) << c.pattern;
        if (!c.ok) {
            // The scan itself must refuse as well, for a caller that skipped the check. Leaving
            // the bad pattern out quietly would list entries the user asked not to see.
            const ScanResult refused = scan_directory(options);
            EXPECT_FALSE(refused.complete) << "a refused pattern must not give a different result";
            EXPECT_FALSE(refused.error.empty());
        }
    }
}

// Three kinds of pattern side by side: a bare name that counts at any depth, a path that starts at
// the root of the scan, and a name with a trailing slash that takes directories only.
TEST(ExcludePattern, NamesPathsAndDirectoriesOnly) {
    ScanExclude exclude;
    std::string error;
    ASSERT_TRUE(exclude.compile({"cache", "/top/*.log", "build/"}, false, &error)) << error;
    EXPECT_TRUE(exclude.has_path_patterns());
    struct Case { const char* name; const char* dir; bool directory; bool out; };
    // The dir column is the parent's path below the scan's root, empty for the root itself.
    // "x.log" in "top" makes top/x.log and is out; in "a/top" it stays, because the leading slash
    // ties the pattern to the root. "build" goes as a directory and stays as a file.
    const Case cases[] = {
        {"cache", "", true, true},        {"cache", "a/b", false, true},
        {"x.log", "top", false, true},    {"x.log", "a/top", false, false},
        {"x.log", "", false, false},      {"build", "a", true, true},
        {"build", "a", false, false},     {"other", "top", true, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        EXPECT_EQ(exclude.excluded(name.data(), name.size(), c.dir, c.directory), c.out) << c.dir << "/" << c.name;
    }
}

// The options carry the patterns compiled as they were given: the same
// matches as a list compiled at once, the texts as given, and the message
// of the first pattern that cannot be used.
TEST(ExcludePattern, CompiledOnceInTheOptions) {
    ScanOptions options;
    options.exclude.add("cache");
    options.exclude.add("/top/*.log");
    // This pattern and the empty one after it are both unusable, so the expected message below
    // shows that the earlier one is reported.
    options.exclude.add("[bad");
    options.exclude.add("");
    // Refused texts stay in the list too, in the order they were added.
    EXPECT_EQ(options.exclude.patterns(), (std::vector<std::string>{"cache", "/top/*.log", "[bad", ""}));
    EXPECT_EQ(options.exclude.error(), "invalid --exclude '[bad' (a [ without its ])");
    std::string error;
    EXPECT_FALSE(scan_options_check(options, &error));
    EXPECT_EQ(error, options.exclude.error());
    // The copy is taken while the list holds an error. Its usable patterns must still work, both
    // the bare name and the anchored path.
    const ScanExclude copied = options.exclude;
    EXPECT_TRUE(copied.has_path_patterns());
    EXPECT_TRUE(copied.excluded("cache", 5, "a/b", false));
    EXPECT_TRUE(copied.excluded("x.log", 5, "top", false));
    EXPECT_FALSE(copied.excluded("x.log", 5, "a/top", false));
    // Assigning replaces the whole list and its error: the check passes again, and "cache",
    // excluded a moment ago, is kept.
    options.exclude = {"fine"};
    EXPECT_TRUE(scan_options_check(options, &error)) << error;
    EXPECT_TRUE(options.exclude.excluded("fine", 4, "", true));
    EXPECT_FALSE(options.exclude.excluded("cache", 5, "", true));
}

// Every walk leaves out the same entries and measures the same space.
TEST(ExcludeWalk, EveryWalkAgrees) {
    // The same names come back in different places, so that patterns differing only in their
    // anchor give different results: "cache" lies at the root and under keep, and "c" is a file's
    // whole name in one place and only an extension in another.
    TempTree tree;
    tree.add({{"keep/a.bin", 4000, kDay},          {"keep/cache/b.tmp", 3000, kDay}, {"cache/c", 2000, kDay},
              {"node_modules/p/d.js", 9000, kDay}, {"src/e.c", 100, kDay},           {"src/sub/f.tmp", 50, kDay},
              {"[x] y/g", 10, kDay}});
    const std::set<std::string> all = {"keep/a.bin", "keep/cache/b.tmp", "cache/c", "node_modules/p/d.js",
                                       "src/e.c",    "src/sub/f.tmp",    "[x] y/g"};
    // Builds the expected set by taking away what a case drops. A path in gone that is not in the
    // tree has no effect here, so a misspelt one shows up only as a failed comparison.
    auto all_but = [&](std::set<std::string> gone) {
        std::set<std::string> kept;
        for (const std::string& path : all)
            if (!gone.count(path)) kept.insert(path);
        return kept;
    };
    struct Case { std::vector<std::string> patterns; std::set<std::string> kept; };
    const Case cases[] = {
        {{},                        all},
        {{"cache"},                 all_but({"keep/cache/b.tmp", "cache/c"})},
        {{"/cache"},                all_but({"cache/c"})},
        {{"keep/cache"},            all_but({"keep/cache/b.tmp"})},
        {{"*.tmp", "node_modules"}, all_but({"keep/cache/b.tmp", "src/sub/f.tmp", "node_modules/p/d.js"})},
        {{"src/*/"},                all_but({"src/sub/f.tmp"})},
        {{"[[]x] y"},               all_but({"[x] y/g"})},
        {{"*.c"},                   all_but({"src/e.c"})},
        {{"c"},                     all_but({"cache/c"})},
    };
    for (const Case& c : cases) {
        // The parallel walk with its defaults, the plain walk, and the parallel walk with three
        // threads and a read-ahead of 4. Each keeps up to 20 files, more than the seven in the
        // tree, so a missing file was left out by a pattern and not cut by the ranking.
        std::vector<ScanOptions> walks = {scan_options(tree.root(), 20, 20), plain_options(tree.root(), 20, 20),
                                          thread_options(tree.root(), 20, 3, 20, 4)};
        std::vector<ScanResult> results;
        for (ScanOptions& options : walks) {
            options.exclude = c.patterns;
            options.on_disk = true;
            results.push_back(scan_directory(options));
        }
        std::set<std::string> kept;
        // Cuts off the root and the slash after it, which leaves the path as the tree declared it.
        for (const Entry& entry : results[0].ranked) kept.insert(entry.path.substr(tree.root().size() + 1));
        // Only the first walk is held against the expected files; the loop below ties the others
        // to it through their reports. The first case has no patterns, so the message must not
        // index an empty list.
        EXPECT_EQ(kept, c.kept) << (c.patterns.empty() ? "" : c.patterns[0]);
        for (const ScanResult& result : results) {
            EXPECT_EQ(result.report, results[0].report);
            EXPECT_EQ(result.total_on_disk, results[0].total_on_disk);
            EXPECT_EQ(result.ranked_dirs.size(), results[0].ranked_dirs.size());
            // An entry that was left out must not be counted as one that could not be read.
            EXPECT_EQ(result.unreadable, 0);
        }
    }
}

}  // namespace
