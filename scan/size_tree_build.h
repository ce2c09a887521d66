// Inside the engine: how a walk fills a ScanSizeTree (size_tree.h). Both
// walks call the builder in the same depth-first order in which they call
// the directory ranking, so both build the same tree; and what a refresh of
// one folder must know of the scan around it (ScanWalkScope).
#pragma once

#include "scan/once.h"
#include "scan/size_tree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What makes the walk of one folder count as the whole scan counted it:
// exclusion paths below the scanned root, links judged against the root's
// real path, and the identities counted elsewhere in the tree.
struct ScanWalkScope {
    std::string relative_base;  // the folder below the scanned root ("a/b")
    std::string root_real;      // the scanned root's real path
    bool outside = false;       // the folder lies beyond a link out of the tree
    ScanSeen seen;              // counted outside the folder
};

// Keeps in tree what a refresh of one of its folders needs of the scan
// that built it: its rules and the root's real path.
void scan_tree_note_scan(ScanSizeTree& tree, const ScanOptions& options, const std::string& dir);

// A file as the walk offers it to the tree.
enum : uint8_t { kTreeFileLink = 1, kTreeFileOnce = 2 };

class ScanTreeBuilder {
public:
    explicit ScanTreeBuilder(ScanSizeTree& tree, bool on_disk);
    // Forgets everything built so far (the walk starts again).
    void reset();

    // Enters a directory (the first: the root, with the directory text).
    void enter(const char* name, size_t length, uint64_t device, uint64_t inode, bool link, bool outside);
    // The directory entered last could not be opened, for the reason error.
    void read_error(int error);
    // An entry of it whose status could not be read.
    void unreadable(int error);
    // A subdirectory of it that the options leave out.
    void excluded(const char* name, size_t length);
    // The items of a chunk of it begin: the positions of the chunk count
    // from here, so that files met in listing order keep that order
    // whichever way the walk passes them.
    void chunk_begin(uint32_t items) {
        Level& level = levels_.back();
        level.chunk_base = level.next_seq;
        level.next_seq += items;
    }
    uint64_t seq_at(uint32_t position) const { return levels_.back().chunk_base + position; }
    // A regular file of it, counted. seq orders the files of one directory
    // as they were met: of equal files at the cap, the first met stays.
    void file(const char* name, size_t length, int64_t size, int64_t on_disk, int64_t mtime, uint64_t device,
              uint64_t inode, uint8_t flags, uint64_t seq) {
        Level& level = levels_.back();
        Pending p;
        p.size = size;
        p.on_disk = on_disk;
        p.mtime = mtime;
        p.device = device;
        p.inode = inode;
        p.seq = seq;
        p.name_at = static_cast<uint32_t>(names_.size() - level.names_at);
        p.name_length = static_cast<uint16_t>(length);
        p.flags = flags;
        names_.append(name, length);
        pending_.push_back(p);
        level.size = scan_add_bytes_(level.size, size);
        level.on_disk = scan_add_bytes_(level.on_disk, on_disk);
        if (level.files == 0 || mtime > level.newest) level.newest = mtime;
        ++level.files;
        if (flags & kTreeFileOnce) tree_.counted_.push_back(ScanSizeTree::Counted{device, inode, level.id});
        if (pending_.size() - level.files_at >= 2 * kFilesKept) prune(level);
    }
    // Closes the directory entered last.
    void leave();

private:
    static uint64_t scan_add_bytes_(uint64_t total, int64_t size) {
        const uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
        return bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
    }
    struct Pending {
        int64_t size, on_disk, mtime;
        uint64_t device, inode, seq;
        uint32_t name_at;  // in names_, from the level's names_at
        uint16_t name_length;
        uint8_t flags;
    };
    struct Level {
        ScanFolderId id;
        size_t files_at, names_at, children_at;  // where its parts begin in the stacks
        uint64_t next_seq = 0, chunk_base = 0;
        uint64_t size = 0, on_disk = 0;
        int64_t files = 0, newest = 0;
        long unreadable = 0;
        // The files it dropped past the cap.
        int64_t smaller = 0, smaller_newest = 0;
        uint64_t smaller_size = 0, smaller_on_disk = 0;
    };
    void prune(Level& level);
    int64_t measure(const Pending& p) const { return on_disk_ ? p.on_disk : p.size; }

    ScanSizeTree& tree_;
    bool on_disk_;
    std::vector<Level> levels_;
    // The open directories' files and subdirectories, as stacks: a
    // directory's part lies above its parent's and goes when it is left.
    std::vector<Pending> pending_;
    std::string names_;
    std::vector<ScanFolderId> children_;
    std::vector<uint8_t> stream_;  // reused while a directory's files are written
};
