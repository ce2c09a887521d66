#include "tessel/widgets/label.h"

#include <algorithm>

#include "platform/utf.h"
#include "tessel/draw/shapes.h"
#include "tslx.h"

GtkLabel::GtkLabel(Display* display_, int screen_, Window window_, GC gc_, SStyle_Manager* styles_, int x_,
                   int y_, int width, int height)
    : TslWidget(display_, screen_, window_, gc_, styles_, x_, y_, width, height, "GtkLabel", "Label"),
      insensitive_color(tsl_theme_color(TslThemeRole::muted, Srgb{140, 140, 140})) {}

std::string GtkLabel::strip_mnemonics(const std::string& source) {
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '&') {
            out += source[i];
        } else if (i + 1 < source.size() && source[i + 1] == '&') {
            out += '&';
            // Steps over the second '&' so that it is not read as a marker in turn: "&&&x" gives
            // "&x".
            ++i;
        }
        // A lone '&' marks the next character and is not shown itself.
    }
    return out;
}

std::vector<std::string> GtkLabel::wrap_lines(const SStyle& style) const {
    std::string source = use_mnemonic ? strip_mnemonics(text) : text;
    if (!wrap) return {source};

    int avail = width() - 2 * tsl_text_inset(style);
    std::vector<std::string> lines;
    std::string current;
    size_t start = 0;
    while (true) {
        size_t space = source.find(' ', start);
        // After a trailing space `start` equals the length, where substr still gives an empty
        // word. Empty words keep double spaces inside a line, but leading spaces vanish, because
        // an empty `current` is simply replaced.
        std::string word = source.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (current.empty()) {
            // The first word of a line is never measured, so a word wider
            // than the label stays whole on a line of its own.
            current = word;
        } else {
            std::string candidate = current + " " + word;
            if (tsl_text_width(style, candidate) > avail) {
                lines.push_back(current);
                current = word;
            } else {
                current = candidate;
            }
        }
        if (space == std::string::npos) break;
        start = space + 1;
    }
    // The loop leaves its last line unpushed; for an empty text that is one empty line.
    lines.push_back(current);
    return lines;
}

namespace {

// One character, U+2026, so that a narrow label keeps two more of its own.
const char kEllipsis[] = "\xE2\x80\xA6";

bool is_break(char c) { return c == ' ' || c == '/' || c == '\\'; }

// The text shortened in its middle to fit `room`, whole words kept at both
// ends: the last word and, where it fits beside it, the first; then as many
// more trailing words as fit, since a status line ends in what it reports
// (the total, a file's name), then leading ones, and what room is left
// takes characters of the next word. Character by character
// (xf::shorten_middle) when not even the last word fits.
std::string shorten_between_words(const SStyle& style, const std::string& text, int room) {
    const int mark = tsl_text_width(style, kEllipsis);
    const auto fits = [&](size_t start, size_t end) {
        return tsl_text_width(style, text.substr(0, start)) + mark + tsl_text_width(style, text.substr(end)) <= room;
    };
    size_t end = text.size();
    for (size_t i = text.size(); i-- > 1;)
        if (is_break(text[i - 1])) {
            end = i;
            break;
        }
    if (end == text.size() || !fits(0, end)) return xf::shorten_middle(style, text, room, kEllipsis);
    size_t start = 0;
    for (size_t i = 1; i < end; ++i)
        if (is_break(text[i - 1])) {
            if (fits(i, end)) start = i;
            break;
        }
    for (size_t i = end - 1; i > start; --i) {
        if (!is_break(text[i - 1])) continue;
        if (!fits(start, i)) break;
        end = i;
    }
    for (size_t i = start + 1; i < end; ++i) {
        if (!is_break(text[i - 1])) continue;
        if (!fits(i, end)) break;
        start = i;
    }
    // The room a long word leaves takes as much of it as fits.
    for (size_t next = utf8_next(text, start); next < end && fits(next, end); next = utf8_next(text, next))
        start = next;
    return text.substr(0, start) + kEllipsis + text.substr(end);
}

}  // namespace

void GtkLabel::draw() {
    if (!visible) return;
    SStyle style = resolve_style();
    if (!sensitive) tsl_widget_set_color(*this, style, TslStyleSlot::foreground, insensitive_color);

    std::vector<std::string> lines = wrap_lines(style);
    int line_height = style.font ? style.font->ascent + style.font->descent + 2 : 14;
    int inset = tsl_text_inset(style);
    int count = static_cast<int>(lines.size());
    bool shortened = false;
    if (shorten_middle && count == 1 && tsl_text_width(style, lines[0]) > width() - 2 * inset) {
        lines[0] = shorten_between_words(style, lines[0], std::max(0, width() - 2 * inset));
        shortened = true;
    }
    int top0 = y + tsl_trunc((height() - count * line_height) * yalign);

    for (int i = 0; i < count; ++i) {
        int top = top0 + i * line_height;
        if (top + line_height > y2) break;
        const std::string& line = lines[i];
        int text_width = tsl_text_width(style, line);
        int tx = std::max(x + inset, x + inset + tsl_trunc((width() - 2 * inset - text_width) * xalign));

        if (selectable && !shortened && sel_start >= 0 && sel_start < sel_end && count == 1) {
            // The highlight is measured on the text as stored, markers included.
            size_t length = text.size();
            size_t start = std::min(static_cast<size_t>(sel_start), length);
            std::string prefix = text.substr(0, start);
            std::string selected = text.substr(start, static_cast<size_t>(sel_end - sel_start));
            int selected_width = tsl_text_width(style, selected);
            if (selected_width > 0 && line_height > 2) {
                XSetForeground(display, gc, tsl_widget_pixel(*this, selection_color));
                XFillRectangle(display, window, gc, tx + tsl_text_width(style, prefix), top + 1,
                               static_cast<unsigned>(selected_width), static_cast<unsigned>(line_height - 2));
            }
        }

        if (style.font && !line.empty()) {
            XSetFont(display, gc, style.font->fid);
            XSetForeground(display, gc, style.fg_pixel);
            TSLXDrawString(display, window, gc, tx, top + style.font->ascent, line.data(),
                        static_cast<int>(line.size()));
        }
    }
    XFlush(display);
}
