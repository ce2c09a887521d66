// The JSON and CSV forms of a scan: escaping, quoting and times checked
// against known texts; tests/app/report_export_test.py reads the whole
// output of the real executable with Python's own parsers.
#include "scan/export.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Bytes that are not valid UTF-8 come out as the escape for U+FFFD, so the result still parses as
// JSON. The count follows one rule: a cut-off but valid start of a sequence gives one replacement,
// and other bad bytes give one each. ED may be followed by 80 to 9F only, so in ED A0 80 the A0
// does not continue it and the three bytes give three replacements.
TEST(ExportText, JsonQuoted) {
    struct Case { std::string text; std::string json; };
    // Control bytes with a short JSON escape use it, and others get a four-digit one with
    // lower-case hex digits. 7F is escaped too, although JSON allows it as it is. The nul case
    // passes its length of 5, since a plain literal would end at the nul.
    const Case cases[] = {
        {"", "\"\""},
        {"plain/path.txt", "\"plain/path.txt\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir", "\"C:\\\\dir\""},
        {"a\nb\rc\td\be\ff", "\"a\\nb\\rc\\td\\be\\ff\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x0b\x1f\x7f", "\"\\u0001\\u000b\\u001f\\u007f\""},
        {"\xC3\xBC" "ber \xE6\x97\xA5 \xF0\x9F\x98\x80", "\"\xC3\xBC" "ber \xE6\x97\xA5 \xF0\x9F\x98\x80\""},
        // Not UTF-8: a stray continuation byte, bytes that never start a
        // sequence, an overlong form, an encoded surrogate (how an unpaired
        // Windows surrogate travels), a code point above U+10FFFF.
        {"a\x80z", "\"a\\ufffdz\""},
        {"\xFF\xFE", "\"\\ufffd\\ufffd\""},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        // A sequence cut short is one replacement, whatever follows it.
        {"\xE6\x97", "\"\\ufffd\""},
        {"\xE6\x97z", "\"\\ufffdz\""},
        {"\xF0\x9F\x98\"", "\"\\ufffd\\\"\""},
        {"\xC3\xC3\xBC", "\"\\ufffd\xC3\xBC\""},
    };
    for (const Case& c : cases) EXPECT_EQ(json_quoted(c.text), c.json) << c.text;
}

// A field is quoted when it holds a comma, a quote, a line feed or a carriage return; blanks,
// semicolons and ampersands do not cause it. Inner quotes are doubled, so a lone quote becomes
// four characters. Unlike the JSON form, bytes that are not UTF-8 pass through unchanged.
TEST(ExportText, CsvField) {
    struct Case { std::string text; std::string csv; };
    const Case cases[] = {
        {"", ""},
        {"plain text; & more", "plain text; & more"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"bytes \xFF\xED\xA0\x80 kept", "bytes \xFF\xED\xA0\x80 kept"},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_field(c.text), c.csv) << c.text;
}

// Times before 1970 need a division that rounds down. For -1, dividing by 86400 with truncation
// gives day 0, but the right split is day -1 and second 86399, which is 23:59:59 on 31 December
// 1969.
TEST(ExportText, IsoUtc) {
    struct Case { int64_t seconds; const char* text; };
    // The values sit on both sides of the places where date arithmetic tends to slip: the leap day
    // of 2000, the missing one of 2100, the end of signed 32-bit seconds, and the first and last
    // years written with four digits.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-86401, "1969-12-30T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {951868799, "2000-02-29T23:59:59Z"},
        {1709294400, "2024-03-01T12:00:00Z"},
        {2147483647, "2038-01-19T03:14:07Z"},
        {2147483648LL, "2038-01-19T03:14:08Z"},
        {4107542399LL, "2100-02-28T23:59:59Z"},
        {4107542400LL, "2100-03-01T00:00:00Z"},
        {253402300799LL, "9999-12-31T23:59:59Z"},
        {-62135596800LL, "0001-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(iso_utc(c.seconds), c.text) << c.seconds;
}

// Every day of four centuries against the C library's own conversion, where
// its range allows (POSIX: a 64-bit time_t; Windows: _gmtime64 from 1970).
TEST(ExportText, IsoUtcMatchesTheCLibrary) {
    // The step is 90071 seconds, so the time of day moves on by 1:01:11 with each pass. The range
    // of 146097 days is one full 400-year cycle of the Gregorian calendar.
    const int64_t start = 0, step = 86400 + 3671;  // drifts through the hours
    for (int64_t t = start; t < start + 146097LL * 86400; t += step) {
        struct tm parts;
#ifdef _WIN32
        __time64_t value = t;
        // The two library calls differ: this one takes the result first and returns an error
        // number, while gmtime_r takes it second and returns a pointer. Either way a failure has
        // to end the test, since parts would hold no usable date.
        ASSERT_EQ(_gmtime64_s(&parts, &value), 0);
#else
        time_t value = static_cast<time_t>(t);
        ASSERT_NE(gmtime_r(&value, &parts), nullptr);
#endif
        char expected[64];
        std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &parts);
        // Stopping at the first difference keeps one mistake from printing up to 140,000 failures.
        ASSERT_EQ(iso_utc(t), expected) << t;
    }
}

// The totals deliberately do not follow from the two entries: three files against two listed, and
// 12288 bytes on disk against 4096. A writer that added up the list instead of using the totals
// would be noticed. The comma and the quotes in the paths force escaping in both forms.
ScanResult sample_result() {
    ScanResult result;
    result.dir = "/data/a,b";
    result.n = 2;
    result.ranked = {Entry{"/data/a,b/x \"1\".bin", 5000000000LL, 1709294400, 4096},
                     Entry{"/data/a,b/README", 0, -1, 0}};
    result.total_files = 3;
    result.total_bytes = 5000000007LL;
    result.total_on_disk = 12288;
    result.unreadable = 2;
    return result;
}

// CSV rows end in CRLF, JSON lines in a bare line feed. File rows leave the files column empty,
// and the total row leaves mtime and type empty and puts the scanned directory under path.
TEST(ExportForms, Files) {
    struct Case { ScanResult result; std::string json; std::string csv; };
    // Only dir and n are set; the zero totals expected below rely on the defaults of ScanResult.
    // With nothing ranked, the JSON list closes on the same line.
    ScanResult empty;
    empty.dir = "missing";
    empty.n = 10;
    const Case cases[] = {
        {sample_result(),
         "{\"dir\": \"/data/a,b\", \"n\": 2,\n"
         " \"files\": [\n"
         "  {\"size\": 5000000000, \"mtime\": \"2024-03-01T12:00:00Z\", \"type\": \"bin\", "
         "\"path\": \"/data/a,b/x \\\"1\\\".bin\", \"on_disk\": 4096},\n"
         "  {\"size\": 0, \"mtime\": \"1969-12-31T23:59:59Z\", \"type\": \"(none)\", \"path\": \"/data/a,b/README\", "
         "\"on_disk\": 0}\n"
         " ],\n"
         " \"total_files\": 3, \"total_bytes\": 5000000007, \"total_on_disk\": 12288, \"unreadable\": 2}\n",
         "kind,size,files,mtime,type,path,on_disk\r\n"
         "file,5000000000,,2024-03-01T12:00:00Z,bin,\"/data/a,b/x \"\"1\"\".bin\",4096\r\n"
         "file,0,,1969-12-31T23:59:59Z,(none),\"/data/a,b/README\",0\r\n"
         "total,5000000007,3,,,\"/data/a,b\",12288\r\n"},
        {empty,
         "{\"dir\": \"missing\", \"n\": 10,\n \"files\": [],\n \"total_files\": 0, \"total_bytes\": 0, "
         "\"total_on_disk\": 0, \"unreadable\": 0}\n",
         "kind,size,files,mtime,type,path,on_disk\r\ntotal,0,0,,,missing,0\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files_json(c.result), c.json);
        EXPECT_EQ(files_csv(c.result), c.csv);
    }
}

}  // namespace
