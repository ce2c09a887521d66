#include "tessel/widgets/list_view.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "tessel/draw/shapes.h"
#include "tslx.h"

namespace {

constexpr int kCellWidth = 78;
constexpr int kCellHeight = 66;

int row_pitch(int view_mode) { return view_mode == TListView::kLargeRows ? 30 : 20; }

// The application writes `selected` and `top_row` directly, so they may hold
// any int; sums of them with steps and row offsets are taken in 64 bits, where
// they cannot overflow, and only results that lie between two ints come back.
using Wide = std::int64_t;

int narrow_between(Wide value, Wide low, Wide high) { return static_cast<int>(std::min(std::max(value, low), high)); }

}  // namespace

TListView::TListView(Display* display_, int screen_, Window window_, GC gc_, SStyle_Manager* styles_, int x_,
                     int y_, int width, int height)
    : TslWidget(display_, screen_, window_, gc_, styles_, x_, y_, width, height, "TListView", "TListView"),
      background_color(tsl_theme_color(TslThemeRole::background, Srgb{255, 255, 255})),
      grid_color(tsl_theme_color(TslThemeRole::border, Srgb{215, 215, 215})),
      insensitive_color(tsl_theme_color(TslThemeRole::muted, Srgb{140, 140, 140})) {
    add_column("Name", 130);
    add_column("Size", 70);
    add_column("Type", 110);
    rows = {
        {"alpha.txt", "12 KB", "Text file"},  {"beta.png", "340 KB", "PNG image"},
        {"gamma.cpp", "8 KB", "C++ source"},  {"delta.zip", "1.2 MB", "Archive"},
        {"epsilon", "-", "Folder"},           {"zeta.dat", "96 KB", "Data file"},
    };
}

void TListView::add_column(std::string title, int width) { columns.push_back(TListColumn{std::move(title), width}); }

int TListView::visible_rows() const {
    switch (view_mode) {
        case kReport: return row_height > 0 ? (height() - header_height - 4) / row_height : 0;
        case kSmallRows:
        case kLargeRows: return (height() - 4) / row_pitch(view_mode);
        default: return 0;
    }
}

int TListView::cells_per_line() const { return std::max(1, width() / kCellWidth); }

std::string TListView::shorten(const SStyle& style, const std::string& text, int room) {
    return xf::shorten_text(style, text, room, "..");
}

void TListView::draw() {
    if (!visible) return;
    SStyle style = resolve_style();
    unsigned long background = tsl_widget_pixel(*this, background_color);
    unsigned long selection = tsl_widget_pixel(*this, selection_color);
    unsigned long grid = tsl_widget_pixel(*this, grid_color);

    XSetForeground(display, gc, background);
    if (width() > 0 && height() > 0)
        XFillRectangle(display, window, gc, x, y, static_cast<unsigned>(width()), static_cast<unsigned>(height()));

    XSetForeground(display, gc, style.border_pixel);
    XGCValues values;
    values.line_width = style.line_width;
    XChangeGC(display, gc, GCLineWidth, &values);
    if (width() > 0 && height() > 0)
        XDrawRectangle(display, window, gc, x, y, static_cast<unsigned>(width() - 1),
                       static_cast<unsigned>(height() - 1));

    SStyle text_style = style;
    if (!sensitive) tsl_widget_set_color(*this, text_style, TslStyleSlot::foreground, insensitive_color);

    switch (view_mode) {
        case kReport: draw_report(style, text_style, selection, grid); break;
        case kSmallRows:
        case kLargeRows: draw_list(style, text_style, selection); break;
        case kIconGrid: draw_icons(style, text_style, selection); break;
        default: break;
    }
    XFlush(display);
}

void TListView::draw_report(SStyle& style, SStyle& text_style, unsigned long selection, unsigned long grid) {
    XFontStruct* font = text_style.font;
    int left = x + 2;
    for (const TListColumn& column : columns) {
        xf::draw_polished(display, window, gc, style, left, y + 1, left + column.width, y + header_height);
        if (font && !column.title.empty()) {
            XSetFont(display, gc, font->fid);
            XSetForeground(display, gc, text_style.fg_pixel);
            int baseline = y + 1 + tsl_trunc((header_height + font->ascent - font->descent - 1) / 2.0);
            TSLXDrawString(display, window, gc, left + 5, baseline, column.title.data(),
                        static_cast<int>(column.title.size()));
        }
        left += column.width;
    }
    // After every header cell: in the card look each cell's card reaches a
    // little past its left edge and would cover part of a marker drawn in
    // the cell before it.
    if (marked_column >= 0 && marked_column < static_cast<int>(columns.size())) {
        int marked_left = x + 2;
        for (int c = 0; c < marked_column; ++c) marked_left += columns[static_cast<size_t>(c)].width;
        draw_sort_marker(text_style, marked_left, columns[static_cast<size_t>(marked_column)].width);
    }

    int visible_count = visible_rows();
    if (visible_count <= 0 || top_row < 0) return;
    int row_count = static_cast<int>(rows.size());
    for (int i = 0; i < visible_count && top_row + i < row_count; ++i) {
        int r = top_row + i;
        int row_top = y + header_height + 2 + i * row_height;
        if (r == selected && width() > 4) {
            XSetForeground(display, gc, selection);
            XFillRectangle(display, window, gc, x + 2, row_top, static_cast<unsigned>(width() - 4),
                           static_cast<unsigned>(row_height));
        }
        XSetForeground(display, gc, grid);
        XDrawLine(display, window, gc, x + 2, row_top + row_height, x2 - 2, row_top + row_height);

        const Row& row = rows[r];
        int cell_left = x + 2;
        for (size_t c = 0; c < columns.size() && c < row.size(); ++c) {
            int room = columns[c].width - 8;
            int column_left = cell_left;
            cell_left += columns[c].width;
            if (room <= 7) continue;
            std::string shown = shorten(text_style, tsl_visible_controls(row[c]), room);
            if (!font || shown.empty()) continue;
            XSetFont(display, gc, font->fid);
            XSetForeground(display, gc, text_style.fg_pixel);
            int baseline = row_top + tsl_trunc((row_height + font->ascent - font->descent) / 2.0);
            TSLXDrawString(display, window, gc, column_left + 5, baseline, shown.data(), static_cast<int>(shown.size()));
        }
    }
}

void TListView::draw_list(SStyle& style, SStyle& text_style, unsigned long selection) {
    bool large = view_mode == kLargeRows;
    int pitch = row_pitch(view_mode);
    int icon_offset = large ? 4 : 3;
    int icon_size = large ? 22 : 14;
    int visible_count = visible_rows();
    if (visible_count <= 0 || top_row < 0) return;
    XFontStruct* font = text_style.font;
    int row_count = static_cast<int>(rows.size());
    for (int i = 0; i < visible_count && top_row + i < row_count; ++i) {
        int r = top_row + i;
        int row_top = y + 2 + i * pitch;
        if (r == selected && width() > 4) {
            XSetForeground(display, gc, selection);
            XFillRectangle(display, window, gc, x + 2, row_top, static_cast<unsigned>(width() - 4),
                           static_cast<unsigned>(pitch));
        }
        xf::draw_polished(display, window, gc, style, x + 6, row_top + icon_offset, x + 6 + icon_size,
                          row_top + icon_offset + icon_size);
        const std::string name = rows[r].empty() ? std::string() : tsl_visible_controls(rows[r][0]);
        if (font && !name.empty()) {
            XSetFont(display, gc, font->fid);
            XSetForeground(display, gc, text_style.fg_pixel);
            int baseline = row_top + tsl_trunc((pitch + font->ascent - font->descent) / 2.0);
            TSLXDrawString(display, window, gc, large ? x + 34 : x + 26, baseline, name.data(),
                        static_cast<int>(name.size()));
        }
    }
}

void TListView::draw_icons(SStyle& style, SStyle& text_style, unsigned long selection) {
    int per_line = cells_per_line();
    XFontStruct* font = text_style.font;
    int row_count = static_cast<int>(rows.size());
    for (int n = 0; n < row_count; ++n) {
        int cell_top = y + 4 + (n / per_line) * kCellHeight;
        if (cell_top + kCellHeight > y2) break;
        int cell_left = x + 4 + (n % per_line) * kCellWidth;
        if (n == selected) {
            XSetForeground(display, gc, selection);
            XFillRectangle(display, window, gc, cell_left, cell_top, 74, 62);
        }
        xf::draw_polished(display, window, gc, style, cell_left + 20, cell_top + 3, cell_left + 54, cell_top + 37);
        std::string caption = rows[n].empty() ? std::string() : tsl_visible_controls(rows[n][0]);
        if (tsl_text_width(text_style, caption) >= 69) caption = shorten(text_style, caption, 68);
        if (font && !caption.empty()) {
            XSetFont(display, gc, font->fid);
            XSetForeground(display, gc, text_style.fg_pixel);
            int caption_x = cell_left + tsl_floor_div(74 - tsl_text_width(text_style, caption), 2);
            int baseline = cell_top + 40 + tsl_floor_div(22 + font->ascent - font->descent, 2);
            TSLXDrawString(display, window, gc, caption_x, baseline, caption.data(), static_cast<int>(caption.size()));
        }
    }
}

int TListView::row_at(int px, int py) const {
    if (!contains(px, py)) return -1;
    // In 64 bits: a first row near the largest int must not wrap round.
    Wide r;
    switch (view_mode) {
        case kReport:
            if (py < y + header_height || row_height <= 0) return -1;
            r = Wide{(py - y - header_height - 2) / row_height} + top_row;
            break;
        case kSmallRows:
        case kLargeRows:
            r = Wide{(py - y - 2) / row_pitch(view_mode)} + top_row;
            break;
        case kIconGrid: {
            int per_line = cells_per_line();
            int c = (px - x - 4) / kCellWidth;
            int l = (py - y - 4) / kCellHeight;
            if (c >= per_line) return -1;
            r = l * per_line + c;
            break;
        }
        default:
            return -1;
    }
    return r < 0 || r >= static_cast<Wide>(rows.size()) ? -1 : static_cast<int>(r);
}

int TListView::column_at(int px) const {
    int left = x + 2;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (px >= left && px < left + columns[c].width) return static_cast<int>(c);
        left += columns[c].width;
    }
    return -1;
}

bool TListView::on_button_press(int px, int py, unsigned button) {
    if (!visible || !contains(px, py) || !sensitive || button != 1) return false;
    has_focus = true;
    if (view_mode == kReport && py < y + header_height) {
        // The list itself changes nothing on a header press; what the
        // columns mean, and so any sorting, is the application's.
        int column = column_at(px);
        if (column >= 0 && on_header_click) on_header_click(column);
        return true;
    }
    int r = row_at(px, py);
    if (r < 0) return true;
    selected = r;
    if (on_select) on_select();
    return true;
}

// A small filled triangle near the right end of a header cell, drawn as
// one-pixel rows of growing width: a rectangle fill is exact in both builds,
// where a line of no length may draw nothing.
void TListView::draw_sort_marker(const SStyle& text_style, int left, int width) {
    constexpr int kHalfWidth = 4;
    if (width < 4 * kHalfWidth + 8) return;
    int middle = left + width - 6 - kHalfWidth;
    int top = y + 1 + (header_height - kHalfWidth) / 2;
    XSetForeground(display, gc, text_style.fg_pixel);
    for (int i = 0; i < kHalfWidth; ++i) {
        int line_y = marker_up ? top + i : top + kHalfWidth - 1 - i;
        XFillRectangle(display, window, gc, middle - i, line_y, static_cast<unsigned>(2 * i + 1), 1);
    }
}

bool TListView::on_key(KeySym keysym) {
    if (!visible || !has_focus || !sensitive || rows.empty()) return false;
    bool back = keysym == tsl_key::kLeft || keysym == tsl_key::kUp;
    bool forward = keysym == tsl_key::kRight || keysym == tsl_key::kDown;
    if (!back && !forward) return false;
    int step = 1;
    if (view_mode == kIconGrid && (keysym == tsl_key::kUp || keysym == tsl_key::kDown)) step = cells_per_line();
    const Wide last = static_cast<Wide>(rows.size()) - 1;
    const Wide moved = back ? std::max(Wide{0}, Wide{selected} - step) : std::min(Wide{selected} + step, last);
    // A selection the application left outside the rows comes back into
    // range here, whichever way the key points.
    selected = narrow_between(moved, 0, last);
    keep_selection_visible();
    if (on_select) on_select();
    return true;
}

void TListView::keep_selection_visible() {
    if (view_mode != kSmallRows && view_mode != kLargeRows && view_mode != kReport) return;
    const Wide visible_count = visible_rows();
    if (selected < top_row) top_row = selected;
    if (selected >= Wide{top_row} + visible_count)
        top_row = narrow_between(Wide{selected} - visible_count + 1, INT32_MIN, INT32_MAX);
    // With nothing selected (-1) the rule above would scroll before the first
    // row, and a negative first row draws no rows at all.
    if (top_row < 0) top_row = 0;
}
