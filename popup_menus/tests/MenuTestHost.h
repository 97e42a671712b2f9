/*
 * Lets stylers be tested without the real styled menu: menu and host interface are one object, and
 * a plain field answers both styler getters.
 */
#pragma once
// A pop-up menu that offers the style host and counts how often it is asked to re-measure its items.

#include "framework/Menus.h"
#include "popup_menus/AdvMenuStyleHost.h"
#include "popup_menus/AdvMenuStylers.h"

class TCountingMenu : public TPopupMenu, public IMenuStyleHost {
public:
    // Only stores the pointer; the styler is not told about this menu.
    explicit TCountingMenu(TCustomAdvMenuStyler* AStyler = nullptr) : TPopupMenu(nullptr), Styler(AStyler) {}
    void UpdateItems() override { ++Updates; }
    TMenu* GetMenu() override { return this; }
    TCustomAdvMenuStyler* GetMenuStyler() override { return Styler; }
    TCustomAdvMenuStyler* GetCurrentMenuStyler() override { return Styler; }
    void SetMenuStyler(TCustomAdvMenuStyler* Value) override { Styler = Value; }
    uint8_t GetOpacity() override { return 255; }
    void SetOpacity(uint8_t) override {}
    bool GetShowNotes() override { return ShowNotes; }
    void SetShowNotes(bool Value) override { ShowNotes = Value; }
    bool GetIntlKeybShortCuts() override { return Intl; }
    void SetIntlKeybShortCuts(bool Value) override { Intl = Value; }

    int Updates = 0;
    // Not owned, and null unless a test supplies one, since there is no internal styler to fall
    // back on.
    TCustomAdvMenuStyler* Styler;
    bool ShowNotes = true;
    bool Intl = false;
};
