/*
 * Checks the popup's layout, hit testing, mouse state, click decisions and frame slicing as plain
 * calculations, with no window involved. Most tests start from a 250 by 180 model with content,
 * feed packed mouse positions to it, and compare both the returned reaction and the state the
 * model keeps afterwards. That state carries over from call to call, so the order of moves,
 * presses and releases within a test matters. The frame slicing tests at the end use no model at
 * all.
 */
#include "news/popup_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Packs x into the low 16 bits and y into the high 16, the layout of a mouse message's position.
// At(230, 10) is 230 + 10 * 65536 = 655590. Both values must lie between 0 and 65535, or x would
// spill into y.
uint32_t At(int x, int y) { return static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16); }

// Points inside each item of a 250 by 180 window, and on empty frame.
const uint32_t CLOSE = At(230, 10);
const uint32_t VIEW = At(220, 165);
const uint32_t TITLE = At(100, 30);
const uint32_t DESCRIPTION = At(100, 100);
// Left of the title and description, which start at x = 8, and of the view button, which starts at
// 195.
const uint32_t EMPTY = At(4, 170);

class PopupModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The items must exist before the content is set, since SetContent is refused on a model
        // without items.
        model.MakeItems(250, 180);
        model.SetContent("Title", "Description", "http://n.test/");
    }
    CPopupModel model;
};

TEST_F(PopupModelTest, ItemsOfA250By180Window) {
    struct Expected {
        int x, y, cx, cy;
    };
    // The rows follow the item indexes: close, view, title, description. The close button touches
    // the right edge (210 + 40 = 250), the view button stays 5 away from the right and bottom, and
    // the texts keep 8 free on both sides.
    const Expected expected[] = {{210, 1, 40, 18}, {195, 155, 50, 20}, {8, 26, 234, 20}, {8, 51, 234, 94}};
    ASSERT_EQ(model.ItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const PopupItem& item = model.Item(i);
        EXPECT_EQ(item.id, i);
        EXPECT_EQ(item.x, expected[i].x) << i;
        EXPECT_EQ(item.y, expected[i].y) << i;
        EXPECT_EQ(item.cx, expected[i].cx) << i;
        EXPECT_EQ(item.cy, expected[i].cy) << i;
        EXPECT_EQ(item.rect, (PopupRect{item.x, item.y, item.x + item.cx, item.y + item.cy})) << i;
    }
    EXPECT_EQ(model.Item(2).text, "Title");
    EXPECT_EQ(model.Item(3).text, "Description");
    EXPECT_EQ(model.Item(0).text, "");
}

TEST_F(PopupModelTest, HitTestEdgesAndPositionWord) {
    struct HitCase {
        uint32_t position;
        int expected;
    };
    // Left and top edges belong to an item, right and bottom edges don't. The close button covers
    // x from 210 to 249 and y from 1 to 18, so (249, 18) hits while (250, 1) and (210, 19) miss.
    const HitCase cases[] = {
        {At(210, 1), 0},   {At(249, 18), 0}, {At(250, 1), -1},  {At(210, 19), -1}, {At(209, 0), -1},
        {At(195, 155), 1}, {At(244, 174), 1}, {At(245, 174), -1}, {At(8, 26), 2},  {At(241, 45), 2},
        {At(8, 46), -1},   {At(8, 51), 3},   {At(241, 144), 3}, {At(8, 145), -1},  {EMPTY, -1},
        // Both halves are unsigned: a point left of or above the window is far right or below.
        {0xFFFFu | (30u << 16), -1}, {100u | (0xFFFFu << 16), -1},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(model.HitTest(c.position), c.expected) << std::hex << c.position;
    }
}

TEST_F(PopupModelTest, HoverFromEmptyToCloseToTitle) {
    // Moving from no item to no item changes nothing, so no repaint is asked for.
    PopupReaction r = model.MouseMove(EMPTY);
    EXPECT_FALSE(r.refresh);

    r = model.MouseMove(CLOSE);
    EXPECT_TRUE(r.refresh);
    // The cursor starts as the arrow and the close button uses the arrow too, so only the image
    // has to change.
    EXPECT_FALSE(r.cursorChanged);
    EXPECT_EQ(model.Cursor(), POPUP_ARROW_CURSOR);
    // The button's images sit side by side, one item width apart: x = 0 at rest and 40 when
    // hovered, for a width of 40.
    EXPECT_EQ(model.ButtonSource(0).x, 40);
    EXPECT_EQ(model.ButtonSource(0).y, 60);

    r = model.MouseMove(TITLE);
    EXPECT_TRUE(r.refresh);
    EXPECT_TRUE(r.cursorChanged);
    EXPECT_EQ(model.Cursor(), POPUP_HAND_CURSOR);
    EXPECT_EQ(model.TextColour(2), PopupRgb(22, 122, 235));
    EXPECT_EQ(model.TextColour(3), PopupRgb(12, 78, 124));
    EXPECT_EQ(model.ButtonSource(0).x, 0);

    // Within the same item nothing changes; from one hand item to another the cursor stays.
    EXPECT_FALSE(model.MouseMove(At(120, 40)).refresh);
    r = model.MouseMove(DESCRIPTION);
    EXPECT_TRUE(r.refresh);
    EXPECT_FALSE(r.cursorChanged);

    r = model.MouseMove(EMPTY);
    EXPECT_TRUE(r.cursorChanged);
    EXPECT_EQ(model.Cursor(), POPUP_ARROW_CURSOR);
    EXPECT_EQ(model.Hover(), POPUP_NO_ITEM);
}

TEST_F(PopupModelTest, PressOnViewReleaseOnDescriptionClicksNothing) {
    model.MouseMove(VIEW);
    PopupReaction r = model.LeftButtonDown(VIEW);
    EXPECT_TRUE(r.refresh);
    EXPECT_FALSE(r.startDrag);
    // The pressed image is the third one, at 2 * 50 = 100 for this 50 wide button.
    EXPECT_EQ(model.ButtonSource(1).x, 100);  // pressed wins over hovered
    EXPECT_EQ(model.ButtonSource(1).y, 80);

    model.MouseMove(DESCRIPTION);
    r = model.LeftButtonUp(DESCRIPTION);
    EXPECT_EQ(r.clickedItem, POPUP_NO_ITEM);
    // No click comes of it, yet a repaint is due because the view button must lose its pressed
    // image.
    EXPECT_TRUE(r.refresh);
    EXPECT_EQ(model.Pressed(), POPUP_NO_ITEM);
    EXPECT_EQ(model.ButtonSource(1).x, 0);
}

TEST_F(PopupModelTest, PressAndReleaseOnTheSameItemIsAClick) {
    for (uint32_t point : {CLOSE, VIEW, TITLE, DESCRIPTION}) {
        model.LeftButtonDown(point);
        // Read before the release, which clears the pressed item.
        const int pressed = model.Pressed();
        EXPECT_EQ(model.LeftButtonUp(point).clickedItem, pressed);
        EXPECT_EQ(model.Pressed(), POPUP_NO_ITEM);
    }
}

TEST_F(PopupModelTest, PressOnEmptyFrameStartsADragAndKeepsTheHover) {
    model.MouseMove(TITLE);
    PopupReaction r = model.LeftButtonDown(EMPTY);
    EXPECT_TRUE(r.startDrag);
    EXPECT_FALSE(r.refresh);  // nothing was pressed before
    // A press doesn't update the hover; only moves and leaving do, so the title stays hovered
    // although the press was elsewhere.
    EXPECT_EQ(model.Hover(), POPUP_TITLE_ITEM);
    // The release after a drag was not a press on an item.
    r = model.LeftButtonUp(EMPTY);
    EXPECT_FALSE(r.refresh);
    EXPECT_EQ(r.clickedItem, POPUP_NO_ITEM);
}

TEST_F(PopupModelTest, LeavingClearsHoverPressAndTracking) {
    model.SetTracking(true);
    model.MouseMove(VIEW);
    model.LeftButtonDown(VIEW);
    PopupReaction r = model.MouseLeave();
    EXPECT_TRUE(r.refresh);
    EXPECT_EQ(model.Hover(), POPUP_NO_ITEM);
    EXPECT_EQ(model.Pressed(), POPUP_NO_ITEM);
    // The system's leave notification serves for one leave only, so tracking has to be off for the
    // next move to ask for it again.
    EXPECT_FALSE(model.Tracking());
    // The release outside was never seen; a later release inside is no click.
    EXPECT_EQ(model.LeftButtonUp(VIEW).clickedItem, POPUP_NO_ITEM);

    model.SetTracking(true);
    // With no hover or press left there is nothing to repaint, but tracking must be cleared all
    // the same.
    EXPECT_FALSE(model.MouseLeave().refresh);
    EXPECT_FALSE(model.Tracking());
}

TEST_F(PopupModelTest, LeavingFromAHandItemGivesTheArrowBackOnReturn) {
    model.MouseMove(TITLE);
    ASSERT_EQ(model.Cursor(), POPUP_HAND_CURSOR);
    EXPECT_FALSE(model.MouseLeave().cursorChanged);  // the mouse is elsewhere
    EXPECT_EQ(model.Cursor(), POPUP_ARROW_CURSOR);
    // Coming back over empty frame changes no item, and the arrow is what shows.
    EXPECT_FALSE(model.MouseMove(EMPTY).refresh);
    EXPECT_EQ(model.Cursor(), POPUP_ARROW_CURSOR);
    // Coming back over the title asks for the hand again.
    EXPECT_TRUE(model.MouseMove(TITLE).cursorChanged);

    // The title is hovered again with the hand showing, so this proves that releasing the items
    // resets the cursor as well.
    model.ReleaseItems();
    EXPECT_EQ(model.Cursor(), POPUP_ARROW_CURSOR);
}

TEST_F(PopupModelTest, ClickActions) {
    struct ClickCase {
        const char* link;
        bool closeOnClick;
        int index;
        bool openLink;
        bool close;
    };
    const ClickCase cases[] = {
        {"http://n.test/", true, 0, false, true},    {"http://n.test/", true, 1, true, true},
        {"HTTPS://n.test/", true, 2, true, true},    {"http://n.test/", false, 3, true, false},
        {"", true, 2, false, true},                  {"", false, 2, false, false},
        {"file:///C:/x.exe", true, 1, false, true},  {"javascript:alert(1)", false, 3, false, false},
        {"mailto:a@n.test", true, 2, false, true},   {"http:/n.test", true, 2, false, true},
        {"http://n.test/", true, -1, false, false},  {"http://n.test/", true, 4, false, false},
    };
    for (const ClickCase& c : cases) {
        // The model is shared by all cases, so both settings are written anew for each.
        model.SetContent("Title", "Description", c.link);
        model.SetCloseOnClick(c.closeOnClick);
        const PopupClick click = model.ItemClick(c.index);
        EXPECT_EQ(click.openLink, c.openLink) << c.link << " " << c.index;
        EXPECT_EQ(click.close, c.close) << c.link << " " << c.index;
    }
}

TEST_F(PopupModelTest, ReleasedItemsLeaveNothingToClickOrFill) {
    model.SetTracking(true);
    // Hover, press and tracking are all set first, so that the release has something to clear.
    model.MouseMove(CLOSE);
    model.LeftButtonDown(CLOSE);
    model.ReleaseItems();
    EXPECT_EQ(model.ItemCount(), 0);
    EXPECT_EQ(model.Hover(), POPUP_NO_ITEM);
    EXPECT_EQ(model.Pressed(), POPUP_NO_ITEM);
    EXPECT_FALSE(model.Tracking());
    EXPECT_EQ(model.Link(), "");
    EXPECT_EQ(model.HitTest(CLOSE), POPUP_NO_ITEM);
    EXPECT_FALSE(model.ItemClick(0).close);
    EXPECT_FALSE(model.SetContent("T", "D", "http://n.test/"));
    // The refused SetContent must not store its link either.
    EXPECT_EQ(model.Link(), "");

    // New items start with empty texts; the old title and description don't come back.
    model.MakeItems(250, 180);
    EXPECT_EQ(model.Item(2).text, "");
    EXPECT_EQ(model.Item(3).text, "");
}

TEST(FrameSlices, NineCopiesOfA250By180Frame) {
    // The arguments are the destination, the template and the template's middle part. Corners keep
    // their size and the rest stretches: the middle column grows from 45 - 35 = 10 to 215 - 35 =
    // 180 wide, where 215 is 250 less the 35 wide right border.
    const auto slices = FrameSlices(PopupRect{0, 0, 250, 180}, PopupRect{0, 0, 80, 60}, PopupRect{35, 25, 45, 30});
    // Slices run row by row from the top left. Only the four corners, 0, 2, 6 and 8, are
    // transparent.
    const FrameSlice expected[9] = {
        {{0, 0, 35, 25}, {0, 0, 35, 25}, true},        {{35, 0, 45, 25}, {35, 0, 215, 25}, false},
        {{45, 0, 80, 25}, {215, 0, 250, 25}, true},    {{0, 25, 35, 30}, {0, 25, 35, 150}, false},
        {{35, 25, 45, 30}, {35, 25, 215, 150}, false}, {{45, 25, 80, 30}, {215, 25, 250, 150}, false},
        {{0, 30, 35, 60}, {0, 150, 35, 180}, true},    {{35, 30, 45, 60}, {35, 150, 215, 180}, false},
        {{45, 30, 80, 60}, {215, 150, 250, 180}, true},
    };
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(slices[i].source, expected[i].source) << i;
        EXPECT_EQ(slices[i].dest, expected[i].dest) << i;
        EXPECT_EQ(slices[i].transparent, expected[i].transparent) << i;
    }
}

TEST(FrameSlices, TemplateAwayFromTheOriginAndAnOffsetDestination) {
    const auto slices =
        FrameSlices(PopupRect{10, 20, 110, 70}, PopupRect{100, 50, 130, 80}, PopupRect{110, 60, 120, 65});
    // Source slices stay in the template's own coordinates, and destination slices start from the
    // destination's corner. The borders here are 10 wide, 10 high at the top and 80 - 65 = 15 at
    // the bottom, so the last slice starts at 110 - 10 = 100 and 70 - 15 = 55.
    EXPECT_EQ(slices[0].source, (PopupRect{100, 50, 110, 60}));
    EXPECT_EQ(slices[0].dest, (PopupRect{10, 20, 20, 30}));
    EXPECT_EQ(slices[4].dest, (PopupRect{20, 30, 100, 55}));
    EXPECT_EQ(slices[8].source, (PopupRect{120, 65, 130, 80}));
    EXPECT_EQ(slices[8].dest, (PopupRect{100, 55, 110, 70}));
}

}  // namespace
