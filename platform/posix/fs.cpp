// POSIX side of fs.h: stat, and opendir and readdir for the plain walk.
#include "platform/fs.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>

#include <cerrno>
#include <cstdlib>

namespace {

void fill_status(const struct stat& st, FsStatus* status) {
    status->kind = S_ISDIR(st.st_mode) ? FsKind::directory : S_ISREG(st.st_mode) ? FsKind::file : FsKind::other;
    status->size = static_cast<int64_t>(st.st_size);
    status->mtime = static_cast<int64_t>(st.st_mtime);
    status->device = static_cast<uint64_t>(st.st_dev);
    status->inode = static_cast<uint64_t>(st.st_ino);
    status->links = static_cast<uint64_t>(st.st_nlink);
    status->on_disk = static_cast<int64_t>(st.st_blocks) * 512;
    status->link = false;
}

}  // namespace

bool fs_stat(const std::string& path, FsStatus* status) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    fill_status(st, status);
    return true;
}

bool fs_entry_status(const std::string& path, FsStatus* status) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        if (!fs_stat(path, status)) return false;
        status->link = true;
        return true;
    }
    fill_status(st, status);
    return true;
}

bool fs_allocated(const std::string& path, int64_t* bytes) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *bytes = static_cast<int64_t>(st.st_blocks) * 512;
    return true;
}

// POSIX gives every status its st_blocks.
bool fs_reports_space(const std::string&) { return true; }

bool fs_real_path(const std::string& path, std::string* real) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    *real = resolved;
    std::free(resolved);
    return true;
}

bool fs_identity(const std::string& path, uint64_t* device, uint64_t* inode) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *device = static_cast<uint64_t>(st.st_dev);
    *inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

FsDirStream::FsDirStream(const std::string& dir) : handle_(opendir(dir.c_str())) {
    if (!handle_) open_error_ = errno;
}

FsDirStream::~FsDirStream() {
    if (handle_) closedir(static_cast<DIR*>(handle_));
}

bool FsDirStream::next(std::string* name) {
    dirent* ent = readdir(static_cast<DIR*>(handle_));
    if (!ent) return false;
    *name = ent->d_name;
    return true;
}
