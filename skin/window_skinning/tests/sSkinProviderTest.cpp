// Tests of the form skin provider: taking over and giving back the form's WindowProc, the skin commands
// it answers in each state, and the client background it paints (probed in bitmaps the form prints into).

#include <gtest/gtest.h>

#include "framework/Exceptions.h"
#include "framework/Messages.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

namespace {

// A recognisable WindowProc put on the form before any provider, counting the skin commands reaching it.
struct TFormSentinel {
    TWndMethod Inner;
    // A pointer, because the functor is copied into WindowProc: every copy then counts into the
    // test's own variable, which has to outlive the hook.
    int* SkinCommands;
    void operator()(TMessage& M) const
    {
        // Counts and still passes the message on, so the form behaves as it would without the
        // sentinel.
        if (M.Msg == SM_ALPHACMD)
            ++*SkinCommands;
        Inner(M);
    }
};

// A hook put on after the provider. It changes nothing, but its type lets a test ask through
// target whether it is still in front.
struct TLaterHook {
    TWndMethod Prev;
    void operator()(TMessage& M) const { Prev(M); }
};

// Sends a skin command to the form's window, so that it runs through the whole WindowProc chain,
// and returns the answer. The tests read 0 as nobody having answered.
LRESULT Command(TForm* F, uint16_t Cmd, LPARAM LParam = 0, uint16_t Lo = 0)
{
    return SendSkinMessage(F->Handle(), MakeSkinWParam(Cmd, Lo), LParam);
}

class ProviderTest : public ::testing::Test {
protected:
    // A form with a provider of the given section, skinned by the test skin.
    TsSkinProvider* Skinned(TForm* F, const String& Section)
    {
        // The caller frees the returned provider, and does so before the form goes out of scope.
        auto* p = new TsSkinProvider(F);
        p->FCommonData->SetSkinSection(Section);
        F->HandleNeeded();
        AnnounceSkin(F, Skin.M.get());
        return p;
    }
    // What the form prints of its client area into a bitmap the size of its window.
    std::unique_ptr<TBitmap> Printed(TForm* F)
    {
        RECT r{};
        GetWindowRect(F->Handle(), &r);
        // The fill is a colour that no test expects from the skin, so a pixel still holding it was
        // not painted.
        auto b = Bitmap32(r.right - r.left, r.bottom - r.top, 0xFF123456);
        SendMessageW(F->Handle(), WM_PRINT, WPARAM(b->Canvas()->Handle()), PRF_CLIENT);
        // GDI may batch its drawing, so it is flushed before the tests read the bitmap's pixels
        // directly.
        GdiFlush();
        return b;
    }
    TFormSkin Skin;
};

TEST_F(ProviderTest, NonFormOwnerIsRefusedSilently)
{
    TComponent owner(nullptr);
    try {
        // Made on the stack, so the throwing constructor leaves no object for the test to free.
        TsSkinProvider p(&owner);
        FAIL() << "a provider on a non-form was made";
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message, L"TsSkinProvider component may be used with forms only!");
    }
    // A refused provider must not stay in the owner's component list, where it would be a dangling
    // entry.
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(ProviderTest, CreatedAndFreedOnALiveFormGivesTheWindowProcBack)
{
    auto f = OffScreenForm(bsNone);
    int commands = 0;
    // The sentinel goes on before the provider, so it is what the provider has to save and put
    // back.
    f->WindowProc = TFormSentinel{f->WindowProc, &commands};
    f->Show();
    auto* p = new TsSkinProvider(f.get());
    // A null target shows that something else, the provider's hook, is now in front.
    EXPECT_EQ(f->WindowProc.target<TFormSentinel>(), nullptr);
    EXPECT_TRUE(p->HooksForm());
    EXPECT_EQ(Command(f.get(), scGetProvider), LRESULT(p));
    delete p;
    ASSERT_NE(f->WindowProc.target<TFormSentinel>(), nullptr) << "the form's own WindowProc is back";
    // With the provider gone its commands fall through to the form, which answers 0 to both.
    EXPECT_EQ(Command(f.get(), scGetProvider), 0);
    EXPECT_EQ(Command(f.get(), scIsHandled), 0);
    f->Hide();
}

TEST_F(ProviderTest, LaterHookIsNeverOverwrittenAndTheChainUnwindsInReverse)
{
    auto f = OffScreenForm(bsNone);
    int commands = 0;
    f->WindowProc = TFormSentinel{f->WindowProc, &commands};
    f->HandleNeeded();
    auto* p = new TsSkinProvider(f.get());
    // The later hook keeps the provider's entry as its Prev. Putting the sentinel back into
    // WindowProc on deletion would cut this hook out of the chain.
    f->WindowProc = TLaterHook{f->WindowProc};
    delete p;
    // The later hook stays in front, and what it passes on reaches the form through the forwarding entry.
    ASSERT_NE(f->WindowProc.target<TLaterHook>(), nullptr);
    // Making and freeing the provider may have sent skin commands of their own, so counting starts
    // afresh.
    commands = 0;
    EXPECT_EQ(Command(f.get(), scIsHandled), 0) << "the freed provider answers nothing any more";
    EXPECT_EQ(commands, 1);
    // The later hook leaves: the forwarding entry steps out at the next message.
    f->WindowProc = f->WindowProc.target<TLaterHook>()->Prev;
    // Taking the hook off does not remove the forwarding entry; a message has to pass through it.
    // This one does so and still reaches the sentinel, which makes the count 2.
    Command(f.get(), scGetProvider);
    EXPECT_NE(f->WindowProc.target<TFormSentinel>(), nullptr);
    EXPECT_EQ(commands, 2);
}

TEST_F(ProviderTest, SecondProviderStaysInertAndAWaitingOneMakesWay)
{
    auto f = OffScreenForm(bsNone);
    f->HandleNeeded();
    auto* first = new TsSkinProvider(f.get());
    // The form already has a working provider, so this one marks itself RTEmpty and leaves
    // WindowProc alone.
    auto* second = new TsSkinProvider(f.get());
    EXPECT_TRUE(second->RTEmpty);
    EXPECT_FALSE(second->HooksForm());
    EXPECT_EQ(Command(f.get(), scGetProvider), LRESULT(first));
    // Freeing the inert provider must not unhook the first, which still answers afterwards.
    delete second;
    EXPECT_EQ(Command(f.get(), scGetProvider), LRESULT(first)) << "the inert one took nothing away";
    delete first;

    // Made with the second argument true, this provider is in the RTInit state and gives up its
    // place to the next one. The test reads nothing of it once the replacement exists.
    auto* waiting = new TsSkinProvider(f.get(), true);
    EXPECT_TRUE(waiting->RTInit);
    auto* replacing = new TsSkinProvider(f.get());
    EXPECT_FALSE(replacing->RTEmpty);
    EXPECT_EQ(Command(f.get(), scGetProvider), LRESULT(replacing));
    delete replacing;
    // The waiting provider does not come back when its replacement is freed, so nobody answers.
    EXPECT_EQ(Command(f.get(), scGetProvider), 0);
}

TEST_F(ProviderTest, CommandsAnsweredInEveryState)
{
    auto f = OffScreenForm(bsSingle, 80, 60);
    f->HandleNeeded();
    auto* p = new TsSkinProvider(f.get());
    for (bool skinned : {false, true}) {
        // The flag is switched directly, without announcing a skin, so both passes use the same
        // provider and window.
        Skin.M->SkinData->Active = skinned;
        ASSERT_EQ(p->FCommonData->Skinned(true), skinned);
        EXPECT_EQ(Command(f.get(), scGetProvider), LRESULT(p));
        EXPECT_EQ(Command(f.get(), scIsHandled), 1);
        const LRESULT offsets = Command(f.get(), scGetOffsets);
        // The answer packs both offsets into one value, x in the low word and y in the high word.
        EXPECT_EQ(LOWORD(offsets), p->OffsetX());
        EXPECT_EQ(HIWORD(offsets), p->OffsetY());
        // On both sides there is just the border, but the title bar adds to the offset at the top.
        EXPECT_GT(p->OffsetY(), p->OffsetX()) << "the caption lies above the client";
    }
    delete p;
}

TEST_F(ProviderTest, SkinnedFormSwallowsCommandsItDoesNotKnow)
{
    auto f = OffScreenForm(bsNone);
    int commands = 0;
    f->WindowProc = TFormSentinel{f->WindowProc, &commands};
    auto* p = Skinned(f.get(), L"FORM");
    ASSERT_TRUE(p->FCommonData->Skinned(true));
    commands = 0;
    // The message is passed to WindowProc by hand because its Result can then start at 4242.
    // SendMessage would not show whether the provider left the result alone or set it to 0.
    TMessage m{SM_ALPHACMD, MakeSkinWParam(scUpdateScrolls), 0, 4242};
    f->WindowProc(m);
    // The form's own procedure sees nothing of the command, although the provider has no answer
    // for it.
    EXPECT_EQ(commands, 0);
    EXPECT_EQ(m.Result, 4242);
    delete p;
}

TEST_F(ProviderTest, RedrawUnlockNeverDrivesTheLockBelowZero)
{
    auto f = OffScreenForm(bsNone);
    auto* p = Skinned(f.get(), L"FORM");
    // An unlock with no lock before it: the count must stay at 0, or the next lock would merely
    // bring it back to 0 and not hold.
    SendMessageW(f->Handle(), WM_SETREDRAW, 1, 0);
    EXPECT_EQ(p->LockCount, 0);
    SendMessageW(f->Handle(), WM_SETREDRAW, 0, 0);
    // Locks nest, so two of them need two unlocks.
    SendMessageW(f->Handle(), WM_SETREDRAW, 0, 0);
    EXPECT_EQ(p->LockCount, 2);
    // One unlock more than there were locks: the count goes 2, 1, 0 and stays at 0.
    for (int i = 0; i < 3; ++i)
        SendMessageW(f->Handle(), WM_SETREDRAW, 1, 0);
    EXPECT_EQ(p->LockCount, 0);
    delete p;
}

TEST_F(ProviderTest, MenuChangeDuringAnUpdateIsDeliveredOnceAtItsEnd)
{
    auto f = OffScreenForm(bsNone);
    int menuChanges = 0;
    auto inner = f->WindowProc;
    // This counter sits under the provider, so it sees just the menu changes that the provider
    // lets through.
    f->WindowProc = [&](TMessage& M) {
        if (M.Msg == CM_MENUCHANGED)
            ++menuChanges;
        inner(M);
    };
    auto* p = Skinned(f.get(), L"FORM");
    f->Show();
    // The update state is set by hand, so the test decides exactly when the update begins and
    // ends.
    p->FCommonData->CtrlSkinState |= cssInUpdate;
    SendMessageW(f->Handle(), CM_MENUCHANGED, 0, 0);
    SendMessageW(f->Handle(), CM_MENUCHANGED, 0, 0);
    EXPECT_EQ(menuChanges, 0);
    // The bit is cleared before scEndUpdate is sent, so the held message is delivered to a form
    // that is no longer updating.
    p->FCommonData->CtrlSkinState &= uint16_t(~cssInUpdate);
    Command(f.get(), scEndUpdate);
    // Two messages were held but one is delivered: the provider remembers that the menu changed,
    // not how often.
    EXPECT_EQ(menuChanges, 1);
    // A second end of update finds nothing pending, so the count stays at 1.
    Command(f.get(), scEndUpdate);
    EXPECT_EQ(menuChanges, 1);
    f->Hide();
    delete p;
}

TEST_F(ProviderTest, TexturedClientIsPaintedFromTheCache)
{
    auto f = OffScreenForm(bsNone);
    auto* p = Skinned(f.get(), L"FORM");
    // A textured section must not be flagged as a simple background, or the client would be filled
    // with one colour and no cache would be needed.
    ASSERT_FALSE(p->FCommonData->CtrlSkinState & cssSimpleBackground);
    auto b = Printed(f.get());
    // The four probes cover one 2 by 2 tile: A and B in the upper row, C and D in the lower.
    EXPECT_EQ(Rgb(Px(*b, 0, 0)), Rgb(TexA));
    EXPECT_EQ(Rgb(Px(*b, 1, 0)), Rgb(TexB));
    EXPECT_EQ(Rgb(Px(*b, 0, 1)), Rgb(TexC));
    EXPECT_EQ(Rgb(Px(*b, 1, 1)), Rgb(TexD));
    // Both 58 and 38 are even, so the pixel falls on the upper left corner of a tile again, near
    // the far end of the 60 by 40 client.
    EXPECT_EQ(Rgb(Px(*b, 58, 38)), Rgb(TexA)) << "tiled over the whole client";
    ASSERT_NE(p->FCommonData->FCacheBmp, nullptr);
    EXPECT_EQ(p->FCommonData->FCacheBmp->Width(), 60);
    // Painting has brought the cache up to date, so the next paint can use it without building it
    // again.
    EXPECT_FALSE(p->FCommonData->BGChanged);
    delete p;
}

TEST_F(ProviderTest, PlainClientIsFilledWithTheSectionColourOrTheFormsOwn)
{
    auto f = OffScreenForm(bsNone);
    auto* p = Skinned(f.get(), L"PLAINFORM");
    EXPECT_TRUE(p->FCommonData->CtrlSkinState & cssSimpleBackground);
    EXPECT_EQ(Rgb(Px(*Printed(f.get()), 30, 20)), 0xFF0000u) << "the section's red";
    p->FCommonData->SetCustomColor(true);
    // TColor keeps red in the low byte, so 0x00FFFF has red and green full and blue 0. Rgb puts
    // red first, which makes it 0xFFFF00.
    f->SetColor(TColor(0x00FFFF));
    EXPECT_EQ(Rgb(Px(*Printed(f.get()), 30, 20)), 0xFFFF00u) << "the form's own yellow";
    delete p;
}

TEST_F(ProviderTest, CaptionedFormPrintsItsClientAtTheClientOrigin)
{
    auto f = OffScreenForm(bsSingle, 100, 80);
    auto* p = Skinned(f.get(), L"FORM");
    // Without non-client drawing the provider leaves the frame alone, which the untouched corner
    // pixel below relies on.
    p->SetDrawNonClientArea(false);
    const int ox = p->OffsetX(), oy = p->OffsetY();
    ASSERT_GT(oy, 0);
    // The bitmap is as large as the window, so the client has to appear at the provider's offsets
    // and not at 0, 0.
    auto b = Printed(f.get());
    EXPECT_EQ(Rgb(Px(*b, ox, oy)), Rgb(TexA));
    EXPECT_EQ(Rgb(Px(*b, ox + 1, oy + 1)), Rgb(TexD));
    EXPECT_EQ(Px(*b, 0, 0), 0xFF123456u) << "the frame is the window's own: nothing printed there";
    delete p;
}

TEST_F(ProviderTest, BackgroundAnswerPointsAtTheClientInTheCache)
{
    auto f = OffScreenForm(bsSingle, 100, 80);
    auto* p = Skinned(f.get(), L"FORM");
    p->SetDrawNonClientArea(false);
    TacBackgroundInfo info;
    info.Offset = POINT{99, 99}; // a caller's own offset is not kept
    // The command carries a pointer to the record, and the provider fills it in before the call
    // returns.
    Command(f.get(), scGetBackground, LPARAM(&info));
    EXPECT_EQ(info.BgType, btCache);
    // The answer is the provider's own cache and not a copy, so the caller must not free it.
    ASSERT_EQ(info.Bmp, p->FCommonData->FCacheBmp);
    // The cache covers the whole window, frame included, so the client's first pixel lies at the
    // offsets. A child adds its own position to these to find the background behind it.
    EXPECT_EQ(info.Offset.x, p->OffsetX());
    EXPECT_EQ(info.Offset.y, p->OffsetY());
    EXPECT_EQ(Rgb(Px(*info.Bmp, info.Offset.x, info.Offset.y)), Rgb(TexA));

    // The same provider changes to a plain section, so its next answer has to be a fill colour in
    // place of the cache.
    p->FCommonData->SetSkinSection(L"PLAINFORM");
    TacBackgroundInfo plain;
    Command(f.get(), scGetBackground, LPARAM(&plain));
    EXPECT_EQ(plain.BgType, btFill);
    // Red as a TColor, whose low byte is red; as a pixel the same colour is 0xFF0000.
    EXPECT_EQ(plain.Color, TColor(0x0000FF));
    EXPECT_EQ(plain.Offset.x, p->OffsetX());
    delete p;
}

// A child asking for the form's background (WParam = LParam) gets it drawn at the client origin.
TEST_F(ProviderTest, EraseAskedForByAChildDrawsTheBackground)
{
    struct TCase {
        const wchar_t* Section;
        uint32_t Expected;
    };
    for (const TCase& c : {TCase{L"FORM", Rgb(TexA)}, TCase{L"PLAINFORM", 0xFF0000u}}) {
        auto f = OffScreenForm(bsNone);
        auto* p = Skinned(f.get(), c.Section);
        f->Show();
        auto b = Bitmap32(60, 40, 0);
        const HDC dc = b->Canvas()->Handle();
        // The same device context in both parameters marks the request as a child's. The answer 1
        // says that the background was drawn.
        EXPECT_EQ(SendMessageW(f->Handle(), WM_ERASEBKGND, WPARAM(dc), LPARAM(dc)), 1);
        GdiFlush();
        EXPECT_EQ(Rgb(Px(*b, 0, 0)), c.Expected) << WideToAnsi(c.Section);
        // The section is compared as a String, by its text, because comparing the two wchar_t
        // pointers would not be reliable. Both coordinates are even, so the textured form shows
        // TexA here too.
        EXPECT_EQ(Rgb(Px(*b, 30, 20)), c.Section == String(L"FORM") ? Rgb(TexA) : 0xFF0000u);
        f->Hide();
        delete p;
    }
}

// A copy of a shown form (PaintTo, as the main window puts up a page switch's band) carries the skin's
// background and the graphic children, as the screen shows them.
TEST_F(ProviderTest, CopyOfAShownFormCarriesItsBackgroundAndGraphicChildren)
{
    struct TCase {
        const wchar_t* Section;
        uint32_t Background;
    };
    for (const TCase& c : {TCase{L"FORM", Rgb(TexA)}, TCase{L"PLAINFORM", 0xFF0000u}}) {
        auto f = OffScreenForm(bsNone);
        auto* p = Skinned(f.get(), c.Section);
        auto* swatch = new TSwatch(f.get());
        swatch->SetParent(f.get());
        // Covers x 10 to 29 and y 10 to 11, so the probes at 10, 10 and 29, 11 are its opposite
        // corners. The background probes lie outside it on even coordinates, where the texture
        // shows TexA.
        swatch->SetBounds(10, 10, 20, 2);
        f->Show();
        // Filled with a colour of neither the skin nor the swatch, so an area left out of the copy
        // fails its probe.
        auto b = Bitmap32(60, 40, 0xFF123456);
        f->PaintTo(b->Canvas()->Handle(), 0, 0);
        GdiFlush();
        EXPECT_EQ(Rgb(Px(*b, 10, 10)), 0x0000FFu) << WideToAnsi(c.Section) << ": the graphic child";
        EXPECT_EQ(Rgb(Px(*b, 29, 11)), 0x0000FFu) << WideToAnsi(c.Section) << ": the graphic child";
        EXPECT_EQ(Rgb(Px(*b, 30, 20)), c.Background) << WideToAnsi(c.Section) << ": the background";
        EXPECT_EQ(Rgb(Px(*b, 58, 38)), c.Background) << WideToAnsi(c.Section) << ": the background";
        f->Hide();
        delete p;
    }
}

TEST_F(ProviderTest, SizeMessageWithoutANewSizeKeepsTheCache)
{
    auto f = OffScreenForm(bsNone);
    auto* p = Skinned(f.get(), L"FORM");
    f->Show();
    Printed(f.get());
    // Kept to show later that a resize changes this very bitmap and does not put a new one in its
    // place.
    TBitmap* cache = p->FCommonData->FCacheBmp;
    ASSERT_FALSE(p->FCommonData->BGChanged);
    // The form is 60 by 40 already, so this message reports nothing new and the cache has to stay
    // valid.
    SendMessageW(f->Handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(60, 40));
    EXPECT_FALSE(p->FCommonData->BGChanged);
    // Ten pixels wider at the same height, which marks the cache as out of date. It is rebuilt by
    // the next paint.
    f->SetBounds(-3000, -3000, 70, 40);
    EXPECT_TRUE(p->FCommonData->BGChanged) << "a real resize rebuilds the cache";
    // Column 68 lies beyond the old width of 60, so it shows the texture only if the cache has
    // grown. It is even, hence TexA.
    EXPECT_EQ(Rgb(Px(*Printed(f.get()), 68, 10)), Rgb(TexA));
    EXPECT_EQ(p->FCommonData->FCacheBmp, cache);
    EXPECT_EQ(cache->Width(), 70);
    f->Hide();
    delete p;
}

TEST_F(ProviderTest, SkinRemovedDropsTheCacheAndTheAdapter)
{
    auto f = OffScreenForm(bsNone);
    auto* p = Skinned(f.get(), L"FORM");
    // Painting once makes sure there is a cache to drop; without it the null check after the
    // removal would prove nothing.
    Printed(f.get());
    ASSERT_NE(p->Adapter, nullptr);
    ASSERT_NE(p->FCommonData->FCacheBmp, nullptr);
    // The command names the manager whose skin goes, and this is the one that skins the form.
    Command(f.get(), scSkinRemoved, LPARAM(Skin.M.get()));
    EXPECT_EQ(p->Adapter, nullptr);
    EXPECT_EQ(p->FCommonData->FCacheBmp, nullptr);
    EXPECT_FALSE(p->FCommonData->Skinned());
    delete p;
}

TEST(ProviderHideWait, WaitForAnAnimationThatNeverEndsIsBounded)
{
    // The flag is set by hand and nothing on this thread clears it, so the wait can end only by
    // its limit, which it reports as false.
    AnimationInProgress = true;
    EXPECT_FALSE(WaitForSkinAnimation(1));
    // With no animation running the wait succeeds. This also clears the global flag for the tests
    // that follow.
    AnimationInProgress = false;
    EXPECT_TRUE(WaitForSkinAnimation(1));
}

} // namespace

namespace {

// The form is hidden while the skin is not (yet) marked active: its hide animation plays, and a wait for an
// animation whose end never comes gives up after its limit instead of holding the form's thread.
TEST_F(ProviderTest, HidingWaitsForTheHideAnimationOnlyUpToItsLimit)
{
    auto f = OffScreenForm(bsSingle);
    auto* p = new TsSkinProvider(f.get());
    f->HandleNeeded();
    f->Show();
    Skin.M->SkinData->Active = false;
    Skin.M->AnimEffects()->FormHide.Active = true;
    // The limit is global. It is cut to 50 ms to keep the test short and put back right after the
    // hide.
    const DWORD kept = ProviderHideWaitLimitMs;
    ProviderHideWaitLimitMs = 50;
    AnimationInProgress = true; // an animation that never reports its end
    f->Hide();
    // Both globals are restored before the first check, so a failing check can't leave them
    // changed for other tests.
    AnimationInProgress = false;
    ProviderHideWaitLimitMs = kept;
    EXPECT_FALSE(IsWindowVisible(f->Handle()));
    // If the guard stayed set after the wait was given up, the provider would go on skipping
    // animations.
    EXPECT_FALSE(p->SkipAnimation) << "the provider's own guard is released after the wait";
    // Made active again before the provider is freed, so the provider goes with the skin in its
    // usual state.
    Skin.M->SkinData->Active = true;
    delete p;
}

} // namespace

namespace {

// The main window's case: no frame of its own and none drawn by the provider. The window keeps no region
// from the provider and its non-client painting reaches its own procedure, except mid-update.
TEST_F(ProviderTest, FramelessFormWithoutNonClientPaintingKeepsItsOwnFrameHandling)
{
    auto f = OffScreenForm(bsNone);
    int ncPaints = 0;
    // The counter goes under the provider, so it sees a WM_NCPAINT only if the provider passes it
    // on.
    auto inner = f->WindowProc;
    f->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_NCPAINT)
            ++ncPaints;
        inner(M);
    };
    auto* p = Skinned(f.get(), L"FORM");
    p->SetDrawNonClientArea(false);
    f->Show();
    // Showing the form may already have painted its frame, so just the messages sent below are
    // counted.
    ncPaints = 0;
    // A WParam of 1 asks for the whole frame to be painted and not just a region of it.
    SendMessageW(f->Handle(), WM_NCPAINT, 1, 0);
    EXPECT_EQ(ncPaints, 1);
    p->FCommonData->CtrlSkinState |= cssInUpdate;
    SendMessageW(f->Handle(), WM_NCPAINT, 1, 0);
    EXPECT_EQ(ncPaints, 1) << "held back while the skin state is mid-update";
    p->FCommonData->CtrlSkinState &= uint16_t(~cssInUpdate);
    // GetWindowRgn copies into an existing region, so an empty one is made first. It returns ERROR
    // if the window has no region of its own.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(f->Handle(), rgn), ERROR) << "no window region";
    DeleteObject(rgn);
    // With no frame to draw, the provider must not have made a border form either.
    EXPECT_EQ(p->BorderForm, nullptr);
    f->Hide();
    delete p;
}

} // namespace
