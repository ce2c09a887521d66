// Windows side of fs.h: the C runtime's wide status and directory calls,
// the UTF-8 paths converted on the way in and the names on the way out.
#include "platform/fs.h"


#include <windows.h>

#include <cerrno>

#include "platform/dir_listing.h"
#include "platform/utf.h"

#include <vector>

namespace {

// Past this many units a path goes to the system in the long-path form
// ("\\?\C:\..."), which the C runtime's calls do not take: such paths are
// read through dir_listing.h instead.
const size_t kShortPath = 240;

// Sets *wide in either case; the result tells the caller which calls to use. The length measured
// is that of the path as given, before it is made absolute: 239 units go to the C runtime, 240 to
// the tsl_fs calls. If the full path can't be had, *wide keeps the widened path and the result is
// still true.
bool long_form(const std::string& path, std::wstring* wide) {
    *wide = fs_widen(path);
    if (wide->size() < kShortPath) return false;
    std::wstring long_path;
    if (tsl_fs_full_path(*wide, &long_path)) *wide = long_path;
    return true;
}

struct LongListing {
    void* handle;
    void* dir;        // the open directory it lists
    uint64_t volume;  // its volume's serial number
    std::vector<TslFsEntry> entries;
    size_t next = 0;
    bool more = true;
};

}  // namespace

// Through an open handle, as the listings tell identities: the volume's
// serial number and the file index, which the C runtime's status lacks
// (its device is a drive number), so that the root and every entry below
// it are told by one measure.
bool fs_stat(const std::string& path, FsStatus* status) {
    std::wstring wide;
    long_form(path, &wide);
    TslFsStatus found;
    if (!tsl_fs_status(wide, &found)) return false;
    *status = FsStatus();
    status->kind = found.kind == kTslFsDirectory ? FsKind::directory : FsKind::file;
    status->size = found.kind == kTslFsDirectory ? 0 : found.size;
    status->mtime = found.mtime;
    status->device = found.volume;
    status->inode = found.index;
    return true;
}

// The standard information of the directory itself tells whether the
// volume answers the question at all.
bool fs_reports_space(const std::string& path) {
    std::wstring long_path;
    if (!tsl_fs_full_path(fs_widen(path), &long_path)) return true;
    int64_t bytes = 0;
    // Cleared so that an ENOENT left by an earlier call isn't taken for this one's. A directory
    // that has vanished says nothing against its volume, hence the two codes that still give true.
    errno = 0;
    return tsl_fs_allocated(long_path, false, &bytes) || errno == ENOENT || errno == ENOTDIR;
}

bool fs_real_path(const std::string& path, std::string* real) {
    std::wstring wide;
    long_form(path, &wide);
    if (!tsl_fs_real_path(wide, &wide)) return false;
    *real = fs_narrow(wide);
    return true;
}

// Every directory is listed through an open handle, whose listing carries
// what a status would tell of each entry (dir_listing.h); the long-path
// form serves every length.
FsDirStream::FsDirStream(const std::string& dir) {
    std::wstring wide;
    if (!tsl_fs_full_path(fs_widen(dir), &wide)) {
        open_error_ = ENOENT;
        return;
    }
    void* opened = tsl_fs_dir_open(nullptr, std::wstring(), wide);
    if (!opened) {
        open_error_ = errno;
        return;
    }
    void* listing = tsl_fs_list_open_dir(opened);
    if (!listing) {
        open_error_ = errno;
        tsl_fs_dir_close(opened);
        return;
    }
    long_ = true;
    BY_HANDLE_FILE_INFORMATION info;
    const uint64_t volume = GetFileInformationByHandle(static_cast<HANDLE>(opened), &info) ? info.dwVolumeSerialNumber : 0;
    handle_ = new LongListing{listing, opened, volume, {}, 0, true};
}

FsDirStream::~FsDirStream() {
    if (!handle_) return;
    LongListing* listing = static_cast<LongListing*>(handle_);
    tsl_fs_list_close(listing->handle);
    tsl_fs_dir_close(listing->dir);
    delete listing;
}

bool FsDirStream::next(std::string* name) {
    FsListed listed;
    return next(name, &listed);
}

bool FsDirStream::next(std::string* name, FsListed* listed) {
    LongListing* listing = static_cast<LongListing*>(handle_);
    if (listing->next == listing->entries.size()) {
        listing->entries.clear();
        listing->next = 0;
        if (listing->more) listing->more = tsl_fs_list_read(listing->handle, &listing->entries, 256);
        if (listing->entries.empty()) return false;
    }
    const TslFsEntry& entry = listing->entries[listing->next++];
    *name = fs_narrow(entry.name);
    fs_listed_of(entry, listing->volume, listed);
    return true;
}

void fs_listed_of(const TslFsEntry& entry, uint64_t volume, FsListed* listed) {
    *listed = FsListed();
    listed->known = true;
    listed->kind = entry.kind == kTslFsDirectory ? FsKind::directory : entry.kind == kTslFsFile ? FsKind::file : FsKind::other;
    listed->link = entry.reparse;
    listed->packed = entry.packed;
    listed->placeholder = entry.placeholder;
    listed->size = entry.kind == kTslFsDirectory ? 0 : entry.size;
    listed->mtime = entry.mtime;
    listed->on_disk = entry.allocated;
    listed->device = volume;
    listed->inode = entry.file_id;
}
