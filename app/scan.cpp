// The ranking, the cell and report texts, and one complete scan.
#include "app/scan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

// Runs one complete scan and turns what it found into table rows, a status text and a plain-text
// report. scan_directory_with resets the globals, calls the walker it was given, then sorts g_top
// and g_top_dirs and formats the files. While a walk runs, ScanRanking and ScanDirRanking keep
// those lists bounded, each with a heap of indexes whose front is the entry to be replaced next.
// Sorting makes the indexes stale, so it waits until the walker has returned. As this state is
// global, two scans must not run at the same time.
std::vector<Entry> g_top;
uint64_t g_cap = 10;
long g_total_files = 0;
uint64_t g_total_bytes = 0;
std::vector<DirTotal> g_top_dirs;
uint64_t g_dir_cap = 0;
long g_total_dirs = 0;

// ---------------------------------------------------------------- ranking

ScanRanking::ScanRanking() {
    // An empty heap beside a full g_top would make offer drop every further file, since it
    // replaces only through the heap's front.
    for (size_t i = 0; i < g_top.size(); ++i) heap_push(i);
}

bool ScanRanking::less(size_t a, size_t b) const {
    if (g_top[a].size != g_top[b].size) return g_top[a].size < g_top[b].size;
    return a < b;
}

void ScanRanking::heap_push(size_t index) {
    // The entry must already stand in g_top, as less reads it through the index. The new index
    // climbs from the end: position 5 is compared with its parent at (5 - 1) / 2 = 2.
    heap_.push_back(index);
    size_t pos = heap_.size() - 1;
    while (pos > 0) {
        size_t parent = (pos - 1) / 2;
        if (!less(heap_[pos], heap_[parent])) break;
        std::swap(heap_[pos], heap_[parent]);
        pos = parent;
    }
}

void ScanRanking::heap_sift_down(size_t pos) {
    for (;;) {
        // smallest starts as pos itself, so a missing child needs no special case.
        size_t left = 2 * pos + 1, right = left + 1, smallest = pos;
        if (left < heap_.size() && less(heap_[left], heap_[smallest])) smallest = left;
        if (right < heap_.size() && less(heap_[right], heap_[smallest])) smallest = right;
        if (smallest == pos) return;
        std::swap(heap_[pos], heap_[smallest]);
        pos = smallest;
    }
}

// ---------------------------------------------------------------- directories

bool ScanDirRanking::close_top(Open* done) {
    // Nothing is open when g_dir_cap is 0, because enter then pushes nothing.
    if (open_.empty()) return false;
    *done = open_.back();
    open_.pop_back();
    if (!open_.empty()) {
        // The closed totals go into the parent before the ranking decides, so a directory that is
        // not kept still counts above it. If a/b closes with 300 bytes and a holds 200 so far, a
        // goes on with 500.
        open_.back().size = saturating_add(open_.back().size, done->size);
        open_.back().files += done->files;
    }
    if (done->files == 0) return false;
    ++g_total_dirs;
    return true;
}

// A closed directory takes a free place, or the place of the worst kept
// one when it ranks before it.
bool ScanDirRanking::take_slot(const Open& done, size_t* slot) {
    // A slot equal to the list's size tells place to append.
    if (g_top_dirs.size() < g_dir_cap) {
        *slot = g_top_dirs.size();
        return true;
    }
    if (heap_.empty()) return false;
    const DirTotal& front = g_top_dirs[heap_.front()];
    // A tie can go to the later arrival, since inner directories close first. With one place, a/b
    // (order 1, 500 bytes) is kept, then a (order 0, also 500 bytes) closes and replaces it.
    if (front.size > done.size || (front.size == done.size && front.order < done.order)) return false;
    *slot = heap_.front();
    return true;
}

void ScanDirRanking::place(size_t slot, DirTotal total) {
    if (slot == g_top_dirs.size()) {
        g_top_dirs.push_back(std::move(total));
        heap_push(slot);
    } else {
        // take_slot read this slot from the heap's front, so sifting from position 0 restores the
        // order; the index stays and only the total behind it changes.
        g_top_dirs[slot] = std::move(total);
        heap_sift_down(0);
    }
}

bool ScanDirRanking::worse(const DirTotal& a, const DirTotal& b) const {
    if (a.size != b.size) return a.size < b.size;
    return a.order > b.order;
}

void ScanDirRanking::heap_push(size_t index) {
    heap_.push_back(index);
    size_t pos = heap_.size() - 1;
    while (pos > 0) {
        size_t parent = (pos - 1) / 2;
        if (!worse(g_top_dirs[heap_[pos]], g_top_dirs[heap_[parent]])) break;
        std::swap(heap_[pos], heap_[parent]);
        pos = parent;
    }
}

void ScanDirRanking::heap_sift_down(size_t pos) {
    for (;;) {
        size_t left = 2 * pos + 1, right = left + 1, first = pos;
        if (left < heap_.size() && worse(g_top_dirs[heap_[left]], g_top_dirs[heap_[first]])) first = left;
        if (right < heap_.size() && worse(g_top_dirs[heap_[right]], g_top_dirs[heap_[first]])) first = right;
        if (first == pos) return;
        std::swap(heap_[pos], heap_[first]);
        pos = first;
    }
}

// ---------------------------------------------------------------- texts

std::string human(int64_t bytes) {
    static const char* const u[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    char buf[32];
    if (bytes < 1024) {
        std::snprintf(buf, sizeof buf, "%.1f %s", static_cast<double>(bytes), u[0]);
        return buf;
    }
    double number = static_cast<double>(bytes) / 1024.0;
    size_t unit = 1;
    // The bound on unit stops at the last name, so larger numbers just grow in TiB. For 1572864
    // bytes number starts at 1536.0, is divided once more to 1.5, and the text is "1.5 MiB".
    while (number >= 1024.0 && unit + 1 < sizeof u / sizeof u[0]) {
        number /= 1024.0;
        ++unit;
    }
    std::snprintf(buf, sizeof buf, "%.1f %s", number, u[unit]);
    return buf;
}

std::string human_total(uint64_t bytes) {
    if (bytes <= static_cast<uint64_t>(INT64_MAX)) return human(static_cast<int64_t>(bytes));
    // Far beyond 1024 TiB: TiB, the last unit, as human prints it.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f TiB", static_cast<double>(bytes) / 1099511627776.0);
    return buf;
}

std::string age_str(int64_t mtime) {
    // Computed in 64 bits: a 32-bit long (Windows) would wrap for times far
    // from now, and the texts are the same wherever it does not.
    int64_t d = static_cast<int64_t>(std::time(nullptr)) - mtime;
    // A file time in the future counts as age 0 and gives "0s".
    if (d < 0) d = 0;
    struct Band { int64_t below; int64_t unit; const char* suffix; };
    static const Band bands[] = {
        {60,        1,        "s"},
        {3600,      60,       "m"},
        {86400,     3600,     "h"},
        {2592000,   86400,    "d"},
        {31536000,  2592000,  "mo"},
        {INT64_MAX, 31536000, "y"},
    };
    // The first band whose limit lies above d is taken, and the division drops the remainder: 7000
    // seconds pass 60 and 3600, stop below 86400 and give 7000 / 3600, "1h".
    const Band* band = bands;
    while (d >= band->below) ++band;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld%s", static_cast<long long>(d / band->unit), band->suffix);
    return buf;
}

std::string ext_of(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) return "(none)";
    std::string ext = path.substr(dot + 1, 31);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string file_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int scan_n_of(double value) {
    // The spin button holds 1..100; the clamp only keeps the cast defined.
    double rounded = value >= 0.0 ? value + 0.5 : value - 0.5;
    // Written as a negation so that NaN, for which >= is false, also gives 1. A value of 2.5
    // arrives here as 3.0 and returns 3.
    if (!(rounded >= 1.0)) return 1;
    if (rounded >= 2147483647.0) return 2147483647;
    return static_cast<int>(rounded);
}

// ---------------------------------------------------------------- one scan

ScanResult scan_directory_with(const std::string& dir_text, int n, void (*walker)(const std::string&),
                               int dir_n) {
    ScanResult result;
    result.dir = dir_text.empty() ? "." : dir_text;
    result.n = n < 1 ? 1 : n;

    // The rankings read the caps and add to the lists and totals, so all of them are reset before
    // the walker starts; otherwise an earlier scan would show through.
    g_cap = static_cast<uint64_t>(result.n);
    g_top.clear();
    g_total_bytes = 0;
    g_total_files = 0;
    g_dir_cap = dir_n > 0 ? static_cast<uint64_t>(dir_n) : 0;
    g_top_dirs.clear();
    g_total_dirs = 0;
    g_scan_stopped = false;
    walker(result.dir);
    // enter opens nothing at a cap of 0, so a later walk called directly ranks no directories.
    g_dir_cap = 0;
    // A stopped walk counted only part of the tree: nothing of it is described.
    if (g_scan_stopped) {
        result.complete = false;
        return result;
    }
    // Directories of equal size rank in the order the walk entered them,
    // outer before inner, so both walks give the same list.
    std::sort(g_top_dirs.begin(), g_top_dirs.end(), [](const DirTotal& a, const DirTotal& b) {
        return a.size != b.size ? a.size > b.size : a.order < b.order;
    });
    result.ranked_dirs = g_top_dirs;
    result.total_dirs = g_total_dirs;
    // Size is the only key; the stable sort keeps equal sizes in list order
    // so that the same walk always prints the same report.
    std::stable_sort(g_top.begin(), g_top.end(),
                     [](const Entry& a, const Entry& b) { return a.size > b.size; });

    result.ranked = g_top;
    result.total_files = g_total_files;
    result.total_bytes = g_total_bytes;

    char status[256];
    std::snprintf(status, sizeof status, "top %zu of %ld files; tree total %s", g_top.size(),
                  g_total_files, human_total(g_total_bytes).c_str());
    result.status = status;

    std::string& report = result.report;
    report = "SCAN " + result.dir + " N=" + std::to_string(result.n) + "\n";
    result.rows.reserve(g_top.size());
    for (const Entry& entry : g_top) {
        std::vector<std::string> row{human(entry.size), age_str(entry.mtime), ext_of(entry.path),
                                     file_of(entry.path), parent_of(entry.path)};
        char head[64];
        // The widths are minimums: "1.5 KiB" is filled to 10 and "2h" to 6, while a longer text is
        // printed whole and moves the rest of its line to the right.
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
    return result;
}

ScanResult scan_directory(const std::string& dir_text, int n) {
    return scan_directory_with(dir_text, n, walk);
}

std::string scan_progress_text(const ScanProgress& progress, size_t max_length) {
    char head[128];
    std::snprintf(head, sizeof head, "scanning: %ld files, %s so far; reading ", progress.files,
                  human(progress.bytes).c_str());
    std::string text = head;
    const std::string& directory = progress.directory;
    const char kCut[] = "...";
    if (text.size() + directory.size() <= max_length) return text + directory;
    // The end of the path names the directory; its start is what goes. The
    // cut never splits a UTF-8 sequence.
    size_t room = max_length > text.size() + 3 ? max_length - text.size() - 3 : 0;
    // With max_length 60, a head of 40 bytes and a directory of 30, room is 17 and from is 13.
    // Without room, from is the directory's length and only the dots follow the head.
    size_t from = directory.size() - std::min(room, directory.size());
    while (from < directory.size() && (static_cast<unsigned char>(directory[from]) & 0xC0) == 0x80) ++from;
    return text + kCut + directory.substr(from);
}

void print_report(const ScanResult& result) {
    // A stopped scan has an empty report, so nothing is written for it.
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    std::fflush(stdout);
}
