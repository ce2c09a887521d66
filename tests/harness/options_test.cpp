// The common command line, one table of argument vectors and what each must
// give: result, exact texts for standard output and standard error, and the
// options record and process-wide state it leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness_test_support.h"
#include "tessel/draw/design.h"
#include "tessel/harness/options.h"
#include "tessel/harness/themes.h"

namespace {

// Passed as the tool's own usage text in the cases where the tool can log. The other cases pass
// null instead, which leaves this line out of the expected usage.
const char kAppText[] = "app options: none (GUI app; common options above)";
// A non-empty column list is what makes --logging and --interval acceptable to the parser. The
// names also end up in the usage text, so they must agree with the expected usage file.
const std::vector<std::string> kLogColumns = {"root_fs_free_bytes", "root_fs_used_bytes"};
// The empty list stands for a tool that cannot log: --logging and --interval are then refused with
// result 2, even when their value is well formed.
const std::vector<std::string> kNoColumns;

// The render mode before each parse: a value no parse writes, so a case
// that must leave the mode alone can tell.
constexpr int kUntouchedMode = -7;

// The expected usage for "heapscout" with kAppText and kLogColumns; changing either constant means
// changing the file too. The function-local static reads the file on the first call and not during
// static initialisation, and the returned reference stays valid for the rest of the run.
const std::string& usage() {
    static const std::string text = read_expected("usage_heapscout.txt");
    return text;
}
// The counterpart for a call with the name "probe", no app text and no log columns. ParseTable
// must pass exactly that combination when no_log_columns is set, or the texts cannot match.
const std::string& usage_nolog() {
    static const std::string text = read_expected("usage_nolog.txt");
    return text;
}
// One text serves two outcomes: a bare --theme expects it on standard output with result 1, and an
// unknown theme expects it on standard error after the error line.
const std::string& listing() {
    static const std::string text = read_expected("theme_listing.txt");
    return text;
}

// An error is one "error: " line followed by the complete usage. For "--bogus" the expected text
// is "error: unknown option --bogus", a line end, then the contents of usage().
std::string usage_error(const std::string& message) { return "error: " + message + "\n" + usage(); }
// The same layout for the cases with no_log_columns set, whose usage text is the other one.
std::string nolog_error(const std::string& message) { return "error: " + message + "\n" + usage_nolog(); }
// A wrong theme name is answered with the list of valid names in place of the usage. The name is
// quoted unchanged, so "nord " keeps its trailing space and an empty name shows as ''.
std::string theme_error(const std::string& name) { return "error: unknown theme '" + name + "'\n" + listing(); }

using Check = std::function<void(const TslOptions&)>;

// The expected numbers are captured by value because the returned check sits in the table and runs
// long after this call has returned.
Check geometry(int width, int height) {
    return [=](const TslOptions& o) {
        EXPECT_EQ(o.width, width);
        EXPECT_EQ(o.height, height);
    };
}
// Checks a chosen theme in three places: the options record, the process-wide active theme and the
// design record. Only the pointer to the name is captured, so callers must pass text that outlives
// the table, such as a literal.
Check theme_named(const char* name) {
    return [=](const TslOptions& o) {
        // ASSERT leaves only this lambda, not the calling test. That is enough to keep the next
        // line from reading through a null theme, and the table goes on with its next case.
        ASSERT_NE(o.theme, nullptr);
        EXPECT_STREQ(o.theme->name, name);
        // Compares pointers, not names: the active theme has to be the very object the options
        // record points to.
        EXPECT_EQ(tsl_theme_active_ref(), o.theme);
        // Holds only while TESSEL_ROUNDED does not switch the rounded look off, which is why
        // ParseTable unsets that variable first.
        EXPECT_TRUE(xf::design_ref().active);
    };
}
// Compares the whole list, so order, empty words and markers such as "--" or "--logic" count as
// well as the contents.
Check rest_is(std::vector<std::string> rest) {
    return [=](const TslOptions& o) { EXPECT_EQ(o.rest, rest); };
}
Check interval_is(double seconds) {
    return [=](const TslOptions& o) { EXPECT_DOUBLE_EQ(o.interval, seconds); };
}
// The field holds the text given to --render-mode, while mode and prerender are process-wide
// state, and they can disagree. After "--render-mode immediate --prerender" the field still says
// "immediate", yet the mode is 2 and prerender is true.
Check mode_is(const char* field, int mode, bool prerender) {
    return [=](const TslOptions& o) {
        EXPECT_EQ(o.render_mode, field);
        EXPECT_EQ(xf::render_mode_state(), mode);
        EXPECT_EQ(xf::prerender_state(), prerender);
    };
}

// One row of the table. Rows are filled by position, so a new member belongs at the end with a
// default; anywhere else it would shift the values of the existing rows.
struct ParseCase {
    const char* label;
    std::vector<std::string> args;  // after the program name
    // 0 means parsed and ready to run, 1 means an informational option was answered on standard
    // output, 2 means the arguments or TESSEL_THEME were refused on standard error.
    int result;
    std::string out_text;
    std::string err_text;
    Check check = {};                           // for a result of 0
    const char* tessel_theme = nullptr;         // TESSEL_THEME, null: unset
    bool no_log_columns = false;                // the tool cannot log
    std::vector<std::string> app_options = {};  // the tool's own options
};

// Builds the rows when the test runs, so the expected files are read then. A row that needs one of
// the last members must also fill those before it, with {} for no check and nullptr for no
// TESSEL_THEME.
std::vector<ParseCase> parse_cases() {
    return {
        {"no arguments: defaults, render mode left alone", {}, 0, "", "",
         [](const TslOptions& o) {
             // Null means that neither the command line nor TESSEL_THEME named a theme; no default
             // theme is filled in.
             EXPECT_EQ(o.theme, nullptr);
             // Zero cannot be confused with a requested size, because the smallest geometry
             // accepted is 200x150.
             EXPECT_EQ(o.width, 0);
             EXPECT_EQ(o.height, 0);
             EXPECT_FALSE(o.fullscreen);
             EXPECT_EQ(o.screenshot, "");
             // Zero lies between the two flags: --verbose sets 1 and --quiet sets -1.
             EXPECT_EQ(o.verbosity, 0);
             EXPECT_EQ(o.logging, "");
             // The same default that the usage text states for --interval, so the two have to
             // change together.
             EXPECT_DOUBLE_EQ(o.interval, 5.0);
             EXPECT_EQ(o.render_mode, "");
             EXPECT_FALSE(o.prerender);
             EXPECT_TRUE(o.rest.empty());
             // Comparing with the marker value catches a parse that writes a default mode, which a
             // comparison with a real mode such as 2 could miss.
             EXPECT_EQ(xf::render_mode_state(), kUntouchedMode);
             EXPECT_FALSE(xf::prerender_state());
             EXPECT_FALSE(xf::design_ref().active);
         }},

        // Informational options answer and end the parse.
        {"--help", {"--help"}, 1, usage(), ""},
        {"-h", {"-h"}, 1, usage(), ""},
        {"help before an error wins", {"--help", "--bogus"}, 1, usage(), ""},
        {"an error before help wins", {"--bogus", "--help"}, 2, "", usage_error("unknown option --bogus")},
        {"--version", {"--version"}, 1, "heapscout 1.0.0\n", ""},
        {"version before help", {"--version", "--help"}, 1, "heapscout 1.0.0\n", ""},
        {"bad geometry before version", {"--geometry", "1x1", "--version"}, 2, "",
         usage_error("invalid --geometry '1x1' (want WxH, 200x150..7680x4320)")},
        {"help without log columns", {"--help"}, 1, usage_nolog(), "", {}, nullptr, true},

        // Themes.
        {"bare --theme lists", {"--theme"}, 1, listing(), ""},
        {"--theme before an option lists", {"--theme", "--fullscreen"}, 1, listing(), ""},
        {"--theme before --help lists", {"--theme", "--help"}, 1, listing(), ""},
        {"--theme NAME", {"--theme", "nord"}, 0, "", "", theme_named("nord")},
        {"--theme=NAME", {"--theme=solarized-light"}, 0, "", "", theme_named("solarized-light")},
        {"last --theme wins", {"--theme", "nord", "--theme=dracula"}, 0, "", "", theme_named("dracula")},
        {"--theme= is an empty name", {"--theme="}, 2, "", theme_error("")},
        {"theme names are case-sensitive", {"--theme", "Nord"}, 2, "", theme_error("Nord")},
        {"--theme consumes a single-dash word", {"--theme", "-x"}, 2, "", theme_error("-x")},
        {"a theme name is the whole text", {"--theme", "nord "}, 2, "", theme_error("nord ")},
        {"TESSEL_THEME chooses", {}, 0, "", "", theme_named("nord"), "nord"},
        {"TESSEL_THEME unknown", {}, 2, "", theme_error("bogus"), {}, "bogus"},
        {"TESSEL_THEME is case-sensitive", {}, 2, "", theme_error("Nord"), {}, "Nord"},
        {"command line wins over TESSEL_THEME", {"--theme", "dracula"}, 0, "", "", theme_named("dracula"), "nord"},
        {"command line hides a bad TESSEL_THEME", {"--theme=dracula"}, 0, "", "", theme_named("dracula"), "bogus"},
        {"help is answered before TESSEL_THEME is read", {"--help"}, 1, usage(), "", {}, "bogus"},
        {"TESSEL_THEME is still read after --logic", {"--logic"}, 2, "", theme_error("bogus"), {}, "bogus"},

        // Geometry.
        {"--geometry WxH", {"--geometry", "800x600"}, 0, "", "", geometry(800, 600)},
        {"--geometry=WxH", {"--geometry=800x600"}, 0, "", "", geometry(800, 600)},
        {"smallest geometry", {"--geometry", "200x150"}, 0, "", "", geometry(200, 150)},
        {"largest geometry", {"--geometry", "7680x4320"}, 0, "", "", geometry(7680, 4320)},
        {"geometry is decimal", {"--geometry", "0800x0600"}, 0, "", "", geometry(800, 600)},
        {"last geometry wins", {"--geometry", "800x600", "--geometry=1024x768"}, 0, "", "", geometry(1024, 768)},
        {"--geometry as the last argument", {"--geometry"}, 2, "", usage_error("--geometry needs WxH")},
        {"width too small", {"--geometry", "199x150"}, 2, "",
         usage_error("invalid --geometry '199x150' (want WxH, 200x150..7680x4320)")},
        {"height too small", {"--geometry", "200x149"}, 2, "",
         usage_error("invalid --geometry '200x149' (want WxH, 200x150..7680x4320)")},
        {"width too large", {"--geometry", "7681x4320"}, 2, "",
         usage_error("invalid --geometry '7681x4320' (want WxH, 200x150..7680x4320)")},
        {"height too large", {"--geometry", "7680x4321"}, 2, "",
         usage_error("invalid --geometry '7680x4321' (want WxH, 200x150..7680x4320)")},
        {"upper-case X", {"--geometry", "800X600"}, 2, "",
         usage_error("invalid --geometry '800X600' (want WxH, 200x150..7680x4320)")},
        {"trailing text", {"--geometry", "800x600x"}, 2, "",
         usage_error("invalid --geometry '800x600x' (want WxH, 200x150..7680x4320)")},
        {"trailing space", {"--geometry", "800x600 "}, 2, "",
         usage_error("invalid --geometry '800x600 ' (want WxH, 200x150..7680x4320)")},
        {"one number", {"--geometry", "800"}, 2, "",
         usage_error("invalid --geometry '800' (want WxH, 200x150..7680x4320)")},
        {"empty geometry", {"--geometry="}, 2, "",
         usage_error("invalid --geometry '' (want WxH, 200x150..7680x4320)")},
        {"negative width", {"--geometry", "-800x600"}, 2, "",
         usage_error("invalid --geometry '-800x600' (want WxH, 200x150..7680x4320)")},
        {"a width past 32 bits does not wrap into range", {"--geometry", "4294968096x600"}, 2, "",
         usage_error("invalid --geometry '4294968096x600' (want WxH, 200x150..7680x4320)")},
        {"--geometry consumes the next option as its value", {"--geometry", "--fullscreen"}, 2, "",
         usage_error("invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)")},

        // Flags.
        {"--fullscreen", {"--fullscreen"}, 0, "", "", [](const TslOptions& o) { EXPECT_TRUE(o.fullscreen); }},
        {"--fullscreen takes no value", {"--fullscreen=1"}, 2, "", usage_error("unknown option --fullscreen=1")},
        {"--verbose", {"--verbose"}, 0, "", "", [](const TslOptions& o) { EXPECT_EQ(o.verbosity, 1); }},
        {"--quiet", {"--quiet"}, 0, "", "", [](const TslOptions& o) { EXPECT_EQ(o.verbosity, -1); }},
        {"last of verbose and quiet wins", {"--verbose", "--quiet"}, 0, "", "",
         [](const TslOptions& o) { EXPECT_EQ(o.verbosity, -1); }},
        {"last of quiet and verbose wins", {"--quiet", "--verbose"}, 0, "", "",
         [](const TslOptions& o) { EXPECT_EQ(o.verbosity, 1); }},

        // Screenshot.
        {"--screenshot FILE", {"--screenshot", "shot.png"}, 0, "", "",
         [](const TslOptions& o) { EXPECT_EQ(o.screenshot, "shot.png"); }},
        {"--screenshot=FILE keeps later '='", {"--screenshot=a=b.png"}, 0, "", "",
         [](const TslOptions& o) { EXPECT_EQ(o.screenshot, "a=b.png"); }},
        {"--screenshot takes a dash name", {"--screenshot", "-shot.png"}, 0, "", "",
         [](const TslOptions& o) { EXPECT_EQ(o.screenshot, "-shot.png"); }},
        {"--screenshot as the last argument", {"--screenshot"}, 2, "", usage_error("--screenshot needs a file")},
        {"--screenshot=", {"--screenshot="}, 2, "", usage_error("--screenshot needs a file")},
        {"--screenshot followed by an empty word", {"--screenshot", ""}, 2, "",
         usage_error("--screenshot needs a file")},

        // Logging and interval.
        {"--logging FILE", {"--logging", "log.csv"}, 0, "", "",
         [](const TslOptions& o) { EXPECT_EQ(o.logging, "log.csv"); }},
        {"--logging=FILE", {"--logging=log.csv"}, 0, "", "",
         [](const TslOptions& o) { EXPECT_EQ(o.logging, "log.csv"); }},
        {"--logging as the last argument", {"--logging"}, 2, "", usage_error("--logging needs a file")},
        {"--logging=", {"--logging="}, 2, "", usage_error("--logging needs a file")},
        {"--logging without log columns", {"--logging", "x.csv"}, 2, "",
         nolog_error("--logging not supported by this app"), {}, nullptr, true},
        {"--logging without log columns and without a file", {"--logging"}, 2, "",
         nolog_error("--logging not supported by this app"), {}, nullptr, true},
        {"--interval without log columns", {"--interval", "2"}, 2, "",
         nolog_error("--interval not supported by this app (logging is N/A, see README)"), {}, nullptr, true},
        {"--interval SECONDS", {"--interval", "2.5"}, 0, "", "", interval_is(2.5)},
        {"--interval=SECONDS", {"--interval=0.25"}, 0, "", "", interval_is(0.25)},
        {"--interval with an exponent", {"--interval", "1e1"}, 0, "", "", interval_is(10.0)},
        {"--interval as the last argument", {"--interval"}, 2, "", usage_error("--interval needs seconds")},
        {"--interval 0", {"--interval", "0"}, 2, "", usage_error("invalid --interval '0' (must be a number > 0)")},
        {"--interval -1", {"--interval", "-1"}, 2, "", usage_error("invalid --interval '-1' (must be a number > 0)")},
        {"--interval 5s", {"--interval", "5s"}, 2, "", usage_error("invalid --interval '5s' (must be a number > 0)")},
        {"--interval=", {"--interval="}, 2, "", usage_error("invalid --interval '' (must be a number > 0)")},
        {"--interval nan", {"--interval", "nan"}, 2, "",
         usage_error("invalid --interval 'nan' (must be a number > 0)")},

        // Render mode.
        {"--render-mode immediate", {"--render-mode", "immediate"}, 0, "", "", mode_is("immediate", 0, false)},
        {"--render-mode=dirty", {"--render-mode=dirty"}, 0, "", "", mode_is("dirty", 1, false)},
        {"--render-mode retained", {"--render-mode", "retained"}, 0, "", "", mode_is("retained", 2, false)},
        {"--render-mode prerender", {"--render-mode", "prerender"}, 0, "", "", mode_is("prerender", 2, true)},
        {"--prerender", {"--prerender"}, 0, "", "", mode_is("", 2, true)},
        {"--prerender overrides the mode", {"--render-mode", "immediate", "--prerender"}, 0, "", "",
         mode_is("immediate", 2, true)},
        {"--render-mode=", {"--render-mode="}, 2, "", usage_error("--render-mode needs immediate|dirty|retained")},
        {"--render-mode as the last argument", {"--render-mode"}, 2, "",
         usage_error("--render-mode needs immediate|dirty|retained")},
        {"--render-mode unknown", {"--render-mode", "fast"}, 2, "",
         usage_error("invalid --render-mode 'fast' (want immediate|dirty|retained)")},
        {"--render-mode is case-sensitive", {"--render-mode", "Dirty"}, 2, "",
         usage_error("invalid --render-mode 'Dirty' (want immediate|dirty|retained)")},

        // What the tool gets unparsed, and what is refused.
        {"words and single-dash arguments go to rest", {"-v", "plain", "", "-"}, 0, "", "",
         rest_is({"-v", "plain", "", "-"})},
        {"--logic hands everything after it to the tool", {"a", "--logic", "--help", "--bogus"}, 0, "", "",
         rest_is({"a", "--logic", "--help", "--bogus"})},
        {"unknown option", {"--bogus"}, 2, "", usage_error("unknown option --bogus")},
        {"a bare double dash ends the options", {"--", "--help", "-x", "--bogus"}, 0, "", "",
         rest_is({"--", "--help", "-x", "--bogus"})},
        {"--help takes no value", {"--help=1"}, 2, "", usage_error("unknown option --help=1")},
        {"an option name is not a prefix", {"--geometryx"}, 2, "", usage_error("unknown option --geometryx")},
        {"app option with a value", {"--depth=3", "--dry-run"}, 0, "", "", rest_is({"--depth=3", "--dry-run"}),
         nullptr, false, {"--depth=", "--dry-run"}},
        {"app option ending in '=' needs its value", {"--depth"}, 2, "", usage_error("unknown option --depth"),
         {}, nullptr, false, {"--depth=", "--dry-run"}},
        {"plain app option matches only itself", {"--dry-run=1"}, 2, "", usage_error("unknown option --dry-run=1"),
         {}, nullptr, false, {"--depth=", "--dry-run"}},
    };
}

// Runs each row through the parser variant that returns its texts as strings, then compares
// result, both texts and, on success, the row's own check. Failures are not fatal here, so one bad
// row does not hide the ones after it.
TEST(Options, ParseTable) {
    // Unset for the whole loop: with "0" or "off" in the environment, applying a theme would leave
    // the design inactive and the theme rows would fail.
    ScopedEnv rounded("TESSEL_ROUNDED", nullptr);
    for (const ParseCase& c : parse_cases()) {
        // All rows share the same expectation lines, so the label is what tells which row failed.
        SCOPED_TRACE(c.label);
        // A parse writes the active theme, design and render mode of the whole process, so without
        // this a row would see what the previous one left. It comes before the marker mode is set,
        // so that the reset cannot overwrite the marker.
        reset_process_state();
        xf::render_mode_state() = kUntouchedMode;
        // Declared inside the loop so that each row gets its own setting; null makes the variable
        // unset, whatever the surrounding environment holds.
        ScopedEnv theme("TESSEL_THEME", c.tessel_theme);

        // Laid out like the argument vector of main, with the program name first.
        std::vector<const char*> argv = {"heapscout"};
        // Stores pointers into the row's own strings. They stay valid because the range-for keeps
        // the returned table alive for the whole loop and nothing changes the row.
        for (const std::string& arg : c.args) argv.push_back(arg.c_str());
        // The closing null is in the array but not in the count, hence size() - 1 below. For
        // {"--theme", "nord"} the vector has four entries and the count passed is 3.
        argv.push_back(nullptr);
        // A new record for each row, so a value parsed earlier cannot pass for a default or for
        // this row's result.
        TslOptions options;
        std::string out_text, err_text;
        // no_log_columns switches name, app text and column list together, because usage_nolog()
        // describes just that combination. argv[0] stays "heapscout" in either case.
        const int result = tsl_options_parse_to(static_cast<int>(argv.size() - 1), argv.data(),
                                                c.no_log_columns ? "probe" : "heapscout", "1.0.0", c.no_log_columns ? nullptr : kAppText, c.app_options,
                                                c.no_log_columns ? kNoColumns : kLogColumns, options, out_text,
                                                err_text);
        EXPECT_EQ(result, c.result);
        // Both texts are compared in full, also when they should be empty, so a message sent to
        // the wrong stream fails the row twice.
        EXPECT_EQ(out_text, c.out_text);
        EXPECT_EQ(err_text, c.err_text);
        // Only a successful parse has its record inspected; for results 1 and 2 the table makes no
        // statement about what the options hold.
        if (result == 0 && c.check) c.check(options);
    }
    // The last row may have left a theme or mode active, which tests running later in the same
    // process would otherwise inherit.
    reset_process_state();
}

// An empty TESSEL_THEME is ignored. Windows' C runtime cannot hold an empty
// variable, so there the case cannot arise.
#ifndef _WIN32
TEST(Options, EmptyTesselThemeIsIgnored) {
    // Clears a theme left active by an earlier test, which would make the last expectation fail
    // for the wrong reason.
    reset_process_state();
    ScopedEnv theme("TESSEL_THEME", "");
    // Only the program name is given, so the environment is the one possible source of a theme.
    std::vector<const char*> argv = {"heapscout", nullptr};
    TslOptions options;
    std::string out_text, err_text;
    EXPECT_EQ(tsl_options_parse_to(1, argv.data(), "heapscout", "1.0.0", kAppText, {}, kLogColumns, options,
                                   out_text, err_text),
              0);
    EXPECT_EQ(err_text, "");
    // Unlike "--theme=", where the empty name is looked up and refused with result 2, an empty
    // variable counts as not set.
    EXPECT_EQ(options.theme, nullptr);
    EXPECT_EQ(tsl_theme_active_ref(), nullptr);
}
#endif

// Compares the usage function with the expected files directly. The table relies on the same
// files, so a wording change shows up here without the parser involved.
TEST(Options, UsageText) {
    EXPECT_EQ(tsl_options_usage("heapscout", kAppText, kLogColumns), usage());
    // Without an app text the second line is left out, and an empty column
    // list replaces the logging lines by the "not supported" note.
    EXPECT_EQ(tsl_options_usage("probe", nullptr, kNoColumns), usage_nolog());
    // An empty app text has to behave like a null one and not leave a blank line behind.
    EXPECT_EQ(tsl_options_usage("probe", "", kNoColumns), usage_nolog());
    // The logging line names every column, in order.
    const std::string one = tsl_options_usage("probe", nullptr, {"x"});
    // Searches for the two neighbouring lines instead of comparing the whole text, since no
    // expected file exists for this column list. The single column "x" follows the three fixed
    // names, giving "timestamp,app,event,x".
    EXPECT_NE(one.find("  --logging FILE.csv     CSV log (append; header timestamp,app,event,x)\n"
                       "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n"),
              std::string::npos);
}

// The public parse prints what the table's variant hands back.
TEST(Options, ParsePrintsToTheStandardStreams) {
    // --version suits this test because its answer is one short line and it ends the parse before
    // any theme is read.
    std::vector<const char*> argv = {"heapscout", "--version", nullptr};
    TslOptions options;
    // Both captures must start before the parse, or its output would go to the real streams and be
    // lost to the test.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = tsl_options_parse(2, argv.data(), "heapscout", "1.0.0", kAppText, {}, kLogColumns, options);
    // Fetching the text also ends the capture. Both streams are restored before the first
    // expectation, so a failure message is not swallowed.
    const std::string out_text = testing::internal::GetCapturedStdout();
    const std::string err_text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out_text, "heapscout 1.0.0\n");
    EXPECT_EQ(err_text, "");
}

// The name lookup itself never fails: a text that matches no mode exactly gives 2, the retained
// mode. "Dirty" therefore maps to 2 here, whereas the command line refuses the same word with an
// error.
TEST(RenderMode, NamesMapExactly) {
    const struct {
        // Null is a valid input and stands for a name that was not set; it gives the same mode as
        // an empty name.
        const char* name;
        int mode;
    } cases[] = {
        {"immediate", 0}, {"dirty", 1},      {"retained", 2}, {"prerender", 2},
        {"Dirty", 2},     {"IMMEDIATE", 2}, {"", 2},         {nullptr, 2},
    };
    // "prerender" and "retained" both expect 2, so the mode number alone cannot tell them apart;
    // the separate prerender state does that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(unset)");
        EXPECT_EQ(xf::render_mode_from_name(c.name), c.mode);
    }
}

}  // namespace
