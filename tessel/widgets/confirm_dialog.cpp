/*
 * Runs a modal question card: show() fills in the text and focus, draw() paints it, and a key or a
 * completed click ends in answer(), which hides the card and calls the application. The geometry
 * is not stored as such; layout() works it out afresh from the current text and rectangle and
 * moves the two buttons as it does so. Drawing and both mouse handlers therefore call it before
 * they use the buttons. Input handlers return false while the dialog is hidden and true for
 * everything while it is shown.
 */
#include "tessel/widgets/confirm_dialog.h"

#include <algorithm>

#include "tessel/draw/shapes.h"
#include "tslx.h"

namespace {

// The card's measures, in pixels.
const int kPadding = 16;
const int kGap = 10;
const int kButtonHeight = 28;
const int kButtonGap = 12;
const int kMinimumWidth = 360;
const int kMargin = 20;  // between the card and the rectangle's edge, where there is room

}  // namespace

TConfirmDialog::TConfirmDialog(Display* display_, int screen_, Window window_, GC gc_, SStyle_Manager* styles_, int x_,
                               int y_, int width, int height)
    : TslWidget(display_, screen_, window_, gc_, styles_, x_, y_, width, height, "TConfirmDialog", ""),
      card_color(tsl_theme_color(TslThemeRole::surface, Srgb{246, 246, 246})),
      border_color(tsl_theme_color(TslThemeRole::border, Srgb{120, 120, 120})),
      text_color(tsl_theme_color(TslThemeRole::foreground, Srgb{20, 20, 20})),
      muted_color(tsl_theme_color(TslThemeRole::muted, Srgb{90, 90, 90})),
      confirm_button(display_, screen_, window_, gc_, styles_, 0, 0, 0, 0),
      cancel_button(display_, screen_, window_, gc_, styles_, 0, 0, 0, 0) {
    // Hidden until show() is called. The buttons start with no size and get their place from the
    // first layout().
    visible = false;
    confirm_button.text = "OK";
    cancel_button.text = "Cancel";
}

// Replaces the text and the action's caption but leaves the cancel caption and both callbacks as
// they are, so those carry over from one showing to the next.
void TConfirmDialog::show(std::string title_, std::vector<std::string> lines_, std::string confirm_text,
                          Choice focus_on) {
    title = std::move(title_);
    lines = std::move(lines_);
    confirm_button.text = std::move(confirm_text);
    // Clears a press left from an earlier showing, which a later release could otherwise complete
    // as a click.
    confirm_button.pressed = false;
    cancel_button.pressed = false;
    visible = true;
    focus(focus_on);
}

void TConfirmDialog::hide() {
    visible = false;
    confirm_button.pressed = false;
    cancel_button.pressed = false;
}

void TConfirmDialog::focus(int choice) {
    // Anything but kCancel becomes kConfirm, and the has_focus flags below are set from the
    // result, so exactly one button has the focus.
    focused = choice == kCancel ? kCancel : kConfirm;
    confirm_button.has_focus = focused == kConfirm;
    cancel_button.has_focus = focused == kCancel;
}

void TConfirmDialog::answer(Choice choice) {
    // Hiding comes first so that a callback may call show() for a follow-up question without
    // having it hidden again on return. With no callback set, the dialog just closes.
    hide();
    const std::function<void()>& callback = choice == kConfirm ? on_confirm : on_cancel;
    if (callback) callback();
}

TConfirmDialog::Layout TConfirmDialog::layout() {
    const SStyle style = resolve_style();
    Layout l;
    l.line_height = style.font ? style.font->ascent + style.font->descent + 4 : 16;
    int widest = tsl_text_width(style, title);
    // Measures each line as draw() shows it, with control characters replaced by marks, so the
    // card is sized for the visible text.
    for (const std::string& line : lines) widest = std::max(widest, tsl_text_width(style, tsl_visible_controls(line)));
    // Both buttons share the width of the longer caption plus its insets, and are never narrower
    // than 90.
    const int button_width = [&] {
        int w = std::max(tsl_text_width(style, confirm_button.text), tsl_text_width(style, cancel_button.text));
        return std::max(90, w + 2 * tsl_text_inset(style) + 12);
    }();
    const int room = std::max(0, width() - 2 * kMargin);
    // The widest of three needs wins. With text 400 wide and buttons of 90, these are 360, 432 and
    // 224, so 432 is wanted. A widget 500 wide has room for 460 and grants it; one 300 wide cuts
    // the card to 260, and draw() shortens the text to fit.
    const int wanted = std::max({kMinimumWidth, widest + 2 * kPadding, 2 * button_width + kButtonGap + 2 * kPadding});
    const int card_width = std::min(room, wanted);
    const int count = static_cast<int>(lines.size());
    // With no font the line height is 16, so two message lines give 16 + 16 + 10 + 32 + 10 + 28 +
    // 16 = 128.
    const int card_height = kPadding + l.line_height + kGap + count * l.line_height + kGap + kButtonHeight + kPadding;
    l.left = x + (width() - card_width) / 2;
    // A card taller than the widget starts at its top edge, so the title stays in view and the
    // excess runs out at the bottom.
    l.top = y + std::max(0, (height() - card_height) / 2);
    l.right = l.left + card_width;
    l.bottom = l.top + card_height;
    l.title_top = l.top + kPadding;
    l.lines_top = l.title_top + l.line_height + kGap;
    l.text_left = l.left + kPadding;
    l.text_right = l.right - kPadding;
    // "Cancel" on the right, the action beside it, as the desktops place them.
    const int button_top = l.bottom - kPadding - kButtonHeight;
    cancel_button.set_geometry(l.right - kPadding - button_width, button_top, button_width, kButtonHeight);
    confirm_button.set_geometry(cancel_button.x - kButtonGap - button_width, button_top, button_width, kButtonHeight);
    return l;
}

void TConfirmDialog::draw() {
    if (!visible) return;
    const Layout l = layout();
    SStyle style = resolve_style();
    // The card colours go into a copy, leaving `style` unchanged for measuring and shortening the
    // text.
    SStyle card = style;
    tsl_widget_set_color(*this, card, TslStyleSlot::background, card_color);
    tsl_widget_set_color(*this, card, TslStyleSlot::border, border_color);
    xf::fill_rounded_rect(display, window, gc, card, l.left, l.top, l.right, l.bottom);
    xf::draw_rounded_outline(display, window, gc, card, l.left, l.top, l.right, l.bottom);

    if (style.font) {
        XSetFont(display, gc, style.font->fid);
        const int room = l.text_right - l.text_left;
        const int ascent = style.font->ascent;
        const std::string shown_title = xf::fit_text(style, title, room);
        XSetForeground(display, gc, tsl_widget_pixel(*this, text_color));
        TSLXDrawString(display, window, gc, l.text_left, l.title_top + ascent, shown_title.data(),
                       static_cast<int>(shown_title.size()));
        XSetForeground(display, gc, tsl_widget_pixel(*this, muted_color));
        for (size_t i = 0; i < lines.size(); ++i) {
            // A path keeps its start and its end; a control character that
            // would reorder what follows shows as a mark.
            const std::string line = xf::shorten_middle(style, tsl_visible_controls(lines[i]), room, "...", "/\\");
            const int top = l.lines_top + static_cast<int>(i) * l.line_height;
            TSLXDrawString(display, window, gc, l.text_left, top + ascent, line.data(), static_cast<int>(line.size()));
        }
    }
    confirm_button.draw();
    cancel_button.draw();
    XFlush(display);
}

bool TConfirmDialog::on_key(KeySym keysym, const char* /*key_text*/) {
    if (!visible) return false;
    switch (keysym) {
        case tsl_key::kEscape: answer(kCancel); break;
        case tsl_key::kReturn:
        case tsl_key::kKeypadEnter:
        // Tests for kConfirm, so any other value written to the public `focused` field answers as
        // a cancel.
        case tsl_key::kSpace: answer(focused == kConfirm ? kConfirm : kCancel); break;
        // With only two buttons, forward and backward are the same move, so all these keys swap
        // the focus.
        case tsl_key::kTab:
        case tsl_key::kLeftTab:
        case tsl_key::kLeft:
        case tsl_key::kRight:
        case tsl_key::kUp:
        case tsl_key::kDown: focus(focused == kConfirm ? kCancel : kConfirm); break;
        default: break;  // taken all the same: nothing behind the dialog may act
    }
    return true;
}

bool TConfirmDialog::on_button_press(int px, int py, unsigned button) {
    if (!visible) return false;
    // Called for its effect on the buttons: the hit tests below need them placed for the current
    // text and rectangle.
    layout();
    if (confirm_button.on_button_press(px, py, button)) {
        // The focus moves on the press already and stays there even if the release lands elsewhere
        // and no click follows.
        focus(kConfirm);
    } else if (cancel_button.on_button_press(px, py, button)) {
        focus(kCancel);
    }
    return true;
}

bool TConfirmDialog::on_button_release(int px, int py, unsigned button) {
    if (!visible) return false;
    layout();
    bool confirmed = false;
    bool cancelled = false;
    // The temporary handlers only note which button clicked, and they replace any on_click set on
    // these buttons. They capture locals by reference, so they are removed before the function
    // goes on.
    confirm_button.on_click = [&] { confirmed = true; };
    cancel_button.on_click = [&] { cancelled = true; };
    confirm_button.on_button_release(px, py, button);
    // Both buttons see the release, so whichever was armed is disarmed even when the pointer has
    // left it.
    cancel_button.on_button_release(px, py, button);
    confirm_button.on_click = nullptr;
    cancel_button.on_click = nullptr;
    // Answering waits until both buttons are finished, because the application's callback may show
    // the dialog again and change their state.
    if (confirmed) answer(kConfirm);
    if (cancelled) answer(kCancel);
    return true;
}

bool TConfirmDialog::on_motion(int /*px*/, int /*py*/) { return visible; }
