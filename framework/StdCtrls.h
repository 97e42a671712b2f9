#pragma once
// The standard controls: label (painted on its parent), and the system's button, edit, multi-line edit
// and combo box, subclassed so their messages pass through the control model.

#include <memory>

#include "framework/Controls.h"
#include "framework/StringList.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// One line of text at the advances its glyphs are drawn with, which under Wine differ from what
// GetTextExtentPoint reports: its width, and its drawing (DrawText's single-line, alignment, vertical
// centring, prefix and end-ellipsis flags; the ink is clipped to R). DrawTextLine is false, drawing nothing,
// for what only DrawText lays out (wrapped lines, tabs).
int TextLineWidth(HDC Dc, const String& Text, UINT Flags);
bool DrawTextLine(HDC Dc, const String& Text, const RECT& R, UINT Flags);

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    // The control Alt plus the caption's accelerator focuses; it is forgotten when it is freed.
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* Value);
    // A single line too long for the label ends in an ellipsis instead of being cut off.
    bool EndEllipsis = false;

    // The DrawText flags the label paints with.
    UINT DrawTextFlags() const;
    // Fits the bounds to the caption when AutoSize is on; labels that fit more than text override it.
    virtual void AdjustBounds();

protected:
    void Paint() override;
    void Dispatch(TMessage& Message) override;
    void Loaded() override;

private:
    // Focused after the accelerator's key, whose handlers may free it.
    TComponentRef<TWinControl> FFocusControl;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FAutoSize = true;
    bool FWordWrap = false;
    bool FTransparent = false;
    bool FShowAccelChar = true;
};

// Base of the subclassed system controls: reflected colours and the click from BN_CLICKED etc.
class TButtonControl : public TWinControl {
public:
    explicit TButtonControl(TComponent* AOwner);
};

class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* AOwner);
    TModalResult ModalResult = mrNone;
    // The button Enter presses while the focus is on no push button; a focused push button is pressed
    // itself, and meanwhile it, not this one, looks like the default.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel = false;
    // Sets the parent form's ModalResult, then fires OnClick.
    void Click() override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void Dispatch(TMessage& Message) override;

private:
    // Enter presses this button now, and it has the default look.
    void SetActive(bool Value);
    bool FDefault = false;
    bool FActive = false;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* AOwner);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    wchar_t PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(wchar_t Value);
    TEditCharCase CharCase = ecNormal;
    TAlignment Alignment = taLeftJustify;
    bool BorderStyleSingle = true;
    int SelStart();
    void SetSelStart(int Value);
    int SelLength();
    void SetSelLength(int Value);
    void SelectAll();
    void Clear() { SetText(L""); }
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;
    virtual void Change();

private:
    int FMaxLength = 0;
    bool FReadOnly = false;
    wchar_t FPasswordChar = 0;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* AOwner);
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TCustomEdit {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    // The lines of the text; changes to the list go to the window at once.
    TStrings* Lines();
    TScrollStyle ScrollBars = ssNone;
    bool WordWrap = true;
    // Enter inserts a line (otherwise it presses the form's default button; Ctrl+Enter still inserts one);
    // Tab inserts a tab (otherwise it moves the focus on).
    bool WantReturns = true;
    bool WantTabs = false;

protected:
    void CreateParams(TCreateParams& Params) override;
    void Dispatch(TMessage& Message) override;
    void KeyPress(wchar_t& Key) override;

private:
    std::unique_ptr<TStringList> FLines;
    bool FSyncing = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

using TDrawItemEvent =
    TFrameworkEvent<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TFrameworkEvent<void(TWinControl* Control, int Index, int& Height)>;

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;
    TStrings* Items() const { return FItems.get(); }
    int ItemIndex();
    virtual void SetItemIndex(int Value);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    int DropDownCount = 8;
    int ItemHeight = 16;
    bool DroppedDown();
    void SetDroppedDown(bool Value);
    TCanvas* Canvas() const { return FCanvas.get(); }
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Dispatch(TMessage& Message) override;
    virtual void Change();
    virtual void Select();
    String GetText() const override;
    void SetTextBuf(const String& Value) override;
    // The box has an edit part, whose text need not be an item.
    bool Editable() const { return FStyle == csDropDown || FStyle == csSimple; }
    // The edit part's window while an editable box's window lives, else nullptr.
    HWND EditHandle() const { return FEditHandle; }
    // Every message of the edit part passes here before the system's edit gets it (DefaultEditHandler): its
    // keys reach KeyDown, KeyUp and KeyPress as any control's keys do.
    virtual void EditWndProc(TMessage& Message);
    void DefaultEditHandler(TMessage& Message);
    // Runs the key event of a key message of the edit part, leaving the key as the handler left it; false
    // when the handler took the key or the box went meanwhile (then nothing of it may be touched).
    bool EditKey(TMessage& Message);

private:
    static LRESULT CALLBACK EditSubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id,
                                             DWORD_PTR Data);
    // Our procedure comes off the edit part before its window or the box goes: the system keeps a
    // subclass's records until it is removed, and it must not run on a box that is being freed.
    void UnhookEdit();
    // The edit part's mouse messages are the box's (see the source); false when one was taken, or a handler
    // freed the box or remade its window.
    bool EditMouse(TMessage& Message);
    void ItemsChanged();
    std::unique_ptr<TStringList> FItems;
    std::unique_ptr<TCanvas> FCanvas;
    TComboBoxStyle FStyle = csDropDown;
    int FSavedIndex = -1;
    bool FFilling = false;
    HWND FEditHandle = nullptr;
};
