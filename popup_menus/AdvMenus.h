#pragma once
// The styled pop-up menu: a framework pop-up menu whose items are measured and painted in the style of a
// menu styler. It keeps the styler in force (its own internal one when none is set), nudges the pop-up
// position for the narrower window, and frames each open pop-up window (PaintMenuWindowFrame). While the
// program runs the system's menu animation is switched off.

#include <windows.h>

#include <functional>

#include "framework/ComponentRef.h"
#include "framework/ImageList.h"
#include "framework/Menus.h"
#include "popup_menus/AdvMenuStyleHost.h"
#include "popup_menus/AdvMenuStylers.h"

// The strip the window system adds at the right of an owner-drawn pop-up, which the styled menus clip off.
constexpr int MenuWindowStrip = 17;
constexpr uint32_t AdvPopupMenuVersion = 0x02050304;

class TAdvPopupMenu : public TPopupMenu, public IMenuStyleHost {
public:
    explicit TAdvPopupMenu(TComponent* AOwner);
    ~TAdvPopupMenu() override;

    void Popup(int X, int Y) override;
    void Popup(TPoint P) { Popup(P.x, P.y); }
    void PopupAtCursor();
    virtual int GetVersionNumber() const { return int(AdvPopupMenuVersion); }
    // "2.5.3.4"; writing it does nothing (a stored value is ignored).
    String Version() const;
    void SetVersion(const String&) {}

    TCustomAdvMenuStyler* MenuStyler() const { return FMenuStyler; }
    void SetMenuStyler(TCustomAdvMenuStyler* Value) override;
    TCustomAdvMenuStyler* CurrentMenuStyler() const { return FCurrentMenuStyler; }
    TCustomImageList* DisabledImages() const { return FDisabledImages; }
    void SetDisabledImages(TCustomImageList* Value);
    bool ShowNotes() const { return FShowNotes; }
    bool IntlKeybShortCuts() const { return FIntlKeybShortCuts; }

    void BeginUpdate();
    void EndUpdate();

    // The handlers the menu installs on its items.
    void ExpandItemWidth(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height);
    void AdvancedDrawItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State);

    // IMenuStyleHost
    void UpdateItems() override { TMenu::UpdateItems(); }
    TMenu* GetMenu() override { return this; }
    TCustomAdvMenuStyler* GetMenuStyler() override { return FMenuStyler; }
    TCustomAdvMenuStyler* GetCurrentMenuStyler() override { return FCurrentMenuStyler; }
    uint8_t GetOpacity() override { return FOpacity; }
    void SetOpacity(uint8_t Value) override { FOpacity = Value; }
    bool GetShowNotes() override { return FShowNotes; }
    void SetShowNotes(bool Value) override { FShowNotes = Value; }
    bool GetIntlKeybShortCuts() override { return FIntlKeybShortCuts; }
    void SetIntlKeybShortCuts(bool Value) override { FIntlKeybShortCuts = Value; }

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild) override;
    // Shows the menu at the adjusted point (the framework's pop-up).
    virtual void ShowAt(int X, int Y);

private:
    void CreateInternalStyler();
    void HookItems(TMenuItem* Item);
    // The user's styler and the one that paints are read by every item drawn in the menu's loop, whose
    // handlers may free the user's; the internal styler is ours.
    TComponentRef<TCustomAdvMenuStyler> FMenuStyler;
    TCustomAdvMenuStyler* FInternalMenuStyler = nullptr;
    TComponentRef<TCustomAdvMenuStyler> FCurrentMenuStyler;
    uint8_t FOpacity = 255;
    bool FShowNotes = true;
    bool FMenuUpdating = false;
    int FUpdateRef = 0;
    bool FDirectUpdate = false;
    TCustomImageList* FDisabledImages = nullptr;
    bool FIntlKeybShortCuts = false;
};

// Where the styled pop-up opens for the requested X, given its first item's measured width (without the
// strip), the menu's alignment and the desktop's width.
int AdjustedPopupX(TPopupAlignment Alignment, int X, int FirstItemWidth, int DesktopWidth);

// Installs the handlers on Item (or on every item of Menu when Item is nullptr, descending when Recursive).
// KeepUserHandlers leaves an item's own measure and draw handlers in place.
void HookStyledItems(TMenu* Menu, TMenuItem* Item, bool Recursive, bool KeepUserHandlers,
                     const TAdvancedMenuDrawItemEvent& DrawHandler,
                     const TMenuMeasureItemEvent& MeasureHandler);

// Called after an item has been painted with the canvas the window system gave for it: subclasses the open
// pop-up window once per showing, clips off the strip at its right, moves it into place and frames it.
void PaintMenuWindowFrame(TMenuItem* Item, TCanvas* Canvas);

// The window procedure put on open pop-up windows by PaintMenuWindowFrame.
LRESULT CALLBACK MenuWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// Keeps the user's menu-animation setting and switches animation off for its lifetime. The program holds one
// from start to exit; it is not a module-level object because the setting is shared by every program of
// the session and each change is broadcast to all their windows.
// The system setting as the switch reads and writes it (tests hand in their own).
struct TMenuAnimationAccess {
    std::function<bool(BOOL& Value)> Get;
    std::function<void(BOOL Value, UINT WinIniFlags)> Set;
};
TMenuAnimationAccess SystemMenuAnimation();

class TMenuAnimationSwitch {
public:
    explicit TMenuAnimationSwitch(TMenuAnimationAccess Access = SystemMenuAnimation());
    ~TMenuAnimationSwitch();
    TMenuAnimationSwitch(const TMenuAnimationSwitch&) = delete;
    TMenuAnimationSwitch& operator=(const TMenuAnimationSwitch&) = delete;
    bool SavedSetting() const { return FSaved != FALSE; }

private:
    TMenuAnimationAccess FAccess;
    BOOL FSaved = FALSE;
    bool FRead = false;
};
