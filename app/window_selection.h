// The window's part in the X selections, the same code in both builds: it
// offers a copied text as the owner of CLIPBOARD and asks the owner of
// CLIPBOARD or PRIMARY for its text. On Windows the display layer carries
// CLIPBOARD over the Windows clipboard. Texts are UTF-8.
#pragma once

#include <X11/Xlib.h>

#include <string>

class WindowSelection {
public:
    // Interns the atoms by name: the Windows display layer knows no
    // predefined ones.
    void open(Display* display, Window window);

    // Owns CLIPBOARD with `text`; false when the window did not get it.
    bool copy(const std::string& text, Time time);
    // Asks the owner of `selection` (clipboard() or primary()) for its text;
    // the answer arrives later as a SelectionNotify that take() reads.
    void ask(Atom selection, Time time);

    // Handles a selection event: answers a request for the copied text,
    // drops it when another client takes CLIPBOARD, and reads an answer
    // to ask(). True when the event was one of these; `pasted` then holds
    // the text an answer brought, and `answered` whether one did.
    bool take(const XEvent& event, std::string& pasted, bool& answered);

    Atom clipboard() const { return clipboard_; }
    Atom primary() const { return primary_; }

private:
    void answer(const XSelectionRequestEvent& request);
    bool read_answer(const XSelectionEvent& notify, std::string& pasted);

    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, primary_ = 0, utf8_ = 0, string_ = 0, targets_ = 0, atom_ = 0, property_ = 0;
    std::string copied_;
    bool owning_ = false;
};
