// The window's part in the X selections, the same code in both builds: it
// offers a copied text as the owner of CLIPBOARD, the entry's selected text
// as the owner of PRIMARY, and asks the owner of CLIPBOARD or PRIMARY for
// its text, taking a large one in pieces as the owner sends it (INCR), up to
// kPasteLimit bytes. On Windows the display layer carries CLIPBOARD over the
// Windows clipboard and answers at once. Texts are UTF-8. The window selects
// PropertyChangeMask, by which the pieces of an INCR transfer arrive.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>

class WindowSelection {
public:
    // The most a paste takes; the rest of a longer text is read and dropped.
    static constexpr std::size_t kPasteLimit = 4u << 20;

    // Interns the atoms by name: the Windows display layer knows no
    // predefined ones.
    void open(Display* display, Window window);

    // Owns CLIPBOARD with `text`; false when the window did not get it.
    bool copy(const std::string& text, Time time);
    // Owns PRIMARY with `text`, the text just selected, as X programs offer
    // every selection they make to a middle click elsewhere.
    void offer_primary(const std::string& text, Time time);
    // What PRIMARY offers while the window owns it, else empty.
    const std::string& offered_primary() const { return owning_primary_ ? primary_text_ : kNothing; }
    // Asks the owner of `selection` (clipboard() or primary()) for its text;
    // the answer arrives later as a SelectionNotify that take() reads.
    void ask(Atom selection, Time time);

    // Handles a selection event: answers a request for the copied text,
    // drops it when another client takes CLIPBOARD, and reads an answer
    // to ask(), or a piece of one that comes in pieces. True when the event
    // was one of these; `pasted` then holds the text an answer brought, and
    // `answered` whether a whole one did.
    bool take(const XEvent& event, std::string& pasted, bool& answered);
    // The size of the text the last answer offered, when it was longer than
    // kPasteLimit and cut to it; 0 when it came whole.
    std::size_t last_cut_from() const { return cut_from_; }

    Atom clipboard() const { return clipboard_; }
    Atom primary() const { return primary_; }

private:
    void answer(const XSelectionRequestEvent& request);
    bool read_answer(const XSelectionEvent& notify, std::string& pasted);
    bool read_piece(const XPropertyEvent& event, std::string& pasted);
    // Reads and deletes the paste property: up to the limit into `text`
    // (appended), the whole size counted in `offered`.
    bool read_property(Atom& type, int& format, std::string& text, std::size_t& offered);

    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, primary_ = 0, utf8_ = 0, string_ = 0, targets_ = 0, atom_ = 0, property_ = 0, incr_ = 0;
    std::string copied_;
    bool owning_ = false;
    std::string primary_text_;
    bool owning_primary_ = false;
    static inline const std::string kNothing;
    // An INCR transfer under way: the text so far and the size offered.
    bool receiving_ = false;
    Atom receiving_type_ = 0;
    std::string received_;
    std::size_t offered_ = 0;
    std::size_t cut_from_ = 0;
};
