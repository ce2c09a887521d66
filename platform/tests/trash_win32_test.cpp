// Moving to the Recycle Bin and deleting for good, in the Windows build
// under wine: wine's Recycle Bin is the freedesktop home trash of the
// environment the process started with, which the runner's wrapper puts
// inside the test's own TMPDIR; without that the tests touch nothing. The
// fixtures that Win32 cannot make (symbolic links, mounts) and trash-cli's
// view of the trash come from Unix programs, which wine starts as it starts
// Windows ones.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/services.h"
#include "platform/trash.h"
#include "platform/utf.h"

namespace {

// A file that cannot be opened reads as empty text, the same as an empty file. Binary mode keeps
// line ends as they are, which comparisons with text such as "new\n" depend on.
std::string read_text(const std::string& path) {
    std::string text;
    if (std::FILE* in = tsl_platform_fopen(path, "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
        std::fclose(in);
    }
    return text;
}

// A fatal assertion returns from this function only: the calling test records the failure and runs
// on.
void write_text(const std::string& path, const std::string& text) {
    std::FILE* out = tsl_platform_fopen(path, "wb");
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

// Whatever makes the query fail counts as absence. Where the question is whether a link itself is
// still there, the tests ask the Unix shell (test -L) instead.
bool exists(const std::string& path) { return GetFileAttributesW(fs_widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Unset and empty come out alike, so callers need only test for an empty string.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Between single quotes the shell expands nothing, so only the quote itself needs care: it ends
// the string, adds an escaped quote and starts a new string. The text it's becomes 'it'\''s'.
std::string sh_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a script of the Unix shell and returns its exit status, -1 when it
// did not end within a minute. Implementation note: wine starts a Unix
// program without a process handle to wait on, so the script writes its
// status into a file when it ends, and that file is waited for. Wine also
// hands the program the Windows search path: the script sets its own.
int unix_shell(const std::string& script) {
    // A new number for each call keeps a script that outlives its minute from having its late
    // status taken for that of a later call.
    static int count = 0;
    const std::string done = environment("TMPDIR") + "/shell-" + std::to_string(++count) + ".status";
    // The parentheses run the script in a subshell, so an exit or cd inside it cannot skip or
    // misplace the status line. The status is written under another name and then renamed, so the
    // loop below cannot open a file that is still half-written.
    const std::string whole = "PATH=/usr/sbin:/usr/bin:/sbin:/bin; export PATH; (" + script + "); echo $? > " +
                              sh_quoted(done + ".part") + " && mv " + sh_quoted(done + ".part") + " " + sh_quoted(done);
    // CreateProcessW may write into the command line it is given, hence a modifiable string rather
    // than a constant one.
    std::wstring command = fs_widen(tsl_windows_command_line({"/bin/sh", "-c", whole}));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    // Either handle may be null here, and neither is needed again: the status file alone tells
    // when the script ended.
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    // The difference of unsigned tick counts stays right when the counter wraps: from 0xFFFFFFF0
    // to 0x10 is 32 ms.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        if (std::FILE* in = tsl_platform_fopen(done, "rb")) {
            int status = -1;
            if (std::fscanf(in, "%d", &status) != 1) status = -1;
            std::fclose(in);
            tsl_platform_remove(done);
            return status;
        }
        Sleep(10);
    }
    return -1;
}

// Gives each test its own numbered folder below TMPDIR, with a work folder inside for the entries
// to remove. The trash lies under the data home and TearDown does not empty it as such, so what
// one test trashes can still be there in the next: tests look for their own names and paths.
class RecycleBinTest : public ::testing::Test {
protected:
    // The check of the environment comes before dir is set, so a skipped test leaves dir empty and
    // TearDown has nothing to remove. The comparison includes the slash after TMPDIR: with /tmp/a,
    // a data home of /tmp/a/x passes and /tmp/ab/x does not.
    void SetUp() override {
        const std::string tmp = environment("TMPDIR");
        data = environment("XDG_DATA_HOME");
        // Only a trash inside the test's own folder is ever used.
        if (tmp.empty() || tmp[0] != '/' || data.compare(0, tmp.size() + 1, tmp + "/") != 0)
            GTEST_SKIP() << "XDG_DATA_HOME is not inside TMPDIR: run through tests/platform/private-trash.sh";
        static int count = 0;
        dir = tmp + "/recycle-" + std::to_string(++count);
        work = dir + "/work";
        tsl_platform_mkdir(dir);
        tsl_platform_mkdir(work);
        // Stands for both calls above, since work can exist only if dir does.
        ASSERT_TRUE(exists(work));
        // The library must name the same data home as the variable, or the checks through trash()
        // would look in another folder than the one under test.
        options.data_home = tsl_trash_data_home();
        ASSERT_EQ(options.data_home, data);
        // Also false when the shell could not be run, in which case the test that needs a mount is
        // skipped.
        root = unix_shell("test $(id -u) = 0") == 0;
    }

    void TearDown() override {
        // Folders must be writable before rm can empty them, unless root runs it. The Unix rm also
        // removes links as themselves, leaving their targets.
        if (!dir.empty()) unix_shell("chmod -R u+rwx " + sh_quoted(dir) + "; rm -rf " + sh_quoted(dir));
    }

    // A failure here is recorded but does not end the test, which goes on with an identity of kind
    // missing.
    TslEntryIdentity identity(const std::string& path) {
        TslEntryIdentity id;
        EXPECT_TRUE(tsl_entry_identity(path, &id)) << path;
        return id;
    }

    std::string trash() const { return data + "/Trash"; }

    // Error messages go into the same text, so a failed expectation that prints the list shows
    // them too.
    std::string trash_list() {
        const std::string list = dir + "/trash-list.txt";
        unix_shell("trash-list > " + sh_quoted(list) + " 2>&1");
        return read_text(list);
    }

    std::string dir, work, data;
    bool root = false;
    TslRemoveOptions options;
};

TEST_F(RecycleBinTest, EntriesGoToTheRecycleBinWhichIsTheHomeTrash) {
    const std::string outside = dir + "/outside";
    tsl_platform_mkdir(outside);
    write_text(outside + "/precious", "precious");
    write_text(work + "/plain.txt", "first");
    tsl_platform_mkdir(work + "/folder");
    write_text(work + "/folder/inner", "inner");
    ASSERT_EQ(0, unix_shell("ln -s " + sh_quoted(outside) + " " + sh_quoted(work + "/folder-link") + " && ln -s " +
                            sh_quoted(outside + "/precious") + " " + sh_quoted(work + "/file-link")));
    // Spaces and letters outside ASCII (two UTF-8 bytes each) must survive the conversion to wide
    // characters and the trash's own records. The table below keeps a pointer into this string, so
    // it has to outlive the table.
    const std::string odd = "a name with spaces \xC3\xBC \xCE\xA9mega.txt";
    write_text(work + "/" + odd, "odd");

    const struct {
        const char* name;
        TslEntryKind kind;
        // Text written to the same path after the move, or null for none. The first row thus
        // leaves a new plain.txt for the second row to move while the trash already holds one of
        // that name.
        const char* recreate;
    } cases[] = {
        {"plain.txt", TslEntryKind::file, "second"},
        {"plain.txt", TslEntryKind::file, nullptr},
        {"folder", TslEntryKind::directory, nullptr},
        {odd.c_str(), TslEntryKind::file, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work + "/" + c.name;
        // Taken afresh for each row: the second plain.txt is another file than the first, and the
        // first one's identity would not fit it.
        TslEntryIdentity id = identity(path);
        EXPECT_EQ(id.kind, c.kind);
        TslRemoveResult result = tsl_trash_move(path, id, options);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_FALSE(exists(path));
        if (c.recreate) write_text(path, c.recreate);
    }
    EXPECT_EQ(read_text(trash() + "/files/folder/inner"), "inner");
    // Wine's Recycle Bin moves a link's target in its place: links are left.
    for (const char* name : {"folder-link", "file-link"}) {
        SCOPED_TRACE(name);
        const std::string path = work + "/" + name;
        const TslEntryIdentity id = identity(path);
        EXPECT_EQ(id.kind, TslEntryKind::link);
        TslRemoveResult result = tsl_trash_move(path, id, options);
        EXPECT_EQ(result.status, TslRemoveStatus::refused);
        EXPECT_EQ(result.error, path + " is a link, and wine's Recycle Bin would take its target instead; it is left");
        EXPECT_EQ(0, unix_shell("test -L " + sh_quoted(path)));
    }
    EXPECT_EQ(read_text(outside + "/precious"), "precious") << "the links' targets stay";
    EXPECT_EQ(read_text(trash() + "/files/" + odd), "odd");
    // The second plain.txt did not take the first one's place.
    const std::string both = dir + "/both.txt";
    // The name under which the second file is stored is not laid down here, so the pattern gathers
    // both. The echo ends each text with a newline, and sorting makes the result independent of
    // the names.
    ASSERT_EQ(0, unix_shell("cd " + sh_quoted(trash() + "/files") +
                            " && for f in plain.txt*; do cat \"$f\"; echo; done | sort > " + sh_quoted(both)));
    EXPECT_EQ(read_text(both), "first\nsecond\n") << "the second plain.txt did not take the first one's place";

    const std::string listed = trash_list();
    for (const std::string& name : {std::string("plain.txt"), std::string("folder"), odd}) {
        // The space before and the newline after make the whole path match: a line for folder-link
        // would not pass for folder.
        EXPECT_NE(listed.find(" " + work + "/" + name + "\n"), std::string::npos)
            << name << " not in trash-list's output:\n"
            << listed;
    }
}

TEST_F(RecycleBinTest, AnEntryThatChangedSinceTheScanIsRefused) {
    const std::string path = work + "/replaced";
    write_text(path, "old");
    const TslEntryIdentity id = identity(path);
    // The new file is made while the old one still exists and then renamed over it, so the two
    // cannot share an inode number. Writing into the old file would have kept its identity.
    ASSERT_EQ(0, unix_shell("cd " + sh_quoted(work) + " && echo new > replaced.new && mv replaced.new replaced"));
    // The first round tries the trash, the second deleting for good. A refusal leaves the file in
    // place, so both meet the same replacement.
    for (int for_good = 0; for_good < 2; ++for_good) {
        TslRemoveResult result = for_good ? tsl_delete_for_good(path, id) : tsl_trash_move(path, id, options);
        EXPECT_EQ(result.status, TslRemoveStatus::refused);
        EXPECT_EQ(result.error, path + " is no longer what the scan saw: it was replaced since the scan");
    }
    EXPECT_EQ(read_text(path), "new\n");
    write_text(work + "/gone", "x");
    const TslEntryIdentity gone = identity(work + "/gone");
    ASSERT_EQ(0, unix_shell("rm " + sh_quoted(work + "/gone")));
    EXPECT_EQ(tsl_trash_move(work + "/gone", gone, options).error, work + "/gone is gone since the scan");
}

TEST_F(RecycleBinTest, AnotherFileSystemHasNoRecycleBin) {
    if (!root) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string top = dir + "/mnt";
    tsl_platform_mkdir(top);
    ASSERT_EQ(0, unix_shell("mount -t tmpfs -o size=16m tmpfs " + sh_quoted(top)));
    // Its destructor runs on every way out of the test, a failed assertion included, and before
    // TearDown, whose rm would otherwise descend into the mount. The -l detaches the mount even
    // while something still uses it.
    struct Unmount {
        std::string top;
        ~Unmount() { unix_shell("umount -l " + sh_quoted(top)); }
    } unmount{top};
    tsl_platform_mkdir(top + "/mounted-folder");
    write_text(top + "/mounted-folder/file", "big");
    write_text(top + "/file", "big");
    for (const char* name : {"file", "mounted-folder"}) {
        SCOPED_TRACE(name);
        const std::string path = top + "/" + name;
        TslRemoveResult result = tsl_trash_move(path, identity(path), options);
        EXPECT_EQ(result.status, TslRemoveStatus::no_trash);
        // Searching backwards from position 0 can match only at the start, so 0 means the message
        // begins with these words; whatever follows is left open.
        EXPECT_EQ(result.error.rfind(
                      "there is no usable trash on the file system of " + path + " (mounted at " + top + ")", 0),
                  0u)
            << result.error;
        EXPECT_TRUE(exists(path)) << "neither deleted nor copied";
        EXPECT_EQ(trash_list().find(" " + path + "\n"), std::string::npos);
    }
    // Deleting for good is what is left, and works there.
    TslRemoveResult deleted = tsl_delete_for_good(top + "/mounted-folder", identity(top + "/mounted-folder"));
    ASSERT_TRUE(deleted.ok()) << deleted.error;
    // The one file inside, and the folder itself, which counts among the folders.
    EXPECT_EQ(deleted.removed_files, 1u);
    EXPECT_EQ(deleted.removed_folders, 1u);
    EXPECT_FALSE(exists(top + "/mounted-folder"));

    // Read-only, it can be deleted from no more than it can be trashed.
    const TslEntryIdentity file = identity(top + "/file");
    // The file's identity was taken before this remount and still fits, so the expected status is
    // failed, from the deletion itself, rather than refused.
    ASSERT_EQ(0, unix_shell("mount -o remount,ro " + sh_quoted(top)));
    TslRemoveResult refused = tsl_delete_for_good(top + "/file", file);
    EXPECT_EQ(refused.status, TslRemoveStatus::failed);
    EXPECT_EQ(refused.error.rfind("cannot delete " + top + "/file: ", 0), 0u) << refused.error;
    EXPECT_GT(refused.error.size(), ("cannot delete " + top + "/file: ").size()) << "with the system's reason";
    EXPECT_EQ(read_text(top + "/file"), "big");

    // A mount point itself is not removed, nor entered from above.
    TslRemoveResult mount_point = tsl_delete_for_good(top, identity(top));
    EXPECT_EQ(mount_point.status, TslRemoveStatus::refused);
    EXPECT_EQ(mount_point.error, top + " is a mount point; it is not removed");
    write_text(dir + "/beside", "x");
    TslRemoveResult above = tsl_delete_for_good(dir, identity(dir));
    // Failed and not refused: dir is still what its identity says, so the deletion begins, and
    // only the mount inside it stops it from finishing.
    EXPECT_EQ(above.status, TslRemoveStatus::failed);
    EXPECT_NE(above.error.find("the first failure: " + top + ": a mount point; not entered"), std::string::npos)
        << above.error;
    EXPECT_EQ(read_text(top + "/file"), "big");
}

// Wine opens the target of a link in its place, so a link cannot be
// deleted as itself there: it is left, and its target with it.
TEST_F(RecycleBinTest, DeletingForGoodNeverTouchesALinksTarget) {
    const std::string outside = dir + "/outside";
    tsl_platform_mkdir(outside);
    write_text(outside + "/precious", "precious");
    const std::string folder = work + "/folder";
    // Builds a/one, a/b/two and two links: a/out to a folder and a/b/file-link to a file. Having
    // no write permission, two appears to Win32 as a read-only file.
    ASSERT_EQ(0,
              unix_shell("mkdir -p " + sh_quoted(folder + "/a/b") + " && cd " + sh_quoted(folder) +
                         " && echo 1 > a/one && echo 2 > a/b/two && chmod 0444 a/b/two && ln -s " + sh_quoted(outside) +
                         " a/out && ln -s " + sh_quoted(outside + "/precious") + " a/b/file-link"));
    TslRemoveResult result = tsl_delete_for_good(folder, identity(folder));
    EXPECT_EQ(result.status, TslRemoveStatus::failed);
    EXPECT_EQ(result.removed_files, 2u) << "one and the read-only two";
    EXPECT_EQ(result.left_files, 2u) << "the two links";
    // A folder can go only once it is empty: file-link holds b, b and out hold a, and a holds the
    // folder, so all three stay.
    EXPECT_EQ(result.removed_folders, 0u);
    EXPECT_EQ(result.left_folders, 3u) << "b, a and the folder";
    EXPECT_NE(result.error.find("a link, which wine cannot delete without its target; left"), std::string::npos)
        << result.error;
    EXPECT_FALSE(exists(folder + "/a/one"));
    EXPECT_FALSE(exists(folder + "/a/b/two"));
    EXPECT_EQ(0, unix_shell("test -L " + sh_quoted(folder + "/a/out") + " && test -L " +
                            sh_quoted(folder + "/a/b/file-link")));
    EXPECT_EQ(read_text(outside + "/precious"), "precious");

    ASSERT_EQ(0, unix_shell("ln -s " + sh_quoted(outside) + " " + sh_quoted(work + "/link")));
    const TslEntryIdentity link = identity(work + "/link");
    ASSERT_EQ(link.kind, TslEntryKind::link);
    TslRemoveResult top = tsl_delete_for_good(work + "/link", link);
    // Picked directly, a link is refused before anything is done; met inside a folder, as above,
    // it makes the deletion fail part-way.
    EXPECT_EQ(top.status, TslRemoveStatus::refused);
    EXPECT_EQ(top.error, work + "/link is a link, which wine cannot delete without its target; it is left");
    EXPECT_EQ(0, unix_shell("test -L " + sh_quoted(work + "/link")));
    EXPECT_EQ(read_text(outside + "/precious"), "precious");
}

TEST_F(RecycleBinTest, AFolderWrittenToWhileItIsDeleted) {
    const std::string folder = work + "/busy";
    ASSERT_EQ(0, unix_shell("mkdir -p " + sh_quoted(folder) + " && cd " + sh_quoted(folder) +
                            " && for i in $(seq 1 100); do echo $i > f$i; done"));
    const TslEntryIdentity id = identity(folder);
    // Counts the files the writer really created, not its attempts; atomic because two threads
    // share it.
    std::atomic<int> written{0};
    std::atomic<bool> started{false};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            // The x mode only creates, never opens an existing file, and creation fails once the
            // folder is gone, so each success is one new file.
            if (std::FILE* out = tsl_platform_fopen(folder + "/w" + std::to_string(i), "wx")) {
                std::fclose(out);
                ++written;
            }
            // Releases the deletion after 11 attempts, leaving up to 289 to run against it.
            if (i == 10) started = true;
        }
        started = true;
    });
    while (!started) std::this_thread::yield();
    TslRemoveResult first = tsl_delete_for_good(folder, id);
    // Joining first makes the count final and ensures that nothing writes during the second
    // deletion, which therefore has to succeed.
    writer.join();
    uint64_t removed = first.removed_files;
    // Both outcomes are allowed, depending on timing: the folder went in one call, or a file that
    // arrived late kept it and the message says what was left.
    if (!first.ok()) {
        EXPECT_NE(first.error.find("; left "), std::string::npos) << first.error;
        TslRemoveResult second = tsl_delete_for_good(folder, identity(folder));
        ASSERT_TRUE(second.ok()) << second.error;
        removed += second.removed_files;
    }
    EXPECT_FALSE(exists(folder));
    // For example, with 40 files written, a first call that removes 120 must be followed by one
    // that removes 20, for 140 in all.
    EXPECT_EQ(removed, 100u + static_cast<uint64_t>(written.load())) << "every file was counted once";
}

}  // namespace
