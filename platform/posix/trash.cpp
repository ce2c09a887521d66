// POSIX side of trash.h: the freedesktop.org Trash layout (version 1.0) for
// the trash, and a removal through opened directories for deleting for
// good. Every step names entries relative to an open descriptor of the
// folder holding them, so a folder renamed or replaced by a link while we
// work cannot send a step somewhere else.
//
// Sections: descriptors and the checked place; the trash folders; moving
// to the trash; deleting for good.
#include "platform/trash.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "platform/fs.h"
#include "platform/trash_shared.h"
#include "platform/utf.h"

namespace {

// ---------------------------------------------------------------- descriptors and the checked place

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

const int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

std::string reason(int error) { return std::strerror(error); }

TslEntryKind kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return TslEntryKind::link;
    if (S_ISDIR(mode)) return TslEntryKind::directory;
    if (S_ISREG(mode)) return TslEntryKind::file;
    return TslEntryKind::other;
}

// A path as the folder that holds it, opened, and its last name.
struct Place {
    std::string name;
    std::string location;  // absolute, the folder's links resolved: where a restore puts it back
    Fd parent;
    struct stat parent_status {};
};

bool open_place(const std::string& path, Place* place, std::string* error) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    place->name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    if (place->name.empty() || place->name == "." || place->name == "..") {
        *error = "cannot remove " + path + ": it names no entry of a folder";
        return false;
    }
    place->parent.reset(fs_open_directory(parent));
    if (!place->parent.ok() || fstat(place->parent.get(), &place->parent_status) != 0) {
        *error = "cannot open the folder holding " + path + ": " + reason(errno);
        return false;
    }
    std::string real;
    if (!fs_real_path(parent, &real)) {
        *error = "cannot tell where " + path + " lies: " + reason(errno);
        return false;
    }
    place->location = (real == "/" ? "" : real) + "/" + place->name;
    return true;
}

// Whether the entry is still what the scan saw; its status in *status.
// done when it is, else the refusal.
TslRemoveResult check_place(const Place& place, const std::string& path, const TslEntryIdentity& expected,
                            struct stat* status) {
    if (fstatat(place.parent.get(), place.name.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return tsl_remove_outcome(TslRemoveStatus::refused, path + " is gone since the scan");
        return tsl_remove_outcome(TslRemoveStatus::failed, "cannot read " + path + ": " + reason(errno));
    }
    TslEntryIdentity now;
    now.device = static_cast<uint64_t>(status->st_dev);
    now.inode = static_cast<uint64_t>(status->st_ino);
    now.kind = kind_of(status->st_mode);
    now.size = static_cast<uint64_t>(status->st_size);
    now.mtime = static_cast<int64_t>(status->st_mtime);
    const std::string change = tsl_identity_change(path, expected, now);
    if (!change.empty()) return tsl_remove_outcome(TslRemoveStatus::refused, change);
    if (S_ISDIR(status->st_mode) && status->st_dev != place.parent_status.st_dev)
        return tsl_remove_outcome(TslRemoveStatus::refused, path + " is a mount point; it is not removed");
    return tsl_remove_outcome(TslRemoveStatus::done, "");
}

// The place of path opened and its entry checked: done, or why not.
TslRemoveResult open_checked(const std::string& path, const TslEntryIdentity& expected, Place* place,
                             struct stat* status) {
    std::string error;
    if (!open_place(path, place, &error)) return tsl_remove_outcome(TslRemoveStatus::failed, error);
    return check_place(*place, path, expected, status);
}

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// ---------------------------------------------------------------- the trash folders

// One trash: its files and info folders, opened.
struct Trash {
    Fd files;
    Fd info;
    std::string path;  // the trash folder itself
    std::string top;   // the top of its file system, which Path values are relative to; empty: the home trash
};

// Opens (making it first when it is missing) the folder name inside `at`
// without following a link; it must be a folder on device dev and, when
// own, belong to us. -1 with the reason in *why otherwise.
int open_trash_folder(int at, const std::string& name, dev_t dev, bool own, std::string* why) {
    if (mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = name + ": " + reason(errno);
        return -1;
    }
    Fd fd(openat(at, name.c_str(), kDirectoryFlags));
    struct stat status;
    if (!fd.ok() || fstat(fd.get(), &status) != 0) {
        *why = name + ": " + (errno == ELOOP || errno == ENOTDIR ? "not a folder of its own" : reason(errno));
        return -1;
    }
    if (status.st_dev != dev) {
        *why = name + ": on another file system";
        return -1;
    }
    if (own && status.st_uid != geteuid()) {
        *why = name + ": belongs to another user";
        return -1;
    }
    return fd.release();
}

bool open_files_and_info(int trash, dev_t dev, bool own, Trash* into, std::string* why) {
    into->files.reset(open_trash_folder(trash, "files", dev, own, why));
    if (!into->files.ok()) return false;
    into->info.reset(open_trash_folder(trash, "info", dev, own, why));
    return into->info.ok();
}

// Makes every missing folder of path, as mkdir -p does, private to us.
bool make_folders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The home trash, when it lies on device dev. Whether it does is asked of
// its nearest existing folder before anything is made.
bool home_trash(const std::string& data_home, dev_t dev, Trash* trash, std::string* why) {
    if (data_home.empty() || data_home[0] != '/') {
        *why = "no home folder is known";
        return false;
    }
    const std::string path = data_home + "/Trash";
    std::string existing = path;
    struct stat status;
    while (stat(existing.c_str(), &status) != 0) {
        const size_t slash = existing.find_last_of('/');
        if (errno != ENOENT || slash == std::string::npos) {
            *why = existing + ": " + reason(errno);
            return false;
        }
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    if (status.st_dev != dev) {
        *why = "the home trash is on another file system";
        return false;
    }
    if (!make_folders(path)) {
        *why = path + ": " + reason(errno);
        return false;
    }
    Fd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok() || fstat(folder.get(), &status) != 0 || status.st_dev != dev) {
        *why = path + ": " + (folder.ok() ? "on another file system" : reason(errno));
        return false;
    }
    trash->path = path;
    trash->top.clear();
    std::string inner;
    if (!open_files_and_info(folder.get(), dev, false, trash, &inner)) {
        *why = path + "/" + inner;
        return false;
    }
    return true;
}

// The top of the file system of device dev that holds folder (absolute,
// links resolved): the last folder upwards still on that device.
std::string mount_top(std::string folder, dev_t dev) {
    while (folder != "/") {
        const size_t slash = folder.find_last_of('/');
        const std::string up = slash == 0 ? "/" : folder.substr(0, slash);
        struct stat status;
        if (stat(up.c_str(), &status) != 0 || status.st_dev != dev) break;
        folder = up;
    }
    return folder;
}

// $top/.Trash/$uid where $top/.Trash is a sticky folder and no link, else
// $top/.Trash-$uid. Each failed choice adds its reason to *why.
bool top_trash(const std::string& top, dev_t dev, Trash* trash, std::string* why) {
    Fd top_fd(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    if (!top_fd.ok() || fstat(top_fd.get(), &status) != 0 || status.st_dev != dev) {
        *why = top + ": " + (top_fd.ok() ? "on another file system" : reason(errno));
        return false;
    }
    const std::string uid = std::to_string(static_cast<unsigned long>(geteuid()));
    const std::string prefix = top == "/" ? "" : top;
    trash->top = top;
    std::string reasons;
    if (fstatat(top_fd.get(), ".Trash", &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) {
            reasons = prefix + "/.Trash is a link";
        } else if (!S_ISDIR(status.st_mode) || (status.st_mode & S_ISVTX) == 0) {
            reasons = prefix + "/.Trash is not a sticky folder";
        } else {
            Fd shared(openat(top_fd.get(), ".Trash", kDirectoryFlags));
            std::string inner;
            Fd own(shared.ok() ? open_trash_folder(shared.get(), uid, dev, true, &inner) : -1);
            if (own.ok() && open_files_and_info(own.get(), dev, true, trash, &inner)) {
                trash->path = prefix + "/.Trash/" + uid;
                return true;
            }
            reasons = prefix + "/.Trash/" + (shared.ok() ? inner : reason(errno));
        }
    }
    const std::string name = ".Trash-" + uid;
    std::string inner;
    Fd own(open_trash_folder(top_fd.get(), name, dev, true, &inner));
    if (own.ok() && open_files_and_info(own.get(), dev, true, trash, &inner)) {
        trash->path = prefix + "/" + name;
        return true;
    }
    reasons += (reasons.empty() ? "" : "; ") + prefix + "/" + (own.ok() ? name + "/" : "") + inner;
    *why = reasons;
    return false;
}

// ---------------------------------------------------------------- moving to the trash

// The n-th name tried for an entry in the trash: the name, then name.2,
// name.3 and so on, its start cut so that NAME.trashinfo still fits a name.
std::string trash_name(const std::string& name, unsigned n) {
    const std::string suffix = n == 1 ? "" : "." + std::to_string(n);
    const size_t room = 255 - std::strlen(".trashinfo") - suffix.size();
    return (name.size() <= room ? name : name.substr(0, utf8_floor(name, room))) + suffix;
}

std::string deletion_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The Path value: absolute in the home trash; below a top, relative to it.
std::string info_path(const std::string& location, const std::string& top) {
    if (top.empty()) return location;
    if (top == "/") return location.substr(1);
    if (location.compare(0, top.size() + 1, top + "/") == 0) return location.substr(top.size() + 1);
    return location;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// renameat that never replaces an existing entry. Where the file system
// cannot promise that, the target was found missing just before.
int rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat status;
    if (fstatat(to_dir, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(from_dir, from.c_str(), to_dir, to.c_str());
}

// Moves the checked entry into the trash under the first free name: the
// .trashinfo is made exclusively first, then the entry renamed beside it.
// A move across file systems is no move at all: status no_trash.
TslRemoveResult move_into(const Place& place, const struct stat& checked, const Trash& trash, const std::string& path) {
    const std::string info = "[Trash Info]\nPath=" + tsl_trash_percent_encode(info_path(place.location, trash.top)) +
                             "\nDeletionDate=" + deletion_date() + "\n";
    for (unsigned n = 1; n <= 100000; ++n) {
        const std::string name = trash_name(place.name, n);
        struct stat status;
        if (fstatat(trash.files.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) continue;
        const std::string info_name = name + ".trashinfo";
        Fd info_fd(
            openat(trash.info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info_fd.ok()) {
            if (errno == EEXIST) continue;
            return tsl_remove_outcome(TslRemoveStatus::no_trash,
                                      "cannot write to the trash " + trash.path + ": " + reason(errno));
        }
        const bool written = write_all(info_fd.get(), info);
        const int write_error = errno;
        info_fd.reset();
        if (!written) {
            unlinkat(trash.info.get(), info_name.c_str(), 0);
            return tsl_remove_outcome(TslRemoveStatus::no_trash,
                                      "cannot write to the trash " + trash.path + ": " + reason(write_error));
        }
        if (rename_no_replace(place.parent.get(), place.name, trash.files.get(), name) != 0) {
            const int error = errno;
            unlinkat(trash.info.get(), info_name.c_str(), 0);
            if (error == EEXIST) continue;
            if (error == EXDEV)
                return tsl_remove_outcome(TslRemoveStatus::no_trash, "cannot move " + path + " into the trash " +
                                                                         trash.path + ": it lies on another mount");
            if (error == ENOENT) return tsl_remove_outcome(TslRemoveStatus::refused, path + " is gone since the scan");
            return tsl_remove_outcome(TslRemoveStatus::failed,
                                      "cannot move " + path + " to the trash: " + reason(error));
        }
        // Should something have taken its place between the check and the
        // rename, that is what moved: it goes back, and the call refuses.
        if (fstatat(trash.files.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_entry(status, checked)) {
            rename_no_replace(trash.files.get(), name, place.parent.get(), place.name);
            unlinkat(trash.info.get(), info_name.c_str(), 0);
            return tsl_remove_outcome(TslRemoveStatus::refused,
                                      path + " changed while it was being moved; it is left as it is");
        }
        TslRemoveResult result = tsl_remove_outcome(TslRemoveStatus::done, "");
        result.trashed_as = trash.path + "/files/" + name;
        return result;
    }
    return tsl_remove_outcome(TslRemoveStatus::no_trash, "the trash " + trash.path + " has no free name for " + path);
}

// ---------------------------------------------------------------- deleting for good

// Removes what a folder holds, level by level, through descriptors opened
// below each other with O_NOFOLLOW and checked against the status that led
// to them. Only so many levels stay open: a deep chain closes the outer
// ones and opens them again through ".." on the way back, checking that
// each is still the folder it was.
class Deleter {
public:
    Deleter(std::string path, dev_t device) : path_(std::move(path)), device_(device) {}

    // Empties the folder (named name inside parent, opened as fd with the
    // status checked) and removes it. Takes both descriptors.
    void run(int parent, const struct stat& parent_status, int fd, const struct stat& status, const std::string& name) {
        levels_.push_back(level_of(parent, parent_status, ""));
        levels_.push_back(level_of(fd, status, name));
        while (levels_.size() > 1 && !aborted_) step();
        for (Level& level : levels_)
            if (level.fd >= 0) close(level.fd);
        levels_.clear();
    }

    TslRemoveResult result() const { return tally_.result(path_); }

private:
    // A level re-reads its folder until a reading finds nothing new, so
    // that what is written into it meanwhile goes too; this many readings
    // at most.
    static const int kReadings = 8;
    static const size_t kOpenLevels = 48;

    struct Level {
        int fd = -1;  // -1 while closed to stay within kOpenLevels
        dev_t device = 0;
        ino_t inode = 0;
        std::string name;  // in the level above
        std::vector<std::string> pending;
        std::set<std::string> left;  // names that failed: not tried again
        int readings = 0;
        bool failures = false;  // something below it is left
    };

    static Level level_of(int fd, const struct stat& status, const std::string& name) {
        Level level;
        level.fd = fd;
        level.device = status.st_dev;
        level.inode = status.st_ino;
        level.name = name;
        return level;
    }

    std::string where(const std::string& name = "") const {
        std::string at = path_;
        for (size_t i = 2; i < levels_.size(); ++i) at += "/" + levels_[i].name;
        return name.empty() ? at : at + "/" + name;
    }

    void fail(const std::string& at, const std::string& why) { tally_.fail(at, why); }

    // The names a folder holds now, but those already left.
    std::vector<std::string> read(Level& level) {
        std::vector<std::string> names;
        // A descriptor of its own: its reading position is not the level's.
        int fd = openat(level.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!dir) {
            const int error = errno;
            if (fd >= 0) close(fd);
            fail(where(), reason(error));
            level.failures = true;
            return names;
        }
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && !level.left.count(name)) names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    void leave(Level& level, const std::string& name, bool folder, const std::string& why) {
        fail(where(name), why);
        tally_.left(folder);
        level.left.insert(name);
        level.failures = true;
    }

    void step() {
        Level& level = levels_.back();
        if (level.pending.empty()) {
            if (level.readings < kReadings) {
                ++level.readings;
                level.pending = read(level);
                if (!level.pending.empty()) return;
            }
            finish();
            return;
        }
        const std::string name = level.pending.back();
        level.pending.pop_back();
        struct stat status;
        if (fstatat(level.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) leave(level, name, false, reason(errno));
            return;
        }
        if (!S_ISDIR(status.st_mode)) {
            if (unlinkat(level.fd, name.c_str(), 0) == 0) ++tally_.counts.removed_files;
            else if (errno != ENOENT) leave(level, name, false, reason(errno));
            return;
        }
        if (status.st_dev != device_) {
            leave(level, name, true, "a mount point; not entered");
            return;
        }
        int child = openat(level.fd, name.c_str(), kDirectoryFlags);
        if (child < 0) {
            // Replaced by a link or a file since the status: the next
            // reading meets it as what it is now.
            if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) leave(level, name, true, reason(errno));
            return;
        }
        struct stat opened;
        if (fstat(child, &opened) != 0 || !same_entry(opened, status)) {
            close(child);
            return;
        }
        levels_.push_back(level_of(child, opened, name));
        keep_within_budget();
    }

    void keep_within_budget() {
        size_t open_levels = 0;
        for (const Level& level : levels_) open_levels += level.fd >= 0;
        // The outermost levels wait longest to be needed again; the
        // folder's parent (level 0) and the last two are kept.
        for (size_t i = 1; open_levels > kOpenLevels && i + 2 < levels_.size(); ++i) {
            if (levels_[i].fd < 0) continue;
            close(levels_[i].fd);
            levels_[i].fd = -1;
            --open_levels;
        }
    }

    // The level above the last is needed open: again through "..", and
    // only when that is still the folder it was.
    bool reopen_parent() {
        Level& child = levels_.back();
        Level& parent = levels_[levels_.size() - 2];
        if (parent.fd >= 0) return true;
        int fd = openat(child.fd, "..", kDirectoryFlags);
        struct stat status;
        if (fd >= 0 && fstat(fd, &status) == 0 && status.st_dev == parent.device && status.st_ino == parent.inode) {
            parent.fd = fd;
            return true;
        }
        if (fd >= 0) close(fd);
        fail(where(), "its folder was moved while it was being deleted");
        aborted_ = true;
        return false;
    }

    // The last level is empty as far as it goes: it is removed from the
    // level above, when it is still there under its name.
    void finish() {
        if (!reopen_parent()) return;
        const std::string at = where();
        Level level = std::move(levels_.back());
        levels_.pop_back();
        Level& parent = levels_.back();
        struct stat status;
        if (fstatat(parent.fd, level.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            status.st_dev != level.device || status.st_ino != level.inode) {
            fail(at, "it was moved while it was being deleted");
            ++tally_.counts.left_folders;
            parent.failures = true;
        } else if (unlinkat(parent.fd, level.name.c_str(), AT_REMOVEDIR) == 0) {
            ++tally_.counts.removed_folders;
        } else if (errno != ENOENT) {
            const int error = errno;
            if (error != ENOTEMPTY && error != EEXIST) {
                fail(at, reason(error));
            } else if (!level.failures) {
                // Nothing below it failed: it was written to faster than
                // it was read. What it holds now is left.
                levels_.push_back(std::move(level));
                Level& full = levels_.back();
                for (const std::string& name : read(full)) {
                    struct stat entry;
                    const bool folder =
                        fstatat(full.fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(entry.st_mode);
                    tally_.left(folder);
                }
                fail(at, reason(error));
                level = std::move(levels_.back());
                levels_.pop_back();
            }
            ++tally_.counts.left_folders;
            levels_.back().left.insert(level.name);
            levels_.back().failures = true;
        }
        if (level.fd >= 0) close(level.fd);
    }

    std::string path_;
    dev_t device_;
    std::vector<Level> levels_;
    TslRemoveTally tally_;
    bool aborted_ = false;
};

}  // namespace

bool tsl_entry_identity(const std::string& path, TslEntryIdentity* identity) {
    *identity = TslEntryIdentity{};
    Place place;
    std::string error;
    struct stat status;
    if (!open_place(path, &place, &error) ||
        fstatat(place.parent.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    identity->device = static_cast<uint64_t>(status.st_dev);
    identity->inode = static_cast<uint64_t>(status.st_ino);
    identity->kind = kind_of(status.st_mode);
    identity->size = static_cast<uint64_t>(status.st_size);
    identity->mtime = static_cast<int64_t>(status.st_mtime);
    return true;
}

std::string tsl_trash_full_path(const std::string& path) {
    Place place;
    std::string error;
    return open_place(path, &place, &error) ? place.location : path;
}

std::string tsl_trash_data_home() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
        return std::string(user->pw_dir) + "/.local/share";
    return "";
}

TslRemoveResult tsl_trash_move(const std::string& path, const TslEntryIdentity& expected,
                               const TslRemoveOptions& options) {
    Place place;
    struct stat status;
    TslRemoveResult checked = open_checked(path, expected, &place, &status);
    if (!checked.ok()) return checked;

    // The home trash for the home file system; on any other, the trash at
    // the top of that file system. A home trash that is on the same device
    // but another mount (a bind mount) cannot be renamed into either.
    Trash trash;
    std::string not_home;  // why the home trash, on this device, did not take it
    if (home_trash(options.data_home, status.st_dev, &trash, &not_home)) {
        TslRemoveResult moved = move_into(place, status, trash, path);
        if (moved.status != TslRemoveStatus::no_trash) return moved;
        not_home = "; " + moved.error;
    } else {
        not_home.clear();
    }
    const size_t slash = place.location.find_last_of('/');
    const std::string top = mount_top(slash == 0 ? "/" : place.location.substr(0, slash), status.st_dev);
    std::string top_why;
    Trash top_trash_folder;
    if (!top_trash(top, status.st_dev, &top_trash_folder, &top_why))
        return tsl_remove_outcome(TslRemoveStatus::no_trash, "there is no usable trash on the file system of " + path +
                                                                 " (mounted at " + top + "): " + top_why + not_home);
    return move_into(place, status, top_trash_folder, path);
}

TslRemoveResult tsl_delete_for_good(const std::string& path, const TslEntryIdentity& expected) {
    Place place;
    struct stat status;
    TslRemoveResult checked = open_checked(path, expected, &place, &status);
    if (!checked.ok()) return checked;

    if (!S_ISDIR(status.st_mode)) {
        TslRemoveResult result;
        if (unlinkat(place.parent.get(), place.name.c_str(), 0) == 0) {
            result.status = TslRemoveStatus::done;
            result.removed_files = 1;
        } else if (errno == ENOENT) {
            result = tsl_remove_outcome(TslRemoveStatus::refused, path + " is gone since the scan");
        } else {
            result = tsl_remove_outcome(TslRemoveStatus::failed, "cannot delete " + path + ": " + reason(errno));
            result.left_files = 1;
        }
        return result;
    }
    Fd folder(openat(place.parent.get(), place.name.c_str(), kDirectoryFlags));
    struct stat opened;
    if (!folder.ok()) {
        if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT)
            return tsl_remove_outcome(TslRemoveStatus::refused, path + " changed since the scan");
        TslRemoveResult result =
            tsl_remove_outcome(TslRemoveStatus::failed, "cannot open " + path + ": " + reason(errno));
        result.left_folders = 1;
        return result;
    }
    if (fstat(folder.get(), &opened) != 0 || !same_entry(opened, status))
        return tsl_remove_outcome(TslRemoveStatus::refused, path + " changed since the scan");
    Deleter deleter(path, status.st_dev);
    deleter.run(place.parent.release(), place.parent_status, folder.release(), status, place.name);
    return deleter.result();
}
