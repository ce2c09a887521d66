#include "tessel/harness/csv_logger.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/fs.h"
#include "platform/services.h"
#include "tessel/harness/png_writer.h"

// g_log_mu is defined before g_logger so that it is destroyed after it.
std::mutex g_log_mu;
TslCsvLogger g_logger;

std::string tsl_csv_header(const std::vector<std::string>& columns) {
    std::string line = "timestamp,app,event";
    for (const auto& column : columns) line += "," + column;
    return line;
}

std::string tsl_csv_row(const std::string& timestamp, const std::string& app, const char* event,
                        std::size_t column_count, const std::vector<std::string>& values) {
    std::string line = timestamp + "," + app + "," + event;
    for (std::size_t i = 0; i < column_count; ++i) {
        line += ',';
        if (i < values.size()) line += values[i];
    }
    return line + "\n";
}

std::string tsl_csv_timestamp() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    // Rows are written under g_log_mu or at exit, so the shared buffer of
    // gmtime is never used by two threads at once.
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

std::vector<std::string> tsl_log_values_from(bool query_ok, const TslDiskSpace& space) {
    if (!query_ok) return {"0", "0"};
    const std::uint64_t block = 4096;
    const std::uint64_t free_bytes = space.available_to_caller / block * block;
    const std::uint64_t used_bytes = (space.total / block - space.total_free / block) * block;
    return {std::to_string(free_bytes), std::to_string(used_bytes)};
}

std::vector<std::string> tsl_log_values() {
    TslDiskSpace space;
    const bool ok = tsl_platform_root_disk_space(space);
    return tsl_log_values_from(ok, space);
}

namespace {

// Writes text and flushes it. On a failure the file is cut back to the size
// it had, when it is a regular file, so that no part of the text stays; a
// pipe takes a text this short (under PIPE_BUF) in one piece or not at all.
bool write_whole(std::FILE* file, const std::string& text) {
    const std::int64_t size_before = tsl_platform_regular_file_size(file);
    bool ok = std::fputs(text.c_str(), file) >= 0;
    ok = std::fflush(file) == 0 && ok;
    if (ok) return true;
    const int error = errno;
    std::clearerr(file);
    if (size_before >= 0) tsl_platform_truncate(file, size_before);
    errno = error;
    return false;
}

std::string cannot_write(const std::string& path) {
    return "cannot write logging file " + path + ": " + std::strerror(errno);
}

}  // namespace

TslCsvLogger::~TslCsvLogger() { close(); }

std::string TslCsvLogger::header() const { return tsl_csv_header(columns); }

bool TslCsvLogger::open(const std::string& path, const std::string& app_name,
                        const std::vector<std::string>& column_names, std::string& error) {
    app = app_name;
    columns = column_names;
    file_path = path;
    tsl_make_parent_dirs(path);

    const std::string expected = header();
    bool has_header = false;
    bool ends_unfinished = false;  // the last line has no line end
    // Only a regular file is read back: reading a pipe or a FIFO (say
    // /dev/stdout into a pipe) would wait for data that only this logger
    // would write, and a device has no header to find.
    FsStatus status;
    const bool regular = fs_stat(path, &status) && status.kind == FsKind::file;
    if (std::FILE* existing = regular ? tsl_platform_fopen(path, "r") : nullptr) {
        char line[4096];
        if (std::fgets(line, sizeof line, existing)) {
            std::size_t len = std::strlen(line);
            while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n')) line[--len] = '\0';
            if (expected != line) {
                std::fclose(existing);
                error = "logging file " + path + " exists with different header '" + line + "', expected '" +
                        expected + "'; refusing to append/truncate";
                return false;
            }
            has_header = true;
            // Only a line feed ends a line, for fgets as for this check.
            ends_unfinished = std::fseek(existing, -1, SEEK_END) == 0 && std::fgetc(existing) != '\n';
        }
        std::fclose(existing);
    }

    file = tsl_platform_fopen(path, "a");
    if (!file) {
        error = "cannot open logging file " + path + ": " + std::strerror(errno);
        return false;
    }
    // Unbuffered, so that each row leaves in one write and nothing of a
    // failed row waits in a buffer for the close to push out.
    std::setvbuf(file, nullptr, _IONBF, 0);
    closed = false;
    write_failed = false;
    // Without a header the file gets one; after an unfinished last line the
    // first row would otherwise go onto that line.
    const std::string opening = !has_header ? expected + "\n" : ends_unfinished ? "\n" : "";
    if (!opening.empty() && !write_whole(file, opening)) {
        error = cannot_write(path);
        std::fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

bool TslCsvLogger::log(const std::vector<std::string>& values, const char* event) {
    if (!file) return true;
    const std::string row = tsl_csv_row(tsl_csv_timestamp(), app, event, columns.size(), values);
    if (write_whole(file, row)) return true;
    // Told here rather than by the callers: the failure may come from any
    // of them (a sample, the closing row at exit), and only the first counts.
    if (!write_failed) {
        write_failed = true;
        std::fprintf(stderr, "error: %s\n", cannot_write(file_path).c_str());
        std::fflush(stderr);
    }
    return false;
}

void TslCsvLogger::close() {
    if (!file || closed) return;
    log({}, "shutdown");
    std::fclose(file);
    file = nullptr;
    closed = true;
}

void tsl_close_logger() {
    std::lock_guard<std::mutex> lock(g_log_mu);
    g_logger.close();
}

bool tsl_logger_failed() {
    std::lock_guard<std::mutex> lock(g_log_mu);
    return g_logger.write_failed;
}
