// browse_refresh_bench DIR FOLDER [RUNS]: what F5 in the browse view costs. The
// window's scan of DIR (N = 10, the folders ranked, the tree kept), then, in
// interleaved rounds, the refresh of FOLDER as the window makes it
// (scan_refresh_ranked: the folder walked again, its ancestors corrected,
// the rankings told again), a scan of FOLDER alone (the folder's walk) and a
// scan of the whole of DIR with the tree (the tree's walk). Medians in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "scan/size_tree.h"
#include "scan/tree_rank.h"

namespace {

ScanOptions window_options(const std::string& directory) {
    ScanOptions options;
    options.directory = directory;
    options.n = 10;
    options.dir_n = 10;
    options.keep_tree = true;
    return options;
}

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
        std::fprintf(stderr, "usage: browse_refresh_bench DIR FOLDER [RUNS]\n");
        return 2;
    }
    const std::string dir = argv[1], folder = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    ScanResult result = scan_directory(window_options(dir));
    const ScanFolderId id = result.tree ? result.tree->find(folder) : kNoFolder;
    if (id == kNoFolder) {
        std::fprintf(stderr, "browse_refresh_bench: %s is no folder of the scan of %s\n", folder.c_str(), dir.c_str());
        return 1;
    }
    std::printf("%s: %ld files; %s: %lld files\n", dir.c_str(), result.total_files, folder.c_str(),
                static_cast<long long>(result.tree->folder(id).files));
    std::vector<double> refresh, engine, alone, whole;
    for (int round = 0; round <= runs; ++round) {
        std::string error;
        auto start = std::chrono::steady_clock::now();
        if (!scan_refresh_ranked(result, id, window_options(dir), &error)) {
            std::fprintf(stderr, "browse_refresh_bench: %s\n", error.c_str());
            return 1;
        }
        const double refreshed = ms_since(start);
        start = std::chrono::steady_clock::now();
        if (!scan_refresh_folder(result, id, window_options(dir), &error)) {
            std::fprintf(stderr, "browse_refresh_bench: %s\n", error.c_str());
            return 1;
        }
        const double engine_refresh = ms_since(start);
        start = std::chrono::steady_clock::now();
        // Each result is freed after its time is taken, as the window keeps its own.
        const ScanResult folder_scan = scan_directory(window_options(folder));
        const double folder_walk = ms_since(start);
        start = std::chrono::steady_clock::now();
        const ScanResult tree_scan = scan_directory(window_options(dir));
        const double tree_walk = ms_since(start);
        if (round == 0) continue;  // the first round warms the caches
        refresh.push_back(refreshed);
        engine.push_back(engine_refresh);
        alone.push_back(folder_walk);
        whole.push_back(tree_walk);
    }
    std::printf("F5 (scan_refresh_ranked) %.1f ms, scan_refresh_folder alone (the rankings left as it leaves them) %.1f ms; the folder's walk "
                "%.1f ms, the tree's walk %.1f ms (medians of %d rounds)\n",
                median(refresh), median(engine), median(alone), median(whole), runs);
    std::printf("report after the refresh: %s\n", result.status.c_str());
    return 0;
}
