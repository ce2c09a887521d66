// The few file-system calls the plain walk makes, the same on both systems:
// paths are UTF-8 bytes here and wide-character paths only inside the
// Windows side, so a name outside ASCII is read, counted and reported the
// same way everywhere.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

enum class FsKind { other, file, directory };

struct FsStatus {
    FsKind kind = FsKind::other;
    int64_t size = 0;
    int64_t mtime = 0;
    uint64_t device = 0;  // with inode: the identity of a directory
    uint64_t inode = 0;
    uint64_t links = 1;   // hard links; 0 where the system does not tell (Windows listings)
    int64_t on_disk = 0;  // the space it takes on its disk (on Windows the listing tells it)
    bool link = false;    // an entry's status: the entry itself is a link
};

// Status of path, following symbolic links. False when it cannot be read,
// with errno telling why.
bool fs_stat(const std::string& path, FsStatus* status);

#ifndef _WIN32
// Status of a directory entry: for a link, link is set and the rest
// describes the target; false when it cannot be read. (On Windows the walks
// take it from the listing and from queries inside the directory.)
bool fs_entry_status(const std::string& path, FsStatus* status);
#endif

// Whether the file system holding path tells the space its files take.
// A path that does not exist holds nothing and says yes.
bool fs_reports_space(const std::string& path);

// The absolute real path of path, links resolved. False when unknown.
bool fs_real_path(const std::string& path, std::string* real);

#ifndef _WIN32
// A descriptor of the directory path names, however long the path; -1 with
// errno set when it cannot be opened.
int fs_open_directory(const std::string& path);

// What a status record of the system tells, as FsStatus holds it (link
// false), for a walk that queries statuses relative to its directories.
struct stat;
void fs_status_of(const struct stat& st, FsStatus* status);
#endif

// Reads the names of one directory in the order the system delivers them.
// What a directory listing tells of an entry where it carries the status
// (on Windows, whose listing is the status; known false natively, where the
// walk asks fstatat). A placeholder of a cloud file is known by its listing
// alone: asking more would open it, which fetches it.
struct FsListed {
    bool known = false;
    FsKind kind = FsKind::other;
    bool link = false;         // a reparse point: the listing describes the link, not its target
    bool packed = false;       // compressed or sparse: its allocation is not its space on disk
    bool placeholder = false;  // a cloud file's placeholder, never to be opened
    int64_t size = 0;
    int64_t mtime = 0;
    int64_t on_disk = 0;
    uint64_t device = 0;  // the volume's serial number and the file ID: its identity
    uint64_t inode = 0;
};

#ifdef _WIN32
// What a record of the Windows listing (dir_listing.h) tells, as FsListed
// holds it; volume: the serial number of the volume it lies on.
struct TslFsEntry;
void fs_listed_of(const TslFsEntry& entry, uint64_t volume, FsListed* listed);
#endif

class FsDirStream {
public:
    explicit FsDirStream(const std::string& dir);
    ~FsDirStream();
    FsDirStream(const FsDirStream&) = delete;
    FsDirStream& operator=(const FsDirStream&) = delete;
    bool is_open() const { return handle_ != nullptr; }
    // The errno of a failed open (on Windows mapped from the system's code).
    int open_error() const { return open_error_; }
    // The next name, "." and ".." included; false at the end.
    bool next(std::string* name);
    // The same with what the listing tells of the entry, where it tells it.
    bool next(std::string* name, struct FsListed* listed);

private:
    void* handle_ = nullptr;
    bool long_ = false;  // Windows: a path in the long-path form, read through dir_listing.h
    int open_error_ = 0;
};

// Why the directory cannot be listed, in the system's words ("No such file
// or directory"), or the empty text when it can be. A scan of such a
// directory finds nothing, which must not pass for an empty tree.
inline std::string fs_unreadable_reason(const std::string& dir) {
    errno = 0;
    FsDirStream stream(dir.empty() ? "." : dir);
    if (stream.is_open()) return std::string();
    const int error = errno;
    return error != 0 ? std::strerror(error) : "cannot open the directory";
}
