// Directory listing and status over Win32 for the scan (dir_listing.h).
#include "platform/dir_listing.h"
#include "platform/win32/file_time.h"
#include "platform/win32/nt_open.h"

#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// The errno value nearest to the thread's last Win32 error, so that the
// scan words every system's reasons alike.
void set_errno_from_last_error() {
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

uint8_t kind_of(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kTslFsDirectory : kTslFsFile;
}

// The attributes of a cloud file whose data lies elsewhere (the toolchain's
// headers lack the first two).
constexpr DWORD kRecallOnOpen = 0x00040000;
constexpr DWORD kRecallOnDataAccess = 0x00400000;
constexpr DWORD kPlaceholder = kRecallOnOpen | kRecallOnDataAccess | FILE_ATTRIBUTE_OFFLINE;

void entry_of(const FILE_ID_BOTH_DIR_INFO& info, TslFsEntry* entry) {
    entry->name.assign(info.FileName, info.FileNameLength / sizeof(WCHAR));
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
    entry->file_id = static_cast<uint64_t>(info.FileId.QuadPart);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart & 0xffffffffu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(info.LastWriteTime.QuadPart) >> 32);
    entry->mtime = tsl_win32_unix_seconds(time);
}

}  // namespace

bool tsl_fs_decode_records(const void* buffer, size_t bytes, std::vector<TslFsEntry>* entries) {
    const char* base = static_cast<const char*>(buffer);
    for (size_t offset = 0; offset < bytes;) {
        const size_t head = offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
        if (bytes - offset < head) return false;
        const FILE_ID_BOTH_DIR_INFO& info = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(base + offset);
        if (info.FileNameLength > bytes - offset - head) return false;
        TslFsEntry entry;
        entry_of(info, &entry);
        entries->push_back(std::move(entry));
        if (info.NextEntryOffset == 0) return true;
        if (info.NextEntryOffset % 8 != 0) return false;
        offset += info.NextEntryOffset;
    }
    return true;
}

bool tsl_fs_full_path(const std::wstring& path, std::wstring* long_path) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (got == 0 || got >= needed) return false;
    full.resize(got);
    while (full.size() > 1 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    if (full.compare(0, 4, L"\\\\?\\") == 0)
        *long_path = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        *long_path = L"\\\\?\\UNC\\" + full.substr(2);
    else
        *long_path = L"\\\\?\\" + full;
    return true;
}

namespace {

void entry_of(const WIN32_FIND_DATAW& data, TslFsEntry* entry) {
    entry->name = data.cFileName;
    entry->kind = kind_of(data.dwFileAttributes);
    entry->placeholder = (data.dwFileAttributes & kPlaceholder) != 0;
    entry->reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !entry->placeholder;
    entry->packed = (data.dwFileAttributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) != 0 &&
                    !entry->placeholder;
    entry->size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    entry->mtime = tsl_win32_unix_seconds(data.ftLastWriteTime);
}

// A listing through FindFirstFileExW (find set), or of an open directory
// through GetFileInformationByHandleEx (dir set), whose records are handed
// out from buffer starting at offset.
struct Listing {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data;  // the next entry, not yet handed out
    bool have = false;
    HANDLE dir = INVALID_HANDLE_VALUE;
    std::vector<LONGLONG> buffer;  // 8-byte aligned, as the records are
    size_t offset = 0;
};

// Fills the listing's buffer with the next records of its directory; false
// at the end, or on failure with errno set and failed true.
bool fetch(Listing* listing, bool* failed) {
    *failed = false;
    listing->offset = 0;
    if (GetFileInformationByHandleEx(listing->dir, FileIdBothDirectoryInfo, listing->buffer.data(),
                                     static_cast<DWORD>(listing->buffer.size() * sizeof(LONGLONG))))
        return true;
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        set_errno_from_last_error();
        *failed = true;
    }
    return false;
}

// The errno value of an NTSTATUS that says why a name could not be opened,
// 0 for the statuses after which the whole path may still succeed.
int errno_of_status(LONG status) {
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

// The longest path the system's calls accept, in UTF-16 units.
constexpr size_t kLongestPath = 32767;

// A handle to read the attributes of path (a directory too), shared with
// every other opener so that a file in use is still measured.
HANDLE open_attributes(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool tsl_fs_status(const std::wstring& path, TslFsStatus* status) {
    HANDLE file = open_attributes(path);
    if (file == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(file, &info) != 0;
    if (!ok) set_errno_from_last_error();
    CloseHandle(file);
    if (!ok) return false;
    status->kind = kind_of(info.dwFileAttributes);
    status->size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    status->mtime = tsl_win32_unix_seconds(info.ftLastWriteTime);
    status->volume = info.dwVolumeSerialNumber;
    status->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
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
    HANDLE file = open_attributes(path);
    if (file == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return false;
    }
    FILE_STANDARD_INFO info;
    bool ok = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) != 0;
    if (!ok) set_errno_from_last_error();
    CloseHandle(file);
    if (!ok) return false;
    *bytes = info.AllocationSize.QuadPart;
    return true;
}

bool tsl_fs_real_path(const std::wstring& path, std::wstring* real) {
    HANDLE file = open_attributes(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::wstring buffer(512, L'\0');
    DWORD got = GetFinalPathNameByHandleW(file, &buffer[0], static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (got >= buffer.size()) {
        buffer.assign(got + 1, L'\0');
        got = GetFinalPathNameByHandleW(file, &buffer[0], static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (got == 0 || got >= buffer.size()) return false;
    buffer.resize(got);
    while (buffer.size() > 1 && buffer.back() == L'\\') buffer.pop_back();
    *real = buffer;
    return true;
}

bool tsl_fs_is_link(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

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
    listing->buffer.resize(64 * 1024 / sizeof(LONGLONG));
    bool failed = false;
    listing->have = fetch(listing, &failed);
    if (failed) {
        delete listing;
        return nullptr;
    }
    return listing;
}

void* tsl_fs_list_open(const std::wstring& dir) {
    Listing* listing = new Listing;
    listing->find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &listing->data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing->find == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        delete listing;
        return nullptr;
    }
    listing->have = true;
    return listing;
}

bool tsl_fs_list_read(void* handle, std::vector<TslFsEntry>* entries, size_t max) {
    Listing* listing = static_cast<Listing*>(handle);
    if (listing->dir != INVALID_HANDLE_VALUE) {
        // A failure half-way ends the listing with what was read, as
        // FindNextFileW does.
        for (size_t n = 0; listing->have && n < max; ++n) {
            const char* record = reinterpret_cast<const char*>(listing->buffer.data()) + listing->offset;
            const FILE_ID_BOTH_DIR_INFO& info = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            TslFsEntry entry;
            entry_of(info, &entry);
            entries->push_back(std::move(entry));
            if (info.NextEntryOffset != 0) {
                listing->offset += info.NextEntryOffset;
            } else {
                bool failed = false;
                listing->have = fetch(listing, &failed);
            }
        }
        return listing->have;
    }
    for (size_t n = 0; listing->have && n < max; ++n) {
        TslFsEntry entry;
        entry_of(listing->data, &entry);
        entries->push_back(std::move(entry));
        listing->have = FindNextFileW(listing->find, &listing->data) != 0;
    }
    return listing->have;
}

void tsl_fs_list_close(void* handle) {
    Listing* listing = static_cast<Listing*>(handle);
    if (listing->find != INVALID_HANDLE_VALUE) FindClose(listing->find);
    delete listing;
}
