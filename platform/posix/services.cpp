// POSIX side of services.h: a pipe and poll for the wake-up wait, statvfs for
// the root file system, mkdir for parent directories, the file calls.
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

std::FILE* tsl_platform_fopen(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::int64_t tsl_platform_regular_file_size(std::FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool tsl_platform_truncate(std::FILE* file, std::int64_t size) {
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

bool tsl_platform_replace_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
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
