#pragma once
// The popup's hot items, its mouse state machine and the skin geometry, free of drawing:
// the window feeds it mouse events and carries out the reactions it returns.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

const int POPUP_CLOSE_ITEM = 0;
const int POPUP_VIEW_ITEM = 1;
const int POPUP_TITLE_ITEM = 2;
const int POPUP_DESCRIPTION_ITEM = 3;
const int POPUP_ITEM_COUNT = 4;
const int POPUP_NO_ITEM = -1;

// Colours as 0x00BBGGRR, the layout of a Windows colour value.
constexpr uint32_t PopupRgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
const uint32_t POPUP_TEXT_COLOUR = PopupRgb(12, 78, 124);
const uint32_t POPUP_HOVER_TEXT_COLOUR = PopupRgb(22, 122, 235);
const uint32_t POPUP_SKIN_KEY = PopupRgb(255, 0, 255);

// Left and top inside, right and bottom outside.
struct PopupRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const PopupRect& other) const {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

struct PopupItem {
    std::string text;
    int32_t id;
    int32_t x;
    int32_t y;
    int32_t cx;
    int32_t cy;
    PopupRect rect;
};

enum PopupCursor { POPUP_ARROW_CURSOR, POPUP_HAND_CURSOR };

// What the window does after an event: repaint, show the new cursor, start a window drag,
// or post the click of an item.
struct PopupReaction {
    bool refresh = false;
    bool cursorChanged = false;
    bool startDrag = false;
    int clickedItem = POPUP_NO_ITEM;
};

struct PopupClick {
    bool openLink = false;
    bool close = false;
};

struct PopupPoint {
    int32_t x;
    int32_t y;
};

// One copy of the nine-slice frame: from the skin to the window, transparent for the corners.
struct FrameSlice {
    PopupRect source;
    PopupRect dest;
    bool transparent;
};

// The nine copies in drawing order: top-left, top, top-right, left, centre, right,
// bottom-left, bottom, bottom-right.
std::array<FrameSlice, 9> FrameSlices(const PopupRect& dest, const PopupRect& frame, const PopupRect& centre);

// An address the click may hand to the browser: http or https, in any letter case.
bool IsWebLink(const std::string& link);

class CPopupModel {
public:
    // The four items of a window of that client size, with empty texts.
    void MakeItems(int32_t width, int32_t height);
    // What is left when the window is gone: no items, no hover or press, the arrow, no link,
    // no tracking.
    void ReleaseItems();
    // False, storing nothing, when there are no items.
    bool SetContent(const std::string& title, const std::string& description, const std::string& link);

    int32_t ItemCount() const { return static_cast<int32_t>(m_items.size()); }
    const PopupItem& Item(int index) const { return m_items[static_cast<size_t>(index)]; }
    // The first item whose rect holds the point of a mouse message's position word
    // (x in the low 16 bits, y in the high 16 bits, both unsigned), or POPUP_NO_ITEM.
    int HitTest(uint32_t position) const;

    // The mouse-leave request is made at a move while it is not armed.
    bool Tracking() const { return m_bTracking; }
    void SetTracking(bool armed) { m_bTracking = armed; }

    PopupReaction MouseMove(uint32_t position);
    PopupReaction LeftButtonDown(uint32_t position);
    PopupReaction LeftButtonUp(uint32_t position);
    // Clears hover and press and puts the arrow back, without asking to show it.
    PopupReaction MouseLeave();
    PopupClick ItemClick(int index) const;

    int Hover() const { return m_nHover; }
    int Pressed() const { return m_nPressed; }
    PopupCursor Cursor() const { return m_cursor; }
    const std::string& Link() const { return m_strLink; }
    void SetCloseOnClick(bool close) { m_bCloseOnClick = close; }

    // The skin cell of button item 0 or 1 in its present state: pressed, else hovered, else normal.
    PopupPoint ButtonSource(int item) const;
    uint32_t TextColour(int item) const;

private:
    std::vector<PopupItem> m_items;
    int m_nHover = POPUP_NO_ITEM;
    int m_nPressed = POPUP_NO_ITEM;
    PopupCursor m_cursor = POPUP_ARROW_CURSOR;
    bool m_bCloseOnClick = true;
    bool m_bTracking = false;
    std::string m_strLink;
};
