// The directory ranking's bookkeeping of the open directories.
#include "scan/ranking.h"

#include <cerrno>
#include <cstring>

void ScanDirRanking::enter(const char* piece, size_t length) {
    if (tally_.dir_cap == 0) return;
    const uint32_t parent = open_.empty() ? kNoPiece : open_.back().piece;
    uint32_t index;
    if (!free_pieces_.empty()) {
        index = free_pieces_.back();
        free_pieces_.pop_back();
    } else {
        index = static_cast<uint32_t>(pieces_.size());
        pieces_.emplace_back();
    }
    Piece& p = pieces_[index];
    p.parent = parent;
    p.refs = 1;
    p.text.assign(piece, length);
    if (parent != kNoPiece) ++pieces_[parent].refs;
    open_.push_back(Open{0, 0, 0, next_order_++, index});
}

// Sums the directory entered last into its parent and takes it off the
// stack; true when it counts (it has a file beneath).
bool ScanDirRanking::close_top(Open* done) {
    *done = open_.back();
    open_.pop_back();
    add_files(done->size, done->files, done->newest);  // into the parent
    if (done->files == 0) return false;
    ++tally_.total_dirs;
    return true;
}

void ScanDirRanking::leave() {
    if (open_.empty()) return;
    Open done;
    if (close_top(&done)) {
        DirTotal total{std::string(), done.size, done.files, done.newest, done.order};
        if (!top_.full()) {
            top_.add(std::move(total));
            kept_pieces_.push_back(done.piece);
            ++pieces_[done.piece].refs;
        } else if (!top_.empty() && ScanWorseDir()(top_.weakest(), total)) {
            // It takes the place of the weakest kept one, which is smaller
            // or as large and entered after it.
            const size_t index = top_.weakest_index();
            top_.replace_weakest(std::move(total));
            ++pieces_[done.piece].refs;
            if (kept_pieces_[index] != kNoPiece) release(kept_pieces_[index]);
            kept_pieces_[index] = done.piece;
        }
    }
    release(done.piece);  // the open directory's reference
}

// Drops one reference to a piece, and the pieces above it that nothing
// else holds.
void ScanDirRanking::release(uint32_t piece) {
    while (piece != kNoPiece && --pieces_[piece].refs == 0) {
        free_pieces_.push_back(piece);
        piece = pieces_[piece].parent;
    }
}

std::string ScanDirRanking::path_of(uint32_t piece) const {
    size_t length = 0;
    for (uint32_t p = piece; p != kNoPiece; p = pieces_[p].parent) length += pieces_[p].text.size();
    std::string path(length, '\0');
    for (uint32_t p = piece; p != kNoPiece; p = pieces_[p].parent) {
        length -= pieces_[p].text.size();
        path.replace(length, pieces_[p].text.size(), pieces_[p].text);
    }
    return path;
}

void ScanDirRanking::finish() {
    for (size_t i = 0; i < kept_pieces_.size(); ++i) {
        if (kept_pieces_[i] == kNoPiece) continue;
        tally_.top_dirs[i].path = path_of(kept_pieces_[i]);
        release(kept_pieces_[i]);
        kept_pieces_[i] = kNoPiece;
    }
}

void scan_note_unreadable(ScanTally& tally, const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR) return;
    if (tally.unreadable++ == 0) tally.first_unreadable = path + ": " + std::strerror(error);
}
