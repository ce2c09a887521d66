// Where the window's widgets stand; see window_layout.h.
#include "app/window_layout.h"

#include <algorithm>

namespace {

// The default window, 960x384: the positions every picture of it was made with.
WindowLayout wide_layout(int width, int height) {
    WindowLayout layout;
    layout.dir_label = {20, 14, 85, 30};
    layout.entry = {110, 10, width - 460, 34};
    layout.n_label = {width - 330, 14, 60, 30};
    layout.spin = {width - 260, 10, 90, 34};
    layout.run = {width - 150, 10, 130, 34};
    layout.listing = {width - 150, 47, 130, 26};
    layout.list = {20, 78, width - 40, height - 152};
    layout.status = {20, height - 58, width - 40, 30};
    return layout;
}

constexpr int kCompactMargin = 4;
constexpr int kCompactGap = 4;
constexpr int kCompactLine = 24;  // entry, spin button and "Run": one line of text with its frame
constexpr int kCompactStatus = 20;
constexpr int kCompactListing = 86;  // "Show folders" and its inset
constexpr int kCompactLabel = 76;  // "Directory:" and its inset

// Two short lines at the top, the list, the status line; "Run" gives up
// width first, down to what its text needs.
WindowLayout compact_layout(int width, int height) {
    const int m = kCompactMargin, gap = kCompactGap, line = kCompactLine;
    WindowLayout layout;
    layout.dir_label = {m, m, kCompactLabel, line};
    layout.entry = {m + kCompactLabel + gap, m, std::max(0, width - 2 * m - kCompactLabel - gap), line};
    const int second = m + line + gap;
    const int run_width = std::clamp(width - 2 * m - 50 - 70 - 2 * gap, 40, 130);
    layout.run = {width - m - run_width, second, run_width, line};
    layout.spin = {layout.run.x - gap - 70, second, 70, line};
    layout.n_label = {std::max(m, layout.spin.x - gap - 50), second, 50, line};
    const int bottom = height - m - kCompactStatus;
    layout.listing = {width - m - kCompactListing, bottom, kCompactListing, kCompactStatus};
    layout.status = {m, bottom, std::max(0, layout.listing.x - gap - m), kCompactStatus};
    const int list_top = second + line + gap;
    layout.list = {m, list_top, std::max(0, width - 2 * m), std::max(0, layout.status.y - gap - list_top)};
    return layout;
}

}  // namespace

WindowLayout window_layout(int width, int height) {
    if (width < kLayoutWideMinWidth || height < kLayoutWideMinHeight) return compact_layout(width, height);
    return wide_layout(width, height);
}
