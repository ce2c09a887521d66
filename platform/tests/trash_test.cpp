// Moving to the trash and deleting for good, natively: entries land where
// the freedesktop.org Trash layout puts them and Debian's trash-cli
// lists and restores them; a replaced entry is refused; links go as
// themselves; deleting a folder never leaves it through a link or a mount
// point and says what it left. Every test works in a folder of its own
// under TMPDIR with a home and XDG data folder of its own there, so the
// user's trash is never touched.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/trash.h"
#include "tests/support/scoped_env.h"

namespace {

// ---------------------------------------------------------------- fixture

std::string read_text(const std::string& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty one, so a
    // missing file shows up as a failed comparison and not as an error of its own.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An existing file is truncated and written in place, which keeps its inode. A test that needs a
// replaced entry has to make a new file and rename it over the old one.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// lstat looks at the name itself, so a link whose target is gone still exists here. Any other
// failure of lstat also counts as absent.
bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The standard output of a shell command line (trash-cli's programs).
std::string output_of(const std::string& command) {
    // When the pipe cannot be opened the text stays empty, and the command's exit status is
    // dropped. Callers add 2>&1 so that what a failing program says lands in the text and can be
    // shown.
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// Makes one word for the shell. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Both programs must be found, since the test that asks first lists the trash and then restores
// from it. The shell's own status is 0 only if both lookups succeed.
bool have_trash_cli() {
    return system("command -v trash-list >/dev/null 2>&1 && command -v trash-restore >/dev/null 2>&1") == 0;
}

// Gives a test its own folder with a home and a work folder below it, and points the environment
// at that home before the trash's data folder is worked out. The test bodies put their entries in
// work and pass options to the moves.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        static int count = 0;
        // The process number keeps runs side by side apart, and the counter keeps apart the tests
        // of one process. An empty TMPDIR is taken as unset. The mkdir below fails on a folder
        // that is already there, so a test never starts on leftovers.
        dir = std::string(base != nullptr && *base ? base : "/tmp") + "/tsl-trash-" + std::to_string(getpid()) + "-" +
              std::to_string(++count);
        ASSERT_EQ(0, mkdir(dir.c_str(), 0700)) << dir;
        home = dir + "/home";
        // This is only a path so far: neither .local nor share is made here. The first move into
        // the trash therefore has to make the whole chain of folders.
        data = home + "/.local/share";
        work = dir + "/work";
        ASSERT_EQ(0, mkdir(home.c_str(), 0700));
        ASSERT_EQ(0, mkdir(work.c_str(), 0700));
        // Both variables must be set before tsl_trash_data_home reads them below. They are held by
        // members, not locals, so that they outlive SetUp and last through the test body.
        xdg.reset(new tsltest::ScopedEnv("XDG_DATA_HOME", data.c_str()));
        home_env.reset(new tsltest::ScopedEnv("HOME", home.c_str()));
        options.data_home = tsl_trash_data_home();
        // A failed assertion in SetUp keeps the test body from running, so no test moves anything
        // while the data home is not the one made up for it.
        ASSERT_EQ(options.data_home, data);
    }

    // Runs after the test body has ended, so a TmpfsMount local to the body is already unmounted
    // and the removal below does not walk into it.
    void TearDown() override {
        // Whatever a test left read-only is made writable again so the
        // runner can remove the folder.
        system(("chmod -R u+rwx " + shell_quoted(dir) + " 2>/dev/null").c_str());
        system(("rm -rf " + shell_quoted(dir)).c_str());
    }

    // Takes the identity that stands for what the scan saw, so a test must call it before it
    // changes the entry. The check is an EXPECT because a function that returns a value cannot use
    // ASSERT; after a failure the test goes on with whatever id holds.
    TslEntryIdentity identity(const std::string& path) {
        TslEntryIdentity id;
        EXPECT_TRUE(tsl_entry_identity(path, &id)) << path;
        return id;
    }

    std::string trash() const { return data + "/Trash"; }

    // trash-list's lines for the trash of this test's data home.
    std::string trash_list() { return output_of("trash-list 2>&1"); }

    // The root of the test's own tree, the home in it, the XDG data folder below that home, and
    // the folder where the entries to be removed are made.
    std::string dir, home, data, work;
    std::unique_ptr<tsltest::ScopedEnv> xdg, home_env;
    // Holds the data home found in SetUp; every tsl_trash_move of the fixture's tests gets it,
    // while tsl_delete_for_good takes no options.
    TslRemoveOptions options;
};

// Used with regex_match, so the whole file has to be these three lines, in this order, each ended
// by a newline. The path is captured as it stands, still percent-encoded.
const std::regex kInfoPattern(
    "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n");

// The Path and DeletionDate of a .trashinfo file; false when it is not one.
bool read_info(const std::string& file, std::string* path, std::string* date) {
    // The match keeps iterators into the text it was made from, so text must be a named variable
    // that lives until both parts are copied out. On a mismatch the outputs are left as they were.
    std::smatch match;
    const std::string text = read_text(file);
    if (!std::regex_match(text, match, kInfoPattern)) return false;
    *path = match[1];
    *date = match[2];
    return true;
}

// Runs work on a thread of its own that has given up root's right to
// ignore permissions (capabilities are per thread), so that a read-only
// folder is read-only for it too.
void as_plain_user(const std::function<void()>& work) {
    // The thread is joined before the function returns, so the work may capture the caller's
    // locals by reference. The calling thread keeps its rights and can check and clean up
    // afterwards.
    std::thread([&] {
        // Another user has no such right to give up, and the work runs as it is.
        if (geteuid() == 0) {
            // A process number of 0 means the calling thread. Version 3 splits the 64 capability
            // bits over two structures of 32 bits, hence the array of two below.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct caps[2] = {};
            ASSERT_EQ(0, syscall(SYS_capget, &header, caps));
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
                // The index picks the 32-bit word and the remainder the bit in it:
                // CAP_DAC_OVERRIDE is 1, so bit 1 of caps[0] is cleared. Only the effective set
                // changes, which is the one the kernel checks permissions against.
                caps[cap / 32].effective &= ~(1u << (cap % 32));
            }
            ASSERT_EQ(0, syscall(SYS_capset, &header, caps));
        }
        // A failed ASSERT above returns from the lambda, so the work never runs with root's rights
        // still in force.
        work();
    }).join();
}

// A tmpfs mounted inside the test's folder for the length of a test, and
// unmounted whatever happens.
class TmpfsMount {
public:
    // The result of mkdir is not looked at because the folder may be there already: a test that
    // mounts at the same path row after row finds the one from the row before.
    explicit TmpfsMount(const std::string& path) : path_(path) {
        mkdir(path.c_str(), 0755);
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=16m,mode=0755") == 0;
    }
    // A lazy unmount takes the file system out of the tree at once, even if something still holds
    // it open, so the path is free for the next mount and for TearDown.
    ~TmpfsMount() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool mounted() const { return mounted_; }
    // Changes the mount in place, so the files written before stay readable. A test has to prepare
    // its entries first.
    bool make_read_only() { return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string path_;
    bool mounted_ = false;
};

// ---------------------------------------------------------------- pure parts

TEST(TrashInfoPath, PercentEncoding) {
    // Letters, digits, the slash and the marks - . _ ~ stand for themselves; any other byte
    // becomes a percent sign and two capital hex digits. A letter of two bytes gives two groups,
    // so \xC3\xBC becomes %C3%BC, and the percent sign is encoded too so that decoding is
    // unambiguous.
    const struct {
        const char* path;
        const char* encoded;
    } cases[] = {
        {"/home/me/plain.txt", "/home/me/plain.txt"},
        {"/a b/c", "/a%20b/c"},
        {"/x%y", "/x%25y"},
        {"/~a-b_c.d", "/~a-b_c.d"},
        {"/#?&=+;,", "/%23%3F%26%3D%2B%3B%2C"},
        {"/\xC3\xBC\xCE\xA9", "/%C3%BC%CE%A9"},
        {"/line\nbreak", "/line%0Abreak"},
        {"rel/ative", "rel/ative"},
    };
    for (const auto& c : cases) EXPECT_EQ(tsl_trash_percent_encode(c.path), c.encoded) << c.path;
}

TEST(TrashDataHome, FromTheEnvironment) {
    // An absolute XDG_DATA_HOME wins; unset, empty or relative, it gives way to .local/share below
    // HOME. A null xdg stands for the unset variable.
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/x/data", "/h", "/x/data"},
        {nullptr, "/h", "/h/.local/share"},
        {"", "/h", "/h/.local/share"},
        {"relative/data", "/h", "/h/.local/share"},  // the base directory rules ignore a relative path
    };
    for (const auto& c : cases) {
        tsltest::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        tsltest::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(tsl_trash_data_home(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

// The four counts differ in number on purpose, so the text shows both the singular and the plural
// for files and for folders. The first failure is passed on word for word at the end.
TEST(RemoveText, PartWay) {
    TslRemoveResult counts;
    counts.removed_files = 3;
    counts.removed_folders = 1;
    counts.left_files = 1;
    counts.left_folders = 2;
    EXPECT_EQ(
        tsl_remove_partial_text("/d", counts, "/d/x: Permission denied"),
        "deleted 3 files and 1 folder of /d; left 1 file and 2 folders; the first failure: /d/x: Permission denied");
}

// ---------------------------------------------------------------- the home trash

TEST_F(TrashTest, EntriesGoToTheHomeTrashAndTrashCliSeesThem) {
    // The target lies outside the work folder, so a move that followed the link would be seen by
    // this file changing or going away.
    const std::string outside = dir + "/outside.txt";
    write_text(outside, "the link's target");
    write_text(work + "/plain.txt", "first");
    ASSERT_EQ(0, mkdir((work + "/folder").c_str(), 0755));
    ASSERT_EQ(0, mkdir((work + "/folder/inner").c_str(), 0755));
    write_text(work + "/folder/inner/a", "a");
    ASSERT_EQ(0, symlink(outside.c_str(), (work + "/link").c_str()));
    // Spaces, letters of two bytes and a percent sign all need encoding in the info file, which
    // trash-cli then has to decode. A hex escape runs on over hex digits, so a letter from a to f
    // right after \xA9 would be swallowed by it; the m is not one.
    const std::string odd = "a name with spaces \xC3\xBC \xCE\xA9mega%.txt";
    write_text(work + "/" + odd, "odd");

    // A second file of the same name, trashed after the first, is kept beside it.
    const struct {
        const char* name;
        const char* trashed;
        TslEntryKind kind;
        const char* recreate;  // made again after the move, for the next row
    } cases[] = {
        {"plain.txt", "plain.txt", TslEntryKind::file, "second"},
        {"plain.txt", "plain.txt.2", TslEntryKind::file, nullptr},
        {"folder", "folder", TslEntryKind::directory, nullptr},
        {"link", "link", TslEntryKind::link, nullptr},
        {odd.c_str(), odd.c_str(), TslEntryKind::file, nullptr},
    };
    // The rows depend on their order: the first makes plain.txt again with other contents, and the
    // second trashes that file and finds the name taken, so it gets plain.txt.2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work + "/" + c.name;
        // The kind is checked before the move: the link has to be seen as a link and not as the
        // file it points to.
        TslEntryIdentity id = identity(path);
        EXPECT_EQ(id.kind, c.kind);
        TslRemoveResult result = tsl_trash_move(path, id, options);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.trashed_as, trash() + "/files/" + c.trashed);
        EXPECT_FALSE(exists(path));
        EXPECT_TRUE(exists(result.trashed_as));
        std::string info_path, date;
        ASSERT_TRUE(read_info(trash() + "/info/" + c.trashed + ".trashinfo", &info_path, &date));
        // In the home trash the info file holds the absolute path, which is what lets the entry go
        // back to its place. The .2 is part of the name in the trash only; the path still ends in
        // plain.txt.
        EXPECT_EQ(info_path, tsl_trash_percent_encode(path));
        if (c.recreate) write_text(path, c.recreate);
    }
    EXPECT_EQ(read_text(outside), "the link's target") << "the link's target stays";
    EXPECT_EQ(read_text(trash() + "/files/plain.txt"), "first");
    EXPECT_EQ(read_text(trash() + "/files/plain.txt.2"), "second");
    EXPECT_EQ(read_text(trash() + "/files/folder/inner/a"), "a");

    // The checks above have run by now and their failures still count; skipping leaves out only
    // the part that needs the programs.
    if (!have_trash_cli()) GTEST_SKIP() << "trash-cli is not installed";
    const std::string listed = trash_list();
    for (const std::string& name : {std::string("plain.txt"), std::string("folder"), std::string("link"), odd}) {
        // Looks for a whole line of date, time and path. The path is data and not a pattern, so a
        // backslash is put before each of its special characters: plain.txt becomes plain\.txt,
        // and the dot matches only a dot.
        const std::regex line("(^|\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d " +
                              std::regex_replace(work + "/" + name, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                              "(\n|$)");
        EXPECT_TRUE(std::regex_search(listed, line)) << name << " not in trash-list's output:\n" << listed;
    }
    // trash-restore puts the odd name back where it was, as it was.
    output_of("cd " + shell_quoted(work) + " && echo 0 | trash-restore " + shell_quoted(work + "/" + odd) + " 2>&1");
    // The 0 sent to trash-restore picks the first entry it offers, and just one was trashed under
    // this path.
    EXPECT_EQ(read_text(work + "/" + odd), "odd");
    // A restore has to take away both halves, the file and its info; one left behind would be an
    // orphan.
    EXPECT_FALSE(exists(trash() + "/files/" + odd));
    EXPECT_FALSE(exists(trash() + "/info/" + odd + ".trashinfo"));
}

TEST_F(TrashTest, ANameTooLongForTheInfoFileIsCutInTheTrashOnly) {
    // A name may have 255 bytes on the usual Linux file systems. With the 10 of .trashinfo this
    // one would need 260, so the name in the trash is cut to 245, which makes 255 exactly.
    const std::string name = std::string(250, 'n');
    write_text(work + "/" + name, "long");
    TslRemoveResult result = tsl_trash_move(work + "/" + name, identity(work + "/" + name), options);
    ASSERT_TRUE(result.ok()) << result.error;
    const std::string kept = name.substr(0, 245);
    EXPECT_EQ(result.trashed_as, trash() + "/files/" + kept);
    std::string info_path, date;
    ASSERT_TRUE(read_info(trash() + "/info/" + kept + ".trashinfo", &info_path, &date));
    EXPECT_EQ(info_path, work + "/" + name) << "the whole name is restored";
}

TEST_F(TrashTest, AnExistingInfoOrFileIsNeverOverwritten) {
    // Sets up one half of an entry for each of the first two names. For x the info file is taken,
    // so that name is passed over; for x.2 the info file can be made but the file is already
    // there, so the info is taken back; x.3 is free in both places.
    ASSERT_EQ(0,
              system(("mkdir -p " + shell_quoted(trash() + "/files") + " " + shell_quoted(trash() + "/info")).c_str()));
    write_text(trash() + "/info/x.trashinfo", "someone else's");
    write_text(trash() + "/files/x.2", "an orphan");
    write_text(work + "/x", "mine");
    TslRemoveResult result = tsl_trash_move(work + "/x", identity(work + "/x"), options);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.trashed_as, trash() + "/files/x.3");
    EXPECT_EQ(read_text(trash() + "/info/x.trashinfo"), "someone else's");
    EXPECT_EQ(read_text(trash() + "/files/x.2"), "an orphan");
    EXPECT_FALSE(exists(trash() + "/info/x.2.trashinfo")) << "a try's info file is taken back";
    EXPECT_EQ(read_text(trash() + "/files/x.3"), "mine");
}

TEST_F(TrashTest, TheWholePathNamesTheEntryItself) {
    ASSERT_EQ(0, mkdir((work + "/sub").c_str(), 0755));
    write_text(work + "/x", "x");
    ASSERT_EQ(0, symlink((work + "/x").c_str(), (work + "/sub/link").c_str()));
    // The temporary folder may itself be reached through a link, so the expected paths start from
    // its resolved form. With a null buffer realpath allocates the result, which has to go back
    // through free.
    char* real = realpath(work.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string base = real;
    std::free(real);
    // The folder part is resolved, the last name is not: sub/.. falls away, while sub/link keeps
    // its own name and does not turn into x. A slash at the end is dropped.
    EXPECT_EQ(tsl_trash_full_path(work + "/sub/../x"), base + "/x");
    EXPECT_EQ(tsl_trash_full_path(work + "/sub/link"), base + "/sub/link") << "a link by its own name";
    EXPECT_EQ(tsl_trash_full_path(work + "/sub/"), base + "/sub");
    EXPECT_EQ(tsl_trash_full_path("/"), "/") << "no entry of a folder: as it was given";
}

// ---------------------------------------------------------------- refusals

using Remove = std::function<TslRemoveResult(const std::string&, const TslEntryIdentity&)>;

// Both ways of removing go through the same table, so they have to refuse the same changes with
// the same status and the same words.
TEST_F(TrashTest, AnEntryThatChangedSinceTheScanIsRefused) {
    const Remove to_trash = [this](const std::string& path, const TslEntryIdentity& id) {
        return tsl_trash_move(path, id, options);
    };
    const Remove for_good = [](const std::string& path, const TslEntryIdentity& id) {
        return tsl_delete_for_good(path, id);
    };
    // The name doubles as the file's name, so the commands must use it too, quoted where it has
    // spaces. The replaced row writes the new file while the old one still exists and then renames
    // it: two files that exist at once cannot share an inode, whereas one made after a deletion
    // may get the old number back.
    const struct {
        const char* name;
        const char* change;  // a shell command run in the work folder after the identity is taken
        const char* reason;
    } cases[] = {
        {"replaced", "echo new > replaced.new && mv replaced.new replaced",
         "is no longer what the scan saw: it was replaced since the scan"},
        {"became a folder", "rm 'became a folder' && mkdir 'became a folder'",
         "is no longer what the scan saw: it was a file and is now a folder"},
        {"became a link", "rm 'became a link' && ln -s /etc/hostname 'became a link'",
         "is no longer what the scan saw: it was a file and is now a link"},
        {"gone", "rm gone", "is gone since the scan"},
    };
    for (const Remove& remove : {to_trash, for_good}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = work + "/" + c.name;
            write_text(path, "old");
            // Taken between writing the old file and running the change, in the place of the scan.
            TslEntryIdentity id = identity(path);
            ASSERT_EQ(0, system(("cd " + shell_quoted(work) + " && " + c.change).c_str()));
            TslRemoveResult result = remove(path, id);
            EXPECT_EQ(result.status, TslRemoveStatus::refused);
            EXPECT_EQ(result.error, path + " " + c.reason);
            if (std::string(c.name) != "gone") {
                EXPECT_TRUE(exists(path)) << "the new entry is left alone";
            }
            // Clears the name for the second way of removing, which writes the same file again. By
            // now the entry may be a folder, hence the recursive removal.
            system(("rm -rf " + shell_quoted(path)).c_str());
        }
    }
    EXPECT_FALSE(exists(trash() + "/files/replaced"));
    // One row left a link to this file, so it must not have been deleted or emptied through the
    // link. A missing file would read as empty too, so the check needs a host that has one with
    // some text.
    EXPECT_EQ(read_text("/etc/hostname").empty(), false);
}

TEST_F(TrashTest, AReadOnlyFolderGivesAClearError) {
    const std::string locked = work + "/locked";
    ASSERT_EQ(0, mkdir(locked.c_str(), 0755));
    write_text(locked + "/kept", "kept");
    ASSERT_EQ(0, mkdir((locked + "/sub").c_str(), 0755));
    write_text(locked + "/sub/kept", "kept");
    const TslEntryIdentity file = identity(locked + "/kept");
    const TslEntryIdentity sub = identity(locked + "/sub");
    // Without the right to write, no name in the folder can be removed or moved out, though its
    // files can still be read. The mode does not reach down: sub keeps 0755, so what is inside it
    // can still be deleted.
    ASSERT_EQ(0, chmod(locked.c_str(), 0555));
    // The data home is made first, as it would be by an earlier trashing.
    ASSERT_EQ(0,
              system(("mkdir -p " + shell_quoted(trash() + "/files") + " " + shell_quoted(trash() + "/info")).c_str()));
    as_plain_user([&] {
        TslRemoveResult trashed = tsl_trash_move(locked + "/kept", file, options);
        EXPECT_EQ(trashed.status, TslRemoveStatus::failed);
        EXPECT_EQ(trashed.error, "cannot move " + locked + "/kept to the trash: Permission denied");
        // The trash is there, so the failed move comes from the locked folder and not from a
        // missing trash.
        EXPECT_EQ(0, ::access(trash().c_str(), F_OK));
        TslRemoveResult deleted = tsl_delete_for_good(locked + "/kept", file);
        EXPECT_EQ(deleted.status, TslRemoveStatus::failed);
        EXPECT_EQ(deleted.error, "cannot delete " + locked + "/kept: Permission denied");
        // Nothing was removed, so the error is the short one about the entry alone, and that entry
        // is counted as left.
        EXPECT_EQ(deleted.left_files, 1u);
        // A folder whose own folder is read-only: everything in it goes,
        // the folder itself is left, and the words say so.
        TslRemoveResult folder = tsl_delete_for_good(locked + "/sub", sub);
        // Here something was removed before the failure, so the error takes the longer form with
        // the counts: the file in sub is gone and sub itself is the one folder left.
        EXPECT_EQ(folder.status, TslRemoveStatus::failed);
        EXPECT_EQ(folder.error, "deleted 1 file and 0 folders of " + locked +
                                    "/sub; left 0 files and 1 folder; "
                                    "the first failure: " +
                                    locked + "/sub: Permission denied");
    });
    EXPECT_EQ(read_text(locked + "/kept"), "kept");
    EXPECT_TRUE(exists(locked + "/sub"));
    EXPECT_FALSE(exists(locked + "/sub/kept"));
    EXPECT_FALSE(exists(trash() + "/info/kept.trashinfo")) << "the info file of a failed move is taken back";
}

// ---------------------------------------------------------------- other file systems

TEST_F(TrashTest, AnotherFileSystemUsesItsOwnTrashOrNone) {
    // The tests that mount are skipped for other users. Root without the right to mount, as in
    // some containers, gets past this and fails at the assertion on mounted().
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string uid = std::to_string(geteuid());
    // UID in the texts is replaced by the real number, so for root .Trash-UID becomes .Trash-0. A
    // sticky .Trash that is a real folder is used; any other .Trash is passed over for .Trash-UID.
    // If that name is taken by a file or a link, no trash is usable.
    const struct {
        const char* name;
        const char* prepare;  // a shell command run at the top of the fresh mount
        const char* trash;    // the trash folder below the top; null: none is usable
    } cases[] = {
        {"no trash yet", "true", ".Trash-UID"},
        {"a sticky .Trash", "mkdir .Trash && chmod 1777 .Trash", ".Trash/UID"},
        {"a .Trash that is not sticky", "mkdir .Trash && chmod 0777 .Trash", ".Trash-UID"},
        {"a .Trash that is a link", "mkdir elsewhere && chmod 1777 elsewhere && ln -s elsewhere .Trash", ".Trash-UID"},
        {"a .Trash-UID that is a file", "echo x > .Trash-UID", nullptr},
        {"a .Trash-UID that is a link", "mkdir mine && ln -s mine .Trash-UID", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string top = dir + "/mnt";
        // Lives for one row, so each row starts on an empty file system at the same path.
        TmpfsMount mount(top);
        ASSERT_TRUE(mount.mounted()) << "mount -t tmpfs failed";
        std::string prepare = std::regex_replace(c.prepare, std::regex("UID"), uid);
        ASSERT_EQ(0, system(("cd " + shell_quoted(top) + " && " + prepare).c_str()));
        const std::string path = top + "/big file";
        write_text(path, "big");
        TslRemoveResult result = tsl_trash_move(path, identity(path), options);
        if (c.trash) {
            const std::string folder = top + "/" + std::regex_replace(c.trash, std::regex("UID"), uid);
            ASSERT_TRUE(result.ok()) << result.error;
            EXPECT_EQ(result.trashed_as, folder + "/files/big file");
            std::string info_path, date;
            ASSERT_TRUE(read_info(folder + "/info/big file.trashinfo", &info_path, &date));
            EXPECT_EQ(info_path, "big%20file") << "relative to the top of its file system";
            EXPECT_FALSE(exists(trash() + "/files/big file")) << "never copied into the home trash";
            // The info file holds a relative path, so finding the absolute one in the list shows
            // that trash-cli puts the top of the file system before it.
            if (have_trash_cli() && std::string(c.trash) == ".Trash-UID") {
                EXPECT_NE(trash_list().find(" " + path), std::string::npos) << trash_list();
            }
        } else {
            EXPECT_EQ(result.status, TslRemoveStatus::no_trash);
            // Searching backwards from position 0 can match only at the start, so this checks the
            // beginning of the message. The cause after the colon differs between the rows and is
            // left open.
            EXPECT_EQ(result.error.rfind(
                          "there is no usable trash on the file system of " + path + " (mounted at " + top + "): ", 0),
                      0u)
                << result.error;
            EXPECT_EQ(read_text(path), "big") << "nothing was touched";
            EXPECT_FALSE(exists(trash() + "/files/big file"));
            // Deleting for good needs no trash, so it still works where the move found none.
            TslRemoveResult deleted = tsl_delete_for_good(path, identity(path));
            EXPECT_TRUE(deleted.ok()) << deleted.error;
            EXPECT_FALSE(exists(path));
        }
    }
}

TEST_F(TrashTest, AReadOnlyFileSystemHasNoTrashAndCannotBeDeletedFrom) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string top = dir + "/mnt";
    TmpfsMount mount(top);
    ASSERT_TRUE(mount.mounted());
    write_text(top + "/file", "kept");
    // Taken while the file system is still writable; the remount does not change the entry, so
    // what fails below is the write and not the identity check.
    const TslEntryIdentity id = identity(top + "/file");
    ASSERT_TRUE(mount.make_read_only());
    TslRemoveResult trashed = tsl_trash_move(top + "/file", id, options);
    EXPECT_EQ(trashed.status, TslRemoveStatus::no_trash);
    // The error names the folder that was to be made at the top of the file system and the reason
    // it could not be, so the home trash is not used in its place.
    EXPECT_NE(trashed.error.find(".Trash-" + std::to_string(geteuid()) + ": Read-only file system"), std::string::npos)
        << trashed.error;
    TslRemoveResult deleted = tsl_delete_for_good(top + "/file", id);
    EXPECT_EQ(deleted.status, TslRemoveStatus::failed);
    EXPECT_EQ(deleted.error, "cannot delete " + top + "/file: Read-only file system");
    EXPECT_EQ(read_text(top + "/file"), "kept");
}

TEST_F(TrashTest, AMountPointIsNotRemoved) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string top = work + "/mnt";
    TmpfsMount mount(top);
    ASSERT_TRUE(mount.mounted());
    write_text(top + "/file", "kept");
    // Taken after the mount, so it describes the root of the mounted file system and matches what
    // the removal finds. The refusal then comes from the check for a mount point and not from a
    // changed identity.
    const TslEntryIdentity id = identity(top);
    TslRemoveResult trashed = tsl_trash_move(top, id, options);
    EXPECT_EQ(trashed.status, TslRemoveStatus::refused);
    EXPECT_EQ(trashed.error, top + " is a mount point; it is not removed");
    TslRemoveResult deleted = tsl_delete_for_good(top, id);
    EXPECT_EQ(deleted.status, TslRemoveStatus::refused);
    EXPECT_EQ(read_text(top + "/file"), "kept");
}

// ---------------------------------------------------------------- deleting for good

TEST_F(TrashTest, DeletingForGoodRemovesLinksAsThemselves) {
    const std::string outside = dir + "/outside";
    ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
    write_text(outside + "/precious", "precious");
    // The folder holds a link to a folder outside it and one to a file.
    const std::string folder = work + "/folder";
    // Makes the folders a, b and c with a file in each, a link to the outside folder deep inside
    // and a link to the outside file at the top. With folder itself that is five entries that are
    // not folders and four that are.
    ASSERT_EQ(
        0, system(("mkdir -p " + shell_quoted(folder + "/a/b/c") + " && cd " + shell_quoted(folder) +
                   " && echo 1 > a/one && echo 2 > a/b/two && echo 3 > a/b/c/three && ln -s " + shell_quoted(outside) +
                   " a/b/out && ln -s " + shell_quoted(outside + "/precious") + " file-link")
                      .c_str()));
    ASSERT_EQ(0, symlink(outside.c_str(), (work + "/top-link").c_str()));

    TslRemoveResult link = tsl_delete_for_good(work + "/top-link", identity(work + "/top-link"));
    ASSERT_TRUE(link.ok()) << link.error;
    // A link counts as a file even when it points to a folder.
    EXPECT_EQ(link.removed_files, 1u);
    EXPECT_FALSE(exists(work + "/top-link"));

    TslRemoveResult result = tsl_delete_for_good(folder, identity(folder));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.removed_files, 5u) << "three files and two links";
    EXPECT_EQ(result.removed_folders, 4u) << "a, b, c and the folder";
    EXPECT_EQ(result.left_files + result.left_folders, 0u);
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(read_text(outside + "/precious"), "precious") << "no link was followed";
}

TEST_F(TrashTest, DeletingADeepChainForGood) {
    // Deeper than the descriptors the removal keeps open at once.
    std::string path = work + "/chain";
    ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    const std::string top = path;
    // Each level adds one folder and one file, so with the folder at the top there are 151 folders
    // and 150 files.
    for (int level = 0; level < 150; ++level) {
        path += "/d";
        ASSERT_EQ(0, mkdir(path.c_str(), 0755));
        write_text(path + "/f", "x");
    }
    TslRemoveResult result = tsl_delete_for_good(top, identity(top));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.removed_files, 150u);
    EXPECT_EQ(result.removed_folders, 151u);
    EXPECT_FALSE(exists(top));
}

TEST_F(TrashTest, AFailurePartWaySaysWhatWasRemovedAndWhatWasLeft) {
    const std::string folder = work + "/folder";
    // shut is locked last, since nothing could be made in it afterwards. inner below it stays
    // writable, so its file can go, but inner itself cannot, because its name is kept in shut.
    ASSERT_EQ(0, system(("mkdir -p " + shell_quoted(folder + "/open") + " " + shell_quoted(folder + "/shut/inner") +
                         " && cd " + shell_quoted(folder) +
                         " && echo 1 > open/one && echo 2 > top && echo 3 > shut/inner/three && " +
                         "echo 4 > shut/four && chmod 0555 shut")
                            .c_str()));
    const TslEntryIdentity id = identity(folder);
    as_plain_user([&] {
        TslRemoveResult result = tsl_delete_for_good(folder, id);
        EXPECT_EQ(result.status, TslRemoveStatus::failed);
        EXPECT_EQ(result.removed_files, 3u) << "one, top and three";
        EXPECT_EQ(result.removed_folders, 1u) << "open; inner cannot be removed from the read-only shut";
        EXPECT_EQ(result.left_files, 1u) << "four";
        EXPECT_EQ(result.left_folders, 3u) << "inner, shut and the folder";
        // The order in which a folder is read is not fixed, so the first failure may be about four
        // or about inner. The check therefore stops at the name shut/.
        EXPECT_NE(result.error.find("left 1 file and 3 folders; the first failure: " + folder + "/shut/"),
                  std::string::npos)
            << result.error;
        EXPECT_NE(result.error.find(": Permission denied"), std::string::npos) << result.error;
    });
    EXPECT_TRUE(exists(folder + "/shut/four"));
    EXPECT_TRUE(exists(folder + "/shut/inner"));
    EXPECT_FALSE(exists(folder + "/open"));
}

TEST_F(TrashTest, DeletingForGoodDoesNotCrossAMountPoint) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string folder = work + "/folder";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    write_text(folder + "/file", "x");
    // The constructor makes the folder mnt as well, so the tree has two folders, and the mount
    // hides whatever would be in the lower one.
    TmpfsMount mount(folder + "/mnt");
    ASSERT_TRUE(mount.mounted());
    write_text(folder + "/mnt/other device", "kept");
    TslRemoveResult result = tsl_delete_for_good(folder, identity(folder));
    EXPECT_EQ(result.status, TslRemoveStatus::failed);
    // The two folders left are mnt and the one that holds it. The file on the other file system is
    // not counted, because the removal does not look in there. A mount point below the entry is a
    // failure part way, while one given as the entry itself is refused before anything is removed.
    EXPECT_EQ(result.error, "deleted 1 file and 0 folders of " + folder + "; left 0 files and 2 folders; " +
                                "the first failure: " + folder + "/mnt: a mount point; not entered");
    EXPECT_EQ(read_text(folder + "/mnt/other device"), "kept");
}

TEST_F(TrashTest, AFolderWrittenToWhileItIsDeleted) {
    const std::string folder = work + "/busy";
    // Makes 200 files at the top and 200 in sub, the 400 of the sum at the end. Their names start
    // with f and g and the writer's with w, so the two never meet.
    ASSERT_EQ(0, system(("mkdir -p " + shell_quoted(folder + "/sub") + " && cd " + shell_quoted(folder) +
                         " && for i in $(seq 1 200); do echo $i > f$i; echo $i > sub/g$i; done")
                            .c_str()));
    write_text(work + "/sibling", "kept");
    const TslEntryIdentity id = identity(folder);
    // The writer adds files through descriptors of its own until the
    // folders are gone or it has written its share.
    std::atomic<int> written{0};
    // The main thread waits for this, so that the writer is at work when the deletion begins.
    std::atomic<bool> started{false};
    std::thread writer([&] {
        // The descriptors stay valid after the folders are deleted, but nothing can be created in
        // a deleted folder. openat then fails, and the file is not counted as written.
        const int top = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const int sub = open((folder + "/sub").c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 3000; ++i) {
            const std::string name = "w" + std::to_string(i);
            // Odd numbers go to sub and even ones to the top, so both folders change while they
            // are emptied. O_EXCL makes sure that a success is a new file and is counted once.
            const int fd = openat(i % 2 ? sub : top, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                close(fd);
                ++written;
            }
            if (i == 20) started = true;
        }
        started = true;
        close(top);
        close(sub);
    });
    while (!started) std::this_thread::yield();
    TslRemoveResult first = tsl_delete_for_good(folder, id);
    // The join has to come before the second deletion and before the count is read: after it no
    // new file can appear and the count is final.
    writer.join();
    uint64_t removed = first.removed_files;
    // Both outcomes are right, depending on how the threads fall: the deletion may outrun the
    // writer, or a late file may keep a folder from being removed.
    if (!first.ok()) {
        // What it left it says, and a second deletion takes the rest.
        EXPECT_EQ(first.status, TslRemoveStatus::failed);
        EXPECT_NE(first.error.find("; left "), std::string::npos) << first.error;
        EXPECT_GT(first.left_files + first.left_folders, 0u);
        TslRemoveResult second = tsl_delete_for_good(folder, identity(folder));
        ASSERT_TRUE(second.ok()) << second.error;
        removed += second.removed_files;
    }
    EXPECT_FALSE(exists(folder));
    // Holds however the files were split between the two deletions. If all 3000 of the writer's
    // files were made, the sum is 3400.
    EXPECT_EQ(removed, 400u + static_cast<uint64_t>(written.load())) << "every file was counted once";
    EXPECT_EQ(read_text(work + "/sibling"), "kept");
}

}  // namespace
