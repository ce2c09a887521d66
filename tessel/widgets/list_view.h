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

    TListView(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y, int width,
              int height);

    void add_column(std::string title, int width);
    void draw();
    void draw_report(SStyle& style, SStyle& text_style, unsigned long selection, unsigned long grid);
    bool on_button_press(int px, int py, unsigned button);
    bool on_key(KeySym keysym);
    void keep_selection_visible();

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
};
