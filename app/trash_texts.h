// What the window asks before it frees the space an entry takes, and what
// it says afterwards: pure, so that tests reach the words without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The entry the user picked, as the scan saw it.
struct TrashTarget {
    std::string path;     // whole, as the scan spells it
    uint64_t size = 0;    // what it frees: a file's or folder's size, a link's own
    int64_t files = 0;    // a folder's file count
    bool folder = false;
    bool link = false;
};

// The dialog's words: the title, one line each for the path, what it holds
// and whether it can be brought back, and the action's caption; the
// action's button has the focus unless the question is to delete for good.
struct TrashQuestion {
    std::string title;
    std::vector<std::string> lines;
    std::string confirm;
    bool cancel_first = false;
};

// for_good: deleting, not moving to the trash. no_trash: why the trash
// cannot take it, when that is the reason deleting for good is offered.
TrashQuestion trash_question(const TrashTarget& target, bool for_good, const std::string& no_trash = "");

// The status line once it is done: "moved PATH to the trash (SIZE)" or
// "deleted PATH (SIZE)".
std::string trash_done_status(const TrashTarget& target, bool for_good);
