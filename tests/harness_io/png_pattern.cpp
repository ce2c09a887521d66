// Writes a test pattern PNG: png_pattern WIDTH HEIGHT PATH. Each pixel is
// (x mod 256, y mod 256, (x + y) mod 256), so a reader can check every one.
#include <cstdio>
#include <cstdlib>

#include "tessel/harness/png_writer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: png_pattern WIDTH HEIGHT PATH\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)});
    std::string error;
    if (!tsl_write_png_rgb(argv[3], width, height, rgb, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
