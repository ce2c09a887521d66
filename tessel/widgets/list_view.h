// TListView: a table of text rows in one of four views. The report view
// shows a header of fixed-width columns and one text line per row; the small
// and large row views show a square icon and the first cell; the icon grid
// shows a tile and caption per row. One row is selected; the row-based views
// scroll by a first-visible-row index.
//
// The application owns the data: it writes `columns`, `rows`, `selected` and
// `top_row` directly and redraws.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tessel/widgets/widget.h"

class TListView : public TslWidget {
public:
    struct TListColumn {
        std::string title;
        int width;
        // Cells too wide for the column keep their start and their end with
        // "..." between, whole path components where they can
        // (xf::shorten_middle with the separators "/\\"), instead of their
        // start and "..".
        bool shorten_middle = false;
    };
    using Row = std::vector<std::string>;
    // The views. `view_mode` holds one of these; any other value shows no
    // rows and takes no row clicks.
    enum ViewMode : int { kIconGrid = 0, kSmallRows = 1, kLargeRows = 2, kReport = 3 };

    int view_mode = kReport;
    std::vector<TListColumn> columns;
    std::vector<Row> rows;
    int selected = 0;
    int top_row = 0;
    int header_height = 20;
    int row_height = 18;
    Srgb background_color;
    Srgb selection_color = {180, 205, 240};
    Srgb grid_color;
    Srgb insensitive_color;
    std::function<void()> on_select;
    // The report's header belongs to the application: a press on a header
    // cell calls this with the column's index, after the list's own rule for
    // header presses (focus, nothing else) has run.
    std::function<void(int column)> on_header_click;
    // The column whose header shows the small sort marker (-1: none), and
    // whether the marker points up (rows ascending) or down.
    int marked_column = -1;
    bool marker_up = false;
    // A column whose cells begin with a bar (-1: none): row r's bar is
    // filled to bar_fractions[r] (0 to 1) of its length in bar_color over
    // bar_trough_color, and the cell's text follows it. Rows without a
    // fraction draw no bar.
    int bar_column = -1;
    std::vector<double> bar_fractions;
    int bar_length = 48;
    Srgb bar_color;
    Srgb bar_trough_color;
    // Rows r with marked_rows[r] set draw their text in marked_color
    // instead of the style's; rows past its end, as by default, in the
    // style's.
    std::vector<bool> marked_rows;
    Srgb marked_color;

    // The column (an index into `columns`) that takes the room the columns
    // leave free at the right of the rows, so that it reaches the right
    // edge of the rows (or the scroll bar); -1: none. A column is never
    // drawn narrower than its `width`, so where the columns fill the
    // widget already nothing changes.
    int stretch_column = -1;
    // Scrolling beyond the arrow keys, for the row-based views (report,
    // small and large rows): the wheel (buttons 4 and 5) moves the view by
    // `wheel_rows`; Page Up and Page Down move the selection by one page
    // (the visible rows less one; in the icon grid the lines that fit),
    // Home and End to the first and last row, each keeping it in view and
    // calling on_select as the arrow keys do; and while the rows do not all
    // fit, a scroll bar of `scroll_bar_width` pixels at the right of the
    // rows shows the view and is dragged with the first button (a press on
    // the trough pages the view; the selection stays). Off by default: the
    // list then takes and draws exactly what it always did.
    bool scrollable = false;
    int wheel_rows = 3;
    int scroll_bar_width = 12;
    // The first button went down on the scroll bar's thumb and has not come
    // up: motion moves the view (on_motion) until on_button_release.
    bool scroll_dragging = false;
    // Return or keypad Enter while the list has focus and a row is
    // selected: called with that row's index, as a double click would open
    // it. Empty by default, and then Return is declined.
    std::function<void(int row)> on_activate;

    TListView(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y, int width,
              int height);

    void add_column(std::string title, int width);
    void draw();
    void draw_report(SStyle& style, SStyle& text_style, unsigned long selection, unsigned long grid);
    bool on_button_press(int px, int py, unsigned button);
    bool on_key(KeySym keysym);
    void keep_selection_visible();
    // Pointer motion: moves the view while the thumb is dragged. True when
    // the view moved; false, and nothing changes, when no drag is on.
    bool on_motion(int px, int py);
    // Ends a drag of the thumb: true for the first button during a drag.
    bool on_button_release(unsigned button);

    // Places the list anew and keeps the view on rows: a first row beyond
    // the last full page comes back to it (see scroll_to), so a list that
    // grew shows rows in its new room rather than empty lines. Selection
    // and columns are left alone.
    void set_geometry(int x, int y, int width, int height);
    // The largest useful first row: row count less the visible rows, not
    // below 0.
    int max_top_row() const;
    // Sets `top_row` to first_row brought into 0..max_top_row(); true when
    // it changed.
    bool scroll_to(int first_row);

    // Where the scroll bar is, in window coordinates: the trough
    // [left, right) x [top, bottom) beside the rows, and the thumb's rows
    // [thumb_top, thumb_bottom). `shown` is false (and the rest 0) unless the
    // list is scrollable, in a row-based view, and has more rows than fit.
    struct ScrollBar {
        bool shown = false;
        int left = 0, top = 0, right = 0, bottom = 0;
        int thumb_top = 0, thumb_bottom = 0;
    };
    ScrollBar scroll_bar() const;
    // The drawn width of column c: its `width`, or more for the stretch column.
    int column_width(size_t c) const;
    // The part of column c, starting at window x `left`, that lies left of
    // rows_right(): what the header and the rows draw of it.
    int shown_column_width(size_t c, int left) const;

    // Rows that fit in the current row-based view (report, small or large
    // rows); 0 for the icon grid and unknown views.
    int visible_rows() const;
    // The row under a point of the widget in the current view, -1 where
    // there is none (the header, below the last row, outside the widget).
    int row_at(int px, int py) const;
    // The report column whose header spans x = px, -1 when none does.
    int column_at(int px) const;
    // Icon-grid cells per line.
    int cells_per_line() const;
    // A cell text shortened with ".." to at most `room` pixels.
    static std::string shorten(const SStyle& style, const std::string& text, int room);

private:
    void draw_list(SStyle& style, SStyle& text_style, unsigned long selection);
    void draw_icons(SStyle& style, SStyle& text_style, unsigned long selection);
    void draw_sort_marker(const SStyle& text_style, int left, int width);
    // A bar filled to fraction at left in a row; returns the room it took.
    int draw_bar(int left, int row_top, int room, double fraction);
    void draw_scroll_bar(unsigned long background, unsigned long grid, unsigned long thumb);
    bool press_scroll_bar(const ScrollBar& bar, int py);
    bool in_scroll_bar(int px, int py) const;
    bool row_based() const { return view_mode == kReport || view_mode == kSmallRows || view_mode == kLargeRows; }
    // Top of the first row of the row-based views.
    int rows_top() const;
    // The right end of the rows: the widget's inner edge, or the scroll bar.
    int rows_right() const;
    // Rows a page key or a trough press moves by.
    int page_rows() const;
    // The first row the thumb stands for when its top is at thumb_top.
    int top_row_for_thumb(const ScrollBar& bar, int thumb_top) const;
    // Where the pointer took the thumb, and the view then.
    int scroll_grab_ = 0;
    int scroll_grab_thumb_top_ = 0;
    int scroll_grab_top_row_ = 0;
};
