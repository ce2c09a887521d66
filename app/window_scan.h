// The window's scans: one at a time on the main thread, inside an event
// callback, with the window kept alive meanwhile; a request or Escape during
// a scan stops it.
#pragma once

#include "app/window_state.h"

// One complete scan of the entry's directory keeping the spin button's N
// largest files; fills the view and the status line and prints the report.
// It never redraws: the caller does. The view keeps the order the user
// chose; the report is always in ranking order. A scan that was stopped
// changes nothing, prints nothing and gives the status line back.
void run_scan(WindowState& state);

// Reads the saved scan of state.scan.import_file (--import) for N, in place
// of a walk, into the last result: its rankings, its tree for the browse and
// map views and its types, and the time it was saved. False, with "FILE:
// line L, column C: REASON" or "cannot read FILE: REASON" in *error and the
// last result as it was, when the file cannot be read or is broken anywhere.
bool load_saved_scan(WindowState& state, int n, std::string* error);

// Reads the saved scan of state.compare.file (--compare) as the older side
// of the comparison; false with the error as load_saved_scan gives it.
bool load_compared_scan(WindowState& state, std::string* error);

// A click on "Run", Return in the entry and every change of N scan again.
// During a scan they stop it instead, and the scan that ends it scans anew
// with what the window holds then: however many requests came meanwhile,
// one scan follows them. Then one redraw.
void request_scan(WindowState& state);

// Escape during a scan stops it. True when a scan was running, so that the
// key goes no further.
bool stop_scan(WindowState& state);

// F5 in the browse view: folder of the last result's tree walked again,
// alone, with the window kept alive as during a scan, and its ancestors'
// totals corrected; the rankings follow the tree. Prints nothing and never
// redraws. False, with the reason in the status line, when it could not be
// done or was stopped (the tree is then unchanged).
bool refresh_folder(WindowState& state, ScanFolderId folder);
