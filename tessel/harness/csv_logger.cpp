#include "tessel/harness/csv_logger.h"

#include <cerrno>
#include <cstring>
#include <ctime>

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

TslCsvLogger::~TslCsvLogger() { close(); }

std::string TslCsvLogger::header() const { return tsl_csv_header(columns); }

bool TslCsvLogger::open(const std::string& path, const std::string& app_name,
                        const std::vector<std::string>& column_names, std::string& error) {
    app = app_name;
    columns = column_names;
    tsl_make_parent_dirs(path);

    const std::string expected = header();
    bool has_header = false;
    bool ends_unfinished = false;  // the last line has no line end
    if (std::FILE* existing = tsl_platform_fopen(path, "r")) {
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
    closed = false;
    if (!has_header) {
        std::fprintf(file, "%s\n", expected.c_str());
        std::fflush(file);
    } else if (ends_unfinished) {
        // The first row would otherwise go onto that line.
        std::fputc('\n', file);
        std::fflush(file);
    }
    return true;
}

void TslCsvLogger::log(const std::vector<std::string>& values, const char* event) {
    if (!file) return;
    const std::string row = tsl_csv_row(tsl_csv_timestamp(), app, event, columns.size(), values);
    std::fputs(row.c_str(), file);
    std::fflush(file);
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
