// The advert tile off screen: what each state shows, and the download display started and stopped, also
// across a change of language while it runs.

#include <gtest/gtest.h>

#include "SamePixels.h"
#include "firewall_ui/FwProgress.h"
#include "firewall_ui/uFrAdvert.h"
#include "framework/Forms.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"

namespace {

class AdvertTile : public ::testing::Test {
protected:
    void SetUp() override
    {
        Saved = AdvertTypes;
        SavedLang = LangIndex;
        LangIndex = 0;
        Form = new TForm(nullptr);
        Form->SetBounds(0, 0, 400, 200);
        Tile = new TFrAdvert(Form);
        Tile->SetParent(Form);
    }
    void TearDown() override
    {
        delete Form;
        AdvertTypes = Saved;
        LangIndex = SavedLang;
    }
    void Show(int Index, int State)
    {
        AdvertTypes[size_t(Index)].state = State;
        Tile->AdvertIdx = Index;
        Tile->Init();
    }
    bool Loading() const
    {
        return Tile->FwProgress->Visible() && Tile->FwProgress->Animated() &&
               Tile->RzBtnProgress->Visible() && !Tile->RzBtnAdv->Visible();
    }

    std::array<TAdvertType, AdvertCount> Saved;
    int SavedLang = 0;
    TForm* Form = nullptr;
    TFrAdvert* Tile = nullptr;
};

} // namespace

TEST_F(AdvertTile, EachStateShowsItsLineAndButton)
{
    struct Case {
        int State;
        const wchar_t* Line;
        const wchar_t* Button; // nullptr: no button
    };
    const Case cases[] = {
        {0, L"Current program", nullptr},        {1, L"Installed", L"Start"}, {2, L"Started", L"Switch to"},
        {4, L"Not installed", L"Download free"}, {5, L"Loading", nullptr},    {8, L"", L"Learn more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.State);
        Show(1, c.State);
        EXPECT_EQ(Tile->LbAdvState->Caption(), c.Line);
        EXPECT_EQ(Tile->RzBtnAdv->Visible(), c.Button != nullptr);
        if (c.Button) {
            EXPECT_EQ(Tile->RzBtnAdv->Caption(), c.Button);
            EXPECT_EQ(Tile->RzBtnAdv->Left(), Tile->Width() - Tile->RzBtnAdv->Width() - 5);
        }
        EXPECT_EQ(Loading(), c.State == 5);
    }
}

TEST_F(AdvertTile, DownloadDisplayStartsAtThirtyAndStopsBackToNotInstalled)
{
    Show(1, 4);
    Tile->RzBtnAdvClick(Tile->RzBtnAdv);
    EXPECT_EQ(AdvertTypes[1].state, 5);
    EXPECT_TRUE(Loading());
    EXPECT_EQ(Tile->FwProgress->Pos(), 30);
    EXPECT_EQ(Tile->LbAdvState->Caption(), L"Loading");

    Tile->RzBtnProgressClick(Tile->RzBtnProgress);
    EXPECT_EQ(AdvertTypes[1].state, 4);
    EXPECT_FALSE(Tile->FwProgress->Visible());
    EXPECT_FALSE(Tile->RzBtnProgress->Visible());
    EXPECT_TRUE(Tile->RzBtnAdv->Visible());
    EXPECT_EQ(Tile->RzBtnAdv->Caption(), L"Download free");
    EXPECT_EQ(Tile->LbAdvState->Caption(), L"Not installed");
}

// A tile redrawn in another language while loading must, once stopped, speak that language, not show the
// "Loading" line and the button's caption from before.
TEST_F(AdvertTile, StoppedAfterALanguageChangeShowsNotInstalledInTheNewLanguage)
{
    Show(1, 4);
    Tile->RzBtnAdvClick(Tile->RzBtnAdv);
    LangIndex = 2;
    Tile->ChangeLanguage();
    EXPECT_TRUE(Loading());
    Tile->RzBtnProgressClick(Tile->RzBtnProgress);
    EXPECT_EQ(Tile->LbAdvState->Caption(), LangStr(AdvertStateTexts, 4));
    EXPECT_EQ(Tile->RzBtnAdv->Caption(), LangStr(AdvertButtonTexts, 4));
    EXPECT_TRUE(Tile->RzBtnAdv->Visible());
}

TEST_F(AdvertTile, MinusOneHidesTheTile)
{
    Show(1, 1);
    EXPECT_TRUE(Tile->Visible());
    Tile->AdvertIdx = -1;
    Tile->AdvertChanged();
    EXPECT_FALSE(Tile->Visible());
}

// The action button stands at the tile's right and the state line at its left: in every language and state
// neither covers the other, and the line shows whole.
TEST_F(AdvertTile, StateLineAndButtonKeepApartInEveryLanguage)
{
    for (int lang = 0; lang < LangCount; ++lang) {
        LangIndex = lang;
        for (int state = 1; state <= 8; ++state) {
            if (state == 5)
                continue;
            Show(0, state);
            SCOPED_TRACE(testing::Message() << "language " << lang << " state " << state);
            ASSERT_TRUE(Tile->RzBtnAdv->Visible());
            EXPECT_LE(Tile->LbAdvState->Left() + Tile->LbAdvState->Width(), Tile->RzBtnAdv->Left());
            EXPECT_EQ(Tile->LbAdvState->Caption(), LangStr(AdvertStateTexts, state));
            EXPECT_FALSE(Tile->LbAdvState->EndEllipsis) << "the state line is shortened";
            // A line that would have to be shortened shows whole as its hint.
            if (Tile->LbAdvState->EndEllipsis) {
                EXPECT_EQ(Tile->LbAdvState->Hint, Tile->LbAdvState->Caption());
            }
        }
    }
}

TEST_F(AdvertTile, PictureIsComposedWithTheWindowAndSizesTheTileBefore)
{
    // A tile is made at the program's start, with no window yet; the strip lays it out at its picture's size.
    // The state picks the bottom strip, so a state changed before the window shows in the picture.
    struct {
        int InitState, LaterState;
        const wchar_t* Bottom;
    } cases[] = {{0, 0, L"nizadvertbottom_cur"}, {1, 4, L"nizadvertbottom"}, {4, 0, L"nizadvertbottom_cur"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.InitState * 10 + c.LaterState);
        TearDown();
        SetUp();
        Show(1, c.InitState);
        ASSERT_FALSE(Tile->HandleAllocated());
        EXPECT_EQ(Tile->ImgAdvert->Picture()->Graphic(), nullptr);
        TBitmap alike;
        TFrAdvert::DrawAdvert(&alike, AdvertTypes[1].resname, c.Bottom, TColor(RGB(236, 236, 236)));
        EXPECT_EQ(Tile->ImgAdvert->Width(), alike.Width());
        EXPECT_EQ(Tile->ImgAdvert->Height(), alike.Height());
        AdvertTypes[1].state = c.LaterState;
        Tile->AdvertChanged();

        Form->HandleNeeded();
        auto* shown = dynamic_cast<TBitmap*>(Tile->ImgAdvert->Picture()->Graphic());
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(SamePixels(*shown, alike));
        EXPECT_EQ(Tile->ImgAdvert->Width(), alike.Width());

        // With its window, a change (a stop, a language) redraws the picture at once.
        AdvertTypes[1].state = c.LaterState == 0 ? 4 : 0;
        Tile->AdvertChanged();
        TBitmap after;
        TFrAdvert::DrawAdvert(&after, AdvertTypes[1].resname,
                              c.LaterState == 0 ? L"nizadvertbottom" : L"nizadvertbottom_cur",
                              TColor(RGB(236, 236, 236)));
        shown = dynamic_cast<TBitmap*>(Tile->ImgAdvert->Picture()->Graphic());
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(SamePixels(*shown, after));
    }
}
