// POSIX side of services.h: a pipe and poll for the wake-up wait, statvfs for
// the root file system, mkdir for parent directories, the file calls.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/services.h"

bool tsl_platform_pipe(int fds[2]) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    fds[0] = ends[0];
    fds[1] = ends[1];
    return true;
}

void tsl_platform_poke(int fd) {
    const unsigned char byte = 1;
    // Nothing can be done about a failed write inside a signal handler; the
    // stop flag is still seen at the next timeout.
    ssize_t written = write(fd, &byte, 1);
    (void)written;
}

void tsl_platform_wait_readable(int fd, std::int32_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    if (fd < 0) {
        timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
        return;
    }
    pollfd entry{fd, POLLIN, 0};
    // A signal arriving on this thread interrupts poll; the caller re-examines
    // the stop flag and its schedule either way, so EINTR needs no retry.
    poll(&entry, 1, milliseconds);
}

bool tsl_platform_root_disk_space(TslDiskSpace& space) {
    struct statvfs info;
    if (statvfs("/", &info) != 0) return false;
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    space.available_to_caller = static_cast<std::uint64_t>(info.f_bavail) * unit;
    space.total = static_cast<std::uint64_t>(info.f_blocks) * unit;
    space.total_free = static_cast<std::uint64_t>(info.f_bfree) * unit;
    return true;
}

bool tsl_platform_is_separator(char c) { return c == '/'; }

void tsl_platform_mkdir(const std::string& path) { mkdir(path.c_str(), 0777); }

std::FILE* tsl_platform_fopen(const std::string& path, const char* mode) {
    int flags = O_RDONLY;
    if (mode[0] == 'w') flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags = O_WRONLY | O_CREAT | O_APPEND;
    if (std::strchr(mode, '+') != nullptr) flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    // For writing, O_NONBLOCK stays on the descriptor: a full pipe then
    // fails the write rather than stopping the thread that writes. Regular
    // files ignore it. A reader of a pipe waits for its data, as it should.
    if (flags != O_RDONLY) flags |= O_NONBLOCK;
    const int fd = open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

std::int64_t tsl_platform_regular_file_size(std::FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool tsl_platform_truncate(std::FILE* file, std::int64_t size) {
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

namespace {

// The file a write to path replaces: path itself when nothing or a dangling
// link is there, the file a link names when it names a regular file. The
// link is followed by opening it (O_PATH: no permission on the file is
// needed and nothing of it is opened), so the system's own rules on
// following links apply (fs.protected_symlinks refuses another user's link
// in a shared sticky folder), and the name found afterwards must still be
// that file. False for anything that is not a regular file.
bool replaced_file(const std::string& path, std::string* target) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        // Nothing there, or a link to nothing: the name itself is replaced.
        if (errno != ENOENT) return false;
        *target = path;
        return true;
    }
    struct stat opened, named, own;
    const bool regular = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    close(fd);
    if (!regular) return false;
    if (lstat(path.c_str(), &own) == 0 && !S_ISLNK(own.st_mode)) {
        *target = path;
        return true;
    }
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    *target = real;
    std::free(real);
    return stat(target->c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool write_all(int fd, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A new file beside target under a name nobody can guess, created by this
// call or not at all: O_EXCL fails on any name that exists, a link (dangling
// or not) included, and O_NOFOLLOW says so twice.
int create_unguessable(const std::string& target, std::string* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char noise[12];
        if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) return -1;
        static const char kDigits[] = "0123456789abcdef";
        std::string suffix;
        for (unsigned char byte : noise) {
            suffix += kDigits[byte >> 4];
            suffix += kDigits[byte & 15];
        }
        *name = target + "." + suffix + ".partial";
        const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

struct TslAtomicWrite {
    int fd = -1;
    std::string partial, target;
    bool ok = true;
};

TslAtomicWrite* tsl_platform_atomic_begin(const std::string& path) {
    std::unique_ptr<TslAtomicWrite> write(new TslAtomicWrite);
    if (!replaced_file(path, &write->target)) return nullptr;
    write->fd = create_unguessable(write->target, &write->partial);
    if (write->fd < 0) return nullptr;
    return write.release();
}

bool tsl_platform_atomic_write(TslAtomicWrite* write, const void* bytes, std::size_t size) {
    write->ok = write->ok && write_all(write->fd, bytes, size);
    return write->ok;
}

bool tsl_platform_atomic_commit(TslAtomicWrite* write) {
    std::unique_ptr<TslAtomicWrite> owned(write);
    // fsync before the rename, so that after a crash the name holds the old
    // file or the new one, not an empty one.
    bool ok = write->ok;
    ok = fsync(write->fd) == 0 && ok;
    ok = close(write->fd) == 0 && ok;
    ok = ok && std::rename(write->partial.c_str(), write->target.c_str()) == 0;
    if (!ok) unlink(write->partial.c_str());
    return ok;
}

void tsl_platform_atomic_abandon(TslAtomicWrite* write) {
    std::unique_ptr<TslAtomicWrite> owned(write);
    close(write->fd);
    unlink(write->partial.c_str());
}

bool tsl_platform_write_file_atomically(const std::string& path, const void* bytes, std::size_t size) {
    TslAtomicWrite* write = tsl_platform_atomic_begin(path);
    if (write == nullptr) return false;
    tsl_platform_atomic_write(write, bytes, size);
    return tsl_platform_atomic_commit(write);
}

void tsl_platform_remove(const std::string& path) { std::remove(path.c_str()); }

// Names are bytes here; whatever the locale, they pass through untouched.
std::vector<std::string> tsl_platform_arguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return args;
}

unsigned tsl_platform_usable_cores() {
#ifdef CPU_COUNT
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}
