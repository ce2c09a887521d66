// The PNG encoder against known bytes, its stored-block layout at the 64 KiB
// boundary, and the file writer's failure reports.
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>
#include "tessel/harness/png_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/harness_io/small_disk.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

struct Block {
    std::size_t length;
    int final;
    bool operator==(const Block& other) const { return length == other.length && final == other.final; }
};

// Walks the stored blocks of a zlib stream made of stored blocks only.
std::vector<Block> stored_blocks(const std::vector<std::uint8_t>& zlib) {
    std::vector<Block> blocks;
    std::size_t at = 2;
    while (at + 5 <= zlib.size()) {
        const int header = zlib[at];
        const std::size_t len = zlib[at + 1] | zlib[at + 2] << 8;
        const std::size_t nlen = zlib[at + 3] | zlib[at + 4] << 8;
        EXPECT_EQ(len ^ 0xFFFF, nlen) << "NLEN is not the complement of LEN at " << at;
        blocks.push_back({len, header});
        at += 5 + len;
        if (header & 1) break;
    }
    EXPECT_EQ(at + 4, zlib.size()) << "the Adler-32 must follow the last block";
    return blocks;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test works in a directory of its own, its working directory for the
// test's length; on Windows with backslashes between the parts of its path.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.ok());
        dir_ = temp_.fs();
        dir_.make_preferred();
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override { fs::current_path(old_cwd_); }
    tsltest::TempDir temp_{"tsl-png"};
    fs::path dir_, old_cwd_;
};

}  // namespace

TEST(Checksums, KnownValues) {
    const std::string iend = "IEND", text = "Wikipedia";
    EXPECT_EQ(0xAE426082u, tsl_crc32(reinterpret_cast<const std::uint8_t*>(iend.data()), iend.size()));
    EXPECT_EQ(0x11E60398u, tsl_adler32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(1u, tsl_adler32(nullptr, 0));
    // A long run of 0xFF bytes is where a missing modulo would overflow.
    const std::vector<std::uint8_t> ones(100000, 0xFF);
    std::uint32_t a = 1, b = 0;
    for (auto byte : ones) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(b << 16 | a, tsl_adler32(ones.data(), ones.size()));
    // Continuing a run gives the CRC of the whole.
    const std::string whole = "IENDIEND";
    const auto* p = reinterpret_cast<const std::uint8_t*>(whole.data());
    EXPECT_EQ(tsl_crc32(p, 8), tsl_crc32(p + 4, 4, tsl_crc32(p, 4)));
}

TEST(PngEncoder, OneRedPixelIsExactlyTheKnownBytes) {
    const std::vector<std::uint8_t> expected = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                                            //
        0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  //
        0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE,                                //
        0x00, 0x00, 0x00, 0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF,  //
        0x00, 0xFF, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x8D, 0x1D, 0xE5, 0x82,                    //
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // 8 signature + 25 IHDR + 27 IDAT + 12 IEND bytes.
    ASSERT_EQ(72u, expected.size());
    EXPECT_EQ(expected, tsl_png_encode_rgb(1, 1, {255, 0, 0}));
}

TEST(PngEncoder, StoredBlocksSplitAt65535Bytes) {
    struct Case {
        int width, height;
        std::vector<Block> blocks;
    };
    // Filtered data is height * (1 + 3 * width) bytes.
    const Case cases[] = {
        {200, 120, {{65535, 0}, {6585, 1}}},               // 72120 bytes
        {28, 771, {{65535, 1}}},                           // exactly one full block, final
        {1, 16384, {{65535, 0}, {1, 1}}},                  // 65536 bytes: one byte spills over
        {28, 2313, {{65535, 0}, {65535, 0}, {65535, 1}}},  // three full blocks, the last final
        {2, 2, {{14, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
        const auto png = tsl_png_encode_rgb(c.width, c.height, rgb);
        EXPECT_EQ(c.width, static_cast<int>(be32(png, 16)));
        EXPECT_EQ(c.height, static_cast<int>(be32(png, 20)));
        const std::size_t n = be32(png, 33);
        ASSERT_EQ(53 + n + 4, png.size());
        const std::vector<std::uint8_t> zlib(png.begin() + 41,
                                             png.begin() + 41 + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(c.blocks, stored_blocks(zlib));
        EXPECT_EQ(tsl_crc32(png.data() + 37, n + 4), be32(png, 41 + n));
    }
}

TEST_F(InTempDir, WritesFileAndCreatesMissingDirectories) {
    std::string error;
    ASSERT_TRUE(tsl_write_png_rgb("shots/2024/red.png", 1, 1, {255, 0, 0}, error)) << error;
    EXPECT_EQ(tsl_png_encode_rgb(1, 1, {255, 0, 0}), read_all("shots/2024/red.png"));
    // Writing again truncates rather than appends.
    ASSERT_TRUE(tsl_write_png_rgb("shots/2024/red.png", 1, 1, {255, 0, 0}, error)) << error;
    EXPECT_EQ(72u, fs::file_size("shots/2024/red.png"));
}

TEST_F(InTempDir, MakeParentDirsFollowsOnlySlashes) {
    struct Case {
        const char* path;
        std::vector<const char*> created;
    };
    const Case cases[] = {
        {"a/b/c/file.png", {"a", "a/b", "a/b/c"}},
        {"./x/file.png", {"x"}},
        {"file.png", {}},
        {"./file.png", {}},
        {"d//e/file.png", {"d", "d/e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tsl_make_parent_dirs(c.path);
        for (const char* dir : c.created) EXPECT_TRUE(fs::is_directory(dir)) << dir;
    }
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(".")) top.push_back(entry.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ((std::vector<std::string>{"a", "d", "x"}), top);
}

// On Windows a backslash separates like '/' (no Windows name can hold one);
// elsewhere it is part of a name. Each case lists the directories that must
// exist afterwards on each system, and the only entry of the test directory.
TEST_F(InTempDir, MakeParentDirsSplitsAtTheSystemsSeparators) {
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    struct Case {
        std::string path;
        std::vector<std::string> windows_dirs;
        std::vector<std::string> posix_dirs;
        std::string top;  // what the test directory holds afterwards
    };
    const std::string absolute = (dir_ / "abs").string();  // with '\' between the parts on Windows
    const Case cases[] = {
        {"q\\r\\s\\shot.png", {"q", "q/r", "q/r/s"}, {}, windows ? "q" : ""},
        {"m/n\\o/shot.png", {"m", "m/n", "m/n/o"}, {"m", "m/n\\o"}, "m"},
        {".\\t\\shot.png", {"t"}, {}, windows ? "t" : ""},
        {absolute + (windows ? "\\u\\v\\shot.png" : "/u/v/shot.png"), {"abs/u/v"}, {"abs/u/v"}, "abs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tsl_make_parent_dirs(c.path);
        for (const std::string& dir : windows ? c.windows_dirs : c.posix_dirs)
            EXPECT_TRUE(fs::is_directory(dir)) << dir;
        std::vector<std::string> top;
        for (const auto& entry : fs::directory_iterator(".")) top.push_back(entry.path().filename().string());
        EXPECT_EQ(c.top.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.top}, top);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    }
}

TEST_F(InTempDir, UncreatableDirectoryIsReportedWithThePath) {
    { std::ofstream("plainfile") << "x"; }
    std::string error;
    EXPECT_FALSE(tsl_write_png_rgb("plainfile/sub/shot.png", 1, 1, {1, 2, 3}, error));
    EXPECT_EQ("cannot write screenshot plainfile/sub/shot.png", error);
}

#ifndef _WIN32
// A full disk used to leave a truncated file reported as written.
TEST(PngWriterFailures, FullDiskIsAnError) {
    std::string error;
    std::vector<std::uint8_t> rgb(200 * 120 * 3, 0x80);
    EXPECT_FALSE(tsl_write_png_rgb("/dev/full", 200, 120, rgb, error));
    EXPECT_EQ("cannot write screenshot /dev/full", error);
    error.clear();
    EXPECT_FALSE(tsl_write_png_rgb("/dev/full", 1, 1, {255, 0, 0}, error));  // fits in the stdio buffer
    EXPECT_EQ("cannot write screenshot /dev/full", error);
}
#endif

// An existing picture is replaced whole by the new one, through a file
// beside it that does not stay; through a link the linked file is replaced
// and the link stays a link.
TEST_F(InTempDir, ReplacesAnExistingFileWholeAndLeavesNothingBeside) {
    const std::vector<std::uint8_t> red = tsl_png_encode_rgb(1, 1, {255, 0, 0});
    { std::ofstream("shot.png") << std::string(5000, 'o'); }  // longer than the new picture
    std::string error;
    ASSERT_TRUE(tsl_write_png_rgb("shot.png", 1, 1, {255, 0, 0}, error)) << error;
    EXPECT_EQ(red, read_all("shot.png"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"shot.png"}, names);
#ifndef _WIN32
    fs::create_directory("real");
    { std::ofstream("real/kept.png") << "old"; }
    fs::create_symlink("real/kept.png", "link.png");
    ASSERT_TRUE(tsl_write_png_rgb("link.png", 1, 1, {255, 0, 0}, error)) << error;
    EXPECT_TRUE(fs::is_symlink("link.png"));
    EXPECT_EQ(red, read_all("real/kept.png"));
    EXPECT_FALSE(fs::exists("real/kept.png.partial"));
#endif
}

// A file of the user's that carries the name the picture is first written
// under is not the writer's to overwrite or remove.
TEST_F(InTempDir, KeepsAFileThatHappensToCarryThePartialName) {
    { std::ofstream("shot.png.partial") << "the user's"; }
    std::string error;
    ASSERT_TRUE(tsl_write_png_rgb("shot.png", 1, 1, {255, 0, 0}, error)) << error;
    EXPECT_EQ(tsl_png_encode_rgb(1, 1, {255, 0, 0}), read_all("shot.png"));
    const std::vector<std::uint8_t> kept = read_all("shot.png.partial");
    EXPECT_EQ("the user's", std::string(kept.begin(), kept.end()));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"shot.png", "shot.png.partial"}), names);
}

// Mounting needs the native build.
#ifndef _WIN32
// A disk too full for the picture: the call fails, an existing file keeps
// every byte it had, and no part of the new picture stays on the disk.
TEST(PngWriterFailures, FullDiskLeavesTheOldFileAndNoPartOfTheNew) {
    SmallDisk disk("tsl-png-full-disk");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not;
    const std::string path = disk.path("shot.png");
    const std::vector<std::uint8_t> old = tsl_png_encode_rgb(1, 1, {0, 0, 255});
    std::string error;
    ASSERT_TRUE(tsl_write_png_rgb(path, 1, 1, {0, 0, 255}, error)) << error;
    const std::string fresh = disk.path("fresh.png");
    disk.fill();
    // 200 x 120 pixels need 72 KiB, more than the whole disk holds.
    const std::vector<std::uint8_t> rgb(200 * 120 * 3, 0x80);
    for (const std::string& target : {path, fresh}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(tsl_write_png_rgb(target, 200, 120, rgb, error));
        EXPECT_EQ("cannot write screenshot " + target, error);
    }
    EXPECT_EQ((std::vector<std::string>{"filler", "shot.png"}), names_in(fs::path(path).parent_path()))
        << "nothing of the new picture stays beside the old one";
    EXPECT_EQ(old, read_all(path)) << "the existing picture is untouched";
    EXPECT_FALSE(fs::exists(fresh)) << "no cut-off picture";
}
#endif

// In a folder others can write to, every name a picture could be written
// under before it takes its place may already be taken: by a link to a file
// of someone else's, a folder, a file. None of them is opened, followed or
// replaced, and the picture lands at the name asked for, as a file of its own.
TEST_F(InTempDir, NoNameBesideTheTargetCanBePlanted) {
    fs::create_directory("planted");
    fs::create_directory("elsewhere");
    // The names a writer that picks its temporary name by rule would use.
    for (int n = 1; n < 1000; ++n) fs::create_directory("planted/shot.png." + std::to_string(n) + ".partial");
#ifndef _WIN32
    fs::create_symlink(fs::absolute("elsewhere/theirs.png"), "planted/shot.png.partial");
#else
    { std::ofstream("planted/shot.png.partial") << "theirs"; }
#endif
    const std::vector<std::string> before = names_in("planted");
    std::string error;
    ASSERT_TRUE(tsl_write_png_rgb("planted/shot.png", 1, 1, {255, 0, 0}, error)) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("planted/shot.png")));
    EXPECT_EQ(tsl_png_encode_rgb(1, 1, {255, 0, 0}), read_all("planted/shot.png"));
    EXPECT_TRUE(fs::is_empty("elsewhere")) << "the picture went through a planted link";
    std::vector<std::string> after = names_in("planted");
    after.erase(std::remove(after.begin(), after.end(), "shot.png"), after.end());
    EXPECT_EQ(before, after);
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink("planted/shot.png.partial"));
#endif
}

// Only a regular file is replaced. What else stands at the name is refused
// at once, without being opened: a FIFO nobody reads would keep an open for
// writing waiting for ever, and a folder or a device is no picture's place.
TEST_F(InTempDir, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    fs::create_directory("folder");
    std::vector<std::string> refused = {"folder"};
#ifndef _WIN32
    ASSERT_EQ(0, ::mkfifo("fifo", 0600)) << std::strerror(errno);
    fs::create_symlink("fifo", "link-to-fifo");
    refused.insert(refused.end(), {"fifo", "link-to-fifo", "/dev/null"});
#endif
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        std::string error;
        auto written = std::async(std::launch::async, [&] { return tsl_write_png_rgb(path, 1, 1, {1, 2, 3}, error); });
        if (written.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
#ifndef _WIN32
            // Give the waiting open its reader, so that the test ends.
            const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
            written.wait();
            if (reader >= 0) ::close(reader);
#endif
            ADD_FAILURE() << "the write waits";
            continue;
        }
        EXPECT_FALSE(written.get());
        EXPECT_EQ("cannot write screenshot " + path, error);
    }
    EXPECT_TRUE(fs::is_directory("folder") && fs::is_empty("folder"));
#ifndef _WIN32
    EXPECT_TRUE(fs::is_fifo("fifo"));
    EXPECT_TRUE(fs::is_symlink("link-to-fifo"));
    EXPECT_EQ((std::vector<std::string>{"fifo", "folder", "link-to-fifo"}), names_in("."));
#else
    EXPECT_EQ(std::vector<std::string>{"folder"}, names_in("."));
#endif
}

#ifndef _WIN32
// A link at the target is followed exactly where opening it would follow
// it. Where the system refuses another user's link in a shared sticky
// folder (fs.protected_symlinks), the writer refuses it too, even as root,
// and the file the link names keeps its bytes; where the system follows it,
// the writer replaces that file and the link stays.
TEST_F(InTempDir, ALinkInAStickyFolderIsFollowedOnlyWhereTheSystemFollowsIt) {
    fs::create_directory("shared");
    fs::permissions("shared", fs::perms::all | fs::perms::sticky_bit);
    { std::ofstream("precious") << "keep"; }
    fs::create_symlink(fs::absolute("precious"), "shared/shot.png");
    // Another user's link, where this process may give one away (as root).
    if (::geteuid() == 0) {
        ASSERT_EQ(0, ::lchown("shared/shot.png", 65534, 65534)) << std::strerror(errno);
    }
    const int opened = ::open("shared/shot.png", O_RDONLY | O_CLOEXEC);
    const bool system_follows = opened >= 0;
    if (opened >= 0) ::close(opened);
    SCOPED_TRACE(system_follows ? "the system follows the link" : "the system refuses the link");
    std::string error;
    EXPECT_EQ(system_follows, tsl_write_png_rgb("shared/shot.png", 1, 1, {1, 2, 3}, error)) << error;
    const std::vector<std::uint8_t> kept = read_all("precious");
    if (system_follows)
        EXPECT_EQ(tsl_png_encode_rgb(1, 1, {1, 2, 3}), kept);
    else
        EXPECT_EQ("keep", std::string(kept.begin(), kept.end()));
    EXPECT_TRUE(fs::is_symlink("shared/shot.png"));
    EXPECT_EQ(std::vector<std::string>{"shot.png"}, names_in("shared"));
}
#endif
