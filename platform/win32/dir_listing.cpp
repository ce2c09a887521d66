// Directory listing and status over Win32 for the scan (dir_listing.h).
#include "platform/dir_listing.h"

#include <windows.h>

#include <cerrno>

namespace {

int64_t unix_seconds(const FILETIME& time) {
    // 100 ns ticks since 1601, floored to whole seconds since 1970.
    int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    int64_t since_epoch = ticks - 116444736000000000LL;
    int64_t seconds = since_epoch / 10000000;
    if (since_epoch % 10000000 < 0) --seconds;
    return seconds;
}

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

}  // namespace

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
    entry->reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry->packed = (data.dwFileAttributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) != 0;
    entry->size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    entry->mtime = unix_seconds(data.ftLastWriteTime);
}

struct Listing {
    HANDLE find;
    WIN32_FIND_DATAW data;  // the next entry, not yet handed out
    bool have;
};

}  // namespace

bool tsl_fs_status(const std::wstring& path, TslFsStatus* status) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    status->mtime = unix_seconds(info.ftLastWriteTime);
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
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    FindClose(listing->find);
    delete listing;
}
