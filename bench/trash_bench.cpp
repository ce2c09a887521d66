// trash_bench DIR [FILES]: how long deleting a tree for good takes through
// opened folders (tsl_delete_for_good) beside rm -rf, and moving it to the
// trash (a rename, whatever its size). The tree, FILES empty files in
// folders of 100, is made under DIR afresh for each; the trash is a home of
// its own under DIR. Natively only: rm is POSIX's.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/trash.h"

namespace {

void make_tree(const std::string& root, long files) {
    mkdir(root.c_str(), 0755);
    for (long i = 0; i < files; ++i) {
        const std::string folder = root + "/d" + std::to_string(i / 100);
        if (i % 100 == 0) mkdir(folder.c_str(), 0755);
        if (std::FILE* file = std::fopen((folder + "/f" + std::to_string(i)).c_str(), "wb")) std::fclose(file);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: trash_bench DIR [FILES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long files = argc > 2 ? std::atol(argv[2]) : 100000;
    const std::string tree = dir + "/tree";

    make_tree(tree, files);
    TslEntryIdentity identity;
    tsl_entry_identity(tree, &identity);
    auto start = std::chrono::steady_clock::now();
    const TslRemoveResult deleted = tsl_delete_for_good(tree, identity);
    const double ours = seconds_since(start);
    if (!deleted.ok()) std::fprintf(stderr, "%s\n", deleted.error.c_str());

    make_tree(tree, files);
    start = std::chrono::steady_clock::now();
    if (std::system(("rm -rf '" + tree + "'").c_str()) != 0) std::fprintf(stderr, "rm failed\n");
    const double rm = seconds_since(start);

    make_tree(tree, files);
    tsl_entry_identity(tree, &identity);
    TslRemoveOptions options;
    options.data_home = dir + "/data";
    start = std::chrono::steady_clock::now();
    const TslRemoveResult trashed = tsl_trash_move(tree, identity, options);
    const double trash = seconds_since(start);
    if (!trashed.ok()) std::fprintf(stderr, "%s\n", trashed.error.c_str());
    std::system(("rm -rf '" + dir + "/data'").c_str());

    std::printf("%ld files in %ld folders: deleted for good %.3f s (%llu files, %llu folders), rm -rf %.3f s, "
                "moved to the trash %.4f s\n",
                files, (files + 99) / 100 + 1, ours, static_cast<unsigned long long>(deleted.removed_files),
                static_cast<unsigned long long>(deleted.removed_folders), rm, trash);
    return deleted.ok() && trashed.ok() ? 0 : 1;
}
