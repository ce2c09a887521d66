// Where the window's widgets stand for a given size of its inside. Nothing
// here touches the display, so the tests reach it directly.
//
// At 960x384 and wider or taller the widgets stand where they always have
// at the default size: the entry takes the extra width, the list the extra
// height, "Top N:", the spin button and "Run" keep to the right edge and
// the status line to the bottom. Below the width the top line needs, or the
// height a few rows of the list need, the window goes compact: the
// directory on a line of its own, N and "Run" on the next, the files/folders
// switch beside the status line, smaller margins and heights, so that every
// widget keeps room to be used down to 200x150.
#pragma once

struct LayoutBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct WindowLayout {
    LayoutBox dir_label;
    LayoutBox entry;
    LayoutBox n_label;
    LayoutBox spin;
    LayoutBox run;
    LayoutBox listing;  // the files/folders switch
    LayoutBox list;
    LayoutBox status;
};

// The window's size below which it goes compact.
constexpr int kLayoutWideMinWidth = 610;
constexpr int kLayoutWideMinHeight = 250;

WindowLayout window_layout(int width, int height);
