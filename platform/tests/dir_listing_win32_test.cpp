// The rules the Windows listing applies to each record's attributes, on
// buffers laid out as the system returns them (FILE_ID_FULL_DIR_INFORMATION,
// or FILE_ID_BOTH_DIR_INFORMATION for a file system that refuses that class;
// one record after another at 8-byte offsets): what is a link, what is
// packed, what is a cloud placeholder that must never be opened, and what
// the listing gives of the space taken and the identity. Then buffers the
// system really returned, recorded from a folder made here, against what
// each file's own status says, and a folder too large for one fetch listed
// whole.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/utf.h"
#include "platform/win32/nt_open.h"
#include "tests/support/temp_dir.h"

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

// The records as one buffer of the listing in the layout Info, 8-byte aligned.
template <typename Info>
std::vector<LONGLONG> buffer_as(const std::vector<Record>& records, size_t* bytes) {
    std::vector<char> raw;
    size_t last = 0;
    for (const Record& r : records) {
        const size_t at = raw.size();
        const size_t length = offsetof(Info, FileName) + r.name.size() * sizeof(WCHAR);
        raw.resize(at + (length + 7) / 8 * 8, 0);
        Info info;
        std::memset(&info, 0, sizeof info);
        info.FileAttributes = r.attributes;
        info.EndOfFile.QuadPart = r.size;
        info.AllocationSize.QuadPart = r.allocated;
        info.FileId.QuadPart = static_cast<LONGLONG>(r.id);
        info.LastWriteTime.QuadPart = r.write_time;
        info.FileNameLength = static_cast<ULONG>(r.name.size() * sizeof(WCHAR));
        std::memcpy(raw.data() + at, &info, offsetof(Info, FileName));
        std::memcpy(raw.data() + at + offsetof(Info, FileName), r.name.data(), r.name.size() * sizeof(WCHAR));
        if (at > 0) {
            const ULONG next = static_cast<ULONG>(at - last);
            std::memcpy(raw.data() + last, &next, sizeof next);
        }
        last = at;
    }
    *bytes = raw.size();
    std::vector<LONGLONG> aligned((raw.size() + 7) / 8);
    std::memcpy(aligned.data(), raw.data(), raw.size());
    return aligned;
}

// The class the listing asks for, and the one with short names it asks of
// a file system that refuses that.
const bool kShortNames[] = {false, true};

std::vector<LONGLONG> buffer_of(const std::vector<Record>& records, bool short_names, size_t* bytes) {
    return short_names ? buffer_as<FILE_ID_BOTH_DIR_INFORMATION>(records, bytes)
                       : buffer_as<FILE_ID_FULL_DIR_INFORMATION>(records, bytes);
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
    for (bool short_names : kShortNames) {
        SCOPED_TRACE(short_names ? "with short names" : "without short names");
        size_t bytes = 0;
        std::vector<LONGLONG> buffer = buffer_of(records, short_names, &bytes);
        std::vector<TslFsEntry> entries;
        ASSERT_TRUE(tsl_fs_decode_records(buffer.data(), bytes, &entries, short_names));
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
            // The length counts as the size and the allocation as the space
            // on disk, a placeholder's too (usually nothing).
            EXPECT_EQ(e.size, c.record.size);
            EXPECT_EQ(e.allocated, c.record.allocated);
            EXPECT_EQ(e.file_id, c.record.id);
            EXPECT_EQ(e.mtime, kSeconds2020);
        }
    }
}

TEST(DirListingRecords, ARecordRunningPastTheBufferIsRefused) {
    for (bool short_names : kShortNames) {
        SCOPED_TRACE(short_names ? "with short names" : "without short names");
        size_t bytes = 0;
        std::vector<LONGLONG> buffer =
            buffer_of({{L"first", FILE_ATTRIBUTE_ARCHIVE, 1, 0, 1, kTicks2020},
                       {L"a longer second name", FILE_ATTRIBUTE_ARCHIVE, 2, 0, 2, kTicks2020}},
                      short_names, &bytes);
        std::vector<TslFsEntry> entries;
        EXPECT_FALSE(tsl_fs_decode_records(buffer.data(), bytes - 16, &entries, short_names));
        entries.clear();
        EXPECT_TRUE(tsl_fs_decode_records(buffer.data(), bytes, &entries, short_names));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].name, L"a longer second name");
    }
}

// What the listing does with each answer of a query: a file system that
// refuses the class without short names is asked for the other on the
// first query only, a refused larger buffer is asked again at 64 KiB before
// anything else, and no other failure is taken for the end of a listing.
TEST(DirListingRecords, AnswersOfAQueryDecideTheNextStep) {
    constexpr uint32_t kSuccess = 0, kNoMoreFiles = 0x80000006u, kNoSuchFile = 0xC000000Fu,
                       kInvalidParameter = 0xC000000Du, kInvalidInfoClass = 0xC0000003u, kNotSupported = 0xC00000BBu,
                       kAccessDenied = 0xC0000022u, kBufferOverflow = 0x80000005u, kNetworkNameDeleted = 0xC00000C9u;
    using Step = TslFsFetchStep;
    struct Answer {
        const char* what;
        uint32_t status;
        bool started, large_buffer, short_names;
        Step step;
    };
    const Answer answers[] = {
        {"records", kSuccess, false, false, false, Step::records},
        {"records after others, in a larger buffer", kSuccess, true, true, false, Step::records},
        {"the end", kNoMoreFiles, true, true, false, Step::end},
        {"an empty root at once", kNoSuchFile, false, false, false, Step::end},
        {"nothing more found after records", kNoSuchFile, true, false, false, Step::fail},
        {"a share refusing the larger buffer", kInvalidParameter, true, true, false, Step::smaller_buffer},
        {"a larger buffer refused with short names", kNotSupported, true, true, true, Step::smaller_buffer},
        {"a driver refusing the class", kInvalidInfoClass, false, false, false, Step::with_short_names},
        {"a driver refusing the class as a parameter", kInvalidParameter, false, false, false, Step::with_short_names},
        {"a refusal half-way in 64 KiB", kInvalidParameter, true, false, false, Step::fail},
        {"the class with short names refused too", kInvalidInfoClass, false, false, true, Step::fail},
        {"access denied", kAccessDenied, false, false, false, Step::fail},
        {"access denied with a larger buffer", kAccessDenied, true, true, false, Step::fail},
        {"a record larger than the buffer", kBufferOverflow, true, false, false, Step::fail},
        {"the share gone", kNetworkNameDeleted, true, true, false, Step::fail},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(tsl_fs_fetch_step(a.status, a.started, a.large_buffer, a.short_names), a.step);
    }
}

std::wstring wide_path(const tsltest::TempDir& dir, const std::string& name = std::string()) {
    return fs_widen(name.empty() ? dir.path() : dir.path(name));
}

// Makes a file of size bytes written at 2020-01-01.
void make_file(const std::wstring& path, size_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << fs_narrow(path);
    const std::string bytes(size, 'x');
    DWORD wrote = 0;
    EXPECT_TRUE(size == 0 || WriteFile(file, bytes.data(), static_cast<DWORD>(size), &wrote, nullptr));
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(kTicks2020 & 0xffffffff);
    time.dwHighDateTime = static_cast<DWORD>(kTicks2020 >> 32);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

// What a file's own status says: the file index (its identity) and the allocation.
struct OwnStatus {
    uint64_t index;
    int64_t allocated;
};

OwnStatus own_status(const std::wstring& path) {
    OwnStatus own{0, -1};
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return own;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info))
        own.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        own.allocated = standard.AllocationSize.QuadPart;
    CloseHandle(file);
    return own;
}

typedef LONG(NTAPI* QueryDirectoryFileFn)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                          FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);

// Every record the system gives of dir in one class, one buffer of 64 KiB
// after another, each decoded as the listing decodes it.
bool record_listing(const std::wstring& dir, bool short_names, std::vector<TslFsEntry>* entries) {
    static const QueryDirectoryFileFn query = tsl_ntdll_function<QueryDirectoryFileFn>("NtQueryDirectoryFile");
    if (!query) return false;
    HANDLE handle = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    bool ok = true;
    for (;;) {
        IO_STATUS_BLOCK io;
        const LONG status =
            query(handle, nullptr, nullptr, nullptr, &io, buffer.data(), static_cast<ULONG>(buffer.size() * 8),
                  short_names ? FileIdBothDirectoryInformation : FileIdFullDirectoryInformation, FALSE, nullptr, FALSE);
        if (status < 0) {
            ok = static_cast<ULONG>(status) == 0x80000006u;  // STATUS_NO_MORE_FILES
            break;
        }
        if (!tsl_fs_decode_records(buffer.data(), io.Information, entries, short_names)) {
            ok = false;
            break;
        }
    }
    CloseHandle(handle);
    return ok;
}

// A folder made here, listed by the system in each class: every record
// tells the name, kind, size and time it was made with, and the identity
// and allocation that the file's own status tells; two names of one file
// carry one ID.
TEST(DirListingRecords, RecordedBuffersAgreeWithEachFilesStatus) {
    tsltest::TempDir dir("dir-listing");
    ASSERT_TRUE(dir.ok());
    struct Made {
        const char* name;
        size_t size;  // a folder when npos
    };
    const size_t kFolder = static_cast<size_t>(-1);
    const Made made[] = {
        {"plain.txt", 1000}, {"empty", 0}, {"folder", kFolder}, {"gro\xc3\x9f \xe6\x96\x87\xe4\xbb\xb6.dat", 5},
        {"a name long enough to pass the length of a short one.bin", 70000},
    };
    for (const Made& m : made) {
        if (m.size == kFolder)
            ASSERT_TRUE(CreateDirectoryW(wide_path(dir, m.name).c_str(), nullptr));
        else
            make_file(wide_path(dir, m.name), m.size);
    }
    ASSERT_TRUE(CreateHardLinkW(wide_path(dir, "second name.txt").c_str(), wide_path(dir, "plain.txt").c_str(), nullptr));

    for (bool short_names : kShortNames) {
        SCOPED_TRACE(short_names ? "with short names" : "without short names");
        std::vector<TslFsEntry> entries;
        ASSERT_TRUE(record_listing(wide_path(dir), short_names, &entries));
        std::map<std::string, TslFsEntry> by_name;
        for (const TslFsEntry& e : entries) EXPECT_TRUE(by_name.emplace(fs_narrow(e.name), e).second);
        EXPECT_EQ(by_name.size(), sizeof made / sizeof made[0] + 1 + 2);  // the second name, "." and ".."
        EXPECT_EQ(by_name.count("."), 1u);
        EXPECT_EQ(by_name.count(".."), 1u);
        for (const Made& m : made) {
            SCOPED_TRACE(m.name);
            auto found = by_name.find(m.name);
            ASSERT_NE(found, by_name.end());
            const TslFsEntry& e = found->second;
            const OwnStatus own = own_status(wide_path(dir, m.name));
            EXPECT_NE(own.index, 0u);
            EXPECT_EQ(e.file_id, own.index);
            EXPECT_FALSE(e.reparse);
            EXPECT_FALSE(e.placeholder);
            if (m.size == kFolder) {
                EXPECT_EQ(e.kind, kTslFsDirectory);
                continue;
            }
            EXPECT_EQ(e.kind, kTslFsFile);
            EXPECT_EQ(e.size, static_cast<int64_t>(m.size));
            EXPECT_EQ(e.allocated, own.allocated);
            EXPECT_EQ(e.mtime, kSeconds2020);
        }
        ASSERT_EQ(by_name.count("second name.txt"), 1u);
        EXPECT_EQ(by_name["second name.txt"].file_id, by_name["plain.txt"].file_id);
        EXPECT_EQ(by_name["second name.txt"].size, 1000);
    }
}

// A folder whose records fill the first fetch many times over is listed
// whole through the walk's own listing, read in pieces that end inside a
// fetch: every name once, each with its size.
TEST(DirListingRecords, AFolderLargerThanOneFetchIsListedWhole) {
    tsltest::TempDir dir("dir-listing");
    ASSERT_TRUE(dir.ok());
    const int kFiles = 1500;  // some 230 bytes a record: over 5 times 64 KiB
    auto name_of = [](int i) {
        char name[96];
        std::snprintf(name, sizeof name, "file %04d with a name long enough to make its record large.dat", i);
        return std::string(name);
    };
    for (int i = 0; i < kFiles; ++i) make_file(wide_path(dir, name_of(i)), static_cast<size_t>(i % 3));

    std::wstring long_path;
    ASSERT_TRUE(tsl_fs_full_path(wide_path(dir), &long_path));
    void* opened = tsl_fs_dir_open(nullptr, std::wstring(), long_path);
    ASSERT_NE(opened, nullptr);
    void* listing = tsl_fs_list_open_dir(opened);
    ASSERT_NE(listing, nullptr);
    std::vector<TslFsEntry> entries;
    while (tsl_fs_list_read(listing, &entries, 97)) {
    }
    tsl_fs_list_close(listing);
    tsl_fs_dir_close(opened);

    std::set<std::string> seen;
    for (const TslFsEntry& e : entries) {
        const std::string name = fs_narrow(e.name);
        EXPECT_TRUE(seen.insert(name).second) << name << " listed twice";
        if (name == "." || name == "..") continue;
        const int i = std::atoi(name.c_str() + 5);
        EXPECT_EQ(name, name_of(i));
        EXPECT_EQ(e.size, i % 3) << name;
    }
    EXPECT_EQ(entries.size(), static_cast<size_t>(kFiles) + 2);
}

}  // namespace
