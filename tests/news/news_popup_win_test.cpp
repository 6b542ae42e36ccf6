// The popup as a real window under the system: placement, skin painting, the mouse, the
// click and the lifecycle. Mouse input is injected, so the pointer really moves.
#include "news/news_popup.h"

#include <gtest/gtest.h>

#include <string>

#include "fw/gdi.h"
#include "tests/news/screen_shot.h"

namespace {

// The tests read these at (212, 3), a point inside the close button, so one exact pixel tells
// which of its three images is painted.
const COLORREF CLOSE_NORMAL = RGB(58, 118, 200);
const COLORREF CLOSE_HOVERED = RGB(214, 52, 52);
const COLORREF CLOSE_PRESSED = RGB(140, 20, 20);
// The two text colours differ by 44 in green and 111 in blue, far more than the 24 given to
// CountNear, so text in one state is not counted as the other.
const COLORREF TEXT_NORMAL = RGB(12, 78, 124);
const COLORREF TEXT_HOVERED = RGB(22, 122, 235);
// Right and bottom are exclusive: the title starts at 8, 26 and measures 234 by 20, which gives
// 242 and 46.
const RECT TITLE_AREA = {8, 26, 242, 46};
const RECT DESCRIPTION_AREA = {8, 51, 242, 145};

// The popup's window belongs to the test's own thread, so its messages are handled only while this
// loop runs. The body runs at least once, even for 0 milliseconds.
void Pump(int milliseconds) {
    // The end may wrap past zero, so the loop tests the signed difference. With end at 0x10 and
    // the clock still at 0xFFFFFFF0 the difference is 32, and the wait goes on.
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The coordinates count only with MOUSEEVENTF_MOVE; a button event acts wherever the pointer
// already is. The pump at the end lets the popup react before the caller checks anything.
void SendMouse(DWORD flags, int screenX = 0, int screenY = 0) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_MOVE) {
        input.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
        // Absolute input spans the primary screen in 65536 steps, and the added 1 keeps the way
        // back to pixels from falling one short. At a width of 1920, x = 100 gives 3413, which
        // maps back to 99.99; 3414 maps to 100.02.
        input.mi.dx = MulDiv(screenX, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
        input.mi.dy = MulDiv(screenY, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    }
    SendInput(1, &input, sizeof(input));
    Pump(150);
}

class PopupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(popup.LoadSkin(130, RGB(0, 0, 0)));
        ASSERT_TRUE(popup.Create("消息通知", 250, 180));
    }

    // The default link is empty, so a click on the title or description in these tests has no page
    // to open.
    void ShowNotice(const std::string& link = std::string()) {
        ASSERT_TRUE(popup.SetContent("新版本 Ostrilan 1.1 发布", "修复了大文件解密时的若干问题，欢迎更新。", link));
        popup.ShowAtCorner();
        Pump(200);
    }

    RECT Frame() const {
        RECT r = {};
        GetWindowRect(popup.Window(), &r);
        return r;
    }
    // Moves the real pointer to a point of the popup's client area, at 96 DPI as every
    // point and size here, scaled to the screen as the popup scales its drawing.
    void PointAt(int x, int y) {
        // The frame is read anew for each move. Adding client points to its corner relies on the
        // client area starting at the window's own corner.
        const RECT r = Frame();
        SendMouse(MOUSEEVENTF_MOVE, r.left + ScaleToScreen(x), r.top + ScaleToScreen(y));
    }
    CScreenShot Shot() const { return CScreenShot(Frame(), ScreenDpi()); }
    // A picture that can't be saved fails the test but doesn't stop it, so the checks after it
    // still run.
    void Save(const CScreenShot& shot, const char* name) {
        EXPECT_TRUE(shot.SavePng(ScreenshotPath(name))) << name;
    }

    CNewsPopup popup;
};

TEST_F(PopupWindowTest, SitsAtTheWorkAreaCornerAsATopmostToolWindow) {
    ShowNotice();
    // The work area leaves out the taskbar, so the popup is expected to end where the taskbar
    // begins, not at the screen edge.
    RECT workArea = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    const RECT r = Frame();
    EXPECT_EQ(r.right, workArea.right);
    EXPECT_EQ(r.bottom, workArea.bottom);
    EXPECT_EQ(r.right - r.left, ScaleToScreen(250));
    EXPECT_EQ(r.bottom - r.top, ScaleToScreen(180));
    EXPECT_TRUE(IsWindowVisible(popup.Window()));
    const LONG exStyle = GetWindowLongA(popup.Window(), GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    char className[64] = {};
    GetClassNameA(popup.Window(), className, sizeof(className));
    EXPECT_STREQ(className, "Lumen_MiniNews");
    EXPECT_EQ(GetPropA(popup.Window(), "LumenClassPtr"), static_cast<HANDLE>(&popup));
    // One window at a time: a second Create is refused and the notice stays.
    EXPECT_FALSE(popup.Create("消息通知", 250, 180));
    EXPECT_EQ(popup.Model().Item(POPUP_TITLE_ITEM).text, "新版本 Ostrilan 1.1 发布");
}

TEST_F(PopupWindowTest, HoverFeedbackFollowsThePointer) {
    ShowNotice();
    // Parking the pointer here first matters: wherever it was before the test, no item is hovered
    // now. The point lies below the description, which ends at 145, and left of the view button,
    // which starts at 195.
    PointAt(125, 160);  // empty body
    const CScreenShot resting = Shot();
    Save(resting, "news_popup_resting");
    EXPECT_EQ(resting.Pixel(212, 3), CLOSE_NORMAL);
    EXPECT_GT(resting.CountNear(TITLE_AREA, TEXT_NORMAL, 24), 20);
    EXPECT_GT(resting.CountNear(DESCRIPTION_AREA, TEXT_NORMAL, 24), 20);
    EXPECT_EQ(resting.CountNear(TITLE_AREA, TEXT_HOVERED, 24), 0);

    PointAt(230, 10);
    EXPECT_EQ(popup.Model().Hover(), POPUP_CLOSE_ITEM);
    // System cursors loaded with a null instance are shared, so comparing the handles is enough.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    const CScreenShot overClose = Shot();
    Save(overClose, "news_popup_close_hovered");
    EXPECT_EQ(overClose.Pixel(212, 3), CLOSE_HOVERED);

    PointAt(125, 36);
    EXPECT_EQ(popup.Model().Hover(), POPUP_TITLE_ITEM);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    const CScreenShot overTitle = Shot();
    Save(overTitle, "news_popup_title_hovered");
    // Only one item is hovered at a time: the close button falls back to its normal image, and the
    // description keeps its normal colour while the title changes.
    EXPECT_EQ(overTitle.Pixel(212, 3), CLOSE_NORMAL);
    EXPECT_GT(overTitle.CountNear(TITLE_AREA, TEXT_HOVERED, 24), 20);
    EXPECT_GT(overTitle.CountNear(DESCRIPTION_AREA, TEXT_NORMAL, 24), 20);

    // Leaving the window clears the hover through the leave notification, which the
    // system may send only after a while.
    SendMouse(MOUSEEVENTF_MOVE, 5, 5);
    // Polls for at most 20 times 100 ms and stops as soon as the hover is gone; the checks below
    // then decide.
    for (int wait = 0; wait < 20 && popup.Model().Hover() != POPUP_NO_ITEM; ++wait) Pump(100);
    EXPECT_EQ(popup.Model().Hover(), POPUP_NO_ITEM);
    EXPECT_FALSE(popup.Model().Tracking());
    EXPECT_EQ(Shot().CountNear(TITLE_AREA, TEXT_HOVERED, 24), 0);
}

TEST_F(PopupWindowTest, PressShowsThePressedImageAndAClickOnCloseEndsTheWindow) {
    ShowNotice();
    PointAt(230, 10);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    EXPECT_EQ(popup.Model().Pressed(), POPUP_CLOSE_ITEM);
    EXPECT_EQ(Shot().Pixel(212, 3), CLOSE_PRESSED);
    SendMouse(MOUSEEVENTF_LEFTUP);
    // The click completes on the release, and the pump inside SendMouse has already ended the
    // window here. Its items went with it, which is why SetContent is refused until the next
    // Create.
    EXPECT_FALSE(popup.IsValid());
    EXPECT_EQ(popup.Model().ItemCount(), 0);
    EXPECT_FALSE(popup.SetContent("T", "D", ""));

    // A fresh window with fresh, empty items.
    ASSERT_TRUE(popup.Create("消息通知", 250, 180));
    popup.ShowAtCorner();
    PointAt(125, 160);
    const CScreenShot fresh = Shot();
    // No SetContent followed the second Create, so any text found here would be left over from the
    // first notice. The skin from SetUp is still in use, as the close button's pixel shows.
    EXPECT_EQ(fresh.CountNear(TITLE_AREA, TEXT_NORMAL, 24), 0);
    EXPECT_EQ(fresh.CountNear(DESCRIPTION_AREA, TEXT_NORMAL, 24), 0);
    EXPECT_EQ(fresh.Pixel(212, 3), CLOSE_NORMAL);
}

TEST_F(PopupWindowTest, TitleClickWithoutALinkClosesOnlyWhenAskedTo) {
    ShowNotice();
    popup.SetCloseOnClick(false);
    PointAt(125, 36);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(popup.IsValid());

    popup.SetCloseOnClick(true);
    // The pointer hasn't moved since the first click, so this press lands on the title again.
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_FALSE(popup.IsValid());
}

TEST_F(PopupWindowTest, CloseCommandOfTheSystemMenuEndsTheWindow) {
    ShowNotice();
    SendMessageA(popup.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump(100);
    EXPECT_FALSE(popup.IsValid());
}

TEST_F(PopupWindowTest, ReloadingTheSkinWhileOpenKeepsTheNotice) {
    ShowNotice();
    PointAt(125, 160);
    EXPECT_TRUE(popup.LoadSkin(130, RGB(0, 0, 0)));
    // The refusal shows that the first window is still open after the reload, so the title counted
    // below is the old notice in the same window.
    EXPECT_FALSE(popup.Create("消息通知", 250, 180));
    Pump(100);
    const CScreenShot shot = Shot();
    EXPECT_EQ(shot.Pixel(212, 3), CLOSE_NORMAL);
    EXPECT_GT(shot.CountNear(TITLE_AREA, TEXT_NORMAL, 24), 20);
}

TEST_F(PopupWindowTest, LongTextsStayInsideTheirItems) {
    std::string description;
    for (int i = 0; i < 30; ++i) description += "这是一段很长的说明文字 ";
    ASSERT_TRUE(popup.SetContent("一个非常非常长的标题，长到一行里根本放不下 Ostrilan Ostrilan Ostrilan", description, ""));
    popup.ShowAtCorner();
    PointAt(125, 160);
    const CScreenShot shot = Shot();
    Save(shot, "news_popup_long_texts");
    // The title keeps to its one line and the description to its area: nothing of the
    // text colour in the gap between them or below the description, left of the button.
    EXPECT_GT(shot.CountNear(TITLE_AREA, TEXT_NORMAL, 24), 20);
    // These are the lowest 25 rows of the description area. Text must reach them, or the empty
    // strip below would prove nothing about clipping.
    EXPECT_GT(shot.CountNear(RECT{8, 120, 242, 145}, TEXT_NORMAL, 24), 20) << "the description fills its area";
    EXPECT_EQ(shot.CountNear(RECT{8, 46, 242, 51}, TEXT_NORMAL, 24), 0);
    EXPECT_EQ(shot.CountNear(RECT{8, 145, 190, 178}, TEXT_NORMAL, 24), 0);
}

TEST(PopupWindowLifecycle, DestroyingTheObjectTakesItsWindowAlong) {
    // Kept outside the block so that the handle can still be asked about after the popup's
    // destructor has run.
    HWND window = nullptr;
    {
        CNewsPopup popup;
        EXPECT_FALSE(popup.SetContent("T", "D", ""));  // before any window
        ASSERT_TRUE(popup.Create("消息通知", 250, 180));
        window = popup.Window();
        EXPECT_TRUE(IsWindow(window));
    }
    EXPECT_FALSE(IsWindow(window));
}

TEST(PopupWindowLifecycle, WithoutASkinTheWindowStillExistsButNothingIsDrawn) {
    CNewsPopup popup;
    EXPECT_FALSE(popup.LoadSkin(999, RGB(0, 0, 0)));
    ASSERT_TRUE(popup.Create("消息通知", 250, 180));
    ASSERT_TRUE(popup.SetContent("Title", "Description", ""));
    popup.ShowAtCorner();
    Pump(200);
    RECT r = {};
    GetWindowRect(popup.Window(), &r);
    const CScreenShot shot(r, ScreenDpi());
    // The two points lie where the close button and the title would be; both must show the plain
    // button face colour.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(shot.Pixel(212, 3), face);
    EXPECT_EQ(shot.Pixel(125, 36), face);
}

}  // namespace
