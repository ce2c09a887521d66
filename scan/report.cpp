// What both programs show of a result: the status lines, the reports in
// their three forms and the terminal-safe text of a name, and the one
// writer of a report on standard output.
#include "scan/export.h"
#include "scan/ranking.h"
#include "scan/scan.h"
#include "platform/stdout_mode.h"
#include "platform/utf.h"

#include <cstdio>

namespace {

// The SCAN line, one line per ranked file with its row, the status line.
std::string files_text(const ScanResult& result, bool terminal) {
    auto shown = [terminal](const std::string& text) { return terminal ? scan_terminal_text(text) : text; };
    std::string report = "SCAN " + shown(result.dir) + " N=" + std::to_string(result.n) + "\n";
    for (size_t i = 0; i < result.ranked.size(); ++i) {
        const std::vector<std::string>& row = result.rows[i];
        char head[64];
        std::snprintf(head, sizeof head, "%-10s %-6s ", row[0].c_str(), row[1].c_str());
        // The type is at most 31 bytes, the path any length: both go in whole.
        std::string type = shown(row[2]);
        if (type.size() < 10) type.resize(10, ' ');
        report += head;
        report += type;
        report += ' ';
        report += shown(result.ranked[i].path);
        report += '\n';
    }
    report += shown(result.status);
    report += '\n';
    return report;
}

}  // namespace

std::string scan_status_text(const ScanResult& result, ScanListing listing) {
    const std::string total = human_total(result.on_disk ? result.total_on_disk : result.total_bytes);
    if (listing == ScanListing::folders) {
        return "top " + std::to_string(result.ranked_dirs.size()) + " of " + std::to_string(result.total_dirs) +
               " directories; " + scan_count_text(result.total_files, "file", "files") + ", tree total " + total;
    }
    char status[256];
    std::snprintf(status, sizeof status, "top %zu of %ld files; tree total %s", result.ranked.size(),
                  result.total_files, total.c_str());
    return status;
}

std::string dirs_text(const ScanResult& result, bool terminal) {
    auto shown = [terminal](const std::string& text) { return terminal ? scan_terminal_text(text) : text; };
    std::string out = "SCAN " + shown(result.dir) + " N=" + std::to_string(result.n) + "\n";
    for (const DirTotal& dir : result.ranked_dirs) {
        const std::vector<std::string> row = scan_folder_row(dir);
        char head[64];
        std::snprintf(head, sizeof head, "%-10s %-14s ", row[0].c_str(), row[2].c_str());
        out += head;
        out += shown(dir.path);
        out += '\n';
    }
    out += scan_status_text(result, ScanListing::folders) + "\n";
    return out;
}

std::string scan_report_text(const ScanResult& result, ScanListing listing, ScanForm form, bool terminal) {
    const bool folders = listing == ScanListing::folders;
    switch (form) {
        case ScanForm::json: return folders ? dirs_json(result) : files_json(result);
        case ScanForm::csv: return folders ? dirs_csv(result) : files_csv(result);
        case ScanForm::text: break;
    }
    if (folders) return dirs_text(result, terminal);
    // Made once with the result: the exact bytes.
    return terminal ? files_text(result, true) : result.report;
}

void scan_result_retell(ScanResult& result) {
    result.rows.clear();
    result.status = scan_status_text(result, ScanListing::files);
    result.rows.reserve(result.ranked.size());
    for (const Entry& entry : result.ranked) result.rows.push_back(scan_row_of(entry, result.on_disk));
    result.report = files_text(result, false);
}

std::string scan_terminal_text(const std::string& text) {
    // The bidirectional controls become the marks the window shows ("<RLO>"),
    // so that a name is not shown reordered; then each control character
    // becomes "?".
    const std::string marked = utf8_visible_bidi(text);
    std::string shown;
    shown.reserve(marked.size());
    for (size_t i = 0; i < marked.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(marked[i]);
        if (c < 0x20 || c == 0x7F) {
            shown += '?';
        } else if (c == 0xC2 && i + 1 < marked.size() && static_cast<unsigned char>(marked[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(marked[i + 1]) <= 0x9F) {
            shown += '?';  // U+0080..U+009F, the C1 controls, as a terminal reads them in UTF-8
            ++i;
        } else {
            shown += marked[i];
        }
    }
    return shown;
}

void print_report(const ScanResult& result, ScanListing listing, ScanForm form) {
    // Into a pipe or a file the text report is the exact bytes; on a
    // terminal a name holding a newline or an escape sequence would split its
    // line or act on the terminal instead of being shown. JSON and CSV are
    // for programs: their bytes, in both builds the same.
    const bool terminal = form == ScanForm::text && tsl_platform_stdout_is_terminal();
    if (form != ScanForm::text) tsl_platform_stdout_binary();
    if (form == ScanForm::text && listing == ScanListing::files && !terminal) {
        std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    } else {
        const std::string text = scan_report_text(result, listing, form, terminal);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
}
