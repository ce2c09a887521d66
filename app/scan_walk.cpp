// The walk.
#include "app/scan.h"
#include "app/scan_fs.h"

namespace {

void walk_plain(const std::string& dir, ScanRanking& ranking) {
    FsDirStream stream(dir);
    if (!stream.is_open()) return;
    std::string name;
    while (stream.next(&name)) {
        if (name == "." || name == "..") continue;
        std::string child = dir + "/" + name;
        FsStatus status;
        if (!fs_stat(child, &status)) continue;
        if (status.kind == FsKind::directory) {
            walk_plain(child, ranking);
        } else if (status.kind == FsKind::file) {
            ranking.offer(status.size, status.mtime, [&] { return child; });
        }
    }
}

}  // namespace

void walk_sequential(const std::string& dir) {
    ScanRanking ranking;
    walk_plain(dir, ranking);
}

void walk(const std::string& dir) { walk_sequential(dir); }
