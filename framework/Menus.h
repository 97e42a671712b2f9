#pragma once
// Menus: a tree of TMenuItem turned into system menus on demand. A main menu sits in a form's menu bar,
// a pop-up menu opens at a screen point. Items can be drawn by their owner (OnMeasureItem, OnDrawItem,
// OnAdvancedDrawItem); the window that receives the menu's WM_MEASUREITEM/WM_DRAWITEM hands them to the
// item through FindMenuItemByData.

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "framework/Component.h"
#include "framework/ComponentRef.h"
#include "framework/Controls.h"
#include "framework/Graphics.h"

class TMenu;
class TBasicAction;
class TCustomImageList;

using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;
TShortCut ShortCut(WORD Key, TShiftState Shift);
// "Ctrl+S", "Shift+F10", "Alt+Del".
String ShortCutToText(TShortCut Value);
// The reverse, case-blind ("ctrl+s" too); 0 for a text that names no key.
TShortCut TextToShortCut(const String& Text);

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };

using TMenuMeasureItemEvent =
    TFrameworkEvent<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
using TMenuDrawItemEvent =
    TFrameworkEvent<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected)>;
using TAdvancedMenuDrawItemEvent =
    TFrameworkEvent<void(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State)>;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const String& Caption() const { return FCaption; }
    void SetCaption(const String& Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    TMenuBreak Break() const { return FBreak; }
    void SetBreak(TMenuBreak Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    // The images of this item's sub-items, when they are not those of the menu (not owned).
    TCustomImageList* SubMenuImages = nullptr;
    // The action the item shows (not owned; forgotten when it goes). The item takes an action's image
    // index when the action is set.
    TBasicAction* Action() const { return FAction; }
    void SetAction(TBasicAction* Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool AutoCheck = false;
    String Hint;
    bool IsLine() const { return FCaption == L"-"; }

    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int Index) const { return FItems.at(size_t(Index)); }
    TMenuItem* Parent() const { return FParent; }
    int MenuIndex() const;
    void Add(TMenuItem* Item);
    void Insert(int Index, TMenuItem* Item);
    void Remove(TMenuItem* Item);
    // Removes and frees item Index.
    void Delete(int Index);
    void Clear();
    TMenuItem* Find(const String& ACaption) const;
    // The menu this item belongs to, or nullptr.
    TMenu* GetParentMenu() const;
    // The images the item draws from: its menu's Images, or nullptr.
    TCustomImageList* GetImageList() const;
    // A picture drawn in the item's glyph place when it has no image; made empty on first use.
    TBitmap* Bitmap();
    bool HasBitmap() const { return FBitmap && !FBitmap->Empty(); }
    // The system command id of the item.
    WORD Command() const { return FCommand; }
    // The submenu of an item with children (built with its menu).
    HMENU Handle() const { return FHandle; }

    virtual void Click();

    TNotifyEvent OnClick;
    TMenuMeasureItemEvent OnMeasureItem;
    TMenuDrawItemEvent OnDrawItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

    // Owner drawing, reached from the window that got the menu's message.
    void MeasureItemFromMessage(MEASUREITEMSTRUCT& Info);
    void DrawItemFromMessage(const DRAWITEMSTRUCT& Info);
    bool IsOwnerDraw() const;

protected:
    virtual void MeasureItem(TCanvas* ACanvas, int& Width, int& Height);
    virtual void AdvancedDrawItem(TCanvas* ACanvas, TRect ARect, TOwnerDrawState State);
    void DefaultDrawItem(TCanvas* ACanvas, TRect ARect, TOwnerDrawState State);
    void Changed();
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TMenu;
    friend class TMainMenu;
    void AppendTo(HMENU Menu);
    void BuildSubmenu();
    TMenuItem* FindCommand(WORD Command);
    TMenuItem* FindSubmenu(HMENU Menu);
    void TurnSiblingsOff();

    String FCaption;
    bool FChecked = false;
    bool FRadioItem = false;
    bool FEnabled = true;
    bool FVisible = true;
    bool FDefault = false;
    TMenuBreak FBreak = mbNone;
    int FImageIndex = -1;
    TShortCut FShortCut = 0;
    int FGroupIndex = 0;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr; // set on the root item
    std::unique_ptr<TBitmap> FBitmap;
    WORD FCommand = 0;
    HMENU FHandle = nullptr;
    TBasicAction* FAction = nullptr;
};

using TMenuChangeEvent = TFrameworkEvent<void(TObject* Sender, TMenuItem* Source, bool Rebuild)>;

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;

    TMenuItem* Items() const { return FItems; }
    // The system menu, (re)built when items changed.
    HMENU Handle();
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool Value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    HWND WindowHandle() const { return FWindowHandle; }
    virtual void SetWindowHandle(HWND Value);
    // Reading order of the items' texts; a pop-up menu's follows the control it belongs to unless set.
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode Value) { FBiDiMode = Value; }
    // The items read right to left: any mode but left-to-right, on a system that supports it.
    bool IsRightToLeft() const { return SysLocale.MiddleEast && FBiDiMode != bdLeftToRight; }

    // Runs the item with that command id; false when none has it.
    bool DispatchCommand(WORD Command);
    // Fires the OnClick of the item whose submenu is opening (so it can fill it) .
    bool DispatchPopup(HMENU Menu);
    TMenuItem* FindItem(WORD Command) const;
    // The item whose shortcut the key message is, run; true when one ran.
    bool IsShortCut(const MSG& Msg);
    TMenuChangeEvent OnChange;

    // Internal: an item changed; the system menu is rebuilt on next use.
    void MenuChanged(TMenuItem* Source) { MenuChanged(this, Source, true); }
    // Has the window system measure the owner-drawn items of the built menu again (open ones included).
    void UpdateItems();

protected:
    virtual void MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild);
    virtual void RebuildHandle();
    virtual HMENU CreateMenuHandle();
    void Notification(TComponent* AComponent, TOperation Operation) override;
    TMenuItem* FItems;
    HMENU FHandle = nullptr;
    bool FDirty = true;
    bool FOwnerDraw = false;
    TCustomImageList* FImages = nullptr;
    HWND FWindowHandle = nullptr;
    TBiDiMode FBiDiMode = bdLeftToRight;
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* AOwner);
    void SetWindowHandle(HWND Value) override;

protected:
    HMENU CreateMenuHandle() override;
    void RebuildHandle() override;
};

enum TPopupAlignment { paLeft, paRight, paCenter };
enum TMenuAnimations : unsigned {
    maLeftToRight = 1,
    maRightToLeft = 2,
    maTopToBottom = 4,
    maBottomToTop = 8,
    maNone = 16,
};
using TMenuAnimation = unsigned; // bit set of TMenuAnimations

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;
    // Opens the menu at a screen point and runs the chosen item before returning.
    virtual void Popup(int X, int Y);
    // The control the menu was last opened for; empty once that control went.
    TComponentRef<TComponent> PopupComponent;
    TPopupAlignment Alignment = paLeft;
    // With maNone the menu opens without the system's animation.
    TMenuAnimation MenuAnimation = 0;
    bool AutoPopup = true;
    TNotifyEvent OnPopup;
    TNotifyEvent OnClose;

protected:
    HMENU CreateMenuHandle() override;
    // The window that receives the menu's owner-draw messages while it is open, made on first use.
    HWND PopupListWindow();

private:
    void WndProc(TMessage& Message);
    // After the menu: the foreground to the modal form on show, else back to the window of this program
    // that had it before.
    static void ReturnForeground(HWND Before, HWND MenuWindow);
    HWND FWindow = nullptr;
    bool FTracking = false;
};

// The live menu item whose itemData is Data (owner-draw messages carry it), or nullptr.
TMenuItem* FindMenuItemByData(ULONG_PTR Data);
