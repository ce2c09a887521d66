// Entries asked inside an open directory (tsl_fs_*_at) tell what the same
// questions asked by the whole path tell, for files, folders and names two
// levels down; a name that is not there fails as by the path.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/dir_listing.h"
#include "platform/utf.h"
#include "tests/support/temp_dir.h"

namespace {

// The first test asks each question twice, once relative to an open directory and once by the full
// path, and takes the by-path answer as the reference. long_path makes the full wide path that
// both the open directory and the joined paths start from, OpenDir keeps the directory open while
// a test runs, and write_file makes files of known length, so that kind and size are also held
// against fixed values. The second test asks only through the open directory and checks how the
// calls fail.
void write_file(const std::string& path, size_t bytes) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary);
    out << std::string(bytes, 'x');
}

std::wstring long_path(const std::string& path) {
    std::wstring full;
    // EXPECT, since ASSERT returns no value and cannot stand in a function that returns a string.
    // After a failure the caller goes on with whatever full holds.
    EXPECT_TRUE(tsl_fs_full_path(fs_widen(path), &full)) << path;
    return full;
}

// Closes the directory even when an ASSERT leaves the test early. Declared after the TempDir, it
// is destroyed before it, so the handle is gone when the folder's own destructor runs. Not to be
// copied: both copies would close the same dir.
struct OpenDir {
    explicit OpenDir(const std::wstring& path) : dir(tsl_fs_dir_open(nullptr, std::wstring(), path)) {}
    ~OpenDir() {
        if (dir) tsl_fs_dir_close(dir);
    }
    void* dir;
};

TEST(DirEntryQueries, InsideTheDirectoryAsByTheWholePath) {
    tsltest::TempDir temp("dir-entry");
    ASSERT_TRUE(temp.ok());
    write_file(temp.path("dense.bin"), 100000);
    write_file(temp.path("empty.bin"), 0);
    std::filesystem::create_directories(temp.fs("sub/deeper"));
    write_file(temp.path("sub/deeper/inner.bin"), 5000);
    const std::wstring root = long_path(temp.path());
    OpenDir open(root);
    ASSERT_NE(open.dir, nullptr);

    const struct {
        const wchar_t* name;
        uint8_t kind;
        // -1 for a folder, whose length is not checked.
        int64_t size;
    } cases[] = {
        {L"dense.bin", kTslFsFile, 100000},
        {L"empty.bin", kTslFsFile, 0},
        {L"sub", kTslFsDirectory, -1},
        {L"sub\\deeper", kTslFsDirectory, -1},
        {L"sub\\deeper\\inner.bin", kTslFsFile, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs_narrow(c.name));
        const std::wstring whole = root + L"\\" + c.name;
        TslFsStatus at{}, by_path{};
        ASSERT_TRUE(tsl_fs_status_at(open.dir, c.name, &at));
        ASSERT_TRUE(tsl_fs_status(whole, &by_path));
        EXPECT_EQ(at.kind, c.kind);
        EXPECT_EQ(at.kind, by_path.kind);
        if (c.size >= 0) {
            EXPECT_EQ(at.size, c.size);
        }
        EXPECT_EQ(at.mtime, by_path.mtime);
        EXPECT_EQ(at.volume, by_path.volume);
        EXPECT_EQ(at.index, by_path.index);
        // Two zero indexes would agree without identifying anything.
        EXPECT_NE(at.index, 0u);
        // Different starting values, so that two results left unset cannot compare equal.
        int64_t allocated_at = -1, allocated = -2;
        ASSERT_TRUE(tsl_fs_allocated_at(open.dir, c.name, false, &allocated_at));
        ASSERT_TRUE(tsl_fs_allocated(whole, false, &allocated));
        if (c.kind == kTslFsFile) {
            EXPECT_EQ(allocated_at, allocated);
            // Packed, the clusters the compression information counts, as
            // GetCompressedFileSizeW tells them; where the volume keeps none
            // (wine's), the allocation, never the length.
            int64_t packed_at = -1, packed = -2;
            ASSERT_TRUE(tsl_fs_allocated_at(open.dir, c.name, true, &packed_at));
            ASSERT_TRUE(tsl_fs_allocated(whole, true, &packed));
            EXPECT_TRUE(packed_at == packed || packed_at == allocated) << packed_at << " " << packed << " " << allocated;
        }
        std::wstring real_at, real_path;
        ASSERT_TRUE(tsl_fs_real_path_at(open.dir, c.name, &real_at));
        ASSERT_TRUE(tsl_fs_real_path(whole, &real_path));
        EXPECT_EQ(real_at, real_path);
    }
    // A dense file takes at least its length in clusters.
    int64_t dense = 0;
    ASSERT_TRUE(tsl_fs_allocated_at(open.dir, L"dense.bin", false, &dense));
    // With 4096-byte clusters, for example, 100000 bytes need 25 clusters, which is 102400 bytes.
    EXPECT_GE(dense, 100000);

    // The open directory itself is the one its path names.
    TslFsStatus own{}, by_path{};
    ASSERT_TRUE(tsl_fs_dir_status(open.dir, &own));
    ASSERT_TRUE(tsl_fs_status(root, &by_path));
    EXPECT_EQ(own.kind, kTslFsDirectory);
    EXPECT_EQ(own.volume, by_path.volume);
    EXPECT_EQ(own.index, by_path.index);
}

TEST(DirEntryQueries, AMissingNameFailsAsByThePath) {
    tsltest::TempDir temp("dir-entry");
    ASSERT_TRUE(temp.ok());
    OpenDir open(long_path(temp.path()));
    ASSERT_NE(open.dir, nullptr);
    // The second name lacks its parent folder too, which Windows reports as a missing path instead
    // of a missing file; both must arrive as ENOENT.
    for (const wchar_t* name : {L"missing.bin", L"missing\\below.bin"}) {
        SCOPED_TRACE(fs_narrow(name));
        TslFsStatus status{};
        int64_t bytes = 0;
        std::wstring real;
        // Cleared before each call, so that an ENOENT left by an earlier one cannot pass the
        // check.
        errno = 0;
        EXPECT_FALSE(tsl_fs_status_at(open.dir, name, &status));
        EXPECT_EQ(errno, ENOENT);
        errno = 0;
        EXPECT_FALSE(tsl_fs_allocated_at(open.dir, name, false, &bytes));
        EXPECT_EQ(errno, ENOENT);
        errno = 0;
        EXPECT_FALSE(tsl_fs_real_path_at(open.dir, name, &real));
        EXPECT_EQ(errno, ENOENT);
    }
}

}  // namespace
