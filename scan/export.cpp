// JSON and CSV forms of a scan's result.
#include "scan/export.h"

#include <algorithm>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or the negative
// length of its longest start that no further byte can complete (at least
// one byte). Stricter than the codec of platform/utf.h on purpose: that one
// keeps the lone surrogates of Windows names so they round-trip, but a JSON
// text must be valid UTF-8, so here an encoded surrogate is three bad bytes,
// as every strict decoder reads it.
int utf8_sequence(const std::string& text, size_t i) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= text.size()) return -k;
        unsigned char byte = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xBF) return -k;
    }
    return length;
}

// A number of any integer type, exactly.
template <typename Integer>
std::string number(Integer value) {
    return std::to_string(value);
}

}  // namespace

std::string json_quoted(const std::string& text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            static const char short_forms[] = "btn\0fr";  // 8 to 13; \0 where JSON has none
            if (c >= 8 && c <= 13 && short_forms[c - 8]) {
                out += '\\';
                out += short_forms[c - 8];
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
            ++i;
        } else {
            int length = utf8_sequence(text, i);
            if (length > 0) {
                out.append(text, i, static_cast<size_t>(length));
                i += static_cast<size_t>(length);
            } else {
                out += "\\ufffd";
                i += static_cast<size_t>(-length);
            }
        }
    }
    out += '"';
    return out;
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string iso_utc(int64_t seconds) {
    // Days and seconds of the day, rounded towards the past for times
    // before 1970.
    int64_t days = seconds / 86400, second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    // The civil date of a day count, in eras of 400 years that start on
    // 1 March so that the leap day ends a year (Howard Hinnant's method).
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t day_of_era = z - era * 146097;
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_from_march = (5 * day_of_year + 2) / 153;
    int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(second_of_day / 3600),
                  static_cast<int>(second_of_day / 60 % 60), static_cast<int>(second_of_day % 60));
    return text;
}

// ---------------------------------------------------------------- files

// One object or row per line; the totals close the JSON object and form the
// last CSV row, whose kind says so. Files and directories share one CSV
// header so that a reader needs one schema.
namespace {

// on_disk came last, so readers of the first six columns read on.
const char kCsvHeader[] = "kind,size,files,mtime,type,path,on_disk\r\n";

std::string csv_row(const char* kind, const std::string& size, const std::string& files, const std::string& mtime,
                    const std::string& type, const std::string& path, const std::string& on_disk) {
    return std::string(kind) + ',' + size + ',' + files + ',' + csv_field(mtime) + ',' + csv_field(type) + ',' +
           csv_field(path) + ',' + on_disk + "\r\n";
}

// The totals every JSON form closes with, after its own.
std::string json_totals(const ScanResult& result) {
    return ", \"total_bytes\": " + number(result.total_bytes) + ", \"total_on_disk\": " + number(result.total_on_disk) +
           ", \"unreadable\": " + number(result.unreadable) + "}\n";
}

std::string json_head(const ScanResult& result) {
    return "{\"dir\": " + json_quoted(result.dir) + ", \"n\": " + number(result.n) + ",\n";
}

}  // namespace

std::string files_json(const ScanResult& result) {
    std::string out = json_head(result);
    out += " \"files\": [";
    for (size_t i = 0; i < result.ranked.size(); ++i) {
        const Entry& entry = result.ranked[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"size\": " + number(entry.size) + ", \"mtime\": " + json_quoted(iso_utc(entry.mtime)) +
               ", \"type\": " + json_quoted(ext_of(entry.path)) + ", \"path\": " + json_quoted(entry.path) +
               ", \"on_disk\": " + number(entry.on_disk) + "}";
    }
    out += result.ranked.empty() ? "],\n" : "\n ],\n";
    out += " \"total_files\": " + number(result.total_files) + json_totals(result);
    return out;
}

std::string files_csv(const ScanResult& result) {
    std::string out = kCsvHeader;
    for (const Entry& entry : result.ranked)
        out += csv_row("file", number(entry.size), "", iso_utc(entry.mtime), ext_of(entry.path), entry.path,
                       number(entry.on_disk));
    out += csv_row("total", number(result.total_bytes), number(result.total_files), "", "", result.dir,
                   number(result.total_on_disk));
    return out;
}

// ---------------------------------------------------------------- directories

std::string dirs_json(const ScanResult& result) {
    std::string out = json_head(result);
    out += " \"dirs\": [";
    for (size_t i = 0; i < result.ranked_dirs.size(); ++i) {
        const DirTotal& dir = result.ranked_dirs[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"size\": " + number(dir.size) + ", \"files\": " + number(dir.files) +
               ", \"path\": " + json_quoted(dir.path) + "}";
    }
    out += result.ranked_dirs.empty() ? "],\n" : "\n ],\n";
    out += " \"total_dirs\": " + number(result.total_dirs) + ", \"total_files\": " + number(result.total_files) +
           json_totals(result);
    return out;
}

std::string dirs_csv(const ScanResult& result) {
    std::string out = kCsvHeader;
    for (const DirTotal& dir : result.ranked_dirs)
        out += csv_row("dir", number(dir.size), number(dir.files), "", "", dir.path, "");
    out += csv_row("total", number(result.total_bytes), number(result.total_files), "", "", result.dir,
                   number(result.total_on_disk));
    return out;
}

// ---------------------------------------------------------------- types

namespace {

uint64_t type_measure(const ScanResult& result, const ScanTypeTotal& total) {
    return result.on_disk ? total.on_disk : total.size;
}

size_t types_shown(const ScanResult& result, size_t n) { return std::min(n, result.types.size()); }

}  // namespace

std::vector<std::string> types_row(const ScanResult& result, const ScanTypeTotal& total) {
    const uint64_t whole = result.on_disk ? result.total_on_disk : result.total_bytes;
    const uint64_t measure = type_measure(result, total);
    char share[32];
    std::snprintf(share, sizeof share, "%.1f%%",
                  whole > 0 ? 100.0 * static_cast<double>(measure) / static_cast<double>(whole) : 0.0);
    return {human_total(measure), scan_count_text(total.files, "file", "files"), share, total.type};
}

std::string types_text(const ScanResult& result, size_t n, bool terminal) {
    std::string out = "TYPES " + (terminal ? scan_terminal_text(result.dir) : result.dir) + " N=" + number(n) + "\n";
    for (size_t i = 0; i < types_shown(result, n); ++i) {
        const std::vector<std::string> cells = types_row(result, result.types[i]);
        char head[64];
        std::snprintf(head, sizeof head, "%-10s %-14s %6s  ", cells[0].c_str(), cells[1].c_str(), cells[2].c_str());
        out += head;
        out += terminal ? scan_terminal_text(cells[3]) : cells[3];
        out += '\n';
    }
    out += types_summary(result, n) + "\n";
    return out;
}

std::string types_summary(const ScanResult& result, size_t n) {
    return "top " + number(types_shown(result, n)) + " of " + number(result.types.size()) + " types; " +
           scan_count_text(result.total_files, "file", "files") + ", tree total " +
           human_total(result.on_disk ? result.total_on_disk : result.total_bytes);
}

std::string types_json(const ScanResult& result, size_t n) {
    std::string out = "{\"dir\": " + json_quoted(result.dir) + ", \"n\": " + number(n) + ",\n";
    out += " \"types\": [";
    for (size_t i = 0; i < types_shown(result, n); ++i) {
        const ScanTypeTotal& total = result.types[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"type\": " + json_quoted(total.type) + ", \"size\": " + number(total.size) +
               ", \"on_disk\": " + number(total.on_disk) + ", \"files\": " + number(total.files) + "}";
    }
    out += types_shown(result, n) == 0 ? "],\n" : "\n ],\n";
    out += " \"total_types\": " + number(result.types.size()) + ", \"total_files\": " + number(result.total_files) +
           json_totals(result);
    return out;
}

std::string types_csv(const ScanResult& result, size_t n) {
    std::string out = kCsvHeader;
    for (size_t i = 0; i < types_shown(result, n); ++i) {
        const ScanTypeTotal& total = result.types[i];
        out += csv_row("type", number(total.size), number(total.files), "", total.type, "", number(total.on_disk));
    }
    out += csv_row("total", number(result.total_bytes), number(result.total_files), "", "", result.dir,
                   number(result.total_on_disk));
    return out;
}
