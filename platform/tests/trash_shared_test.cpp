// The check of an entry against what the scan saw, as both systems make it.
#include <gtest/gtest.h>

#include <string>

#include "platform/trash_shared.h"

namespace {

TslEntryIdentity seen(uint64_t inode, TslEntryKind kind, uint64_t size, int64_t mtime) {
    TslEntryIdentity identity;
    identity.device = 7;
    identity.inode = inode;
    identity.kind = kind;
    identity.size = size;
    identity.mtime = mtime;
    return identity;
}

TEST(TrashIdentity, WhatCountsAsAChange) {
    using K = TslEntryKind;
    const struct {
        const char* name;
        TslEntryIdentity expected, now;
        const char* change;  // after "P is no longer what the scan saw: "; empty: the same entry
    } cases[] = {
        {"the same file", seen(5, K::file, 10, 100), seen(5, K::file, 10, 100), ""},
        {"grown since, by its inode the same", seen(5, K::file, 10, 100), seen(5, K::file, 99, 200), ""},
        {"another inode", seen(5, K::file, 10, 100), seen(6, K::file, 10, 100), "it was replaced since the scan"},
        {"another kind", seen(5, K::file, 10, 100), seen(5, K::directory, 10, 100),
         "it was a file and is now a folder"},
        {"a file become a link", seen(0, K::file, 10, 100), seen(9, K::link, 10, 100), "it was a file and is now a link"},
        // Without an inode (the Windows scan keeps none for files) a file is
        // told by its length and time.
        {"no inode, the same length and time", seen(0, K::file, 10, 100), seen(9, K::file, 10, 100), ""},
        {"no inode, another length", seen(0, K::file, 10, 100), seen(9, K::file, 11, 100),
         "it was changed since the scan"},
        {"no inode, another time", seen(0, K::file, 10, 100), seen(9, K::file, 10, 101), "it was changed since the scan"},
        {"no inode and no time: the kind alone", seen(0, K::file, 10, 0), seen(9, K::file, 11, 5), ""},
        {"a folder without an inode: the kind alone", seen(0, K::directory, 0, 100), seen(9, K::directory, 4096, 7),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string change = tsl_identity_change("P", c.expected, c.now);
        EXPECT_EQ(change, *c.change ? std::string("P is no longer what the scan saw: ") + c.change : std::string());
    }
}

}  // namespace
