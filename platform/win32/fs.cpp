// Windows side of fs.h: the C runtime's wide status and directory calls,
// the UTF-8 paths converted on the way in and the names on the way out.
#include "platform/fs.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>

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

FsDirStream::FsDirStream(const std::string& dir) : handle_(_wopendir(fs_widen(dir).c_str())) {}

FsDirStream::~FsDirStream() {
    if (handle_) _wclosedir(static_cast<_WDIR*>(handle_));
}

bool FsDirStream::next(std::string* name) {
    _wdirent* ent = _wreaddir(static_cast<_WDIR*>(handle_));
    if (!ent) return false;
    *name = fs_narrow(ent->d_name);
    return true;
}
