// heapscout-report DIR [N]: the scan without a window. It prints exactly the
// report a scan in heapscout prints and exits 0; --time adds the scan's wall
// time on standard error. --json and --csv print the same ranking for other
// programs to read; --dirs ranks the directories by the files beneath them
// instead, in the same walk; --tree prints the tree of sizes down to a
// depth, as dust and du -d do. --version prints its name and version. Bad
// arguments print the usage and exit 2, and so does a DIR that cannot be
// read; a report that cannot be written exits 1.
#include "app/scan_env.h"
#include "app/scan_flags.h"
#include "app/treemap_map.h"
#include "scan/compare.h"
#include "scan/export.h"
#include "scan/ncdu_import.h"
#include "scan/scan.h"
#include "scan/size_tree.h"
#include "scan/size_tree.h"
#include "scan/tree_report.h"
#include "tessel/harness/png_writer.h"
#include "tessel/harness/theme_table.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/stdout_mode.h"
#include "platform/utf.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const char kUsage[] =
    "usage: heapscout-report [--time] [--threads T] [--sequential] DIR [N]\n"
    "       heapscout-report [--dirs] [--json | --csv] [options] DIR [N]\n"
    "       heapscout-report [--dirs] [--json | --csv] --import FILE [N]\n"
    "       heapscout-report --tree [--depth D] [--json] [options] DIR [N]\n"
    "       heapscout-report --types [--json | --csv] [options] DIR [N]\n"
    "       heapscout-report --treemap FILE.png [--geometry WxH] [--theme NAME] [options] DIR\n"
    "       heapscout-report --export FILE [options] DIR\n"
    "       heapscout-report --compare OLD [--dirs] [--json | --csv] [options] [DIR [N]]\n"
    "       heapscout-report --compare OLD --import NEW [--dirs] [--json | --csv] [N]\n"
    "       heapscout-report --help | --version\n"
    "  prints the N largest files under DIR (N defaults to 10, at least 1)\n"
    "  --dirs        the N directories with the most bytes in the regular files beneath them:\n"
    "                size, file count and path, each file counted once\n"
    "  --json        the same ranking as JSON: exact sizes, UTC times, types, paths, totals\n"
    "  --csv         the same as CSV (RFC 4180: quoted fields, CRLF line ends)\n"
    "  --tree        where the space goes: DIR, then the N largest entries of each folder,\n"
    "                folders and files together, with their share of DIR as a percent and a bar\n"
    "  --depth D     the levels below DIR that --tree shows, a whole number from 1 to\n"
    "                2147483647 (default 1: DIR's own entries)\n"
    "  --types       space by type: the N largest types (the Type column's rule) with their\n"
    "                size, file count and share of DIR, every file counted\n"
    "  --treemap FILE.png\n"
    "                writes the treemap of DIR as a PNG picture, replacing FILE only once the\n"
    "                picture is complete\n"
    "  --geometry WxH  the picture's size, from 200x150 to 7680x4320 (default 1280x800)\n"
    "  --theme NAME  the picture's colours: one of the window's themes (default: its built-in colours)\n"
    "  --time        also print the scan's wall time in milliseconds on standard error\n"
    "  --threads T   walk with T threads (default: one per core, at most 16, up to 64\n"
    "                while the disk is the limit); same report\n"
    "  --sequential  walk the plain way, one directory and one status at a time\n"
    "  --import FILE rank a saved scan (the JSON export ncdu -o writes) instead of\n"
    "                walking a tree\n"
    "  --export FILE write the whole scan of DIR to FILE (- : standard output) in the JSON\n"
    "                export format ncdu -f reads, while walking; FILE is replaced only\n"
    "                once complete\n"
    "  --compare OLD the N files (with --dirs: folders) whose size changed most since the saved\n"
    "                scan OLD, against a scan of DIR (default: OLD's root) or the saved scan\n"
    "                --import NEW: the change, the size then and now, the path; then the total\n";

// The scan's own options follow the program's; what could not be read is
// told on standard error, so the report itself stays the same.
const char kUsageEnd[] =
    "  entries that could not be read are counted; their number and the first are told on\n"
    "  standard error (JSON: \"unreadable\"); JSON and CSV carry both sizes (\"on_disk\")\n";

std::string usage() { return kUsage + scan_flags_help() + kUsageEnd; }

int usage_error(const std::string& message) {
    std::fprintf(stderr, "heapscout-report: %s\n%s", message.c_str(), usage().c_str());
    return 2;
}

// N is a plain decimal number from 1 to INT_MAX; anything else is refused
// rather than read as some other number.
bool parse_n(const std::string& text, int* n) {
    if (text.empty() || text.size() > 10) return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > INT_MAX) return false;
    *n = static_cast<int>(value);
    return true;
}

// Whether a terminal shows UTF-8: the console's code page on Windows, else
// the first locale variable that is set (LC_ALL, LC_CTYPE, LANG), as the C
// library chooses among them.
bool terminal_takes_utf8() {
    const unsigned code_page = tsl_platform_console_code_page();
    if (code_page != 0) return code_page == 65001;
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    if (!locale) return false;
    std::string lowered;
    for (const char* c = locale; *c; ++c)
        if (*c != '-') lowered += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    return lowered.find(".utf8") != std::string::npos;
}

// The tree of sizes, as text with share bars (drawn in UTF-8 only where the
// terminal shows it) or as nested JSON, written in pieces; every other
// report goes out through print_report, as the window's do.
void print_tree(const ScanResult& result, ScanForm form, const TreeReportShape& shape) {
    const bool terminal = tsl_platform_stdout_is_terminal();
    tsl_platform_stdout_binary();
    const TreeReportSink write = [](const std::string& piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
    if (form == ScanForm::json)
        tree_json(result, shape, write);
    else
        tree_text(result, shape, terminal && terminal_takes_utf8(), terminal, write);
    std::fflush(stdout);
}

// What could not be read goes to standard error, so that the report itself
// stays the same.
void report_unreadable(const ScanResult& result) {
    if (result.unreadable > 0)
        std::fprintf(stderr, "heapscout-report: %s could not be read, the first: %s\n",
                     scan_count_text(result.unreadable, "entry", "entries").c_str(), result.first_unreadable.c_str());
}

// The sizes a treemap picture may have.
const int kPictureMinWidth = 200;
const int kPictureMinHeight = 150;
const int kPictureMaxWidth = 7680;
const int kPictureMaxHeight = 4320;

// What the command line asks for.
struct Request {
    ScanOptions options;
    bool timed = false;
    ScanForm form = ScanForm::text;
    ScanListing listing = ScanListing::files;  // --dirs: the directories
    std::string import_file;  // a saved scan to rank instead of a walk; empty: walk DIR
    std::string export_file;  // where the walk's export goes ("-": standard output); empty: none
    std::string compare_file;  // the older saved scan to compare with; empty: no comparison
    bool tree = false;
    TreeReportShape shape;
    bool depth_given = false;
    bool types = false;
    std::string treemap;  // the picture to write; empty: none
    int width = 1280;
    int height = 800;
    bool geometry_given = false;
    const TslTheme* theme = nullptr;
};

// WxH as whole numbers inside the sizes a picture may have.
bool parse_geometry(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!parse_n(text.substr(0, x), &w) || !parse_n(text.substr(x + 1), &h)) return false;
    if (w < kPictureMinWidth || w > kPictureMaxWidth || h < kPictureMinHeight || h > kPictureMaxHeight) return false;
    *width = w;
    *height = h;
    return true;
}

// Reads args into *request; -1 when the scan is to run, else the exit status.
int parse_args(const std::vector<std::string>& args, Request* request) {
    std::vector<std::string> positional;
    bool options_ended = false;  // after "--" every argument is DIR or N
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string flag_error;
        size_t next = i;
        const int taken = options_ended ? 0 : scan_flag_take(args, &next, &request->options, &flag_error);
        if (taken < 0) return usage_error(flag_error);
        if (options_ended) {
            positional.push_back(arg);
        } else if (taken > 0) {
            i = next - 1;
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--time") {
            request->timed = true;
        } else if (arg == "--sequential") {
            request->options.sequential = true;
        } else if (arg == "--dirs") {
            request->listing = ScanListing::folders;
        } else if (arg == "--tree") {
            request->tree = true;
        } else if (arg == "--depth" || arg.compare(0, 8, "--depth=") == 0) {
            std::string value;
            if (arg == "--depth") {
                if (i + 1 == args.size()) return usage_error("--depth needs a whole number from 1 to 2147483647");
                value = args[++i];
            } else {
                value = arg.substr(8);
            }
            if (!parse_n(value, &request->shape.depth))
                return usage_error("--depth must be a whole number from 1 to 2147483647, not '" + value + "'");
            request->depth_given = true;
        } else if (arg == "--types") {
            request->types = true;
        } else if (arg == "--treemap") {
            if (i + 1 == args.size() || args[i + 1].empty()) return usage_error("--treemap needs a FILE");
            request->treemap = args[++i];
        } else if (arg == "--geometry") {
            if (i + 1 == args.size() || !parse_geometry(args[i + 1], &request->width, &request->height))
                return usage_error("--geometry needs WxH from 200x150 to 7680x4320" +
                                   (i + 1 == args.size() ? std::string() : ", not '" + args[i + 1] + "'"));
            request->geometry_given = true;
            ++i;
        } else if (arg == "--theme") {
            if (i + 1 == args.size()) return usage_error("--theme needs a NAME");
            request->theme = tsl_theme_find(args[i + 1].c_str());
            if (request->theme == nullptr)
                return usage_error("unknown theme '" + args[i + 1] + "'\n" + tsl_theme_listing());
            ++i;
        } else if (arg == "--json" || arg == "--csv") {
            ScanForm chosen = arg == "--json" ? ScanForm::json : ScanForm::csv;
            if (request->form != ScanForm::text && request->form != chosen)
                return usage_error("--json and --csv exclude each other");
            request->form = chosen;
        } else if (arg == "--import") {
            if (i + 1 == args.size() || args[i + 1].empty()) return usage_error("--import needs a FILE");
            request->import_file = args[++i];
        } else if (arg == "--compare") {
            if (i + 1 == args.size() || args[i + 1].empty()) return usage_error("--compare needs a FILE");
            request->compare_file = args[++i];
        } else if (arg == "--export") {
            if (i + 1 == args.size() || args[i + 1].empty()) return usage_error("--export needs a FILE");
            request->export_file = args[++i];
        } else if (arg == "--threads") {
            int threads = 0;
            if (i + 1 == args.size() || !parse_n(args[i + 1], &threads) || threads > 256)
                return usage_error("--threads needs a count from 1 to 256");
            request->options.threads = static_cast<unsigned>(threads);
            ++i;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("heapscout-report %s\n", HEAPSCOUT_VERSION);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && !(positional.size() == 1 && arg[1] >= '0' && arg[1] <= '9')) {
            // Wherever it stands; only a negative number in N's place is
            // left for N's own message.
            return usage_error("unknown option '" + arg + "'");
        } else {
            positional.push_back(arg);
        }
    }
    // A saved scan takes the place of DIR, so that N comes first.
    const bool importing = !request->import_file.empty();
    const bool comparing = !request->compare_file.empty();
    if (importing) positional.insert(positional.begin(), std::string());
    // Compared with a scan, DIR may be left to the saved scan's root.
    if (comparing && positional.empty()) positional.push_back(std::string());
    if (request->tree && request->listing == ScanListing::folders)
        return usage_error("--tree and --dirs exclude each other");
    if (request->tree && request->form == ScanForm::csv) return usage_error("--tree has no CSV form; --json gives it exactly");
    if (request->depth_given && !request->tree) return usage_error("--depth goes with --tree");
    if (request->tree && importing) return usage_error("--tree and --import exclude each other");
    if (comparing && (request->tree || request->types || !request->treemap.empty() || !request->export_file.empty()))
        return usage_error("--compare goes with no --tree, --types, --treemap or --export");
    const bool picture = !request->treemap.empty();
    if (request->types && (request->tree || request->listing == ScanListing::folders))
        return usage_error("--types excludes --tree and --dirs");
    if (picture && (request->types || request->tree || request->listing == ScanListing::folders ||
                    request->form != ScanForm::text))
        return usage_error("--treemap writes a picture: it goes with no other report");
    if (picture && importing) return usage_error("--treemap and --import exclude each other");
    if (request->types && importing) return usage_error("--types and --import exclude each other");
    if (!picture && (request->geometry_given || request->theme)) return usage_error("--geometry and --theme go with --treemap");
    if (picture && positional.size() > 1) return usage_error("--treemap takes DIR alone");
    const bool exporting = !request->export_file.empty();
    if (exporting && (importing || request->tree || request->listing == ScanListing::folders || request->types ||
                      picture || request->form != ScanForm::text))
        return usage_error("--export writes the scan alone, with no other report");
    if (positional.empty()) return usage_error("missing DIR");
    if (positional.size() > 2) return usage_error("too many arguments");
    int n = 10;
    if (positional.size() == 2 && !parse_n(positional[1], &n))
        return usage_error("N must be a whole number from 1 to " + std::to_string(INT_MAX) + ", not '" +
                           positional[1] + "'");
    request->options.directory = positional[0];
    request->options.n = n;
    request->options.dir_n = request->listing == ScanListing::folders ? n : 0;
    request->options.keep_tree = request->tree || picture;
    request->options.count_types = request->types || picture;
    request->shape.n = n;
    request->options.space_wanted = request->form != ScanForm::text;
    if (comparing) request->options.keep_tree = true;
    if (importing || (comparing && request->options.directory.empty())) return -1;
    if (exporting && positional.size() > 1) return usage_error("--export takes DIR alone, no N");
    // The export carries the space on disk of every file.
    if (exporting) request->options.space_wanted = true;
    std::string refused;
    if (!scan_options_check(request->options, &refused)) return usage_error(refused);
    return -1;
}

// Reads the saved scan in the file name for options; false with the
// error, which names the file and where it broke, in *message.
bool load_saved(const std::string& name, const ScanOptions& options, ScanResult* result, NcduHeader* header,
                std::string* message) {
    return scan_import_file(options, name, result, header, message);
}

// The same with the error on standard error.
bool read_saved(const std::string& name, const ScanOptions& options, ScanResult* result, NcduHeader* header) {
    std::string message;
    if (load_saved(name, options, result, header, &message)) return true;
    std::fprintf(stderr, "heapscout-report: %s\n", message.c_str());
    return false;
}

// Ranks the saved scan of request instead of walking. The whole file is
// read before anything is printed, so a broken one prints nothing.
int import_main(const Request& request) {
    ScanResult result;
    NcduHeader header;
    if (!read_saved(request.import_file, request.options, &result, &header)) return 2;
    print_report(result, request.listing, request.form);
    report_unreadable(result);
    return 0;
}

void print_types(const ScanResult& result, ScanForm form, size_t n) {
    const std::string text = form == ScanForm::json  ? types_json(result, n)
                             : form == ScanForm::csv ? types_csv(result, n)
                                                     : types_text(result, n, tsl_platform_stdout_is_terminal());
    if (form != ScanForm::text) tsl_platform_stdout_binary();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The picture of DIR, written whole or not at all.
int write_treemap(const Request& request, const ScanResult& result) {
    if (!result.tree) {
        std::fprintf(stderr, "heapscout-report: %s holds no tree to draw\n", result.dir.c_str());
        return 1;
    }
    const bool plain = treemap_plain_design(std::getenv("TESSEL_ROUNDED"));
    const TreemapPicture map = treemap_picture(*result.tree, result.tree->root(), request.width, request.height,
                                               treemap_style(request.theme, plain), treemap_types_by_size(result.types));
    const std::vector<uint8_t> png = tsl_png_encode_rgb(request.width, request.height, treemap_rgb(map.pixels));
    errno = 0;
    if (!tsl_platform_write_file_atomically(request.treemap, png.data(), png.size())) {
        const int error = errno;
        std::fprintf(stderr, "heapscout-report: cannot write %s%s%s\n", request.treemap.c_str(), error ? ": " : "",
                     error ? std::strerror(error) : "");
        return 1;
    }
    return 0;
}

// The changes since the saved scan OLD: against the saved scan NEW, or a
// walk of DIR (by default OLD's root). Both are whole before anything is
// printed.
int compare_main(Request& request) {
    ScanOptions options = request.options;
    options.dir_n = 0;
    ScanResult older, newer;
    NcduHeader older_header, newer_header;
    int64_t newer_time = 0;
    if (!request.import_file.empty()) {
        // The two files are read side by side, each on a thread of its own;
        // OLD's error, should both be broken, is the one told.
        std::string older_error, newer_error;
        bool newer_loaded = false;
        const auto read_newer = [&] {
            newer_loaded = load_saved(request.import_file, options, &newer, &newer_header, &newer_error);
        };
        std::thread reader;
        try {
            reader = std::thread(read_newer);
        } catch (const std::system_error&) {
            read_newer();  // no thread to be had: one after the other
        }
        const bool older_loaded = load_saved(request.compare_file, options, &older, &older_header, &older_error);
        if (reader.joinable()) reader.join();
        if (!older_loaded || !newer_loaded) {
            std::fprintf(stderr, "heapscout-report: %s\n", (!older_loaded ? older_error : newer_error).c_str());
            return 2;
        }
        newer_time = newer_header.timestamp;
    } else {
        if (!read_saved(request.compare_file, options, &older, &older_header)) return 2;
        if (options.directory.empty()) options.directory = older.dir;
        const std::string& dir = options.directory;
        const std::string unreadable = fs_unreadable_reason(dir);
        if (!unreadable.empty()) {
            std::fprintf(stderr, "heapscout-report: cannot read %s: %s\n", dir.c_str(), unreadable.c_str());
            return 2;
        }
        std::string refused;
        if (!scan_options_check(options, &refused)) return usage_error(refused);
        scan_test_switches_from_environment(&options);
        newer_time = static_cast<int64_t>(std::time(nullptr));
        try {
            newer = scan_directory(options);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "heapscout-report: out of memory while scanning %s\n", dir.c_str());
            return 1;
        }
    }
    if (!older.tree || !newer.tree) {
        std::fprintf(stderr, "heapscout-report: %s holds no tree to compare\n",
                     (!older.tree ? request.compare_file : newer.dir).c_str());
        return 2;
    }
    const bool folders = request.listing == ScanListing::folders;
    ScanComparison comparison = scan_compare(*older.tree, *newer.tree, static_cast<size_t>(options.n), folders);
    comparison.before_time = older_header.timestamp;
    comparison.after_time = newer_time;
    const std::string text = request.form == ScanForm::json  ? compare_json(comparison, folders)
                             : request.form == ScanForm::csv ? compare_csv(comparison, folders)
                                                             : compare_text(comparison, folders,
                                                                            tsl_platform_stdout_is_terminal());
    if (request.form != ScanForm::text) tsl_platform_stdout_binary();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    report_unreadable(newer);
    return 0;
}

// Walks DIR and writes its export. A FILE is written under a new name
// beside it and takes its place only once the export is whole, so that a
// failed or stopped scan leaves the old file as it was.
int export_main(Request& request) {
    const std::string& name = request.export_file;
    const bool to_stdout = name == "-";
    TslAtomicWrite* file = nullptr;
    if (to_stdout) {
        tsl_platform_stdout_binary();
    } else {
        file = tsl_platform_atomic_begin(name);
        if (file == nullptr) {
            std::fprintf(stderr, "heapscout-report: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
            return 2;
        }
    }
    ScanExportTo& to = request.options.export_to;
    to.progname = "heapscout-report";
    to.progver = HEAPSCOUT_VERSION;
    to.timestamp = static_cast<int64_t>(std::time(nullptr));
    to.sink = [file](const char* data, size_t size) {
        if (file) return tsl_platform_atomic_write(file, data, size);
        return std::fwrite(data, 1, size, stdout) == size;
    };
    ScanResult result;
    try {
        result = scan_directory(request.options);
    } catch (const std::bad_alloc&) {
        if (file) tsl_platform_atomic_abandon(file);
        std::fprintf(stderr, "heapscout-report: out of memory while scanning %s\n",
                     request.options.directory.c_str());
        return 1;
    }
    bool written = result.exported;
    if (file) {
        if (written)
            written = tsl_platform_atomic_commit(file);
        else
            tsl_platform_atomic_abandon(file);
    }
    if (!written) {
        std::fprintf(stderr, "heapscout-report: cannot write %s: %s\n", to_stdout ? "the export" : name.c_str(),
                     std::strerror(errno));
        return 1;
    }
    report_unreadable(result);
    return 0;
}

int report_main(const std::vector<std::string>& args) {
    Request request;
    const int status = parse_args(args, &request);
    if (status >= 0) return status;
    if (!request.compare_file.empty()) return compare_main(request);
    if (!request.import_file.empty()) return import_main(request);
    const std::string& dir = request.options.directory;

    // The window shows a root it cannot open as an empty scan; a script
    // reading this report must not take it for an empty tree.
    const std::string unreadable = fs_unreadable_reason(dir);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "heapscout-report: cannot read %s: %s\n", dir.c_str(), unreadable.c_str());
        return 2;
    }

    scan_test_switches_from_environment(&request.options);
    if (!request.export_file.empty()) return export_main(request);
    auto start = std::chrono::steady_clock::now();
    ScanResult result;
    try {
        result = scan_directory(request.options);
    } catch (const std::bad_alloc&) {
        // Even the walk that needs least did not fit: no report, rather than
        // an abort or a report of part of the tree.
        std::fprintf(stderr, "heapscout-report: out of memory while scanning %s\n", dir.c_str());
        return 1;
    }
    if (!request.treemap.empty()) {
        const int written = write_treemap(request, result);
        if (request.timed)
            std::fprintf(stderr, "scan and picture time: %.1f ms\n",
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return written;
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (request.types)
        print_types(result, request.form, static_cast<size_t>(request.options.n));
    else if (request.tree)
        print_tree(result, request.form, request.shape);
    else
        print_report(result, request.listing, request.form);
    report_unreadable(result);
    if (request.timed)
        std::fprintf(stderr, "scan time: %.1f ms\n",
                     std::chrono::duration<double, std::milli>(elapsed).count());
    return 0;
}

// Standard output is checked once, at the end: a full disk or a closed
// stream must not pass for a written report.
int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "heapscout-report: cannot write the report: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

}  // namespace

#ifdef _WIN32
// The wide command line, so that a directory named outside the ANSI code page
// arrives intact; it is carried on as UTF-8 like every path of the scan.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(fs_narrow(argv[i]));
    return finish(report_main(args));
}
#else
int main(int argc, char** argv) { return finish(report_main(std::vector<std::string>(argv + 1, argv + argc))); }
#endif
