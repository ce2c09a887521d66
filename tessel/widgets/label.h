// GtkLabel: static text, one line or wrapped at spaces, placed inside its
// rectangle by xalign/yalign, with '&' mnemonic markers stripped and an
// optional byte-range highlight. It takes no input.
#pragma once

#include <string>
#include <vector>

#include "tessel/widgets/widget.h"

class GtkLabel : public TslWidget {
public:
    double xalign = 0.0;
    double yalign = 0.5;
    bool wrap = false;
    bool selectable = false;
    bool use_mnemonic = true;
    // A one-line text wider than the label is shown shortened in its middle
    // ("top 10 \u2026tree total 1.2 GiB", "/home/\u2026photos/2024"), cut at spaces and
    // path separators, its end kept first; the selection is then not shown.
    // Otherwise a text runs on past the label's edge.
    bool shorten_middle = false;
    int sel_start = -1;
    int sel_end = -1;
    Srgb insensitive_color;
    Srgb selection_color = {160, 190, 230};

    GtkLabel(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y,
             int width, int height);

    void draw();

    // The lines draw() lays out: the text with mnemonic markers removed,
    // broken at spaces when `wrap` is set. Always at least one line.
    std::vector<std::string> wrap_lines(const SStyle& style) const;

    // The text as shown: "&&" gives '&', any other '&' is dropped.
    static std::string strip_mnemonics(const std::string& text);
};
