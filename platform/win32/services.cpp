// Win32 side of the harness' platform services (services.h): the wake-up
// pipe and its wait, the free space of the root file system, directory
// creation, files opened and cut back by UTF-8 name, a file written whole in
// place of another, and the arguments in UTF-8.
// rand_s is declared only with _CRT_RAND_S, before the first C header.
#define _CRT_RAND_S
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/fs.h"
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

namespace {

// The file a write to path replaces: path itself when nothing is there, the
// file a link names when it names a file. False for anything that is not a
// file on a disk (a folder, a device, a pipe), which is not opened for that:
// the handle below asks for no access at all.
bool replaced_file(const std::string& path, std::string* target) {
    const std::wstring wide = fs_widen(path);
    HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return false;
        *target = path;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool file = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(handle);
    if (!file) return false;
    const DWORD own = GetFileAttributesW(wide.c_str());
    if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        *target = path;
        return true;
    }
    return fs_real_path(path, target);
}

// A new file beside target under a name nobody can guess, created by this
// call or not at all: CREATE_NEW fails on any name that exists.
HANDLE create_unguessable(const std::string& target, std::wstring* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[32];
        unsigned int noise[3];
        for (unsigned int& part : noise) {
            if (rand_s(&part) != 0) return INVALID_HANDLE_VALUE;
        }
        swprintf(suffix, 32, L".%08x%08x%08x.partial", noise[0], noise[1], noise[2]);
        *name = fs_widen(target) + suffix;
        HANDLE handle = CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

struct TslAtomicWrite {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring partial;
    std::string target;
    bool ok = true;
};

TslAtomicWrite* tsl_platform_atomic_begin(const std::string& path) {
    std::unique_ptr<TslAtomicWrite> write(new TslAtomicWrite);
    if (!replaced_file(path, &write->target)) return nullptr;
    write->handle = create_unguessable(write->target, &write->partial);
    if (write->handle == INVALID_HANDLE_VALUE) return nullptr;
    return write.release();
}

bool tsl_platform_atomic_write(TslAtomicWrite* write, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (write->ok && size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        write->ok = WriteFile(write->handle, at, chunk, &written, nullptr) && written > 0;
        at += written;
        size -= written;
    }
    return write->ok;
}

bool tsl_platform_atomic_commit(TslAtomicWrite* write) {
    std::unique_ptr<TslAtomicWrite> owned(write);
    bool ok = write->ok;
    ok = FlushFileBuffers(write->handle) && ok;
    ok = CloseHandle(write->handle) && ok;
    ok = ok && MoveFileExW(write->partial.c_str(), fs_widen(write->target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(write->partial.c_str());
    return ok;
}

void tsl_platform_atomic_abandon(TslAtomicWrite* write) {
    std::unique_ptr<TslAtomicWrite> owned(write);
    CloseHandle(write->handle);
    DeleteFileW(write->partial.c_str());
}

bool tsl_platform_write_file_atomically(const std::string& path, const void* bytes, std::size_t size) {
    TslAtomicWrite* write = tsl_platform_atomic_begin(path);
    if (write == nullptr) return false;
    tsl_platform_atomic_write(write, bytes, size);
    return tsl_platform_atomic_commit(write);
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
