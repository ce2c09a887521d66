// The window's events: keys, presses, releases, motion, exposures, a new
// size and the close request, each offered to the widgets above the view in
// their order and then to the view.
#include "app/window_events.h"

#include <X11/Xutil.h>

#include "app/window_clipboard.h"
#include "app/window_scan.h"
#include "app/window_trash.h"
#include "app/window_views.h"
#include "platform/desktop.h"
#include "tessel/draw/retained.h"
#include "tslx.h"

void draw_all(WindowState& state) {
    XClearWindow(g_display, g_window);
    for (const WindowWidget& entry : state.widgets) entry.draw();
    WindowView& view = current_view(state);
    if (view.draw) view.draw(state, state.view.area);
    g_confirm_dialog->draw();
    XFlush(g_display);
    xf::retained_capture(g_display, g_window);
}

// One widget at a time has the keyboard focus. The widgets decide for
// themselves whether a press gives them focus; the one that gains it here
// (or keeps it by taking the press) takes it from every other, so that keys
// go only where the window shows the focus.
void keep_one_focus(WindowState& state, TslWidget* focused) {
    for (const WindowWidget& entry : state.widgets) {
        if (entry.press && entry.widget != focused) entry.widget->has_focus = false;
    }
    TslWidget* const view = current_view(state).widget;
    if (view != nullptr && view != focused) view->has_focus = false;
}

namespace {

// The spin button's typing counts once the focus leaves it: its value is
// what it shows, and a changed value scans as any other change does, unless
// the focus went to "Run", whose click is about to scan with it.
void leave_spin(TslWidget* focused) {
    if (!g_n_spin->commit_typing() || focused == g_run_button) return;
    if (g_n_spin->on_value_changed) g_n_spin->on_value_changed(g_n_spin->value);
}

// Tab and Shift+Tab, which no widget takes: entry, Top N, Run, the
// switch of views, the view.
bool route_focus_key(WindowState& state, KeySym keysym, unsigned modifiers) {
    const int direction = tsl_focus_direction(keysym, modifiers);
    if (direction == 0) return false;
    TslWidget* chain[] = {g_path_entry, g_n_spin, g_run_button, g_listing_button, current_view(state).widget};
    const size_t length = chain[4] != nullptr ? 5 : 4;
    const bool spin_had_focus = g_n_spin->has_focus;
    TslWidget* focused = tsl_focus_move(chain, length, direction);
    if (focused == nullptr) return false;
    keep_one_focus(state, focused);
    if (spin_had_focus && !g_n_spin->has_focus) leave_spin(focused);
    return true;
}

// Each returns whether a widget took the event, which asks for one redraw.
bool route_key(WindowState& state, XKeyEvent& key) {
    char text[32] = {};
    KeySym keysym = 0;
    const int length = TSLXLookupString(&key, text, sizeof text - 1, &keysym);
    text[length > 0 ? length : 0] = '\0';
    // A stopped scan gives the status line back and redraws.
    if (keysym == tsl_key::kEscape && stop_scan(state)) return false;
    if (route_clipboard_key(state, keysym, key)) return true;
    for (const WindowWidget& entry : state.widgets) {
        if (entry.key && entry.key(keysym, text, key.state)) return true;
    }
    if (trash_key(state, keysym, key.state)) return true;
    WindowView& view = current_view(state);
    if (view.key && view.key(state, keysym, text, key.state)) return true;
    return route_focus_key(state, keysym, key.state);
}

bool route_button_press(WindowState& state, const XButtonEvent& button) {
    const int x = button.x, y = button.y;
    const unsigned which = button.button;
    // A widget may take focus and still decline the press (the spin button
    // with a button it has no use for), so the focus is judged apart from
    // who took the press.
    TslWidget* focused = nullptr;
    bool taken = false;
    const bool spin_had_focus = g_n_spin->has_focus;
    const auto offer = [&](TslWidget* widget, const std::function<bool()>& press) {
        const bool had_focus = widget != nullptr && widget->has_focus;
        taken = press();
        if (widget != nullptr && widget->has_focus && (!had_focus || taken)) focused = widget;
        return taken;
    };
    const int clicks =
        state.clicks.press(x, y, which, static_cast<std::uint32_t>(button.time), tsl_desktop_double_click_ms());
    bool offered_to_all = true;
    for (const WindowWidget& entry : state.widgets) {
        if (!entry.press) continue;
        if (offer(entry.widget, [&] { return entry.press(x, y, which, clicks); })) {
            offered_to_all = false;
            break;
        }
    }
    WindowView& view = current_view(state);
    if (offered_to_all && view.press) offer(view.widget, [&] { return view.press(state, button); });
    if (focused != nullptr) keep_one_focus(state, focused);
    if (spin_had_focus && !g_n_spin->has_focus) leave_spin(focused);
    return taken || focused != nullptr;
}

bool route_button_release(WindowState& state, const XButtonEvent& button) {
    if (g_listing_button->pressed) return g_listing_button->on_button_release(button.x, button.y, button.button);
    if (g_run_button->pressed) {
        const bool taken = g_run_button->on_button_release(button.x, button.y, button.button);
        // A click taken back (released off the button) scans nothing, yet
        // the press may have committed a new N: the list then follows it.
        if (taken && state.scan.state != WindowScan::closing && scan_n_of(g_n_spin->value) != state.result.last.n)
            request_scan(state);
        return taken;
    }
    WindowView& view = current_view(state);
    if (view.release && view.release(state, button)) return true;
    if (button.button != Button1) return false;
    const bool was_dragging = g_path_entry->dragging || g_n_spin->dragging;
    g_path_entry->on_button_release(button.button);
    g_n_spin->on_button_release(button.button);
    return was_dragging;
}

bool route_motion(WindowState& state, const XMotionEvent& motion) {
    WindowView& view = current_view(state);
    if (view.motion && view.motion(state, motion)) return true;
    return g_path_entry->on_motion(motion.x) || g_n_spin->on_motion(motion.x);
}

// Two presses of the first button on the same item of the view within the
// system's double-click time activate it. The item is looked up before the
// press is routed; a press never scrolls the list, so it is the row the
// list selects. A press anywhere else starts the count afresh.
void watch_double_click(WindowState& state, const XButtonEvent& button) {
    if (button.button != Button1) return;
    WindowView& view = current_view(state);
    const int item = view.item_at ? view.item_at(state, button.x, button.y) : -1;
    if (state.view.double_click.press(item, static_cast<std::uint32_t>(button.time), tsl_desktop_double_click_ms()) &&
        view.activate)
        view.activate(state, item);
}

// A new size lays the widgets out anew; the retained copy is of the old one.
bool route_configure(WindowState& state, const XConfigureEvent& configure) {
    if (configure.width == state.size.width && configure.height == state.size.height) return false;
    lay_out(state, configure.width, configure.height);
    xf::retained_scene().valid = false;
    return true;
}

}  // namespace

void lay_out(WindowState& state, int width, int height) {
    state.size.width = width;
    state.size.height = height;
    const WindowLayout layout = window_layout(width, height);
    const auto place = [](TslWidget* widget, const LayoutBox& box) {
        widget->set_geometry(box.x, box.y, box.width, box.height);
    };
    place(g_dir_label, layout.dir_label);
    g_path_entry->set_geometry(layout.entry.x, layout.entry.y, layout.entry.width, layout.entry.height);
    place(g_n_label, layout.n_label);
    place(g_n_spin, layout.spin);
    place(g_run_button, layout.run);
    place(g_listing_button, layout.listing);
    g_table->set_geometry(layout.list.x, layout.list.y, layout.list.width, layout.list.height);
    g_table->keep_selection_visible();
    place(g_status_label, layout.status);
    g_confirm_dialog->set_geometry(0, 0, width, height);
    state.view.area = layout.list;
    for (WindowView& view : state.view.list) {
        if (view.place) view.place(state, layout.list);
    }
}

bool handle_event(WindowState& state, XEvent& event) {
    if (trash_dialog_event(state, event)) return true;
    switch (event.type) {
        case KeyPress: {
            const bool taken = route_key(state, event.xkey);
            offer_entry_selection(state, event.xkey.time);
            return taken;
        }
        case ButtonPress: {
            watch_double_click(state, event.xbutton);
            watch_middle_paste(state, event.xbutton);
            const bool taken = route_button_press(state, event.xbutton);
            offer_entry_selection(state, event.xbutton.time);
            return taken;
        }
        case ButtonRelease: {
            const bool taken = route_button_release(state, event.xbutton);
            offer_entry_selection(state, event.xbutton.time);
            return taken;
        }
        case MotionNotify: return route_motion(state, event.xmotion);
        case Expose: {
            const XExposeEvent& area = event.xexpose;
            return !xf::retained_present(g_display, g_window, area.x, area.y, area.width, area.height);
        }
        case VisibilityNotify: xf::retained_visibility(event.xvisibility); return false;
        case ConfigureNotify: return route_configure(state, event.xconfigure);
        case SelectionRequest:
        case SelectionClear:
        case SelectionNotify:
        case PropertyNotify: return route_selection(state, event);
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == state.wm_delete) state.scan.state = WindowScan::closing;
            return false;
        default: return false;
    }
}

void install_callbacks(WindowState& state) {
    g_run_button->on_click = [&state] { request_scan(state); };
    // A view that goes to what the entry names (the browse view, to a folder
    // of its tree) takes Return before any scan.
    g_path_entry->on_activate = [&state] {
        WindowView& view = current_view(state);
        if (view.go_to && view.go_to(state, g_path_entry->text)) return;
        request_scan(state);
    };
    g_n_spin->on_value_changed = [&state](double) {
        if (g_ready) request_scan(state);
    };
    g_listing_button->on_click = [&state] { show_next_view(state); };
}
