// CSV sample logger: a header that must match before rows are appended,
// one row per sample and one closing "shutdown" row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct TslDiskSpace;

struct TslCsvLogger {
    std::FILE* file = nullptr;
    std::string app;
    std::vector<std::string> columns;
    bool closed = false;
    std::string file_path;      // as given to open, for the error text
    bool write_failed = false;  // a row could not be written (a full disk)

    TslCsvLogger() = default;
    TslCsvLogger(const TslCsvLogger&) = delete;
    TslCsvLogger& operator=(const TslCsvLogger&) = delete;
    // Writes the closing row if nobody did (the static instance at exit).
    ~TslCsvLogger();

    bool open(const std::string& path, const std::string& app, const std::vector<std::string>& columns,
              std::string& error);
    // Writes one row when open, whole or not at all. Takes no lock: callers
    // hold g_log_mu. A row that cannot be written is cut off again where the
    // file allows it and returns false; the first such failure prints
    // "error: cannot write logging file PATH: REASON" on standard error and
    // sets write_failed. Later rows are still tried.
    bool log(const std::vector<std::string>& values, const char* event);
    std::string header() const;
    // Writes the "shutdown" row and closes the file, once. Takes no lock.
    void close();
};

// Pure formatting, reachable by tests without a file.
std::string tsl_csv_header(const std::vector<std::string>& columns);
std::string tsl_csv_row(const std::string& timestamp, const std::string& app, const char* event,
                        std::size_t column_count, const std::vector<std::string>& values);
// The current UTC time as 2024-05-01T12:34:56Z.
std::string tsl_csv_timestamp();
// The two sample values from the sizes of the root file system, as if it
// were made of 4096-byte blocks; both "0" when the query failed.
std::vector<std::string> tsl_log_values_from(bool query_ok, const TslDiskSpace& space);

// Free and used bytes of the file system holding "/".
std::vector<std::string> tsl_log_values();
// Writes the closing row under g_log_mu and closes the log, once.
void tsl_close_logger();
// Whether some row of g_logger could not be written; the process then ends
// with a status other than 0.
bool tsl_logger_failed();

extern TslCsvLogger g_logger;
extern std::mutex g_log_mu;
