// The control adapter of a form (TacCtrlAdapter): finds the form's controls that the skin manager's class
// lists name and puts a window adapter in front of each, gives frames a frame adapter and makes labels
// transparent in the skin's font colour. The items it keeps own the adopted controls' skin state.

#include <deque>

#include "framework/Buttons.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acSpeedButton.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// Shared by the adapters of every form: a walk in progress refuses any other walk, however deep it is.
int AddingDepth = 0;
bool Removing = false;

struct TDepthGuard {
    TDepthGuard() { ++AddingDepth; }
    ~TDepthGuard() { --AddingDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;
};

bool AnswersIsHandled(TWinControl* W)
{
    return W->HandleAllocated() && SendSkinMessage(W->Handle(), MakeSkinWParam(scIsHandled), 0) == 1;
}

// The first class list that names the class, -1 when none does. Names match exactly, letter case
// included; the blank line an empty list holds names nothing.
int ListOfClass(TsSkinManager* Manager, const String& ClassName)
{
    if (!Manager || ClassName.empty())
        return -1;
    for (int i = 0; i < ThirdPartyListCount; ++i) {
        const TStringList* l = Manager->ThirdLists[size_t(i)].get();
        if (!l)
            continue;
        for (int j = 0; j < l->Count(); ++j)
            if (l->Get(j) == ClassName)
                return i;
    }
    return -1;
}

} // namespace

int AddAllItemsDepth()
{
    return AddingDepth;
}

TacAdapterItem::TacAdapterItem()
{
    SkinData = new TsCommonData(this, true);
    SkinData->COC = COC_TsAdapter;
}

TacAdapterItem::~TacAdapterItem()
{
    delete ScrollWnd;
    ScrollWnd = nullptr;
    delete SkinData;
    SkinData = nullptr;
}

bool TacAdapterItem::Stale() const
{
    return !ScrollWnd || ScrollWnd->Destroyed;
}

void TacAdapterItem::DoHook(TWinControl* Control)
{
    if (!Control || Control->Tag == -98 || !Control->HandleAllocated() || !Control->Parent() ||
        AnswersIsHandled(Control))
        return;
    WinCtrl = Control;
    SkinData->FOwnerControl = Control;
    SkinData->FOwnerObject = Control;
    TsSkinManager* m = SkinData->SkinManager();
    if (!m)
        return;
    const int list = ListOfClass(m, Control->ClassName());
    if (list < 0)
        return;
    ScrollWnd = CreateListAdapter(list, Control, SkinData, m, SkinData->SkinSection());
}

TacGraphItem::TacGraphItem()
{
    SkinData = new TsCommonData(this, true);
    SkinData->COC = COC_TsAdapter;
}

TacGraphItem::~TacGraphItem()
{
    delete Handler;
    Handler = nullptr;
    delete SkinData;
    SkinData = nullptr;
}

bool TacGraphItem::Stale() const
{
    return !Handler || Handler->Destroyed;
}

void TacGraphItem::DoHook(TControl* Control)
{
    if (!Control || Control->Tag == -98)
        return;
    Ctrl = Control;
    SkinData->FOwnerControl = Control;
    SkinData->FOwnerObject = Control;
    Handler = new TacSpeedButtonHandler(Control, SkinData, DefaultSkinManager, SkinData->SkinSection(), true);
}

TacCtrlAdapter::TacCtrlAdapter(TsSkinProvider* AProvider) : Provider(AProvider) {}

TacCtrlAdapter::~TacCtrlAdapter()
{
    CleanItems();
    RemoveAllItems();
}

// What a walk over a form's controls stands on. OnSkinItem may free any control, the provider (this adapter
// goes with it), the form, or drop this adapter: the walk then ends and touches nothing of ours.
class TacCtrlAdapter::TWalk {
public:
    explicit TWalk(TsSkinProvider* Provider)
        : FProvider(Provider), FAdapter(Provider->Adapter), FProviderWatch(Provider),
          FFormWatch(Provider->Form), FHasForm(Provider->Form != nullptr)
    {
    }
    bool ProviderGone() const { return FProviderWatch.Gone() || (FHasForm && FFormWatch.Gone()); }
    bool Broken() const { return ProviderGone() || FProvider->Adapter != FAdapter; }

private:
    TsSkinProvider* FProvider;
    const TacCtrlAdapter* FAdapter;
    TFreeWatch FProviderWatch;
    TFreeWatch FFormWatch;
    bool FHasForm;
};

bool TacCtrlAdapter::AskOnSkinItem(TComponent* Item, String& Section)
{
    TsSkinProvider* p = Provider;
    if (!p || !p->OnSkinItem)
        return true;
    // The handler may free the item, the provider (and this adapter with it), the form, or drop this adapter:
    // then the answer is no, and the caller touches none of them.
    TFreeWatch item(Item);
    const TWalk standing(p);
    bool canBeAdded = true;
    // A raising veto ends the walk over the form's controls, as any failure inside it does: the exception is
    // the walk's caller's.
    THandlerEntry::Call(p->OnSkinItem, Item, canBeAdded, Section);
    if (item.Gone() || standing.Broken())
        return false;
    return canBeAdded;
}

bool TacCtrlAdapter::IsControlSupported(TComponent* Control)
{
    auto* c = dynamic_cast<TControl*>(Control);
    if (!c || c->Tag == -98)
        return false;
    String section;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        if (!w->HandleAllocated() || AnswersIsHandled(w))
            return false;
        if (dynamic_cast<TFrame*>(w))
            return AskOnSkinItem(w, section);
        TsSkinManager* m = Provider && Provider->FCommonData ? Provider->FCommonData->SkinManager() : nullptr;
        return ListOfClass(m, w->ClassName()) >= 0;
    }
    if (dynamic_cast<TLabel*>(c))
        return AskOnSkinItem(c, section);
    if (dynamic_cast<TSpeedButton*>(c)) {
        TsSkinManager* m = Provider && Provider->FCommonData ? Provider->FCommonData->SkinManager() : nullptr;
        return ListOfClass(m, c->ClassName()) >= 0 && AskOnSkinItem(c, section);
    }
    return false;
}

TacAdapterItem* TacCtrlAdapter::GetItem(int Index)
{
    return Index >= 0 && Index < Count() ? Items[size_t(Index)] : nullptr;
}

int TacCtrlAdapter::IndexOf(TWinControl* Ctrl) const
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] && Items[i]->WinCtrl == Ctrl)
            return int(i);
    return -1;
}

void TacCtrlAdapter::AddNewItem(TWinControl* Ctrl)
{
    AddNewItem(Ctrl, DefaultSection);
}

void TacCtrlAdapter::AddNewItem(TWinControl* Ctrl, const String& SkinSection)
{
    if (!Ctrl || Ctrl->Tag == -98 || !Ctrl->Parent() || AnswersIsHandled(Ctrl))
        return;
    String section = SkinSection;
    if (!AskOnSkinItem(Ctrl, section))
        return;
    if (dynamic_cast<TFrame*>(Ctrl)) {
        auto* fa = new TsFrameAdapter(Ctrl);
        fa->SkinData()->SetSkinSection(L"GROUPBOX");
        return;
    }
    const int index = IndexOf(Ctrl);
    TacAdapterItem* item = index >= 0 ? Items[size_t(index)] : nullptr;
    const bool fresh = item == nullptr;
    if (fresh) {
        item = new TacAdapterItem();
        item->Adapter = this;
        item->WinCtrl = Ctrl;
        Items.push_back(item);
    }
    item->SkinData->SetSkinSection(section);
    if (!fresh) {
        // A control whose window was re-created lost its window adapter: it gets a fresh one.
        if (item->ScrollWnd && item->ScrollWnd->Destroyed) {
            delete item->ScrollWnd;
            item->ScrollWnd = nullptr;
            if (Ctrl->Parent())
                item->DoHook(Ctrl);
        }
        return;
    }
    if (Ctrl->Parent())
        item->DoHook(Ctrl);
    if (!item->ScrollWnd) {
        Items.pop_back();
        delete item;
    }
}

void TacCtrlAdapter::AddNewItem(TSpeedButton* Ctrl)
{
    if (!Ctrl || Ctrl->Tag == -98 || !Ctrl->Parent() ||
        Ctrl->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0) == 1)
        return;
    String section = L"SPEEDBUTTON";
    if (!AskOnSkinItem(Ctrl, section))
        return;
    TacGraphItem* item = nullptr;
    for (TacGraphItem* g : GraphItems)
        if (g && g->Ctrl == Ctrl) {
            item = g;
            break;
        }
    const bool fresh = item == nullptr;
    if (fresh) {
        item = new TacGraphItem();
        item->Adapter = this;
        item->Ctrl = Ctrl;
        GraphItems.push_back(item);
    }
    // The section OnSkinItem gave is not used: a speed button's look follows its Flat property.
    item->SkinData->SetSkinSection(Ctrl->Flat() ? L"SPEEDBUTTON_SMALL" : L"SPEEDBUTTON");
    if (!fresh) {
        if (item->Handler && item->Handler->Destroyed) {
            delete item->Handler;
            item->Handler = nullptr;
            item->DoHook(Ctrl);
        }
        return;
    }
    item->DoHook(Ctrl);
    if (!item->Handler) {
        GraphItems.pop_back();
        delete item;
    }
}

void TacCtrlAdapter::AdoptLabel(TControl* Label)
{
    if (Label->Tag == 98)
        return;
    Label->ControlStyle &= ~csOpaque;
    if (DefaultSkinManager)
        Label->Font()->SetColor(DefaultSkinManager->GetGlobalFontColor());
}

namespace {

// One control of a walk's snapshot, watched: a control freed by a handler on the way is passed over.
struct TWatchedControl {
    explicit TWatchedControl(TComponent* C) : Control(C), Watch(C) {}
    TComponent* Live() const { return Watch.Gone() ? nullptr : Control; }
    TComponent* Control;
    TFreeWatch Watch;
};

} // namespace

bool TacCtrlAdapter::AddAllItems(TWinControl* OwnerCtrl)
{
    TsSkinManager* m = Provider && Provider->FCommonData ? Provider->FCommonData->SkinManager() : nullptr;
    if (AddingDepth > 0 || !m || !(m->SkinningRules() & srThirdParty))
        return true;
    TWinControl* owner = OwnerCtrl ? OwnerCtrl : (Provider ? Provider->Form : nullptr);
    if (!owner)
        return true;
    TDepthGuard guard;
    CleanItems();
    TWalk walk(Provider);
    AddItemsOf(owner, walk);
    return !walk.ProviderGone();
}

// Walks what OwnerCtrl owns, then what it holds; the depth is that of the program's own control tree. Each
// list is taken before its walk (the handlers may change it); false when the walk must end.
bool TacCtrlAdapter::AddItemsOf(TWinControl* OwnerCtrl, const TWalk& Walk)
{
    TDepthGuard guard;
    TFreeWatch ownerWatch(OwnerCtrl);
    for (bool owned : {true, false}) {
        if (ownerWatch.Gone())
            return true;
        std::deque<TWatchedControl> list;
        const int n = owned ? OwnerCtrl->ComponentCount() : OwnerCtrl->ControlCount();
        for (int i = 0; i < n; ++i)
            list.emplace_back(owned ? OwnerCtrl->Components(i) : OwnerCtrl->Controls(i));
        for (const TWatchedControl& entry : list) {
            TComponent* c = entry.Live();
            if (!c)
                continue;
            if (IsControlSupported(c)) {
                if (auto* w = dynamic_cast<TWinControl*>(c))
                    AddNewItem(w, String());
                else if (auto* l = dynamic_cast<TLabel*>(c))
                    AdoptLabel(l);
                else if (auto* b = dynamic_cast<TSpeedButton*>(c); b && !owned)
                    AddNewItem(b);
            }
            if (Walk.Broken())
                return false;
            c = entry.Live();
            if (auto* w = dynamic_cast<TWinControl*>(c);
                w && w->HandleAllocated() && w->Parent() && !AddItemsOf(w, Walk))
                return false;
        }
    }
    return true;
}

void TacCtrlAdapter::CleanItems()
{
    for (size_t i = 0; i < Items.size();) {
        if (!Items[i] || Items[i]->Stale()) {
            delete Items[i];
            Items.erase(Items.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < GraphItems.size();) {
        if (!GraphItems[i] || GraphItems[i]->Stale()) {
            delete GraphItems[i];
            GraphItems.erase(GraphItems.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void TacCtrlAdapter::RemoveItem(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    delete Items[size_t(Index)];
    Items[size_t(Index)] = Items.back();
    Items.pop_back();
}

void TacCtrlAdapter::RemoveAllItems()
{
    if (Removing)
        return;
    Removing = true;
    while (!Items.empty()) {
        TacAdapterItem* item = Items.back();
        Items.pop_back();
        delete item;
    }
    while (!GraphItems.empty()) {
        TacGraphItem* item = GraphItems.back();
        GraphItems.pop_back();
        delete item;
    }
    Removing = false;
}

void TacCtrlAdapter::WndProc(TMessage& Message)
{
    // Replies are dropped; a control freed while it handles the message takes its item out of the walk.
    for (size_t i = 0; i < Items.size(); ++i) {
        TacAdapterItem* item = Items[i];
        if (item && item->ScrollWnd && !item->ScrollWnd->Destroyed && item->WinCtrl &&
            item->WinCtrl->Parent() && item->WinCtrl->HandleAllocated())
            SendWindowMessage(item->WinCtrl->Handle(), Message.Msg, Message.WParam, Message.LParam);
    }
}
