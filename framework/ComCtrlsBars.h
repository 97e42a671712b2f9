#pragma once
// The framework's bars over the system's common controls: the tool bar (TToolBar over ToolbarWindow32,
// holding TToolButton objects, with advanced custom-draw events) and the status bar (TStatusBar over
// msctls_statusbar32, with panels, a simple mode and owner-drawn panels).

#include <functional>
#include <memory>
#include <vector>

#include "framework/Controls.h"
#include "framework/StdCtrls.h"

class TCustomImageList;
class TPopupMenu;
class TToolBar;
class TStatusBar;

// Stages and item states of a custom-drawn bar; the states are a set of bits.
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateFlag : unsigned {
    cdsSelected = 1u << 0,
    cdsGrayed = 1u << 1,
    cdsDisabled = 1u << 2,
    cdsChecked = 1u << 3,
    cdsFocused = 1u << 4,
    cdsDefault = 1u << 5,
    cdsHot = 1u << 6,
    cdsMarked = 1u << 7,
    cdsIndeterminate = 1u << 8,
};
using TCustomDrawState = unsigned;
// What the tool bar leaves out of a button it still draws itself.
enum TTBCustomDrawFlag : unsigned {
    tbNoEdges = 1u << 0,
    tbHiliteHotTrack = 1u << 1,
    tbNoOffset = 1u << 2,
    tbNoMark = 1u << 3,
    tbNoEtchedEffect = 1u << 4,
};
using TTBCustomDrawFlags = unsigned;

// Sent to the tool bar once the drop-down menu of a button has closed.
constexpr unsigned CN_DROPDOWNCLOSED = 0x1400;

using TTBAdvancedCustomDrawEvent =
    TFrameworkEvent<void(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage, bool& DefaultDraw)>;
class TToolButton;
using TTBAdvancedCustomDrawBtnEvent =
    TFrameworkEvent<void(TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                         TCustomDrawStage Stage, TTBCustomDrawFlags& Flags, bool& DefaultDraw)>;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// One button of a tool bar. It has no window: its bounds are those the bar's window gives the button.
class TToolButton : public TComponent {
public:
    explicit TToolButton(TComponent* AOwner);
    ~TToolButton() override;

    TToolBar* ToolBar() const { return FToolBar; }
    // Appends the button to the bar (nullptr takes it out of its bar).
    void SetToolBar(TToolBar* Value);
    // The button's place in its bar, -1 outside one.
    int Index() const;

    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle Value);
    String Caption() const { return FCaption; }
    void SetCaption(const String& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Marked() const { return FMarked; }
    void SetMarked(bool Value);
    bool Indeterminate() const { return FIndeterminate; }
    void SetIndeterminate(bool Value);
    TPopupMenu* DropdownMenu() const;
    void SetDropdownMenu(TPopupMenu* Value);

    // Bounds in the bar's client area, from the bar's window; empty while the bar has none.
    TRect BoundsRect() const;
    int Left() const { return BoundsRect().left; }
    int Top() const { return BoundsRect().top; }
    int Width() const { return BoundsRect().Width(); }
    int Height() const { return BoundsRect().Height(); }

    TNotifyEvent OnClick;
    virtual void Click();

private:
    void Changed();
    TToolBar* FToolBar = nullptr;
    TToolButtonStyle FStyle = tbsButton;
    String FCaption;
    int FImageIndex = -1;
    bool FDown = false;
    bool FEnabled = true;
    bool FVisible = true;
    bool FMarked = false;
    bool FIndeterminate = false;
    // Dropped down after the button's click, whose handler may free the menu.
    TComponentRef<TPopupMenu> FDropdownMenu;
    friend class TToolBar;
};

class TToolBar : public TWinControl {
public:
    explicit TToolBar(TComponent* AOwner);
    ~TToolBar() override;

    int ButtonCount() const { return int(FButtons.size()); }
    TToolButton* Buttons(int Index) const { return FButtons.at(size_t(Index)); }
    // The button the window's button data carry, or nullptr.
    TToolButton* ButtonOfData(DWORD_PTR Data) const;

    // Changing Flat or List re-creates the window.
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool List() const { return FList; }
    void SetList(bool Value);
    bool ShowCaptions() const { return FShowCaptions; }
    void SetShowCaptions(bool Value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    int ButtonWidth() const { return FButtonWidth; }
    int ButtonHeight() const { return FButtonHeight; }
    void SetButtonSize(int AWidth, int AHeight);

    // The canvas the custom-draw events paint with: the device context of the drawing in progress.
    TCanvas* Canvas() const { return FCanvas.get(); }
    TTBAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TTBAdvancedCustomDrawBtnEvent OnAdvancedCustomDrawButton;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // Gives the window the buttons as they are now.
    void UpdateButtons();
    void ButtonChanged(TToolButton* Button);
    void InsertButton(TToolButton* Button);
    void RemoveButton(TToolButton* Button);
    void CustomDraw(TMessage& Message);
    void DropDown(TToolButton* Button);
    std::vector<TToolButton*> FButtons;
    bool FFlat = false;
    bool FList = false;
    bool FShowCaptions = false;
    TCustomImageList* FImages = nullptr;
    int FButtonWidth = 23;
    int FButtonHeight = 22;
    std::unique_ptr<TCanvas> FCanvas;
    friend class TToolButton;
};

enum TStatusPanelStyle { psText, psOwnerDraw };

class TStatusPanel {
public:
    explicit TStatusPanel(TStatusBar* ABar) : FBar(ABar) {}
    int Index() const;
    String Text() const { return FText; }
    void SetText(const String& Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TStatusPanelStyle Style() const { return FStyle; }
    void SetStyle(TStatusPanelStyle Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

private:
    TStatusBar* FBar;
    String FText;
    int FWidth = 50;
    TStatusPanelStyle FStyle = psText;
    TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels {
public:
    explicit TStatusPanels(TStatusBar* ABar) : FBar(ABar) {}
    TStatusPanel* Add();
    int Count() const { return int(FItems.size()); }
    // Raises EListError for an index outside 0..Count()-1.
    TStatusPanel* Items(int Index) const;
    int IndexOf(const TStatusPanel* Panel) const;
    void Clear();

private:
    TStatusBar* FBar;
    std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

using TDrawPanelEvent = TFrameworkEvent<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return FPanels.get(); }
    // One part over the whole bar showing SimpleText.
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool Value);
    String SimpleText() const { return FSimpleText; }
    void SetSimpleText(const String& Value);
    // A frame of this many pixels around the bar, outside its client area.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);

    TCanvas* Canvas() const { return FCanvas.get(); }
    // Paints an owner-drawn panel (Style psOwnerDraw) on Canvas.
    TDrawPanelEvent OnDrawPanel;

    // Gives the window the panels as they are now.
    void UpdatePanels();

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;

private:
    std::unique_ptr<TStatusPanels> FPanels;
    bool FSimplePanel = false;
    String FSimpleText;
    int FBorderWidth = 0;
    std::unique_ptr<TCanvas> FCanvas;
};
