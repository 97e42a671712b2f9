#pragma once
// sSysMenu: the pop-up that stands in for the system menu of a form whose frame the skin draws.
// TsCustomSysMenu states which commands are visible and enabled; TsSystemMenu builds the items from the
// window's own system menu (with its extra commands) and can list the available skins to switch to.

#include "framework/Forms.h"
#include "framework/Menus.h"

class TsSkinProvider;

class TsCustomSysMenu : public TPopupMenu {
public:
    explicit TsCustomSysMenu(TComponent* AOwner) : TPopupMenu(AOwner) {}
    virtual bool VisibleClose() = 0;
    virtual bool VisibleMax() = 0;
    virtual bool VisibleMin() = 0;
    virtual bool EnabledMax() = 0;
    virtual bool EnabledMin() = 0;
    virtual bool EnabledRestore() = 0;
};

class TsSystemMenu : public TsCustomSysMenu {
public:
    // AOwner is the form's skin provider, which also owns the menu.
    explicit TsSystemMenu(TComponent* AOwner);

    int ExtItemsCount = 0;
    TsSkinProvider* FOwner = nullptr;
    TCustomForm* FForm = nullptr;
    TMenuItem* ItemRestore = nullptr;
    TMenuItem* ItemMove = nullptr;
    TMenuItem* ItemSize = nullptr;
    TMenuItem* ItemMinimize = nullptr;
    TMenuItem* ItemMaximize = nullptr;
    TMenuItem* ItemClose = nullptr;

    // Rebuilds every item from the window's system menu.
    void Generate();
    void UpdateItems(bool Full = false);
    void UpdateGlyphs() {}
    // Puts the skin sub-menu first: every skin the provider's skin manager can load.
    void MakeSkinItems();

    bool VisibleClose() override;
    bool VisibleMax() override;
    bool VisibleMin() override;
    bool EnabledMax() override;
    bool EnabledMin() override;
    bool EnabledRestore() override;
    bool VisibleRestore();
    bool VisibleSize();
    bool EnabledMove();
    bool EnabledSize();

    void RestoreClick(TObject* Sender);
    void MoveClick(TObject* Sender);
    void SizeClick(TObject* Sender);
    void MinClick(TObject* Sender);
    void MaxClick(TObject* Sender);
    void CloseClick(TObject* Sender);
    void ExtClick(TObject* Sender);
    void SkinSelect(TObject* Sender);

private:
    TMenuItem* NewItem(const String& Caption, const String& Name, int Command,
                       void (TsSystemMenu::*Click)(TObject*));
    void SendCommand(WPARAM Command);
    bool HaveSysMenu() const;
    bool Iconic() const;
};

// The skin name a skin item's caption stands for: accelerator marks dropped ("&&" is a literal "&"), and
// anything after the "(internal)" mark of a stored skin cut off.
String SkinNameOfCaption(const String& Caption);
