// Tests of the answers of skinned controls: colours over their parents, command answers, a removed skin,
// the skinned border ring, and text in a section's colours.

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sSkinText.h"
#include "skin/engine/tests/TestSkin.h"

namespace {

// A white form with a panel on it whose skin state names Section.
struct TSkinnedPanel {
    TForm Form{nullptr};
    TPanel* Panel;
    std::unique_ptr<TsCommonData> Data;
    TSkinnedPanel(TTestSkin& Skin, const String& Section)
    {
        Form.SetColor(clWhite);
        Panel = new TPanel(&Form);
        Panel->SetParent(&Form);
        Panel->SetBounds(0, 0, 10, 10);
        Data = std::make_unique<TsCommonData>(Panel, true);
        Data->SetSkinManager(Skin.M.get());
        Data->SetSkinSection(Section);
        Data->SkinIndex = Skin.Index(Section);
        Data->BorderIndex = Skin.M->gd[size_t(Data->SkinIndex)].BorderIndex;
    }
    LRESULT Command(uint16_t C, LPARAM L = 0)
    {
        TMessage m{};
        m.Msg = SM_ALPHACMD;
        m.WParam = MakeSkinWParam(C);
        m.LParam = L;
        HandleSkinCommand(m, Data.get());
        return m.Result;
    }
};

} // namespace

TEST(sCommonDataAnswers, ColoursOverTheParent)
{
    TTestSkin s;
    s.Section(L"SMOKE", 0x000000, 50);
    TSkinnedPanel p(s, L"SMOKE");
    EXPECT_EQ(p.Command(scGetColor), 0x7F7F7F); // half black over white

    const std::pair<int, TColor> cases[] = {{0, 0x000000}, {1, 0x030303}, {99, 0xFCFCFC}, {100, clWhite}};
    for (auto [t, expect] : cases) {
        s.M->gd[size_t(p.Data->SkinIndex)].Props[0].Transparency = t;
        EXPECT_EQ(ColorToRGB(GetControlColor(p.Data.get(), 0, nullptr)), expect) << t;
    }
    EXPECT_EQ(p.Command(scIsHandled), 1);
    int index = -1;
    p.Command(scGetSkinIndex, LPARAM(&index));
    EXPECT_EQ(index, p.Data->SkinIndex);
    TacBackgroundInfo info;
    s.M->gd[size_t(p.Data->SkinIndex)].Transparency = 0;
    s.M->gd[size_t(p.Data->SkinIndex)].Props[0].Transparency = 0;
    p.Command(scGetBackground, LPARAM(&info));
    EXPECT_EQ(info.BgType, btFill);
    EXPECT_EQ(info.Color, 0x000000);
}

// A control answers for itself: its parent's update is the asker's business, not part of the answer.
TEST(sCommonDataAnswers, QueryUpdatingAnswersTheControlsOwnStateOnly)
{
    TTestSkin s;
    TSkinnedPanel p(s, L"PANEL");
    const TWndMethod base = p.Form.WindowProc;
    p.Form.WindowProc = [&](TMessage& Message) {
        if (Message.Msg == SM_ALPHACMD && SkinCommandOf(Message.WParam) == scQueryUpdating)
            Message.Result = 1;
        else
            base(Message);
    };
    p.Form.HandleNeeded();
    p.Data->CtrlSkinState &= ~cssSimpleBackground; // painted through its cache: asks its parent
    p.Data->BGChanged = false;
    EXPECT_TRUE(p.Data->Updating()) << "the parent is updating";
    EXPECT_EQ(p.Command(scQueryUpdating), 0);
    p.Data->SetUpdating(true);
    EXPECT_EQ(p.Command(scQueryUpdating), 1);
    p.Data->SetUpdating(false);
    p.Data->BGChanged = true;
    EXPECT_EQ(p.Command(scQueryUpdating), 1);
    p.Form.WindowProc = base;
}

TEST(sCommonDataAnswers, RemovedSkinResetsTheLabelsOnly)
{
    TTestSkin s;
    TSkinnedPanel p(s, L"PANEL");
    auto* label = new TLabel(&p.Form);
    label->SetParent(p.Panel);
    label->Font()->SetColor(clRed);
    auto* edit = new TEdit(&p.Form);
    edit->SetParent(p.Panel);
    edit->Font()->SetColor(clRed);
    p.Command(scSkinRemoved, LPARAM(s.M.get()));
    EXPECT_EQ(label->Font()->Color(), clWindowText);
    EXPECT_EQ(edit->Font()->Color(), clRed);
    EXPECT_EQ(p.Data->SkinIndex, -1);
    EXPECT_EQ(p.Data->BorderIndex, -1);
}

TEST(sCommonDataAnswers, SkinnedBorderRing)
{
    TTestSkin s;
    TSkinnedPanel framed(s, L"FRAMED"); // border image with margins 1
    auto screen = Bitmap32(10, 10, 0);
    TRect inner;
    PaintSkinnedBorder(screen->Canvas()->Handle(), TRect(0, 0, 10, 10), 4, inner, 0, framed.Data.get());
    GdiFlush();
    EXPECT_EQ(inner, TRect(4, 4, 6, 6));
    TBitmap& cache = *framed.Data->FCacheBmp;
    EXPECT_EQ(Px(cache, 5, 0), 0xFF222222u);            // the image's border
    EXPECT_EQ(Px(cache, 2, 5), 0xFFFF0000u);            // the ring inside it in the section colour
    EXPECT_EQ(Px(*screen, 3, 5) & 0xFFFFFF, 0xFF0000u); // copied to the screen
    EXPECT_EQ(Px(*screen, 5, 5), 0u);                   // the inside is not

    // Without a border image the ring is filled straight on the DC and the inner rect stays.
    TSkinnedPanel plain(s, L"PANEL");
    auto dc = Bitmap32(10, 10, 0);
    TRect keep(1, 2, 3, 4);
    PaintSkinnedBorder(dc->Canvas()->Handle(), TRect(0, 0, 10, 10), 3, keep, 0, plain.Data.get());
    GdiFlush();
    EXPECT_EQ(keep, TRect(1, 2, 3, 4));
    EXPECT_EQ(Px(*dc, 2, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(*dc, 3, 5), 0u);
}

TEST(sCommonDataAnswers, SectionTextDisabledAndWithContours)
{
    TTestSkin s;
    auto& g = s.Section(L"CAPTION", 0x000000, 0);
    g.Props[0].FontColor.Color = 0xFFFFFF;
    auto b = Bitmap32(40, 30, 0x00FFFFFF);
    b->Canvas()->Font()->SetHeight(-28);
    b->Canvas()->Font()->SetStyle(fsBold);
    b->Canvas()->Font()->SetQuality(fqNonAntialiased);
    const UINT flags = DT_SINGLELINE | DT_LEFT | DT_TOP;
    WriteSectionText(b->Canvas(), L"I", false, s.M.get(), 0, s.Index(L"CAPTION"), flags, TRect(5, 0, 40, 30));
    GdiFlush();
    int mixed = 0, other = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t p = Px(*b, x, y) & 0xFFFFFF;
            mixed += p == 0x666666; // 40 % white and 60 % black
            other += p != 0x666666 && p != 0xFFFFFF;
        }
    EXPECT_GT(mixed, 20);
    EXPECT_EQ(other, 0);

    // A left contour shows left of the text and nowhere right of it.
    g.Props[0].FontColor.Left = 0x0000FF;
    g.Props[0].FontColor.Color = 0x000000;
    auto c = Bitmap32(40, 30, 0x00FFFFFF);
    c->Canvas()->Font()->Assign(b->Canvas()->Font());
    WriteSectionText(c->Canvas(), L"I", true, s.M.get(), 0, s.Index(L"CAPTION"), flags, TRect(5, 0, 40, 30));
    GdiFlush();
    int leftmostRed = 99, leftmostText = 99;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t p = Px(*c, x, y) & 0xFFFFFF;
            if (p == 0xFF0000)
                leftmostRed = std::min(leftmostRed, x);
            if (p == 0x000000)
                leftmostText = std::min(leftmostText, x);
        }
    EXPECT_EQ(leftmostRed, leftmostText - 1);
}

TEST(sCommonDataAnswers, ContextMenuDropsDownSkinnedWhileTheSkinIsOn)
{
    TTestSkin s;
    TSkinnedPanel p(s, L"PANEL");
    auto* menu = new TPopupMenu(&p.Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption(L"Item");
    menu->Items()->Add(item);
    p.Panel->SetPopupMenu(menu);
    TMessage m{};
    m.Msg = WM_CONTEXTMENU;
    s.M->SetSkinnedPopups(true);
    EXPECT_FALSE(HandleCommonMessage(m, p.Data.get()));
    EXPECT_TRUE(menu->OwnerDraw());
    s.M->SetActive(false);
    HandleCommonMessage(m, p.Data.get());
    EXPECT_FALSE(menu->OwnerDraw());
    // A control without a menu, or a skin state without a control, is left alone.
    p.Panel->SetPopupMenu(nullptr);
    EXPECT_FALSE(HandleCommonMessage(m, p.Data.get()));
}
