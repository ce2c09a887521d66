// Inside the engine: the path of directories the plain walk holds, from the
// root down to the one it reads, and the calls each system's listing makes
// for it (listing_posix.cpp, listing_win32.cpp). The walk itself
// (walk_plain.cpp) is the same on every system: a loop over this path, no
// recursion, so no depth can exhaust a thread's stack.
//
// Memory follows the depth and the listings on the path, never a whole path
// per level: each level keeps where its path ends in one shared text, which
// grows and shrinks with the path, and its listing's names in one shared
// stack of names.
#pragma once

#ifdef _WIN32
#include "scan/listing_win32.h"
#else
#include "scan/listing_posix.h"
#endif

#include "platform/fs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scan_walk {

// One directory on the path.
struct PlainLevel {
    size_t path_length = 0;   // its path is the first path_length bytes of PlainPath::text
    size_t names_begin = 0;   // its listing in PlainPath::names, each name ending in a NUL byte
    size_t next = 0;          // where the next name to take begins
    size_t taken = 0;         // names taken so far: the next one's position in the listing
    uint64_t device = 0;      // its identity (device and inode), 0 0 where unknown
    uint64_t inode = 0;
    bool outside = false;     // reached through a link out of the tree
    PlainDir dir;             // what the system's listing holds of it (listing_*.h)
};

struct PlainPath {
    std::vector<PlainLevel> levels;  // the root first
    std::string names;
    // The path of the deepest level; while one of its entries is asked,
    // followed by "/" and that entry's name.
    std::string text;

    PlainLevel& top() { return levels.back(); }
    const PlainLevel& top() const { return levels.back(); }
    // The names of the top level not yet taken follow next, up to the end.
    bool top_has_more() const { return top().next < names.size(); }
};

// ---------------------------------------------------------------- what each system's listing does

// Opens the root, the only level, whose path is the text, and reads its
// listing into names; sets its identity (and the listing's state) as far as
// the root can be opened. False with *error (an errno value) when it
// cannot be listed.
bool plain_open_root(PlainListing& listing, PlainPath& path, int* error);

// Opens the top level, just pushed below the one whose entry it is, and
// reads its listing; false with *error when it cannot be listed. mount: its
// mount id, as plain_entry_status told it.
bool plain_open_top(PlainListing& listing, PlainPath& path, uint64_t mount, int* error);

// Takes the top level off the path, giving back what it holds; when
// more_above, the level above is made ready for its remaining entries.
void plain_pop(PlainListing& listing, PlainPath& path, bool more_above);

// The status of the top level's entry name, whose path the text holds:
// for a link (on Windows a reparse point) link is set and the rest
// describes the target. For a directory *mount is its mount id (0 when
// unknown or a link). False with errno set when it cannot be read.
bool plain_entry_status(PlainListing& listing, const PlainPath& path, const char* name, FsStatus* status,
                        uint64_t* mount);

// The real path of the top level's entry name (a link), its path in the text.
bool plain_real_path(PlainListing& listing, const PlainPath& path, const char* name, std::string* real);

// What the walk needs of an entry besides its status, where the system does
// not give it there: the space on disk of a file, asked only when the
// options measure it (false with errno when it cannot be read and needed:
// the ranking is by it; *kept then when the file still counts, with the
// space its listing gave, the failure counted beside it); the identity of an
// entry counted once (false when it cannot be told).
bool plain_measure_space(PlainListing& listing, const PlainPath& path, const char* name, bool needed,
                         FsStatus* status, bool* kept);
bool plain_identity(PlainListing& listing, const PlainPath& path, const char* name, const FsStatus& status,
                    uint64_t* device, uint64_t* inode);

// Whether a directory the rule of once.h lets in is entered: not on a
// kernel file system without data, and not one the walk is inside already
// or an ancestor of the root, reached again through a mount.
bool plain_enters(PlainListing& listing, const PlainPath& path, const char* name, const FsStatus& status,
                  uint64_t mount);

// Gives back whatever the path still holds, when the walk ends early.
void plain_close(PlainListing& listing, PlainPath& path);

}  // namespace scan_walk
