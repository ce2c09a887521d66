// Copy and paste in the window; the X selections themselves are
// window_selection.cpp's.
#include "app/window_clipboard.h"

#include <string>

#include "app/window_events.h"

// Moves text between the path entry, the current view and the X selections. Ctrl+C takes the
// focused entry's selected text first, else the view's selected path. Pasting has two halves:
// Ctrl+V or a middle click only asks for a selection and records in paste_at_point where the text
// belongs, and route_selection inserts it when a later event brings the answer.
bool route_clipboard_key(WindowState& state, KeySym keysym, const XKeyEvent& key) {
    if ((key.state & ControlMask) == 0) return false;
    WindowState::Clipboard& clipboard = state.clipboard;
    if (keysym == 'c' || keysym == 'C') {
        const std::string from_entry = g_path_entry->has_focus ? g_path_entry->selected_text() : std::string();
        if (!from_entry.empty()) return clipboard.selection.copy(from_entry, key.time);
        const WindowView& view = current_view(state);
        const std::string path = view.selected_path ? view.selected_path(state) : std::string();
        // An empty path leaves the earlier copy in place and the key unhandled.
        if (path.empty()) return false;
        clipboard.selection.copy(path, key.time);
        return true;
    }
    if (keysym == 'v' || keysym == 'V') {
        // Clears the mark of a middle click still unanswered, or this paste would land at that
        // click's point.
        clipboard.paste_at_point = false;
        clipboard.selection.ask(clipboard.selection.clipboard(), key.time);
        return true;
    }
    return false;
}

void offer_entry_selection(WindowState& state, Time time) {
    WindowSelection& selection = state.clipboard.selection;
    const std::string selected = g_path_entry->selected_text();
    // An emptied selection withdraws nothing, and unchanged text is not offered again.
    if (!selected.empty() && selected != selection.offered_primary()) selection.offer_primary(selected, time);
}

void watch_middle_paste(WindowState& state, const XButtonEvent& button) {
    if (button.button != Button2 || !g_path_entry->visible || !g_path_entry->contains(button.x, button.y)) return;
    WindowState::Clipboard& clipboard = state.clipboard;
    clipboard.paste_at_point = true;
    clipboard.paste_x = button.x;
    clipboard.paste_y = button.y;
    clipboard.selection.ask(clipboard.selection.primary(), button.time);
}

bool route_selection(WindowState& state, const XEvent& event) {
    WindowState::Clipboard& clipboard = state.clipboard;
    std::string pasted;
    bool answered = false;
    if (!clipboard.selection.take(event, pasted, answered) || !answered) return false;
    // Read and cleared before pasting, so that one click's point serves one answer, even when the
    // entry stays unchanged.
    const bool at_point = clipboard.paste_at_point;
    clipboard.paste_at_point = false;
    const bool changed = at_point ? g_path_entry->paste_at(clipboard.paste_x, clipboard.paste_y, pasted)
                                  : g_path_entry->paste(pasted);
    if (!changed) return false;
    if (clipboard.selection.last_cut_from() > 0) {
        g_status_label->text = "pasted the first " + human(static_cast<int64_t>(pasted.size())) + " of " +
                               human(static_cast<int64_t>(clipboard.selection.last_cut_from()));
        // Offsets into the old status text would not fit the new one.
        g_status_label->sel_start = g_status_label->sel_end = -1;
    }
    if (!g_path_entry->has_focus) {
        g_path_entry->has_focus = true;
        keep_one_focus(state, g_path_entry);
    }
    return true;
}
