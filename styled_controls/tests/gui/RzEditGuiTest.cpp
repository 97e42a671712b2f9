// The framed edit on a shown form: typing through real key messages, state colours, the non-client frame
// read back from the window, the drop-down strip and its keys, Enter as Tab.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>

#include "framework/Forms.h"
#include "framework/tests/gui/GuiWait.h"
#include "styled_controls/RzEdit.h"

namespace {

using guiwait::PumpUntil;

// The EditForm fixture shows a form with two framed edits, and NumericForm adds a number field
// with the range 0 to 255. Tests move the focus with Focus, type through posted keys, and read
// back properties or pixels of the real window. Many rules act only when the focus enters or
// leaves, so the order of the Focus calls is part of what is tested. Repaints are forced before
// pixels are read, and posted messages are pumped before results are checked.
void Pump()
{
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

// A key as the keyboard gives it: key down and key up through the message loop, whose translation makes
// the character.
void TypeKey(HWND Wnd, WORD Vk)
{
    UINT scan = MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC);
    // The message loop turns the posted key down into a WM_CHAR; a sent message would bypass it
    // and type nothing.
    PostMessageW(Wnd, WM_KEYDOWN, Vk, LPARAM(1 | (scan << 16)));
    PostMessageW(Wnd, WM_KEYUP, Vk, LPARAM(1 | (scan << 16) | 0xC0000000));
    Pump();
}

// Letters and digits only (no shift state is faked).
void Type(HWND Wnd, const String& S)
{
    // The shift half of the VkKeyScanW result is cut off, so a capital would be typed as its small
    // letter.
    for (wchar_t c : S)
        TypeKey(Wnd, LOBYTE(VkKeyScanW(c)));
}

// The window DC counts from the outer corner of the window and includes the frame, so 0 is the
// frame's first column. A client DC would start inside the frame.
COLORREF WindowPixel(HWND Wnd, int X, int Y)
{
    HDC dc = GetWindowDC(Wnd);
    COLORREF c = GetPixel(dc, X, Y);
    ReleaseDC(Wnd, dc);
    return c;
}

void RepaintAll(HWND Wnd)
{
    // RDW_FRAME needs RDW_INVALIDATE beside it for the non-client area to be painted, and
    // RDW_UPDATENOW paints before the call returns.
    RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump();
}

// The form is already shown when a test starts. Edit is created before Other, so it comes first in
// the tab order, and the test of Enter as Tab relies on that.
struct EditForm : ::testing::Test {
    TForm* Form = nullptr;
    TRzEdit* Edit = nullptr;
    TRzEdit* Other = nullptr;
    void SetUp() override
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(60, 60, 300, 120);
        Form->SetColor(clBtnFace);
        Edit = new TRzEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 10, 150, 21);
        Other = new TRzEdit(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 50, 150, 21);
        Form->Show();
        SetForegroundWindow(Form->Handle());
        Pump();
    }
    void TearDown() override { delete Form; }
    // The wait ends without an assertion if the focus never arrives; the checks after it then fail
    // instead.
    void Focus(TWinControl* C)
    {
        C->SetFocus();
        PumpUntil([&] { return GetFocus() == C->Handle(); });
    }
};

} // namespace

TEST_F(EditForm, TypedKeysReachTheTextAndTheCaretFollows)
{
    Focus(Edit);
    Type(Edit->Handle(), L"abc12");
    EXPECT_EQ(Edit->Text(), L"abc12");
    EXPECT_EQ(Edit->SelStart(), 5);
    // Two steps left take the caret from 5 to 3, so the x lands between "abc" and "12".
    TypeKey(Edit->Handle(), VK_LEFT);
    TypeKey(Edit->Handle(), VK_LEFT);
    Type(Edit->Handle(), L"x");
    EXPECT_EQ(Edit->Text(), L"abcx12");
    Edit->SelectAll();
    EXPECT_EQ(Edit->SelLength(), 6);
    Type(Edit->Handle(), L"z");
    EXPECT_EQ(Edit->Text(), L"z") << "typing replaces the selection";
}

TEST_F(EditForm, ColourFollowsFocusReadOnlyAndEnabledState)
{
    // The form gave its first control the focus as it showed: the colours below are set with it elsewhere.
    Focus(Other);
    // Each state gets a colour of its own, so reading Color() tells which state won.
    Edit->SetFocusColor(clAqua);
    Edit->SetReadOnlyColor(clYellow);
    Edit->SetDisabledColor(clSilver);
    Edit->SetColor(clWhite);
    EXPECT_EQ(Edit->Color(), clWhite);

    Focus(Edit);
    EXPECT_EQ(Edit->Color(), clAqua);
    Focus(Other);
    EXPECT_EQ(Edit->Color(), clWhite);

    Edit->SetReadOnly(true);
    EXPECT_EQ(Edit->Color(), clYellow);
    Focus(Edit);
    EXPECT_EQ(Edit->Color(), clAqua) << "read-only colour while focused only when asked";
    // This takes effect at once, while the edit still has the focus, without leaving and entering
    // again.
    Edit->SetReadOnlyColorOnFocus(true);
    EXPECT_EQ(Edit->Color(), clYellow);
    Focus(Other);
    Edit->SetReadOnly(false);
    EXPECT_EQ(Edit->Color(), clWhite);

    Edit->SetEnabled(false);
    EXPECT_EQ(Edit->Color(), clSilver);
    // White comes back although the edit has shown three other colours: the state colours do not
    // overwrite the one that was set.
    Edit->SetEnabled(true);
    EXPECT_EQ(Edit->Color(), clWhite);

    // A colour set by the user moves the focus colour along only when they were equal.
    Other->SetColor(clLime);
    EXPECT_EQ(Other->FocusColor(), clLime);
    Other->SetFocusColor(clRed);
    Other->SetColor(clGreen);
    EXPECT_EQ(Other->FocusColor(), clRed);

    // The background the system control paints is the state colour.
    Edit->SetText(L"");
    Focus(Edit);
    RepaintAll(Edit->Handle());
    HDC dc = GetDC(Edit->Handle());
    // The text is empty and the point lies near the right edge, away from the caret, so only
    // background can be there.
    COLORREF inside = GetPixel(dc, Edit->ClientWidth() - 3, Edit->ClientHeight() / 2);
    ReleaseDC(Edit->Handle(), dc);
    EXPECT_EQ(inside, ColorToColorRef(clAqua));
}

TEST_F(EditForm, CustomFrameIsPaintedFlatAndBoldWhenHot)
{
    // Without this preference the frame is left to the system while visual styles are on, and the
    // colours set below would not show.
    Edit->SetFramingPreference(fpCustomFraming);
    Edit->SetFrameVisible(true);
    Edit->SetColor(clWhite);
    Edit->SetFrameColor(clRed);
    Edit->SetFrameHotColor(clBlue);
    RepaintAll(Edit->Handle());
    int midY = Edit->Height() / 2, midX = Edit->Width() / 2;
    struct Probe {
        int X, Y;
        TColor Want;
    } flat[] = {{0, midY, clRed},
                {1, midY, clWhite},
                {Edit->Width() - 1, midY, clRed},
                {midX, 0, clRed},
                {midX, Edit->Height() - 1, clRed},
                {midX, Edit->Height() - 2, clWhite}};
    for (const Probe& p : flat)
        EXPECT_EQ(WindowPixel(Edit->Handle(), p.X, p.Y), ColorToColorRef(p.Want)) << p.X << "," << p.Y;

    Edit->SetFrameHotTrack(true);
    // Cutting the frame to two sides gives the next call something to undo. Otherwise the probe
    // near the right edge could not tell whether all four sides came back.
    Edit->SetFrameSides(sdLeft | sdTop);
    Edit->SetFrameHotTrack(true); // outside loading, switching it on takes all four sides again
    // The focus alone makes the frame hot, so the pointer need not be over the edit.
    Focus(Edit);
    RepaintAll(Edit->Handle());
    for (int x : {0, 1})
        EXPECT_EQ(WindowPixel(Edit->Handle(), x, midY), ColorToColorRef(clBlue)) << "hot frame is 2 pixels";
    EXPECT_EQ(WindowPixel(Edit->Handle(), Edit->Width() - 2, midY), ColorToColorRef(clBlue));
    Focus(Other);
    RepaintAll(Edit->Handle());
    EXPECT_EQ(WindowPixel(Edit->Handle(), 0, midY), ColorToColorRef(clRed));
    EXPECT_EQ(WindowPixel(Edit->Handle(), 1, midY), ColorToColorRef(clWhite));
}

TEST_F(EditForm, ThemedFramingLeavesTheFrameToTheSystem)
{
    if (!ThemesActive())
        GTEST_SKIP() << "visual styles are off";
    Edit->SetFrameVisible(true);
    Edit->SetFrameColor(clRed);
    EXPECT_TRUE(Edit->UseThemes());
    RepaintAll(Edit->Handle());
    // Only the absence of red is checked, because the system's own frame colour depends on the
    // theme.
    EXPECT_NE(WindowPixel(Edit->Handle(), 0, Edit->Height() / 2), ColorToColorRef(clRed));
}

TEST_F(EditForm, TabOnEnterMovesTheFocusAndKeepsTheText)
{
    Edit->SetTabOnEnter(true);
    Edit->SetText(L"kept");
    Focus(Edit);
    Edit->SetSelStart(4);
    TypeKey(Edit->Handle(), VK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() == Other->Handle(); }));
    EXPECT_EQ(Edit->Text(), L"kept");
}

TEST_F(EditForm, DropButtonNarrowsTheClientAndRunsFromF4AndAltDown)
{
    int before = Edit->ClientWidth();
    int drops = 0, closes = 0;
    // The handler runs while the edit counts as dropped down, so the open state can only be
    // checked in here. The drop-down ends when it returns, and one F4 therefore counts both a drop
    // and a close.
    Edit->OnDropDown = [&](TObject*) {
        ++drops;
        EXPECT_TRUE(Edit->DroppedDown());
        EXPECT_EQ(Edit->ButtonState(), bsDown);
    };
    Edit->OnCloseUp = [&](TObject*) { ++closes; };
    Edit->SetDropButtonVisible(true);
    // With visual styles the strip is one pixel narrower than a scroll bar: 16 for a 17-pixel bar.
    int strip = GetSystemMetrics(SM_CXVSCROLL) - (ThemesActive() ? 1 : 0);
    EXPECT_EQ(Edit->ClientWidth(), before - strip);

    Focus(Edit);
    TypeKey(Edit->Handle(), VK_F4);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(Edit->DroppedDown());
    EXPECT_EQ(Edit->ButtonState(), bsUp);
    SendMessageW(Edit->Handle(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr) << "the mouse held for the drop-down goes with the next release";

    UINT scan = MapVirtualKeyW(VK_DOWN, MAPVK_VK_TO_VSC);
    // Bit 29 says that Alt is held. The message is posted ready-made because TypeKey cannot hold a
    // second key.
    PostMessageW(Edit->Handle(), WM_SYSKEYDOWN, VK_DOWN, LPARAM(1 | (scan << 16) | 0x20000000));
    Pump();
    EXPECT_EQ(drops, 2);

    Edit->SetReadOnly(true);
    EXPECT_FALSE(Edit->ShowDropButton());
    EXPECT_EQ(Edit->ClientWidth(), before) << "read-only hides the strip";
    TypeKey(Edit->Handle(), VK_F4);
    EXPECT_EQ(drops, 2);
    Edit->SetReadOnly(false);
    EXPECT_TRUE(Edit->ShowDropButton());
    EXPECT_EQ(Edit->ClientWidth(), before - strip);

    // A click on the strip drops down too.
    RECT w;
    GetWindowRect(Edit->Handle(), &w);
    // The point is in screen coordinates, as WM_NCHITTEST expects; the button messages below need
    // it in client coordinates.
    POINT onStrip{w.right - 4, (w.top + w.bottom) / 2};
    // The strip lies outside the narrowed client area, yet it answers HTCLIENT, so clicks there
    // arrive as ordinary mouse messages. The hit test also updates what MouseOverButton reports,
    // so it goes before the click.
    LRESULT hit = SendMessageW(Edit->Handle(), WM_NCHITTEST, 0, MAKELPARAM(onStrip.x, onStrip.y));
    EXPECT_EQ(hit, HTCLIENT);
    EXPECT_TRUE(Edit->MouseOverButton());
    POINT client = onStrip;
    ScreenToClient(Edit->Handle(), &client);
    SendMessageW(Edit->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    SendMessageW(Edit->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    EXPECT_EQ(drops, 3);
}

TEST_F(EditForm, FrameControllerPushesItsSettings)
{
    // The controller ends with the test body, before TearDown frees the form and while Other is
    // still attached, so its end must release the edits.
    TRzFrameController fc(nullptr);
    fc.SetFrameVisible(true);
    fc.SetFrameColor(clMaroon);
    fc.SetFramingPreference(fpCustomFraming);
    fc.SetFocusColor(clAqua);
    // The mask clears the single bit of the focus colour. It has to be set before the controller
    // is attached, since attaching takes over the settings at once.
    Edit->SetFrameControllerNotifications(fccAll & ~(1u << fcpFocusColor));
    Edit->SetFrameController(&fc);
    Other->SetFrameController(&fc);
    EXPECT_TRUE(Edit->FrameVisible());
    EXPECT_EQ(Edit->FrameColor(), clMaroon);
    EXPECT_EQ(Edit->FramingPreference(), fpCustomFraming);
    EXPECT_EQ(Edit->FocusColor(), clWindow) << "a setting left out of the notifications is not taken";
    EXPECT_EQ(Other->FocusColor(), clAqua);
    fc.SetFrameStyle(fsGroove);
    EXPECT_EQ(Other->FrameStyle(), fsGroove);
    // A detached edit keeps the last values it was given: the groove stays while Other goes on to
    // the bump.
    Edit->SetFrameController(nullptr);
    fc.SetFrameStyle(fsBump);
    EXPECT_EQ(Edit->FrameStyle(), fsGroove);
    EXPECT_EQ(Other->FrameStyle(), fsBump);
}

TEST_F(EditForm, TextHintIsTheCueBanner)
{
    // The cue banner is a feature of the common controls' edit, which a program without their manifest
    // does not get.
    if (!SendMessageW(Edit->Handle(), EM_SETCUEBANNER, 0, LPARAM(L"probe")) || !ThemesActive())
        GTEST_SKIP() << "this edit window has no cue banner";
    Edit->SetTextHint(L"Address");
    wchar_t buf[32] = {};
    SendMessageW(Edit->Handle(), EM_GETCUEBANNER, WPARAM(buf), 32);
    EXPECT_STREQ(buf, L"Address");
    Edit->SetFrameVisible(true); // recreates the window
    // Emptying the buffer keeps the earlier text from passing for a successful second read.
    buf[0] = 0;
    SendMessageW(Edit->Handle(), EM_GETCUEBANNER, WPARAM(buf), 32);
    EXPECT_STREQ(buf, L"Address") << "the banner survives a new window";
}

namespace {

// The base SetUp must run first, because the number field needs its form. The field is added to a
// form that is already on screen.
struct NumericForm : EditForm {
    TRzNumericEdit* Number = nullptr;
    void SetUp() override
    {
        EditForm::SetUp();
        Number = new TRzNumericEdit(Form);
        Number->SetParent(Form);
        Number->SetBounds(180, 10, 80, 21);
        Number->SetMin(0);
        Number->SetMax(255);
        Pump();
    }
    // Types into the number field from an empty text and leaves it for the other edit.
    String EnterAndLeave(const String& Keys)
    {
        Focus(Number);
        Number->SelectAll();
        TypeKey(Number->Handle(), VK_DELETE);
        // The minus comes from the numeric keypad, whose key is the same on every layout and needs
        // no shift.
        for (wchar_t c : Keys)
            TypeKey(Number->Handle(), c == L'-' ? VK_SUBTRACT : LOBYTE(VkKeyScanW(c)));
        // The range check and the formatting happen on leaving, so the text is read only after the
        // focus has moved.
        Focus(Other);
        Pump();
        return Number->Text();
    }
};

} // namespace

TEST_F(NumericForm, LeavingChecksTheRangeAndFormatsTheValue)
{
    EXPECT_EQ(EnterAndLeave(L"123"), L"123");
    EXPECT_EQ(EnterAndLeave(L"300"), L"255");
    EXPECT_EQ(EnterAndLeave(L"-5"), L"0");
    // The minimum is 0 as well, so the two limits are now equal.
    Number->SetMax(0);
    EXPECT_EQ(EnterAndLeave(L"1234"), L"1,234") << "an empty range checks nothing";
    EXPECT_EQ(Number->Value(), 1234);
    EXPECT_TRUE(Number->Modified());
}

TEST_F(NumericForm, RefusedCorrectionKeepsTheTextAndTheFocus)
{
    Number->SetValue(10);
    // Clearing the flag refuses the correction to 255, so the number stays as typed and the focus
    // comes back.
    Number->OnRangeError = [](TObject*, Extended, Extended, bool& AutoCorrect) { AutoCorrect = false; };
    Focus(Number);
    Number->SelectAll();
    Type(Number->Handle(), L"300");
    // Focus is not used here: it would wait for the other edit to hold a focus that is handed
    // back.
    Other->SetFocus();
    EXPECT_TRUE(Number->Modified()) << "300 differs from the 10 at entry";
    EXPECT_EQ(Number->FieldValue(), 300);
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() == Number->Handle(); }));
    EXPECT_EQ(Number->Text(), L"300");
}

TEST_F(NumericForm, RejectedKeysAreSwallowedAndEnteringNormalisesTheText)
{
    Number->SetText(L"");
    Focus(Number);
    EXPECT_EQ(Number->Text(), L"0") << "entering an empty edit shows the value";
    Number->SelectAll();
    Type(Number->Handle(), L"4a2");
    // The field takes integers only at this point, so the separator is refused just as the letter
    // was; only 4 and 2 remain.
    TypeKey(Number->Handle(), VK_DECIMAL);
    TypeKey(Number->Handle(), VK_RETURN);
    EXPECT_EQ(Number->Text(), L"42");
    EXPECT_EQ(GetFocus(), Number->Handle()) << "Enter is not a Tab here";

    Number->SetIntegersOnly(false);
    TypeKey(Number->Handle(), VK_DECIMAL);
    Type(Number->Handle(), L"5");
    EXPECT_EQ(Number->Text(), String(L"42") + FormatSettings().DecimalSeparator + L"5")
        << "the keypad key types the system's separator";
}

TEST_F(NumericForm, PasteThatWouldNotReadAsANumberIsRefused)
{
    auto paste = [&](const wchar_t* S) {
        ASSERT_TRUE(OpenClipboard(Form->Handle()));
        EmptyClipboard();
        // The terminating zero is part of CF_UNICODETEXT: "1,024" takes six characters, 12 bytes.
        size_t bytes = (wcslen(S) + 1) * sizeof(wchar_t);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
        memcpy(GlobalLock(h), S, bytes);
        GlobalUnlock(h);
        // Once this succeeds the memory belongs to the system, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT, h);
        CloseClipboard();
        Number->SelectAll();
        SendMessageW(Number->Handle(), WM_PASTE, 0, 0);
    };
    Number->SetText(L"7");
    paste(L"1,024");
    EXPECT_EQ(Number->Text(), L"1,024");
    paste(L"twelve");
    EXPECT_EQ(Number->Text(), L"1,024");
    // Common number readers accept these words as floating-point values, so being readable is not
    // enough for a paste to be taken.
    for (const wchar_t* notANumber : {L"INF", L"-inf", L"NaN"}) {
        paste(notANumber);
        EXPECT_EQ(Number->Text(), L"1,024") << WideToUtf8(notANumber);
    }
    Number->SetReadOnly(true);
    // "5" is a valid number, so only the read-only state can turn it away.
    paste(L"5");
    EXPECT_EQ(Number->Text(), L"1,024");
}
