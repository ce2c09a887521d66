// Freeing the space an entry of a scan takes: moving it to the trash, from
// where the user can bring it back, or deleting it for good. A library of
// its own (tsl_trash), apart from the other platform services, so that
// heapscout-report links none of it. One implementation is linked:
// posix/trash.cpp (the freedesktop.org Trash layout, version 1.0) or
// win32/trash.cpp (the Recycle Bin).
//
// Nothing may be lost that the user did not pick:
// 1. Only the given path is touched, and just before acting it is checked
//    to be still what the scan saw (same identity and kind); otherwise the
//    call refuses with the reason.
// 2. A link (on Windows a junction too) is removed as itself; its target
//    is never touched.
// 3. Deleting a folder for good goes through opened directories, each
//    opened below the last without following a link and checked to be on
//    the folder's own device, so no rename elsewhere and no link or mount
//    point can lead it out of the folder.
// 4. The trash is entered by a rename only: where the file system holding
//    the entry has no usable trash the call says so, and nothing is copied
//    across devices (which would free nothing where the space is needed).
// 5. A failure part-way says what was removed and what was left.
#pragma once

#include <cstdint>
#include <string>

enum class TslEntryKind { missing, file, directory, link, other };

// What the scan saw of an entry: the identity of the entry itself (of a
// link the link, not its target), natively st_dev and st_ino of lstat, on
// Windows the volume serial number and the file ID of the entry opened as
// a reparse point. An inode of 0 says the identity is not known (the scan
// of the Windows build keeps none for files): then the kind, and of a file
// with a known time its length and modification time, are compared.
struct TslEntryIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    TslEntryKind kind = TslEntryKind::missing;
    // The bytes the entry itself holds (of a link its own, the space its
    // removal frees) and its modification time in seconds since the epoch,
    // 0 when not known.
    uint64_t size = 0;
    int64_t mtime = 0;
};

// The identity of path as it is now; kind missing (and false) when it
// cannot be read.
bool tsl_entry_identity(const std::string& path, TslEntryIdentity* identity);

// The whole path the calls below act on, for the user to read: natively
// the real path of the folder holding it and its name (a link's own name),
// on Windows the full path with backslashes. The path itself when it names
// no entry of a folder.
std::string tsl_trash_full_path(const std::string& path);

// The folder whose "Trash" is the home trash: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; empty when neither is known.
// Reads the environment: each program calls it once and keeps the answer
// in its options. (On Windows the Recycle Bin is the system's own; under
// wine, whose Recycle Bin is this same home trash, it says where that is.)
std::string tsl_trash_data_home();

struct TslRemoveOptions {
    std::string data_home;  // as tsl_trash_data_home gives it
};

enum class TslRemoveStatus {
    done,      // moved to the trash, or deleted
    refused,   // the path is no longer what the scan saw, or cannot be removed as itself
    no_trash,  // its file system has no usable trash; nothing was touched
    failed,    // the system refused (part-way for a folder: see the counts)
};

struct TslRemoveResult {
    TslRemoveStatus status = TslRemoveStatus::failed;
    std::string error;       // the reason, in words, naming the path; empty when done
    std::string trashed_as;  // where the entry went (natively TRASH/files/NAME)
    // What deleting for good removed and left, the entry itself included
    // (a folder counts among the folders).
    uint64_t removed_files = 0;
    uint64_t removed_folders = 0;
    uint64_t left_files = 0;
    uint64_t left_folders = 0;

    bool ok() const { return status == TslRemoveStatus::done; }
};

// Moves path to the trash, after checking that it is still `expected`.
TslRemoveResult tsl_trash_move(const std::string& path, const TslEntryIdentity& expected,
                               const TslRemoveOptions& options);

// Deletes path for good, after checking that it is still `expected`; a
// folder with everything below it.
TslRemoveResult tsl_delete_for_good(const std::string& path, const TslEntryIdentity& expected);

// The words of a part-way failure, shared by both systems: "deleted 3 files
// and 1 folder of PATH; left 2 files and 2 folders; the first failure:
// WHERE: REASON".
std::string tsl_remove_partial_text(const std::string& path, const TslRemoveResult& counts,
                                    const std::string& first_failure);

// The Path value of a .trashinfo file: every byte outside the unreserved
// characters of RFC 3986 and "/" percent-encoded, as a URI path is.
std::string tsl_trash_percent_encode(const std::string& path);
