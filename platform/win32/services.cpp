// Win32 side of the harness' platform services (services.h): the wake-up
// pipe and its wait, the free space of the root file system, directory
// creation, files opened, cut back, replaced and removed by UTF-8 name, and
// the arguments in UTF-8.
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <thread>

#include "platform/services.h"
#include "platform/utf.h"

bool tsl_platform_pipe(int fds[2]) {
    int ends[2];
    if (_pipe(ends, 4096, _O_BINARY) != 0) return false;
    fds[0] = ends[0];
    fds[1] = ends[1];
    return true;
}

void tsl_platform_poke(int fd) {
    const unsigned char wake = 1;
    int written = _write(fd, &wake, 1);
    (void)written;
}

namespace {

// Implementation note: a CRT pipe cannot be waited on with the usual wait
// functions, so readiness is polled. PeekNamedPipe reports the bytes
// waiting in a pipe; a handle that is no pipe at all (a file, a console)
// counts as readable, so the wait never outlives its purpose; a descriptor
// without a handle can only be a socket, which WSAPoll understands.
bool fd_readable(int fd) {
    const intptr_t raw = _get_osfhandle(fd);
    if (raw != -1 && raw != -2) {
        HANDLE handle = reinterpret_cast<HANDLE>(raw);
        if (GetFileType(handle) != FILE_TYPE_PIPE) return true;
        DWORD available = 0;
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return true;  // broken pipe
        return available > 0;
    }
    WSAPOLLFD entry{};
    entry.fd = static_cast<SOCKET>(fd);
    entry.events = POLLRDNORM;
    return WSAPoll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDNORM | POLLHUP | POLLERR));
}

}  // namespace

void tsl_platform_wait_readable(int fd, std::int32_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    if (fd < 0) {
        Sleep(static_cast<DWORD>(milliseconds));
        return;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        if (fd_readable(fd)) return;
        if (GetTickCount() - start >= static_cast<DWORD>(milliseconds)) return;
        Sleep(5);
    }
}

bool tsl_platform_root_disk_space(TslDiskSpace& space) {
    ULARGE_INTEGER available{}, total{}, total_free{};
    if (!GetDiskFreeSpaceExW(L"\\", &available, &total, &total_free)) return false;
    space.available_to_caller = available.QuadPart;
    space.total = total.QuadPart;
    space.total_free = total_free.QuadPart;
    return true;
}

bool tsl_platform_is_separator(char c) { return c == '/' || c == '\\'; }

void tsl_platform_mkdir(const std::string& path) { _wmkdir(fs_widen(path).c_str()); }

std::FILE* tsl_platform_fopen(const std::string& path, const char* mode) {
    return _wfopen(fs_widen(path).c_str(), fs_widen(mode).c_str());
}

std::int64_t tsl_platform_regular_file_size(std::FILE* file) {
    const int fd = _fileno(file);
    const intptr_t raw = _get_osfhandle(fd);
    if (raw == -1 || raw == -2 || GetFileType(reinterpret_cast<HANDLE>(raw)) != FILE_TYPE_DISK) return -1;
    const __int64 size = _filelengthi64(fd);
    return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

bool tsl_platform_truncate(std::FILE* file, std::int64_t size) {
    return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

bool tsl_platform_replace_file(const std::string& from, const std::string& to) {
    return MoveFileExW(fs_widen(from).c_str(), fs_widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void tsl_platform_remove(const std::string& path) { _wremove(fs_widen(path).c_str()); }

// The C runtime's own parse of the wide command line, so the arguments split
// exactly as argv did. (Declared here: the toolchain's headers keep it
// internal.)
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards, void* startup);

std::vector<std::string> tsl_platform_arguments(int argc, const char* const* argv) {
    int wide_count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    int startup[1] = {0};  // the runtime's start-up record: one int, the new-handler mode
    std::vector<std::string> args;
    // Should the runtime count differently, argv stays as it was given.
    if (__wgetmainargs(&wide_count, &wide, &environment, 0, startup) == 0 && wide && wide_count == argc) {
        for (int i = 0; i < argc; ++i) args.push_back(fs_narrow(wide[i]));
        return args;
    }
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return args;
}

unsigned tsl_platform_usable_cores() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        unsigned count = 0;
        for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
        return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}
