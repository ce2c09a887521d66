// The window tool's command line: the common options with the tool's own
// (the scan's table shared with heapscout-report, --view and --dirs), and the
// directory of the first scan.
#include "app/window_arguments.h"

#include <cstdio>

#include "app/scan_flags.h"
#include "app/window_views.h"
#include "platform/services.h"

namespace {

const char kAppName[] = "heapscout";
const char kAppVersion[] = HEAPSCOUT_VERSION;  // from project(VERSION) in CMakeLists.txt
const char kViewHelp[] =
    "  --view VIEW            the view shown first: files (the N largest, the default), folders (as\n"
    "                         heapscout-report --dirs), browse (the tree of sizes, walked down by size),\n"
    "                         map (the treemap of the tree) or types (the space by type)\n"
    "  --dirs                 the same as --view folders\n"
    "  --read-only            offer no moving to the trash and no deleting\n"
    "  --import FILE          show a saved scan (the JSON export of ncdu -o or heapscout-report\n"
    "                         --export) instead of scanning; it offers no delete and no refresh\n"
    "  --compare OLD          also show the changes since the saved scan OLD (the changes view), against\n"
    "                         this scan (of DIRECTORY, by default OLD's root) or the one --import shows;\n"
    "                         --view changes shows it first\n";
// The tool's own options: the scan's table, shared with heapscout-report, --view, --dirs and --read-only.
const char* app_text() {
    static const std::string text =
        "app options: [--view VIEW] [--dirs] [--read-only] [--import FILE] [--compare OLD] [scan options]\n"
        "             [DIRECTORY]\n" +
                                    std::string(kViewHelp) + scan_flags_help() +
                                    "  (a pattern that begins with -- is given as --exclude=PATTERN)";
    return text.c_str();
}
const char kDefaultDirectory[] = "/root/sandpile";

}  // namespace

// The CSV values the logger samples for this tool, in column order.
const std::vector<std::string>& log_columns() {
    static const std::vector<std::string> columns = {"root_fs_free_bytes", "root_fs_used_bytes"};
    return columns;
}

int parse_command_line(int argc, char** argv, TslOptions& options) {
    const std::vector<std::string> args = tsl_platform_arguments(argc, argv);
    std::vector<const char*> arg_texts;
    for (const std::string& arg : args) arg_texts.push_back(arg.c_str());
    std::vector<std::string> app_options = scan_flags_app_options();
    app_options.push_back("--dirs");
    app_options.push_back("--read-only");
    app_options.push_back("--import");
    app_options.push_back("--compare");
    app_options.push_back("--view");
    app_options.push_back("--view=");
    return tsl_options_parse(static_cast<int>(arg_texts.size()), arg_texts.data(), kAppName, kAppVersion, app_text(),
                             app_options, log_columns(), options);
}

namespace {

// The words the common options left to the tool: the directory, first. The
// tool has no options of its own, so a word that begins with "-" is a
// mistyped option, not a folder to pass over silently; after "--" every word
// is a plain word, so that a folder named "-x" can be given. After --logic
// nothing is the tool's. Returns false, once the error and the usage are on
// standard error, for a word that is no option.
bool choose_start_directory(const std::vector<std::string>& rest, std::string& directory, bool default_given) {
    bool options_ended = false;
    directory.clear();
    for (const std::string& word : rest) {
        if (word == "--logic" && !options_ended) break;
        if (word == "--" && !options_ended) {
            options_ended = true;
            continue;
        }
        if (!options_ended && !word.empty() && word[0] == '-') {
            std::fprintf(stderr, "error: unknown option %s\n%s", word.c_str(),
                         tsl_options_usage(kAppName, app_text(), log_columns()).c_str());
            return false;
        }
        // The first word names the directory; the empty word names none.
        if (directory.empty()) directory = word;
        if (options_ended && !directory.empty()) break;
    }
    if (directory.empty() && default_given) directory = kDefaultDirectory;
    return true;
}

}  // namespace

namespace {

bool is_view_name(const std::string& name) {
    for (const char* view : kWindowViewNames) {
        if (name == view) return true;
    }
    return false;
}

}  // namespace

bool take_scan_options(const std::vector<std::string>& rest, ScanOptions* scan, std::string* view, bool* read_only,
                       std::string* import_file, std::string* compare_file) {
    std::vector<std::string> words, others;
    std::string error;
    const auto refuse = [&] {
        std::fprintf(stderr, "error: %s\n%s", error.c_str(),
                     tsl_options_usage(kAppName, app_text(), log_columns()).c_str());
        return false;
    };
    if (!scan_flags_take_all(rest, scan, &words, &error)) return refuse();
    bool ended = false;  // after "--logic" or "--" no word is an option of ours
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        ended = ended || word == "--logic" || word == "--";
        if (!ended && word == "--read-only") {
            *read_only = true;
            continue;
        }
        if (!ended && word == "--import") {
            if (i + 1 == words.size() || words[i + 1].empty()) {
                error = "--import needs a FILE";
                return refuse();
            }
            *import_file = words[++i];
            continue;
        }
        if (!ended && word == "--compare") {
            if (i + 1 == words.size() || words[i + 1].empty()) {
                error = "--compare needs a FILE";
                return refuse();
            }
            *compare_file = words[++i];
            continue;
        }
        if (ended || (word != "--dirs" && word != "--view" && word.compare(0, 7, "--view=") != 0)) {
            others.push_back(word);
            continue;
        }
        if (word == "--dirs") {
            *view = "folders";
            continue;
        }
        if (word == "--view" && i + 1 == words.size()) {
            error = "--view needs a VIEW (files, folders, browse, map or types)";
            return refuse();
        }
        const std::string name = word == "--view" ? words[++i] : word.substr(7);
        if (!is_view_name(name) && name != "changes") {
            error = "unknown view '" + name + "' (the views: files, folders, browse, map, types)";
            return refuse();
        }
        *view = name;
    }
    if (*view == "changes" && compare_file->empty()) {
        error = "--view changes goes with --compare";
        return refuse();
    }
    if (!choose_start_directory(others, scan->directory, compare_file->empty())) return false;
    if (!scan_options_check(*scan, &error)) return refuse();
    return true;
}
