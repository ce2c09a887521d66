// Writes a scan in ncdu's JSON export format (major version 1, minor 2, as
// ncdu 1.18 writes it), entry by entry as a walk meets them, so that the
// export of any tree streams out in little memory. ncdu -f reads it, and
// so does --import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "scan/ncdu_reader.h"

// A name as ncdu writes it: quotes, backslashes and control characters
// escaped, every other byte as it is (a name that is not UTF-8 keeps its
// bytes, as ncdu keeps them).
std::string ncdu_quoted(const std::string& name);

// One entry's object. Sizes of 0 and flags that are not set are left out,
// as ncdu leaves them out; dev is written when has_dev is set.
std::string ncdu_object(const NcduEntry& entry);

class NcduWriter {
public:
    // sink takes the next bytes of the export and returns false when it
    // could not write them; the writer then writes nothing more.
    using Sink = std::function<bool(const char* data, size_t size)>;

    NcduWriter(Sink sink, const std::string& progname, const std::string& progver, int64_t timestamp);

    // The root first, then in depth-first order: a folder entered, a file
    // (or anything that is not a folder) in the folder entered last, the
    // folder entered last closed.
    void enter(const NcduEntry& folder);
    void file(const NcduEntry& entry);
    void leave();
    // Closes what is still open and hands out the rest. False when any
    // write failed.
    bool finish();

private:
    void put(const std::string& text);
    void flush();

    Sink sink_;
    std::string pending_;
    size_t open_ = 0;
    bool failed_ = false;
};
