#pragma once
// The styled combo box: the system's COMBOBOX window, subclassed, whose face the control paints itself (a
// white text area, a drop-down button and a frame from state bitmaps or frame styles), with the framed
// edit's colour scheme, incremental search in drop-down lists, completion in editable boxes, a read-only
// mode, a fitted list width (TRzCustomComboBox), and a second list of values behind the items (TRzComboBox).

#include <functional>
#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "styled_controls/RzBmpBtn.h"
#include "styled_controls/RzFramedControl.h"

using TRzDeleteComboItemEvent = TFrameworkEvent<void(TObject* Sender, void* Item)>;

// How long a search string of a drop-down list lives after its last key.
constexpr unsigned ComboSearchInterval = 1500;

class TRzCustomComboBox : public TRzFramedControl<TComboBox> {
public:
    explicit TRzCustomComboBox(TComponent* AOwner);
    ~TRzCustomComboBox() override;

    TRzButtonBitmaps* Bitmaps() const { return FBitmaps.get(); }
    bool AutoComplete() const { return FAutoComplete; }
    void SetAutoComplete(bool Value) { FAutoComplete = Value; }
    bool AllowEdit() const { return FAllowEdit; }
    void SetAllowEdit(bool Value) { FAllowEdit = Value; }
    bool BeepOnInvalidKey() const { return FBeepOnInvalidKey; }
    void SetBeepOnInvalidKey(bool Value) { FBeepOnInvalidKey = Value; }
    bool AutoDropDown() const { return FAutoDropDown; }
    void SetAutoDropDown(bool Value) { FAutoDropDown = Value; }
    bool KeepSearchCase() const { return FKeepSearchCase; }
    void SetKeepSearchCase(bool Value) { FKeepSearchCase = Value; }
    int DropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(int Value) { FDropDownWidth = Value; }
    bool TabOnEnter() const { return FTabOnEnter; }
    void SetTabOnEnter(bool Value) { FTabOnEnter = Value; }
    bool ShowFocus() const { return FShowFocus; }
    void SetShowFocus(bool Value) { FShowFocus = Value; }
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool Value);
    // The most characters the edit part takes; 0 for no limit.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);

    // Item operations, all on Items.
    int Add(const String& S) { return Items()->Add(S); }
    int AddObject(const String& S, TObject* AObject) { return Items()->AddObject(S, AObject); }
    void Insert(int Index, const String& S) { Items()->Insert(Index, S); }
    void InsertObject(int Index, const String& S, TObject* AObject)
    {
        Items()->InsertObject(Index, S, AObject);
    }
    // An item that carries data is announced (OnDeleteItem) before it goes. Both answer false when the
    // handler freed the box: its caller touches nothing of it then. A handler's exception is the caller's
    // and leaves the item in the list.
    bool Delete(int Index);
    bool ClearItems();
    int Count() const { return Items()->Count(); }
    // The first item equal to S, ignoring case; -1 when none.
    virtual int IndexOf(const String& S);
    // The first item that starts with S, ignoring case; -1 when none.
    virtual int FindString(const String& S);
    bool FindItem(const String& S);
    bool FindClosestItem(const String& S);
    // Sets Text without completing it; AutoComplete is on afterwards.
    virtual void ForceText(const String& Value);
    // The program's choice: an editable box's search goes on from the item's text.
    void SetItemIndex(int Value) override;
    String SearchString() const { return FSearchString; }
    void ClearSearchString() { FSearchString.clear(); }
    // The search string's time is up (the timer's handler).
    void SearchTimerExpired(TObject* Sender = nullptr);
    TTimer* SearchTimer() const { return FTimer.get(); }
    // The list width last applied.
    int ActualDropDownWidth() const { return FActualDropDownWidth; }

    // The box's own focus flag (set on entering, cleared on leaving).
    bool IsFocused() const { return FIsFocused; }

    TNotifyEvent OnMatch;
    TNotifyEvent OnNotInList;
    TNotifyEvent OnSelEndOk;
    TNotifyEvent OnSelEndCancel;
    TRzDeleteComboItemEvent OnDeleteItem;

protected:
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;
    // Completion and the read-only mode in the edit part.
    void EditWndProc(TMessage& Message) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void KeyPress(wchar_t& Key) override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, POINT MousePos) override;
    void CMTextChanged(TMessage& Message) override;

    virtual void PaintComboBox(TCanvas* Canvas);
    void UpdateFrame(bool ViaMouse, bool Value) override;
    // The frame and the button are painted with the face.
    void RepaintFrame() override { Invalidate(); }
    void RepaintButton() override { Invalidate(); }
    bool IsReadOnly() const override { return FReadOnly; }
    // Moving onto the edit part is not leaving the box.
    bool MouseStillOver() const override;
    virtual void InvalidKeyBeep();
    virtual void SelectMatch(const String& S, wchar_t Key);
    virtual bool CompleteText(const String& S);
    // False when the handler freed the box.
    virtual bool DoDeleteItem(void* Item);
    virtual void Match();
    virtual void NotInList();
    virtual void SelEndCancel();
    virtual void SelEndOk();
    void SelectTextMatch();
    // Selects the first item the search string starts, its completed tail selected; none for an empty one.
    void SelectSearchMatch();
    bool ListStyle() const { return Style() != csDropDown && Style() != csSimple; }

    bool FTyping = false;

private:
    // True when the message was handled (and is not passed on).
    bool EditKeyDown(WPARAM& Key);
    // Runs the key press handling itself; true also when the box went meanwhile.
    bool EditChar(TMessage& Message);
    bool ListChar(wchar_t Key);
    void WMPaint(TMessage& Message);
    void DroppedDownChanged(bool Down);
    void Entered(bool Value);
    int EditSelStart();
    int EditSelLength();
    void SetEditSel(int Start, int Length);
    void RestartTimer();
    // Whether an Enter now moves the focus on (TabOnEnter): not when it picked from the open list.
    bool EnterMovesOn();
    bool EnterIsOurs(const TMessage& M) const;

    std::unique_ptr<TRzButtonBitmaps> FBitmaps;
    bool FAutoComplete = true;
    bool FAllowEdit = true;
    bool FBeepOnInvalidKey = true;
    bool FAutoDropDown = false;
    bool FKeepSearchCase = false;
    String FSearchString;
    int FDropDownWidth = 0;
    int FKeyCount = 0;
    std::unique_ptr<TTimer> FTimer;
    bool FTabOnEnter = false;
    bool FEnterPressed = false;
    bool FEnterPicked = false;
    bool FReadOnly = false;
    bool FSysKeyDown = false;
    bool FPasting = false;
    bool FDroppedDown = false;
    std::unique_ptr<TCanvas> FCanvas;
    bool FShowFocus = true;
    bool FIsFocused = false;
    int FActualDropDownWidth = 0;
    int FMaxLength = 0;
};

// The combo box with an optional value behind each item.
class TRzComboBox : public TRzCustomComboBox {
public:
    explicit TRzComboBox(TComponent* AOwner);
    ~TRzComboBox() override;

    TStrings* Values() const { return FValues.get(); }
    // Copies the list.
    virtual void SetValues(TStrings* Value);
    // The value of the item at Index: its entry in Values when there is a non-empty one, else its text.
    virtual String ItemValue(int Index);
    virtual String Value();
    virtual void SetValue(const String& Value);
    void ClearItemsValues();
    void AddItemValue(const String& Item, const String& Value);
    void InsertItemValue(int Index, const String& Item, const String& Value);
    void DeleteItemValue(int Index);

    void Click() override;

protected:
    void Change() override;

private:
    String FValue;
    std::unique_ptr<TStringList> FValues;
    bool FInSetValue = false;
    bool FForceSetValue = false;
};
