// The few operating-system services the harness needs whose calls differ
// between Windows and POSIX. Exactly one implementation is linked: the POSIX
// one in posix/services.cpp, the Win32 one in win32/services.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The cores this process may run on: those of its affinity mask where the
// system has one (taskset, a container's CPU set), else every core the
// system reports; at least 1.
unsigned tsl_platform_usable_cores();

// Creates one directory; an existing directory or any other failure is
// ignored (a later open reports what went wrong). The path is UTF-8.
void tsl_platform_mkdir(const std::string& path);

// Whether a byte separates the parts of a path: '/' everywhere, and on
// Windows '\\' too, which no Windows file name can hold. Elsewhere a backslash
// is an ordinary character of a name.
bool tsl_platform_is_separator(char c);

// std::fopen for a UTF-8 path. Opened for writing, neither the open nor a
// write ever waits for another program: natively a FIFO without a reader
// fails at once (ENXIO) and a write to a pipe or a FIFO that is full fails
// (EAGAIN) instead of waiting for its reader, so that nothing written can
// hold up a stop. Opened for reading, it reads as std::fopen does.
std::FILE* tsl_platform_fopen(const std::string& path, const char* mode);

// The size in bytes of the regular file behind an open stream, or -1 when it
// is something else (a pipe, a terminal, a device) or cannot be told.
std::int64_t tsl_platform_regular_file_size(std::FILE* file);

// Cuts the file behind an open stream back to size bytes; false when that
// cannot be done.
bool tsl_platform_truncate(std::FILE* file, std::int64_t size);

// Writes size bytes to path as one step: a reader of path sees the old file
// or the whole new one, never a part, and a write that fails (a full disk)
// leaves the old file as it was and nothing beside it. The bytes go to a new
// file of an unpredictable name in the target's folder, created so that
// nothing already there can be opened in its place (natively
// O_CREAT|O_EXCL|O_NOFOLLOW, on Windows CREATE_NEW), which then takes the
// target's place. A link at path is followed as opening it would follow it,
// so that the file it names is replaced and the link stays; a dangling link
// is replaced itself. Only a regular file is replaced: anything else at path
// (a FIFO, a device, a folder) is refused without being opened. The path is
// UTF-8; false when it cannot be done.
bool tsl_platform_write_file_atomically(const std::string& path, const void* bytes, std::size_t size);

// The same replacement for bytes that come a part at a time, so that a
// large file need not be held whole: begin creates the new file as above
// (null when it cannot), write adds to it, and commit puts it in the
// target's place, or abandon removes it and leaves the old file as it was.
// Either ends the write and frees it.
struct TslAtomicWrite;
TslAtomicWrite* tsl_platform_atomic_begin(const std::string& path);
bool tsl_platform_atomic_write(TslAtomicWrite* write, const void* bytes, std::size_t size);
bool tsl_platform_atomic_commit(TslAtomicWrite* write);
void tsl_platform_atomic_abandon(TslAtomicWrite* write);

// Removes a file; a failure is ignored.
void tsl_platform_remove(const std::string& path);

// The program's arguments, argv[0] first, as UTF-8, from argc and argv as
// main received them. Where the system hands main its arguments in another
// encoding (Windows: the ANSI code page, which loses every character outside
// it) they are read again in full.
std::vector<std::string> tsl_platform_arguments(int argc, const char* const* argv);
