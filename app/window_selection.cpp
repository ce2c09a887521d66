// The window's part in the X selections; see window_selection.h.
#include "app/window_selection.h"

#include <algorithm>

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
    incr_ = XInternAtom(display, "INCR", False);
}

bool WindowSelection::copy(const std::string& text, Time time) {
    copied_ = text;
    XSetSelectionOwner(display_, clipboard_, window_, time);
    owning_ = XGetSelectionOwner(display_, clipboard_) == window_;
    return owning_;
}

void WindowSelection::offer_primary(const std::string& text, Time time) {
    primary_text_ = text;
    XSetSelectionOwner(display_, primary_, window_, time);
    // Whether it took is told by a SelectionClear, should another client
    // hold it already with a later time; asking the server each time would
    // cost a round trip on every selection.
    owning_primary_ = true;
}

void WindowSelection::ask(Atom selection, Time time) {
    // A transfer that never ended (its owner went away) gives way.
    receiving_ = false;
    XConvertSelection(display_, selection, utf8_, property_, window_, time);
}

// Every requestor is answered, the root too: on Windows that is the display
// layer putting the text on the Windows clipboard.
void WindowSelection::answer(const XSelectionRequestEvent& request) {
    // A client of the old conventions names no property: the target is then
    // the property to write.
    Atom property = request.property != 0 ? request.property : request.target;
    const std::string* text = request.selection == clipboard_ && owning_           ? &copied_
                              : request.selection == primary_ && owning_primary_ ? &primary_text_
                                                                                   : nullptr;
    if (text == nullptr) {
        property = 0;
    } else if (request.target == targets_) {
        const Atom offered[] = {targets_, utf8_, string_};
        XChangeProperty(display_, request.requestor, property, atom_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
    } else if (request.target == utf8_ || request.target == string_) {
        XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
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

bool WindowSelection::read_property(Atom& type, int& format, std::string& text, std::size_t& offered) {
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Lengths count 32-bit units: one more than the room left tells a
    // longer text from one that fits.
    const std::size_t room = text.size() < kPasteLimit ? kPasteLimit - text.size() : 0;
    const long units = static_cast<long>(room / 4 + 1);
    const int read = XGetWindowProperty(display_, window_, property_, 0, units, False, AnyPropertyType, &type, &format,
                                        &items, &after, &data);
    if (read != Success || data == nullptr) return false;
    const std::size_t bytes = format == 8 ? items : 0;
    offered += bytes + after;
    text.append(reinterpret_cast<const char*>(data), std::min(bytes, room));
    XFree(data);
    // Deleting it tells the owner of an INCR transfer to send the next piece.
    XDeleteProperty(display_, window_, property_);
    return true;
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
    std::string text;
    std::size_t offered = 0;
    if (!read_property(type, format, text, offered)) return false;
    if (type == incr_) {
        // The text comes in pieces, each a new value of the property.
        receiving_ = true;
        receiving_type_ = 0;
        received_.clear();
        offered_ = 0;
        XFlush(display_);
        return false;
    }
    if (format != 8 || (type != utf8_ && type != string_)) return false;
    cut_from_ = offered > text.size() ? offered : 0;
    pasted = std::move(text);
    return true;
}

// A piece of an INCR transfer; the empty one ends it.
bool WindowSelection::read_piece(const XPropertyEvent& event, std::string& pasted) {
    if (!receiving_ || event.window != window_ || event.atom != property_ || event.state != PropertyNewValue)
        return false;
    Atom type = 0;
    int format = 0;
    const std::size_t before = offered_;
    if (!read_property(type, format, received_, offered_)) return false;
    XFlush(display_);
    if (offered_ != before) {
        if (format != 8) receiving_ = false;  // not text: dropped, as a whole answer would be
        receiving_type_ = type;
        return false;
    }
    receiving_ = false;
    if (receiving_type_ != utf8_ && receiving_type_ != string_) return false;
    cut_from_ = offered_ > received_.size() ? offered_ : 0;
    pasted = std::move(received_);
    received_.clear();
    return true;
}

bool WindowSelection::take(const XEvent& event, std::string& pasted, bool& answered) {
    answered = false;
    switch (event.type) {
        case SelectionRequest: answer(event.xselectionrequest); return true;
        case SelectionClear:
            if (event.xselectionclear.selection == clipboard_) owning_ = false;
            if (event.xselectionclear.selection == primary_) owning_primary_ = false;
            return true;
        case SelectionNotify:
            answered = read_answer(event.xselection, pasted);
            return true;
        case PropertyNotify:
            answered = read_piece(event.xproperty, pasted);
            return true;
        default: return false;
    }
}
