// Where the window's widgets stand at a size: the default size as it always
// was, and at every size from the smallest up each widget inside the window,
// clear of the others, with room to be used.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/window_layout.h"

namespace {

std::vector<std::pair<const char*, LayoutBox>> boxes_of(const WindowLayout& layout) {
    return {{"dir_label", layout.dir_label}, {"entry", layout.entry}, {"n_label", layout.n_label},
            {"spin", layout.spin},           {"run", layout.run},     {"listing", layout.listing},
            {"list", layout.list},           {"status", layout.status}};
}

bool same(const LayoutBox& a, const LayoutBox& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool overlap(const LayoutBox& a, const LayoutBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(WindowLayout, TheDefaultSizeIsAsItAlwaysWas) {
    const WindowLayout layout = window_layout(960, 384);
    const std::vector<std::pair<LayoutBox, LayoutBox>> expected = {
        {layout.dir_label, {20, 14, 85, 30}}, {layout.entry, {110, 10, 500, 34}},
        {layout.n_label, {630, 14, 60, 30}},  {layout.spin, {700, 10, 90, 34}},
        {layout.run, {810, 10, 130, 34}},     {layout.listing, {810, 47, 130, 26}},
        {layout.list, {20, 78, 920, 232}},    {layout.status, {20, 326, 920, 30}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(boxes_of(layout)[i].first);
        EXPECT_TRUE(same(expected[i].first, expected[i].second));
    }
}

struct SizeCase {
    int width;
    int height;
};

// Sizes on both sides of each switch between the two arrangements.
const SizeCase kSizes[] = {{200, 150}, {220, 160}, {320, 240},  {609, 384},  {610, 384},
                           {610, 249}, {610, 250}, {960, 384}, {1260, 1000}, {2000, 200}};

TEST(WindowLayout, EveryWidgetInsideClearAndUsable) {
    for (const SizeCase& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const WindowLayout layout = window_layout(size.width, size.height);
        const auto boxes = boxes_of(layout);
        for (size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE(boxes[i].first);
            const LayoutBox& box = boxes[i].second;
            EXPECT_GE(box.x, 0);
            EXPECT_GE(box.y, 0);
            EXPECT_LE(box.x + box.width, size.width);
            EXPECT_LE(box.y + box.height, size.height);
            EXPECT_GE(box.height, 18);  // a line of the 13-pixel font with room round it
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(overlap(box, boxes[j].second)) << "overlaps " << boxes[j].first;
            }
        }
        EXPECT_GE(layout.entry.width, 100);
        EXPECT_GE(layout.spin.width, 70);     // the digits and both arrows
        EXPECT_GE(layout.run.width, 40);      // "Run" and its frame
        EXPECT_GE(layout.list.height, 20 + 2 * 18 + 4);  // the header, two rows and the frame
        EXPECT_GE(layout.list.width, size.width - 40);
        EXPECT_GE(layout.listing.width, 86);  // "Show folders"
    }
}

TEST(WindowLayout, ALargerWindowGivesTheEntryAndTheListItsRoom) {
    const WindowLayout base = window_layout(960, 384);
    const WindowLayout large = window_layout(1260, 1000);
    EXPECT_EQ(large.entry.width - base.entry.width, 300);
    EXPECT_EQ(large.list.width - base.list.width, 300);
    EXPECT_EQ(large.list.height - base.list.height, 616);
    // "Top N:", the spin button and "Run" keep their distance to the right
    // edge, the status line to the bottom.
    EXPECT_EQ(1260 - large.run.x, 960 - base.run.x);
    EXPECT_EQ(1260 - large.listing.x, 960 - base.listing.x);
    EXPECT_EQ(1260 - large.spin.x, 960 - base.spin.x);
    EXPECT_EQ(1260 - large.n_label.x, 960 - base.n_label.x);
    EXPECT_EQ(1000 - large.status.y, 384 - base.status.y);
}

}  // namespace
