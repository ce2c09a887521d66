// The scan engine: walk a directory tree, keep the N largest regular files
// (and, when asked, the largest directories), rank them and describe the
// result as table rows, a status text and a plain-text report.
//
// The engine is the walk, the ranking and the texts of a result. It may
// use the platform services (platform/) and the standard library's threads,
// nothing of widgets or the display. It keeps no process-wide state and reads
// no environment: everything a scan takes is in ScanOptions, everything it
// gives is in ScanResult. heapscout (the window) and heapscout-report fill the
// options from their own inputs and print the same report.
#pragma once

#include "scan/exclude.h"
#include "scan/type_totals.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ScanSizeTree;  // size_tree.h

// One ranked file.
struct Entry {
    std::string path;   // the scanned directory text, then "/" and one name per level
    int64_t size = 0;   // bytes, as the status call reports them
    int64_t mtime = 0;  // seconds since the epoch
    int64_t on_disk = 0;  // the space it takes on its disk (natively st_blocks x 512)
};

// One ranked directory: the regular files beneath it, at any depth, counted
// exactly as the file ranking counts them (each file once).
struct DirTotal {
    std::string path;    // as the walk built it, like Entry::path
    uint64_t size = 0;   // their bytes; unsigned and saturating like ScanResult::total_bytes
    int64_t files = 0;   // their number
    int64_t newest = 0;  // the latest modification time among them
    uint64_t order = 0;  // when the walk entered the directory: of equal sizes the outer one ranks first
};

// How far a walk has come: the totals so far and the directory being read.
struct ScanProgress {
    long files = 0;
    uint64_t bytes = 0;  // as ScanResult::total_bytes
    std::string directory;
};

// The progress hook is called about this often while a walk runs. Half the
// time a close request may wait for the scan to stop.
const int kScanProgressPeriodMs = 50;

// Where a walk writes its export in ncdu's JSON format, while it walks
// (ncdu_writer.h): every entry, not only the ranked ones.
struct ScanExportTo {
    // Takes the next bytes; false when they could not be written, after
    // which nothing more is given. Empty: no export.
    std::function<bool(const char* data, size_t size)> sink;
    std::string progname, progver;
    int64_t timestamp = 0;  // seconds since the epoch: when the scan began
};

// Everything one scan takes.
struct ScanOptions {
    std::string directory;  // the directory text; empty scans "."
    int n = 10;             // the files to keep; below 1 counts as 1
    int dir_n = 0;          // the directories to rank in the same walk; 0 ranks none

    // How the walk runs. The result is the same for every choice; only the
    // time differs.
    unsigned threads = 0;          // 0: one per core, at most 16, up to 64 while the disk is the limit;
                                   // 1: everything on the calling thread
    size_t read_ahead = 1 << 16;   // the most entries the readers may hold ahead of the consumer
    bool sequential = false;       // the plain walk: one directory and one status query at a time

    // Called on the walking thread about every kScanProgressPeriodMs while
    // the walk runs, also while it waits for its readers. Returning false
    // stops the walk as soon as it can; the result is then not complete.
    // Empty by default: heapscout-report walks without it.
    std::function<bool(const ScanProgress&)> progress;

    // For the tests only. test_slow_us makes every regular file cost that
    // many microseconds more, so a small tree takes seconds;
    // test_thread_limit makes the start of reader threads fail after that
    // many (negative: no limit), as a process out of threads would.
    int64_t test_slow_us = 0;
    long test_thread_limit = -1;

    // What is measured and what is walked. The defaults measure each file's
    // length and walk everything below the directory.
    bool on_disk = false;          // rank and total by the space files take on disk
    // Natively the space on disk comes with every status; on Windows it is
    // a query per file, made only with on_disk or when this asks for it
    // (the exports carry it always). Without either, Entry::on_disk is 0.
    bool space_wanted = false;
    bool one_file_system = false;  // directories on another device than the root are not entered
    // Shell patterns (*, ?, [...]) of what to leave out, with everything
    // below it: by name, or, for a pattern with a "/", by the path relative
    // to the directory. Case-insensitive on Windows. Compiled as each is
    // added, once; scan_options_check tells a pattern that cannot be used.
    ScanExclude exclude;

    // Keep the tree of sizes (ScanResult::tree): every directory and its
    // largest files. Off, the walk costs what it did without it.
    bool keep_tree = false;
    // Total the files by type (ScanResult::types): a look-up per file, so
    // only when asked.
    bool count_types = false;

    // With a sink, the whole scan goes out in ncdu's format as it is walked
    // (ScanResult::exported tells whether all of it was written).
    ScanExportTo export_to;
};

// Whether options can be honoured for their directory: every pattern well
// formed, and the space on disk known where it is asked for. False with
// a message naming the option otherwise; scan_directory does not walk then.
bool scan_options_check(const ScanOptions& options, std::string* error);

// Everything one scan produces.
struct ScanResult {
    std::string dir;                             // the directory text actually scanned
    int n = 0;
    std::vector<Entry> ranked;                   // largest first
    long total_files = 0;                        // regular files seen
    // Their bytes. Unsigned: two files of the largest size already pass the
    // signed range. The total stops at the largest count rather than wrap
    // (16 EiB, more than any file system holds).
    uint64_t total_bytes = 0;
    std::vector<std::vector<std::string>> rows;  // scan_row_of each ranked file
    std::string status;                          // scan_status_text of the files
    std::string report;                          // scan_report_text of the files, the exact bytes
    bool complete = true;  // false: the progress hook stopped the walk, and only dir and n are set
    std::vector<DirTotal> ranked_dirs;           // with a directory count: largest first
    long total_dirs = 0;                         // directories with files beneath
    bool on_disk = false;                        // sizes, ranking and totals are the space on disk
    uint64_t total_on_disk = 0;                  // the space the regular files seen take on disk
    // What could not be read: directories that could not be opened and
    // entries whose status could not be queried, below the root or the root
    // itself. An entry gone before its status was read is not counted.
    long unreadable = 0;
    std::string first_unreadable;                // "PATH: REASON" of the first met in the walk's order
    std::string error;                           // scan_options_check's message when options were refused
    // With ScanOptions::keep_tree and a complete walk: the tree of sizes
    // (size_tree.h). Shared by the copies of a result, so that what the
    // trash or a refresh changes in it every view sees.
    std::shared_ptr<ScanSizeTree> tree;
    // With ScanOptions::count_types and a complete walk: every type met,
    // largest first by the measure, ties by type.
    std::vector<ScanTypeTotal> types;
    // With ScanOptions::export_to: the export of a complete walk was
    // written whole.
    bool exported = false;
};

// One complete scan. What cannot be read contributes nothing.
ScanResult scan_directory(const ScanOptions& options);

// The texts of one entry and of a result.
std::string human(int64_t bytes);
// human for a total, which may lie beyond the signed range.
std::string human_total(uint64_t bytes);
std::string age_str(int64_t mtime);
std::string ext_of(const std::string& path);

// The File and Parent dir cells of a path.
std::string file_of(const std::string& path);
std::string parent_of(const std::string& path);

// A count and its noun: "1 file", "2 files".
std::string scan_count_text(int64_t count, const char* one, const char* many);

// N from the spin button's value: rounded half away from zero, at least 1.
int scan_n_of(double value);

// The status text while a scan runs: files and bytes so far and the
// directory being read, its start left out when the whole text would be
// longer than max_length bytes.
std::string scan_progress_text(const ScanProgress& progress, size_t max_length);

// ---------------------------------------------------------------- what both programs show of a result
//
// Each is made here and only here: the window's list and status line and
// heapscout-report's output come from these, so they cannot drift apart.

// What a result is shown as: its ranked files, or its ranked directories
// (--dirs in both programs).
enum class ScanListing { files, folders };

// The list's five cells for one entry: Size, Age, Type, File, Parent dir;
// with on_disk the Size cell is the space the file takes on disk.
std::vector<std::string> scan_row_of(const Entry& entry, bool on_disk = false);
// The same five for a directory: its size (with on_disk already the space
// on disk), the age of the newest file beneath it, its file count in the
// Type column, its name and its parent.
std::vector<std::string> scan_folder_row(const DirTotal& folder);

// The status line of a result: "top %zu of %ld files; tree total %s", or
// for the directories "top N of M directories; F files, tree total T".
std::string scan_status_text(const ScanResult& result, ScanListing listing);

// The forms of a report.
enum class ScanForm {
    text,  // the SCAN line, one line per entry, the status line
    json,  // export.h
    csv,   // export.h
};

// The report of a result. The text form of the directories has one line
// per directory in the widths of the file report ("%-10s %-14s %s": size,
// file count, path). terminal: in the text form, names as
// scan_terminal_text shows them; JSON and CSV are always the exact bytes.
std::string scan_report_text(const ScanResult& result, ScanListing listing, ScanForm form, bool terminal);
// The text report of the directories (scan_report_text's).
std::string dirs_text(const ScanResult& result, bool terminal = false);

// text with each control character (C0, DEL and the C1 range) as "?", as
// ls shows names on a terminal, and each bidirectional control as the mark
// the window shows for it ("<RLO>", utf8_visible_bidi).
std::string scan_terminal_text(const std::string& text);

// Writes the report on standard output and flushes it: JSON and CSV as
// bytes (no line-end translation), the text as the exact bytes into a pipe
// or a file, and on a terminal with the names as scan_terminal_text shows
// them. Both programs print through it.
void print_report(const ScanResult& result, ScanListing listing = ScanListing::files,
                  ScanForm form = ScanForm::text);
