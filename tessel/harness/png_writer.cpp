// PNG encoder: the file is assembled in memory, then written in one go.
#include "tessel/harness/png_writer.h"

#include <array>

#include "platform/services.h"

namespace {

const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Appends length, type, data and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, tsl_crc32(out.data() + type_at, out.size() - type_at));
}

}  // namespace

std::uint32_t tsl_crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    const auto& table = crc_table();
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t tsl_adler32(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t mod = 65521;
    std::uint32_t a = 1, b = 0;
    while (size > 0) {
        // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
        std::size_t run = size < 5552 ? size : 5552;
        size -= run;
        while (run--) {
            a += *data++;
            b += a;
        }
        a %= mod;
        b %= mod;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> tsl_zlib_stored(const std::vector<std::uint8_t>& data) {
    const std::size_t max_block = 65535;
    std::vector<std::uint8_t> out;
    const std::size_t blocks = data.empty() ? 1 : (data.size() + max_block - 1) / max_block;
    out.reserve(2 + blocks * 5 + data.size() + 4);
    out.push_back(0x78);
    out.push_back(0x01);
    std::size_t at = 0;
    do {
        const std::size_t len = data.size() - at < max_block ? data.size() - at : max_block;
        const bool final = at + len == data.size();
        out.push_back(final ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(len & 0xFF));
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.push_back(static_cast<std::uint8_t>(~len & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~len >> 8) & 0xFF));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + len));
        at += len;
    } while (at < data.size());
    put_be32(out, tsl_adler32(data.data(), data.size()));
    return out;
}

std::vector<std::uint8_t> tsl_png_encode_rgb(int width, int height, const std::vector<std::uint8_t>& rgb) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> filtered;
    filtered.reserve(static_cast<std::size_t>(height) * (1 + row_bytes));
    for (int y = 0; y < height; ++y) {
        filtered.push_back(0);  // filter type: none
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
        filtered.insert(filtered.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
    }

    std::vector<std::uint8_t> header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // depth 8, RGB, deflate, no filter, no interlace

    static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> png(signature, signature + 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", tsl_zlib_stored(filtered));
    put_chunk(png, "IEND", {});
    return png;
}

void tsl_make_parent_dirs(const std::string& path) {
    // The directory part ends at the last separator.
    std::size_t after_last = path.size();
    while (after_last > 0 && !tsl_platform_is_separator(path[after_last - 1])) --after_last;
    if (after_last <= 1) return;  // no separator, or only a leading one
    const std::string dir = path.substr(0, after_last - 1);
    std::string prefix;
    for (std::size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || tsl_platform_is_separator(dir[i])) {
            if (!prefix.empty() && prefix != ".") tsl_platform_mkdir(prefix);
            // Each separator is kept as written; Windows reads both alike.
            if (i < dir.size()) prefix += dir[i];
        } else {
            prefix += dir[i];
        }
    }
}

bool tsl_write_png_rgb(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
                       std::string& error) {
    tsl_make_parent_dirs(path);
    const std::vector<std::uint8_t> png = tsl_png_encode_rgb(width, height, rgb);
    // Written whole or not at all, through a name beside the target that
    // nobody can plant first; a FIFO or a device at path is refused rather
    // than opened, since a FIFO nobody reads would keep the write waiting.
    const bool ok = tsl_platform_write_file_atomically(path, png.data(), png.size());
    if (!ok) error = "cannot write screenshot " + path;
    return ok;
}
