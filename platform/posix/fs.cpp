// POSIX side of fs.h: stat, and opendir and readdir for the plain walk.
// A path too long for one system call (PATH_MAX, 4096 bytes on Linux) is
// reached through the descriptors of its leading directories, opened a few
// thousand bytes at a time, so the plain walk finds at any depth what the
// parallel walk finds.
#include "platform/fs.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Below this many bytes a path goes to the system whole.
const size_t kWholePath = 4000;

// The directory that holds the last name of path, as a descriptor to close
// (AT_FDCWD, nothing to close, for a path short enough to pass whole), and
// in *last what to name relative to it. -1 when a leading directory cannot
// be opened.
class PathBase {
public:
    explicit PathBase(const std::string& path) {
        if (path.size() < kWholePath) {
            last_ = path;
            return;
        }
        size_t end = path.find_last_of('/');
        if (end == std::string::npos) {  // one name longer than any the system takes
            fd_ = -1;
            errno = ENAMETOOLONG;
            return;
        }
        while (end > 0 && path[end - 1] == '/') --end;  // "a//b": the separator's first slash
        last_ = path.substr(path.find_last_of('/') + 1);
        if (last_.empty()) last_ = ".";  // "dir/": the directory itself
        size_t from = 0;
        if (path[0] == '/') fd_ = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Each step opens as many whole names as fit, relative to the last;
        // no step may start with a slash, which would name the root again.
        while (fd_ != -1) {
            while (from < end && path[from] == '/') ++from;
            if (from >= end) break;
            size_t to = end;
            if (to - from >= kWholePath) {
                to = path.rfind('/', from + kWholePath - 1);
                if (to == std::string::npos || to <= from) {  // one name longer than any the system takes
                    close_fd();
                    fd_ = -1;
                    errno = ENAMETOOLONG;
                    return;
                }
            }
            int next = openat(fd_, path.substr(from, to - from).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int saved = errno;
            close_fd();
            fd_ = next;
            errno = saved;
            from = to + 1;
        }
    }
    ~PathBase() { close_fd(); }
    PathBase(const PathBase&) = delete;
    PathBase& operator=(const PathBase&) = delete;

    bool ok() const { return fd_ != -1; }
    int fd() const { return fd_; }
    const char* last() const { return last_.c_str(); }

private:
    void close_fd() {
        if (fd_ >= 0) close(fd_);
    }
    int fd_ = AT_FDCWD;
    std::string last_;
};

}  // namespace

int fs_open_directory(const std::string& path) {
    PathBase base(path);
    return base.ok() ? openat(base.fd(), base.last(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK) : -1;
}

namespace {

bool status_at(const std::string& path, struct stat* st, int flags) {
    PathBase base(path);
    return base.ok() && fstatat(base.fd(), base.last(), st, flags) == 0;
}

// The real path of a path too long for realpath: the kernel's name of the
// opened file.
bool long_real_path(const std::string& path, std::string* real) {
    PathBase base(path);
    if (!base.ok()) return false;
    int fd = openat(base.fd(), base.last(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::vector<char> target(path.size() + PATH_MAX);
    for (;;) {
        ssize_t n = readlink(link, target.data(), target.size());
        if (n < 0) break;
        if (static_cast<size_t>(n) < target.size()) {
            close(fd);
            if (n == 0 || target[0] != '/') return false;
            real->assign(target.data(), static_cast<size_t>(n));
            return true;
        }
        target.resize(target.size() * 2);
    }
    close(fd);
    return false;
}

}  // namespace

void fs_status_of(const struct stat& st, FsStatus* status) {
    status->kind = S_ISDIR(st.st_mode) ? FsKind::directory : S_ISREG(st.st_mode) ? FsKind::file : FsKind::other;
    status->size = static_cast<int64_t>(st.st_size);
    status->mtime = static_cast<int64_t>(st.st_mtime);
    status->device = static_cast<uint64_t>(st.st_dev);
    status->inode = static_cast<uint64_t>(st.st_ino);
    status->links = static_cast<uint64_t>(st.st_nlink);
    status->on_disk = static_cast<int64_t>(st.st_blocks) * 512;
    status->link = false;
}

bool fs_stat(const std::string& path, FsStatus* status) {
    struct stat st;
    if (!status_at(path, &st, 0)) return false;
    fs_status_of(st, status);
    return true;
}

bool fs_entry_status(const std::string& path, FsStatus* status) {
    struct stat st;
    if (!status_at(path, &st, AT_SYMLINK_NOFOLLOW)) return false;
    if (S_ISLNK(st.st_mode)) {
        if (!fs_stat(path, status)) return false;
        status->link = true;
        return true;
    }
    fs_status_of(st, status);
    return true;
}

// POSIX gives every status its st_blocks.
bool fs_reports_space(const std::string&) { return true; }

bool fs_real_path(const std::string& path, std::string* real) {
    if (path.size() >= kWholePath) return long_real_path(path, real);
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    *real = resolved;
    std::free(resolved);
    return true;
}

FsDirStream::FsDirStream(const std::string& dir) {
    int fd = fs_open_directory(dir);
    if (fd >= 0) {
        handle_ = fdopendir(fd);
        if (!handle_) close(fd);
    }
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

bool FsDirStream::next(std::string* name, FsListed* listed) {
    *listed = FsListed();
    return next(name);
}
