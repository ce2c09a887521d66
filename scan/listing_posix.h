// What the POSIX listing (listing_posix.cpp) keeps of its own beside the
// portable records of the two walks. For the parallel walk (walk_nodes.h):
// one record each in a directory's node, in a subdirectory on its way into
// a chunk, in a reader's buffers and in the walk's state. For the plain walk
// (walk_plain.h): one in each level of its path and one for the walk. The
// portable code never reads them.
#pragma once

#include "scan/virtual_fs.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace scan_walk {

struct DirNode;

// The identity of a directory.
struct DirIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

// In every DirNode.
struct ListingDir {
    int read_fd = -1;         // claimer only, while reading
    bool unverified = false;  // opened, not yet checked to be the one its parent listed (claimer only)
    uint64_t mount = 0;       // the mount id, 0 when unknown
    // The open descriptor, lent to the readers of the children. It is held
    // by the reading itself and, after it, while children still have to be
    // opened and the budget of descriptors allows; otherwise children are
    // reached from a nearer ancestor. Closed when the last reference goes.
    // handle_mu is taken alone: no other lock is taken or waited for while
    // it is held.
    std::mutex handle_mu;
    int fd = -1;        // guarded by handle_mu
    int refs = 0;       // guarded by handle_mu
    int unopened = 0;   // children published and not yet opened; guarded by handle_mu
    bool kept = false;  // the reading's reference kept for the children; guarded by handle_mu
};

// In each subdirectory a reader has listed, until its node is made.
struct ListingSubdir {
    uint64_t mount = 0;
};

// In each reader's buffers.
struct ListingScratch {
    std::vector<char> buffer = std::vector<char>(64 * 1024);  // getdents64's
    std::vector<const DirNode*> levels;  // the chain open_node opens
};

// In the walk's state. The count of open descriptors, which every open
// and close changes, lies in a cache line of its own.
struct ListingWalk {
    alignas(64) std::atomic<int> open_handles{0};
    alignas(64) int handle_budget = 0;
    bool scarce = false;  // few descriptors: the consumer alone, each listing read whole
    ScanVirtualFs virtual_fs;
    DirIdentity root;  // the root's; reached again through a mount, a cycle
};

// In each level of the plain walk's path.
struct PlainDir {
    int fd = -1;         // held open, or -1
    uint64_t mount = 0;  // the mount id, 0 when unknown
};

// In the plain walk's state. A level's descriptor is held while its
// entries are asked and, within the budget, while the walk is below it;
// past the budget the farthest from the deepest is given back, and a level
// is opened again from its child's ".." when the walk comes back to it.
struct PlainListing {
    int held = 0;    // descriptors the levels hold
    int budget = 1;  // the most they may hold
    // Below this level none but the root holds one: the levels that hold
    // one lie between it and the deepest, so the farthest is found at once.
    size_t lowest = 1;
    std::vector<char> buffer = std::vector<char>(64 * 1024);  // getdents64's
    ScanVirtualFs virtual_fs;
};

}  // namespace scan_walk
