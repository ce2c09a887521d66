// The scan engine: walk a directory tree, keep the N largest regular files
// (and, when asked, the largest directories), rank them and describe the
// result as table rows, a status text and a plain-text report.
//
// This room holds the walk, the ranking and the texts of a result. It may
// use the platform services (platform/) and the standard library's threads,
// nothing of widgets or the display. It keeps no process-wide state and reads
// no environment: everything a scan takes is in ScanOptions, everything it
// gives is in ScanResult. heapscout (the window) and heapscout-report fill the
// options from their own inputs and print the same report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One ranked file.
struct Entry {
    std::string path;   // the scanned directory text, then "/" and one name per level
    int64_t size = 0;   // bytes, as the status call reports them
    int64_t mtime = 0;  // seconds since the epoch
};

// One ranked directory: the regular files beneath it, at any depth, counted
// exactly as the file ranking counts them (each file once).
struct DirTotal {
    std::string path;    // as the walk built it, like Entry::path
    uint64_t size = 0;   // their bytes; unsigned and saturating like ScanResult::total_bytes
    int64_t files = 0;   // their number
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

    // The options of the walk's next features go here: the space a file
    // takes on disk instead of its size, staying on one file system, and
    // the paths to leave out.
};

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
    std::vector<std::vector<std::string>> rows;  // Size, Age, Type, File, Parent dir
    std::string status;                          // "top ... of ... files; tree total ..."
    std::string report;                          // the SCAN line, one line per entry, the status line
    bool complete = true;  // false: the progress hook stopped the walk, and only dir and n are set
    std::vector<DirTotal> ranked_dirs;           // with a directory count: largest first
    long total_dirs = 0;                         // directories with files beneath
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

// The list's five cells for one entry: Size, Age, Type, File, Parent dir.
std::vector<std::string> scan_row_of(const Entry& entry);

// N from the spin button's value: rounded half away from zero, at least 1.
int scan_n_of(double value);

// The status text while a scan runs: files and bytes so far and the
// directory being read, its start left out when the whole text would be
// longer than max_length bytes.
std::string scan_progress_text(const ScanProgress& progress, size_t max_length);

// text with each control character (C0, DEL and the C1 range) as "?", as
// ls shows names on a terminal.
std::string scan_terminal_text(const std::string& text);

// Writes the report on standard output and flushes it: the exact bytes, or
// on a terminal with the names as scan_terminal_text shows them.
void print_report(const ScanResult& result);
