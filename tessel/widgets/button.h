// GtkButton: a push button with a caption. A primary press inside arms it, a
// primary release anywhere disarms it, and the click fires only when the
// release lands inside.
#pragma once

#include <functional>

#include "tessel/widgets/widget.h"

class GtkButton : public TslWidget {
public:
    bool pressed = false;
    bool outlined = false;
    int response_id = 0;
    Srgb insensitive_color = {140, 140, 140};
    std::function<void()> on_click;
    bool responded = false;
    int response = 0;

    GtkButton(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y,
              int width, int height);

    void draw();
    bool on_button_press(int px, int py, unsigned button);
    bool on_button_release(int px, int py, unsigned button);
    // The keyboard's click: Return, keypad Enter or Space while the button
    // has focus completes a click as a release inside does. Every other key
    // (Tab among them) is declined.
    bool on_key(KeySym keysym, const char* key_text);

private:
    // What a completed click does: the response, then on_click.
    void click();
};
