/*
 * Words the question asked before an entry is trashed or deleted, and the status line for
 * afterwards. Both functions build their strings from the TrashTarget and the for_good flag alone,
 * and neither touches the entry itself.
 */
#include "app/trash_texts.h"

#include "scan/scan.h"

namespace {

// What the entry is and holds, in one line.
std::string holds(const TrashTarget& target) {
    const std::string size = human_total(target.size);
    // Tested before folder, so a target with both flags set is described as a link, with no file
    // count.
    if (target.link) return "a link of " + size + "; the file or folder it points to stays";
    if (!target.folder) return size;
    return size + " in " + scan_count_text(target.files, "file", "files");
}

}  // namespace

TrashQuestion trash_question(const TrashTarget& target, bool for_good, const std::string& no_trash) {
    TrashQuestion question;
    question.lines.push_back(target.path);
    question.lines.push_back(holds(target));
    if (!for_good) {
        question.title = target.folder ? "Move this folder to the trash?" : "Move this to the trash?";
        question.lines.push_back("It can be brought back from the trash.");
        question.confirm = "Move to trash";
        return question;
    }
    question.title = target.folder ? "Delete this folder for good?" : "Delete this for good?";
    // Read only on this path: a reason passed while for_good is false is dropped, and an empty one
    // adds no blank line.
    if (!no_trash.empty()) question.lines.push_back(no_trash);
    question.lines.push_back("It cannot be brought back.");
    question.confirm = "Delete";
    question.cancel_first = true;
    return question;
}

std::string trash_done_status(const TrashTarget& target, bool for_good) {
    const std::string size = human_total(target.size);
    return for_good ? "deleted " + target.path + " (" + size + ")"
                    : "moved " + target.path + " to the trash (" + size + ")";
}
