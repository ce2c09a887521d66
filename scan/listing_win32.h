// What the Windows listing (listing_win32.cpp) keeps of its own beside the
// portable records of the two walks. For the parallel walk (walk_nodes.h):
// one record each in a directory's node, in a subdirectory on its way into
// a chunk, in a reader's buffers and in the walk's state. For the plain walk
// (walk_plain.h): one in each level of its path and one for the walk. The
// portable code never reads them.
#pragma once

#include "platform/dir_listing.h"
#include "platform/fs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scan_walk {

// In every DirNode.
struct ListingDir {
    // The root's absolute path in the long-path form; empty below it, where
    // a path is made from the names up to the root only when one is needed,
    // so that a node costs the same at any depth.
    std::wstring long_path;
    void* reading = nullptr;  // the open listing; claimer only, while reading
    // The open directory, held by its reading and by each child not yet
    // opened relative to it; and the parent's, until this one is opened.
    std::shared_ptr<void> dir;
    std::shared_ptr<void> parent_dir;
    uint64_t volume = 0;  // its volume's serial number, half of each entry's identity
};

// In each subdirectory a reader has listed, until its node is made.
struct ListingSubdir {
    std::shared_ptr<void> parent_dir;
    uint64_t volume = 0;
};

// In each reader's buffers.
struct ListingScratch {
    std::vector<TslFsEntry> entries;
};

// In the walk's state: how many open directories are held for children to
// be opened in, changed by every open and close, in a cache line of its own.
struct ListingWalk {
    alignas(64) std::atomic<int> held_directories{0};
};

// In each level of the plain walk's path: what the listing told of each of
// its names, in order, and the directory itself while it is held open, for
// its entries to be asked and its children opened inside it. In its state:
// the root's long path, for what cannot be opened inside a held directory,
// and how many are held. Every level on the path may not stay open on a
// chain of any depth: past the deepest few, only every so many levels keep
// theirs, and the others are opened again below the nearest one that did
// when the walk comes back to them.
struct PlainDir {
    std::vector<FsListed> listed;
    void* handle = nullptr;
};
struct PlainListing {
    std::wstring root;
    size_t held = 0;
};

}  // namespace scan_walk
