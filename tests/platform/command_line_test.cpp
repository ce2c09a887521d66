// The Windows command line that hands a program exactly its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"

namespace {

// One row of the table below. The name goes into SCOPED_TRACE, so a failing row can be told from
// the others in the output.
struct QuoteCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
};

TEST(WindowsCommandLine, QuotesWhatWouldSplit) {
    const QuoteCase cases[] = {
        {"plain words", {"explorer.exe", "/select,", "Z:\\tmp\\a.txt"}, "explorer.exe /select, Z:\\tmp\\a.txt"},
        {"a space", {"p", "a b"}, "p \"a b\""},
        {"a tab", {"p", "a\tb"}, "p \"a\tb\""},
        {"the empty argument", {"p", ""}, "p \"\""},
        {"a quote", {"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
        {"a quote without spaces", {"p", "a\"b"}, "p \"a\\\"b\""},
        {"backslashes before a quote are doubled", {"p", "a\\\"b"}, "p \"a\\\\\\\"b\""},
        {"trailing backslashes before the closing quote", {"p", "C:\\a b\\"}, "p \"C:\\a b\\\\\""},
        {"backslashes elsewhere stay single", {"p", "C:\\a b\\c"}, "p \"C:\\a b\\c\""},
        {"no quoting needed keeps trailing backslashes", {"p", "C:\\dir\\"}, "p C:\\dir\\"},
        {"shell characters are plain", {"p", "a&b;c|d>e"}, "p a&b;c|d>e"},
        {"a program path with a space", {"C:\\Program Files\\x.exe", "y"}, "\"C:\\Program Files\\x.exe\" y"},
        {"UTF-8 passes through", {"p", "Ωmega шот"}, "p \"Ωmega шот\""},
        {"nothing", {}, ""},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tsl_windows_command_line(c.args), c.expected);
    }
}

// The splitting rules of the C runtime, written out here independently, must
// give the arguments back from every line the quoting makes.
std::vector<std::string> split_like_the_runtime(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        // Inside quotes a blank belongs to the argument, so only an unquoted blank ends it.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Before a quote, two backslashes stand for one. Three backslashes and a quote
                // give one backslash and a literal quote; two give one backslash and switch
                // quoting on or off.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
            }
        }
        // Pushed even when empty: a bare pair of quotes switches quoting on and off, adds no
        // character, and must still count as an argument.
        args.push_back(arg);
    }
    return args;
}

TEST(WindowsCommandLine, EveryArgumentComesBackWhole) {
    const std::vector<std::vector<std::string>> cases = {
        {"recorder.exe", "/tmp/x/a b \"q\" & ; .txt"},
        {"p", "\\\\server\\share\\", "\"", "\\\"", "\\\\\"", "a\\\\b"},
        {"p", "", " ", "\t", "x y z"},
        {"p", "ends in backslash\\", "two\\\\", "quote at end\""},
    };
    for (const auto& args : cases) {
        const std::string line = tsl_windows_command_line(args);
        SCOPED_TRACE(line);
        EXPECT_EQ(split_like_the_runtime(line), args);
    }
}

}  // namespace
