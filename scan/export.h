// The result of a scan in forms other programs read, JSON and CSV with
// exact byte counts, UTC times and whole paths. Each form is built as one
// text in memory, like the plain report, so the tests reach it directly;
// both programs print them through print_report (scan.h).
#pragma once

#include "scan/scan.h"

#include <cstdint>
#include <string>
#include <vector>

// text as a JSON string with its quotes. Quotes, backslashes and control
// characters are escaped; text that is not UTF-8 becomes U+FFFD, one for
// each maximal part of a sequence that cannot be completed (the way
// Python's and browsers' decoders replace it), so the result is always
// valid JSON of valid Unicode.
std::string json_quoted(const std::string& text);

// One CSV field as RFC 4180 writes it: bare when it holds no comma, quote,
// CR or LF, else quoted with its quotes doubled. The bytes are kept as they
// are, so a path that is not UTF-8 can still be told apart.
std::string csv_field(const std::string& text);

// Seconds since the epoch as ISO 8601 in UTC, "2024-03-01T12:00:00Z", for
// any time (the proleptic Gregorian calendar; no library call whose range
// stops in 2038 or at 1970).
std::string iso_utc(int64_t seconds);

// The ranked files and the totals of result.
std::string files_json(const ScanResult& result);
std::string files_csv(const ScanResult& result);

// The ranked directories and the totals of result.
std::string dirs_json(const ScanResult& result);
std::string dirs_csv(const ScanResult& result);

// The types of a result that counted them (ScanOptions::count_types): the n
// largest by the measure. A type's cells as the window's types view shows
// them: Size, Files, Share (of the tree's total), Type.
std::vector<std::string> types_row(const ScanResult& result, const ScanTypeTotal& total);
// The text has the TYPES line, one line per type ("%-10s %-14s %6s  %s":
// size, file count, share, type) and a closing summary line. terminal: types
// as scan_terminal_text shows them.
std::string types_text(const ScanResult& result, size_t n, bool terminal = false);
// Its last line without the line end, which the window shows as its status.
std::string types_summary(const ScanResult& result, size_t n);
std::string types_json(const ScanResult& result, size_t n);
std::string types_csv(const ScanResult& result, size_t n);
