// The rules the Windows listing applies to each record's attributes, on
// buffers laid out as the system returns them (FILE_ID_BOTH_DIR_INFO, one
// record after another at 8-byte offsets): what is a link, what is packed,
// what is a cloud placeholder that must never be opened, and what the
// listing gives of the space taken and the identity.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dir_listing.h"

namespace {

// Attributes the toolchain's headers lack.
constexpr DWORD kRecallOnOpen = 0x00040000;
constexpr DWORD kRecallOnDataAccess = 0x00400000;
constexpr DWORD kPinned = 0x00080000;

struct Record {
    std::wstring name;
    DWORD attributes;
    int64_t size;
    int64_t allocated;
    uint64_t id;
    int64_t write_time;  // 100-ns ticks since 1601
};

// 2020-01-01T00:00:00Z in FILETIME ticks, and in seconds since 1970.
constexpr int64_t kTicks2020 = 132223104000000000LL;
constexpr int64_t kSeconds2020 = 1577836800LL;

// The records as one buffer of the listing, 8-byte aligned.
std::vector<LONGLONG> buffer_of(const std::vector<Record>& records, size_t* bytes) {
    std::vector<char> raw;
    size_t last = 0;
    for (const Record& r : records) {
        const size_t at = raw.size();
        const size_t length = offsetof(FILE_ID_BOTH_DIR_INFO, FileName) + r.name.size() * sizeof(WCHAR);
        raw.resize(at + (length + 7) / 8 * 8, 0);
        FILE_ID_BOTH_DIR_INFO info;
        std::memset(&info, 0, sizeof info);
        info.FileAttributes = r.attributes;
        info.EndOfFile.QuadPart = r.size;
        info.AllocationSize.QuadPart = r.allocated;
        info.FileId.QuadPart = static_cast<LONGLONG>(r.id);
        info.LastWriteTime.QuadPart = r.write_time;
        info.FileNameLength = static_cast<DWORD>(r.name.size() * sizeof(WCHAR));
        std::memcpy(raw.data() + at, &info, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
        std::memcpy(raw.data() + at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName), r.name.data(),
                    r.name.size() * sizeof(WCHAR));
        if (at > 0) {
            const DWORD next = static_cast<DWORD>(at - last);
            std::memcpy(raw.data() + last, &next, sizeof next);
        }
        last = at;
    }
    *bytes = raw.size();
    std::vector<LONGLONG> aligned((raw.size() + 7) / 8);
    std::memcpy(aligned.data(), raw.data(), raw.size());
    return aligned;
}

struct Case {
    const char* what;
    Record record;
    uint8_t kind;
    bool reparse, packed, placeholder;
};

TEST(DirListingRecords, AttributesDecideLinksPackedFilesAndPlaceholders) {
    const Case cases[] = {
        {"a plain file", {L"plain.txt", FILE_ATTRIBUTE_ARCHIVE, 1000, 4096, 42, kTicks2020}, kTslFsFile, false, false,
         false},
        {"a folder", {L"folder", FILE_ATTRIBUTE_DIRECTORY, 0, 0, 43, kTicks2020}, kTslFsDirectory, false, false, false},
        {"a symbolic link", {L"link", FILE_ATTRIBUTE_REPARSE_POINT, 0, 0, 44, kTicks2020}, kTslFsFile, true, false,
         false},
        {"a junction", {L"junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0, 0, 45, kTicks2020},
         kTslFsDirectory, true, false, false},
        {"a compressed file", {L"packed.log", FILE_ATTRIBUTE_COMPRESSED, 900000, 1048576, 46, kTicks2020}, kTslFsFile,
         false, true, false},
        {"a sparse file", {L"sparse.vhd", FILE_ATTRIBUTE_SPARSE_FILE, 1LL << 34, 1LL << 34, 47, kTicks2020}, kTslFsFile,
         false, true, false},
        // OneDrive's "online only" file: a sparse reparse point recalled on
        // reading its data, taking nothing here.
        {"an online-only file",
         {L"online.docx",
          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_REPARSE_POINT | kRecallOnDataAccess |
              FILE_ATTRIBUTE_OFFLINE,
          5000000, 0, 48, kTicks2020},
         kTslFsFile, false, false, true},
        {"a folder recalled on open",
         {L"cloud", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | kRecallOnOpen, 0, 0, 49, kTicks2020},
         kTslFsDirectory, false, false, true},
        {"an offline file (HSM)", {L"tape.bak", FILE_ATTRIBUTE_OFFLINE, 7000000, 0, 50, kTicks2020}, kTslFsFile, false,
         false, true},
        // Pinned and fully present: a plain file whose allocation counts.
        {"a pinned, present cloud file",
         {L"pinned.xlsx", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT | kPinned, 3000, 4096, 51, kTicks2020},
         kTslFsFile, true, false, false},
    };
    std::vector<Record> records;
    for (const Case& c : cases) records.push_back(c.record);
    size_t bytes = 0;
    std::vector<LONGLONG> buffer = buffer_of(records, &bytes);
    std::vector<TslFsEntry> entries;
    ASSERT_TRUE(tsl_fs_decode_records(buffer.data(), bytes, &entries));
    ASSERT_EQ(entries.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Case& c = cases[i];
        const TslFsEntry& e = entries[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(e.name, c.record.name);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.reparse, c.reparse);
        EXPECT_EQ(e.packed, c.packed);
        EXPECT_EQ(e.placeholder, c.placeholder);
        // The length counts as the size and the allocation as the space on
        // disk, a placeholder's too (usually nothing).
        EXPECT_EQ(e.size, c.record.size);
        EXPECT_EQ(e.allocated, c.record.allocated);
        EXPECT_EQ(e.file_id, c.record.id);
        EXPECT_EQ(e.mtime, kSeconds2020);
    }
}

TEST(DirListingRecords, ARecordRunningPastTheBufferIsRefused) {
    size_t bytes = 0;
    std::vector<LONGLONG> buffer =
        buffer_of({{L"first", FILE_ATTRIBUTE_ARCHIVE, 1, 0, 1, kTicks2020},
                   {L"a longer second name", FILE_ATTRIBUTE_ARCHIVE, 2, 0, 2, kTicks2020}},
                  &bytes);
    std::vector<TslFsEntry> entries;
    EXPECT_FALSE(tsl_fs_decode_records(buffer.data(), bytes - 16, &entries));
    entries.clear();
    EXPECT_TRUE(tsl_fs_decode_records(buffer.data(), bytes, &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, L"a longer second name");
}

}  // namespace
