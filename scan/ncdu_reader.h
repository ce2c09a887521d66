// Reads a scan saved in ncdu's JSON export format (major version 1, the
// form ncdu -o and heapscout-report --export write), one entry at a time.
//
// The file is
//     [1, MINOR, {metadata}, [{root's info}, entry, entry, ...]]
// where an entry is an object (a file, or anything that is not a folder)
// or an array that opens a folder: its first element is the folder's own
// info object, the rest are its entries. The reader pulls bytes from a
// source in blocks and hands out one entry per call, so its memory does
// not grow with the file; only the names of the open folders' entries it
// is asked about are kept, by the caller. Nesting is counted, not
// recursed into, so a chain of any depth is read.
//
// Every error names where the input broke, as "line L, column C: REASON",
// with the line and the byte column counted from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The metadata object: who wrote the file and when.
struct NcduHeader {
    int64_t major = 0;
    int64_t minor = 0;
    std::string progname;
    std::string progver;
    int64_t timestamp = 0;  // seconds since the epoch
    bool has_timestamp = false;
};

// One file or folder. Fields the file leaves out keep these defaults, as
// ncdu reads them: a missing dsize is 0, a missing dev the parent's.
struct NcduEntry {
    std::string name;        // one name; the root's is the path that was scanned
    bool folder = false;
    uint64_t asize = 0;      // the length in bytes
    uint64_t dsize = 0;      // the space it takes on disk
    uint64_t dev = 0;
    bool has_dev = false;
    uint64_t ino = 0;
    bool hard_link = false;  // "hlnkc": counted once among the entries of the same dev and ino
    uint64_t nlink = 0;
    bool read_error = false;
    std::string excluded;    // why it was left out ("pattern", "otherfs", ...); empty: it was not
    bool not_regular = false;  // "notreg": neither a regular file nor a folder
    int64_t mtime = 0;
    bool has_mtime = false;
};

class NcduReader {
public:
    // source fills a buffer and returns how many bytes it put there: 0 at
    // the end of the input, negative when it could not read.
    using Source = std::function<long(char* buffer, size_t size)>;

    explicit NcduReader(Source source);

    // The opening of the file up to the root folder's info object. False,
    // with the error, when it is not an export this reader can take: not
    // JSON, not that shape, or another major version. A newer minor
    // version is read.
    bool read_header(NcduHeader* header, std::string* error);

    enum class Step {
        entry,  // *entry is the next file, or a folder now entered (the root first)
        leave,  // the folder entered last ends
        end,    // the whole file has been read and nothing follows it
        error,  // *error says where and why; nothing more is read
    };
    Step next(NcduEntry* entry, std::string* error);

    // The folders entered and not yet left.
    size_t depth() const { return depth_; }

private:
    int peek();
    int take();
    void skip_space();
    bool fail(const std::string& reason);
    bool expect(char c, const char* what);
    bool read_string(std::string* out);
    bool read_integer(int64_t min, int64_t max, int64_t* out, const char* field);
    bool read_bool(bool* out, const char* field);
    bool skip_value();
    bool next_member(bool* closed, const char* where);
    bool read_info(NcduEntry* entry, bool root);
    bool read_metadata(NcduHeader* header);

    Source source_;
    std::string buffer_;
    size_t position_ = 0;
    bool at_end_ = false;
    bool read_failed_ = false;
    long line_ = 1;
    long column_ = 1;
    std::string error_;
    size_t depth_ = 0;
    bool header_read_ = false;
    bool root_given_ = false;
    bool finished_ = false;
    NcduEntry root_;
};

// The longest a name may be. A name is one file name of the file system it
// came from, which allows 255 bytes natively and 255 UTF-16 units (at most
// 765 UTF-8 bytes) on Windows; the root's path may be longer.
constexpr size_t kNcduNameLimit = 4096;
constexpr size_t kNcduRootLimit = 1 << 20;
