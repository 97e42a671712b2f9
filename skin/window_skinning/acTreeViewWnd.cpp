// The tree view adapter (TacTreeViewWnd): background colour through the tree view's own message, the
// section's hot colour while the control is active, and background erasing from the skin.

#include "skin/window_skinning/acTreeViewWnd.h"

#include <commctrl.h>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"

// Keeps a tree view's colours in step with the skin and erases its background, leaving other
// messages to TacEditWnd. The public constructor delegates to the protected one, which only hands
// its arguments to the base, and then calls Start from its own body, where virtual calls already
// reach this class's overrides. SetSkinParams sends the colour to the control, RestoreStdParams
// puts the system window colour back, and acWndProc answers WM_ERASEBKGND itself while the control
// is skinned.
TacTreeViewWnd::TacTreeViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                               const String& SkinSection, bool Repaint)
    : TacTreeViewWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{})
{
    Start(Repaint);
}

TacTreeViewWnd::TacTreeViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                               const String& SkinSection, TacDeferAttach Defer)
    : TacEditWnd(AHandle, ASkinData, ASkinManager, SkinSection, Defer)
{
}

TacTreeViewWnd::~TacTreeViewWnd()
{
    // Called here rather than left to a base destructor, because virtual calls made from there
    // would no longer reach this class's overrides.
    DetachOnDestroy();
}

void TacTreeViewWnd::SetSkinParams()
{
    ParamsChanged = true;
    TColor color = clWindow;
    if (!DlgMode) {
        TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
        if (!m || !m->IsValidSkinIndex(SkinData->SkinIndex))
            return;
        const TsGeneralData& g = m->gd[size_t(SkinData->SkinIndex)];
        // A section with a single state has no hot look to use, so it keeps its normal colours
        // even while the control is active.
        const bool hot = g.States > 1 && ControlIsActive(SkinData);
        color = hot ? g.HotColor : g.Color;
        if (TControl* c = SkinData->FOwnerControl) {
            if (!SkinData->CustomFont())
                c->Font()->SetColor(hot ? g.HotFontColor.Color : g.FontColor.Color);
            if (SkinData->CustomColor() || color == c->Color())
                return;
        }
    }
    if (CtrlHandle)
        SendMessageW(CtrlHandle, TVM_SETBKCOLOR, 0, LPARAM(ColorToRGB(color)));
}

void TacTreeViewWnd::RestoreStdParams()
{
    // The base restores first. clWindow is a system colour index, so ColorToRGB must turn it into
    // a real colour before the message carries it.
    TacEditWnd::RestoreStdParams();
    if (CtrlHandle && IsWindowVisible(CtrlHandle))
        SendMessageW(CtrlHandle, TVM_SETBKCOLOR, 0, LPARAM(ColorToRGB(clWindow)));
}

void TacTreeViewWnd::acWndProc(TMessage& Message)
{
    if (!SkinData || Destroyed || !SkinData->Skinned()) {
        TacEditWnd::acWndProc(Message);
        return;
    }
    if (Message.Msg == WM_ERASEBKGND) {
        SkinData->SetUpdating(SkinData->Updating());
        if (SkinData->Updating()) {
            Message.Result = 0;
            return;
        }
        if (SkinData->BGChanged)
            PaintWindowCache(SkinData, CtrlHandle, DlgMode);
        ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        // Only a DC obtained here is released below; one that came in WParam belongs to the
        // sender.
        const bool own = !dc;
        if (own)
            dc = GetDC(CtrlHandle);
        TsSkinManager* m = SkinData->SkinManager();
        const TColor color = DlgMode || !m->IsValidSkinIndex(SkinData->SkinIndex)
                                 ? clWindow
                                 : m->gd[size_t(SkinData->SkinIndex)].Color;
        FillRectColor(dc, TRect(0, 0, WndSize.cx, WndSize.cy), color);
        if (own)
            ReleaseDC(CtrlHandle, dc);
        Message.Result = 0;
        return;
    }
    TacEditWnd::acWndProc(Message);
    // The base handles the button release first, and Destroyed is tested again because that
    // handling may have ended the adapter.
    if (Message.Msg == WM_LBUTTONUP && !Destroyed)
        ReleaseCapture();
}
