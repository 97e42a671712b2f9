// Which window adapter a form's control adapter puts in front of a control, by the skin manager's class
// list that names the control's class. The one place where the lists meet the adapter classes.

#include "skin/engine/sSkinProps.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acButtonWnd.h"
#include "skin/window_skinning/acCheckBoxWnd.h"
#include "skin/window_skinning/acComboWnd.h"
#include "skin/window_skinning/acDataTreeWnd.h"
#include "skin/window_skinning/acEditWnd.h"
#include "skin/window_skinning/acGridWnd.h"
#include "skin/window_skinning/acGroupBoxWnd.h"
#include "skin/window_skinning/acListViewWnd.h"
#include "skin/window_skinning/acStatusBarWnd.h"
#include "skin/window_skinning/acTabWnd.h"
#include "skin/window_skinning/acToolBarVCLWnd.h"
#include "skin/window_skinning/acTreeViewWnd.h"
#include "skin/window_skinning/acWWComboWnd.h"
#include "skin/window_skinning/sSkinProvider.h"

TacMainWnd* CreateListAdapter(int ListIndex, TWinControl* Control, TsCommonData* SkinData,
                              TsSkinManager* Manager, const String& SkinSection)
{
    if (!Control || !Control->HandleAllocated())
        return nullptr;
    const HWND h = Control->Handle();
    switch (ListIndex) {
    case tpEdit: // edits and memos
        return new TacEditWnd(h, SkinData, Manager, SkinSection, true);
    case tpComboBox:
        return new TacComboBoxWnd(h, SkinData, Manager, SkinSection, true);
    case tpGrid:
        return new TacGridWnd(h, SkinData, Manager, SkinSection, true);
    case tpListView:
        return new TacListViewWnd(h, SkinData, Manager, SkinSection, true);
    case tpTreeView:
        return new TacTreeViewWnd(h, SkinData, Manager, SkinSection, true);
    case tpWWEdit: // combo boxes whose list is a child list box: adapted through the control itself
        return new TacWWComboBoxWnd(Control, SkinData, Manager, SkinSection, true);
    case tpGridEh:
        return new TacGridEhWnd(h, SkinData, Manager, SkinSection, true);
    case tpVirtualTrees: // data trees
        return new TacDataTreeViewWnd(h, SkinData, Manager, SkinSection, true);
    case tpButton:
        return new TacButtonWnd(h, SkinData, Manager, SkinSection, true);
    case tpBitBtn:
        return new TacBitBtnWnd(h, SkinData, Manager, SkinSection, true);
    case tpCheckBox: // check boxes and radio buttons
        return new TacCheckBoxWnd(h, SkinData, Manager, SkinSection, true);
    case tpGroupBox:
        return new TacGroupBoxWnd(h, SkinData, Manager, SkinSection, true);
    case tpPanel:
        return new TacPanelWnd(h, SkinData, Manager, SkinSection, true);
    case tpPageControl:
        return new TacPageControlWnd(h, SkinData, Manager, SkinSection, true);
    case tpTabControl:
        return new TacTabControlWnd(h, SkinData, Manager, SkinSection, true);
    case tpStatusBar:
        return new TacStatusBarWnd(h, SkinData, Manager, SkinSection, true);
    case tpToolBar:
        return new TacToolBarVCLWnd(h, SkinData, Manager, SkinSection, true);
    default: // tpSpeedButton: a windowed control listed there gets no window adapter
        return nullptr;
    }
}
