// Tests of a form's control adapter: which controls it adopts by the skin manager's class lists, what it
// does to labels and frames, its item bookkeeping, its guard against being re-entered mid-walk, and its walk
// surviving an OnSkinItem that frees controls, the provider, the form or the skin manager, or adds a
// control, as the skin is announced and as the form shows.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <type_traits>

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

// The provider's events can be set by anyone but called only through the handler entry.
static_assert(!std::is_invocable_v<const TAddItemEvent&, TComponent*, bool&, String&>);
static_assert(!std::is_invocable_v<const TacNCHitTest&, TMessage&>);
static_assert(!std::is_invocable_v<const TacAfterAnimation&, TacAnimEvent>);

namespace {

class CtrlAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DressSkin();
        MakeForm();
    }
    // The class lists and sections the adapter tests skin by (again on a fresh manager).
    void DressSkin()
    {
        for (auto& l : Skin.M->ThirdLists)
            l->SetText(L" ");
        Skin.M->ThirdLists[tpEdit]->SetText(L" \r\nTMemo");
        Skin.M->ThirdLists[tpComboBox]->SetText(L"tcombobox\r\nTComboBox");
        Skin.M->ThirdLists[tpSpeedButton]->SetText(L"TEdit");
        // The edit and combo box adapters skin only where the skin has their sections.
        Skin.Section(L"EDIT", 0xFFFFFF, 0);
        Skin.Section(L"COMBOBOX", 0xFFFFFF, 0);
    }
    void TearDown() override
    {
        delete Provider;
        Form.reset();
    }
    void MakeForm()
    {
        Form = OffScreenForm(bsNone, 300, 200);
        Provider = new TsSkinProvider(Form.get());
        Provider->FCommonData->SetSkinSection(L"PLAINFORM");
        Form->HandleNeeded();
    }
    template <class T> T* Add(TWinControl* Parent, int Y)
    {
        auto* c = new T(Form.get());
        c->SetParent(Parent);
        c->SetBounds(0, Y, 80, 20);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->HandleNeeded();
        return c;
    }
    // The adapter exists from then on: without it a test stops at once.
    void BecomeSkinned()
    {
        AnnounceSkin(Form.get(), Skin.M.get());
        if (!Provider->Adapter)
            throw std::runtime_error("the provider made no control adapter");
    }
    bool Handled(TWinControl* W)
    {
        return SendMessageW(W->Handle(), SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0) == 1;
    }

    TFormSkin Skin;
    std::unique_ptr<TForm> Form;
    TsSkinProvider* Provider = nullptr;
};

TEST_F(CtrlAdapterTest, AdoptsExactlyTheListedClassesOnce)
{
    auto* memo = Add<TMemo>(Form.get(), 0);
    auto* combo = Add<TComboBox>(Form.get(), 30);
    auto* edit = Add<TEdit>(Form.get(), 60); // first found in the speed-button list: no window adapter
    auto* hidden = Add<TMemo>(Form.get(), 90);
    hidden->Tag = -98;
    auto* panel = Add<TPanel>(Form.get(), 120);
    auto* inner = Add<TMemo>(panel, 0);
    BecomeSkinned();
    TacCtrlAdapter* a = Provider->Adapter;
    EXPECT_EQ(a->Count(), 3);
    for (TWinControl* w : {static_cast<TWinControl*>(memo), static_cast<TWinControl*>(combo),
                           static_cast<TWinControl*>(inner)}) {
        EXPECT_GE(a->IndexOf(w), 0) << WideToAnsi(w->ClassName());
        EXPECT_TRUE(Handled(w));
    }
    for (TWinControl* w : {static_cast<TWinControl*>(edit), static_cast<TWinControl*>(hidden),
                           static_cast<TWinControl*>(panel)}) {
        EXPECT_EQ(a->IndexOf(w), -1);
        EXPECT_FALSE(Handled(w));
    }
    EXPECT_EQ(a->GetItem(0)->SkinData->COC, COC_TsAdapter);
    a->AddAllItems(nullptr);
    EXPECT_EQ(a->Count(), 3) << "a control that is skinned already is not adopted again";
}

TEST_F(CtrlAdapterTest, WithoutThirdPartyRuleNothingChanges)
{
    Skin.M->SetSkinningRules(srStdForms);
    auto* memo = Add<TMemo>(Form.get(), 0);
    auto* label = Add<TLabel>(Form.get(), 30);
    label->Font()->SetColor(TColor(0x123456));
    label->ControlStyle |= csOpaque;
    BecomeSkinned();
    EXPECT_EQ(Provider->Adapter->Count(), 0);
    EXPECT_FALSE(Handled(memo));
    EXPECT_EQ(label->Font()->Color(), TColor(0x123456));
    EXPECT_TRUE(label->ControlStyle & csOpaque);
}

TEST_F(CtrlAdapterTest, LabelsTakeTheSkinFontUnlessTagged98)
{
    auto* plain = Add<TLabel>(Form.get(), 0);
    auto* kept = Add<TLabel>(Form.get(), 30);
    kept->Tag = 98;
    for (TLabel* l : {plain, kept}) {
        l->Font()->SetColor(TColor(0x123456));
        l->ControlStyle |= csOpaque;
    }
    ASSERT_NE(Skin.M->GetGlobalFontColor(), TColor(0x123456));
    BecomeSkinned();
    EXPECT_EQ(plain->Font()->Color(), Skin.M->GetGlobalFontColor());
    EXPECT_FALSE(plain->ControlStyle & csOpaque);
    EXPECT_EQ(kept->Font()->Color(), TColor(0x123456));
    EXPECT_TRUE(kept->ControlStyle & csOpaque);
}

TEST_F(CtrlAdapterTest, OnSkinItemVetoesOrChoosesTheSection)
{
    auto* vetoed = Add<TMemo>(Form.get(), 0);
    auto* renamed = Add<TMemo>(Form.get(), 30);
    Provider->OnSkinItem = [&](TComponent* Item, bool& CanBeAdded, String& Section) {
        if (Item == vetoed)
            CanBeAdded = false;
        if (Item == renamed)
            Section = L"PANEL";
    };
    BecomeSkinned();
    TacCtrlAdapter* a = Provider->Adapter;
    EXPECT_EQ(a->IndexOf(vetoed), -1);
    ASSERT_GE(a->IndexOf(renamed), 0);
    EXPECT_EQ(a->GetItem(a->IndexOf(renamed))->SkinData->SkinSection(), L"PANEL");
}

// A walk re-entered from inside the adoption (here from the application's own event) returns at once,
// however many containers the outer walk has gone through: every control is asked about exactly once.
TEST_F(CtrlAdapterTest, ReentryDuringTheWalkReturnsAtOnceAtAnyDepth)
{
    auto* p1 = Add<TPanel>(Form.get(), 0);
    auto* p2 = Add<TPanel>(Form.get(), 40);
    std::vector<TMemo*> memos{Add<TMemo>(p1, 0), Add<TMemo>(p2, 0), Add<TMemo>(Form.get(), 100),
                              Add<TMemo>(p1, 25)};
    std::map<TComponent*, int> asked;
    int maxDepth = 0;
    Provider->OnSkinItem = [&](TComponent* Item, bool&, String&) {
        ++asked[Item];
        maxDepth = std::max(maxDepth, AddAllItemsDepth());
        Provider->Adapter->AddAllItems(nullptr);
        Provider->Adapter->AddAllItems(p2);
    };
    BecomeSkinned();
    for (TMemo* m : memos)
        EXPECT_EQ(asked[m], 1);
    EXPECT_EQ(Provider->Adapter->Count(), 4);
    EXPECT_GE(maxDepth, 2) << "the memos inside panels were reached by the nested walk";
    EXPECT_EQ(AddAllItemsDepth(), 0);
}

TEST_F(CtrlAdapterTest, FrameGetsAFrameAdapterAndNoItem)
{
    auto* frame = Add<TFrame>(Form.get(), 0);
    BecomeSkinned();
    int adapters = 0;
    for (int i = 0; i < frame->ComponentCount(); ++i)
        if (auto* fa = dynamic_cast<TsFrameAdapter*>(frame->Components(i))) {
            ++adapters;
            EXPECT_EQ(fa->SkinData()->SkinSection(), L"GROUPBOX");
        }
    EXPECT_EQ(adapters, 1);
    EXPECT_EQ(Provider->Adapter->Count(), 0);
    Provider->Adapter->AddAllItems(nullptr);
    EXPECT_EQ(frame->ComponentCount(), 1) << "the frame answers as skinned and is not adopted twice";
}

TEST_F(CtrlAdapterTest, ItemsOfFreedControlsAreDroppedAndIndexesOutsideAreIgnored)
{
    auto* a = Add<TMemo>(Form.get(), 0);
    auto* b = Add<TMemo>(Form.get(), 30);
    BecomeSkinned();
    TacCtrlAdapter* adapter = Provider->Adapter;
    ASSERT_EQ(adapter->Count(), 2);
    delete a;
    adapter->AddAllItems(nullptr);
    EXPECT_EQ(adapter->Count(), 1);
    EXPECT_EQ(adapter->IndexOf(b), 0);
    EXPECT_EQ(adapter->GetItem(-1), nullptr);
    EXPECT_EQ(adapter->GetItem(adapter->Count()), nullptr);
    EXPECT_EQ(adapter->GetCommonData(0), nullptr);
    adapter->RemoveItem(5);
    adapter->RemoveItem(-1);
    EXPECT_EQ(adapter->Count(), 1);
    adapter->RemoveItem(0);
    EXPECT_EQ(adapter->Count(), 0);
    EXPECT_FALSE(Handled(b)) << "the freed item gave the control its WindowProc back";
}

// OnSkinItem asked about the second of four memos (the walk meets a, then b and c inside a panel, then d)
// does its ordinary work, or frees that memo, the next one, the panel holding both, the provider or the
// form, or raises once. The walk passes over what went and ends when the provider or the form went; a raise
// ends it and reaches OnException once, through the message that ran the walk, and the skin's next message
// walks again. Both heaps.
TEST_F(CtrlAdapterTest, OnSkinItemMayFreeControlsTheProviderOrTheFormOrRaiseMidWalk)
{
    enum TDoes {
        SetsSection,
        Skips,
        FreesItem,
        FreesNext,
        FreesPanel,
        FreesProvider,
        FreesForm,
        Raises,
        FreesManager,
        CreatesOne
    };
    static const char* const names[] = {
        "sets the section",   "skips it",       "frees it", "frees the next",         "frees the panel",
        "frees the provider", "frees the form", "raises",   "frees the skin manager", "creates a control"};
    // The walk as the manager's skin announcement starts it, or as the skinned form's showing does.
    enum TRoad { Announced, Shown };
    // Which memos end adopted, a to d (the provider's and the form's cases have no adapter left to ask), and
    // how often the handler was asked (a vetoed control is asked each time a walk meets it: not counted).
    struct TCase {
        TDoes Does;
        std::vector<bool> Adopted;
        int AskedTimes;
        TRoad Road = Announced;
    };
    const TCase cases[] = {{SetsSection, {true, true, true, true}, 4},
                           {Skips, {true, false, true, true}, -1},
                           {FreesItem, {true, false, true, true}, 4},
                           {FreesNext, {true, true, false, true}, 3},
                           {FreesPanel, {true, false, false, true}, 3},
                           {FreesProvider, {}, 2},
                           {FreesForm, {}, 2},
                           {Raises, {true, true, true, true}, 5},
                           {SetsSection, {true, true, true, true}, -1, Shown},
                           {FreesItem, {true, false, true, true}, -1, Shown},
                           {FreesProvider, {}, -1, Shown},
                           {FreesForm, {}, -1, Shown},
                           {FreesManager, {}, 2},
                           {FreesManager, {}, -1, Shown},
                           {CreatesOne, {true, true, true, true, true}, -1},
                           {CreatesOne, {true, true, true, true, true}, -1, Shown}};
    delete Provider;
    Provider = nullptr;
    Form.reset();
    OnBothHeaps([&] {
        for (const TCase& c : cases) {
            SCOPED_TRACE(names[c.Does]);
            SCOPED_TRACE(c.Road == Shown ? "as the form shows" : "as the skin is announced");
            freedinevent::TNewFaults faults;
            MakeForm();
            TMemo* a = Add<TMemo>(Form.get(), 0);
            auto* panel = Add<TPanel>(Form.get(), 30);
            TMemo* b = Add<TMemo>(panel, 0);
            TMemo* cc = Add<TMemo>(panel, 25);
            TMemo* d = Add<TMemo>(Form.get(), 100);
            std::vector<TMemo*> memos{a, b, cc, d};
            int exceptions = 0;
            Application->OnException = [&](TObject*, const Exception&) { ++exceptions; };
            int asked = 0;
            bool raise = c.Does == Raises;
            int askedInFirstWalk = -1;
            // On the showing road the form is skinned, all but b, before the handler acts.
            bool armed = c.Road == Announced;
            Provider->OnSkinItem = [&](TComponent* Item, bool& CanBeAdded, String& Section) {
                ++asked;
                if (Item != b)
                    return;
                if (!armed) {
                    CanBeAdded = false; // a walk asks only about what it has not adopted yet
                    return;
                }
                switch (c.Does) {
                case SetsSection:
                    Section = L"PANEL";
                    break;
                case Skips:
                    CanBeAdded = false;
                    break;
                case FreesItem:
                    delete b;
                    memos[1] = nullptr;
                    break;
                case FreesNext:
                    delete cc;
                    memos[2] = nullptr;
                    break;
                case FreesPanel:
                    delete panel;
                    memos[1] = memos[2] = nullptr;
                    break;
                case FreesProvider:
                    delete Provider;
                    Provider = nullptr;
                    break;
                case FreesForm:
                    Form.reset();
                    Provider = nullptr;
                    break;
                case Raises:
                    if (raise) {
                        raise = false;
                        throw Exception(L"not this one");
                    }
                    break;
                case FreesManager:
                    Skin.M.reset();
                    break;
                case CreatesOne:
                    if (memos.size() == 4)
                        memos.push_back(Add<TMemo>(panel, 50));
                    break;
                }
            };
            // The skin as its manager announces it, step by step: the handler may take the form away.
            const HWND h = Form->Handle();
            if (c.Road == Announced) {
                Skin.M->SkinData->Active = false;
                SendMessageW(h, SM_ALPHACMD, MakeSkinWParam(scSkinChanged), LPARAM(Skin.M.get()));
                askedInFirstWalk = asked;
                if (Skin.M)
                    Skin.M->SkinData->Active = true;
                if (Form && Skin.M)
                    SendMessageW(h, SM_ALPHACMD, MakeSkinWParam(scRefresh), LPARAM(Skin.M.get()));
            } else {
                AnnounceSkin(Form.get(), Skin.M.get());
                armed = true;
                Form->Show();
                freedinevent::Pump();
                if (Form && Skin.M)
                    EXPECT_TRUE(Form->Showing());
            }
            EXPECT_EQ(faults.Count(), 0);
            if (c.AskedTimes >= 0) {
                EXPECT_EQ(asked, c.AskedTimes);
            }
            if (c.Does == Raises) {
                EXPECT_EQ(askedInFirstWalk, 2) << "the raise ended the walk";
            }
            EXPECT_EQ(exceptions, c.Does == Raises ? 1 : 0);
            if (c.Does == FreesProvider) {
                ASSERT_TRUE(Form);
                EXPECT_FALSE(Handled(a)) << "the provider's adapter gave the memo back";
                EXPECT_FALSE(Handled(d));
                SendMessageW(h, WM_PAINT, 0, 0);
                EXPECT_EQ(faults.Count(), 0);
            }
            if (c.Does == FreesForm) {
                EXPECT_FALSE(IsWindow(h));
            }
            if (c.Does == FreesManager) {
                ASSERT_TRUE(Form && Provider);
                EXPECT_FALSE(Provider->Adapter) << "the skin went, and the adapter with it";
                for (TMemo* m : memos)
                    EXPECT_FALSE(Handled(m));
                SendMessageW(h, WM_PAINT, 0, 0);
                EXPECT_EQ(faults.Count(), 0);
            }
            ASSERT_GE(memos.size(), c.Adopted.size());
            for (size_t i = 0; i < c.Adopted.size(); ++i) {
                if (!memos[i])
                    continue;
                SCOPED_TRACE(i);
                ASSERT_TRUE(Provider && Provider->Adapter);
                EXPECT_EQ(Provider->Adapter->IndexOf(memos[i]) >= 0, c.Adopted[i]);
                EXPECT_EQ(Handled(memos[i]), c.Adopted[i]);
            }
            if (c.Does == SetsSection) {
                TacCtrlAdapter* adapter = Provider->Adapter;
                EXPECT_EQ(adapter->GetItem(adapter->IndexOf(b))->SkinData->SkinSection(), L"PANEL");
            }
            Application->OnException = nullptr;
            delete Provider;
            Provider = nullptr;
            Form.reset();
            if (!Skin.M) {
                Skin = TFormSkin();
                DressSkin();
            }
        }
    });
}

} // namespace
