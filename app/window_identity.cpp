#include "app/window_identity.h"

#include <X11/Xutil.h>

#include <cstring>
#include <string>

#include "platform/desktop.h"

namespace {

void set_property(Display* display, Window window, const char* name, const char* type, int format,
                  const void* data, std::size_t count) {
    XChangeProperty(display, window, XInternAtom(display, name, False), XInternAtom(display, type, False), format,
                    PropModeReplace, static_cast<const unsigned char*>(data), static_cast<int>(count));
}

}  // namespace

void window_identity_set(Display* display, Window window, const char* title) {
    char name[] = "heapscout";
    char window_class[] = "Heapscout";
    XClassHint hint;
    hint.res_name = name;
    hint.res_class = window_class;
    XSetClassHint(display, window, &hint);
    // WM_NAME is Latin-1 by the old conventions; what a desktop shows today
    // is _NET_WM_NAME, which is UTF-8.
    set_property(display, window, "_NET_WM_NAME", "UTF8_STRING", 8, title, std::strlen(title));
    set_property(display, window, "_NET_WM_ICON", "CARDINAL", 32, kWindowIcon, kWindowIconLength);
    // A process id means something only on the machine named beside it, so
    // without a name neither is set.
    const std::string host = tsl_desktop_host_name();
    if (host.empty()) return;
    set_property(display, window, "WM_CLIENT_MACHINE", "STRING", 8, host.data(), host.size());
    const unsigned long pid = tsl_desktop_process_id();
    set_property(display, window, "_NET_WM_PID", "CARDINAL", 32, &pid, 1);
}
