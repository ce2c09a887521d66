// The few file-system calls the plain walk makes, the same on both systems:
// paths are UTF-8 bytes here and wide-character paths only inside the
// Windows side, so a name outside ASCII is read, counted and reported the
// same way everywhere.
#pragma once

#include <cstdint>
#include <string>

enum class FsKind { other, file, directory };

struct FsStatus {
    FsKind kind = FsKind::other;
    int64_t size = 0;
    int64_t mtime = 0;
    uint64_t device = 0;  // with inode: the identity of a directory
    uint64_t inode = 0;
};

// Status of path, following symbolic links. False when it cannot be read.
bool fs_stat(const std::string& path, FsStatus* status);

// Reads the names of one directory in the order the system delivers them.
class FsDirStream {
public:
    explicit FsDirStream(const std::string& dir);
    ~FsDirStream();
    FsDirStream(const FsDirStream&) = delete;
    FsDirStream& operator=(const FsDirStream&) = delete;
    bool is_open() const { return handle_ != nullptr; }
    // The next name, "." and ".." included; false at the end.
    bool next(std::string* name);

private:
    void* handle_ = nullptr;
};
