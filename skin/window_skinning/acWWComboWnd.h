#pragma once
// The combo box adapter for combo-like controls whose drop-down list is a list-box child control of their
// own: TacWWComboBoxWnd places the drop-down button and gives the child list box an edit adapter (skinned
// frame and scroll bars) once it is created.

#include "skin/window_skinning/acComboWnd.h"

class TWinControl;

class TacWWComboBoxWnd : public TacComboBoxWnd {
public:
    TacWWComboBoxWnd(TWinControl* aCtrl, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                     const String& SkinSection, bool Repaint = true);
    ~TacWWComboBoxWnd() override;

    TWinControl* ListBox = nullptr;
    TacEditWnd* ListBoxSW = nullptr;
    TsCommonData* ListBoxSkinData = nullptr;
    bool FShowButton = true;

    TRect ButtonRect() override;
    void acWndProc(TMessage& Message) override;

private:
    void AdoptListBoxes();
    void DropListBox();
};
