// Inside the engine: the export of a walk in ncdu's JSON format
// (ncdu_writer.h), fed by both walks at the points where they feed the tree
// of sizes (size_tree_build.h), in the same depth-first order, so that the
// file streams out while the walk runs and nothing of it is held.
#pragma once

#include "scan/ncdu_writer.h"
#include "scan/scan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ScanNcduExport {
public:
    explicit ScanNcduExport(const ScanExportTo& to);

    // A directory entered: the root first, with the directory text.
    void enter(const char* name, size_t length, uint64_t device);
    // The directory entered last could not be opened.
    void read_error();
    // An entry of it whose status could not be read.
    void unreadable(const char* name, size_t length);
    // A subdirectory of it that a pattern or -x (otherfs) leaves out.
    void excluded(const char* name, size_t length, bool other_fs);
    // A regular file of it. nlink above 0: one of several names of the
    // same file (its device and inode tell which), counted once.
    void file(const char* name, size_t length, int64_t size, int64_t on_disk, int64_t mtime, uint64_t device,
              uint64_t inode, uint64_t nlink);
    void leave();
    // Closes what is open; false when any write failed or it was abandoned.
    bool finish();
    // The walk starts again from its beginning (out of memory): what went
    // out cannot be taken back, so the export fails and writes no more.
    void abandon() { finished_ = true; }

private:
    NcduWriter writer_;
    NcduEntry entry_;  // reused, so a file costs no allocation
    std::vector<uint64_t> devices_;  // of the open directories
    bool folder_open_ = false;  // the directory entered last waits for its info
    bool finished_ = false;
    void flush_folder();
};
