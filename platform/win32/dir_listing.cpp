// Directory listing and status over Win32 for the scan (dir_listing.h).
#include "platform/dir_listing.h"
#include "platform/win32/file_time.h"
#include "platform/win32/nt_open.h"

#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// The errno value nearest to the thread's last Win32 error, so that the
// scan words every system's reasons alike.
void set_errno_from_last_error() {
    // Reads the thread's last error, so it has to run before any other Win32 call, CloseHandle
    // included, can overwrite that value.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_DIRECTORY:
        errno = ENOTDIR;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        errno = EMFILE;
        break;
    default:
        errno = EIO;
        break;
    }
}

// Everything that is not a directory counts as a file; whether an entry is a reparse point is
// recorded separately in its reparse flag.
uint8_t kind_of(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kTslFsDirectory : kTslFsFile;
}

// The attributes of a cloud file whose data lies elsewhere (the toolchain's
// headers lack the first two).
constexpr DWORD kRecallOnOpen = 0x00040000;
constexpr DWORD kRecallOnDataAccess = 0x00400000;
constexpr DWORD kPlaceholder = kRecallOnOpen | kRecallOnDataAccess | FILE_ATTRIBUTE_OFFLINE;

// The records a listing asks for. Without 8.3 names (FileIdFull) NTFS
// need not look up each file's short name, which the walk never uses; only
// NtQueryDirectoryFile offers that class with the file ID, since
// GetFileInformationByHandleEx has it without the ID or, from Windows 8 on,
// with a 128-bit one (FileIdExtd). A file system that refuses it is asked
// for the records with short names (FileIdBoth), as the walk asked before.
struct RecordLayout {
    FILE_INFORMATION_CLASS query;
    size_t file_id;    // offsets in a record
    size_t file_name;
};
constexpr RecordLayout kWithoutShortNames = {FileIdFullDirectoryInformation,
                                             offsetof(FILE_ID_FULL_DIR_INFORMATION, FileId),
                                             offsetof(FILE_ID_FULL_DIR_INFORMATION, FileName)};
constexpr RecordLayout kWithShortNames = {FileIdBothDirectoryInformation,
                                          offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileId),
                                          offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName)};

// Both classes begin alike, so the fields before the short name are read
// through one of them.
typedef FILE_ID_FULL_DIR_INFORMATION RecordHead;
static_assert(offsetof(FILE_ID_BOTH_DIR_INFORMATION, EaSize) == offsetof(RecordHead, EaSize) &&
                  offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileNameLength) == offsetof(RecordHead, FileNameLength) &&
                  offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileAttributes) == offsetof(RecordHead, FileAttributes) &&
                  offsetof(FILE_ID_BOTH_DIR_INFORMATION, AllocationSize) == offsetof(RecordHead, AllocationSize) &&
                  offsetof(FILE_ID_BOTH_DIR_INFORMATION, EndOfFile) == offsetof(RecordHead, EndOfFile) &&
                  offsetof(FILE_ID_BOTH_DIR_INFORMATION, LastWriteTime) == offsetof(RecordHead, LastWriteTime),
              "the two classes share their first fields");

void entry_of(const char* record, const RecordLayout& layout, TslFsEntry* entry) {
    const RecordHead& info = *reinterpret_cast<const RecordHead*>(record);
    entry->name.assign(reinterpret_cast<const WCHAR*>(record + layout.file_name), info.FileNameLength / sizeof(WCHAR));
    entry->kind = kind_of(info.FileAttributes);
    entry->placeholder = (info.FileAttributes & kPlaceholder) != 0;
    // A placeholder is a reparse point of the cloud's provider, whose
    // status would open it; it is taken as listed.
    entry->reparse = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !entry->placeholder;
    // Its allocation is what it takes here, whatever a compression says.
    entry->packed = (info.FileAttributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) != 0 &&
                    !entry->placeholder;
    entry->size = info.EndOfFile.QuadPart;
    entry->allocated = info.AllocationSize.QuadPart;
    LARGE_INTEGER file_id;
    std::memcpy(&file_id, record + layout.file_id, sizeof file_id);
    entry->file_id = static_cast<uint64_t>(file_id.QuadPart);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart & 0xffffffffu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(info.LastWriteTime.QuadPart) >> 32);
    entry->mtime = tsl_win32_unix_seconds(time);
}

}  // namespace

bool tsl_fs_decode_records(const void* buffer, size_t bytes, std::vector<TslFsEntry>* entries, bool short_names) {
    const RecordLayout& layout = short_names ? kWithShortNames : kWithoutShortNames;
    const char* base = static_cast<const char*>(buffer);
    for (size_t offset = 0; offset < bytes;) {
        if (bytes - offset < layout.file_name) return false;
        const RecordHead& info = *reinterpret_cast<const RecordHead*>(base + offset);
        if (info.FileNameLength > bytes - offset - layout.file_name) return false;
        TslFsEntry entry;
        entry_of(base + offset, layout, &entry);
        entries->push_back(std::move(entry));
        if (info.NextEntryOffset == 0) return true;
        if (info.NextEntryOffset % 8 != 0) return false;
        offset += info.NextEntryOffset;
    }
    return true;
}

bool tsl_fs_full_path(const std::wstring& path, std::wstring* long_path) {
    // The Win32 calls stop at the first NUL, so a path with one inside would silently name
    // something shorter.
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    // The sizing call counts the terminating NUL and the filling call does not, so success gives
    // got below needed. Anything else means the result grew between the calls, as when the current
    // directory changes under a relative path.
    if (got == 0 || got >= needed) return false;
    full.resize(got);
    while (full.size() > 1 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    // This test must come before the one for two backslashes, which a prefixed path also matches;
    // it would then be given the UNC prefix on top of its own.
    if (full.compare(0, 4, L"\\\\?\\") == 0)
        *long_path = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        *long_path = L"\\\\?\\UNC\\" + full.substr(2);
    else
        *long_path = L"\\\\?\\" + full;
    return true;
}

namespace {

// A listing of an open directory through NtQueryDirectoryFile, whose
// records are handed out from buffer starting at offset.
struct Listing {
    bool have = false;
    HANDLE dir = INVALID_HANDLE_VALUE;
    const RecordLayout* layout = &kWithoutShortNames;
    std::unique_ptr<LONGLONG[]> buffer;  // 8-byte aligned, as the records are
    size_t buffer_bytes = 0;
    size_t offset = 0;
    int error = 0;  // why the listing ended early, where it did
    bool started = false;  // a fetch has returned records
    bool filled = false;   // the last fetch left no room for another record
    bool sized = false;    // the buffer has its final size
};

// The errno value of an NTSTATUS that says why a name could not be opened,
// 0 for the statuses after which the whole path may still succeed.
int errno_of_status(LONG status) {
    // Error statuses are negative as LONG; the cast lets them match the unsigned constants.
    switch (static_cast<ULONG>(status)) {
    case 0xC0000034u:  // STATUS_OBJECT_NAME_NOT_FOUND
    case 0xC000003Au:  // STATUS_OBJECT_PATH_NOT_FOUND
    case 0xC0000033u:  // STATUS_OBJECT_NAME_INVALID
        return ENOENT;
    case 0xC0000103u:  // STATUS_NOT_A_DIRECTORY
        return ENOTDIR;
    case 0xC0000022u:  // STATUS_ACCESS_DENIED
    case 0xC0000043u:  // STATUS_SHARING_VIOLATION
    case 0xC0000054u:  // STATUS_FILE_LOCK_CONFLICT
        return EACCES;
    case 0xC000011Fu:  // STATUS_TOO_MANY_OPENED_FILES
        return EMFILE;
    default:
        return 0;
    }
}

// Implementation note: every listing's first fetch takes 64 KiB, which
// holds the whole of most directories (about 500 records). A directory
// that fills it goes on with kLargeFetch bytes, a quarter of the calls,
// unless it lies on a remote volume: a share may refuse a buffer past 64
// KiB (ERROR_INVALID_PARAMETER, seen from Windows 7 and 8.1 on shares even
// of the same machine), so there the listing keeps its 64 KiB; and a larger
// fetch that is refused anyway is made again at 64 KiB. The buffer is held
// while the listing is open, by a reader or parked with the read-ahead
// full, so its size bounds what the readers hold at once: 64 readers and 32
// parked listings (the read-ahead over the chunk size) hold at most 24 MiB.
// Under wine a directory of 100,000 files took 252 ms with 64 KiB, 246 ms
// with 256 KiB and 241 to 245 ms with 1 and 4 MiB (bench/README.md).
constexpr size_t kFirstFetch = 64 * 1024;
constexpr size_t kLargeFetch = 256 * 1024;
// A record with a name as long as NTFS allows (255 UTF-16 units).
constexpr size_t kLongestRecord = offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName) + 255 * sizeof(WCHAR);

typedef LONG(NTAPI* QueryDirectoryFileFn)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                          FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
typedef LONG(NTAPI* QueryVolumeInformationFileFn)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS);

constexpr ULONG kNoMoreFiles = 0x80000006u;           // STATUS_NO_MORE_FILES
constexpr ULONG kNoSuchFile = 0xC000000Fu;            // STATUS_NO_SUCH_FILE: nothing at all to list
constexpr ULONG kInvalidParameter = 0xC000000Du;      // STATUS_INVALID_PARAMETER
constexpr ULONG kInvalidInfoClass = 0xC0000003u;      // STATUS_INVALID_INFO_CLASS
constexpr ULONG kNotSupported = 0xC00000BBu;          // STATUS_NOT_SUPPORTED
constexpr ULONG kInvalidDeviceRequest = 0xC0000010u;  // STATUS_INVALID_DEVICE_REQUEST
constexpr ULONG kRemoteDevice = 0x00000010u;          // FILE_REMOTE_DEVICE of a volume's characteristics

// Whether status refuses what was asked (the class or the buffer) rather
// than failing to read.
bool refused(ULONG status) {
    switch (status) {
    case kInvalidParameter:
    case kInvalidInfoClass:
    case kNotSupported:
    case kInvalidDeviceRequest:
        return true;
    default:
        return false;
    }
}

// True when dir lies on a remote volume, or when that cannot be told (the
// safe side for the buffer). About 1 us a call under wine; it is asked only
// of a directory that fills its first fetch.
bool on_remote_volume(HANDLE dir) {
    static const QueryVolumeInformationFileFn query =
        tsl_ntdll_function<QueryVolumeInformationFileFn>("NtQueryVolumeInformationFile");
    if (!query) return true;
    FILE_FS_DEVICE_INFORMATION device;
    IO_STATUS_BLOCK io;
    if (query(dir, &io, &device, sizeof device, FileFsDeviceInformation) < 0) return true;
    return (device.Characteristics & kRemoteDevice) != 0;
}

// Fills the listing's buffer with the next records of its directory; false
// at the end, or on failure with errno set and failed true.
bool fetch(Listing* listing, bool* failed) {
    static const QueryDirectoryFileFn query = tsl_ntdll_function<QueryDirectoryFileFn>("NtQueryDirectoryFile");
    *failed = false;
    listing->offset = 0;
    if (!query) {
        errno = ENOSYS;
        *failed = true;
        return false;
    }
    // Uninitialised: the system writes what is read of it.
    if (!listing->buffer) {
        listing->buffer_bytes = kFirstFetch;
        listing->buffer.reset(new LONGLONG[kFirstFetch / sizeof(LONGLONG)]);
    } else if (listing->filled && !listing->sized) {
        listing->sized = true;
        if (!on_remote_volume(listing->dir)) {
            listing->buffer_bytes = kLargeFetch;
            listing->buffer.reset(new LONGLONG[kLargeFetch / sizeof(LONGLONG)]);
        }
    }
    for (;;) {
        IO_STATUS_BLOCK io;
        io.Information = 0;
        const LONG status = query(listing->dir, nullptr, nullptr, nullptr, &io, listing->buffer.get(),
                                  static_cast<ULONG>(listing->buffer_bytes), listing->layout->query, FALSE, nullptr,
                                  FALSE);
        switch (tsl_fs_fetch_step(static_cast<uint32_t>(status), listing->started,
                                  listing->buffer_bytes > kFirstFetch, listing->layout == &kWithShortNames)) {
        case TslFsFetchStep::records:
            // The buffer is not cleared: an answer that wrote nothing holds
            // no record to hand out.
            if (io.Information == 0) return false;
            listing->started = true;
            listing->filled = io.Information + kLongestRecord > listing->buffer_bytes;
            return true;
        case TslFsFetchStep::end:
            return false;
        case TslFsFetchStep::smaller_buffer:
            listing->buffer_bytes = kFirstFetch;
            listing->buffer.reset(new LONGLONG[kFirstFetch / sizeof(LONGLONG)]);
            continue;
        case TslFsFetchStep::with_short_names:
            listing->layout = &kWithShortNames;
            continue;
        case TslFsFetchStep::fail:
            break;
        }
        const int error = errno_of_status(status);
        errno = error ? error : EIO;
        *failed = true;
        return false;
    }
}

}  // namespace

TslFsFetchStep tsl_fs_fetch_step(uint32_t status, bool started, bool large_buffer, bool short_names) {
    if (static_cast<LONG>(status) >= 0) return TslFsFetchStep::records;
    // An empty directory (a volume's root has no "." or "..") answers its
    // first query with STATUS_NO_SUCH_FILE.
    if (status == kNoMoreFiles || (status == kNoSuchFile && !started)) return TslFsFetchStep::end;
    if (!refused(status)) return TslFsFetchStep::fail;
    if (large_buffer) return TslFsFetchStep::smaller_buffer;
    // Only the first query may change the class: a listing cannot go on in another.
    if (!started && !short_names) return TslFsFetchStep::with_short_names;
    return TslFsFetchStep::fail;
}

namespace {

// The longest path the system's calls accept, in UTF-16 units.
constexpr size_t kLongestPath = 32767;

// A handle to read the attributes of path (a directory too), shared with
// every other opener so that a file in use is still measured;
// INVALID_HANDLE_VALUE with errno set when it cannot be opened.
HANDLE open_attributes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) set_errno_from_last_error();
    return file;
}

}  // namespace

namespace {

void status_of(const BY_HANDLE_FILE_INFORMATION& info, TslFsStatus* status) {
    status->kind = kind_of(info.dwFileAttributes);
    status->size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    status->mtime = tsl_win32_unix_seconds(info.ftLastWriteTime);
    status->volume = info.dwVolumeSerialNumber;
    status->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

bool status_of_handle(HANDLE file, TslFsStatus* status) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) {
        set_errno_from_last_error();
        return false;
    }
    status_of(info, status);
    return true;
}

// The space an open file takes: its standard allocation, or for a packed
// one the clusters its compression information counts, which is what
// GetCompressedFileSizeW tells of a path. Where the volume keeps no such
// information the allocation stands.
bool allocated_of_handle(HANDLE file, bool packed, int64_t* bytes) {
    if (packed) {
        FILE_COMPRESSION_INFO compression;
        if (GetFileInformationByHandleEx(file, FileCompressionInfo, &compression, sizeof compression)) {
            *bytes = compression.CompressedFileSize.QuadPart;
            return true;
        }
    }
    FILE_STANDARD_INFO info;
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info)) {
        set_errno_from_last_error();
        return false;
    }
    *bytes = info.AllocationSize.QuadPart;
    return true;
}

bool real_path_of_handle(HANDLE file, std::wstring* real) {
    std::wstring buffer(512, L'\0');
    DWORD got = GetFinalPathNameByHandleW(file, &buffer[0], static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (got >= buffer.size()) {
        buffer.assign(got + 1, L'\0');
        got = GetFinalPathNameByHandleW(file, &buffer[0], static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (got == 0 || got >= buffer.size()) {
        set_errno_from_last_error();
        return false;
    }
    buffer.resize(got);
    while (buffer.size() > 1 && buffer.back() == L'\\') buffer.pop_back();
    *real = buffer;
    return true;
}

// What name inside the open directory dir is, links followed, opened to
// read its attributes as open_attributes opens a path; INVALID_HANDLE_VALUE
// with errno set when it cannot be, EIO where the system refused the
// relative open for a reason of its own.
HANDLE open_attributes_at(void* dir, const std::wstring& name) {
    HANDLE file = nullptr;
    LONG status = tsl_nt_open_relative(static_cast<HANDLE>(dir), name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                       FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, &file);
    if (status >= 0) return file;
    const int error = errno_of_status(status);
    errno = error != 0 ? error : EIO;
    return INVALID_HANDLE_VALUE;
}

// Runs ask on an opened handle and closes it; false when it could not be
// opened, with errno set by the opener.
template <typename Ask>
bool with_handle(HANDLE file, Ask ask) {
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = ask(file);
    const int error = errno;
    CloseHandle(file);
    errno = error;
    return ok;
}

}  // namespace

bool tsl_fs_status(const std::wstring& path, TslFsStatus* status) {
    return with_handle(open_attributes(path), [&](HANDLE file) { return status_of_handle(file, status); });
}

bool tsl_fs_allocated(const std::wstring& path, bool packed, int64_t* bytes) {
    if (packed) {
        DWORD high = 0;
        SetLastError(NO_ERROR);
        DWORD low = GetCompressedFileSizeW(path.c_str(), &high);
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
            set_errno_from_last_error();
            return false;
        }
        *bytes = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
        return true;
    }
    return with_handle(open_attributes(path), [&](HANDLE file) { return allocated_of_handle(file, false, bytes); });
}

bool tsl_fs_real_path(const std::wstring& path, std::wstring* real) {
    return with_handle(open_attributes(path), [&](HANDLE file) { return real_path_of_handle(file, real); });
}

bool tsl_fs_status_at(void* dir, const std::wstring& name, TslFsStatus* status) {
    return with_handle(open_attributes_at(dir, name), [&](HANDLE file) { return status_of_handle(file, status); });
}

bool tsl_fs_allocated_at(void* dir, const std::wstring& name, bool packed, int64_t* bytes) {
    return with_handle(open_attributes_at(dir, name),
                       [&](HANDLE file) { return allocated_of_handle(file, packed, bytes); });
}

bool tsl_fs_real_path_at(void* dir, const std::wstring& name, std::wstring* real) {
    return with_handle(open_attributes_at(dir, name), [&](HANDLE file) { return real_path_of_handle(file, real); });
}

bool tsl_fs_dir_status(void* dir, TslFsStatus* status) { return status_of_handle(static_cast<HANDLE>(dir), status); }

void* tsl_fs_dir_open(void* parent, const std::wstring& name, const std::wstring& path) {
    if (parent) {
        HANDLE dir = nullptr;
        LONG status = tsl_nt_open_relative(static_cast<HANDLE>(parent), name, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                           FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT |
                                               FILE_OPEN_FOR_BACKUP_INTENT,
                                           &dir);
        if (status >= 0) return dir;
        if (int error = errno_of_status(status)) {
            errno = error;
            return nullptr;
        }
        if (path.empty()) {
            errno = EIO;
            return nullptr;
        }
    }
    if (path.size() >= kLongestPath) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    HANDLE dir = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return nullptr;
    }
    // With backup semantics a file opens too; it is not a directory to list.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(dir, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(dir);
        errno = ENOTDIR;
        return nullptr;
    }
    return dir;
}

void tsl_fs_dir_close(void* dir) { CloseHandle(static_cast<HANDLE>(dir)); }

void* tsl_fs_list_open_dir(void* dir) {
    Listing* listing = new Listing;
    listing->dir = static_cast<HANDLE>(dir);
    bool failed = false;
    listing->have = fetch(listing, &failed);
    if (failed) {
        delete listing;
        return nullptr;
    }
    return listing;
}

bool tsl_fs_list_read(void* handle, std::vector<TslFsEntry>* entries, size_t max) {
    Listing* listing = static_cast<Listing*>(handle);
    // A failure half-way ends the listing with what was read, and is kept
    // for tsl_fs_list_error.
    for (size_t n = 0; listing->have && n < max; ++n) {
        const char* record = reinterpret_cast<const char*>(listing->buffer.get()) + listing->offset;
        TslFsEntry entry;
        entry_of(record, *listing->layout, &entry);
        entries->push_back(std::move(entry));
        const ULONG next = reinterpret_cast<const RecordHead*>(record)->NextEntryOffset;
        if (next != 0) {
            listing->offset += next;
        } else {
            bool failed = false;
            listing->have = fetch(listing, &failed);
            if (failed) listing->error = errno;
        }
    }
    return listing->have;
}

int tsl_fs_list_error(void* handle) { return static_cast<Listing*>(handle)->error; }

void tsl_fs_list_close(void* handle) { delete static_cast<Listing*>(handle); }
