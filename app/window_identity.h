// How the desktop knows the window: its class, by which a taskbar groups it
// and finds its desktop entry (StartupWMClass=Heapscout); its title in
// UTF-8; its icon; and the process and machine it runs on. The same calls in
// both builds: the Windows display layer keeps them as window properties,
// while the exe's own icon resource gives the Windows window its icon.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

// The icon as _NET_WM_ICON takes it: for each size its width, its height and
// one 0xAARRGGBB word a pixel, row by row (window_icon.cpp, generated).
extern const unsigned long kWindowIcon[];
extern const std::size_t kWindowIconLength;

// WM_CLASS ("heapscout", "Heapscout"), _NET_WM_NAME, _NET_WM_ICON, and
// WM_CLIENT_MACHINE with _NET_WM_PID, set before the window is mapped.
void window_identity_set(Display* display, Window window, const char* title);
