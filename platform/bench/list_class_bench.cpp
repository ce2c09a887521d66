// list_class_bench DIR [ROUNDS]: lists the tree under DIR once per round with
// every directory-listing class and buffer size the Windows walk could ask
// for, and prints each one's median wall and processor time. A benchmark
// for the Windows build alone, not a test: it reads the system's own
// records, so it lives beside the platform layer, the one place besides the
// display layer that includes <windows.h>; bench/ builds it with the other
// benchmarks.
//
// Every variant walks the same way (one thread, each directory opened inside
// its parent's handle, one buffer allocated per directory as the walk does),
// so that only the class and the buffer differ. The totals of every variant
// must agree; a variant the system refuses is said and left out.
//
// FileIdExtdDirectoryInfo came with Windows 8; the build otherwise targets 7.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/nt_open.h"

namespace {

typedef LONG(NTAPI* QueryDirectoryFn)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                      FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
typedef LONG(NTAPI* QueryVolumeFn)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS);

// How a variant asks: through GetFileInformationByHandleEx with a Win32
// class, or through NtQueryDirectoryFile with a native one.
enum class Call { win32, native };

struct Layout {
    const char* name;
    Call call;
    int klass;              // FILE_INFO_BY_HANDLE_CLASS or FILE_INFORMATION_CLASS
    size_t name_offset;     // where FileName starts
    size_t id_offset;       // where the file ID starts; 0 when the class has none
    const char* carries;
};

const Layout kLayouts[] = {
    {"FileIdBothDirectoryInfo", Call::win32, FileIdBothDirectoryInfo, offsetof(FILE_ID_BOTH_DIR_INFO, FileName),
     offsetof(FILE_ID_BOTH_DIR_INFO, FileId), "64-bit ID, 8.3 name"},
    {"FileFullDirectoryInfo", Call::win32, FileFullDirectoryInfo, offsetof(FILE_FULL_DIR_INFO, FileName), 0,
     "no ID"},
    {"FileIdExtdDirectoryInfo", Call::win32, FileIdExtdDirectoryInfo, offsetof(FILE_ID_EXTD_DIR_INFO, FileName),
     offsetof(FILE_ID_EXTD_DIR_INFO, FileId), "128-bit ID, reparse tag"},
    {"FileIdFullDirectoryInformation", Call::native, FileIdFullDirectoryInformation,
     offsetof(FILE_ID_FULL_DIR_INFORMATION, FileName), offsetof(FILE_ID_FULL_DIR_INFORMATION, FileId),
     "64-bit ID (NtQueryDirectoryFile)"},
    {"FileIdBothDirectoryInformation", Call::native, FileIdBothDirectoryInformation,
     offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName), offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileId),
     "64-bit ID, 8.3 name (NtQueryDirectoryFile)"},
};

const size_t kBufferSizes[] = {64 * 1024, 256 * 1024, 1024 * 1024, 4 * 1024 * 1024};

struct Totals {
    uint64_t files = 0, directories = 0, bytes = 0, allocated = 0, ids = 0;
    uint64_t calls = 0, record_bytes = 0;
    bool refused = false;
    DWORD error = 0;
    bool same(const Totals& o) const {
        return files == o.files && directories == o.directories && bytes == o.bytes && allocated == o.allocated;
    }
};

// Fills buffer with the next records of dir; false at the end or on
// failure (totals->refused set, with the error).
bool fetch(const Layout& layout, HANDLE dir, void* buffer, size_t size, bool first, size_t* used, Totals* totals) {
    static const QueryDirectoryFn query = tsl_ntdll_function<QueryDirectoryFn>("NtQueryDirectoryFile");
    ++totals->calls;
    if (layout.call == Call::win32) {
        if (GetFileInformationByHandleEx(dir, static_cast<FILE_INFO_BY_HANDLE_CLASS>(layout.klass), buffer,
                                         static_cast<DWORD>(size))) {
            *used = size;
            return true;
        }
        if (GetLastError() != ERROR_NO_MORE_FILES) {
            totals->refused = true;
            totals->error = GetLastError();
        }
        return false;
    }
    IO_STATUS_BLOCK io;
    LONG status = query(dir, nullptr, nullptr, nullptr, &io, buffer, static_cast<ULONG>(size),
                        static_cast<FILE_INFORMATION_CLASS>(layout.klass), FALSE, nullptr, first);
    if (status >= 0) {
        *used = io.Information;
        return true;
    }
    if (static_cast<ULONG>(status) != 0x80000006u) {  // STATUS_NO_MORE_FILES
        totals->refused = true;
        totals->error = static_cast<DWORD>(status);
    }
    return false;
}

// The records of one buffer: counts and sums, and the subdirectories to go into.
void decode(const Layout& layout, const char* base, size_t used, std::vector<std::wstring>* subdirectories,
            Totals* totals) {
    for (size_t offset = 0; offset + layout.name_offset <= used;) {
        const char* record = base + offset;
        ULONG next, attributes, name_length;
        LARGE_INTEGER end_of_file, allocation;
        std::memcpy(&next, record, sizeof next);
        std::memcpy(&end_of_file, record + offsetof(FILE_FULL_DIR_INFO, EndOfFile), sizeof end_of_file);
        std::memcpy(&allocation, record + offsetof(FILE_FULL_DIR_INFO, AllocationSize), sizeof allocation);
        std::memcpy(&attributes, record + offsetof(FILE_FULL_DIR_INFO, FileAttributes), sizeof attributes);
        std::memcpy(&name_length, record + offsetof(FILE_FULL_DIR_INFO, FileNameLength), sizeof name_length);
        totals->record_bytes += next ? next : layout.name_offset + name_length;
        std::wstring name(reinterpret_cast<const wchar_t*>(record + layout.name_offset), name_length / 2);
        if (name != L"." && name != L"..") {
            if (layout.id_offset) {
                uint64_t id;
                std::memcpy(&id, record + layout.id_offset, sizeof id);
                totals->ids += id;
            }
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                ++totals->directories;
                if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) subdirectories->push_back(name);
            } else {
                ++totals->files;
                totals->bytes += static_cast<uint64_t>(end_of_file.QuadPart);
                totals->allocated += static_cast<uint64_t>(allocation.QuadPart);
            }
        }
        if (next == 0) break;
        offset += next;
    }
}

HANDLE open_root(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// One walk of the tree under root with one class and one buffer size.
Totals walk(const std::wstring& root, const Layout& layout, size_t buffer_size) {
    Totals totals;
    std::vector<HANDLE> pending{open_root(root)};
    if (pending[0] == INVALID_HANDLE_VALUE) {
        totals.refused = true;
        totals.error = GetLastError();
        return totals;
    }
    std::vector<std::wstring> subdirectories;
    while (!pending.empty() && !totals.refused) {
        HANDLE dir = pending.back();
        pending.pop_back();
        // As the walk does: a buffer of its own for every listing, left
        // uninitialised, since the system writes what is read of it.
        std::unique_ptr<LONGLONG[]> buffer(new LONGLONG[buffer_size / sizeof(LONGLONG)]);
        subdirectories.clear();
        size_t used = 0;
        for (bool first = true; fetch(layout, dir, buffer.get(), buffer_size, first, &used, &totals); first = false)
            decode(layout, reinterpret_cast<const char*>(buffer.get()), used, &subdirectories, &totals);
        for (const std::wstring& name : subdirectories) {
            HANDLE child = nullptr;
            if (tsl_nt_open_relative(dir, name, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                     FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT,
                                     &child) >= 0)
                pending.push_back(child);
        }
        CloseHandle(dir);
    }
    for (HANDLE dir : pending) CloseHandle(dir);
    return totals;
}

double seconds_of(const FILETIME& time) {
    return static_cast<double>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
}

// The process's processor time so far, user and kernel.
double processor_seconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return seconds_of(kernel) + seconds_of(user);
}

double now_seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The cost of telling a remote volume from a local one by a handle, each
// way the system offers, and what each says of this volume.
void measure_remote_checks(const std::wstring& root) {
    HANDLE dir = open_root(root);
    if (dir == INVALID_HANDLE_VALUE) return;
    const int count = 20000;
    std::printf("\ntelling a remote volume by the handle of DIR (%d calls each)\n", count);

    static const QueryVolumeFn query_volume = tsl_ntdll_function<QueryVolumeFn>("NtQueryVolumeInformationFile");
    FILE_FS_DEVICE_INFORMATION device{};
    LONG status = 0;
    double start = now_seconds();
    for (int i = 0; i < count; ++i) {
        IO_STATUS_BLOCK io;
        status = query_volume(dir, &io, &device, sizeof device, FileFsDeviceInformation);
    }
    double elapsed = now_seconds() - start;
    std::printf("  %-52s %7.2f us/call  status 0x%08lx, remote %s\n",
                "NtQueryVolumeInformationFile(FileFsDeviceInformation)", elapsed * 1e6 / count,
                static_cast<unsigned long>(status), (device.Characteristics & 0x10) ? "yes" : "no");

    FILE_REMOTE_PROTOCOL_INFO protocol{};
    BOOL ok = FALSE;
    start = now_seconds();
    for (int i = 0; i < count; ++i) ok = GetFileInformationByHandleEx(dir, FileRemoteProtocolInfo, &protocol, sizeof protocol);
    elapsed = now_seconds() - start;
    std::printf("  %-52s %7.2f us/call  %s (error %lu)\n", "GetFileInformationByHandleEx(FileRemoteProtocolInfo)",
                elapsed * 1e6 / count, ok ? "answered: remote" : "refused: local",
                static_cast<unsigned long>(ok ? 0 : GetLastError()));

    DWORD flags = 0;
    wchar_t file_system[MAX_PATH + 1];
    start = now_seconds();
    for (int i = 0; i < count; ++i)
        ok = GetVolumeInformationByHandleW(dir, nullptr, 0, nullptr, nullptr, &flags, file_system, MAX_PATH + 1);
    elapsed = now_seconds() - start;
    std::printf("  %-52s %7.2f us/call  %s, file system %ls\n", "GetVolumeInformationByHandleW", elapsed * 1e6 / count,
                ok ? "answered" : "refused", ok ? file_system : L"?");

    UINT type = 0;
    start = now_seconds();
    std::wstring drive = root.size() >= 7 && root.compare(0, 4, L"\\\\?\\") == 0 ? root.substr(4, 3) : root.substr(0, 3);
    for (int i = 0; i < count; ++i) type = GetDriveTypeW(drive.c_str());
    elapsed = now_seconds() - start;
    std::printf("  %-52s %7.2f us/call  %u (%s)\n", "GetDriveTypeW of the drive", elapsed * 1e6 / count, type,
                type == DRIVE_REMOTE ? "remote" : "not remote");
    CloseHandle(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: list_class_bench DIR [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    wchar_t wide[MAX_PATH * 4];
    wchar_t full[MAX_PATH * 4];
    if (!MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, wide, MAX_PATH * 4) ||
        !GetFullPathNameW(wide, MAX_PATH * 4, full, nullptr))
        return 2;
    const std::wstring root = full;

    struct Variant {
        const Layout* layout;
        size_t buffer;
        Totals totals;
        std::vector<double> wall, processor;
    };
    std::vector<Variant> variants;
    for (const Layout& layout : kLayouts)
        for (size_t size : kBufferSizes) variants.push_back({&layout, size, {}, {}, {}});

    // A first walk to warm the caches, then the variants in turn round by
    // round, so that a drift of the machine's speed touches all alike.
    walk(root, kLayouts[0], kBufferSizes[0]);
    for (int round = 0; round < rounds; ++round) {
        for (Variant& v : variants) {
            if (v.totals.refused) continue;
            const double wall = now_seconds();
            const double processor = processor_seconds();
            v.totals = walk(root, *v.layout, v.buffer);
            v.processor.push_back(processor_seconds() - processor);
            v.wall.push_back(now_seconds() - wall);
        }
    }

    const Totals* reference = nullptr;
    std::printf("%-32s %8s %10s %10s %9s %8s  %s\n", "class", "buffer", "wall ms", "cpu ms", "calls", "B/entry",
                "totals");
    for (const Variant& v : variants) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%zu KiB", v.buffer / 1024);
        if (v.totals.refused) {
            std::printf("%-32s %8s refused (error 0x%lx)\n", v.layout->name, buffer,
                        static_cast<unsigned long>(v.totals.error));
            continue;
        }
        if (!reference) reference = &v.totals;
        const uint64_t entries = v.totals.files + v.totals.directories;
        std::printf("%-32s %8s %10.1f %10.1f %9llu %8.1f  %s\n", v.layout->name, buffer, median(v.wall) * 1e3,
                    median(v.processor) * 1e3, static_cast<unsigned long long>(v.totals.calls),
                    entries ? static_cast<double>(v.totals.record_bytes) / static_cast<double>(entries) : 0.0,
                    v.totals.same(*reference) ? "as the first" : "DIFFERENT");
    }
    if (reference)
        std::printf("\n%llu files, %llu directories, %llu bytes, %llu allocated; medians of %d rounds\n",
                    static_cast<unsigned long long>(reference->files),
                    static_cast<unsigned long long>(reference->directories),
                    static_cast<unsigned long long>(reference->bytes),
                    static_cast<unsigned long long>(reference->allocated), rounds);
    for (const Layout& layout : kLayouts) std::printf("  %-32s %s\n", layout.name, layout.carries);
    measure_remote_checks(root);
    return 0;
}
