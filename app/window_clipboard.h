// Copy and paste in the window: Ctrl+C and Ctrl+V, the middle button's paste
// of PRIMARY into the entry, and the selection events that carry them.
#pragma once

#include <X11/Xlib.h>

#include "app/window_state.h"

// Ctrl+C copies the entry's selected text while the entry has the focus and
// a selection, else the path of the view's selected item; Ctrl+V pastes into
// the entry wherever the focus is, and gives it the focus. True when taken.
bool route_clipboard_key(WindowState& state, KeySym keysym, const XKeyEvent& key);

// A new selection in the entry, made by the key or the press just handled,
// is offered as PRIMARY.
void offer_entry_selection(WindowState& state, Time time);

// The middle button pastes PRIMARY where it is pressed in the entry, once
// PRIMARY's owner has answered.
void watch_middle_paste(WindowState& state, const XButtonEvent& button);

// Requests for the text the window copied, its loss, and the answers to its
// own requests (a long one in pieces), which paste into the entry; a paste
// cut to the limit says so in the status line. True when a paste changed
// what the window shows.
bool route_selection(WindowState& state, const XEvent& event);
