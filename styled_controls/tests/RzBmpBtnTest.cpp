/*
 * Drives bitmap buttons by sending them window messages directly, then checks their state, their
 * events and the pixels they paint. The buttons sit on a hidden host, or on a form that stays
 * invisible, so no real mouse or screen is involved. Render has a button paint into a bitmap, and
 * PixelAt or BoxOf read back what was drawn. State pictures from FillBitmaps are solid and of
 * different colours, so one pixel tells which picture was chosen. A mouse press counts after
 * WM_SETFOCUS has reached the button, so the mouse tests send that message first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/HiddenHost.h"
#include "styled_controls/RzBmpBtn.h"
#include "styled_controls/RzCommon.h"
#include "styled_controls/tests/PixelProbe.h"

namespace {

// Yellow in a rendered button means the parent's background came through. It differs from the
// fuchsia that Render starts with, so a pixel that nobody painted is not mistaken for the parent.
constexpr TColor HostColor = clYellow;

// A hidden window holding buttons; the buttons are its children and go with it.
struct THost : THiddenHost {
    THost() : THiddenHost(HostColor) {}
    TRzBmpButton* Add(int Left = 10, int Top = 10)
    {
        // No owner is given, so the button's lifetime hangs on its parent: the returned pointer
        // must not be used once the host is gone. A test may still delete a button early, as the
        // shared picture test does.
        auto* b = new TRzBmpButton(nullptr);
        b->SetParent(&Host);
        b->SetLeft(Left);
        b->SetTop(Top);
        return b;
    }
};

// WM_PAINT carries a device context in its wParam, so the button paints into the bitmap, which
// works although the host is hidden. The bitmap takes the button's size at the time of the call
// and is a snapshot: after a change of state or size, render again.
std::unique_ptr<TBitmap> Render(TRzBmpButton& B)
{
    auto bmp = SolidBitmap(B.Width(), B.Height(), clFuchsia);
    B.Perform(WM_PAINT, WPARAM(bmp->Canvas()->Handle()));
    return bmp;
}

LPARAM At(int X, int Y)
{
    // X goes into the low word and Y into the high word, the layout of mouse messages: At(200, 5)
    // gives 0x000500C8.
    return MAKELPARAM(X, Y);
}

// The coordinates are relative to the button, not to the host. No focus message is sent here, so a
// test that wants the press to count must send WM_SETFOCUS before it, or use ClickWithMouse.
void Press(TRzBmpButton& B, int X = 5, int Y = 5)
{
    B.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(X, Y));
}

void Release(TRzBmpButton& B, int X = 5, int Y = 5)
{
    // The key state is 0 because the left button is already up when this message arrives.
    B.Perform(WM_LBUTTONUP, 0, At(X, Y));
}

void ClickWithMouse(TRzBmpButton& B)
{
    // The message alone tells the button it has the focus; a window on a hidden host could not get
    // the real one, and without it the press would be ignored.
    B.Perform(WM_SETFOCUS);
    Press(B);
    Release(B);
}

// Starts as an inside-out box, so the first pixel found sets all four edges through min and max: a
// single pixel at (3, 2) gives 3, 2, 3, 2. Right and Bottom are the last pixels inside, not one
// past them as in a TRect. Right stays -1 when nothing was found, which is what Empty looks at.
struct TTextBox {
    int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1;
    bool Empty() const { return Right < 0; }
};

// The bounding box of the pixels of one colour.
TTextBox BoxOf(TBitmap& Bmp, TColor Color)
{
    TTextBox b;
    // The match is exact, so a pixel whose colour was blended by font smoothing does not count,
    // and the box can be slightly smaller than the glyphs look.
    for (int y = 0; y < Bmp.Height(); ++y)
        for (int x = 0; x < Bmp.Width(); ++x)
            if (PixelAt(Bmp, x, y) == Color) {
                b.Left = std::min(b.Left, x);
                b.Top = std::min(b.Top, y);
                b.Right = std::max(b.Right, x);
                b.Bottom = std::max(b.Bottom, y);
            }
    return b;
}

// Distinct picture colours for each state bitmap.
enum TPic { pUp, pUpF, pDis, pDown, pDownF, pStay, pHot, pHotF, pCount };
// Looked up by enumerator, so the order must follow TPic and a new state needs its colour at the
// same place; a forgotten one at the end would compile and silently be black. None of the colours
// is olive, the default key colour, which would let the parent show instead of the picture.
constexpr TColor PicColors[pCount] = {0x102030, 0x203040, 0x304050, 0x405060,
                                      0x506070, 0x607080, 0x708090, 0x8090A0};

// States that are not listed are left alone, which lets a test see what the button falls back to.
// In the default size mode the up picture would resize the button to 30 by 24, so a test that
// wants its own size must call SetButtonSize first.
void FillBitmaps(TRzBmpButton& B, std::initializer_list<TPic> Present)
{
    for (TPic p : Present) {
        // The picture dies at the end of each pass, which is fine because the setters below copy
        // it.
        auto pic = SolidBitmap(30, 24, PicColors[p]);
        TRzButtonBitmaps& bm = *B.Bitmaps();
        switch (p) {
        case pUp:
            bm.SetUp(pic.get());
            break;
        case pUpF:
            bm.SetUpAndFocused(pic.get());
            break;
        case pDis:
            bm.SetDisabled(pic.get());
            break;
        case pDown:
            bm.SetDown(pic.get());
            break;
        case pDownF:
            bm.SetDownAndFocused(pic.get());
            break;
        case pStay:
            bm.SetStayDown(pic.get());
            break;
        case pHot:
            bm.SetHot(pic.get());
            break;
        case pHotF:
            bm.SetHotAndFocused(pic.get());
            break;
        default:
            break;
        }
    }
}

} // namespace

TEST(RzButtonBitmaps, WritingCopiesThePictureAndEveryChangeIsReported)
{
    TRzButtonBitmaps bm;
    int changes = 0;
    bm.OnChange = [&](TObject*) { ++changes; };
    auto pic = SolidBitmap(7, 5, clRed);
    bm.SetHot(pic.get());
    // The test asks for at least one report, since a single write may report more than once.
    EXPECT_GT(changes, 0);
    ASSERT_TRUE(BitmapPresent(bm.Hot()));
    EXPECT_NE(bm.Hot(), pic.get());
    EXPECT_EQ(bm.Hot()->Width(), 7);
    // Painting on the source afterwards proves that the pixels were copied too; the different
    // pointers alone would not show that.
    pic->Canvas()->SetPixels(0, 0, clBlue);
    EXPECT_EQ(PixelAt(*bm.Hot(), 0, 0), clRed) << "the button keeps its own copy";

    // From here the count is traced exactly: the unchanged olive leaves it at 0, fuchsia makes it
    // 1, so any report from SetGlyphDown must take it above 1.
    changes = 0;
    bm.SetTransparentColor(clOlive);
    EXPECT_EQ(changes, 0) << "olive is the key colour already";
    bm.SetTransparentColor(clFuchsia);
    EXPECT_EQ(changes, 1);
    bm.SetGlyphDown(pic.get());
    EXPECT_GT(changes, 1) << "the extra pictures report their changes too";
    EXPECT_FALSE(BitmapPresent(bm.Up()));
}

TEST(RzButtonBitmaps, ButtonsShowOneSharedPictureAndAWriterReplacesOnlyItsOwnState)
{
    THost host;
    TRzBmpButton* first = host.Add(10, 10);
    TRzBmpButton* second = host.Add(10, 60);
    std::shared_ptr<TBitmap> picture = SolidBitmap(30, 24, clBlue);
    int changes = 0;
    // The handler already installed is copied into the capture before the new one takes its place,
    // and is called on from it. Without that call the button's own handler would not run, and the
    // width check below relies on the button following its pictures.
    first->Bitmaps()->OnChange = [&, buttons = first->Bitmaps()->OnChange](TObject* Sender) {
        ++changes;
        THandlerEntry::Call(buttons, Sender);
    };
    first->Bitmaps()->Share(TButtonBitmapSlot::Up, picture);
    first->Bitmaps()->Share(TButtonBitmapSlot::Hot, picture);
    second->Bitmaps()->Share(TButtonBitmapSlot::Up, picture);
    // Three pictures are shared but two changes are counted, because the counter listens to the
    // first button's bitmaps and not to the second's.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(first->Bitmaps()->Up(), picture.get()) << "shown as it is, not copied";
    EXPECT_EQ(first->Bitmaps()->Hot(), picture.get());
    EXPECT_EQ(second->Bitmaps()->Up(), picture.get());
    EXPECT_EQ(first->Width(), 30) << "a shared picture sizes the button like a copied one";
    EXPECT_EQ(PixelAt(*Render(*first), 15, 12), clBlue);
    EXPECT_EQ(PixelAt(*Render(*second), 15, 12), clBlue);

    // Writing the first button's up state gives it a bitmap of its own; the picture and the other button
    // (and the first button's other state) stay as they were.
    auto red = SolidBitmap(30, 24, clRed);
    first->Bitmaps()->SetUp(red.get());
    EXPECT_NE(first->Bitmaps()->Up(), picture.get());
    EXPECT_EQ(PixelAt(*Render(*first), 15, 12), clRed);
    EXPECT_EQ(PixelAt(*picture, 15, 12), clBlue);
    EXPECT_EQ(PixelAt(*Render(*second), 15, 12), clBlue);
    EXPECT_EQ(first->Bitmaps()->Hot(), picture.get());

    // Emptying a state drops the button's hold on the picture; the last holder to go lets it go.
    std::weak_ptr<TBitmap> watch = picture;
    // At this point the picture has three holders: this variable, the first button's hot state and
    // the second button's up state. The reset, the null share and the delete drop them one by one,
    // and the weak pointer, which holds nothing itself, shows when the last has gone.
    picture.reset();
    first->Bitmaps()->Share(TButtonBitmapSlot::Hot, nullptr);
    EXPECT_FALSE(BitmapPresent(first->Bitmaps()->Hot()));
    EXPECT_FALSE(watch.expired()) << "the second button still shows it";
    delete second;
    EXPECT_TRUE(watch.expired());

    // A bitmap object without any size is treated like null: the state counts as not present, and
    // Shared returns null instead of the object handed in.
    auto empty = std::make_shared<TBitmap>();
    first->Bitmaps()->Share(TButtonBitmapSlot::Up, empty);
    EXPECT_FALSE(BitmapPresent(first->Bitmaps()->Up())) << "an empty picture empties the state";
    EXPECT_EQ(first->Bitmaps()->Shared(TButtonBitmapSlot::Up), nullptr);
}

// A promised state picture is made the first time the state is shown, once; a state written before then
// never makes it.
TEST(RzButtonBitmaps, PromisedPictureIsMadeWhenItsStateIsFirstShown)
{
    THost host;
    TRzBmpButton* b = host.Add(10, 10);
    std::map<TButtonBitmapSlot, int> made;
    auto promise = [&](TButtonBitmapSlot Slot, TColor Color) {
        // Slot and Color are captured by value because they are parameters that end when promise
        // returns, while the maker runs later. The counter is captured by reference, so a maker
        // must not run once the test's locals are gone.
        b->Bitmaps()->Promise(Slot, [&made, Slot, Color] {
            ++made[Slot];
            return std::shared_ptr<TBitmap>(SolidBitmap(30, 24, Color));
        });
    };
    promise(TButtonBitmapSlot::Up, clBlue);
    promise(TButtonBitmapSlot::Hot, clRed);
    promise(TButtonBitmapSlot::Down, clLime);
    const std::map<TButtonBitmapSlot, int> upOnly{{TButtonBitmapSlot::Up, 1}};
    // Comparing the whole map also shows that neither the hot nor the down picture was made, since
    // a maker's first call is what adds its slot.
    EXPECT_EQ(made, upOnly) << "the button takes its size from the up picture";
    EXPECT_EQ(b->Width(), 30);
    EXPECT_EQ(PixelAt(*Render(*b), 15, 12), clBlue);
    EXPECT_EQ(made, upOnly);
    b->Perform(CM_MOUSEENTER);
    EXPECT_EQ(PixelAt(*Render(*b), 15, 12), clRed);
    // The second paint in the same state must reuse the picture, so the count below stays at 1.
    EXPECT_EQ(PixelAt(*Render(*b), 15, 12), clRed);
    EXPECT_EQ(made[TButtonBitmapSlot::Hot], 1);
    b->Bitmaps()->Share(TButtonBitmapSlot::Down, SolidBitmap(30, 24, clYellow));
    EXPECT_EQ(PixelAt(*b->Bitmaps()->Down(), 15, 12), clYellow);
    // Uses count and not the index operator, which would insert a zero entry for the slot it is
    // asked about.
    EXPECT_EQ(made.count(TButtonBitmapSlot::Down), 0u);
}

// Other tests build on these defaults: the 80 by 30 size gives the edges of the hit area,
// bszButtonToBitmap lets a picture resize the button, and olive is the colour the patterns use for
// see-through parts.
TEST(RzBmpButton, StartsAsTheDesignSays)
{
    THost host;
    TRzBmpButton* b = host.Add();
    EXPECT_EQ(b->Width(), 80);
    EXPECT_EQ(b->Height(), 30);
    EXPECT_TRUE(b->TabStop());
    EXPECT_TRUE(b->ParentFont());
    EXPECT_EQ(b->Color(), clBtnFace);
    EXPECT_EQ(b->Caption(), L"");
    EXPECT_EQ(b->ButtonSize(), bszButtonToBitmap);
    EXPECT_EQ(b->Bitmaps()->TransparentColor(), clOlive);
    EXPECT_EQ(b->GraveTextColor(), clGray);
}

// Each row gives the pictures present, the input, the ShowFocus setting and the picture that must
// appear. Rows that lack pictures pin the fallback order: focused and hovered takes pHotF, else
// pHot, else pUpF. With ShowFocus off the focus variants are passed over even when present, so the
// same input gives pHot.
TEST(RzBmpButton, StateImageChoice)
{
    struct Case {
        const char* Name;
        // An initializer_list does not own its elements; these live as long as the table because
        // they are written in its own initializer. A row copied out to outlive the table would be
        // left with a dangling list.
        std::initializer_list<TPic> Present;
        bool Focus, Hover, Press, StayDown, ShowFocus;
        TPic Want;
    } cases[] = {
        {"up", {pUp, pUpF, pHot, pHotF, pDown, pDownF, pStay}, false, false, false, false, true, pUp},
        {"focused", {pUp, pUpF, pHot, pHotF}, true, false, false, false, true, pUpF},
        {"hot", {pUp, pUpF, pHot, pHotF}, false, true, false, false, true, pHot},
        {"hot focused", {pUp, pUpF, pHot, pHotF}, true, true, false, false, true, pHotF},
        {"hot focused without its own", {pUp, pUpF, pHot}, true, true, false, false, true, pHot},
        {"hot focused without hot images", {pUp, pUpF}, true, true, false, false, true, pUpF},
        {"focus variants off", {pUp, pUpF, pHot, pHotF}, true, true, false, false, false, pHot},
        {"focus variants off, no hover", {pUp, pUpF, pHot, pHotF}, true, false, false, false, false, pUp},
        {"pressed", {pUp, pDown, pDownF}, false, false, true, false, true, pDown},
        {"pressed focused", {pUp, pDown, pDownF}, true, false, true, false, true, pDownF},
        {"pressed, only up", {pUp}, true, false, true, false, true, pUp},
        {"stay down", {pUp, pDown, pStay}, false, false, false, true, true, pStay},
        {"stay down without its own", {pUp, pDown}, false, false, false, true, true, pDown},
        {"stay down, only up", {pUp}, false, false, false, true, true, pUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        THost host;
        TRzBmpButton* b = host.Add();
        // The mode is set before the bounds and the pictures, otherwise the default mode would
        // give the button the picture's size instead of 40 by 20.
        b->SetButtonSize(bszStretchToButton);
        b->SetBounds(10, 10, 40, 20);
        b->SetShowFocus(c.ShowFocus);
        FillBitmaps(*b, c.Present);
        if (c.Focus)
            b->Perform(WM_SETFOCUS);
        if (c.Hover)
            b->Perform(CM_MOUSEENTER);
        // The press is made with the space bar, which works without a focus message; a mouse press
        // could not serve the rows that are pressed but not focused.
        if (c.Press)
            b->Perform(WM_KEYDOWN, VK_SPACE);
        // The group comes first, because SetDown has no effect on a button outside a group.
        if (c.StayDown) {
            b->SetGroupIndex(1);
            b->SetDown(true);
        }
        auto bmp = Render(*b);
        // One sample at the centre and one in the corner show that the 30 by 24 picture was
        // stretched over the whole 40 by 20 button.
        EXPECT_EQ(PixelAt(*bmp, 20, 10), PicColors[c.Want]);
        EXPECT_EQ(PixelAt(*bmp, 0, 0), PicColors[c.Want]);
    }
}

TEST(RzBmpButton, DisabledShowsItsOwnImageOrAnEmbossedCopyOfUp)
{
    THost host;
    TRzBmpButton* own = host.Add();
    own->SetButtonSize(bszStretchToButton);
    FillBitmaps(*own, {pUp, pDis});
    own->SetEnabled(false);
    EXPECT_EQ(PixelAt(*Render(*own), 20, 10), PicColors[pDis]);

    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszCheckBox);
    b->SetBounds(10, 10, 20, 20);
    // White picture with a black square at (2, 2)-(5, 5).
    auto up = PatternBitmap(
        10, 10, [](int x, int y) { return x >= 2 && x <= 5 && y >= 2 && y <= 5 ? clBlack : clWhite; });
    b->Bitmaps()->SetUp(up.get());
    b->SetEnabled(false);
    auto bmp = Render(*b);
    EXPECT_EQ(b->State(), bsDisabled);
    // PixelAt returns plain colour values, so the system colours must be resolved to theirs before
    // comparing, with the top byte masked off.
    const TColor face = ColorToRGB(clBtnFace) & 0xFFFFFF, shadow = ColorToRGB(clBtnShadow) & 0xFFFFFF;
    // The black square at 2 to 5 turns into shadow in place. Its highlight copy covers 3 to 6 and
    // lies behind, so it shows just in column 6 and row 6: (6, 6) is white, while (6, 2) is still
    // face because the copy begins at row 3. The white parts of the picture become face as well.
    EXPECT_EQ(PixelAt(*bmp, 3, 3), shadow);
    EXPECT_EQ(PixelAt(*bmp, 5, 5), shadow);
    EXPECT_EQ(PixelAt(*bmp, 6, 6), clWhite) << "highlight one pixel to the lower right";
    EXPECT_EQ(PixelAt(*bmp, 6, 2), face);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), face);
    EXPECT_EQ(PixelAt(*bmp, 8, 8), face);

    b->SetEnabled(true);
    bmp = Render(*b);
    EXPECT_EQ(b->State(), bsUp);
    EXPECT_EQ(PixelAt(*bmp, 3, 3), clBlack);
}

TEST(RzBmpButton, WithoutBorderTheParentShowsThroughAndTheKeyColour)
{
    THost host;
    TRzBmpButton* b = host.Add();
    // Columns 0 to 9 have the key colour and the rest are blue, so the samples at x = 5 and x = 20
    // fall on either side of the boundary.
    auto up = PatternBitmap(30, 20, [](int x, int y) { return x < 10 ? clOlive : clBlue; });
    b->Bitmaps()->SetUp(up.get());
    EXPECT_EQ(b->Width(), 30) << "the button takes the picture's size";
    auto bmp = Render(*b);
    EXPECT_EQ(PixelAt(*bmp, 5, 10), HostColor);
    EXPECT_EQ(PixelAt(*bmp, 20, 10), clBlue);

    TRzBmpButton* bare = host.Add(100, 10);
    bare->SetCaption(L"x");
    EXPECT_EQ(PixelAt(*Render(*bare), 1, 1), HostColor) << "no picture: only the parent and the caption";
}

TEST(RzBmpButton, ButtonToBitmapKeepsThePicturesSizePlusTheBorder)
{
    THost host;
    TRzBmpButton* b = host.Add();
    auto up = SolidBitmap(103, 38, clBlue);
    b->Bitmaps()->SetUp(up.get());
    EXPECT_EQ(b->Width(), 103);
    EXPECT_EQ(b->Height(), 38);
    // In this mode the picture decides the size, so the requested 200 by 10 is not taken.
    b->SetBounds(0, 0, 200, 10);
    EXPECT_EQ(b->Width(), 103);
    EXPECT_EQ(b->Height(), 38);
    // The border is added on both sides: one pixel each makes 103 + 2 = 105 and 38 + 2 = 40, and
    // the two-pixel button border makes 103 + 4 = 107.
    b->SetButtonBorder(bbSingle);
    EXPECT_EQ(b->Width(), 105);
    EXPECT_EQ(b->Height(), 40);
    b->SetButtonBorder(bbButton);
    EXPECT_EQ(b->Width(), 107);

    b->SetButtonSize(bszStretchToButton);
    b->SetBounds(0, 0, 200, 10);
    EXPECT_EQ(b->Width(), 200) << "other modes leave the size alone";
}

TEST(RzBmpButton, PlainClickFiresOnceAndSetsTheFormsModalResult)
{
    // This test needs a real form, because the modal result is written to the form that holds the
    // button. HandleNeeded makes the windows without showing them.
    TForm form(nullptr);
    form.SetVisible(false);
    auto* b = new TRzBmpButton(nullptr);
    b->SetParent(&form);
    form.HandleNeeded();
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->SetModalResult(mrOk);
    b->Perform(WM_SETFOCUS);
    Press(*b);
    EXPECT_EQ(b->State(), bsDown);
    EXPECT_EQ(clicks, 0);
    Release(*b);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->State(), bsUp);
    EXPECT_EQ(form.ModalResult(), mrOk);

    // The form still holds mrOk from the first click, so reading mrNone afterwards proves that the
    // click wrote it.
    b->SetModalResult(mrNone);
    b->Click();
    EXPECT_EQ(form.ModalResult(), mrNone) << "a button without a result clears the form's";
}

TEST(RzBmpButton, PressNeedsTheFocusFirst)
{
    THost host;
    TRzBmpButton* b = host.Add();
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    Press(*b);
    Release(*b);
    EXPECT_EQ(clicks, 0) << "a hidden button cannot take the focus, so nothing is pressed";
}

TEST(RzBmpButton, ReleasingOutsideGivesNoClickAndMovingBackShowsThePressAgain)
{
    THost host;
    TRzBmpButton* b = host.Add();
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->Perform(WM_SETFOCUS);
    Press(*b);
    b->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(200, 5));
    EXPECT_EQ(b->State(), bsUp);
    // The hit area is not symmetrical: X must be below the width, but Y may equal the height. At
    // 80 by 30 that puts (5, 30) inside and (80, 5) outside.
    b->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(5, b->Height()));
    EXPECT_EQ(b->State(), bsDown) << "the bottom edge counts as inside";
    b->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(b->Width(), 5));
    EXPECT_EQ(b->State(), bsUp) << "the right edge does not";
    Release(*b, 200, 5);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b->State(), bsUp);
    EXPECT_FALSE(b->Dragging());

    // The focus message from the start still holds, so a second press needs none. A release on the
    // bottom edge counts as inside here too and gives the click.
    Press(*b);
    Release(*b, 5, b->Height());
    EXPECT_EQ(clicks, 1);
}

TEST(RzBmpButton, GroupKeepsOneButtonDown)
{
    THost host;
    TRzBmpButton* a = host.Add(10, 10);
    TRzBmpButton* b = host.Add(100, 10);
    TRzBmpButton* other = host.Add(200, 10);
    for (TRzBmpButton* x : {a, b})
        x->SetGroupIndex(1);
    other->SetGroupIndex(2);
    other->SetDown(true);
    a->SetDown(true);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(a->State(), bsExclusive);

    int bClicks = 0;
    b->OnClick = [&](TObject*) { ++bClicks; };
    // The click takes the down state over from the other member: b goes down and a comes up, while
    // the button in group 2 keeps its own.
    ClickWithMouse(*b);
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->State(), bsExclusive);
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), bsUp);
    EXPECT_TRUE(other->Down()) << "another group is not touched";
    EXPECT_EQ(bClicks, 1);

    ClickWithMouse(*b);
    EXPECT_EQ(bClicks, 2);
    EXPECT_TRUE(b->Down()) << "the down button of a group cannot be released by clicking";
    // As long as the group does not allow all up, the property is held to the same rule as the
    // mouse: the request is ignored, and the way to raise this button is to put another one down.
    b->SetDown(false);
    EXPECT_TRUE(b->Down());
}

TEST(RzBmpButton, AllowAllUpIsSharedAndLetsTheGroupGoUp)
{
    THost host;
    TRzBmpButton* a = host.Add(10, 10);
    TRzBmpButton* b = host.Add(100, 10);
    a->SetGroupIndex(3);
    b->SetGroupIndex(3);
    // Both buttons are in the group before the setting is made, so b can get it from a alone;
    // nothing is set on b itself.
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp()) << "the group shares one setting";
    b->SetDown(true);
    ClickWithMouse(*b);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(b->State(), bsUp);
}

TEST(RzBmpButton, DownOutsideAGroupStaysUp)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetDown(true);
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(b->State(), bsUp);
}

TEST(RzBmpButton, KeyboardPressesAndAccelerator)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetCaption(L"&Save && close");
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->Perform(WM_KEYDOWN, VK_SPACE);
    EXPECT_EQ(b->State(), bsDown);
    EXPECT_EQ(clicks, 0);
    b->Perform(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->State(), bsUp);

    // Space clicks on key-up, Enter on key-down, so two key-downs without a key-up between them
    // take the count from 1 to 3.
    b->Perform(WM_KEYDOWN, VK_RETURN);
    b->Perform(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(clicks, 3) << "Enter clicks on every key-down";

    // A result of 1 means the button took the character, 0 that it did not want it. The lower-case
    // s matches the capital S that the ampersand marks.
    EXPECT_EQ(b->Perform(CM_DIALOGCHAR, L's'), 1);
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(b->Perform(CM_DIALOGCHAR, L'c'), 0) << "a doubled ampersand is no accelerator";
    b->SetEnabled(false);
    EXPECT_EQ(b->Perform(CM_DIALOGCHAR, L's'), 0);
    EXPECT_EQ(clicks, 4);
}

TEST(RzBmpButton, DoubleClickIsReportedOnlyWhileDown)
{
    THost host;
    TRzBmpButton* b = host.Add();
    int doubles = 0;
    b->OnDblClick = [&](TObject*) { ++doubles; };
    b->Perform(WM_SETFOCUS);
    // This message comes in place of the second WM_LBUTTONDOWN of a double-click, so it starts a
    // press of its own, and the release that follows is needed to end it.
    b->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, 5));
    Release(*b);
    EXPECT_EQ(doubles, 0);
    b->SetGroupIndex(1);
    b->SetDown(true);
    b->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, 5));
    Release(*b);
    EXPECT_EQ(doubles, 1);
}

TEST(RzBmpButton, HoverIsTrackedAndFiresTheMouseEvents)
{
    THost host;
    TRzBmpButton* b = host.Add();
    int enters = 0, leaves = 0;
    b->OnMouseEnter = [&](TObject*) { ++enters; };
    b->OnMouseLeave = [&](TObject*) { ++leaves; };
    b->Perform(CM_MOUSEENTER);
    EXPECT_TRUE(b->MouseOverButton());
    b->Perform(CM_MOUSELEAVE);
    EXPECT_FALSE(b->MouseOverButton());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

TEST(RzBmpButton, CaptionMovesByTheDownOffsetWhilePressed)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszStretchToButton);
    b->SetBounds(10, 10, 80, 30);
    // With the up picture alone, pressing changes nothing in the background, so the movement of
    // the caption is the one difference between the two renders.
    FillBitmaps(*b, {pUp});
    b->SetCaption(L"Save");
    b->Font()->SetColor(clBlack);
    b->SetCaptionDownOffset(3);
    auto up = Render(*b);
    b->Perform(WM_KEYDOWN, VK_SPACE);
    auto down = Render(*b);
    TTextBox u = BoxOf(*up, clBlack), d = BoxOf(*down, clBlack);
    ASSERT_FALSE(u.Empty());
    EXPECT_EQ(d.Left - u.Left, 3);
    EXPECT_EQ(d.Top - u.Top, 3);
    EXPECT_EQ(PixelAt(*down, 1, 1), PicColors[pUp]) << "pressing falls back to the up picture";
    b->Perform(WM_KEYUP, VK_SPACE);
}

TEST(RzBmpButton, CaptionIsCentredOrPlacedByItsMargins)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszStretchToButton);
    b->SetBounds(10, 10, 100, 40);
    FillBitmaps(*b, {pUp});
    b->SetCaption(L"IIII");
    b->Font()->SetColor(clBlack);
    // CalcAutoSizeWidth adds 20 pixels of default margins, so taking them off leaves the text
    // alone. Centred in 100 pixels, a text 16 wide would start at 50 - 8 = 42.
    int textWidth = b->CalcAutoSizeWidth(L"IIII") - 20;
    TTextBox centred = BoxOf(*Render(*b), clBlack);
    EXPECT_NEAR(centred.Left, 50 - textWidth / 2, 2);

    b->SetMargin(30);
    TTextBox left = BoxOf(*Render(*b), clBlack);
    EXPECT_NEAR(left.Left, 30, 2);

    // The two vertical margins are compared with each other and not with the button's top, since
    // the ink begins somewhat below the top of the text line; that distance cancels out.
    b->SetMarginV(0);
    TTextBox top0 = BoxOf(*Render(*b), clBlack);
    b->SetMarginV(10);
    TTextBox top10 = BoxOf(*Render(*b), clBlack);
    EXPECT_EQ(top10.Top - top0.Top, 10);
    b->SetMarginV(-5);
    EXPECT_EQ(b->MarginV(), 10) << "values below -1 are ignored";
}

TEST(RzBmpButton, LongCaptionIsClippedFivePixelsBeforeTheRightEdgeExceptInCheckBoxMode)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszStretchToButton);
    b->SetBounds(10, 10, 60, 20);
    FillBitmaps(*b, {pUp});
    b->SetMargin(0);
    b->SetCaption(L"WWWWWWWWWWWWWWWWWWWW");
    b->Font()->SetColor(clBlack);
    TTextBox clipped = BoxOf(*Render(*b), clBlack);
    ASSERT_FALSE(clipped.Empty());
    // The button is 60 wide, so the last five columns must stay free and 54 is the last that may
    // hold ink. The lower bound shows that the caption was cut off there and not dropped.
    EXPECT_LT(clipped.Right, 55);
    EXPECT_GT(clipped.Right, 45);

    b->SetButtonSize(bszCheckBox);
    TTextBox check = BoxOf(*Render(*b), clBlack);
    EXPECT_GE(check.Right, 58);
}

TEST(RzBmpButton, GraveCopyLiesOnePixelBelowRightAndMovesWithThePress)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszStretchToButton);
    b->SetBounds(10, 10, 80, 30);
    FillBitmaps(*b, {pUp});
    b->SetCaption(L"Ok");
    b->Font()->SetColor(clBlack);
    b->SetGraveText(true);
    b->SetGraveTextColor(clRed);
    b->SetGraveOffsetDown(true);
    auto up = Render(*b);
    TTextBox text = BoxOf(*up, clBlack), grave = BoxOf(*up, clRed);
    ASSERT_FALSE(grave.Empty());
    // The right and bottom edges are compared because the red copy sticks out there; at the left
    // and top the black caption may cover it.
    EXPECT_EQ(grave.Right - text.Right, 1);
    EXPECT_EQ(grave.Bottom - text.Bottom, 1);

    b->Perform(WM_KEYDOWN, VK_SPACE);
    TTextBox pressed = BoxOf(*Render(*b), clRed);
    EXPECT_EQ(pressed.Right - grave.Right, 1);
    b->Perform(WM_KEYUP, VK_SPACE);
}

TEST(RzBmpButton, DrawEventsSeeThePaintAndCaptionRectangles)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszStretchToButton);
    b->SetBounds(10, 10, 80, 30);
    FillBitmaps(*b, {pUp});
    // Holds the paint rectangle and the text rectangle as the handlers saw them, one entry for
    // each paint, so index 1 is the second paint, the one with the caption.
    std::vector<std::pair<TRect, TRect>> before, after;
    b->OnDrawText = [&](TObject*, TCanvas*, TRect& P, TRect& T) { before.push_back({P, T}); };
    b->OnAfterDraw = [&](TObject*, TCanvas* C, TRect& P, TRect& T) {
        after.push_back({P, T});
        C->Brush()->SetColor(clRed);
        C->FillRect(TRect(0, 0, 3, 3));
    };
    auto bmp = Render(*b);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].first, TRect(0, 0, 80, 30));
    EXPECT_TRUE(before[0].second.IsEmpty()) << "no caption, empty text rectangle";
    EXPECT_EQ(PixelAt(*bmp, 1, 1), clRed) << "what the handler draws ends up in the button";

    b->SetCaption(L"Go");
    b->Perform(WM_KEYDOWN, VK_SPACE);
    Render(*b);
    ASSERT_EQ(after.size(), 2u);
    // OnDrawText sees the text rectangle before the press offset is added and OnAfterDraw sees it
    // with the offset, which is 1 by default.
    EXPECT_EQ(after[1].second.left - before[1].second.left, 1) << "the press offset is included after";
    b->Perform(WM_KEYUP, VK_SPACE);
}

TEST(RzBmpButton, AutoWidthFollowsTheCaption)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszStretchToButton);
    TBitmap probe(1, 1, pf32bit);
    probe.Canvas()->Font()->Assign(b->Font());
    auto width = [&](const String& S) {
        // The font has to be selected for the measuring call and the old object put back after it,
        // so the canvas finds its device context as it left it.
        HGDIOBJ old = SelectObject(probe.Canvas()->Handle(), probe.Canvas()->Font()->Handle());
        const int w = TextLineWidth(probe.Canvas()->Handle(), S, 0);
        SelectObject(probe.Canvas()->Handle(), old);
        return w;
    };
    int text = width(L"Cancel");
    EXPECT_EQ(b->CalcAutoSizeWidth(L"Cancel"), text + 20);
    EXPECT_EQ(b->CalcAutoSizeWidth(L"&Cancel"), text + 20) << "the accelerator's ampersand is not drawn";
    b->SetCaption(L"Cancel");
    b->AdjustBounds(true);
    // The width set is one pixel more than CalcAutoSizeWidth returns: text + 20 + 1 with the
    // default margins, and text + 4 + 6 + 1 once both margins are given.
    EXPECT_EQ(b->Width(), text + 21);
    EXPECT_EQ(b->Height(), 30);

    b->SetMargin(4);
    b->SetMargin2(6);
    EXPECT_EQ(b->CalcAutoSizeWidth(L"Cancel"), text + 10);
    b->SetAutoSize(true);
    EXPECT_EQ(b->Width(), text + 11);
    b->SetCaption(L"Cancel it");
    EXPECT_EQ(b->Width(), width(L"Cancel it") + 11);
}

// The width an auto-sized button takes is the width its caption is inked at: measured one way and drawn
// another, small captions were cut off (bold) or stood in a button wider than needed (regular).
TEST(RzBmpButton, AutoSizedButtonHoldsItsInkedCaptionBetweenItsMargins)
{
    THost host;
    for (bool bold : {false, true})
        for (const wchar_t* caption : {L"Kostenlos herunterladen", L"1.12.5.0 Jetzt kaufen"}) {
            SCOPED_TRACE(testing::Message() << (bold ? "bold " : "regular ") << String(caption).size());
            TRzBmpButton* b = host.Add();
            b->SetButtonSize(bszStretchToButton);
            FillBitmaps(*b, {pUp});
            b->Font()->SetName(L"Tahoma");
            // A negative height asks for the character height in pixels instead of the height of
            // the whole line cell.
            b->Font()->SetHeight(-11);
            b->Font()->SetStyle(bold ? TFontStyles(fsBold) : 0u);
            b->Font()->SetColor(clBlack);
            b->SetMargin(4);
            b->SetMargin2(4);
            b->SetCaption(caption);
            b->SetAutoSize(true);
            TTextBox ink = BoxOf(*Render(*b), clBlack);
            ASSERT_FALSE(ink.Empty());
            // The ink may start up to two pixels after the margin of 4 and end up to three before
            // the right one, because glyphs carry some blank space at their sides. In a button 130
            // wide the last inked column must lie between 122 and 125.
            EXPECT_GE(ink.Left, 4);
            EXPECT_LE(ink.Left, 6);
            EXPECT_LE(ink.Right, b->Width() - 1 - 4);
            EXPECT_GE(ink.Right, b->Width() - 1 - 4 - 3);
        }
}

TEST(RzBmpButton, TheLastButtonFreesTheSharedDownPattern)
{
    {
        // The inner block destroys the host, and the button with it, before the final check. The
        // pattern is shared by all buttons, so that check holds as long as no other button is
        // alive, and the local pointer to it is not to be used after the block.
        THost host;
        TRzBmpButton* b = host.Add();
        b->SetButtonBorder(bbSingle);
        b->SetGroupIndex(1);
        b->SetDown(true);
        auto bmp = Render(*b);
        ASSERT_NE(TRzBmpButton::DownPattern(), nullptr);
        TBitmap* pattern = TRzBmpButton::DownPattern();
        EXPECT_EQ(PixelAt(*pattern, 0, 0), clWhite);
        EXPECT_EQ(PixelAt(*pattern, 1, 0), ColorToRGB(clBtnFace) & 0xFFFFFF);
        // The stay-down fill covers the inside with the pattern.
        EXPECT_EQ(PixelAt(*bmp, 2, 2), clWhite);
        EXPECT_NE(PixelAt(*bmp, 3, 2), clWhite);
    }
    EXPECT_EQ(TRzBmpButton::DownPattern(), nullptr);
}

TEST(RzBmpButton, NaturalSizeImageIsLaidOutWithItsCaption)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszNeither);
    b->SetBounds(10, 10, 80, 30);
    auto up = PatternBitmap(10, 10, [](int x, int y) { return x == 0 && y == 0 ? clOlive : clBlue; });
    b->Bitmaps()->SetUp(up.get());
    EXPECT_EQ(b->Width(), 80) << "natural size leaves the button's size alone";
    b->SetCaption(L"Go");
    b->Font()->SetColor(clBlack);
    int text = b->CalcAutoSizeWidth(L"Go") - 20;
    // Picture, a gap of 4 and caption are centred as one block. With a text 14 wide the block is
    // 28, so the margin is 40 - 14 = 26: the picture covers columns 26 to 35 and the caption
    // starts at 40. Vertically, 10 pixels centred in 30 cover rows 10 to 19.
    int margin = 80 / 2 - (10 + 4 + text) / 2;
    auto bmp = Render(*b);
    EXPECT_EQ(PixelAt(*bmp, margin + 1, 10), clBlue);
    EXPECT_EQ(PixelAt(*bmp, margin + 9, 19), clBlue);
    EXPECT_EQ(PixelAt(*bmp, margin, 10), HostColor) << "the key-coloured corner lets the parent through";
    EXPECT_EQ(PixelAt(*bmp, margin - 1, 15), HostColor);
    EXPECT_EQ(PixelAt(*bmp, margin + 10, 15), HostColor);
    TTextBox caption = BoxOf(*bmp, clBlack);
    EXPECT_GE(caption.Left, margin + 14);
    EXPECT_LE(caption.Left, margin + 16);

    b->SetLayout(TButtonLayout::blGlyphRight);
    bmp = Render(*b);
    // With the picture on the right the block is mirrored: the picture ends where the caption
    // ended before, and the caption stops short of it by the same gap of 4.
    EXPECT_EQ(PixelAt(*bmp, 80 - margin - 1, 15), clBlue);
    EXPECT_LT(BoxOf(*bmp, clBlack).Right, 80 - margin - 10 - 4 + 1);
}

TEST(RzBmpButton, TiledImageRepeatsFromTheTopLeft)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszTileToButton);
    b->SetBounds(10, 10, 35, 25);
    auto up = PatternBitmap(10, 10, [](int x, int y) { return x == 0 && y == 0 ? clRed : clBlue; });
    b->Bitmaps()->SetUp(up.get());
    auto bmp = Render(*b);
    // The red corner marks the start of each 10 by 10 tile. The tile at (30, 20) is cut off by the
    // 35 by 25 button, and (34, 24) is the blue pixel (4, 4) of that same tile.
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {30, 20}})
        EXPECT_EQ(PixelAt(*bmp, x, y), clRed) << x << "," << y;
    EXPECT_EQ(PixelAt(*bmp, 34, 24), clBlue);
}

TEST(RzBmpButton, OnlyReleasingSpaceEndsASpaceBarPress)
{
    THost host;
    TRzBmpButton* b = host.Add();
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->Perform(WM_KEYDOWN, VK_SPACE);
    b->Perform(WM_KEYUP, VK_SHIFT);
    b->Perform(WM_KEYUP, 'A');
    EXPECT_EQ(clicks, 0) << "releasing another key during the press does not click";
    EXPECT_TRUE(b->Dragging());
    EXPECT_EQ(b->State(), bsDown);
    b->Perform(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->Dragging());
    EXPECT_EQ(b->State(), bsUp);
    b->Perform(WM_KEYUP, VK_SPACE);
    EXPECT_EQ(clicks, 1) << "a release without a press is nothing";
}

TEST(RzBmpButton, SpaceBarPressEndsWithTheFocusWithoutAClick)
{
    THost host;
    TRzBmpButton* b = host.Add();
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    for (bool down : {false, true}) {
        b->SetGroupIndex(down ? 1 : 0);
        // With all up allowed, a completed click would raise the button that is down, so finding
        // it still down at the end shows that losing the focus cancelled the press.
        b->SetAllowAllUp(true);
        b->SetDown(down);
        b->Perform(WM_SETFOCUS);
        b->Perform(WM_KEYDOWN, VK_SPACE);
        b->Perform(WM_KILLFOCUS);
        EXPECT_EQ(b->State(), down ? bsExclusive : bsUp) << "down " << down;
        EXPECT_FALSE(b->Dragging());
        // The key is let go after the focus has left. The press has already ended, so this late
        // release must not click.
        b->Perform(WM_KEYUP, VK_SPACE);
        EXPECT_EQ(clicks, 0) << "down " << down;
        EXPECT_EQ(b->Down(), down);
    }
}

TEST(RzBmpButton, BorderedLooksFillWithTheButtonsColour)
{
    THost host;
    TRzBmpButton* b = host.Add();
    b->SetButtonSize(bszStretchToButton);
    b->SetBounds(10, 10, 40, 20);
    b->SetColor(clAqua);
    b->SetButtonBorder(bbSingle);
    auto bmp = Render(*b);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), clBlack);
    EXPECT_EQ(PixelAt(*bmp, 39, 19), clBlack);
    // No picture is set: with a border the inside is filled with the button's own colour, where a
    // button without one would show the parent.
    EXPECT_EQ(PixelAt(*bmp, 1, 1), clAqua);

    b->SetButtonBorder(bbButton);
    b->Perform(WM_SETFOCUS);
    bmp = Render(*b);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), clBlack) << "the focused face has a dark outline";
    // The button has not lost the focus, so the dark outline must go because of the setting alone.
    b->SetShowFocus(false);
    EXPECT_NE(PixelAt(*Render(*b), 0, 0), clBlack);
}
