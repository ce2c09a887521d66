// The writer of ncdu's export format.
#include "scan/ncdu_writer.h"

#include <cstdio>
#include <utility>

namespace {

// Bytes gather to about this much before they go to the sink.
constexpr size_t kFlushAt = 1 << 16;

// The leading comma means this can only follow a member already written; ncdu_object puts the name
// first for that reason. The key goes out unescaped.
void add_number(std::string& out, const char* key, uint64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

void add_flag(std::string& out, const char* key) {
    out += ",\"";
    out += key;
    out += "\":true";
}

}  // namespace

std::string ncdu_quoted(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (const char byte : name) {
        // Where char is signed, a byte such as 0xC3 would be negative, pass the < 0x20 test and be
        // escaped instead of kept.
        const unsigned char c = static_cast<unsigned char>(byte);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += byte;
                }
        }
    }
    out += '"';
    return out;
}

std::string ncdu_object(const NcduEntry& entry) {
    std::string out = "{\"name\":" + ncdu_quoted(entry.name);
    if (entry.asize != 0) add_number(out, "asize", entry.asize);
    if (entry.dsize != 0) add_number(out, "dsize", entry.dsize);
    if (entry.has_dev) add_number(out, "dev", entry.dev);
    // The inode goes out only for hard links; any other entry's ino is dropped.
    if (entry.hard_link) {
        add_number(out, "ino", entry.ino);
        add_flag(out, "hlnkc");
        add_number(out, "nlink", entry.nlink);
    }
    if (entry.read_error) add_flag(out, "read_error");
    if (!entry.excluded.empty()) out += ",\"excluded\":" + ncdu_quoted(entry.excluded);
    if (entry.not_regular) add_flag(out, "notreg");
    // Signed, so not through add_number, whose uint64_t would turn -1 into 18446744073709551615.
    if (entry.has_mtime) out += ",\"mtime\":" + std::to_string(entry.mtime);
    out += '}';
    return out;
}

NcduWriter::NcduWriter(Sink sink, const std::string& progname, const std::string& progver, int64_t timestamp)
    : sink_(std::move(sink)) {
    // Leaves the outermost array open. open_ does not count it; finish() closes it.
    put("[1,2,{\"progname\":" + ncdu_quoted(progname) + ",\"progver\":" + ncdu_quoted(progver) +
        ",\"timestamp\":" + std::to_string(timestamp) + "}");
}

void NcduWriter::put(const std::string& text) {
    pending_ += text;
    if (pending_.size() >= kFlushAt) flush();
}

void NcduWriter::flush() {
    // After a failed write the sink is not called again, but pending_ is still emptied, so a long
    // walk does not pile up memory.
    if (!failed_ && !pending_.empty() && !sink_(pending_.data(), pending_.size())) failed_ = true;
    pending_.clear();
}

void NcduWriter::enter(const NcduEntry& folder) {
    // The folder's array starts with its own object, so each entry after it can begin with a
    // comma.
    put(",\n[" + ncdu_object(folder));
    ++open_;
}

void NcduWriter::file(const NcduEntry& entry) { put(",\n" + ncdu_object(entry)); }

void NcduWriter::leave() {
    // An unmatched leave must write nothing, or its bracket would close the outermost array early.
    if (open_ == 0) return;
    --open_;
    put("]");
}

bool NcduWriter::finish() {
    while (open_ > 0) leave();
    // Closes the array the constructor opened, so call this once, last; until then the tail may
    // sit in pending_.
    put("]");
    flush();
    return !failed_;
}
