// POSIX side of fs.h: stat, and opendir and readdir for the plain walk.
#include "platform/fs.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>

bool fs_stat(const std::string& path, FsStatus* status) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    status->kind = S_ISDIR(st.st_mode) ? FsKind::directory : S_ISREG(st.st_mode) ? FsKind::file : FsKind::other;
    status->size = static_cast<int64_t>(st.st_size);
    status->mtime = static_cast<int64_t>(st.st_mtime);
    status->device = static_cast<uint64_t>(st.st_dev);
    status->inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

FsDirStream::FsDirStream(const std::string& dir) : handle_(opendir(dir.c_str())) {}

FsDirStream::~FsDirStream() {
    if (handle_) closedir(static_cast<DIR*>(handle_));
}

bool FsDirStream::next(std::string* name) {
    dirent* ent = readdir(static_cast<DIR*>(handle_));
    if (!ent) return false;
    *name = ent->d_name;
    return true;
}
