#pragma once
// The tree view adapter: TacTreeViewWnd gives a system tree view the skin's background and font colours,
// erases its background from the skin and keeps its skinned scroll bars.

#include "skin/window_skinning/acEditWnd.h"

class TacTreeViewWnd : public TacEditWnd {
public:
    TacTreeViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                   const String& SkinSection, bool Repaint = true);
    ~TacTreeViewWnd() override;

    void RestoreStdParams() override;
    void SetSkinParams() override;
    void acWndProc(TMessage& Message) override;

protected:
    TacTreeViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                   const String& SkinSection, TacDeferAttach Defer);
};
