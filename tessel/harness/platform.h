// The few operating-system services the harness needs whose calls differ
// between Windows and POSIX. Exactly one implementation is linked: the POSIX
// one in platform_posix.cpp, the Win32 one in the display layer (the only
// code allowed to include <windows.h>).
#pragma once

#include <cstdint>
#include <string>

// Creates an anonymous pipe in binary mode; fds[0] is the read end, fds[1]
// the write end. Returns false and leaves fds alone when it cannot.
bool tsl_platform_pipe(int fds[2]);

// Writes one byte of value 1 to fd. Safe to call from a signal handler.
void tsl_platform_poke(int fd);

// Waits until fd is readable or milliseconds have passed, whichever comes
// first. With fd -1 it simply sleeps.
void tsl_platform_wait_readable(int fd, std::int32_t milliseconds);

// Space on the file system holding the root directory, in bytes.
struct TslDiskSpace {
    std::uint64_t available_to_caller = 0;
    std::uint64_t total = 0;
    std::uint64_t total_free = 0;
};
// Returns false when the query fails.
bool tsl_platform_root_disk_space(TslDiskSpace& space);

// Creates one directory; an existing directory or any other failure is
// ignored (a later open reports what went wrong).
void tsl_platform_mkdir(const std::string& path);
