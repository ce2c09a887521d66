// What the desktop offers a tool beyond its window: the double-click time,
// and starting another program (the system's file manager, or one the user
// names) that runs beside the tool and is reaped when it ends, so no
// finished child is left behind. A library of its own, apart from the
// other platform services, so that heapscout-report links none of it.
// One implementation is linked: posix/desktop.cpp or win32/desktop.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The longest time between the two presses of a double click, in
// milliseconds: the system's setting where it has one, else 500.
std::uint32_t tsl_desktop_double_click_ms();

// Starts args[0] with args[1...] as its arguments, each handed over as one
// argument and never read by a shell. The program is looked up on the
// search path when it names no directory. Its standard input is empty and
// its standard output is kept out of the tool's own (which carries the
// reports); a watcher reaps it when it ends. Returns false with the reason
// in error when it cannot be started; child_id, when given, receives the
// started program's process id.
bool tsl_desktop_start(const std::vector<std::string>& args, std::string& error, int* child_id = nullptr);

// True when the program started with this id has ended and been reaped, so
// that the system holds nothing of it any more: on POSIX no zombie is left,
// on Windows no handle keeps the finished process. False while it runs or
// waits to be reaped.
bool tsl_desktop_child_reaped(int child_id);

// A scanned file's path as the system names it to another program: on
// Windows the whole path with backslashes (the walk joins names with "/"),
// its characters exactly those of the file's name, unpaired UTF-16 units
// included; on POSIX the path unchanged.
std::string tsl_desktop_file_path(const std::string& file);

// Opens the system's file manager on the folder holding `file`: on Windows
// explorer.exe with "/select," and the file, so the file is shown selected;
// on POSIX xdg-open with `folder`, which the caller derives from the file.
bool tsl_desktop_show_file(const std::string& file, const std::string& folder, std::string& error);

// Opens the system's file manager on `folder` itself: explorer.exe with
// its whole path on Windows, xdg-open on POSIX.
bool tsl_desktop_open_folder(const std::string& folder, std::string& error);

// This process's id, and the name of the machine it runs on (ASCII, empty
// when the system does not say): what a window tells the desktop about its
// owner.
unsigned long tsl_desktop_process_id();
std::string tsl_desktop_host_name();

// The value of an environment variable as UTF-8, empty when it is unset.
// (Windows keeps the environment in UTF-16; getenv would hand back the
// ANSI code page's rendering of it.)
std::string tsl_desktop_environment(const char* name);
