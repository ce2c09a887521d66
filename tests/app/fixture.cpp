/*
 * Builds the scan tests' trees on disk, through a pair of helpers for directories and files that
 * has one version for Windows and one for other systems. A declared file has its parent
 * directories made first, then gets its size and its time; the tied tree goes through the same
 * methods. Paths are joined to a root fixed when the tree is constructed. A failed ASSERT leaves
 * only the method it stands in, so the test is marked as failed while the caller carries on.
 */
#include "tests/app/fixture.h"

#include "platform/fs.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <sys/utime.h>
#else
#include <sys/time.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// A directory that is already there counts as made, since add_dir goes over every parent again for
// each file.
bool make_dir(const std::string& path) { return _wmkdir(fs_widen(path).c_str()) == 0 || errno == EEXIST; }

bool make_file(const std::string& path, int64_t size, int64_t mtime) {
    int fd = _wopen(fs_widen(path).c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    bool ok = _chsize_s(fd, size) == 0;
    // The close comes first in the expression, so the descriptor is released even when setting the
    // size failed.
    ok = _close(fd) == 0 && ok;
    struct __utimbuf64 times{mtime, mtime};
    // The time is set by path once the file is closed, after the last change to its contents.
    return ok && _wutime64(fs_widen(path).c_str(), &times) == 0;
}

#else
bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool make_file(const std::string& path, int64_t size, int64_t mtime) {
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return false;
    bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    struct timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    // The time is set after ftruncate, which would otherwise move it to now.
    ok = futimens(fd, times) == 0 && ok;
    return close(fd) == 0 && ok;
}

#endif

}  // namespace

// root_ reads from dir_, which is declared before it in the class and so is constructed first.
TempTree::TempTree() : dir_("heapscout-test"), root_(dir_.path()) {}

TempTree::~TempTree() = default;

void TempTree::add_dir(const std::string& relative) {
    std::string path = root_;
    size_t start = 0;
    // Makes one level per turn: "a/b" gives root/a, then root/a/b. An empty path makes one turn on
    // the root itself, which already exists and passes.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        path += "/" + relative.substr(start, slash - start);
        ASSERT_TRUE(make_dir(path)) << "cannot make " << path;
        start = slash + 1;
    }
}

void TempTree::add_file(const FixtureFile& file) {
    size_t slash = file.path.rfind('/');
    if (slash != std::string::npos) add_dir(file.path.substr(0, slash));
    std::string path = root_ + "/" + file.path;
    // An age of 86400 gives yesterday's time, and a negative age one in the future.
    int64_t mtime = static_cast<int64_t>(std::time(nullptr)) - file.age;
    ASSERT_TRUE(make_file(path, file.size, mtime)) << "cannot make " << path;
}

void TempTree::add(const std::vector<FixtureFile>& files) {
    for (const FixtureFile& file : files) add_file(file);
}

void TempTree::remove(const std::string& relative) { tsltest::TempDir::remove_all(root_ + "/" + relative); }

bool TempTree::add_symlink(const std::string& relative, const std::string& target) {
#ifdef _WIN32
    (void)relative;
    (void)target;
    return false;
#else
    return symlink(target.c_str(), (root_ + "/" + relative).c_str()) == 0;
#endif
}

std::string with_root(std::string text, const std::string& root) {
    // The search goes on after the inserted root, so a root that itself held "{root}" could not
    // loop for ever. The 6 is the length of "{root}".
    for (size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}", at + root.size()))
        text.replace(at, 6, root);
    return text;
}

std::vector<std::string> listing_order(const std::string& dir) {
    std::vector<std::string> names;
    FsDirStream stream(dir);
    // Names are kept unsorted; a directory that cannot be opened gives an empty list.
    std::string name;
    while (stream.is_open() && stream.next(&name))
        if (name != "." && name != "..") names.push_back(name);
    return names;
}

bool on_windows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

void build_tied_tree(TempTree& tree, unsigned seed, int files) {
    const int64_t kDay = 86400;
    // Numbers are taken from the generator with %, not through the library's distributions, whose
    // results may differ between implementations.
    std::mt19937 rng(seed);
    std::vector<std::string> dirs{""};
    const int64_t sizes[] = {0, 1, 7, 7, 512, 4096, 4096, 4096, 65536};
    for (int i = 0; i < files; ++i) {
        if (rng() % 8 == 0) {
            const std::string& parent = dirs[rng() % dirs.size()];
            // A parent with four slashes may still get a child, which then lies five deep.
            if (std::count(parent.begin(), parent.end(), '/') < 5)
                dirs.push_back(parent + "d" + std::to_string(dirs.size()) + "/");
        }
        const std::string& dir = dirs[rng() % dirs.size()];
        // The braces matter: they draw the name, the size and the age from left to right, an order
        // that function arguments would not guarantee.
        tree.add_file({dir + "f" + std::to_string(i) + (rng() % 3 ? ".dat" : ""),
                       sizes[rng() % (sizeof sizes / sizeof sizes[0])], static_cast<int64_t>(rng() % (400 * kDay))});
    }
    for (const std::string& dir : dirs)
        if (!dir.empty()) tree.add_dir(dir.substr(0, dir.size() - 1));  // empty ones too
}
