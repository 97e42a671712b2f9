#pragma once
// The face a styled menu shows to its styler and to the item painter: which styler is in force, the
// menu's own display switches, and a way to have the window system measure the items again.

#include <cstdint>

class TMenu;
class TMenuItem;
class TCustomAdvMenuStyler;

class IMenuStyleHost {
public:
    // The framework's re-measuring of the menu's items.
    virtual void UpdateItems() = 0;
    virtual TMenu* GetMenu() = 0;
    virtual TCustomAdvMenuStyler* GetMenuStyler() = 0;
    virtual TCustomAdvMenuStyler* GetCurrentMenuStyler() = 0;
    virtual void SetMenuStyler(TCustomAdvMenuStyler* Value) = 0;
    virtual uint8_t GetOpacity() = 0;
    virtual void SetOpacity(uint8_t Value) = 0;
    virtual bool GetShowNotes() = 0;
    virtual void SetShowNotes(bool Value) = 0;
    virtual bool GetIntlKeybShortCuts() = 0;
    virtual void SetIntlKeybShortCuts(bool Value) = 0;

protected:
    ~IMenuStyleHost() = default;
};

// The host of a styled menu; nullptr for any other menu.
IMenuStyleHost* MenuStyleHost(TMenu* Menu);
// The host of the menu an item belongs to (its parent menu, else its owner when that is a menu).
IMenuStyleHost* ItemStyleHost(TMenuItem* Item);
// After a style change: sizes may have changed (either flag) -> the host re-measures; otherwise the change
// simply shows at the next paint.
void RefreshStyledMenu(IMenuStyleHost* Host, bool SizeChanged, bool SizeChangedToo = false);
