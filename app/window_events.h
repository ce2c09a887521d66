// The window's events: what each one changes, the one-focus rule, the
// layout at the window's size and the full redraw.
#pragma once

#include <X11/Xlib.h>

#include "app/window_state.h"

// One event of the loop, or of a scan's progress hook; returns whether the
// window is to be redrawn. The close request sets the scan's state to closing.
bool handle_event(WindowState& state, XEvent& event);

// Full redraw: clear, every widget, the view, flush, and keep the retained copy.
void draw_all(WindowState& state);

// Places every widget, and the view's area, for the window's inside of
// width x height.
void lay_out(WindowState& state, int width, int height);

// The keyboard focus to `focused` alone: every other widget, and the view's,
// loses it.
void keep_one_focus(WindowState& state, TslWidget* focused);

// What the widgets' callbacks do: Run, Return in the entry and a new N scan,
// and the switch shows the next view. The views bind their widgets' own.
void install_callbacks(WindowState& state);
