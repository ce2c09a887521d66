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
      insensitive_color(tsl_theme_color(TslThemeRole::muted, Srgb{140, 140, 140})),
      bar_color(tsl_theme_color(TslThemeRole::accent, Srgb{70, 110, 190})),
      bar_trough_color(tsl_theme_color(TslThemeRole::border, Srgb{215, 215, 215})) {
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
    // Last, over any cell text that ran under it.
    if (row_based()) {
        unsigned long thumb = sensitive ? selection : tsl_widget_pixel(*this, insensitive_color);
        draw_scroll_bar(background, grid, thumb);
    }
    XFlush(display);
}

void TListView::draw_report(SStyle& style, SStyle& text_style, unsigned long selection, unsigned long grid) {
    XFontStruct* font = text_style.font;
    // Header and rows end where the rows do, inside the outline and left of
    // a scroll bar: columns wider than the list are cut there, and one that
    // starts past it is not drawn.
    const int right = rows_right();
    // The card look's cells cast a shadow past their edges: the header is
    // clipped at that right end, and only there, as the left and the top
    // always looked.
    if (right < 0) return;
    XRectangle header_clip = {0, 0, static_cast<unsigned short>(std::min(right + 1, 65535)),
                              static_cast<unsigned short>(std::min(std::max(y2, 0), 65535))};
    XSetClipRectangles(display, gc, 0, 0, &header_clip, 1, Unsorted);
    int left = x + 2;
    for (size_t c = 0; c < columns.size() && left < right; ++c) {
        const TListColumn& column = columns[c];
        const int shown_w = shown_column_width(c, left);
        xf::draw_polished(display, window, gc, style, left, y + 1, left + shown_w, y + header_height);
        const int room = shown_w - 8;
        const std::string title = room > 7 ? shorten(text_style, column.title, room) : std::string();
        if (font && !title.empty()) {
            XSetFont(display, gc, font->fid);
            XSetForeground(display, gc, text_style.fg_pixel);
            int baseline = y + 1 + tsl_trunc((header_height + font->ascent - font->descent - 1) / 2.0);
            TSLXDrawString(display, window, gc, left + 5, baseline, title.data(), static_cast<int>(title.size()));
        }
        left += column_width(c);
    }
    // After every header cell: in the card look each cell's card reaches a
    // little past its left edge and would cover part of a marker drawn in
    // the cell before it.
    if (marked_column >= 0 && marked_column < static_cast<int>(columns.size())) {
        int marked_left = x + 2;
        for (int c = 0; c < marked_column; ++c) marked_left += column_width(static_cast<size_t>(c));
        if (marked_left < right)
            draw_sort_marker(text_style, marked_left, shown_column_width(static_cast<size_t>(marked_column), marked_left));
    }
    XSetClipMask(display, gc, None);

    int visible_count = visible_rows();
    if (visible_count <= 0 || top_row < 0) return;
    int row_count = static_cast<int>(rows.size());
    // With a scroll bar the rows end at its left edge, and so does the room
    // of a cell that reaches under it.
    const bool bar_shown = scroll_bar().shown;
    const int line_end = bar_shown ? right - 1 : x2 - 2;
    for (int i = 0; i < visible_count && top_row + i < row_count; ++i) {
        int r = top_row + i;
        int row_top = y + header_height + 2 + i * row_height;
        if (r == selected && right - (x + 2) > 0) {
            XSetForeground(display, gc, selection);
            XFillRectangle(display, window, gc, x + 2, row_top, static_cast<unsigned>(right - (x + 2)),
                           static_cast<unsigned>(row_height));
        }
        XSetForeground(display, gc, grid);
        XDrawLine(display, window, gc, x + 2, row_top + row_height, line_end, row_top + row_height);

        const Row& row = rows[r];
        int cell_left = x + 2;
        for (size_t c = 0; c < columns.size() && c < row.size() && cell_left < right; ++c) {
            int room = shown_column_width(c, cell_left) - 8;
            int column_left = cell_left;
            cell_left += column_width(c);
            if (room <= 7) continue;
            if (static_cast<int>(c) == bar_column && static_cast<size_t>(r) < bar_fractions.size()) {
                const int bar_room = draw_bar(column_left + 5, row_top, room, bar_fractions[static_cast<size_t>(r)]);
                column_left += bar_room;
                room -= bar_room;
                if (room <= 7) continue;
            }
            const std::string marked = tsl_visible_controls(row[c]);
            std::string shown = columns[c].shorten_middle ? xf::shorten_middle(text_style, marked, room, "...", "/\\")
                                                          : shorten(text_style, marked, room);
            if (!font || shown.empty()) continue;
            XSetFont(display, gc, font->fid);
            const bool row_marked = static_cast<size_t>(r) < marked_rows.size() && marked_rows[static_cast<size_t>(r)];
            XSetForeground(display, gc, row_marked ? tsl_widget_pixel(*this, marked_color) : text_style.fg_pixel);
            int baseline = row_top + tsl_trunc((row_height + font->ascent - font->descent) / 2.0);
            TSLXDrawString(display, window, gc, column_left + 5, baseline, shown.data(), static_cast<int>(shown.size()));
        }
    }
}

int TListView::draw_bar(int left, int row_top, int room, double fraction) {
    const int length = std::min(bar_length, room - 4);
    if (length <= 2) return 0;
    const int height = std::max(2, row_height - 8);
    const int top = row_top + (row_height - height) / 2;
    XSetForeground(display, gc, tsl_widget_pixel(*this, bar_trough_color));
    XFillRectangle(display, window, gc, left, top, static_cast<unsigned>(length), static_cast<unsigned>(height));
    const double clamped = std::min(1.0, std::max(0.0, fraction));
    const int filled = static_cast<int>(clamped * length + 0.5);
    if (filled > 0) {
        XSetForeground(display, gc, tsl_widget_pixel(*this, bar_color));
        XFillRectangle(display, window, gc, left, top, static_cast<unsigned>(filled), static_cast<unsigned>(height));
    }
    return length + 4;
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
    const int right = rows_right();
    for (int i = 0; i < visible_count && top_row + i < row_count; ++i) {
        int r = top_row + i;
        int row_top = y + 2 + i * pitch;
        if (r == selected && right - (x + 2) > 0) {
            XSetForeground(display, gc, selection);
            XFillRectangle(display, window, gc, x + 2, row_top, static_cast<unsigned>(right - (x + 2)),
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
    if (!contains(px, py) || in_scroll_bar(px, py)) return -1;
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
        const int column_w = column_width(c);
        if (px >= left && px < left + column_w) return static_cast<int>(c);
        left += column_w;
    }
    return -1;
}

bool TListView::on_button_press(int px, int py, unsigned button) {
    if (!visible || !contains(px, py) || !sensitive) return false;
    // The wheel scrolls the view and leaves focus and selection alone.
    if (button == 4 || button == 5) {
        if (!scrollable || !row_based()) return false;
        const Wide by = button == 4 ? -Wide{wheel_rows} : Wide{wheel_rows};
        return scroll_to(narrow_between(Wide{top_row} + by, INT32_MIN, INT32_MAX));
    }
    if (button != 1) return false;
    has_focus = true;
    const ScrollBar bar = scroll_bar();
    if (bar.shown && in_scroll_bar(px, py)) return press_scroll_bar(bar, py);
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
    const Wide last = static_cast<Wide>(rows.size()) - 1;
    if (keysym == tsl_key::kReturn || keysym == tsl_key::kKeypadEnter) {
        if (!on_activate || selected < 0 || selected > last) return false;
        on_activate(selected);
        return true;
    }
    bool back = keysym == tsl_key::kLeft || keysym == tsl_key::kUp;
    bool forward = keysym == tsl_key::kRight || keysym == tsl_key::kDown;
    Wide step = 1;
    if (view_mode == kIconGrid && (keysym == tsl_key::kUp || keysym == tsl_key::kDown)) step = cells_per_line();
    if (scrollable) {
        // Home and End step past either end, which the clamp below turns
        // into the first and the last row.
        if (keysym == tsl_key::kPageUp || keysym == tsl_key::kPageDown) {
            back = keysym == tsl_key::kPageUp;
            forward = !back;
            step = page_rows();
        } else if (keysym == tsl_key::kHome || keysym == tsl_key::kEnd) {
            back = keysym == tsl_key::kHome;
            forward = !back;
            step = static_cast<Wide>(INT32_MAX) * 4;
        }
    }
    if (!back && !forward) return false;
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

int TListView::column_width(size_t c) const {
    if (c >= columns.size()) return 0;
    const int width_c = columns[c].width;
    if (stretch_column < 0 || static_cast<size_t>(stretch_column) != c) return width_c;
    Wide total = 0;
    for (const TListColumn& column : columns) total += column.width;
    const Wide spare = Wide{rows_right()} - (x + 2) - total;
    return spare > 0 ? narrow_between(Wide{width_c} + spare, INT32_MIN, INT32_MAX) : width_c;
}

int TListView::shown_column_width(size_t c, int left) const {
    return std::max(0, std::min(column_width(c), rows_right() - left));
}

int TListView::rows_top() const { return view_mode == kReport ? y + header_height + 2 : y + 2; }

int TListView::rows_right() const {
    const ScrollBar bar = scroll_bar();
    return bar.shown ? bar.left : x2 - 2;
}

int TListView::page_rows() const {
    if (view_mode == kIconGrid) return cells_per_line() * std::max(1, (height() - 4) / kCellHeight);
    return std::max(1, visible_rows() - 1);
}

int TListView::max_top_row() const {
    const Wide count = static_cast<Wide>(rows.size());
    return narrow_between(count - std::max(visible_rows(), 1), 0, INT32_MAX);
}

bool TListView::scroll_to(int first_row) {
    const int before = top_row;
    top_row = std::min(std::max(first_row, 0), max_top_row());
    return top_row != before;
}

void TListView::set_geometry(int x_, int y_, int width, int height) {
    TslWidget::set_geometry(x_, y_, width, height);
    if (row_based() && top_row > max_top_row()) top_row = max_top_row();
}

TListView::ScrollBar TListView::scroll_bar() const {
    ScrollBar bar;
    const int visible_count = visible_rows();
    const Wide count = static_cast<Wide>(rows.size());
    if (!scrollable || !row_based() || visible_count <= 0 || count <= visible_count) return bar;
    const int top = rows_top();
    const int bottom = y2 - 2;
    const int right = x2 - 2;
    const int left = right - scroll_bar_width;
    if (scroll_bar_width < 6 || left <= x + 2 || bottom - top < 4) return bar;
    const Wide length = bottom - top;
    // The thumb is as long as the share of the rows on view, but never so
    // short that it is hard to take.
    const Wide thumb = std::max<Wide>(std::min<Wide>(length, 16), length * visible_count / count);
    const Wide travel = length - thumb;
    const Wide last_top = count - visible_count;
    const Wide first = std::min<Wide>(std::max<Wide>(top_row, 0), last_top);
    // Rounded half away from zero; all terms are positive.
    const Wide offset = (2 * travel * first + last_top) / (2 * last_top);
    bar.shown = true;
    bar.left = left;
    bar.right = right;
    bar.top = top;
    bar.bottom = bottom;
    bar.thumb_top = top + static_cast<int>(offset);
    bar.thumb_bottom = bar.thumb_top + static_cast<int>(thumb);
    return bar;
}

bool TListView::in_scroll_bar(int px, int py) const {
    const ScrollBar bar = scroll_bar();
    return bar.shown && px >= bar.left && px < bar.right && py >= bar.top && py < bar.bottom;
}

int TListView::top_row_for_thumb(const ScrollBar& bar, int thumb_top) const {
    const Wide travel = (bar.bottom - bar.top) - (bar.thumb_bottom - bar.thumb_top);
    if (travel <= 0) return 0;
    const Wide offset = std::min<Wide>(std::max<Wide>(Wide{thumb_top} - bar.top, 0), travel);
    const Wide last_top = max_top_row();
    return static_cast<int>((2 * offset * last_top + travel) / (2 * travel));
}

// A press on the thumb takes it; one on the trough above or below it pages
// the view that way. Consumed either way; selection stays.
bool TListView::press_scroll_bar(const ScrollBar& bar, int py) {
    if (py >= bar.thumb_top && py < bar.thumb_bottom) {
        scroll_dragging = true;
        scroll_grab_ = py - bar.thumb_top;
        scroll_grab_thumb_top_ = bar.thumb_top;
        scroll_grab_top_row_ = top_row;
        return true;
    }
    const Wide by = py < bar.thumb_top ? -Wide{page_rows()} : Wide{page_rows()};
    scroll_to(narrow_between(Wide{top_row} + by, INT32_MIN, INT32_MAX));
    return true;
}

bool TListView::on_motion(int /*px*/, int py) {
    if (!scroll_dragging) return false;
    const ScrollBar bar = scroll_bar();
    if (!bar.shown) return false;
    const int thumb_top = py - scroll_grab_;
    // Back where it was taken the thumb gives back the first row it had:
    // with more rows than pixels of travel, several rows share a position.
    const int wanted = thumb_top == scroll_grab_thumb_top_ ? scroll_grab_top_row_ : top_row_for_thumb(bar, thumb_top);
    return scroll_to(wanted);
}

bool TListView::on_button_release(unsigned button) {
    if (button != 1 || !scroll_dragging) return false;
    scroll_dragging = false;
    return true;
}

// The trough in the list's background with a grid-coloured line on its left,
// the thumb a bar in the selection colour (the insensitive colour while the
// list is insensitive) framed in the grid colour, with a little room on
// either side.
void TListView::draw_scroll_bar(unsigned long background, unsigned long grid, unsigned long thumb) {
    const ScrollBar bar = scroll_bar();
    if (!bar.shown) return;
    XSetForeground(display, gc, background);
    XFillRectangle(display, window, gc, bar.left, bar.top, static_cast<unsigned>(bar.right - bar.left),
                   static_cast<unsigned>(bar.bottom - bar.top));
    XSetForeground(display, gc, grid);
    XFillRectangle(display, window, gc, bar.left, bar.top, 1, static_cast<unsigned>(bar.bottom - bar.top));
    // The thumb's rim is in the grid colour too: some themes' selection
    // colour lies close to their background, and the rim keeps the thumb
    // in sight there.
    const unsigned thumb_width = static_cast<unsigned>(bar.right - bar.left - 5);
    const unsigned thumb_height = static_cast<unsigned>(bar.thumb_bottom - bar.thumb_top);
    XFillRectangle(display, window, gc, bar.left + 3, bar.thumb_top, thumb_width, thumb_height);
    XSetForeground(display, gc, thumb);
    XFillRectangle(display, window, gc, bar.left + 4, bar.thumb_top + 1, thumb_width - 2, thumb_height - 2);
}
