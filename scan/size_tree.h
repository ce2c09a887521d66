// The tree of sizes a scan keeps when ScanOptions::keep_tree asks for it:
// every directory the walk met, with the totals of the regular files
// beneath it counted exactly as the ranking counts them (each file once,
// the same link, mount and exclude rules), and in each directory its
// largest files up to a cap, the rest summed up as one entry. The browse
// view, the treemap, the trash and the saved scans read it from
// ScanResult::tree; the trash and the refresh change it through the calls
// below, which correct every ancestor's totals.
//
// Memory follows the directories and the kept files, not the tree's file
// count: a directory's kept files lie in one byte stream (varints, names
// inline, inodes delta-coded) decoded on demand, so a million files take a
// few tens of megabytes, and a directory of a million files keeps only
// kFilesKept of them. Nothing here recurses: a chain of any depth is built,
// summed, spelled and freed in loops.
#pragma once

#include "scan/scan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using ScanFolderId = uint32_t;
const ScanFolderId kNoFolder = UINT32_MAX;

// The files a directory keeps by name; the rest become one entry.
const size_t kFilesKept = 1000;

// One directory of the tree. Its totals are those of the regular files
// beneath it at any depth.
struct ScanFolder {
    ScanFolderId parent = kNoFolder;  // kNoFolder for the root
    uint64_t size = 0;     // bytes, saturating like ScanResult::total_bytes
    uint64_t on_disk = 0;  // the space they take on disk
    int64_t files = 0;     // their number
    int64_t newest = 0;    // the latest modification time among them (0: none)
    long unreadable = 0;   // entries beneath that could not be read, this one included
    uint64_t device = 0;   // its identity, as the walk saw it (0 where the system did not tell)
    uint64_t inode = 0;
    bool excluded = false;    // left out by --exclude or -x: nothing below it was read
    bool read_error = false;  // it could not be opened
    bool link = false;        // reached through a symbolic link (or reparse point) out of the tree
    bool outside = false;     // it or an ancestor was reached so
    bool removed = false;     // taken out of the tree; its id is not reused
};

// One entry of a directory's listing: a subdirectory, a kept file, or the
// summary of the files not kept.
struct ScanTreeEntry {
    enum class Kind : uint8_t { folder, file, smaller };
    Kind kind = Kind::file;
    std::string name;                 // a name; for smaller, "N smaller files, SIZE"
    ScanFolderId folder = kNoFolder;  // folder: its id
    uint64_t size = 0;                // bytes (folder, smaller: the sum)
    uint64_t on_disk = 0;
    int64_t mtime = 0;                // file: its time; folder, smaller: the newest
    int64_t files = 1;                // folder: files beneath; smaller: how many
    uint64_t device = 0;              // file: its identity (inode 0: not known, as on Windows)
    uint64_t inode = 0;
    bool link = false;                // file: a symbolic link out of the tree, counted as its target
    bool once = false;                // file: counted by identity (more than one name, or met through a link)
};

// The tree of one scan. Built by the walk; read and changed by the views.
class ScanSizeTree {
public:
    ScanSizeTree();
    ~ScanSizeTree();
    ScanSizeTree(const ScanSizeTree&) = delete;
    ScanSizeTree& operator=(const ScanSizeTree&) = delete;

    ScanFolderId root() const { return 0; }
    bool on_disk() const { return on_disk_; }  // entries are ordered by the space on disk
    size_t folder_count() const { return folders_.size(); }  // ids run from 0 to this, removed ones included
    const ScanFolder& folder(ScanFolderId id) const { return folders_[id]; }
    // Its name; the root's is the scanned directory text.
    std::string name(ScanFolderId id) const;
    // Its whole path as the walk spells paths: the directory text, then "/"
    // and one name per level (what Entry::path and DirTotal::path hold).
    std::string path(ScanFolderId id) const;
    // The folder a path names: the directory text itself, or it followed by
    // "/" and names (on Windows "\" separates too; repeated separators and
    // a trailing one are taken as one). kNoFolder when it is not a folder of
    // the tree.
    ScanFolderId find(const std::string& path) const;
    // Whether id is ancestor or the same folder.
    bool within(ScanFolderId id, ScanFolderId ancestor) const;
    // The measure entries are ordered by: size, or on_disk with on_disk().
    uint64_t measure(const ScanFolder& folder) const { return on_disk_ ? folder.on_disk : folder.size; }
    uint64_t measure(const ScanTreeEntry& entry) const { return on_disk_ ? entry.on_disk : entry.size; }

    // The subdirectories of id, largest first, ties by name.
    std::vector<ScanFolderId> subfolders(ScanFolderId id) const;
    // Its kept files, largest first, ties by name.
    std::vector<ScanTreeEntry> files(ScanFolderId id) const;
    // Its smaller files: count, bytes, space on disk and newest time, as an
    // entry of Kind::smaller (count 0 when every file was kept).
    ScanTreeEntry smaller(ScanFolderId id) const;
    // Everything id holds, folders and kept files together, largest first,
    // ties by name; the smaller files last of their size.
    std::vector<ScanTreeEntry> children(ScanFolderId id) const;

    // Takes the file called name out of folder id, correcting the totals of
    // id and every ancestor; false when id keeps no such file.
    bool remove_file(ScanFolderId id, const std::string& name);
    // Takes folder id (not the root) and everything beneath it out of the
    // tree, correcting every ancestor; false for the root or a removed one.
    bool remove_folder(ScanFolderId id);
    // The folder a path names, or, when it names a kept file, *file_name
    // holds its name and the folder its parent. kNoFolder when neither.
    ScanFolderId locate(const std::string& path, std::string* file_name) const;

    // The text of the smaller files' entry: "N smaller files, SIZE".
    static std::string smaller_text(int64_t count, uint64_t size);

private:
    friend class ScanTreeBuilder;
    friend bool scan_refresh_folder(ScanResult&, ScanFolderId, const ScanOptions&, std::string*);
    friend void scan_tree_note_scan(ScanSizeTree&, const ScanOptions&, const std::string&);
    struct Record;  // ScanFolder with where its name, subfolders and files lie
    struct Stream;
    struct Arena;

    // Whether folder a goes before b among siblings: larger, then by name.
    bool before(ScanFolderId a, ScanFolderId b) const;
    void mark_removed(ScanFolderId id);
    void graft(ScanFolderId id, ScanSizeTree& fresh);
    void subtract_upwards(ScanFolderId from, uint64_t size, uint64_t on_disk, int64_t files, long unreadable);
    void renew_newest_upwards(ScanFolderId from);
    void reorder_in_parent(ScanFolderId id);
    int64_t own_newest(ScanFolderId id) const;

    std::vector<ScanFolder> folders_;
    std::vector<Record> records_;
    std::unique_ptr<Arena> arena_;
    std::string names_;                  // the folders' names, one after another
    std::vector<ScanFolderId> lists_;    // each folder's subfolders, a range of it
    bool on_disk_ = false;
    // What a refresh needs to scan one folder as the whole scan did.
    ScanOptions options_;
    std::string root_real_;
    int root_error_ = 0;  // why the root could not be opened, 0 when it could
    // The files counted by identity and where: a refresh must not count a
    // second name of a file the scan counted elsewhere.
    struct Counted {
        uint64_t device, inode;
        ScanFolderId folder;
    };
    std::vector<Counted> counted_;
};

// Whether c separates names in a path as find() reads it: "/", and on
// Windows "\" too.
inline bool scan_tree_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Scans folder id of result.tree again, alone, with the rules of the scan
// that built it (exclusions, links, -x, the measure; options gives only the
// threads and the progress hook), and puts what it found in its place:
// the folder keeps its id, and its ancestors' totals, the result's totals,
// status and report follow. It costs that folder's walk. A folder gone since
// is removed. False, with *error, when the result has no tree, id is not a
// folder of it, or the hook stopped the walk (the tree is then unchanged).
bool scan_refresh_folder(ScanResult& result, ScanFolderId id, const ScanOptions& options, std::string* error);

// Takes what path names (a kept file or a folder) out of result.tree and
// its totals out of the result's, as deleting it would: the status and the
// report follow, and entries of the ranked lists at or below path go. False
// when the tree holds nothing at path.
bool scan_forget_path(ScanResult& result, const std::string& path);
