// Tests of the skin command message: sending to controls and windows, broadcasts and the captions.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "framework/Controls.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMessages.h"

namespace {

// A control that counts the skin commands it gets and answers scIsHandled when told to.
struct TProbe {
    // Counts the skin commands other than scIsHandled: that query returns from the hook before the
    // increment, so asking whether a control is skinned never shows up here.
    int Received = 0;
    bool Handled = false;
    LRESULT Reply = 0;
    void Attach(TControl* C)
    {
        auto old = C->WindowProc;
        // The hook keeps a pointer to this probe, so a probe has to outlive its control. The tests
        // declare their probes before THost, which makes the host go first.
        C->WindowProc = [this, old](TMessage& M) {
            if (M.Msg == SM_ALPHACMD) {
                if (SkinCommandOf(M.WParam) == scIsHandled) {
                    M.Result = Handled ? 1 : 0;
                    return;
                }
                ++Received;
                M.Result = Reply;
                return;
            }
            old(M);
        };
    }
};

struct THost {
    TWinControl Host{nullptr};
    THost()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetVisible(false);
        Host.SetBounds(0, 0, 200, 100);
    }
    template <class C> C* Add(TWinControl* Parent)
    {
        auto* c = new C(nullptr);
        c->ControlStyle |= csAcceptsControls;
        c->SetParent(Parent);
        c->SetBounds(0, 0, 20, 20);
        return c;
    }
};

// Builds the message a broadcast takes, with the command packed into WParam the way SkinCommandOf
// unpacks it.
TMessage SkinMessage(uint16_t Command)
{
    TMessage m;
    m.Msg = SM_ALPHACMD;
    m.WParam = MakeSkinWParam(Command);
    return m;
}

} // namespace

TEST(SkinMessages, ControlWithoutWindowGetsNothingAndNoWindowIsMade)
{
    TProbe p, g;
    THost h;
    auto* child = h.Add<TWinControl>(&h.Host);
    p.Reply = 5;
    p.Attach(child);
    // The reply would be 5, so the 0 shows that the command stopped before the control's
    // WindowProc, and that asking did not create a handle.
    EXPECT_EQ(SendSkinCommandToControl(child, scGetColor, 0), 0);
    EXPECT_FALSE(child->HandleAllocated());
    EXPECT_EQ(p.Received, 0);

    auto* graphic = new TGraphicControl(nullptr);
    graphic->SetParent(&h.Host);
    g.Reply = 7;
    g.Attach(graphic);
    // A graphic control has no window of its own, so it is reached through its WindowProc although
    // the host has no handle yet.
    EXPECT_EQ(SendSkinCommandToControl(graphic, scGetColor, 0), 7);
    EXPECT_EQ(g.Received, 1);

    h.Host.HandleNeeded();
    // With the host's window made, the same question to the same child now gets its 5.
    EXPECT_EQ(SendSkinCommandToControl(child, scGetColor, 0), 5);
}

TEST(SkinMessages, WindowFlagAcceptsOnlyOne)
{
    TProbe p;
    THost h;
    auto* child = h.Add<TWinControl>(&h.Host);
    p.Attach(child);
    h.Host.HandleNeeded();
    // Only a reply of exactly 1 counts as yes: 2 is nonzero and still gives false.
    for (auto [reply, expected] : std::vector<std::pair<LRESULT, bool>>{{0, false}, {1, true}, {2, false}}) {
        p.Reply = reply;
        EXPECT_EQ(QueryWindowSkinFlag(child->Handle(), scQueryUpdating), expected) << reply;
    }
    // 0x101 has the low byte 1 and gives true, 0x100 has the low byte 0 and gives false.
    p.Reply = 0x101; // the control flag looks at the low byte only
    EXPECT_TRUE(QueryControlSkinFlag(child, scQueryUpdating));
    p.Reply = 0x100;
    EXPECT_FALSE(QueryControlSkinFlag(child, scQueryUpdating));
}

TEST(SkinMessages, BroadcastStopsAtAChildBeingDestroyed)
{
    // All four probes exist before the first Attach; growing the vector later would move them away
    // from the pointers their hooks hold.
    std::vector<TProbe> probes(4);
    THost h;
    std::vector<TControl*> kids;
    for (int i = 0; i < 4; ++i) {
        auto* g = new TGraphicControl(nullptr);
        g->SetParent(&h.Host);
        probes[size_t(i)].Attach(g);
        kids.push_back(g);
    }
    kids[2]->Destroying();
    TMessage m = SkinMessage(scRefresh);
    BroadcastToControls(&h.Host, m);
    EXPECT_EQ(probes[0].Received, 1);
    EXPECT_EQ(probes[1].Received, 1);
    EXPECT_EQ(probes[2].Received, 0);
    // not used
    EXPECT_EQ(probes[3].Received, 0);
}

TEST(SkinMessages, BroadcastReachesEachControlOnce)
{
    TProbe pPlain, pEdit, pSkinned, pInner;
    THost h;
    // A plain panel holding a skinned edit, and a skinned container whose own children it must reach.
    auto* plain = h.Add<TWinControl>(&h.Host);
    auto* edit = h.Add<TWinControl>(plain);
    auto* skinned = h.Add<TWinControl>(&h.Host);
    auto* inner = h.Add<TWinControl>(skinned);
    // Only the plain panel answers scIsHandled with 0. The broadcast therefore steps past it to
    // its child without sending it the command, while a container that answers 1 gets the command
    // and is not entered.
    pEdit.Handled = pSkinned.Handled = pInner.Handled = true;
    pPlain.Attach(plain);
    pEdit.Attach(edit);
    pSkinned.Attach(skinned);
    pInner.Attach(inner);
    h.Host.HandleNeeded();
    TMessage m = SkinMessage(scRefresh);
    BroadcastToControls(&h.Host, m);
    EXPECT_EQ(pPlain.Received, 0);
    EXPECT_EQ(pEdit.Received, 1);
    EXPECT_EQ(pSkinned.Received, 1);
    EXPECT_EQ(pInner.Received, 0) << "a skinned container passes the message on itself";
}

TEST(SkinMessages, ColourQueries)
{
    TProbe p;
    THost h;
    auto* child = h.Add<TWinControl>(&h.Host);
    child->SetColor(clBtnFace);
    p.Attach(child);
    h.Host.HandleNeeded();
    // Null has no one to ask, so both queries return the key colour.
    EXPECT_EQ(AskControlColor(nullptr), 0xFF00FF);
    EXPECT_EQ(AskWindowColor(nullptr), 0xFF00FF);
    EXPECT_EQ(AskControlColor(child), ColorToRGB(clBtnFace)) << "not skinned: the control's own colour";
    p.Handled = true;
    p.Reply = 0x123456;
    EXPECT_EQ(AskControlColor(child), 0x123456);
    EXPECT_EQ(AskWindowColor(child->Handle()), 0x123456);
}

TEST(SkinConstants, TranslatedTableChangesOnlyThatCaption)
{
    EXPECT_EQ(acCaption(acsAvailSkins), L"Available skins");
    // The lookup answers one identifier and gives an empty string for the others, which keep their
    // built-in captions. DoneSkinConstants puts the built-in table back, so the later tests see
    // English again.
    InitSkinConstants(
        [](int Id) { return Id == SkinCaptionBase + acsAvailSkins ? String(L"Skins") : String(); });
    EXPECT_EQ(acCaption(acsAvailSkins), L"Skins");
    EXPECT_EQ(acCaption(acsClose), L"Close");
    EXPECT_EQ(acCaption(acsInternal), L"(internal)");
    DoneSkinConstants();
    InitSkinConstants([](int) { return String(); }); // an empty table keeps the English captions
    DoneSkinConstants();
    EXPECT_EQ(acCaption(acsAvailSkins), L"Available skins");
    EXPECT_EQ(ScrollButtonLength, GetSystemMetrics(SM_CXHSCROLL));
    EXPECT_EQ(EmptyCacheInfo.FillColor, 0xFF00FF);
    EXPECT_FALSE(EmptyCacheInfo.Ready);
}
