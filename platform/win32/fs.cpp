// Windows side of fs.h: the C runtime's wide status and directory calls,
// the UTF-8 paths converted on the way in and the names on the way out.
#include "platform/fs.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>
#include <windows.h>

#include <cerrno>

#include "platform/dir_listing.h"
#include "platform/utf.h"

bool fs_stat(const std::string& path, FsStatus* status) {
    struct _stat64 st;
    if (_wstat64(fs_widen(path).c_str(), &st) != 0) return false;
    status->kind = (st.st_mode & S_IFMT) == S_IFDIR   ? FsKind::directory
                   : (st.st_mode & S_IFMT) == S_IFREG ? FsKind::file
                                                      : FsKind::other;
    status->size = st.st_size;
    status->mtime = st.st_mtime;
    status->device = static_cast<uint64_t>(st.st_dev);
    status->inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool fs_entry_status(const std::string& path, FsStatus* status) {
    if (!fs_stat(path, status)) return false;
    status->link = tsl_fs_is_link(fs_widen(path));
    return true;
}

bool fs_allocated(const std::string& path, int64_t* bytes) {
    const std::wstring wide = fs_widen(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    bool packed = attributes != INVALID_FILE_ATTRIBUTES &&
                  (attributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) != 0;
    return tsl_fs_allocated(wide, packed, bytes);
}

// The standard information of the directory itself tells whether the
// volume answers the question at all.
bool fs_reports_space(const std::string& path) {
    std::wstring long_path;
    if (!tsl_fs_full_path(fs_widen(path), &long_path)) return true;
    int64_t bytes = 0;
    errno = 0;
    return tsl_fs_allocated(long_path, false, &bytes) || errno == ENOENT || errno == ENOTDIR;
}

bool fs_real_path(const std::string& path, std::string* real) {
    std::wstring wide;
    if (!tsl_fs_real_path(fs_widen(path), &wide)) return false;
    *real = fs_narrow(wide);
    return true;
}

bool fs_identity(const std::string& path, uint64_t* device, uint64_t* inode) {
    TslFsStatus status;
    if (!tsl_fs_status(fs_widen(path), &status)) return false;
    *device = status.volume;
    *inode = status.index;
    return true;
}

FsDirStream::FsDirStream(const std::string& dir) : handle_(_wopendir(fs_widen(dir).c_str())) {
    if (!handle_) open_error_ = errno;
}

FsDirStream::~FsDirStream() {
    if (handle_) _wclosedir(static_cast<_WDIR*>(handle_));
}

bool FsDirStream::next(std::string* name) {
    _wdirent* ent = _wreaddir(static_cast<_WDIR*>(handle_));
    if (!ent) return false;
    *name = fs_narrow(ent->d_name);
    return true;
}
