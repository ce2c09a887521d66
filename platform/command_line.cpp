#include "platform/command_line.h"

namespace {

// The C runtime's rules: inside quotes, backslashes are literal unless they
// precede a quote, where 2n backslashes stand for n and 2n+1 for n and a
// literal quote.
void append_quoted(std::string& line, const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = 2 * backslashes + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    // Before the closing quote every backslash is doubled, so none escapes it.
    line.append(2 * backslashes, '\\');
    line += '"';
}

}  // namespace

std::string tsl_windows_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        append_quoted(line, args[i]);
    }
    return line;
}
