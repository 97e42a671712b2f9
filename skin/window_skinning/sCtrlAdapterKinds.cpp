// Which window adapter a form's control adapter puts in front of a control, by the skin manager's class
// list that names the control's class. The one place where the lists meet the adapter classes.

#include "skin/engine/sSkinProps.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/sSkinProvider.h"

TacMainWnd* CreateListAdapter(int ListIndex, TWinControl* Control, TsCommonData* SkinData,
                              TsSkinManager* Manager, const String& SkinSection)
{
    if (!Control || !Control->HandleAllocated())
        return nullptr;
    const HWND h = Control->Handle();
    switch (ListIndex) {
    case tpEdit:         // edits and memos
    case tpButton:       // buttons
    case tpBitBtn:       // bitmap buttons
    case tpCheckBox:     // check boxes and radio buttons
    case tpComboBox:     // combo boxes
    case tpGrid:         // grids
    case tpGroupBox:     // group boxes
    case tpListView:     // list views
    case tpPanel:        // panels
    case tpTreeView:     // tree views
    case tpWWEdit:       // combo boxes adapted through the control itself
    case tpGridEh:       // extended grids
    case tpVirtualTrees: // data trees
    case tpPageControl:  // page controls
    case tpTabControl:   // tab controls
    case tpToolBar:      // tool bars
    case tpStatusBar:    // status bars
        return new TacMainWnd(h, SkinData, Manager, SkinSection, true);
    default: // tpSpeedButton: a windowed control listed there gets no window adapter
        return nullptr;
    }
}
