// The CSV logger: header and row layout, appending only under a matching
// header, the refusal text, and the single closing row.
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>
#include "tessel/harness/csv_logger.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "platform/services.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kColumns = {"root_fs_free_bytes", "root_fs_used_bytes"};
const std::string kHeader = "timestamp,app,event,root_fs_free_bytes,root_fs_used_bytes";

std::string read_binary(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines of a text file with their line ends (LF or CR LF) removed.
std::vector<std::string> read_lines(const fs::path& path) {
    std::istringstream in(read_binary(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void write_binary(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class CsvLogger : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tsl-csv-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "log.csv").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string path_;
};

const std::regex kRow(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,heapscout,sample,\d+,\d+)");
const std::regex kShutdown(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,heapscout,shutdown,,)");

}  // namespace

TEST(CsvFormat, HeaderAndRows) {
    EXPECT_EQ(kHeader, tsl_csv_header(kColumns));
    EXPECT_EQ("timestamp,app,event", tsl_csv_header({}));
    struct Case {
        std::vector<std::string> values;
        const char* event;
        std::string row;
    };
    const Case cases[] = {
        {{"1", "2"}, "sample", "T,app,sample,1,2\n"},
        {{"1"}, "sample", "T,app,sample,1,\n"},             // a missing value is an empty field
        {{"1", "2", "3"}, "sample", "T,app,sample,1,2\n"},  // extra values are ignored
        {{}, "shutdown", "T,app,shutdown,,\n"},
        {{"a,b", "\"q\""}, "sample", "T,app,sample,a,b,\"q\"\n"},  // nothing is quoted
    };
    for (const Case& c : cases) EXPECT_EQ(c.row, tsl_csv_row("T", "app", c.event, 2, c.values));
    EXPECT_TRUE(std::regex_match(tsl_csv_timestamp(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

TEST(CsvFormat, SampleValuesRoundToWholeBlocks) {
    struct Case {
        bool ok;
        TslDiskSpace space;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {true, {8191, 10 * 4096 + 5, 3 * 4096 + 4095}, {"4096", "28672"}},
        {true, {0, 0, 0}, {"0", "0"}},
        {true, {1ull << 40, 1ull << 42, 1ull << 40}, {"1099511627776", "3298534883328"}},
        {false, {4096, 8192, 4096}, {"0", "0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.values, tsl_log_values_from(c.ok, c.space));
    const auto live = tsl_log_values();
    ASSERT_EQ(2u, live.size());
    EXPECT_NE("0", live[1]) << "the root file system holds something";
}

TEST_F(CsvLogger, NewFileGetsHeaderRowsAndOneClosingRow) {
    TslCsvLogger logger;
    std::string error;
    const std::string nested = (dir_ / "deeper/still/log.csv").string();
    ASSERT_TRUE(logger.open(nested, "heapscout", kColumns, error)) << error;
    EXPECT_EQ(kHeader, logger.header());
    logger.log(tsl_log_values(), "sample");
    logger.log({"7"}, "sample");
    logger.close();
    logger.close();
    logger.log({"8", "9"}, "sample");  // closed: nothing more is written
    const auto lines = read_lines(nested);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(kHeader, lines[0]);
    EXPECT_TRUE(std::regex_match(lines[1], kRow)) << lines[1];
    EXPECT_EQ(",heapscout,sample,7,", lines[2].substr(20));
    EXPECT_TRUE(std::regex_match(lines[3], kShutdown)) << lines[3];
#ifdef _WIN32
    EXPECT_NE(std::string::npos, read_binary(nested).find(kHeader + "\r\n")) << "text mode stores CR LF";
#endif
}

TEST_F(CsvLogger, AppendsUnderMatchingHeaderOrToEmptyFile) {
    struct Case {
        const char* name;
        std::string existing;
        std::size_t lines_before;
    };
    const Case cases[] = {
        {"crlf header", kHeader + "\r\n", 1},
        {"lf header and a row", kHeader + "\nX,heapscout,sample,1,2\n", 2},
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_binary(path_, c.existing);
        {
            TslCsvLogger logger;
            std::string error;
            ASSERT_TRUE(logger.open(path_, "heapscout", kColumns, error)) << error;
            logger.log({"1", "2"}, "sample");
        }  // the destructor writes the closing row
        const auto lines = read_lines(path_);
        ASSERT_EQ(std::max<std::size_t>(c.lines_before, 1) + 2, lines.size());
        EXPECT_EQ(kHeader, lines[0]);
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), kHeader)) << "no second header";
        EXPECT_TRUE(std::regex_match(lines.back(), kShutdown)) << lines.back();
    }
}

// An accepted file whose last line has no line end (a header written by
// hand, a row cut short) gets one before the first row, so that row starts a
// line of its own and the next start still finds the header alone.
TEST_F(CsvLogger, EndsAnUnfinishedLastLineBeforeTheFirstRow) {
#ifdef _WIN32
    const std::string kEnd = "\r\n";  // text mode
#else
    const std::string kEnd = "\n";
#endif
    struct Case {
        const char* name;
        std::string existing;
        std::string kept;  // what stands before the first row afterwards
    };
    const Case cases[] = {
        {"the header alone", kHeader, kHeader + kEnd},
        {"the header and a CR", kHeader + "\r", kHeader + "\r" + kEnd},
        {"a row cut short", kHeader + "\nX,heapscout,sample,1", kHeader + "\nX,heapscout,sample,1" + kEnd},
        {"a whole line", kHeader + "\n", kHeader + "\n"},
        {"a whole CR LF line", kHeader + "\r\n", kHeader + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_binary(path_, c.existing);
        for (int run = 0; run < 2; ++run) {
            TslCsvLogger logger;
            std::string error;
            ASSERT_TRUE(logger.open(path_, "heapscout", kColumns, error)) << error;
            logger.log({"1", "2"}, "sample");
        }
        const std::string content = read_binary(path_);
        ASSERT_EQ(c.kept, content.substr(0, c.kept.size()));
        const std::vector<std::string> lines = read_lines(path_);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(kHeader, lines[0].substr(0, kHeader.size()));
        const std::size_t first_row = lines.size() - 4;
        EXPECT_TRUE(std::regex_match(lines[first_row], kRow)) << lines[first_row];
        EXPECT_TRUE(std::regex_match(lines[first_row + 1], kShutdown)) << lines[first_row + 1];
        EXPECT_TRUE(std::regex_match(lines[first_row + 2], kRow)) << lines[first_row + 2];
        EXPECT_TRUE(std::regex_match(lines[first_row + 3], kShutdown)) << lines[first_row + 3];
    }
}

TEST_F(CsvLogger, RefusesAnotherHeaderAndLeavesTheFileAlone) {
    const std::string other = "timestamp,app,event,fps\nX,otherapp,sample,60\n";
    write_binary(path_, other);
    TslCsvLogger logger;
    std::string error;
    EXPECT_FALSE(logger.open(path_, "heapscout", kColumns, error));
    EXPECT_EQ("logging file " + path_ +
                  " exists with different header 'timestamp,app,event,fps', expected '" + kHeader +
                  "'; refusing to append/truncate",
              error);
    EXPECT_EQ(nullptr, logger.file);
    EXPECT_EQ(other, read_binary(path_));
}

TEST_F(CsvLogger, UnopenablePathReportsTheSystemMessage) {
    write_binary(dir_ / "plainfile", "x");
    const std::string bad = (dir_ / "plainfile/log.csv").string();
    std::FILE* probe = std::fopen(bad.c_str(), "a");
    const int expected_errno = errno;
    ASSERT_EQ(nullptr, probe);
    TslCsvLogger logger;
    std::string error;
    EXPECT_FALSE(logger.open(bad, "heapscout", kColumns, error));
    EXPECT_EQ("cannot open logging file " + bad + ": " + std::strerror(expected_errno), error);
}

TEST_F(CsvLogger, GlobalCloseWritesOneRowUnderTheMutex) {
    std::string error;
    ASSERT_TRUE(g_logger.open(path_, "heapscout", kColumns, error)) << error;
    tsl_close_logger();
    tsl_close_logger();
    const auto lines = read_lines(path_);
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[1], kShutdown)) << lines[1];
    EXPECT_TRUE(g_logger.closed);
}
