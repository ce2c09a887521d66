// TConfirmDialog: a question asked inside the window before something that
// cannot be taken back lightly: a card centred in the widget's rectangle
// (usually the whole window) with a title, lines of message and two
// buttons, the action's and "Cancel".
//
// While it is shown (`visible`) it is modal: the application offers it
// every key and every click first, and it consumes them all, so nothing
// else in the window takes input. Return presses the focused button, which
// is the action's or, for an action that cannot be undone, "Cancel" until
// Tab, Shift+Tab or an arrow key moves the focus to the other button;
// Escape cancels. A click on a button presses it when released over it.
// Either answer hides the dialog before its callback runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tessel/widgets/button.h"
#include "tessel/widgets/widget.h"

class TConfirmDialog : public TslWidget {
public:
    enum Choice : int { kCancel = 0, kConfirm = 1 };

    std::string title;
    std::vector<std::string> lines;  // drawn one to a line, shortened in the middle when too wide
    int focused = kConfirm;          // the button Return presses
    Srgb card_color;                 // theme surface, else (246,246,246)
    Srgb border_color;               // theme border, else (120,120,120)
    Srgb text_color;                 // theme foreground, else (20,20,20)
    Srgb muted_color;                // theme muted, else (90,90,90): the message lines
    std::function<void()> on_confirm;
    std::function<void()> on_cancel;

    // The two buttons, placed by layout(); their captions are the
    // application's to set ("Move to trash", "Delete"; "Cancel").
    GtkButton confirm_button;
    GtkButton cancel_button;

    TConfirmDialog(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y, int width,
                   int height);

    // Shows the question with the focus on the given button.
    void show(std::string title, std::vector<std::string> lines, std::string confirm_text, Choice focus);
    // Hides it without an answer: no callback runs.
    void hide();

    void draw();
    bool on_key(KeySym keysym, const char* key_text);
    bool on_button_press(int px, int py, unsigned button);
    bool on_button_release(int px, int py, unsigned button);
    // Motion is taken too, while shown.
    bool on_motion(int px, int py);

    // Where the card and its parts lie for the current text and rectangle,
    // in window coordinates; the buttons are placed by it as well.
    struct Layout {
        int left = 0, top = 0, right = 0, bottom = 0;
        int title_top = 0;  // top of the title's line
        int lines_top = 0;  // top of the first message line
        int line_height = 0;
        int text_left = 0, text_right = 0;
    };
    Layout layout();

private:
    void answer(Choice choice);
    void focus(int choice);
};
