// The directory ranking's bookkeeping of the open directories.
#include "scan/ranking.h"

#include <cerrno>
#include <cstring>

bool ScanDirRanking::close_top(Open* done) {
    if (open_.empty()) return false;
    *done = open_.back();
    open_.pop_back();
    if (!open_.empty() && done->files > 0) {
        Open& parent = open_.back();
        parent.size = scan_add_bytes(parent.size, done->size);
        if (parent.files == 0 || done->newest > parent.newest) parent.newest = done->newest;
        parent.files += done->files;
    }
    if (done->files == 0) return false;
    ++tally_.total_dirs;
    return true;
}

// A closed directory takes the place of the weakest kept one when it ranks
// before it: larger, or as large and entered before it.
bool ScanDirRanking::ranks_before_weakest(const Open& done) const {
    const DirTotal& weakest = top_.weakest();
    return !(weakest.size > done.size || (weakest.size == done.size && weakest.order < done.order));
}

void scan_note_unreadable(ScanTally& tally, const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR) return;
    if (tally.unreadable++ == 0) tally.first_unreadable = path + ": " + std::strerror(error);
}
