// ncdu's export format, in memory: what the reader hands out for files
// ncdu writes and where it says a broken file broke; what the writer writes
// for the same entries, byte for byte as ncdu does.
#include "scan/ncdu_reader.h"
#include "scan/ncdu_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include <string>

namespace {

// A source over text that gives at most `block` bytes a call, so that
// values split across blocks are read too.
NcduReader::Source text_source(const std::string& text, size_t block) {
    // The position is shared between copies of the source, so a copy reads on from where the other
    // stopped. It also lets the lambda move it without being mutable.
    auto position = std::make_shared<size_t>(0);
    // The text is captured by value, so the source may outlive the string it was made from.
    return [text, block, position](char* buffer, size_t size) -> long {
        // Once the text is used up this is 0, which the reader takes as the end of the file; a
        // negative count is how a source tells of a failure.
        const size_t n = std::min({size, block, text.size() - *position});
        std::memcpy(buffer, text.data() + *position, n);
        *position += n;
        return static_cast<long>(n);
    };
}

// Every step of a read as one line: "D name asize dsize" when a folder is
// entered, "F ..." for a file (with the flags that are set), ")" when a
// folder ends, "E error" when the read breaks.
std::string trace(const std::string& text, size_t block = 1 << 16) {
    NcduReader reader(text_source(text, block));
    NcduHeader header;
    std::string error;
    // A broken header gives the error line alone, with no version line before it.
    // EveryCutOfAnExportIsAnError relies on this when it looks for an error at the very start.
    if (!reader.read_header(&header, &error)) return "E " + error;
    std::string out = "v" + std::to_string(header.major) + "." + std::to_string(header.minor);
    if (header.has_timestamp) out += " t" + std::to_string(header.timestamp);
    out += "\n";
    NcduEntry entry;
    for (;;) {
        const NcduReader::Step step = reader.next(&entry, &error);
        if (step == NcduReader::Step::end) return out;
        // What was read before the break stays in the result, so a test can see how far the reader
        // got.
        if (step == NcduReader::Step::error) return out + "E " + error;
        // Leaving a folder hands out no entry of its own, so nothing is printed from it but the
        // bracket.
        if (step == NcduReader::Step::leave) {
            out += ")\n";
            continue;
        }
        // The name is printed raw, so one that holds a line break runs over two lines of the
        // trace. Sizes missing from the export print as 0, which also shows that one entry's
        // values do not leak into the next: "fifo" comes right after "sparse" and has 0 0.
        out += (entry.folder ? "D " : "F ") + entry.name + " " + std::to_string(entry.asize) + " " +
               std::to_string(entry.dsize);
        // The flag is tested and not the number, because a device of 0 is a real value: the
        // excluded "b" prints dev0.
        if (entry.has_dev) out += " dev" + std::to_string(entry.dev);
        if (entry.hard_link) out += " hl" + std::to_string(entry.ino) + "x" + std::to_string(entry.nlink);
        if (entry.read_error) out += " read_error";
        if (!entry.excluded.empty()) out += " excluded=" + entry.excluded;
        if (entry.not_regular) out += " notreg";
        if (entry.has_mtime) out += " m" + std::to_string(entry.mtime);
        out += "\n";
    }
}

// What ncdu 1.18 wrote for a small tree (names with a quote, a backslash
// and a line break; a sparse file; a fifo; a pair of hard links; a link;
// an excluded folder).
const char* const kNcduSample =
    "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1798939272},\n"
    "[{\"name\":\"/tmp/ncdut\",\"asize\":4096,\"dsize\":4096,\"dev\":65024},\n"
    "{\"name\":\"we\\\"ird\\\\na\\nme\",\"asize\":1,\"dsize\":4096},\n"
    "{\"name\":\"sparse\",\"asize\":1048576},\n"
    "{\"name\":\"fifo\",\"notreg\":true},\n"
    "[{\"name\":\"unr\",\"asize\":4096,\"dsize\":4096,\"read_error\":true}],\n"
    "[{\"name\":\"c\",\"asize\":4096,\"dsize\":4096},\n"
    "{\"name\":\"y\",\"asize\":3,\"dsize\":4096,\"ino\":10953334,\"hlnkc\":true,\"nlink\":2}],\n"
    "{\"name\":\"lnk\",\"asize\":4,\"notreg\":true},\n"
    "[{\"name\":\"a\",\"asize\":4096,\"dsize\":4096},\n"
    "{\"name\":\"b\",\"dev\":0,\"excluded\":\"pattern\"},\n"
    "{\"name\":\"x\",\"asize\":3,\"dsize\":4096,\"ino\":10953334,\"hlnkc\":true,\"nlink\":2}]]]";

// "sparse" has no dsize in the export and reads as 0. "y" and "x" lie in different folders but
// show the same inode with a link count of 2, which is what marks them as one file.
const char* const kNcduSampleTrace =
    "v1.2 t1798939272\n"
    "D /tmp/ncdut 4096 4096 dev65024\n"
    "F we\"ird\\na\nme 1 4096\n"
    "F sparse 1048576 0\n"
    "F fifo 0 0 notreg\n"
    "D unr 4096 4096 read_error\n"
    ")\n"
    "D c 4096 4096\n"
    "F y 3 4096 hl10953334x2\n"
    ")\n"
    "F lnk 4 0 notreg\n"
    "D a 4096 4096\n"
    "F b 0 0 dev0 excluded=pattern\n"
    "F x 3 4096 hl10953334x2\n"
    ")\n"
    ")\n";

// How the text is cut into blocks must not show in the result, so the three traces are held
// against the same expected one.
TEST(NcduReader, ReadsWhatNcduWrites) {
    EXPECT_EQ(trace(kNcduSample), kNcduSampleTrace);
    // The same, fed a byte at a time and in blocks that split every token.
    EXPECT_EQ(trace(kNcduSample, 1), kNcduSampleTrace);
    EXPECT_EQ(trace(kNcduSample, 7), kNcduSampleTrace);
}

TEST(NcduReader, ReadsWhatItNeedsAndPassesOverTheRest) {
    struct Case { const char* name; std::string text; std::string trace; };
    // Opens the export and its root folder but closes neither. Each case adds its entry and then
    // "]]", one bracket for the folder and one for the whole export.
    const std::string head = "[1,2,{},[{\"name\":\"/r\"}";
    const Case cases[] = {
        {"empty root", "[1,0,{},[{\"name\":\"/\"}]]", "v1.0\nD / 0 0\n)\n"},
        {"newer minor, unknown fields of every kind",
         "[1,9,{\"progname\":\"x\",\"extra\":{\"a\":[1,2.5e3,-0.5,{\"b\":null}],\"c\":\"}]\"}},\n"
         "[{\"name\":\"/r\",\"new\":[[],{},true,false,null]},{\"name\":\"f\",\"asize\":5,\"uid\":0,\"gid\":0,"
         "\"mode\":33188,\"mtime\":1700000000,\"xattr\":{\"k\":[\"v\"]}}]]",
         "v1.9\nD /r 0 0\nF f 5 0 m1700000000\n)\n"},
        {"escapes", head + ",{\"name\":\"\\u00e9\\ud83d\\ude00\\t\\b\\f\\r\"}]]",
         "v1.2\nD /r 0 0\nF \xC3\xA9\xF0\x9F\x98\x80\t\b\f\r 0 0\n)\n"},
        {"unpaired surrogates", head + ",{\"name\":\"a\\ud800b\\udc00c\\ud800\\n\"}]]",
         "v1.2\nD /r 0 0\nF a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\n 0 0\n)\n"},
        {"bytes that are not UTF-8 kept", head + ",{\"name\":\"\xFF\xFE" "bad\"}]]", "v1.2\nD /r 0 0\nF \xFF\xFE" "bad 0 0\n)\n"},
        {"the largest numbers",
         head + ",{\"name\":\"f\",\"asize\":9223372036854775807,\"mtime\":-9223372036854775808}]]",
         "v1.2\nD /r 0 0\nF f 9223372036854775807 0 m-9223372036854775808\n)\n"},
        {"excluded as ncdu once wrote it", head + ",{\"name\":\"f\",\"excluded\":true}]]",
         "v1.2\nD /r 0 0\nF f 0 0 excluded=pattern\n)\n"},
        {"white space anywhere", " [ 1 , 2 , { } , [ { \"name\" : \"/r\" } , [ { \"name\" : \"d\" } ] ] ] \n",
         "v1.2\nD /r 0 0\nD d 0 0\n)\n)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(trace(c.text), c.trace) << c.name;
}

TEST(NcduReader, SaysWhereABrokenFileBroke) {
    struct Case { const char* name; std::string text; std::string error; };
    const std::string head = "[1,2,{},\n[{\"name\":\"/r\"},\n";
    // Far deeper than any real value. Used once where a folder's object belongs, which fails at
    // the second bracket, and once as an unknown field's value, which must meet a limit on depth
    // instead of using up the stack.
    const std::string deep(100000, '[');
    // Lines and columns count from 1 and point at the value at fault. In {"name":5} the 5 follows
    // eight characters and so stands in column 9. Name errors point at the start of the entry,
    // column 1, because a name is judged as a whole. Cases without a position check the wording
    // alone.
    const Case cases[] = {
        {"empty", "", "line 1, column 1: the file ends too early (not an ncdu export: expected '[' at the start)"},
        {"not JSON", "hello", "line 1, column 1: not an ncdu export: expected '[' at the start"},
        {"JSON of another shape", "{\"a\":1}", "line 1, column 1: not an ncdu export"},
        {"another major version", "[2,0,{},[{\"name\":\"/\"}]]", "line 1, column 3: major version 2 is not read here"},
        {"a name of the wrong type", head + "{\"name\":5}]]", "line 3, column 9: name must be a string"},
        {"a size of the wrong type", head + "{\"name\":\"f\",\"asize\":\"1\"}]]", "line 3, column 21: asize must be a whole number"},
        {"a fraction", head + "{\"name\":\"f\",\"dsize\":1.5}]]", "dsize must be a whole number"},
        {"a negative size", head + "{\"name\":\"f\",\"asize\":-1}]]", "asize must not be negative"},
        {"past 2^63", head + "{\"name\":\"f\",\"asize\":9223372036854775808}]]", "asize is out of range"},
        {"far past 2^64", head + "{\"name\":\"f\",\"ino\":123456789012345678901234567890}]]", "ino is out of range"},
        {"a flag of the wrong type", head + "{\"name\":\"f\",\"hlnkc\":1}]]", "hlnkc must be true or false"},
        {"read_error a string", head + "{\"name\":\"f\",\"read_error\":\"yes\"}]]", "read_error must be true or false"},
        {"excluded a number", head + "{\"name\":\"f\",\"excluded\":3}]]", "excluded must be true or false"},
        {"a timestamp of the wrong type", "[1,2,{\"timestamp\":\"now\"},[{\"name\":\"/\"}]]", "timestamp must be a whole number"},
        {"a name holding /", head + "{\"name\":\"a/b\"}]]", "line 3, column 1: a name that is not one file name: a/b"},
        {"a / written as an escape", head + "{\"name\":\"a\\/b\"}]]", "a name that is not one file name: a/b"},
        {"a name holding NUL", head + "{\"name\":\"a\\u0000b\"}]]", "line 3, column 1: a name holding a NUL byte"},
        {"a name that is ..", head + "{\"name\":\"..\"}]]", "a name that is not one file name"},
        {"no name", head + "{\"asize\":1}]]", "an entry without a name"},
        {"an empty name", head + "{\"name\":\"\"}]]", "an entry with an empty name"},
        {"a raw line break in a name", head + "{\"name\":\"a\nb\"}]]", "a control character inside a string"},
        {"an unknown escape", head + "{\"name\":\"a\\qb\"}]]", "an unknown escape"},
        {"a folder without its object", head + "[\"x\"]]]", "expected a folder's object after '['"},
        {"nested arrays in place of folders", "[1,2,{},[{\"name\":\"/\"}," + deep, "expected a folder's object after '['"},
        {"an unknown value nested too deep", "[1,2,{\"x\":" + deep, "a value nested too deep"},
        {"data after the end", head + "{\"name\":\"f\"}]] x", "line 3, column 16: data after the end of the export"},
        {"a second export after the first", head + "{\"name\":\"f\"}]][1]", "data after the end of the export"},
        {"a missing comma", head + "{\"name\":\"f\"}{\"name\":\"g\"}]]", "line 3, column 13: expected ',' or ']' after an entry"},
    };
    for (const Case& c : cases) {
        const std::string got = trace(c.text);
        // Finds where the error begins. The expected text is looked for only from there on, so a
        // line traced before the break cannot satisfy it.
        const size_t at = got.find("E ");
        ASSERT_NE(at, std::string::npos) << c.name << ": read without an error:\n" << got;
        EXPECT_NE(got.find(c.error, at), std::string::npos) << c.name << ": " << got.substr(at);
    }
}

TEST(NcduReader, EveryCutOfAnExportIsAnError) {
    const std::string whole = kNcduSample;
    // Runs over every proper prefix, from the empty text to the one that lacks only the last
    // bracket; the whole sample is not among them.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::string got = trace(whole.substr(0, length));
        // The error is either the entire result, when the header broke, or a line of its own after
        // the entries read so far. Searching backwards from position 0 tests just the start of the
        // string.
        const bool broke = got.rfind("E ", 0) == 0 || got.find("\nE ") != std::string::npos;
        ASSERT_TRUE(broke) << "cut at " << length << " read as whole:\n" << got;
    }
}

TEST(NcduReader, ReadsAChainOfAnyDepthWithoutRecursion) {
    // With a call per level, a chain this deep would be likely to overflow the stack; the reader
    // has to keep its own record of open folders.
    const int levels = 100000;
    std::string text = "[1,2,{},[{\"name\":\"/r\"}";
    for (int i = 0; i < levels; ++i) text += ",[{\"name\":\"d\"}";
    text += ",{\"name\":\"f\",\"asize\":7}";
    // One bracket for each "d" folder and one for the root, then a last one for the export's outer
    // array.
    text += std::string(levels + 1, ']') + "]";
    NcduReader reader(text_source(text, 1 << 16));
    NcduHeader header;
    std::string error;
    ASSERT_TRUE(reader.read_header(&header, &error)) << error;
    NcduEntry entry;
    size_t deepest = 0;
    int folders = 0;
    int leaves = 0;
    uint64_t file_size = 0;
    for (;;) {
        const NcduReader::Step step = reader.next(&entry, &error);
        ASSERT_NE(step, NcduReader::Step::error) << error;
        if (step == NcduReader::Step::end) break;
        if (step == NcduReader::Step::leave) ++leaves;
        if (step == NcduReader::Step::entry && entry.folder) ++folders;
        if (step == NcduReader::Step::entry && !entry.folder) file_size = entry.asize;
        // The depth is looked at after every step and its peak kept, since it falls again as
        // folders are left.
        deepest = std::max(deepest, reader.depth());
    }
    // The extra one is the root, which counts as a folder, is left like the others and adds a
    // level to the depth.
    EXPECT_EQ(folders, levels + 1);
    EXPECT_EQ(leaves, levels + 1);
    EXPECT_EQ(deepest, static_cast<size_t>(levels + 1));
    EXPECT_EQ(file_size, 7u);
}

TEST(NcduReader, ASourceThatFailsIsAnError) {
    const std::string text = kNcduSample;
    // Shared for the same reason as the position in text_source: copies of the source must see the
    // same flag.
    auto given = std::make_shared<bool>(false);
    NcduReader reader([text, given](char* buffer, size_t size) -> long {
        if (*given) return -1;
        *given = true;
        // Half the sample is enough for the whole header, so read_header succeeds and the failure
        // strikes among the entries.
        const size_t n = std::min(size, text.size() / 2);
        std::memcpy(buffer, text.data(), n);
        return static_cast<long>(n);
    });
    NcduHeader header;
    std::string error;
    ASSERT_TRUE(reader.read_header(&header, &error)) << error;
    NcduEntry entry;
    NcduReader::Step step;
    // Takes steps until the reader ends or breaks. The test below then tells the two apart: a
    // source that failed must not look like a file that ended.
    while ((step = reader.next(&entry, &error)) == NcduReader::Step::entry || step == NcduReader::Step::leave) {
    }
    EXPECT_EQ(step, NcduReader::Step::error);
    // The message must name the failed read, and not claim that the file ended too early.
    EXPECT_NE(error.find("could not be read"), std::string::npos) << error;
}

// Reads text and writes every step again through the writer.
std::string rewritten(const std::string& text) {
    NcduReader reader(text_source(text, 1 << 16));
    NcduHeader header;
    std::string error;
    // EXPECT and not ASSERT, here and below, because ASSERT returns without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(reader.read_header(&header, &error)) << error;
    std::string out;
    // The sink appends to a local string by reference, so out has to live as long as the writer.
    // Returning true tells the writer that the bytes were taken. The program's name, version and
    // time come from the header that was read, without which the copy could not be equal byte for
    // byte.
    NcduWriter writer([&out](const char* data, size_t size) { out.append(data, size); return true; },
                      header.progname, header.progver, header.timestamp);
    NcduEntry entry;
    for (;;) {
        const NcduReader::Step step = reader.next(&entry, &error);
        if (step == NcduReader::Step::end) break;
        EXPECT_NE(step, NcduReader::Step::error) << error;
        // EXPECT_NE only records the failure, so the loop must be left by hand.
        if (step == NcduReader::Step::error) break;
        if (step == NcduReader::Step::leave) writer.leave();
        else if (entry.folder) writer.enter(entry);
        else writer.file(entry);
    }
    EXPECT_TRUE(writer.finish());
    return out;
}

// Equal bytes ask for more than equal values: the order of the fields, the line breaks between
// entries, and leaving out what is not set, such as the dsize of "sparse" or the device of entries
// that carry none.
TEST(NcduWriter, WritesWhatNcduWrites) { EXPECT_EQ(rewritten(kNcduSample), kNcduSample); }

TEST(NcduWriter, QuotesNamesAsNcduDoes) {
    // What ncdu 1.18 wrote for these names.
    struct Case { std::string name; std::string quoted; };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"we\"ird\\na\nme", "\"we\\\"ird\\\\na\\nme\""},
        {"tab\there\x01\x7f", "\"tab\\there\\u0001\\u007f\""},
        {"a\rb\bc\fd", "\"a\\rb\\bc\\fd\""},
        {"\x1b[31m", "\"\\u001b[31m\""},
        {"\xFF\xFE" "bad", "\"\xFF\xFE" "bad\""},
        {"\xC3\xA9\xE6\xBC\xA2", "\"\xC3\xA9\xE6\xBC\xA2\""},
    };
    for (const Case& c : cases) EXPECT_EQ(ncdu_quoted(c.name), c.quoted) << c.name;
}

TEST(NcduWriter, AnyNameComesBackAsItWent) {
    // A fixed seed, so a failing name turns up again on the next run.
    std::mt19937 random(20270103);
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i) {
        std::string name;
        const int length = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < length; ++k) {
            char c;
            // Draws again until the byte is neither NUL nor a slash, the two that the reader
            // refuses in a name. Quotes, backslashes, control characters and broken UTF-8 all stay
            // possible.
            do c = static_cast<char>(random() % 256);
            while (c == '\0' || c == '/');
            name += c;
        }
        // The reader refuses ".." as a name, so the dot names are made into ordinary ones.
        if (name == "." || name == "..") name += "x";
        names.push_back(name);
    }
    std::string out;
    NcduWriter writer([&out](const char* data, size_t size) { out.append(data, size); return true; }, "heapscout",
                      "1.0.0", 1);
    NcduEntry root;
    root.name = "/r";
    root.folder = true;
    writer.enter(root);
    for (const std::string& name : names) {
        NcduEntry file;
        file.name = name;
        // The size follows from the name, which gives each entry a second value to check on the
        // way back.
        file.asize = name.size();
        writer.file(file);
    }
    // The root was entered but not left, so finish has to close it; the reader sees that as the
    // leave step expected at the end. In rewritten every folder has been left before finish is
    // called.
    ASSERT_TRUE(writer.finish());
    NcduReader reader(text_source(out, 1 << 16));
    NcduHeader header;
    std::string error;
    ASSERT_TRUE(reader.read_header(&header, &error)) << error;
    EXPECT_EQ(header.progname, "heapscout");
    NcduEntry entry;
    ASSERT_EQ(reader.next(&entry, &error), NcduReader::Step::entry);
    for (const std::string& name : names) {
        ASSERT_EQ(reader.next(&entry, &error), NcduReader::Step::entry) << error;
        EXPECT_EQ(entry.name, name);
        EXPECT_EQ(entry.asize, name.size());
    }
    EXPECT_EQ(reader.next(&entry, &error), NcduReader::Step::leave);
    EXPECT_EQ(reader.next(&entry, &error), NcduReader::Step::end) << error;
}

TEST(NcduWriter, AFailedWriteIsTold) {
    int calls = 0;
    // A sink that refuses every write and counts how often it is asked.
    NcduWriter writer([&calls](const char*, size_t) { ++calls; return false; }, "heapscout", "1.0.0", 1);
    NcduEntry root;
    root.name = "/r";
    writer.enter(root);
    // The failure may strike before finish is called, so the writer has to remember it until then.
    EXPECT_FALSE(writer.finish());
    // After the first refusal the sink must not be called again, even though finish still has
    // brackets to close.
    EXPECT_EQ(calls, 1);
}

}  // namespace
