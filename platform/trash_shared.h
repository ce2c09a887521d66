// What the trash's two sides (posix/trash.cpp, win32/trash.cpp) share, so
// that both speak the same words: a result of one status, the check of an
// entry against what the scan saw, and the tally of a removal.
#pragma once

#include <string>

#include "platform/trash.h"

inline TslRemoveResult tsl_remove_outcome(TslRemoveStatus status, std::string error) {
    TslRemoveResult result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

inline const char* tsl_entry_kind_words(TslEntryKind kind) {
    switch (kind) {
        case TslEntryKind::file: return "a file";
        case TslEntryKind::directory: return "a folder";
        case TslEntryKind::link: return "a link";
        case TslEntryKind::other: return "neither a file nor a folder";
        case TslEntryKind::missing: break;
    }
    return "gone";
}

// Why the entry at path, now `now`, is no longer what the scan saw
// (`expected`): the refusal's words, or the empty text when it still is.
inline std::string tsl_identity_change(const std::string& path, const TslEntryIdentity& expected,
                                       const TslEntryIdentity& now) {
    if (now.kind != expected.kind)
        return path + " is no longer what the scan saw: it was " + tsl_entry_kind_words(expected.kind) +
               " and is now " + tsl_entry_kind_words(now.kind);
    if (expected.inode != 0 && (now.device != expected.device || now.inode != expected.inode))
        return path + " is no longer what the scan saw: it was replaced since the scan";
    if (expected.inode == 0 && expected.kind == TslEntryKind::file && expected.mtime != 0 &&
        (now.size != expected.size || now.mtime != expected.mtime))
        return path + " is no longer what the scan saw: it was changed since the scan";
    return "";
}

// What deleting a folder for good has removed and left so far, and where
// it first failed.
struct TslRemoveTally {
    TslRemoveResult counts;
    std::string first_failure;  // "WHERE: REASON"

    void fail(const std::string& at, const std::string& why) {
        if (first_failure.empty()) first_failure = at + ": " + why;
    }
    void left(bool folder) { ++(folder ? counts.left_folders : counts.left_files); }

    // Done when nothing failed, else failed with the counts in words.
    TslRemoveResult result(const std::string& path) const {
        TslRemoveResult result = counts;
        result.status = first_failure.empty() ? TslRemoveStatus::done : TslRemoveStatus::failed;
        result.error = first_failure.empty() ? "" : tsl_remove_partial_text(path, counts, first_failure);
        return result;
    }
};
