// The window's start-up, the steps main runs in turn up to the built
// widgets.
#pragma once

#include <X11/Xlib.h>

#include "app/window_state.h"

struct WindowPlace {
    int x;
    int y;
    unsigned width;
    unsigned height;
};

// Where the window goes: --fullscreen takes the whole display and
// overrides --geometry.
WindowPlace window_place(int screen);
// Opens the display and creates the top-level window; false, once the
// reason is on standard error, when there is nowhere to show it.
bool open_window();
// The logger, screenshot and signal handlers, when the options ask for them.
void start_services();
// Title, input, the window manager's close request, mapping. Returns the
// close request's atom for the event loop.
Atom show_window();
// The named styles the widgets draw with.
void register_styles(SStyle_Manager& styles);
// The window's widgets, their colours, texts and places; those above the
// view into state.widgets.
void build_widgets(WindowState& state, int screen);
// A list in the result list's place with the theme's colours laid over its
// own: the result list, and the lists of views that keep their own.
TListView* new_result_list(int screen);
