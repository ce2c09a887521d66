// The words of the question asked before the space an entry takes is
// freed, and of the status line afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/trash_texts.h"

namespace {

// Checks the wording by comparing whole strings, so a change to the text, the size rounding or the
// line order has to be made here as well. One table drives the question through files, folders and
// a link, each bound for the trash or deleted for good. The second test does the same for the
// status line.
TEST(TrashTexts, TheQuestionNamesWhatWillGo) {
    // Shown as 4.0 GiB, since 4 * 1024^3 = 4294967296; a plain file gets no file count.
    const TrashTarget file{"/home/me/videos/big.iso", 4294967296ull, 1, false, false};
    const TrashTarget folder{"/home/me/photos", 3221225472ull, 1234, true, false};
    // A count of 1 must give the singular, "in 1 file".
    const TrashTarget one{"/home/me/one", 10, 1, true, false};
    // The 23 bytes are described as the link's own, and the question adds that what it points to
    // stays.
    const TrashTarget link{"/home/me/latest", 23, 0, false, true};
    const struct {
        const char* name;
        // Refers to the locals above, so they have to outlive the table.
        const TrashTarget& target;
        bool for_good;
        // When not empty, this reason becomes a line of its own between the size and the closing
        // sentence.
        const char* no_trash;
        TrashQuestion expected;
    } cases[] = {
        {"a file to the trash", file, false, "",
         {"Move this to the trash?",
          {"/home/me/videos/big.iso", "4.0 GiB", "It can be brought back from the trash."}, "Move to trash", false}},
        {"a folder to the trash", folder, false, "",
         {"Move this folder to the trash?",
          {"/home/me/photos", "3.0 GiB in 1234 files", "It can be brought back from the trash."}, "Move to trash",
          false}},
        {"a folder of one file", one, false, "",
         {"Move this folder to the trash?", {"/home/me/one", "10.0 B in 1 file", "It can be brought back from the trash."},
          "Move to trash", false}},
        {"a link to the trash", link, false, "",
         {"Move this to the trash?",
          {"/home/me/latest", "a link of 23.0 B; the file or folder it points to stays",
           "It can be brought back from the trash."},
          "Move to trash", false}},
        {"a file for good", file, true, "",
         {"Delete this for good?", {"/home/me/videos/big.iso", "4.0 GiB", "It cannot be brought back."}, "Delete",
          true}},
        {"a folder for good where there is no trash", folder, true, "there is no usable trash on its file system",
         {"Delete this folder for good?",
          {"/home/me/photos", "3.0 GiB in 1234 files", "there is no usable trash on its file system",
           "It cannot be brought back."},
          "Delete", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrashQuestion got = trash_question(c.target, c.for_good, c.no_trash);
        EXPECT_EQ(got.title, c.expected.title);
        EXPECT_EQ(got.lines, c.expected.lines);
        EXPECT_EQ(got.confirm, c.expected.confirm);
        // True in just the cases that delete for good.
        EXPECT_EQ(got.cancel_first, c.expected.cancel_first);
    }
}

TEST(TrashTexts, TheStatusLineSaysWhatWasFreed) {
    const TrashTarget file{"/home/me/a b.iso", 1536, 1, false, false};
    // The space in the path is kept as is, without quotes; 1536 / 1024 gives 1.5 KiB.
    EXPECT_EQ(trash_done_status(file, false), "moved /home/me/a b.iso to the trash (1.5 KiB)");
    EXPECT_EQ(trash_done_status(file, true), "deleted /home/me/a b.iso (1.5 KiB)");
}

}  // namespace
