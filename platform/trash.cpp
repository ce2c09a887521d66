// The parts of trash.h that are the same on both systems: the words of a
// part-way failure and the percent-encoding of a .trashinfo Path.
#include "platform/trash.h"

namespace {

// Only exactly 1 takes the singular, so zero reads "0 files".
std::string counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string files_and_folders(uint64_t files, uint64_t folders) {
    return counted(files, "file", "files") + " and " + counted(folders, "folder", "folders");
}

}  // namespace

std::string tsl_remove_partial_text(const std::string& path, const TslRemoveResult& counts,
                                    const std::string& first_failure) {
    // Two files removed, two links and three folders left gives "deleted 2 files and 0 folders of
    // PATH; left 2 files and 3 folders", then the first failure.
    return "deleted " + files_and_folders(counts.removed_files, counts.removed_folders) + " of " + path + "; left " +
           files_and_folders(counts.left_files, counts.left_folders) + "; the first failure: " + first_failure;
}

std::string tsl_trash_percent_encode(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // Works byte by byte, so a two-byte UTF-8 letter such as C3 BC becomes %C3%BC. The bytes must
    // be unsigned: a negative value shifted below would index outside kHex. A percent sign is
    // itself encoded, as %25, which keeps the result unambiguous.
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
