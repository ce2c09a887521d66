// A self-contained PNG writer: truecolour, stored deflate blocks, no
// compression library. The file is assembled in memory, then written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// CRC-32 as PNG defines it (reflected polynomial 0xEDB88320, initial value
// all ones, final inversion). Pass the previous result to continue a run.
std::uint32_t tsl_crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
// Adler-32 as zlib defines it (sums modulo 65521).
std::uint32_t tsl_adler32(const std::uint8_t* data, std::size_t size);

// The zlib stream of stored blocks holding `data`, uncompressed.
std::vector<std::uint8_t> tsl_zlib_stored(const std::vector<std::uint8_t>& data);
// The whole PNG file for a width x height RGB buffer (rows top to bottom,
// three bytes per pixel), built in memory. rgb must hold width*height*3 bytes.
std::vector<std::uint8_t> tsl_png_encode_rgb(int width, int height, const std::vector<std::uint8_t>& rgb);

// Creates the directories leading to a file path, split where
// tsl_platform_is_separator says: at '/', and on Windows at '\\' too.
void tsl_make_parent_dirs(const std::string& path);

// Encodes the image and writes it to path with
// tsl_platform_write_file_atomically: the picture replaces a file (or the
// file a link names) only once complete, under a temporary name beside it
// that nobody can plant, and anything that is not a regular file is refused.
// On failure a file at path is as it was, nothing is left beside it, error is
// "cannot write screenshot " + path and the result is false.
bool tsl_write_png_rgb(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
                       std::string& error);
