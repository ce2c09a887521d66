// One complete scan: the walk chosen by the options, then the ranked
// result with its rows, status text and report.
#include "scan/ranking.h"
#include "scan/scan.h"
#include "scan/walk.h"

#include <algorithm>
#include <cstdio>

namespace {

// The SCAN line, one line per ranked entry with its row, the status line.
void describe(ScanResult& result) {
    char status[256];
    std::snprintf(status, sizeof status, "top %zu of %ld files; tree total %s", result.ranked.size(),
                  result.total_files, human_total(result.total_bytes).c_str());
    result.status = status;

    std::string& report = result.report;
    report = "SCAN " + result.dir + " N=" + std::to_string(result.n) + "\n";
    result.rows.reserve(result.ranked.size());
    for (const Entry& entry : result.ranked) {
        std::vector<std::string> row = scan_row_of(entry);
        char head[64];
        std::snprintf(head, sizeof head, "%-10s %-6s ", row[0].c_str(), row[1].c_str());
        // The type is at most 31 bytes, the path any length: both go in whole.
        std::string type = row[2];
        if (type.size() < 10) type.resize(10, ' ');
        report += head;
        report += type;
        report += ' ';
        report += entry.path;
        report += '\n';
        result.rows.push_back(std::move(row));
    }
    report += result.status;
    report += '\n';
}

}  // namespace

ScanResult scan_result_of(const ScanOptions& options, ScanTally& tally, bool stopped) {
    ScanResult result;
    result.dir = options.directory.empty() ? "." : options.directory;
    result.n = options.n < 1 ? 1 : options.n;
    // A stopped walk counted only part of the tree: nothing of it is described.
    if (stopped) {
        result.complete = false;
        return result;
    }
    // Directories of equal size rank in the order the walk entered them,
    // outer before inner, so both walks give the same list.
    std::sort(tally.top_dirs.begin(), tally.top_dirs.end(), [](const DirTotal& a, const DirTotal& b) {
        return a.size != b.size ? a.size > b.size : a.order < b.order;
    });
    result.ranked_dirs = tally.top_dirs;
    result.total_dirs = tally.total_dirs;
    // Size is the only key; the stable sort keeps equal sizes in list order
    // so that the same walk always prints the same report.
    std::stable_sort(tally.top.begin(), tally.top.end(),
                     [](const Entry& a, const Entry& b) { return a.size > b.size; });
    result.ranked = tally.top;
    result.total_files = tally.total_files;
    result.total_bytes = tally.total_bytes;
    describe(result);
    return result;
}

ScanResult scan_directory(const ScanOptions& options) {
    const std::string dir = options.directory.empty() ? "." : options.directory;
    ScanTally tally;
    tally.cap = static_cast<uint64_t>(options.n < 1 ? 1 : options.n);
    tally.dir_cap = options.dir_n > 0 ? static_cast<uint64_t>(options.dir_n) : 0;
    const bool complete =
        options.sequential ? walk_sequential(dir, options, tally) : walk(dir, options, tally);
    return scan_result_of(options, tally, !complete);
}

std::string scan_progress_text(const ScanProgress& progress, size_t max_length) {
    char head[128];
    std::snprintf(head, sizeof head, "scanning: %ld files, %s so far; reading ", progress.files,
                  human_total(progress.bytes).c_str());
    std::string text = head;
    const std::string& directory = progress.directory;
    const char kCut[] = "...";
    if (text.size() + directory.size() <= max_length) return text + directory;
    // The end of the path names the directory; its start is what goes. The
    // cut never splits a UTF-8 sequence.
    size_t room = max_length > text.size() + 3 ? max_length - text.size() - 3 : 0;
    size_t from = directory.size() - std::min(room, directory.size());
    while (from < directory.size() && (static_cast<unsigned char>(directory[from]) & 0xC0) == 0x80) ++from;
    return text + kCut + directory.substr(from);
}

void print_report(const ScanResult& result) {
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    std::fflush(stdout);
}
