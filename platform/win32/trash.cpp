// Win32 side of trash.h: the Recycle Bin through SHFileOperationW, and
// deleting for good through handles, each entry opened as itself (a link
// or junction as the reparse point, never its target) relative to the
// folder holding it, checked, and marked for deletion on that same handle.
//
// Sections: entries opened as themselves; where the Recycle Bin takes an
// entry; moving to the Recycle Bin; deleting for good.
#include "platform/trash.h"

#include <windows.h>
#include <shellapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/trash_shared.h"
#include "platform/utf.h"
#include "platform/win32/error_text.h"
#include "platform/win32/file_time.h"
#include "platform/win32/nt_open.h"
#include "platform/wine.h"

namespace {

// ---------------------------------------------------------------- entries opened as themselves

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    bool ok() const { return handle_ != nullptr; }
    void reset() {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const ACCESS_MASK kDeleteAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

typedef char*(CDECL* WineUnixNameFn)(LPCWSTR);
typedef WCHAR*(CDECL* WineDosNameFn)(LPCSTR);

template <class Fn>
Fn resolve(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    FARPROC proc = handle ? GetProcAddress(handle, name) : nullptr;
    Fn typed = nullptr;
    static_assert(sizeof typed == sizeof proc, "function pointers of one size");
    std::memcpy(&typed, &proc, sizeof typed);
    return typed;
}

// The final path of an open handle ("\\?\Z:\dir\name"), empty when unknown.
std::wstring final_path(HANDLE handle) {
    std::wstring buffer(512, L'\0');
    DWORD got = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (got >= buffer.size()) {
        buffer.assign(got + 1, L'\0');
        got = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (got == 0 || got >= buffer.size()) return L"";
    buffer.resize(got);
    return buffer;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Implementation note: wine (8) opens the target of a symbolic link even
// when asked for the link itself (FILE_FLAG_OPEN_REPARSE_POINT), and
// marking that handle for deletion deletes the target: measured, a link to
// a folder took the folder with it. DeleteFileW and RemoveDirectoryW do the
// same there. So under wine an entry whose handle names another path than
// the one it was opened by (the folder's final path and its name) is a
// link, and it is never marked for deletion.
std::wstring wine_expected_final(const std::wstring& long_path) {
    const size_t slash = long_path.find_last_of(L'\\');
    if (!tsl_under_wine() || slash == std::wstring::npos) return L"";
    Handle parent(CreateFileW(long_path.substr(0, slash).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::wstring folder = parent.ok() ? final_path(parent.get()) : L"";
    return folder.empty() ? L"" : folder + long_path.substr(slash);
}

// What an open entry is, and who.
struct Seen {
    TslEntryKind kind = TslEntryKind::missing;
    uint64_t volume = 0;
    uint64_t index = 0;
    DWORD attributes = 0;
    uint64_t size = 0;
    int64_t mtime = 0;  // seconds since the epoch, as the scan counts them
};

// A reparse point that stands for another name (a symbolic link, a
// junction, a mounted volume) is a link; other reparse points (a file kept
// in the cloud, a deduplicated file) are the file or folder they hold.
// expected_final: under wine, the final path the entry has when it is no
// link (see wine_expected_final); empty elsewhere.
bool read_seen(HANDLE handle, Seen* seen, const std::wstring& expected_final) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    seen->volume = info.dwVolumeSerialNumber;
    seen->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    seen->attributes = info.dwFileAttributes;
    seen->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    seen->mtime = tsl_win32_unix_seconds(info.ftLastWriteTime);
    bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (link && GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) && tag.ReparseTag != 0)
        link = IsReparseTagNameSurrogate(tag.ReparseTag) != 0;
    if (!expected_final.empty() && !same_path(final_path(handle), expected_final)) link = true;
    seen->kind = link                                                 ? TslEntryKind::link
                 : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TslEntryKind::directory
                                                                      : TslEntryKind::file;
    return true;
}

// The whole path in the long form, or empty when the text names none.
std::wstring long_path_of(const std::string& path) {
    std::wstring full;
    if (!tsl_fs_full_path(fs_widen(path), &full)) return L"";
    return full;
}

bool is_gone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// Opens the entry at a long path as itself, with `access` and whatever
// opening a folder to list needs.
Handle open_entry(const std::wstring& long_path, ACCESS_MASK access) {
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    Handle handle(CreateFileW(long_path.c_str(), access | FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING, flags,
                              nullptr));
    // A file held open without sharing its data still lets its attributes
    // and its deletion be asked for.
    if (!handle.ok() && GetLastError() == ERROR_SHARING_VIOLATION)
        handle = Handle(CreateFileW(long_path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    return handle;
}

// The entry opened and checked against what the scan saw: done, or why not.
// verb: what a failure to open says could not be done ("delete").
TslRemoveResult open_checked(const std::string& path, const std::wstring& long_path, const TslEntryIdentity& expected,
                             ACCESS_MASK access, const char* verb, Handle* handle, Seen* seen) {
    if (long_path.empty())
        return tsl_remove_outcome(TslRemoveStatus::failed, "cannot remove " + path + ": it names no entry");
    *handle = open_entry(long_path, access);
    if (!handle->ok()) {
        const DWORD error = GetLastError();
        if (is_gone(error)) return tsl_remove_outcome(TslRemoveStatus::refused, path + " is gone since the scan");
        return tsl_remove_outcome(TslRemoveStatus::failed,
                                  std::string("cannot ") + verb + " " + path + ": " + tsl_win32_error_text(error));
    }
    if (!read_seen(handle->get(), seen, wine_expected_final(long_path)))
        return tsl_remove_outcome(TslRemoveStatus::failed,
                                  "cannot read " + path + ": " + tsl_win32_error_text(GetLastError()));
    TslEntryIdentity now;
    now.device = seen->volume;
    now.inode = seen->index;
    now.kind = seen->kind;
    now.size = seen->size;
    now.mtime = seen->mtime;
    const std::string change = tsl_identity_change(path, expected, now);
    if (!change.empty()) return tsl_remove_outcome(TslRemoveStatus::refused, change);
    return tsl_remove_outcome(TslRemoveStatus::done, "");
}

// ---------------------------------------------------------------- where the Recycle Bin takes an entry

// Implementation note: SHFileOperationW with FOF_ALLOWUNDO deletes for
// good, without a word under FOF_NOCONFIRMATION, whatever the Recycle Bin
// cannot take: on a drive without one (removable, network), and under wine
// whatever is not on the mount of the freedesktop home trash that wine's
// Recycle Bin is (measured with wine 8: a file on another file system is
// copied into the home trash, a folder there is deleted for good, and both
// calls return 0). So the entry is checked first, and FOF_WANTNUKEWARNING
// asks the user should the Recycle Bin still refuse it (a file too large
// for it, a drive whose Recycle Bin is switched off).

// The Unix path wine gives a Windows path, empty when it gives none.
std::string wine_unix_path(const std::wstring& path) {
    WineUnixNameFn unix_name = resolve<WineUnixNameFn>(L"kernel32.dll", "wine_get_unix_file_name");
    char* name = unix_name ? unix_name(path.c_str()) : nullptr;
    if (!name) return "";
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

std::wstring wine_dos_path(const std::string& path) {
    WineDosNameFn dos_name = resolve<WineDosNameFn>(L"kernel32.dll", "wine_get_dos_file_name");
    WCHAR* name = dos_name ? dos_name(path.c_str()) : nullptr;
    if (!name) return L"";
    std::wstring text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// The mount points of the process's mount table (/proc/self/mountinfo),
// their octal escapes undone.
std::vector<std::string> wine_mount_points() {
    std::vector<std::string> points;
    const std::wstring table = wine_dos_path("/proc/self/mountinfo");
    std::FILE* in = table.empty() ? nullptr : _wfopen(table.c_str(), L"rb");
    if (!in) return points;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
    std::fclose(in);
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...
        size_t field = line;
        for (int skip = 0; skip < 4 && field < end; ++skip) field = text.find(' ', field) + 1;
        const size_t stop = text.find(' ', field);
        if (field > line && stop != std::string::npos && stop < end) {
            std::string point;
            for (size_t i = field; i < stop; ++i) {
                if (text[i] == '\\' && i + 3 < stop) {
                    point +=
                        static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
                    i += 3;
                } else {
                    point += text[i];
                }
            }
            points.push_back(point);
        }
        line = end + 1;
    }
    return points;
}

// The mount that holds a Unix path: the longest mount point it lies in.
std::string mount_of(const std::string& path, const std::vector<std::string>& points) {
    std::string best;
    for (const std::string& point : points) {
        const bool inside = point == "/" || path == point || path.compare(0, point.size() + 1, point + "/") == 0;
        if (inside && point.size() >= best.size()) best = point;
    }
    return best;
}

// Whether a folder on the way to a long path is a link, which would make
// its Unix path say nothing of where it lies.
bool passes_a_link(const std::wstring& long_path) {
    const size_t slash = long_path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return true;
    const std::wstring folder = long_path.substr(0, slash);
    Handle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !handle.ok() || !same_path(final_path(handle.get()), folder);
}

// Under wine: the entry must lie on the mount of the home trash, and must
// not be a mount point itself.
bool wine_takes(const std::string& path, const std::wstring& long_path, const std::string& data_home, TslEntryKind kind,
                std::string* why) {
    const std::string unix_path = wine_unix_path(long_path);
    std::string trash = data_home.empty() ? "" : data_home + "/Trash";
    // The trash is made when it is first used: its nearest folder tells.
    while (trash.size() > 1 && GetFileAttributesW(wine_dos_path(trash).c_str()) == INVALID_FILE_ATTRIBUTES)
        trash.resize(std::max<size_t>(1, trash.find_last_of('/')));
    std::wstring trash_long;
    const std::wstring trash_dos = trash.empty() ? L"" : wine_dos_path(trash);
    if (unix_path.empty() || trash_dos.empty() || !tsl_fs_full_path(trash_dos, &trash_long)) {
        *why = "there is no Recycle Bin for " + path;
        return false;
    }
    if (passes_a_link(long_path) || passes_a_link(trash_long + L"\\")) {
        *why = "cannot tell whether the Recycle Bin lies on the file system of " + path +
               ": a folder on the way is a link";
        return false;
    }
    const std::vector<std::string> points = wine_mount_points();
    const std::string mount = mount_of(unix_path, points);
    if (mount.empty() || mount != mount_of(trash, points)) {
        *why = "there is no usable trash on the file system of " + path + " (mounted at " + mount +
               "): the Recycle Bin lies on another";
        return false;
    }
    if (kind == TslEntryKind::directory && mount == unix_path) {
        *why = path + " is a mount point; it is not removed";
        return false;
    }
    return true;
}

// Wine's Recycle Bin is not used unless its folders exist; the
// freedesktop.org trash layout asks for them to be made when they are needed.
void wine_make_trash(const std::string& data_home) {
    for (size_t at = 1; at <= data_home.size(); ++at) {
        if (at == data_home.size() || data_home[at] == '/')
            CreateDirectoryW(wine_dos_path(data_home.substr(0, at)).c_str(), nullptr);
    }
    for (const char* folder : {"/Trash", "/Trash/files", "/Trash/info"})
        CreateDirectoryW(wine_dos_path(data_home + folder).c_str(), nullptr);
}

// On Windows: a fixed drive that has a Recycle Bin.
bool windows_takes(const std::string& path, const std::wstring& long_path, std::string* why) {
    std::wstring root(long_path.size() + 2, L'\0');
    if (!GetVolumePathNameW(long_path.c_str(), &root[0], static_cast<DWORD>(root.size()))) {
        *why = "cannot tell the drive of " + path + ": " + tsl_win32_error_text(GetLastError());
        return false;
    }
    root.resize(wcslen(root.c_str()));
    SHQUERYRBINFO info{};
    info.cbSize = sizeof info;
    if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED || SHQueryRecycleBinW(root.c_str(), &info) != S_OK) {
        *why = "there is no Recycle Bin on the drive of " + path + " (" + fs_narrow(root) + ")";
        return false;
    }
    return true;
}

// The path as the shell takes it: whole, without the long-path prefix,
// which SHFileOperationW does not read.
std::wstring shell_path(const std::wstring& long_path) {
    if (long_path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + long_path.substr(8);
    if (long_path.compare(0, 4, L"\\\\?\\") == 0) return long_path.substr(4);
    return long_path;
}

// ---------------------------------------------------------------- deleting for good

// Marks an open entry for deletion; it goes when its last handle closes.
// A read-only file is deleted as the shell deletes it: its attribute is
// cleared first.
DWORD mark_for_deletion(HANDLE handle, DWORD attributes) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) return 0;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED || !(attributes & FILE_ATTRIBUTE_READONLY)) return error;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return error;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) return 0;
    return GetLastError();
}

typedef ULONG(NTAPI* NtStatusToDosErrorFn)(LONG);

std::string status_text(LONG status) {
    NtStatusToDosErrorFn convert = resolve<NtStatusToDosErrorFn>(L"ntdll.dll", "RtlNtStatusToDosError");
    return tsl_win32_error_text(convert ? convert(status) : ERROR_GEN_FAILURE);
}

// The entries of an open folder, read from its start.
bool list_folder(HANDLE folder, std::vector<TslFsEntry>* entries) {
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                          static_cast<DWORD>(buffer.size() * sizeof(LONGLONG))))
            return GetLastError() == ERROR_NO_MORE_FILES;
        kind = FileIdBothDirectoryInfo;
        const char* record = reinterpret_cast<const char*>(buffer.data());
        for (;;) {
            const FILE_ID_BOTH_DIR_INFO& info = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            TslFsEntry entry;
            entry.name.assign(info.FileName, info.FileNameLength / sizeof(WCHAR));
            entry.kind = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kTslFsDirectory : kTslFsFile;
            entry.reparse = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (entry.name != L"." && entry.name != L"..") entries->push_back(std::move(entry));
            if (info.NextEntryOffset == 0) break;
            record += info.NextEntryOffset;
        }
    }
}

// Empties a folder level by level through handles opened relative to the
// one above, as the native side does through descriptors; every entry is
// marked for deletion on the handle it was checked on.
class Deleter {
public:
    // mounts: under wine, the Unix mount points, which all share the volume
    // serial of their drive and so must be told by their paths.
    Deleter(std::string path, uint64_t volume, bool wine, std::set<std::string> mounts)
        : path_(std::move(path)), volume_(volume), wine_(wine), mounts_(std::move(mounts)) {}

    // Empties the open, checked folder and deletes it; takes the handle.
    void run(Handle folder, const Seen& seen) {
        push(std::move(folder), seen, L"");
        while (!levels_.empty()) step();
    }

    TslRemoveResult result() const { return tally_.result(path_); }

private:
    static const int kReadings = 8;
    static constexpr const char* kNotEntered = "a mount point; not entered";
    static constexpr const char* kWineLink = "a link, which wine cannot delete without its target; left";

    struct Level {
        Handle handle;
        Seen seen;
        std::wstring name;
        std::wstring final;  // under wine, its handle's final path
        std::vector<TslFsEntry> pending;
        std::set<std::wstring> left;
        int readings = 0;
        bool failures = false;
    };

    std::string where(const std::wstring& name = L"") const {
        std::string at = path_;
        for (size_t i = 1; i < levels_.size(); ++i) at += "/" + fs_narrow(levels_[i].name);
        return name.empty() ? at : at + "/" + fs_narrow(name);
    }

    void fail(const std::string& at, const std::string& why) { tally_.fail(at, why); }

    void push(Handle handle, const Seen& seen, const std::wstring& name) {
        levels_.push_back(Level{});
        Level& level = levels_.back();
        level.handle = std::move(handle);
        level.seen = seen;
        level.name = name;
        if (wine_) level.final = final_path(level.handle.get());
    }

    bool is_mount(const std::wstring& name) const {
        return wine_ && mounts_.count(wine_unix_path(long_path_of(where(name)))) != 0;
    }

    void leave(Level& level, const std::wstring& name, bool folder, const std::string& why) {
        fail(where(name), why);
        tally_.left(folder);
        level.left.insert(name);
        level.failures = true;
    }

    void read(Level& level) {
        std::vector<TslFsEntry> entries;
        if (!list_folder(level.handle.get(), &entries)) {
            fail(where(), tsl_win32_error_text(GetLastError()));
            level.failures = true;
        }
        for (TslFsEntry& entry : entries)
            if (!level.left.count(entry.name)) level.pending.push_back(std::move(entry));
    }

    void step() {
        Level& level = levels_.back();
        if (level.pending.empty()) {
            if (level.readings < kReadings) {
                ++level.readings;
                read(level);
                if (!level.pending.empty()) return;
            }
            finish();
            return;
        }
        const TslFsEntry entry = level.pending.back();
        level.pending.pop_back();
        const bool folder = entry.kind == kTslFsDirectory && !entry.reparse;
        // Wine lists a link to a folder and a mount point alike as a reparse point.
        if (wine_ && entry.reparse) {
            const bool mount = is_mount(entry.name);
            leave(level, entry.name, mount, mount ? kNotEntered : kWineLink);
            return;
        }
        HANDLE opened = nullptr;
        const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
        LONG status = tsl_nt_open_relative(level.handle.get(), entry.name,
                                           kDeleteAccess | (folder ? FILE_LIST_DIRECTORY : 0), options, &opened);
        if (status < 0) {
            // Gone meanwhile (or replaced: the next reading meets it as it is now).
            if (static_cast<ULONG>(status) == 0xC0000034u || static_cast<ULONG>(status) == 0xC000003Au) return;
            leave(level, entry.name, folder, status_text(status));
            return;
        }
        Handle child(opened);
        Seen seen;
        if (!read_seen(child.get(), &seen, level.final.empty() ? L"" : level.final + L"\\" + entry.name)) {
            leave(level, entry.name, folder, tsl_win32_error_text(GetLastError()));
            return;
        }
        if (wine_ && seen.kind == TslEntryKind::link) {
            leave(level, entry.name, false, kWineLink);
            return;
        }
        if (seen.kind == TslEntryKind::directory) {
            if (!folder) return;  // it became a folder since the listing: the next reading takes it
            if (seen.volume != volume_ || is_mount(entry.name)) {
                leave(level, entry.name, true, kNotEntered);
                return;
            }
            push(std::move(child), seen, entry.name);
            return;
        }
        const DWORD error = mark_for_deletion(child.get(), seen.attributes);
        if (error != 0) {
            leave(level, entry.name, false, tsl_win32_error_text(error));
            return;
        }
        child.reset();
        ++tally_.counts.removed_files;
    }

    void finish() {
        const std::string at = where();
        Level level = std::move(levels_.back());
        levels_.pop_back();
        const DWORD error = mark_for_deletion(level.handle.get(), level.seen.attributes);
        if (error == ERROR_DIR_NOT_EMPTY && !level.failures) {
            // Nothing below it failed: it was written to faster than it
            // was read. What it holds now is left.
            std::vector<TslFsEntry> entries;
            list_folder(level.handle.get(), &entries);
            for (const TslFsEntry& entry : entries) tally_.left(entry.kind == kTslFsDirectory);
        }
        level.handle.reset();
        if (error == 0) {
            ++tally_.counts.removed_folders;
            return;
        }
        // Written to faster than it was read, or refused outright.
        if (error != ERROR_DIR_NOT_EMPTY || !level.failures) fail(at, tsl_win32_error_text(error));
        ++tally_.counts.left_folders;
        if (!levels_.empty()) {
            levels_.back().left.insert(level.name);
            levels_.back().failures = true;
        }
    }

    std::string path_;
    uint64_t volume_;
    bool wine_;
    std::set<std::string> mounts_;
    std::vector<Level> levels_;
    TslRemoveTally tally_;
};

}  // namespace

bool tsl_entry_identity(const std::string& path, TslEntryIdentity* identity) {
    *identity = TslEntryIdentity{};
    const std::wstring long_path = long_path_of(path);
    Handle handle = long_path.empty() ? Handle() : open_entry(long_path, FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    Seen seen;
    if (!handle.ok() || !read_seen(handle.get(), &seen, wine_expected_final(long_path))) return false;
    identity->device = seen.volume;
    identity->inode = seen.index;
    identity->kind = seen.kind;
    identity->size = seen.size;
    identity->mtime = seen.mtime;
    return true;
}

std::string tsl_trash_full_path(const std::string& path) {
    const std::wstring long_path = long_path_of(path);
    return long_path.empty() ? path : fs_narrow(shell_path(long_path));
}

std::string tsl_trash_data_home() {
    const auto variable = [](const wchar_t* name) {
        wchar_t value[32768];
        const DWORD length = GetEnvironmentVariableW(name, value, 32768);
        return length > 0 && length < 32768 ? fs_narrow(std::wstring(value, length)) : std::string();
    };
    const std::string data = variable(L"XDG_DATA_HOME");
    if (!data.empty() && data[0] == '/') return data;
    const std::string home = variable(L"HOME");
    if (!home.empty() && home[0] == '/') return home + "/.local/share";
    return "";
}

TslRemoveResult tsl_trash_move(const std::string& path, const TslEntryIdentity& expected,
                               const TslRemoveOptions& options) {
    const std::wstring long_path = long_path_of(path);
    Handle handle;
    Seen seen;
    TslRemoveResult checked = open_checked(path, long_path, expected, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                           "move to the Recycle Bin", &handle, &seen);
    if (!checked.ok()) return checked;
    handle.reset();  // the shell moves it by name
    const bool wine = tsl_under_wine();
    if (wine && seen.kind == TslEntryKind::link)
        return tsl_remove_outcome(
            TslRemoveStatus::refused,
            path + " is a link, and wine's Recycle Bin would take its target instead; it is left");

    std::string why;
    const bool takes =
        wine ? wine_takes(path, long_path, options.data_home, seen.kind, &why) : windows_takes(path, long_path, &why);
    if (!takes)
        return tsl_remove_outcome(
            why.find(" is a mount point") != std::string::npos ? TslRemoveStatus::refused : TslRemoveStatus::no_trash,
            why);
    if (wine) wine_make_trash(options.data_home);

    // The list of paths ends with an empty one: two NULs in all.
    std::wstring from = shell_path(long_path);
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_WANTNUKEWARNING;
    const int code = SHFileOperationW(&operation);
    if (operation.fAnyOperationsAborted)
        return tsl_remove_outcome(TslRemoveStatus::failed, "moving " + path + " to the Recycle Bin was cancelled");
    if (code != 0) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%X", static_cast<unsigned>(code));
        return tsl_remove_outcome(TslRemoveStatus::failed,
                                  "cannot move " + path + " to the Recycle Bin: error " + number);
    }
    if (GetFileAttributesW(long_path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return tsl_remove_outcome(TslRemoveStatus::failed,
                                  "cannot move " + path + " to the Recycle Bin: it is still there");
    return tsl_remove_outcome(TslRemoveStatus::done, "");
}

TslRemoveResult tsl_delete_for_good(const std::string& path, const TslEntryIdentity& expected) {
    const std::wstring long_path = long_path_of(path);
    Handle handle;
    Seen seen;
    TslRemoveResult checked = open_checked(path, long_path, expected, kDeleteAccess, "delete", &handle, &seen);
    if (!checked.ok()) return checked;
    if (seen.kind == TslEntryKind::link && tsl_under_wine())
        return tsl_remove_outcome(TslRemoveStatus::refused,
                                  path + " is a link, which wine cannot delete without its target; it is left");
    if (seen.kind != TslEntryKind::directory) {
        const DWORD error = mark_for_deletion(handle.get(), seen.attributes);
        handle.reset();
        TslRemoveResult result = tsl_remove_outcome(TslRemoveStatus::done, "");
        if (error != 0) {
            result = tsl_remove_outcome(TslRemoveStatus::failed,
                                        "cannot delete " + path + ": " + tsl_win32_error_text(error));
            result.left_files = 1;
        } else {
            result.removed_files = 1;
        }
        return result;
    }
    std::set<std::string> mounts;
    if (tsl_under_wine()) {
        for (const std::string& point : wine_mount_points()) mounts.insert(point);
        if (mounts.count(wine_unix_path(long_path)))
            return tsl_remove_outcome(TslRemoveStatus::refused, path + " is a mount point; it is not removed");
    }
    Deleter deleter(path, seen.volume, tsl_under_wine(), std::move(mounts));
    deleter.run(std::move(handle), seen);
    return deleter.result();
}
