// Fixture trees for the scan tests: files declared as data (path, size, age)
// and built in a fresh temporary directory that is removed afterwards. The
// same code builds them natively and, through the wide CRT calls, under wine.
#pragma once

#include "scan/scan.h"
#include "tests/support/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FixtureFile {
    std::string path;  // relative to the tree's root, "/" separated, UTF-8
    int64_t size;      // bytes; large sizes are made sparse
    int64_t age;       // seconds before now; negative lies in the future
};

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    // Creates the file (and its directories) or fails the test.
    void add_file(const FixtureFile& file);
    void add(const std::vector<FixtureFile>& files);
    void add_dir(const std::string& relative);
    // A symbolic link at relative pointing at target (taken as written).
    // False where the system refuses links (the test then skips).
    bool add_symlink(const std::string& relative, const std::string& target);
    // Removes the file or the folder (with everything in it) at relative.
    void remove(const std::string& relative);

private:
    tsltest::TempDir dir_;
    std::string root_;
};

// A tree of directories up to five deep whose files take only a handful of
// sizes, so that nearly every place in a ranking is decided by a tie; the
// same seed gives the same tree.
void build_tied_tree(TempTree& tree, unsigned seed, int files);

// Text with every "{root}" replaced by root.
std::string with_root(std::string text, const std::string& root);

// The names of one directory in the order the system lists them.
std::vector<std::string> listing_order(const std::string& dir);

// True on the Windows build.
bool on_windows();

// The options of a scan of dir keeping n files (and the dir_n largest
// directories): the parallel walk with its defaults, the plain walk, or the
// parallel walk with a given number of threads and read-ahead.
inline ScanOptions scan_options(const std::string& dir, int n, int dir_n = 0) {
    ScanOptions options;
    options.directory = dir;
    options.n = n;
    options.dir_n = dir_n;
    return options;
}
inline ScanOptions plain_options(const std::string& dir, int n, int dir_n = 0) {
    ScanOptions options = scan_options(dir, n, dir_n);
    options.sequential = true;
    return options;
}
inline ScanOptions thread_options(const std::string& dir, int n, unsigned threads, int dir_n = 0,
                                  size_t read_ahead = size_t{1} << 16) {
    ScanOptions options = scan_options(dir, n, dir_n);
    options.threads = threads;
    options.read_ahead = read_ahead;
    return options;
}
