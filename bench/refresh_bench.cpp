// refresh_bench DIR FOLDER [RUNS]: the cost of refreshing one folder of a
// scan that keeps its tree (what F5 does), against the whole scan and a
// scan of that folder alone; and F5 as the window makes it, the rankings
// told again from the tree (scan_refresh_ranked, N = 10 files and folders).
// Prints medians in milliseconds; FOLDER is a path below DIR as the walk
// spells it ("DIR/a/b").
#include "scan/scan.h"
#include "scan/size_tree.h"
#include "scan/tree_rank.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: refresh_bench DIR FOLDER [RUNS]\n");
        return 2;
    }
    const std::string dir = argv[1], folder = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    ScanOptions options;
    options.directory = dir;
    options.keep_tree = true;
    std::vector<double> whole, refresh, alone, ranked;
    ScanResult result;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        result = scan_directory(options);
        whole.push_back(ms_since(start));
        ScanOptions folder_only = options;
        folder_only.directory = folder;
        start = std::chrono::steady_clock::now();
        const ScanResult part = scan_directory(folder_only);
        alone.push_back(ms_since(start));
        if (!part.tree) return 1;
    }
    if (!result.tree) {
        std::fprintf(stderr, "refresh_bench: no tree\n");
        return 1;
    }
    const ScanFolderId id = result.tree->find(folder);
    if (id == kNoFolder) {
        std::fprintf(stderr, "refresh_bench: %s is not a folder of %s\n", folder.c_str(), dir.c_str());
        return 1;
    }
    const int64_t files = result.tree->folder(id).files;
    for (int run = 0; run < runs; ++run) {
        std::string error;
        auto start = std::chrono::steady_clock::now();
        if (!scan_refresh_folder(result, id, ScanOptions(), &error)) {
            std::fprintf(stderr, "refresh_bench: %s\n", error.c_str());
            return 1;
        }
        refresh.push_back(ms_since(start));
    }
    ScanOptions window = options;
    window.dir_n = window.n;  // as the window ranks them
    for (int run = 0; run < runs; ++run) {
        std::string error;
        auto start = std::chrono::steady_clock::now();
        if (!scan_refresh_ranked(result, id, window, &error)) {
            std::fprintf(stderr, "refresh_bench: %s\n", error.c_str());
            return 1;
        }
        ranked.push_back(ms_since(start));
    }
    std::printf("tree of %ld files; folder of %lld files\n", result.total_files, static_cast<long long>(files));
    std::printf("whole scan with the tree: %.1f ms\n", median(whole));
    std::printf("scan of the folder alone: %.1f ms\n", median(alone));
    std::printf("refresh of the folder:    %.1f ms (%.1f%% of the whole scan)\n", median(refresh),
                100.0 * median(refresh) / median(whole));
    std::printf("the window's F5:          %.1f ms (the rankings told again from the tree too)\n", median(ranked));
    return 0;
}
