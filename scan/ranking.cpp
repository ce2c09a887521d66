// The directory ranking's bookkeeping of the open directories.
#include "scan/ranking.h"

bool ScanDirRanking::close_top(Open* done) {
    if (open_.empty()) return false;
    *done = open_.back();
    open_.pop_back();
    if (!open_.empty()) {
        open_.back().size = scan_add_bytes(open_.back().size, done->size);
        open_.back().files += done->files;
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
