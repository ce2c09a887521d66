// The walk's export in ncdu's format (ncdu_export.h).
#include "scan/ncdu_export.h"

namespace {

uint64_t unsigned_size(int64_t size) { return size > 0 ? static_cast<uint64_t>(size) : 0; }

}  // namespace

ScanNcduExport::ScanNcduExport(const ScanExportTo& to) : writer_(to.sink, to.progname, to.progver, to.timestamp) {}

// A folder's info waits until it is known whether it could be read.
void ScanNcduExport::flush_folder() {
    if (!folder_open_) return;
    folder_open_ = false;
    writer_.enter(entry_);
    entry_.read_error = false;
}

void ScanNcduExport::enter(const char* name, size_t length, uint64_t device) {
    if (finished_) return;
    flush_folder();
    entry_ = NcduEntry();
    entry_.name.assign(name, length);
    entry_.folder = true;
    entry_.dev = device;
    entry_.has_dev = devices_.empty() || devices_.back() != device;
    devices_.push_back(device);
    folder_open_ = true;
}

void ScanNcduExport::read_error() { entry_.read_error = true; }

void ScanNcduExport::unreadable(const char* name, size_t length) {
    if (finished_) return;
    flush_folder();
    entry_ = NcduEntry();
    entry_.name.assign(name, length);
    entry_.read_error = true;
    writer_.file(entry_);
}

void ScanNcduExport::excluded(const char* name, size_t length, bool other_fs) {
    if (finished_) return;
    flush_folder();
    entry_ = NcduEntry();
    entry_.name.assign(name, length);
    entry_.excluded = other_fs ? "otherfs" : "pattern";
    writer_.file(entry_);
}

void ScanNcduExport::file(const char* name, size_t length, int64_t size, int64_t on_disk, int64_t mtime,
                          uint64_t device, uint64_t inode, uint64_t nlink) {
    if (finished_) return;
    flush_folder();
    entry_.name.assign(name, length);
    entry_.folder = false;
    entry_.read_error = false;
    entry_.excluded.clear();
    entry_.asize = unsigned_size(size);
    entry_.dsize = unsigned_size(on_disk);
    entry_.hard_link = nlink > 0;
    entry_.ino = inode;
    entry_.nlink = nlink;
    // A file counted by its identity may live on another device than its
    // folder (a link out of the tree); a plain file shares its folder's.
    entry_.dev = device;
    entry_.has_dev = nlink > 0 && !devices_.empty() && devices_.back() != device;
    entry_.mtime = mtime;
    entry_.has_mtime = true;
    writer_.file(entry_);
}

void ScanNcduExport::leave() {
    if (finished_) return;
    flush_folder();
    if (devices_.empty()) return;
    devices_.pop_back();
    writer_.leave();
}

bool ScanNcduExport::finish() {
    if (finished_) return false;
    flush_folder();
    finished_ = true;
    return writer_.finish();
}
