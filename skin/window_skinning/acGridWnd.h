#pragma once
// The grid adapters: TacGridWnd swaps a grid's colour properties, reached by name, between the grid's own
// values and colours made from the skin's global colours, and keeps its skinned scroll bars; TacGridEhWnd
// does the same for the second grid family.

#include "skin/window_skinning/acEditWnd.h"

class TacGridWnd : public TacEditWnd {
public:
    TacGridWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               bool Repaint = true);
    ~TacGridWnd() override;

    TColor FixedColor = 0, FooterColor = 0, FooterCellColor = 0, TitleFontColor = 0, TitleColor = 0,
           IndColor = 0, SelectionColor = 0, SelectionTextColor = 0, GridLineColor = 0,
           GridFixedLineColor = 0, FixedGradientFrom = 0, FixedGradientTo = 0, FixedGradientMirrorFrom = 0,
           FixedGradientMirrorTo = 0;
    int DrawingStyle = 0;

    void SaveStdParams() override;
    void RestoreStdParams() override;
    void SetSkinParams() override;
    void acWndProc(TMessage& Message) override;

protected:
    TacGridWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               TacDeferAttach Defer);
};

class TacGridEhWnd : public TacGridWnd {
public:
    TacGridEhWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                 const String& SkinSection, bool Repaint = true);
    void acWndProc(TMessage& Message) override;

protected:
    TacGridEhWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                 const String& SkinSection, TacDeferAttach Defer);
};
