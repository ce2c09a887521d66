// The window's part in the X selections; see window_selection.h.
#include "app/window_selection.h"

void WindowSelection::open(Display* display, Window window) {
    display_ = display;
    window_ = window;
    clipboard_ = XInternAtom(display, "CLIPBOARD", False);
    primary_ = XInternAtom(display, "PRIMARY", False);
    utf8_ = XInternAtom(display, "UTF8_STRING", False);
    string_ = XInternAtom(display, "STRING", False);
    targets_ = XInternAtom(display, "TARGETS", False);
    atom_ = XInternAtom(display, "ATOM", False);
    property_ = XInternAtom(display, "HEAPSCOUT_PASTE", False);
}

bool WindowSelection::copy(const std::string& text, Time time) {
    copied_ = text;
    XSetSelectionOwner(display_, clipboard_, window_, time);
    owning_ = XGetSelectionOwner(display_, clipboard_) == window_;
    return owning_;
}

void WindowSelection::ask(Atom selection, Time time) {
    XConvertSelection(display_, selection, utf8_, property_, window_, time);
}

// Every requestor is answered, the root too: on Windows that is the display
// layer putting the text on the Windows clipboard.
void WindowSelection::answer(const XSelectionRequestEvent& request) {
    // A client of the old conventions names no property: the target is then
    // the property to write.
    Atom property = request.property != 0 ? request.property : request.target;
    if (!owning_ || request.selection != clipboard_) {
        property = 0;
    } else if (request.target == targets_) {
        const Atom offered[] = {targets_, utf8_, string_};
        XChangeProperty(display_, request.requestor, property, atom_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
    } else if (request.target == utf8_ || request.target == string_) {
        XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(copied_.data()), static_cast<int>(copied_.size()));
    } else {
        property = 0;  // a form the text is not offered in
    }
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.display = display_;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.property = property;
    notify.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, 0, &notify);
    XFlush(display_);
}

bool WindowSelection::read_answer(const XSelectionEvent& notify, std::string& pasted) {
    if (notify.property == 0) {
        // An owner that has no UTF-8 may still have Latin-1 text.
        if (notify.target == utf8_)
            XConvertSelection(display_, notify.selection, string_, property_, window_, notify.time);
        return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A path fits easily; 64 KiB (in 32-bit units) is far more than any.
    const int read = XGetWindowProperty(display_, window_, notify.property, 0, 16384, True, AnyPropertyType, &type, &format,
                                        &items, &after, &data);
    if (read != Success || data == nullptr) return false;
    const bool text = format == 8 && (type == utf8_ || type == string_);
    if (text) pasted.assign(reinterpret_cast<const char*>(data), items);
    XFree(data);
    return text;
}

bool WindowSelection::take(const XEvent& event, std::string& pasted, bool& answered) {
    answered = false;
    switch (event.type) {
        case SelectionRequest: answer(event.xselectionrequest); return true;
        case SelectionClear:
            if (event.xselectionclear.selection == clipboard_) owning_ = false;
            return true;
        case SelectionNotify:
            answered = read_answer(event.xselection, pasted);
            return true;
        default: return false;
    }
}
