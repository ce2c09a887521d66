// Inside the engine: the working state of one walk (ScanTally) and the two
// rankings that fill it, the N largest files and the N largest directories.
// Both keep their list bounded with the same heap (ScanBoundedTop). The walks
// and the tests use this header; callers of the engine need only scan.h.
#pragma once

#include "scan/scan.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// total + size, stopping at the largest count; sizes are never negative.
// Every total of bytes (the tree's, each directory's, the progress) adds
// this way.
inline uint64_t scan_add_bytes(uint64_t total, uint64_t bytes) {
    return bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
}
inline uint64_t scan_add_bytes(uint64_t total, int64_t size) {
    return scan_add_bytes(total, size > 0 ? static_cast<uint64_t>(size) : uint64_t{0});
}

class ScanTreeBuilder;   // size_tree_build.h
class ScanNcduExport;    // ncdu_export.h
struct ScanWalkScope;

// The working state of one walk. top is unordered during the walk and never
// holds more than cap entries; top_dirs likewise with dir_cap (0 ranks no
// directories). total_dirs counts the directories with at least one file
// beneath; the others are not ranked at all.
struct ScanTally {
    std::vector<Entry> top;
    uint64_t cap = 10;
    bool on_disk = false;  // files rank by the space they take on disk
    long total_files = 0;
    uint64_t total_bytes = 0;
    uint64_t total_on_disk = 0;
    long unreadable = 0;
    std::string first_unreadable;
    std::vector<DirTotal> top_dirs;
    uint64_t dir_cap = 0;
    long total_dirs = 0;
    ScanTreeBuilder* tree = nullptr;       // with keep_tree: the walk builds the tree of sizes
    ScanTypeCounter* types = nullptr;      // with count_types: the walk totals the files by type
    ScanNcduExport* exporter = nullptr;    // with export_to: the walk writes its export
    const ScanWalkScope* scope = nullptr;  // the walk of one folder that a refresh puts back
};

// A list of at most cap items that a new item enters by replacing the
// weakest one. A min-heap of indexes into the list keeps the weakest at its
// front: Worse(a, b) tells whether a goes before b, and of two items neither
// worse than the other, the one earlier in the list goes first, which is
// exactly the item a linear search from the front would pick.
template <typename T, typename Worse>
class ScanBoundedTop {
public:
    // Starts from what items holds already.
    ScanBoundedTop(std::vector<T>* items, uint64_t cap, Worse worse = Worse()) : items_(items), cap_(cap), worse_(worse) {
        for (size_t i = 0; i < items_->size(); ++i) push_index(i);
    }

    bool full() const { return items_->size() >= cap_; }
    // The item a new one would replace; only when the list is not empty.
    const T& weakest() const { return (*items_)[heap_.front()]; }
    // Its position in the list, which replace_weakest keeps.
    size_t weakest_index() const { return heap_.front(); }
    bool empty() const { return heap_.empty(); }

    void add(T item) {
        items_->push_back(std::move(item));
        push_index(items_->size() - 1);
    }
    void replace_weakest(T item) {
        (*items_)[heap_.front()] = std::move(item);
        sift_down(0);
    }

private:
    bool before(size_t a, size_t b) const {
        const T& x = (*items_)[a];
        const T& y = (*items_)[b];
        if (worse_(x, y)) return true;
        if (worse_(y, x)) return false;
        return a < b;
    }
    void push_index(size_t index) {
        heap_.push_back(index);
        size_t pos = heap_.size() - 1;
        while (pos > 0) {
            size_t parent = (pos - 1) / 2;
            if (!before(heap_[pos], heap_[parent])) break;
            std::swap(heap_[pos], heap_[parent]);
            pos = parent;
        }
    }
    void sift_down(size_t pos) {
        for (;;) {
            size_t left = 2 * pos + 1, right = left + 1, first = pos;
            if (left < heap_.size() && before(heap_[left], heap_[first])) first = left;
            if (right < heap_.size() && before(heap_[right], heap_[first])) first = right;
            if (first == pos) return;
            std::swap(heap_[pos], heap_[first]);
            pos = first;
        }
    }

    std::vector<T>* items_;
    uint64_t cap_;
    Worse worse_;
    std::vector<size_t> heap_;
};

// The measure files rank by: their length, or the space they take on disk.
inline int64_t scan_measure(const Entry& entry, bool on_disk) { return on_disk ? entry.on_disk : entry.size; }

// Files rank by that measure alone.
struct ScanSmallerFile {
    bool on_disk = false;
    bool operator()(const Entry& a, const Entry& b) const { return scan_measure(a, on_disk) < scan_measure(b, on_disk); }
};

// Directories rank by size, and of equal sizes the one entered first.
struct ScanWorseDir {
    bool operator()(const DirTotal& a, const DirTotal& b) const {
        if (a.size != b.size) return a.size < b.size;
        return a.order > b.order;
    }
};

// Offers one regular file to the ranking: counts it and keeps it when it is
// among the cap largest so far. make_path is called only for a file that is
// kept, so the caller need not build paths for the files that are dropped.
class ScanRanking {
public:
    // Starts from the current contents of tally.top.
    explicit ScanRanking(ScanTally& tally)
        : tally_(tally), top_(&tally.top, tally.cap, ScanSmallerFile{tally.on_disk}) {}

    // Returns the file's measure, which the directory ranking adds up.
    template <typename MakePath>
    int64_t offer(int64_t size, int64_t on_disk, int64_t mtime, MakePath&& make_path) {
        count_files(1, scan_add_bytes(uint64_t{0}, size), scan_add_bytes(uint64_t{0}, on_disk));
        const int64_t measure = tally_.on_disk ? on_disk : size;
        if (!top_.full())
            top_.add(Entry{make_path(), size, mtime, on_disk});
        else if (!top_.empty() && measure > scan_measure(top_.weakest(), tally_.on_disk))
            top_.replace_weakest(Entry{make_path(), size, mtime, on_disk});
        return measure;
    }
    // Whether a file of this measure is dropped, whatever came before it:
    // the list is full and its weakest is as large.
    bool drops(int64_t measure) const {
        return top_.full() && (top_.empty() || measure <= scan_measure(top_.weakest(), tally_.on_disk));
    }
    // Counts files in the totals: one offered, or many at once that drops()
    // tells are not kept.
    void count_files(long files, uint64_t bytes, uint64_t on_disk) {
        tally_.total_files += files;
        tally_.total_bytes = scan_add_bytes(tally_.total_bytes, bytes);
        tally_.total_on_disk = scan_add_bytes(tally_.total_on_disk, on_disk);
    }
    // A file whose space on disk is not known.
    template <typename MakePath>
    int64_t offer(int64_t size, int64_t mtime, MakePath&& make_path) {
        return offer(size, 0, mtime, static_cast<MakePath&&>(make_path));
    }

private:
    ScanTally& tally_;
    ScanBoundedTop<Entry, ScanSmallerFile> top_;
};

// The directories of one walk, entered and left in depth-first order: a
// stack of the totals still open (one per level of the current path) and a
// bounded list of the largest closed ones, so memory follows the depth of
// the tree and the cap, not the number of directories.
//
// Paths are kept as a tree of the pieces each directory added to its
// parent's, shared by the open directories and the kept ones, and written
// out only once the walk is over. Copying the whole path of every directory
// that took a place in the list made a deep chain quadratic: each of its
// directories outranks the one below it, and with 100,000 levels the copies
// came to ten gigabytes.
class ScanDirRanking {
public:
    // Directories already in tally.top_dirs keep their paths.
    explicit ScanDirRanking(ScanTally& tally)
        : tally_(tally), top_(&tally.top_dirs, tally.dir_cap), kept_pieces_(tally.top_dirs.size(), kNoPiece) {}

    // Enters a directory whose path is its parent's followed by piece (for
    // the first one, the whole path).
    void enter(const char* piece, size_t length);
    void enter(const std::string& piece) { enter(piece.data(), piece.size()); }
    // A file counted by the file ranking, in the directory entered last.
    void add_file(int64_t size, int64_t mtime = 0) { add_files(scan_add_bytes(uint64_t{0}, size), 1, mtime); }
    // Files in the directory entered last, or below it, all at once: their
    // measures' sum (added as scan_add_bytes does), number and newest time.
    void add_files(uint64_t size, int64_t files, int64_t newest) {
        if (open_.empty() || files == 0) return;
        Open& top = open_.back();
        top.size = scan_add_bytes(top.size, size);
        if (top.files == 0 || newest > top.newest) top.newest = newest;
        top.files += files;
    }
    // Closes the directory entered last.
    void leave();
    // Writes the paths of the kept directories into the tally; called once,
    // when the walk is over or stopped.
    void finish();

private:
    static constexpr uint32_t kNoPiece = UINT32_MAX;
    struct Open {
        uint64_t size;
        int64_t files;
        int64_t newest;
        uint64_t order;
        uint32_t piece;
    };
    // One directory's part of its path. refs: its open directory, its
    // children's pieces and the kept directory it names, if any.
    struct Piece {
        uint32_t parent;
        uint32_t refs;
        std::string text;
    };
    bool close_top(Open* done);
    void release(uint32_t piece);
    std::string path_of(uint32_t piece) const;

    ScanTally& tally_;
    ScanBoundedTop<DirTotal, ScanWorseDir> top_;
    std::vector<Open> open_;
    std::vector<Piece> pieces_;
    std::vector<uint32_t> free_pieces_;
    std::vector<uint32_t> kept_pieces_;  // of each entry of tally.top_dirs, by position
    uint64_t next_order_ = 0;
};

// Counts one directory that could not be opened or one entry whose status
// could not be read, at path, for the reason error (an errno value). The
// walks call it in depth-first order, so the first one kept is the first
// the plain walk would meet. An entry that is gone (ENOENT) or a root that
// is not a directory is not counted: nothing of it was there to read.
void scan_note_unreadable(ScanTally& tally, const std::string& path, int error);

// The result of a walk that filled tally: ranked, with its rows, status and
// report. Resets nothing; a walk the hook stopped gives a result that is
// not complete.
ScanResult scan_result_of(const ScanOptions& options, ScanTally& tally, bool stopped);

// Writes result's rows, status and report again from its lists and totals:
// after the ranking, and after a change of its tree (report.cpp, where every
// text both programs show of a result is made).
void scan_result_retell(ScanResult& result);
