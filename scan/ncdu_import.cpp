// Ranks a saved scan with the walk's own rankings, so that its report is
// the one the walk would print for the same entries.
#include "scan/ncdu_import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <memory>
#include <utility>
#include <vector>

#include "scan/once.h"
#include "scan/ranking.h"
#include "platform/services.h"
#include "scan/size_tree.h"
#include "scan/size_tree_build.h"
#include "scan/type_totals.h"

namespace {

// A size of the export as the walk's signed size, stopping at the largest
// rather than wrapping.
int64_t signed_size(uint64_t size) { return size > INT64_MAX ? INT64_MAX : static_cast<int64_t>(size); }

}  // namespace

bool scan_import(const ScanOptions& options, const NcduReader::Source& source, ScanResult* result,
                 NcduHeader* header, std::string* error) {
    NcduReader reader(source);
    if (!reader.read_header(header, error)) return false;

    ScanTally tally;
    tally.on_disk = options.on_disk;
    tally.cap = static_cast<uint64_t>(options.n < 1 ? 1 : options.n);
    tally.dir_cap = options.dir_n > 0 ? static_cast<uint64_t>(options.dir_n) : 0;
    ScanRanking ranking(tally);
    ScanDirRanking dirs(tally);
    ScanSeen linked;  // the hard links counted, by device and inode, as the walk counts them
    // The path of the folder entered last and where each open folder's
    // name starts in it, and each open folder's device, which its entries
    // inherit unless they name their own.
    std::string path;
    std::vector<size_t> name_starts;
    std::vector<uint64_t> devices;
    std::string root;
    // With keep_tree, the tree of sizes built from the same entries in the
    // same order as a walk builds it. A saved scan names what could not be
    // read, not why: EACCES stands for every reason.
    std::shared_ptr<ScanSizeTree> tree;
    std::unique_ptr<ScanTreeBuilder> builder;
    ScanTypeCounter types;
    if (options.keep_tree) {
        tree = std::make_shared<ScanSizeTree>();
        builder.reset(new ScanTreeBuilder(*tree, options.on_disk));
    }

    NcduEntry entry;
    for (;;) {
        const NcduReader::Step step = reader.next(&entry, error);
        if (step == NcduReader::Step::error) return false;
        if (step == NcduReader::Step::end) break;
        if (step == NcduReader::Step::leave) {
            dirs.leave();
            if (builder) builder->leave();
            path.resize(name_starts.back());
            name_starts.pop_back();
            devices.pop_back();
            continue;
        }
        const uint64_t device = entry.has_dev ? entry.dev : devices.empty() ? 0 : devices.back();
        if (entry.folder) {
            const bool is_root = name_starts.empty();
            if (is_root) root = entry.name;
            name_starts.push_back(path.size());
            devices.push_back(device);
            if (!is_root) path += '/';
            const size_t piece = is_root ? 0 : path.size() - 1;
            path += entry.name;
            dirs.enter(path.data() + piece, path.size() - piece);
            if (builder) {
                builder->enter(path.data() + (is_root ? 0 : piece + 1), path.size() - (is_root ? 0 : piece + 1), device,
                               entry.ino, false, false);
                if (entry.read_error) builder->read_error(EACCES);
            }
            if (entry.read_error && tally.unreadable++ == 0)
                tally.first_unreadable = path + ": could not be read when the scan was saved";
            continue;
        }
        if (entry.read_error && tally.unreadable++ == 0)
            tally.first_unreadable = path + "/" + entry.name + ": could not be read when the scan was saved";
        if (builder && entry.read_error) builder->unreadable(EACCES);
        if (builder && !entry.excluded.empty()) builder->excluded(entry.name.data(), entry.name.size());
        if (!entry.excluded.empty() || entry.not_regular || entry.read_error) continue;
        if (entry.hard_link && !linked.first_file(device, entry.ino)) continue;
        const int64_t size = signed_size(entry.asize);
        const int64_t on_disk = signed_size(entry.dsize);
        const int64_t measure =
            ranking.offer(size, on_disk, entry.mtime, [&] { return path + "/" + entry.name; });
        dirs.add_file(measure, entry.mtime);
        if (options.count_types) types.add(entry.name.data(), entry.name.size(), size, on_disk);
        if (builder) {
            builder->chunk_begin(1);
            builder->file(entry.name.data(), entry.name.size(), size, on_disk, entry.mtime, device, entry.ino,
                          entry.hard_link ? kTreeFileOnce : 0, builder->seq_at(0));
        }
    }
    dirs.finish();
    ScanOptions described = options;
    described.directory = root;
    *result = scan_result_of(described, tally, false);
    if (tree && tree->folder_count() > 0) result->tree = std::move(tree);
    if (options.count_types) result->types = types.ranked(options.on_disk);
    return true;
}

bool scan_import_file(const ScanOptions& options, const std::string& path, ScanResult* result, NcduHeader* header,
                      std::string* error) {
    std::FILE* file = tsl_platform_fopen(path, "rb");
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const auto source = [file](char* buffer, size_t size) -> long {
        const size_t got = std::fread(buffer, 1, size, file);
        return got == 0 && std::ferror(file) ? -1 : static_cast<long>(got);
    };
    std::string why;
    bool loaded = false;
    try {
        loaded = scan_import(options, source, result, header, &why);
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    }
    std::fclose(file);
    if (!loaded) *error = path + ": " + why;
    return loaded;
}
