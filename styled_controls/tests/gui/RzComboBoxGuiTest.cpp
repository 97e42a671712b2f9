// The styled combo box on a shown form: search in drop-down lists and completion in editable boxes typed
// with real key messages, read-only mode, the wheel, the list width, the values behind the items, and the
// face painted from bitmaps.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/Forms.h"
#include "framework/tests/gui/GuiWait.h"
#include "styled_controls/RzComboBox.h"
#include "styled_controls/tests/PixelProbe.h"

namespace {

using guiwait::PumpUntil;

// Each test takes a fresh form with two styled boxes from the ComboForm fixture, picks a style,
// drives the box with posted keys or direct calls, and reads its state back. The typing helpers
// pump the message loop before they return, so checks can follow at once. The box's events only
// raise counters in the fixture, and a test that needs a difference saves the count first. The
// last test paints the box into bitmaps and compares pixels, with system colours resolved to plain
// RGB.
TColor RGBOf(TColor C)
{
    return ColorToRGB(C) & 0xFFFFFF;
}

void Pump()
{
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

// Key down and up through the message loop, whose translation makes the character.
void TypeKey(HWND Wnd, WORD Vk)
{
    UINT scan = MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC);
    // The low word is the repeat count and bits 16 to 23 hold the scan code. Bits 30 and 31, added
    // for the key up, say that the key was down and is now released.
    PostMessageW(Wnd, WM_KEYDOWN, Vk, LPARAM(1 | (scan << 16)));
    PostMessageW(Wnd, WM_KEYUP, Vk, LPARAM(1 | (scan << 16) | 0xC0000000));
    Pump();
}

// VkKeyScanW gives the key in its low byte and the shift state in its high byte, which is dropped.
// So "A" and "a" press the same key, and without Caps Lock both arrive as "a".
void Type(HWND Wnd, const String& S)
{
    for (wchar_t c : S)
        TypeKey(Wnd, LOBYTE(VkKeyScanW(c)));
}

// The style is left to each test. Other exists to take the focus away from Box, and the form owns
// both, so TearDown deletes only the form.
struct ComboForm : ::testing::Test {
    TForm* Form = nullptr;
    TRzComboBox* Box = nullptr;
    TRzComboBox* Other = nullptr;
    int Changes = 0, Matches = 0, NotInList = 0;
    void SetUp() override
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(60, 60, 320, 200);
        Box = new TRzComboBox(Form);
        Box->SetParent(Form);
        Box->SetBounds(10, 10, 120, 21);
        Other = new TRzComboBox(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 60, 120, 21);
        for (const wchar_t* s : {L"Apple", L"Apricot", L"Banana"})
            Box->Items()->Add(s);
        Box->OnChange = [this](TObject*) { ++Changes; };
        Box->OnMatch = [this](TObject*) { ++Matches; };
        Box->OnNotInList = [this](TObject*) { ++NotInList; };
        Box->SetBeepOnInvalidKey(false);
    }
    void TearDown() override { delete Form; }
    // The wait's result is not checked: without the focus, KeyTarget falls back to the box's own
    // window.
    void ShowAndFocus()
    {
        Form->Show();
        SetForegroundWindow(Form->Handle());
        Box->SetFocus();
        PumpUntil([&] { return Box->IsFocused(); });
    }
    // The box's own window or its edit, wherever the focus is: a window of another test shown meanwhile
    // can take the focus away, and keys posted to it never reach the box.
    HWND KeyTarget()
    {
        // Callers ask again before each run of keys, since the focused window can change between
        // them. An editable box has the focus in its child edit, a drop-down list in the box
        // itself.
        HWND focus = GetFocus();
        return focus && (focus == Box->Handle() || IsChild(Box->Handle(), focus)) ? focus : Box->Handle();
    }
};

} // namespace

TEST_F(ComboForm, DropDownListSearchesWhatIsTypedUntilThePause)
{
    Box->SetStyle(csDropDownList);
    ShowAndFocus();
    // The prefix grows key by key: "a" and "ap" find Apple at 0, and "apr" moves on to Apricot at
    // 1.
    Type(KeyTarget(), L"apr");
    EXPECT_EQ(Box->ItemIndex(), 1);
    EXPECT_EQ(Box->SearchString(), L"apr");
    EXPECT_TRUE(Box->SearchTimer()->Enabled());

    TypeKey(KeyTarget(), VK_BACK);
    EXPECT_EQ(Box->ItemIndex(), 0) << "ap finds Apple";
    EXPECT_EQ(Box->SearchString(), L"ap");

    // Calling the expiry directly saves waiting for the timer. Without it the next key would
    // extend the old search to "apb", which begins no item.
    Box->SearchTimerExpired();
    EXPECT_EQ(Box->SearchString(), L"");
    EXPECT_FALSE(Box->SearchTimer()->Enabled());
    Type(KeyTarget(), L"b");
    EXPECT_EQ(Box->ItemIndex(), 2);

    int changes = Changes;
    // "bx" begins no item, so the x is dropped and the search string stays "b".
    Type(KeyTarget(), L"x");
    EXPECT_EQ(Box->ItemIndex(), 2) << "a search that finds nothing keeps the selection";
    EXPECT_EQ(Box->SearchString(), L"b");
    EXPECT_EQ(Changes, changes);

    // The character is posted by itself because the keyboard layout may have no key for it.
    PostMessageW(KeyTarget(), WM_CHAR, 0x0431, 0); // a Cyrillic letter does not search
    Pump();
    EXPECT_EQ(Box->SearchString(), L"b");
    EXPECT_EQ(Box->ItemIndex(), 2);

    TypeKey(KeyTarget(), VK_HOME);
    EXPECT_EQ(Box->SearchString(), L"") << "navigation keys start a new search";
}

TEST_F(ComboForm, EditableBoxCompletesTypedTextAndSelectsTheTail)
{
    Box->SetStyle(csDropDown);
    ShowAndFocus();
    // The key arrives as a small "a", yet the text takes the item's own capital. The typed part is
    // 0 to 1, and the added tail runs from 1 to 5.
    Type(KeyTarget(), L"A");
    EXPECT_EQ(Box->Text(), L"Apple");
    DWORD start = 0, end = 0;
    SendMessageW(Box->Handle(), CB_GETEDITSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 5u) << "pple is selected";
    int matches = Matches;
    // The "p" replaces the selected tail and still completes to Apple, so nothing is matched anew;
    // the "r" makes "apr" and brings Apricot, the one new match.
    Type(KeyTarget(), L"pr");
    EXPECT_EQ(Box->Text(), L"Apricot");
    SendMessageW(Box->Handle(), CB_GETEDITSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 7u);
    EXPECT_EQ(Matches, matches + 1) << "the item changed once, from Apple to Apricot";

    // Text that is no item is typed as it comes, and leaving says so once.
    Box->SetText(L"");
    // The text and the search string are separate state, so both are emptied before the next word.
    Box->ClearSearchString();
    Type(KeyTarget(), L"zq");
    EXPECT_EQ(Box->Text(), L"zq");
    Other->SetFocus();
    PumpUntil([&] { return !Box->IsFocused(); });
    EXPECT_EQ(NotInList, 1);
}

TEST_F(ComboForm, KeepSearchCaseKeepsTheTypedCharacters)
{
    Box->SetStyle(csDropDown);
    Box->SetKeepSearchCase(true);
    ShowAndFocus();
    // The two typed letters stay as they came and only "ple" is taken from Apple; without the
    // setting the same keys give "Apple".
    Type(KeyTarget(), L"ap");
    EXPECT_EQ(Box->Text(), L"apple");
}

TEST_F(ComboForm, WithoutAllowEditOnlyItemsCanBeTyped)
{
    Box->SetStyle(csDropDown);
    Box->SetAllowEdit(false);
    ShowAndFocus();
    // No item begins with z, so the key leaves the text empty.
    Type(KeyTarget(), L"z");
    EXPECT_EQ(Box->Text(), L"");
    Type(KeyTarget(), L"b");
    EXPECT_EQ(Box->Text(), L"Banana");
    PostMessageW(KeyTarget(), WM_CHAR, 24, 0); // Ctrl+X
    Pump();
    EXPECT_EQ(Box->Text(), L"Banana");
}

TEST_F(ComboForm, ReadOnlyIgnoresKeysClicksAndTheWheel)
{
    Box->SetStyle(csDropDownList);
    Box->SetReadOnlyColor(clYellow);
    Box->SetItemIndex(1);
    Box->SetReadOnly(true);
    EXPECT_EQ(Box->Color(), clYellow);
    ShowAndFocus();
    int changes = Changes;
    Type(KeyTarget(), L"b");
    // Obeyed, the letter, the arrow or the wheel notch would each take the selection from 1 to 2,
    // so an index still at 1 shows that none got through.
    TypeKey(KeyTarget(), VK_DOWN);
    Box->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
    EXPECT_EQ(Box->ItemIndex(), 1);
    EXPECT_EQ(Changes, changes);
    Box->SetReadOnly(false);
    EXPECT_NE(Box->Color(), clYellow);
}

TEST_F(ComboForm, WheelStepsThroughTheClosedListAndStopsAtTheEnds)
{
    Box->SetStyle(csDropDownList);
    Form->Show();
    // The signed delta travels in the high word: -120 becomes 0xFF88. A positive delta steps
    // towards the first item.
    auto wheel = [&](int Delta) { Box->Perform(CM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(Delta))), 0); };
    Box->SetItemIndex(2);
    int changes = Changes;
    wheel(-WHEEL_DELTA);
    EXPECT_EQ(Box->ItemIndex(), 2);
    EXPECT_EQ(Changes, changes) << "nothing past the last item";
    wheel(WHEEL_DELTA);
    EXPECT_EQ(Box->ItemIndex(), 1);
    EXPECT_EQ(Changes, changes + 1);
    Box->SetItemIndex(0);
    wheel(WHEEL_DELTA);
    EXPECT_EQ(Box->ItemIndex(), 0);
    EXPECT_EQ(Changes, changes + 1) << "wheel up on the first item fires nothing";
    // With nothing selected, even a notch upwards picks the first item.
    Box->SetItemIndex(-1);
    wheel(WHEEL_DELTA);
    EXPECT_EQ(Box->ItemIndex(), 0);
}

TEST_F(ComboForm, ValuesStandBehindTheItems)
{
    Box->SetStyle(csDropDownList);
    Box->Items()->Clear();
    Box->AddItemValue(L"One", L"1");
    Box->AddItemValue(L"Two", L"");
    Form->Show();
    Box->SetItemIndex(0);
    EXPECT_EQ(Box->Value(), L"1");
    Box->SetItemIndex(1);
    EXPECT_EQ(Box->Value(), L"Two") << "an empty value falls back to the item text";
    // "2" is neither a stored value nor the text of an item without one, so the selection is
    // cleared.
    Box->SetValue(L"2");
    EXPECT_EQ(Box->ItemIndex(), -1);
    Box->SetValue(L"Two");
    EXPECT_EQ(Box->ItemIndex(), 1);
    Box->SetValue(L"1");
    EXPECT_EQ(Box->ItemIndex(), 0);
    EXPECT_EQ(Changes, 0) << "setting the value is no user change";
}

TEST_F(ComboForm, ListIsAsWideAsTheWidestItem)
{
    Box->SetStyle(csDropDownList);
    Box->Items()->Add(L"A rather long item that needs more room than the box");
    Form->Show();
    Box->SetDroppedDown(true);
    Pump();
    HDC dc = GetDC(Box->Handle());
    // A DC from GetDC starts with the system's default font, so the box's font must be selected
    // for the measured width to agree with the box's. The old font goes back before the release.
    HGDIOBJ old = SelectObject(dc, Box->Font()->Handle());
    // As wide as the item is inked.
    const int inked = TextLineWidth(dc, Box->Items()->Get(3), DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(Box->Handle(), dc);
    EXPECT_EQ(Box->ActualDropDownWidth(), inked + 8);
    EXPECT_EQ(SendMessageW(Box->Handle(), CB_GETDROPPEDWIDTH, 0, 0), inked + 8);
    Box->SetDroppedDown(false);
    Pump();
    // A width set by hand takes the place of the measured one the next time the list opens.
    Box->SetDropDownWidth(300);
    Box->SetDroppedDown(true);
    Pump();
    EXPECT_EQ(Box->ActualDropDownWidth(), 300);
    Box->SetDroppedDown(false);
    Pump();
}

TEST_F(ComboForm, FaceIsPaintedFromTheBitmaps)
{
    // The language box as the settings page sets it up, with plain pictures that are easy to tell apart.
    Box->SetStyle(csDropDownList);
    Box->SetFrameVisible(true);
    Box->SetItemIndex(0);
    auto up = SolidBitmap(17, 21, clRed);
    auto hot = SolidBitmap(17, 21, clLime);
    // A single black pixel at the centre of a 5 by 3 glyph makes its position exact to the pixel.
    auto glyph = PatternBitmap(5, 3, [](int x, int y) { return x == 2 && y == 1 ? clBlack : clWhite; });
    auto bevel = PatternBitmap(
        30, 21, [](int x, int y) { return x == 0 || y == 0 || x == 29 || y == 20 ? clNavy : clWhite; });
    Box->Bitmaps()->SetUp(up.get());
    Box->Bitmaps()->SetHot(hot.get());
    Box->Bitmaps()->SetGlyphUP(glyph.get());
    Box->Bitmaps()->SetGlyphHot(glyph.get());
    Box->Bitmaps()->SetBevelUp(bevel.get());
    Form->Show();
    Pump();
    // Neither focused nor under the pointer, whatever window and pointer place the last test left: a shown
    // form may give the box the focus, and either makes it look hot.
    SetCursorPos(Form->Left() + Form->Width() + 40, Form->Top() + Form->Height() + 40);
    Other->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return !Box->Hot(); })) << "the box still looks hot";

    // A DC in wParam makes the box paint there instead of on the screen. The fuchsia ground is no
    // expected colour, so a spot left unpainted fails its check.
    auto render = [&] {
        auto bmp = SolidBitmap(Box->Width(), Box->Height(), clFuchsia);
        Box->Perform(WM_PAINT, WPARAM(bmp->Canvas()->Handle()));
        return bmp;
    };
    int cx = GetSystemMetrics(SM_CXVSCROLL);
    TRect b(Box->Width() - cx - 2, 2, Box->Width() - 2, Box->Height() - 2);
    // With a 17-pixel scroll bar and a box of 120 by 21, the button spans 101 to 118 across and 2
    // to 19 down. The glyph starts at 107, 9 and its black pixel lies at 109, 10.
    int gx = b.left + (b.Width() - 5) / 2 + 2, gy = b.top + (b.Height() - 3) / 2 + 1;

    auto face = render();
    EXPECT_EQ(PixelAt(*face, b.left + 1, b.top + 1), clRed) << "the up picture fills the button";
    EXPECT_EQ(PixelAt(*face, gx, gy), clBlack) << "the glyph is centred";
    EXPECT_EQ(PixelAt(*face, gx - 1, gy), clRed) << "white glyph pixels let the button show";
    EXPECT_EQ(PixelAt(*face, 0, Box->Height() / 2), clNavy) << "the bevel is stretched over the box";
    EXPECT_EQ(PixelAt(*face, Box->Width() - 1, 0), clNavy);
    // Stretched from 30 to 120 pixels, each bevel column covers four, so x 4 is the first one
    // inside the navy edge.
    EXPECT_EQ(PixelAt(*face, 4, Box->Height() / 2), RGBOf(clWindow))
        << "white bevel pixels let the text area show";

    Box->SetFocus();
    PumpUntil([&] { return Box->IsFocused(); });
    auto focused = render();
    EXPECT_EQ(PixelAt(*focused, b.left + 1, b.top + 1), clLime) << "the hot picture while focused";
    EXPECT_EQ(RGBOf(PixelAt(*focused, 4, Box->Height() / 2)), RGBOf(clHighlight))
        << "the text is highlighted";
    // The call simply fails when the folder is already there, which does no harm.
    CreateDirectoryW(L"screens", nullptr);
    focused->SaveToFile(L"screens/RzComboBox_focused.bmp");
}
