// The CSV logger: header and row layout, appending only under a matching
// header, the refusal text, and the single closing row.
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>
#include "tessel/harness/csv_logger.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/services.h"
#include "tests/harness_io/small_disk.h"
#include "tests/support/temp_dir.h"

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
    void SetUp() override { ASSERT_TRUE(temp_.ok()); }
    tsltest::TempDir temp_{"tsl-csv"};
    fs::path dir_ = temp_.fs();
    std::string path_ = temp_.path("log.csv");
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

// Mounting needs the native build.
#ifndef _WIN32
// A disk that fills up while the log runs: the row that does not fit leaves
// nothing behind (here it would have crossed into a page the disk no longer
// has), the first failure is told once on standard error and remembered, and
// rows are written again once there is room.
TEST(CsvLoggerFullDisk, RowsAreWholeOrAbsentAndTheFirstFailureIsTold) {
    SmallDisk disk("tsl-csv-full-disk");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not;
    const std::string path = disk.path("log.csv");
    // The header and a filler line that end 20 bytes short of a page: one
    // row starts inside the file's last page and cannot end there.
    const std::string before = kHeader + "\n" + std::string(4096 - 20 - kHeader.size() - 2, 'x') + "\n";
    write_binary(path, before);
    TslCsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open(path, "heapscout", kColumns, error)) << error;
    disk.fill();

    ::testing::internal::CaptureStderr();
    const bool first = logger.log({"1", "2"}, "sample");
    const bool second = logger.log({"3", "4"}, "sample");
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(logger.write_failed);
    EXPECT_EQ("error: cannot write logging file " + path + ": " + std::strerror(ENOSPC) + "\n", told);
    const std::string after = read_binary(path);
    EXPECT_EQ("", after.substr(std::min(after.size(), before.size()))) << "no part of a row stays";
    EXPECT_EQ(0, after.compare(0, after.size(), before)) << "the rows before it are kept";

    disk.release();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(logger.log({"5", "6"}, "sample"));
    logger.close();
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << "the failure is told once";
    EXPECT_TRUE(logger.write_failed) << "a log that lost rows stays failed";
    const auto lines = read_lines(path);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(",heapscout,sample,5,6", lines[2].substr(20));
    EXPECT_TRUE(std::regex_match(lines[3], kShutdown)) << lines[3];
}
#endif

// A device that takes no data at all fails the open with the write's reason
// instead of being read back: /dev/full reads as endless zero bytes. Windows
// has no device that is always full.
#ifndef _WIN32
TEST_F(CsvLogger, ADeviceThatRefusesTheHeaderFailsTheOpen) {
    TslCsvLogger logger;
    std::string error;
    EXPECT_FALSE(logger.open("/dev/full", "heapscout", kColumns, error));
    EXPECT_EQ(std::string("cannot write logging file /dev/full: ") + std::strerror(ENOSPC), error);
    EXPECT_EQ(nullptr, logger.file);
}
#endif

#ifndef _WIN32
// A pipe (what /dev/stdout is when the output is piped) and a FIFO with a
// reader are written to and never read: reading either would wait for data
// that only this logger would write.
TEST_F(CsvLogger, PipesAndFifosAreWrittenWithoutReadingBack) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO with a reader" : "a pipe named through /proc/self/fd");
        int reader = -1, writer = -1;
        std::string path;
        if (fifo) {
            path = (dir_ / "fifo").string();
            ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)) << std::strerror(errno);
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        } else {
            int ends[2];
            ASSERT_EQ(0, ::pipe(ends));
            reader = ends[0];
            writer = ends[1];
            ::fcntl(reader, F_SETFL, O_NONBLOCK);
            path = "/proc/self/fd/" + std::to_string(writer);
        }
        ASSERT_GE(reader, 0) << std::strerror(errno);
        TslCsvLogger logger;
        std::string error;
        auto opened = std::async(std::launch::async, [&] { return logger.open(path, "heapscout", kColumns, error); });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Give the waiting read what it waits for, so that the test ends.
            const int unblock = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            const char line[] = "x\n";
            if (unblock >= 0 && ::write(unblock, line, 2) == 2) ::close(unblock);
            opened.wait();
            ADD_FAILURE() << "open waits for data on " << path;
        } else {
            ASSERT_TRUE(opened.get()) << error;
            EXPECT_TRUE(logger.log({"1", "2"}, "sample"));
            logger.close();
            std::string got;
            char buffer[4096];
            for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
            std::istringstream in(got);
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            ASSERT_EQ(3u, lines.size()) << got;
            EXPECT_EQ(kHeader, lines[0]);
            EXPECT_EQ(",heapscout,sample,1,2", lines[1].substr(20));
            EXPECT_TRUE(std::regex_match(lines[2], kShutdown)) << lines[2];
        }
        ::close(reader);
        if (writer >= 0) ::close(writer);
    }
}

// Nothing the logger writes may hold up a stop: a FIFO nobody reads is
// refused when the log is opened, and a pipe whose reader stopped reading
// fails the row once it is full instead of waiting for the reader. Either
// way the caller is back at once, with the system's reason.
TEST_F(CsvLogger, APipeNobodyReadsNeverKeepsTheLoggerWaiting) {
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600)) << std::strerror(errno);
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    const std::string pipe_path = "/proc/self/fd/" + std::to_string(ends[1]);
    TslCsvLogger fifo_log, pipe_log;
    std::string fifo_error, pipe_error;
    bool fifo_opened = true, pipe_opened = false, row_written = true;
    auto done = std::async(std::launch::async, [&] {
        fifo_opened = fifo_log.open(fifo, "heapscout", kColumns, fifo_error);
        pipe_opened = pipe_log.open(pipe_path, "heapscout", kColumns, pipe_error);
        if (!pipe_opened) return;
        // Fill the pipe to the last byte, as a reader that stopped leaves it.
        const int filler = ::open(pipe_path.c_str(), O_WRONLY | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        while (::write(filler, block.data(), 1) > 0) {
        }
        ::close(filler);
        row_written = pipe_log.log({"1", "2"}, "sample");
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Drain what waits, so that the test ends.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        char buffer[65536];
        while (!(done.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready))
            while (::read(ends[0], buffer, sizeof buffer) > 0) {
            }
        if (reader >= 0) ::close(reader);
        ADD_FAILURE() << "the logger waits for a reader";
    }
    EXPECT_FALSE(fifo_opened);
    EXPECT_EQ("cannot open logging file " + fifo + ": " + std::strerror(ENXIO), fifo_error);
    ASSERT_TRUE(pipe_opened) << pipe_error;
    EXPECT_FALSE(row_written);
    EXPECT_TRUE(pipe_log.write_failed);
    pipe_log.close();  // before the reader goes: a write to a pipe without one raises SIGPIPE
    ::close(ends[0]);
    ::close(ends[1]);
}
#endif
