// Freeing the space of the entry a view has selected: Delete moves it to
// the trash, Shift+Delete deletes it for good, each once the confirmation
// dialog has asked and been answered; a window started with --read-only
// offers neither. Afterwards the entry leaves the last result without a
// new scan (its size leaves every folder above it and the totals), the
// status line says what was freed, and a CSV log that is on gets an event
// row. Where the entry is no longer what the scan saw, nothing is touched:
// the status line says why, and its folder is scanned again as F5 would.
#pragma once

#include <X11/Xlib.h>

#include "app/window_state.h"

// Delete or Shift+Delete while the view's widget has the focus: asks about
// the selected entry (a scan that runs is stopped first). False for any
// other key, when the view has no entry selected, and with --read-only.
bool trash_key(WindowState& state, KeySym keysym, unsigned modifiers);

// A removal confirmed while the scan that Delete stopped was still ending
// is carried out once the scan has ended, from the event loop; true when
// one was (the window is then to be redrawn).
bool trash_after_scan(WindowState& state);

// While the dialog is up it takes every key, press, release and motion:
// true then, and the event goes no further (the window is to be redrawn).
bool trash_dialog_event(WindowState& state, XEvent& event);
