#pragma once
// The combo box adapters: TacComboBoxWnd gives a combo box the edit adapter's colours and hover, finds its
// drop-down list the first time the list asks for its colours and puts a TacComboListWnd in front of it,
// which frames the list from the skin and gives it skinned scroll bars.

#include "skin/window_skinning/acEditWnd.h"

class TacComboListWnd;

// One for all combo boxes: a list is dropped down.
extern bool ComboDroppedDown;

class TacComboBoxWnd : public TacEditWnd {
public:
    TacComboBoxWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                   const String& SkinSection, bool Repaint = true);
    ~TacComboBoxWnd() override;

    HWND FListHandle = nullptr;
    void* FDefListProc = nullptr;
    TsCommonData* LBSkinData = nullptr;
    TacComboListWnd* ListSW = nullptr;
    bool LBoxOpening = false;

    virtual TRect ButtonRect();
    int ButtonHeight();
    bool DroppedDown() const { return ComboDroppedDown; }
    void Invalidate();
    // The control draws its own face: the adapter's button painting is offered, not used by its messages.
    void RepaintButton() {}
    void PaintButton(HDC DC);
    void PaintText();
    void PrepareSimple();
    // The selected item's text (the window text when none is selected), read whatever its length.
    String SelectedText();

    void acWndProc(TMessage& Message) override;

protected:
    bool FramedFromSkin() const override { return false; }
    TacComboBoxWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                   const String& SkinSection, TacDeferAttach Defer);

private:
    void DiscoverList(TMessage& Message);
    void DropListAdapter();
};

class TacComboListWnd : public TacEditWnd {
public:
    TacComboListWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                    const String& SkinSection, bool Repaint = true);
    // The list of a combo box of style Simple is always shown below its edit field; the others drop down
    // and have their frame computed again at once.
    TacComboListWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                    const String& SkinSection, bool Repaint, bool Simply);
    ~TacComboListWnd() override;

    bool Showed = false;
    bool SimplyBox = false;

    void acWndProc(TMessage& Message) override;

protected:
    TacComboListWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                    const String& SkinSection, bool Repaint, TacDeferAttach Defer);
    bool KeepsCaptureOnRelease() const override;
    bool SwallowsButtonUp() const override { return FReleaseOnly || !SimplyBox; }

private:
    bool FReleaseOnly = false;
    void PaintFrame(TMessage& Message);
};
