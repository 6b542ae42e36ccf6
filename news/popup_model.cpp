/*
 * Keeps the popup's clickable areas and turns mouse positions into state changes and reactions for
 * the caller to carry out. MakeItems must come before SetContent, which writes into the items it
 * laid out. The mouse methods share HitTest: a move updates the hover item and cursor, a press
 * remembers its item, and a release over that same item reports a click, which ItemClick
 * translates into opening the link, closing, or both. ButtonSource and TextColour choose an item's
 * look from the same state.
 */
#include "news/popup_model.h"

#include <cctype>

namespace {

PopupItem MakeItem(int32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return PopupItem{std::string(), id, x, y, cx, cy, PopupRect{x, y, x + cx, y + cy}};
}

PopupRect Box(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return PopupRect{left, top, right, bottom};
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only text is lowered, so prefix must already be in lower case. The cast is needed
        // because tolower is undefined for most negative values.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::array<FrameSlice, 9> FrameSlices(const PopupRect& dest, const PopupRect& frame, const PopupRect& centre) {
    // Skin columns and rows: frame edge, centre edge, centre edge, frame edge; likewise in the window.
    const int32_t sx[4] = {frame.left, centre.left, centre.right, frame.right};
    const int32_t sy[4] = {frame.top, centre.top, centre.bottom, frame.bottom};
    // The outer columns keep their skin width and the middle one takes the rest. With dest 0 to
    // 200, frame 0 to 30 and centre 10 to 20, dx is 0, 10, 190, 200, so the 10 pixel centre
    // stretches to 180.
    const int32_t dx[4] = {dest.left, dest.left + (centre.left - frame.left), dest.right - (frame.right - centre.right),
                           dest.right};
    const int32_t dy[4] = {dest.top, dest.top + (centre.top - frame.top), dest.bottom - (frame.bottom - centre.bottom),
                           dest.bottom};
    std::array<FrameSlice, 9> slices{};
    size_t n = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const bool corner = row != 1 && column != 1;
            slices[n++] = FrameSlice{Box(sx[column], sy[row], sx[column + 1], sy[row + 1]),
                                     Box(dx[column], dy[row], dx[column + 1], dy[row + 1]), corner};
        }
    }
    return slices;
}

bool IsWebLink(const std::string& link) {
    return StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://");
}

void CPopupModel::MakeItems(int32_t width, int32_t height) {
    // SetContent and Item index the vector by these constants, so the order must match their
    // values. At 300 by 200 the description covers y 51 to 165, ending 10 above the view button at
    // 175.
    m_items = {
        MakeItem(POPUP_CLOSE_ITEM, width - 40, 1, 40, 18),
        MakeItem(POPUP_VIEW_ITEM, width - 55, height - 25, 50, 20),
        MakeItem(POPUP_TITLE_ITEM, 8, 26, width - 16, 20),
        MakeItem(POPUP_DESCRIPTION_ITEM, 8, 51, width - 16, height - 86),
    };
}

void CPopupModel::ReleaseItems() {
    m_items.clear();
    // Hover and press must not outlive the items they refer to. m_bCloseOnClick is a setting and
    // stays as it was.
    m_nHover = POPUP_NO_ITEM;
    m_nPressed = POPUP_NO_ITEM;
    m_cursor = POPUP_ARROW_CURSOR;
    m_strLink.clear();
    m_bTracking = false;
}

bool CPopupModel::SetContent(const std::string& title, const std::string& description, const std::string& link) {
    if (m_items.empty()) return false;
    m_items[POPUP_TITLE_ITEM].text = title;
    m_items[POPUP_DESCRIPTION_ITEM].text = description;
    m_strLink = link;
    return true;
}

int CPopupModel::HitTest(uint32_t position) const {
    // 0x0005000A gives x 10 and y 5. Read unsigned, a coordinate of -1 arrives as 65535, far
    // outside a window of ordinary size.
    const int32_t x = static_cast<int32_t>(position & 0xFFFF);
    const int32_t y = static_cast<int32_t>(position >> 16);
    for (const PopupItem& item : m_items) {
        if (item.rect.Contains(x, y)) return item.id;
    }
    return POPUP_NO_ITEM;
}

PopupReaction CPopupModel::MouseMove(uint32_t position) {
    PopupReaction reaction;
    const int hit = HitTest(position);
    if (hit == m_nHover) return reaction;
    m_nHover = hit;
    reaction.refresh = true;
    const bool hand = hit == POPUP_VIEW_ITEM || hit == POPUP_TITLE_ITEM || hit == POPUP_DESCRIPTION_ITEM;
    const PopupCursor cursor = hand ? POPUP_HAND_CURSOR : POPUP_ARROW_CURSOR;
    reaction.cursorChanged = cursor != m_cursor;
    m_cursor = cursor;
    return reaction;
}

PopupReaction CPopupModel::LeftButtonDown(uint32_t position) {
    PopupReaction reaction;
    const int hit = HitTest(position);
    if (hit != m_nPressed) {
        m_nPressed = hit;
        reaction.refresh = true;
    }
    reaction.startDrag = hit == POPUP_NO_ITEM;
    return reaction;
}

PopupReaction CPopupModel::LeftButtonUp(uint32_t position) {
    PopupReaction reaction;
    if (m_nPressed == POPUP_NO_ITEM) return reaction;
    // The release must fall on the item that was pressed, so sliding off before letting go cancels
    // the click.
    if (HitTest(position) == m_nPressed) reaction.clickedItem = m_nPressed;
    m_nPressed = POPUP_NO_ITEM;
    reaction.refresh = true;
    return reaction;
}

PopupReaction CPopupModel::MouseLeave() {
    PopupReaction reaction;
    if (m_nHover != POPUP_NO_ITEM || m_nPressed != POPUP_NO_ITEM) {
        m_nHover = POPUP_NO_ITEM;
        m_nPressed = POPUP_NO_ITEM;
        reaction.refresh = true;
    }
    // With hover gone the cursor must be the arrow again, or an empty spot would show the
    // hand after the mouse comes back. The mouse is outside, so nothing is shown now.
    m_cursor = POPUP_ARROW_CURSOR;
    m_bTracking = false;
    return reaction;
}

PopupClick CPopupModel::ItemClick(int index) const {
    PopupClick click;
    if (index < 0 || index >= ItemCount()) return click;
    if (index == POPUP_CLOSE_ITEM) {
        click.close = true;
        return click;
    }
    // A link that is not http or https stays unopened, though the popup may still close.
    click.openLink = IsWebLink(m_strLink);
    click.close = m_bCloseOnClick;
    return click;
}

PopupPoint CPopupModel::ButtonSource(int item) const {
    const PopupItem& button = Item(item);
    const int32_t row = item == POPUP_CLOSE_ITEM ? 60 : 80;
    int32_t column = 0;
    if (item == m_nPressed) {
        // Cells lie side by side, each as wide as the button: for the close button, 40 wide,
        // normal is at 0, hover at 40 and pressed at 80. Pressed is tested first because a pressed
        // item is usually hovered too.
        column = 2 * button.cx;
    } else if (item == m_nHover) {
        column = button.cx;
    }
    return PopupPoint{column, row};
}

uint32_t CPopupModel::TextColour(int item) const {
    return item == m_nHover ? POPUP_HOVER_TEXT_COLOUR : POPUP_TEXT_COLOUR;
}
