// The reader of ncdu's JSON export. It is a hand-written pull parser rather
// than a general JSON library: the shape is fixed, a saved scan of a large
// tree is far larger than memory should be, and every failure has to say
// where it happened.
#include "scan/ncdu_reader.h"

#include <cstring>
#include <limits>
#include <utility>

#include "platform/utf.h"

namespace {

// How many bytes peek() asks of the source at a time, so the buffer stays at 64 KiB however large
// the export is.
constexpr size_t kBlock = 1 << 16;
// A value the reader does not know is skipped whole; its nesting is kept
// as a stack of closing brackets, which this bounds.
constexpr size_t kSkipNesting = 1024;
// Bytes are handed out as 0 to 255, so -1 cannot be mistaken for one.
constexpr int kEnd = -1;

}  // namespace

NcduReader::NcduReader(Source source) : source_(std::move(source)) {}

// Gives the next byte without consuming it, or kEnd. The source is asked again only when the whole
// buffer has been consumed, and each block replaces the one before, so there is no going back: the
// parser decides on one byte of lookahead.
int NcduReader::peek() {
    if (position_ == buffer_.size()) {
        if (at_end_) return kEnd;
        buffer_.resize(kBlock);
        position_ = 0;
        const long got = source_(&buffer_[0], buffer_.size());
        // A count of 0 is the end and a negative one a failed read. Both look the same to the
        // callers, as kEnd; read_failed_ keeps them apart for fail() and for the check at the end
        // of next(). at_end_ stays set, so the source is not called again after either.
        if (got <= 0) {
            buffer_.clear();
            at_end_ = true;
            read_failed_ = got < 0;
            return kEnd;
        }
        buffer_.resize(static_cast<size_t>(got));
    }
    // Without the cast a byte 0xFF would be -1 where char is signed, and would read as kEnd.
    return static_cast<unsigned char>(buffer_[position_]);
}

// The one place where position_ moves past a byte, so that line_ and column_ stay in step with it.
// Columns count bytes, not characters: a two-byte UTF-8 letter moves column_ by 2.
int NcduReader::take() {
    const int c = peek();
    if (c == kEnd) return c;
    ++position_;
    if (c == '\n') {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
    return c;
}

void NcduReader::skip_space() {
    for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) take();
}

// Records the error at the byte not yet taken and returns false, so that a caller can return its
// result directly. The first reason is kept, since later ones would only follow from it. When the
// input has run out, the reason becomes the early end or the failed read, because that is what the
// parser really met.
bool NcduReader::fail(const std::string& reason) {
    if (!error_.empty()) return false;
    std::string why = reason;
    if (peek() == kEnd) why = read_failed_ ? "the file could not be read to its end" : "the file ends too early (" + reason + ")";
    error_ = "line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + why;
    return false;
}

bool NcduReader::expect(char c, const char* what) {
    skip_space();
    // The byte is taken only when it matches, so that the error points at the one that did not.
    if (peek() != static_cast<unsigned char>(c)) return fail(std::string("expected ") + what);
    take();
    return true;
}

// A JSON string. Escapes become their bytes (\u as UTF-8, a surrogate
// pair as one character, an unpaired surrogate as U+FFFD); other bytes are
// kept exactly, so a name that is not UTF-8, as ncdu writes it, keeps its
// bytes. out may be null to skip the string.
bool NcduReader::read_string(std::string* out) {
    // Characters are appended to out, not assigned: a caller that reuses a string clears it first.
    skip_space();
    if (peek() != '"') return fail("expected a string");
    take();
    // Set when a backslash was taken while looking for a surrogate's low half.
    bool backslash_taken = false;
    for (;;) {
        int c = '\\';
        // After a failed look for a low half the backslash is already consumed, so this round
        // starts with c as that backslash and goes straight to the escape's letter.
        if (!backslash_taken) {
            c = peek();
            if (c == kEnd) return fail("a string is not closed");
            // JSON wants these escaped. A raw line break is refused here too, so a missing closing
            // quote is noticed at the end of its line.
            if (c < 0x20) return fail("a control character inside a string");
            take();
        }
        backslash_taken = false;
        if (c == '"') return true;
        if (c != '\\') {
            if (out) out->push_back(static_cast<char>(c));
            continue;
        }
        const int e = peek();
        if (e == kEnd) return fail("a string is not closed");
        take();
        char plain = 0;
        switch (e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            // Leaves plain at 0; the code point is read after the switch.
            case 'u': break;
            default: return fail("an unknown escape in a string");
        }
        if (e != 'u') {
            if (out) out->push_back(plain);
            continue;
        }
        // Takes the digits one by one, so that an error points at the first character that is not
        // hexadecimal.
        auto hex4 = [this](unsigned* value) {
            *value = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = peek();
                unsigned digit;
                if (h >= '0' && h <= '9') digit = static_cast<unsigned>(h - '0');
                else if (h >= 'a' && h <= 'f') digit = static_cast<unsigned>(h - 'a' + 10);
                else if (h >= 'A' && h <= 'F') digit = static_cast<unsigned>(h - 'A' + 10);
                else return fail("\\u needs four hexadecimal digits");
                take();
                *value = *value * 16 + digit;
            }
            return true;
        };
        unsigned code = 0;
        if (!hex4(&code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF && peek() == '\\') {
            // Look for the low half; anything else leaves the high half alone.
            take();
            if (peek() != 'u') {
                if (out) utf8_append(*out, 0xFFFD);
                backslash_taken = true;
                continue;
            }
            take();
            unsigned low = 0;
            if (!hex4(&low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
                if (out) utf8_append(*out, 0xFFFD);
                code = low >= 0xD800 && low <= 0xDFFF ? 0xFFFD : low;
            }
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A low half without a high one before it, or a high half followed by something other
            // than a backslash.
            code = 0xFFFD;
        }
        if (out) utf8_append(*out, code);
    }
}

// A whole number in [min, max]. Fractions and exponents are refused: every
// count and size of the format is whole.
bool NcduReader::read_integer(int64_t min, int64_t max, int64_t* out, const char* field) {
    skip_space();
    const std::string whole = std::string(field) + " must be a whole number";
    bool negative = false;
    if (peek() == '-') {
        negative = true;
        take();
    }
    if (peek() < '0' || peek() > '9') return fail(whole);
    // The magnitude is gathered as unsigned, so that the smallest signed
    // number can be read too.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    uint64_t value = 0;
    bool too_large = false;
    // Remembered before the digits are taken, since value alone cannot tell 07 from 7.
    const bool leading_zero = peek() == '0';
    int digits = 0;
    while (peek() >= '0' && peek() <= '9') {
        const unsigned digit = static_cast<unsigned>(take() - '0');
        ++digits;
        // Tests value * 10 + digit > limit without overflowing. With the limit 9223372036854775807
        // and value 922337203685477580, a digit 7 gives a bound of 922337203685477580 and fits; an
        // 8 gives 922337203685477579 and does not. A negative number with a min of 0 has the limit
        // 0, where the subtraction wraps, but it is refused below whatever value holds.
        if (value > (limit - digit) / 10) too_large = true;
        // Past the limit the remaining digits are still taken, so that the checks below see what
        // follows the whole number.
        if (!too_large) value = value * 10 + digit;
    }
    if (leading_zero && digits > 1) return fail("a number with a leading zero");
    if (peek() == '.' || peek() == 'e' || peek() == 'E') return fail(whole);
    // This refuses -0 as well when min is 0.
    if (negative && min >= 0) return fail(std::string(field) + " must not be negative");
    if (too_large)
        return fail(std::string(field) + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    *out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    return true;
}

// The first letter chooses the word and the rest must spell it. Letters after it, as in truex, are
// left for next_member() to refuse.
bool NcduReader::read_bool(bool* out, const char* field) {
    skip_space();
    const char* word = peek() == 't' ? "true" : peek() == 'f' ? "false" : nullptr;
    if (word == nullptr) return fail(std::string(field) + " must be true or false");
    for (const char* p = word; *p; ++p) {
        if (peek() != static_cast<unsigned char>(*p)) return fail(std::string(field) + " must be true or false");
        take();
    }
    *out = word[0] == 't';
    return true;
}

// Any JSON value, read and forgotten: a field this reader does not use.
bool NcduReader::skip_value() {
    // The brackets still to be closed, innermost last. A string in place of recursion makes a
    // level cost one byte and no stack frame. For {"a":[1,2]} it holds }, then }], then } again
    // after the inner bracket, and is empty at the end.
    std::string closers;
    for (;;) {
        // One value starts here.
        skip_space();
        const int c = peek();
        bool opened = false;
        if (c == '{' || c == '[') {
            if (closers.size() == kSkipNesting) return fail("a value nested too deep");
            take();
            closers.push_back(c == '{' ? '}' : ']');
            skip_space();
            // An empty object or array is a complete value already; it must not go on to ask for a
            // key or an element.
            if (peek() == static_cast<unsigned char>(closers.back())) {
                take();
                closers.pop_back();
            } else {
                opened = true;
                // An object's key and colon are read here, and after a comma below, so that the
                // outer loop always starts at a value.
                if (c == '{' && !(read_string(nullptr) && expect(':', "':' after a key"))) return false;
            }
        } else if (c == '"') {
            if (!read_string(nullptr)) return false;
        } else if (c == 't' || c == 'f' || c == 'n') {
            const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            for (const char* p = word; *p; ++p) {
                if (peek() != static_cast<unsigned char>(*p)) return fail("expected a value");
                take();
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            if (c == '-') take();
            // The digits are only passed over, never computed, so a number too large for
            // read_integer() is no error here.
            if (peek() < '0' || peek() > '9') return fail("expected a value");
            while (peek() >= '0' && peek() <= '9') take();
            if (peek() == '.') {
                take();
                if (peek() < '0' || peek() > '9') return fail("expected digits after '.'");
                while (peek() >= '0' && peek() <= '9') take();
            }
            if (peek() == 'e' || peek() == 'E') {
                take();
                if (peek() == '+' || peek() == '-') take();
                if (peek() < '0' || peek() > '9') return fail("expected digits in an exponent");
                while (peek() >= '0' && peek() <= '9') take();
            }
        } else {
            return fail("expected a value");
        }
        // The bracket just opened has its first element still to come.
        if (opened) continue;
        // After a value: close what ends here, or go on to the next element.
        for (;;) {
            // One value may end several levels, as in [[1]], so this loops until a comma or until
            // nothing is open. A comma goes back for another value, which is why [1,] is refused.
            if (closers.empty()) return true;
            skip_space();
            const int next = peek();
            if (next == ',') {
                take();
                if (closers.back() == '}' && !(read_string(nullptr) && expect(':', "':' after a key"))) return false;
                break;
            }
            if (next != static_cast<unsigned char>(closers.back()))
                return fail(closers.back() == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
            take();
            closers.pop_back();
        }
    }
}

// After an object's member: its '}' (*closed), or a ',' before the next.
bool NcduReader::next_member(bool* closed, const char* where) {
    // Takes the separator only. Both callers read a key after a comma, so a comma right before the
    // brace fails there.
    skip_space();
    const int c = peek();
    if (c != '}' && c != ',') return fail(std::string("expected ',' or '}' ") + where);
    take();
    *closed = c == '}';
    return true;
}

// The object of one entry, from its '{' to its '}'.
bool NcduReader::read_info(NcduEntry* entry, bool root) {
    // The caller sets folder from the bracket it saw, so it has to survive the reset. The rest is
    // cleared because callers reuse one entry, and a field absent here must not keep the previous
    // entry's value.
    const bool folder = entry->folder;
    *entry = NcduEntry();
    entry->folder = folder;
    if (!expect('{', folder ? "a folder's object after '['" : "an entry's object")) return false;
    const long start_line = line_;
    // The brace is already taken, so its own column is one less.
    const long start_column = column_ - 1;
    bool named = false;
    skip_space();
    if (peek() == '}') {
        take();
    } else {
        for (;;) {
            std::string key;
            if (!read_string(&key) || !expect(':', "':' after a key")) return false;
            const int64_t big = std::numeric_limits<int64_t>::max();
            int64_t number = 0;
            bool ok = true;
            if (key == "name") {
                skip_space();
                if (peek() != '"') return fail("name must be a string");
                entry->name.clear();
                ok = read_string(&entry->name);
                named = true;
            } else if (key == "asize" || key == "dsize" || key == "dev" || key == "ino" || key == "nlink") {
                // Values above the largest int64_t are refused, so the cast below is exact. Of
                // these fields only dev records that it was present: without has_dev, a device 0
                // would look like one left out, which an entry inherits from its folder.
                ok = read_integer(0, big, &number, key.c_str());
                const uint64_t value = static_cast<uint64_t>(number);
                if (key == "asize") entry->asize = value;
                else if (key == "dsize") entry->dsize = value;
                else if (key == "dev") entry->dev = value, entry->has_dev = true;
                else if (key == "ino") entry->ino = value;
                else entry->nlink = value;
            } else if (key == "mtime") {
                ok = read_integer(std::numeric_limits<int64_t>::min(), big, &entry->mtime, "mtime");
                entry->has_mtime = true;
            } else if (key == "hlnkc") {
                ok = read_bool(&entry->hard_link, "hlnkc");
            } else if (key == "read_error") {
                ok = read_bool(&entry->read_error, "read_error");
            } else if (key == "notreg") {
                ok = read_bool(&entry->not_regular, "notreg");
            } else if (key == "excluded") {
                // ncdu writes the reason; a bare true is taken as a pattern.
                skip_space();
                if (peek() == '"') {
                    ok = read_string(&entry->excluded);
                    // An empty excluded means that the entry is not left out, so an empty reason
                    // needs a word in its place.
                    if (ok && entry->excluded.empty()) entry->excluded = "pattern";
                } else {
                    bool excluded = false;
                    ok = read_bool(&excluded, "excluded");
                    entry->excluded = excluded ? "pattern" : "";
                }
            } else if (key == "uid" || key == "gid" || key == "mode") {
                // Checked as whole numbers but not kept.
                ok = read_integer(0, big, &number, key.c_str());
            } else {
                ok = skip_value();
            }
            bool closed = false;
            if (!ok || !next_member(&closed, "in an entry")) return false;
            if (closed) break;
        }
    }
    // Reports at the entry's opening brace, since these faults belong to the object and not to the
    // byte after it. It sets error_ itself because fail() would use the current position. No
    // earlier reason is overwritten: a failure above has already returned.
    auto refuse = [&](const std::string& reason) {
        error_ = "line " + std::to_string(start_line) + ", column " + std::to_string(start_column) + ": " + reason;
        return false;
    };
    if (!named) return refuse("an entry without a name");
    if (entry->name.empty()) return refuse("an entry with an empty name");
    // A raw NUL is refused inside a string as a control character, so one can arrive here only
    // through an escape.
    if (entry->name.find('\0') != std::string::npos) return refuse("a name holding a NUL byte");
    if (entry->name.size() > (root ? kNcduRootLimit : kNcduNameLimit)) return refuse("a name longer than any file system allows");
    // Names are joined with slashes into paths, where a slash or a dot name would point to another
    // place in the tree. The root is exempt because its name is the directory's whole path.
    if (!root && (entry->name.find('/') != std::string::npos || entry->name == "." || entry->name == ".."))
        return refuse("a name that is not one file name: " + entry->name);
    return true;
}

bool NcduReader::read_metadata(NcduHeader* header) {
    if (!expect('{', "the metadata object")) return false;
    skip_space();
    if (peek() == '}') {
        take();
        return true;
    }
    for (;;) {
        std::string key;
        if (!read_string(&key) || !expect(':', "':' after a key")) return false;
        bool ok = true;
        if (key == "progname" || key == "progver") {
            skip_space();
            if (peek() != '"') return fail(key + " must be a string");
            std::string& field = key == "progname" ? header->progname : header->progver;
            // read_string() appends, so without this a repeated key would join both values instead
            // of keeping the last.
            field.clear();
            ok = read_string(&field);
        } else if (key == "timestamp") {
            ok = read_integer(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                              &header->timestamp, "timestamp");
            header->has_timestamp = true;
        } else {
            ok = skip_value();
        }
        bool closed = false;
        if (!ok || !next_member(&closed, "in the metadata")) return false;
        if (closed) return true;
    }
}

bool NcduReader::read_header(NcduHeader* header, std::string* error) {
    *header = NcduHeader();
    // The lambda gives the many early returns one exit, where the error is copied out and the
    // reader is marked finished.
    const bool ok = [&] {
        skip_space();
        if (peek() != '[') return fail("not an ncdu export: expected '[' at the start");
        take();
        if (!read_integer(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), &header->major,
                          "the major version"))
            return false;
        if (header->major != 1)
            return fail("major version " + std::to_string(header->major) + " is not read here (only 1)");
        if (!expect(',', "',' after the major version") ||
            !read_integer(0, std::numeric_limits<int64_t>::max(), &header->minor, "the minor version") ||
            !expect(',', "',' after the minor version") || !read_metadata(header) ||
            !expect(',', "',' after the metadata") || !expect('[', "the root folder's '['"))
            return false;
        // The root's object is read along with the header, so a broken one already fails here. It
        // waits in root_ for the first call of next().
        root_.folder = true;
        return read_info(&root_, true);
    }();
    if (!ok) {
        if (error) *error = error_;
        finished_ = true;
        return false;
    }
    header_read_ = true;
    // The root folder is open, its bracket not yet closed.
    depth_ = 1;
    return true;
}

// Gives one step per call. For a root holding a file f and an empty folder d, the steps are: entry
// root, entry f, entry d, leave, leave, end. A folder's entry is thus followed by its contents and
// then by its leave.
NcduReader::Step NcduReader::next(NcduEntry* entry, std::string* error) {
    auto broke = [&] {
        if (error) *error = error_;
        finished_ = true;
        return Step::error;
    };
    // Tested before finished_, which a failure sets too: a broken export goes on giving its error
    // on later calls and never looks like a complete one.
    if (!error_.empty()) return broke();
    if (finished_ || !header_read_) return Step::end;
    if (!root_given_) {
        root_given_ = true;
        *entry = std::move(root_);
        return Step::entry;
    }
    skip_space();
    const int c = peek();
    // A folder's own object is the first element of its array, so each entry inside it comes after
    // a comma.
    if (c == ',') {
        take();
        skip_space();
        const int opener = peek();
        if (opener == '[') {
            take();
            entry->folder = true;
            if (!read_info(entry, false)) return broke();
            ++depth_;
            return Step::entry;
        }
        if (opener != '{') {
            fail("expected an entry's object or a folder's '['");
            return broke();
        }
        entry->folder = false;
        if (!read_info(entry, false)) return broke();
        return Step::entry;
    }
    if (c != ']') {
        fail("expected ',' or ']' after an entry");
        return broke();
    }
    take();
    --depth_;
    // The end of the export is checked before the root's leave is given out, so that a caller does
    // not see the root closed when something wrong follows it.
    if (depth_ == 0) {
        // The root is closed: the outer array ends, and nothing may follow.
        if (!expect(']', "']' closing the export")) return broke();
        skip_space();
        if (peek() != kEnd) {
            fail("data after the end of the export");
            return broke();
        }
        // peek() answers kEnd for a failed read as well, so the test above does not prove that the
        // input really ended.
        if (read_failed_) {
            fail("the file could not be read to its end");
            return broke();
        }
        // This call still returns the root's leave; the next one returns end.
        finished_ = true;
    }
    return Step::leave;
}
