#pragma once
// sSkinMenus: the skin manager's skinned menus. TsSkinableMenus makes the application's menus owner-drawn
// and paints pop-up items, separators, caption items and the menu window's background, border and shape
// from the active skin; TacMenuSupport holds the icon-column and extra-line options.

#include <windows.h>

#include <functional>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sBorders.h"

class TsSkinManager;

enum TsMenuItemType { smCaption, smDivider, smNormal, smTopLine };
using TsMenuManagerDrawItemEvent = TFrameworkEvent<void(TObject* Sender, TCanvas* ACanvas, TRect ARect,
                                                        TOwnerDrawState State, TsMenuItemType ItemType)>;

// One menu's background in the cache, keyed by the menu's first item.
struct TacMenuInfo {
    TMenuItem* FirstItem = nullptr;
    TBitmap* Bmp = nullptr; // owned by the cache
    HWND Wnd = nullptr;     // the menu window, nullptr while not known
    bool HaveExtraLine = false;
};

// Private messages to the application window: shape the menu window of an item (LParam = TMenuItem*),
// or a menu window itself (LParam = HWND).
constexpr UINT WM_ACMENUITEMSHAPE = 0xBCB3;
constexpr UINT WM_ACMENUWNDSHAPE = 0xBCB4;

class TacMenuSupport : public TPersistent {
public:
    TacMenuSupport();
    // The section of the icon column; empty for none.
    String IcoLineSkin;
    bool UseExtraLine = false;
    int ExtraLineWidth = 32;
    TFont* ExtraLineFont() { return &FExtraLineFont; }
    void SetExtraLineFont(TFont* Value) { FExtraLineFont.Assign(Value); }

private:
    TFont FExtraLineFont;
};

class TsSkinableMenus : public TPersistent {
public:
    explicit TsSkinableMenus(TComponent* AOwner);
    ~TsSkinableMenus() override;

    int Margin = 2;
    TAlignment Alignment = taLeftJustify;
    int BevelWidth = 0; // kept for the form data; not used in drawing
    int BorderWidth = 3;
    int Spacing = 8;
    TFont* CaptionFont() { return &FCaptionFont; }
    void SetCaptionFont(TFont* Value) { FCaptionFont.Assign(Value); }
    // The border width of the MAINMENU border mask; -1 asks for it again (the manager writes -1 whenever a
    // skin is loaded or removed).
    int FSkinBorderWidth = 0;
    TsMenuManagerDrawItemEvent OnDrawItem;
    // Rectangles cut out of the menu window's region: the transparent corners of the border mask.
    TAOR ArOR;
    bool Pressed = false;
    bool BorderDrawing = false;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    void UpdateMenus();
    void InitItems(bool A);
    void HookItem(TMenuItem* MenuItem, bool FActive);
    void HookPopupMenu(TPopupMenu* Menu, bool Active);
    void InitMenuLine(TMainMenu* Menu, bool A);
    void InitItem(TMenuItem* Item, bool A);
    // Whether the menu is owner-drawn as a whole while the skin's handlers are on (A) or off.
    bool OwnerDrawn(TMenu* Menu, bool A) const;
    bool IsTopLine(TMenuItem* Item) const;
    bool IsPopupItem(TMenuItem* Item) const;
    bool LastItem(TMenuItem*) const { return false; }
    bool IsOpened(TMenuItem*) const { return false; }
    static bool IsCaptionItem(TMenuItem* Item);
    int ExtraWidth(const TacMenuInfo& mi) const;
    // The MDI parent's active child is maximized with a system menu: its icon shows on the parent's menu
    // line (the icon falls back to the application's, so a child always has one).
    bool MDIChildIconVisible() const;
    int SkinBorderWidth();

    // The cached background of Item's menu; built (with aWidth not 0) when missing. Without Item: the
    // entry of the menu window aWnd. A miss gives FirstItem and Bmp nullptr.
    TacMenuInfo GetMenuInfo(TMenuItem* Item, int aWidth, int aHeight, HWND aWnd);
    void PrepareMenuBG(TMenuItem* Item, int Width, int Height, HWND Wnd);
    void DrawWndBorder(HWND Wnd, TBitmap* MenuBmp);

    // The handlers put on menu items.
    void sMeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height);
    virtual void sAdvancedDrawItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State);
    void sMeasureLineItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height);
    virtual void sAdvancedDrawLineItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State);

    // Geometry of a pop-up menu measured the way sMeasureItem measures its items.
    int ItemHeight(TMenuItem* Item, TCanvas* Canvas);
    int MenuHeight(TMenuItem* Parent, TCanvas* Canvas);
    int MenuWidth(TMenuItem* Parent, TCanvas* Canvas);
    void DrawSeparator(TMenuItem* Item, TCanvas* ACanvas, TRect R, const TacMenuInfo& mi);
    void DrawCaptionItem(TMenuItem* Item, TCanvas* ACanvas, TRect R, const TacMenuInfo& mi);

    // Whether a handler of an item is one this object put there.
    bool IsOwnHandler(const TMenuMeasureItemEvent& Handler) const;
    bool IsOwnHandler(const TAdvancedMenuDrawItemEvent& Handler) const;
    TsSkinManager* Manager() const { return FOwner; }

private:
    void SetPopupHandlers(TMenuItem* Item);
    void ClearPopupHandlers(TMenuItem* Item);
    void SetLineHandlers(TMenuItem* Item);
    void ClearLineHandlers(TMenuItem* Item);
    void InitComponent(TComponent* C, bool A);
    bool QueryExtraLine(TMenuItem* FirstItem);
    bool FActive = false;
    TsSkinManager* FOwner = nullptr;
    TFont FCaptionFont;
};

// The background cache (owns the bitmaps) and the extra-line data of the menu being prepared.
extern std::vector<TacMenuInfo> MenuInfoArray;
extern String ExtraLineSection;
extern String ExtraLineCaption;
extern int IconLineWidth;
void ClearMenuBackgrounds();

// The skin manager's answer to WM_ACMENUITEMSHAPE and WM_ACMENUWNDSHAPE: true (Result 1) when its skinned
// pop-ups are on.
bool AnswerMenuShapeMessage(TsSkinManager* Manager, TMessage& Message);
