#pragma once
// The list view adapter: TacListViewWnd gives a list view the skin's colours and skinned scroll bars, turns
// a dragged thumb into list scrolling, and paints the report view's column header from the skin.

#include "skin/window_skinning/acEditWnd.h"

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TacListViewWnd : public TacEditWnd {
public:
    TacListViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                   const String& SkinSection, bool Repaint = true);
    ~TacListViewWnd() override;

    HWND FhWndHeader = nullptr;
    int FPressedColumn = -1;
    int HoverColIndex = -1;
    int ListLineHeight = 0;
    bool FFlag = false;

    void SaveStdParams() override;
    void RestoreStdParams() override;
    void SetSkinParams() override;
    void acWndProc(TMessage& Message) override;

    TViewStyle ViewStyle();
    int AllColWidth();
    TRect GetHeaderColumnRect(int Index);
    bool HotTrack() const { return true; }
    // The header's messages while the adapter stands in front of it.
    LRESULT HeaderWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    void PaintHeader(HDC DC);
    // One column (cIndex -2: the area right of the last column) painted into DC, or the header's DC.
    void ColumnSkinPaint(TRect ControlRect, int cIndex, HDC DC);

protected:
    TacListViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                   const String& SkinSection, TacDeferAttach Defer);

private:
    void HookHeader(HWND Header);
    void UnhookHeader();
    int ColumnAt(POINT ClientPoint);
    // Whether the placement the header is about to take differs from the one it has.
    static bool HeaderPlacementChanges(HWND Header, const WINDOWPOS* Pos);
};
