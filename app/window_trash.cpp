// The window's trash: the question, the removal through the platform's
// trash service, and the last result told of it.
#include "app/window_trash.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <mutex>

#include "app/window_scan.h"
#include "app/window_views.h"
#include "scan/size_tree.h"
#include "tessel/harness/csv_logger.h"
#include "tslx.h"

namespace {

void set_status(const std::string& text) {
    g_status_label->text = text;
    g_status_label->sel_start = -1;
    g_status_label->sel_end = -1;
}

// What the last result knows of the entry at path: its size, what it holds
// and what the scan saw of it. False, with the reason, when it cannot be
// removed from the window.
bool target_of(const WindowState& state, const std::string& path, TrashTarget* target, TslEntryIdentity* identity,
               std::string* why) {
    const ScanSizeTree* tree = state.result.last.tree.get();
    std::string file;
    const ScanFolderId id = tree != nullptr ? tree->locate(path, &file) : kNoFolder;
    if (id == kNoFolder) {
        *why = "cannot remove " + path + ": the scan did not keep it";
        return false;
    }
    *target = TrashTarget{};
    *identity = TslEntryIdentity{};
    target->path = tsl_trash_full_path(path);
    if (file.empty()) {
        if (id == tree->root()) {
            *why = "cannot remove " + path + " from its own scan: scan the folder that holds it";
            return false;
        }
        const ScanFolder& folder = tree->folder(id);
        target->size = tree->measure(folder);
        target->files = folder.files;
        target->folder = !folder.link;
        target->link = folder.link;
        identity->kind = folder.link ? TslEntryKind::link : TslEntryKind::directory;
        // Of a link the scan saw the folder it leads to; only its kind is checked.
        identity->device = folder.device;
        identity->inode = folder.link ? 0 : folder.inode;
    } else {
        bool found = false;
        for (const ScanTreeEntry& entry : tree->files(id)) {
            if (entry.kind != ScanTreeEntry::Kind::file || entry.name != file) continue;
            target->size = tree->measure(entry);
            target->files = 1;
            target->link = entry.link;
            identity->kind = entry.link ? TslEntryKind::link : TslEntryKind::file;
            identity->device = entry.device;
            identity->inode = entry.link ? 0 : entry.inode;
            identity->size = entry.size;
            identity->mtime = entry.mtime;
            found = true;
        }
        if (!found) {
            *why = "cannot remove " + path + ": the scan did not keep it";
            return false;
        }
    }
    // The space a link frees is its own, not its target's.
    TslEntryIdentity now;
    if (target->link && tsl_entry_identity(path, &now)) target->size = now.size;
    return true;
}

void log_event(const char* event) {
    std::lock_guard<std::mutex> lock(g_log_mu);
    g_logger.log(tsl_log_values(), event);
}

// The view shown again from the changed result, its selection kept where
// it was as far as the rows reach.
void show_changed_result(WindowState& state) {
    const ScanResult& last = state.result.last;
    g_top = last.ranked;
    g_total_files = last.total_files;
    g_total_bytes = last.total_bytes;
    const int selected = g_table->selected;
    const int top_row = g_table->top_row;
    show_view(state);
    const int rows = static_cast<int>(g_table->rows.size());
    g_table->selected = std::max(0, std::min(selected, rows - 1));
    g_table->scroll_to(top_row);
    g_table->keep_selection_visible();
}

// The folder that holds the entry at path scanned again, as F5 does.
void refresh_around(WindowState& state, const std::string& path) {
    const ScanSizeTree* tree = state.result.last.tree.get();
    if (tree == nullptr) return;
    std::string file;
    ScanFolderId id = tree->locate(path, &file);
    if (id == kNoFolder) return;
    if (file.empty() && id != tree->root()) id = tree->folder(id).parent;
    std::string error;
    ScanOptions options = state.scan.options;
    options.progress = nullptr;
    if (scan_refresh_folder(state.result.last, id, options, &error)) show_changed_result(state);
}

void ask(WindowState& state, bool for_good, const std::string& no_trash);

// The answer was yes: the entry goes, or the status line says why not.
void act(WindowState& state) {
    WindowState::Trash& trash = state.trash;
    const TslRemoveResult result = trash.for_good ? tsl_delete_for_good(trash.scan_path, trash.identity)
                                                  : tsl_trash_move(trash.scan_path, trash.identity, trash.options);
    switch (result.status) {
        case TslRemoveStatus::done:
            scan_forget_path(state.result.last, trash.scan_path);
            show_changed_result(state);
            set_status(trash_done_status(trash.target, trash.for_good));
            log_event(trash.for_good ? "delete" : "trash");
            return;
        case TslRemoveStatus::no_trash:
            // Nothing was touched; deleting for good is what is left to offer.
            ask(state, true, result.error);
            return;
        case TslRemoveStatus::refused:
        case TslRemoveStatus::failed:
            // Part of a folder may be gone, or the entry is another now:
            // its folder is read again, so the window shows what is there.
            refresh_around(state, trash.scan_path);
            set_status(result.error);
            return;
    }
}

// The dialog about the entry of state.trash.target.
void ask(WindowState& state, bool for_good, const std::string& no_trash) {
    WindowState::Trash& trash = state.trash;
    trash.for_good = for_good;
    const TrashQuestion question = trash_question(trash.target, for_good, no_trash);
    // The answer can come while the stopped scan still ends (its progress
    // hook hands on the queued events): the result is changed only after.
    g_confirm_dialog->on_confirm = [&state] {
        if (state.scan.state == WindowScan::idle)
            act(state);
        else
            state.trash.confirmed = true;
    };
    g_confirm_dialog->on_cancel = nullptr;
    g_confirm_dialog->show(question.title, question.lines, question.confirm,
                           question.cancel_first ? TConfirmDialog::kCancel : TConfirmDialog::kConfirm);
}

}  // namespace

bool trash_key(WindowState& state, KeySym keysym, unsigned modifiers) {
    if (keysym != tsl_key::kDelete || (state.trash.read_only && state.result.saved_at.empty())) return false;
    const WindowView& view = current_view(state);
    if (view.widget == nullptr || !view.widget->has_focus || !view.selected_path) return false;
    const std::string path = view.selected_path(state);
    if (path.empty()) return false;
    if (!state.result.saved_at.empty()) {
        set_status("a saved scan offers no delete: its files need not be this machine's");
        return true;
    }
    // The scan that runs is stopped, so that the result asked about is the
    // one the window keeps.
    WindowScan& scan = state.scan.state;
    if (scan == WindowScan::running || scan == WindowScan::again) scan = WindowScan::stopping;
    std::string why;
    state.trash.scan_path = path;
    if (!target_of(state, path, &state.trash.target, &state.trash.identity, &why)) {
        set_status(why);
        return true;
    }
    ask(state, (modifiers & ShiftMask) != 0, "");
    return true;
}

bool trash_after_scan(WindowState& state) {
    if (!state.trash.confirmed || state.scan.state != WindowScan::idle) return false;
    state.trash.confirmed = false;
    act(state);
    return true;
}

bool trash_dialog_event(WindowState&, XEvent& event) {
    if (!g_confirm_dialog->visible) return false;
    switch (event.type) {
        case KeyPress: {
            char text[32] = {};
            KeySym keysym = 0;
            const int length = TSLXLookupString(&event.xkey, text, sizeof text - 1, &keysym);
            text[length > 0 ? length : 0] = '\0';
            g_confirm_dialog->on_key(keysym, text);
            return true;
        }
        case ButtonPress:
            g_confirm_dialog->on_button_press(event.xbutton.x, event.xbutton.y, event.xbutton.button);
            return true;
        case ButtonRelease:
            g_confirm_dialog->on_button_release(event.xbutton.x, event.xbutton.y, event.xbutton.button);
            return true;
        case MotionNotify: g_confirm_dialog->on_motion(event.xmotion.x, event.xmotion.y); return true;
        default: return false;
    }
}
