// The combo box adapter with a child list box (TacWWComboBoxWnd): the drop-down button's place and the
// list-box child's own edit adapter, made when the child's window is created.

#include "skin/window_skinning/acWWComboWnd.h"

#include "framework/Controls.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"

TacWWComboBoxWnd::TacWWComboBoxWnd(TWinControl* aCtrl, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                   const String& SkinSection, bool Repaint)
    : TacComboBoxWnd(aCtrl ? aCtrl->Handle() : nullptr, ASkinData, ASkinManager, SkinSection, Repaint)
{
    if (auto* combo = dynamic_cast<TComboBox*>(aCtrl))
        FShowButton = combo->Style() == csDropDown || combo->Style() == csDropDownList;
}

TacWWComboBoxWnd::~TacWWComboBoxWnd()
{
    DropListBox();
}

void TacWWComboBoxWnd::DropListBox()
{
    // The adapter goes before the skin state it paints with.
    delete ListBoxSW;
    ListBoxSW = nullptr;
    delete ListBoxSkinData;
    ListBoxSkinData = nullptr;
    ListBox = nullptr;
}

TRect TacWWComboBoxWnd::ButtonRect()
{
    RECT wr{};
    GetWindowRect(CtrlHandle, &wr);
    const int w = FShowButton ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    TRect r;
    r.left = (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_RTLREADING) ? 2 : (wr.right - wr.left) - w - 2;
    r.top = 2;
    r.right = r.left + w;
    r.bottom = (wr.bottom - wr.top) - 2;
    return r;
}

void TacWWComboBoxWnd::AdoptListBoxes()
{
    auto* owner = dynamic_cast<TWinControl*>(SkinData ? SkinData->FOwnerControl : nullptr);
    if (!owner)
        return;
    for (int i = 0; i < owner->ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(owner->Controls(i));
        if (!IsListBoxControl(child) || child == ListBox)
            continue;
        // A later list box takes the place of the earlier one; its adapter goes first.
        DropListBox();
        ListBox = child;
        ListBoxSkinData = new TsCommonData(child, true);
        ListBoxSkinData->SetSkinSection(L"EDIT");
        SyncEditWnd(ListBoxSkinData, ListBoxSW);
        if (ListBoxSW && ListBoxSW->Destroyed) {
            delete ListBoxSW;
            ListBoxSW = nullptr;
            SyncEditWnd(ListBoxSkinData, ListBoxSW);
        }
    }
}

void TacWWComboBoxWnd::acWndProc(TMessage& Message)
{
    if (Message.Msg == WM_CTLCOLORLISTBOX) {
        PassOn(Message);
        return;
    }
    TacComboBoxWnd::acWndProc(Message);
    if (Message.Msg == WM_PARENTNOTIFY && LOWORD(Message.WParam) == WM_CREATE && !Destroyed)
        AdoptListBoxes();
}
