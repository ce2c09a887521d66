// The scan: walk a directory tree, keep the N largest regular files, rank
// them and describe the result as table rows, a status text and a plain-text
// report. Nothing here knows about widgets or the display; run_scan in
// heapscout.cpp reads the widgets, calls scan_directory and writes its result
// back, and heapscout-report prints the same report without a window.
#pragma once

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

// Working state of the last walk. g_top is unordered during a walk and ranked
// by scan_directory afterwards; it never holds more than g_cap entries.
extern std::vector<Entry> g_top;
extern uint64_t g_cap;
extern long g_total_files;
// Unsigned: two files of the largest size already pass the signed range. It
// stops at the largest count rather than wrap (16 EiB, more than any file
// system holds).
extern uint64_t g_total_bytes;

// total + size, stopping at the largest count; sizes are never negative.
inline uint64_t scan_add_bytes(uint64_t total, int64_t size) {
    const uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
    return bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
}

// Walks dir depth first and folds every regular file into g_top and the
// totals. What cannot be read contributes nothing.
void walk(const std::string& dir);

// The same walk done the plain way: one directory at a time, one status
// query per entry, on the calling thread. It is the reference the parallel
// walk is checked against.
void walk_sequential(const std::string& dir);

// walk with a given number of threads (1: everything on the calling thread).
// The result is the same for every count; only the time differs.
void walk_with_threads(const std::string& dir, unsigned threads);

// How far a walk has come: the totals so far and the directory being read.
struct ScanProgress {
    long files = 0;
    int64_t bytes = 0;
    std::string directory;
};

// When set, walk and walk_sequential call it on the walking thread about
// every kScanProgressPeriodMs while they run, also while the walk waits for
// its readers. Returning false stops the walk as soon as it can; the walk
// then sets g_scan_stopped and its totals and g_top are partial. Empty by
// default: heapscout-report walks without it.
extern std::function<bool(const ScanProgress&)> g_scan_progress;
extern bool g_scan_stopped;  // the last walk was stopped by the hook
// Half the time a close request may wait for the scan to stop.
const int kScanProgressPeriodMs = 50;

// The number of threads walk uses; 0 picks one per core (at most 16).
extern unsigned g_scan_threads;

// The most entries the readers may hold ahead of the consumer; a directory
// is always read whole, so the cap is passed by at most one listing each.
extern size_t g_scan_read_ahead;

// Appends to key the code of a subdirectory's position among its siblings;
// the walk orders the directories it reads ahead by these keys. The codes of
// two positions compare as bytes the way the numbers do, and no code is the
// start of another, so whole keys compare in depth-first order.
void scan_append_order_key(std::string* key, size_t position);

// Offers one regular file to the ranking: counts it and keeps it when it is
// among the g_cap largest so far. make_path is called only for a file that
// is kept, so the caller need not build paths for the files that are dropped.
class ScanRanking {
public:
    // Starts from the current contents of g_top.
    ScanRanking();
    template <typename MakePath>
    void offer(int64_t size, int64_t mtime, MakePath&& make_path) {
        ++g_total_files;
        g_total_bytes = scan_add_bytes(g_total_bytes, size);
        if (g_top.size() < g_cap) {
            g_top.push_back(Entry{make_path(), size, mtime});
            heap_push(g_top.size() - 1);
        } else if (!heap_.empty() && size > g_top[heap_.front()].size) {
            size_t slot = heap_.front();
            g_top[slot] = Entry{make_path(), size, mtime};
            heap_sift_down(0);
        }
    }

private:
    // A min-heap of indexes into g_top ordered by (size, index): its front is
    // the smallest entry, the first in list order among equal sizes, which is
    // exactly the entry a linear search would pick for replacement.
    bool less(size_t a, size_t b) const;
    void heap_push(size_t index);
    void heap_sift_down(size_t pos);
    std::vector<size_t> heap_;
};

// One ranked directory: the regular files beneath it, at any depth, counted
// exactly as the file ranking counts them (each file once).
struct DirTotal {
    std::string path;    // as the walk built it, like Entry::path
    int64_t size = 0;    // their bytes; a sum beyond INT64_MAX stays there
    int64_t files = 0;   // their number
    uint64_t order = 0;  // when the walk entered the directory: of equal sizes the outer one ranks first
};

// Working state of the directory ranking, like g_top: g_top_dirs is
// unordered during a walk and never holds more than g_dir_cap entries; a
// cap of 0 ranks no directories. g_total_dirs counts the directories with
// at least one file beneath; the others are not ranked at all.
extern std::vector<DirTotal> g_top_dirs;
extern uint64_t g_dir_cap;
extern long g_total_dirs;

// The directories of one walk, entered and left in depth-first order: a
// stack of the totals still open (one per level of the current path) and a
// bounded list of the largest closed ones, so memory follows the depth of
// the tree and the cap, not the number of directories.
class ScanDirRanking {
public:
    void enter() {
        if (g_dir_cap > 0) open_.push_back(Open{0, 0, next_order_++});
    }
    // A file counted by the file ranking, in the directory entered last.
    void add_file(int64_t size) {
        if (open_.empty()) return;
        open_.back().size = saturating_add(open_.back().size, size);
        ++open_.back().files;
    }
    // Closes the directory entered last; make_path is called only when it
    // is kept, and gives its path.
    template <typename MakePath>
    void leave(MakePath&& make_path) {
        Open done;
        size_t slot = 0;
        if (close_top(&done) && take_slot(done, &slot))
            place(slot, DirTotal{make_path(), done.size, done.files, done.order});
    }

private:
    struct Open {
        int64_t size;
        int64_t files;
        uint64_t order;
    };
    static int64_t saturating_add(int64_t a, int64_t b) { return b > 0 && a > INT64_MAX - b ? INT64_MAX : a + b; }
    bool close_top(Open* done);
    bool take_slot(const Open& done, size_t* slot);
    void place(size_t slot, DirTotal total);
    // A min-heap of indexes into g_top_dirs, the one to be replaced first
    // (smallest, then entered last) at its front.
    bool worse(const DirTotal& a, const DirTotal& b) const;
    void heap_push(size_t index);
    void heap_sift_down(size_t pos);
    std::vector<Open> open_;
    std::vector<size_t> heap_;
    uint64_t next_order_ = 0;
};

std::string human(int64_t bytes);
// human for a total, which may lie beyond the signed range.
std::string human_total(uint64_t bytes);
std::string age_str(int64_t mtime);
std::string ext_of(const std::string& path);

// The File and Parent dir cells of a path.
std::string file_of(const std::string& path);
std::string parent_of(const std::string& path);

// N from the spin button's value: rounded half away from zero, at least 1.
int scan_n_of(double value);

// Everything one scan produces.
struct ScanResult {
    std::string dir;                             // the directory text actually scanned
    int n = 0;
    std::vector<Entry> ranked;                   // largest first
    long total_files = 0;
    uint64_t total_bytes = 0;
    std::vector<std::vector<std::string>> rows;  // Size, Age, Type, File, Parent dir
    std::string status;                          // "top ... of ... files; tree total ..."
    std::string report;                          // the SCAN line, one line per entry, the status line
    bool complete = true;  // false: the progress hook stopped the walk, and only dir and n are set
    std::vector<DirTotal> ranked_dirs;           // with a directory count: largest first
    long total_dirs = 0;                         // directories with files beneath
};

// One complete scan of dir_text (empty means ".") keeping the n largest
// files (n below 1 counts as 1). It resets and fills the globals above.
ScanResult scan_directory(const std::string& dir_text, int n);

// The same scan with the walk chosen by the caller (the tests compare walks).
// With dir_n above 0 the same walk also ranks the dir_n largest directories.
ScanResult scan_directory_with(const std::string& dir_text, int n, void (*walker)(const std::string&),
                               int dir_n = 0);

// The status text while a scan runs: files and bytes so far and the
// directory being read, its start left out when the whole text would be
// longer than max_length bytes.
std::string scan_progress_text(const ScanProgress& progress, size_t max_length);

// Writes the report on standard output and flushes it.
void print_report(const ScanResult& result);
