#pragma once
// The calculator pop-up: the colour set of the calculator's buttons (TRzCalculatorColors), the four-function
// calculator panel (TRzCalculator) and the pop-up that shows a panel's content under another control
// (TRzCustomPopup, TRzPopupPanel, TRzPopup). The numeric edit opens it from its drop-down button.

#include <memory>

#include "framework/ComponentRef.h"
#include "framework/Controls.h"
#include "framework/Graphics.h"
#include "styled_controls/RzPanel.h"

class TRzCalculator;
class TRzPopup;

// Posted to a pop-up window to end its loop; the window frees itself when it handles it.
constexpr UINT PopupCloseMessage = 0x2423;

enum TRzCalculatorColorIndex {
    cciNumberFont,
    cciNumberBtns,
    cciOperatorFont,
    cciOperatorBtns,
    cciCommandFont,
    cciCommandBtns,
    cciDisplayFont,
    cciDisplay
};

class TRzCalculatorColors : public TPersistent {
public:
    explicit TRzCalculatorColors(TRzCalculator* Calculator = nullptr) : FCalculator(Calculator) {}
    void Assign(TPersistent* Source) override;

    // clNone for an index outside the set.
    virtual TColor GetColor(int Index) const;
    // Stores the colour and repaints the calculator it belongs to.
    virtual void SetColor(int Index, TColor Value);
    TRzCalculator* Calculator() const { return FCalculator; }
    void SetCalculator(TRzCalculator* Value) { FCalculator = Value; }

    TColor NumberFont() const { return GetColor(cciNumberFont); }
    TColor NumberBtns() const { return GetColor(cciNumberBtns); }
    TColor OperatorFont() const { return GetColor(cciOperatorFont); }
    TColor OperatorBtns() const { return GetColor(cciOperatorBtns); }
    TColor CommandFont() const { return GetColor(cciCommandFont); }
    TColor CommandBtns() const { return GetColor(cciCommandBtns); }
    TColor DisplayFont() const { return GetColor(cciDisplayFont); }
    TColor Display() const { return GetColor(cciDisplay); }

private:
    TColor FColors[8] = {clWindowText, clBtnFace, clWindowText, clBtnFace,
                         clWindowText, clBtnFace, clWindowText, clWindow};
    TRzCalculator* FCalculator = nullptr;
};

// One value per area of the calculator, in the order areas are hit-tested and painted.
enum TRzCalculatorArea {
    ccBtn0,
    ccBtn1,
    ccBtn2,
    ccBtn3,
    ccBtn4,
    ccBtn5,
    ccBtn6,
    ccBtn7,
    ccBtn8,
    ccBtn9,
    ccDecimal,
    ccAdd,
    ccSubtract,
    ccMultiply,
    ccDivide,
    ccClear,
    ccEqual,
    ccSet,
    ccValue
};
enum TRzCalculatorOperation { calcNone, calcAdd, calcSubtract, calcMultiply, calcDivide };

// A four-function calculator drawn on a styled panel: a display over a five-by-five grid of buttons, and in
// a pop-up a Set button that accepts the result.
class TRzCalculator : public TRzCustomPanel {
public:
    using Extended = long double;

    explicit TRzCalculator(TComponent* AOwner);
    ~TRzCalculator() override;

    Extended Result() const { return FResult; }
    virtual void SetResult(Extended Value);
    // Result rounded to a whole number, halves to the even neighbour.
    int IntResult() const;
    void SetIntResult(int Value) { SetResult(Value); }
    bool IsPopup() const { return FIsPopup; }
    void SetIsPopup(bool Value);
    bool BoldButtons() const { return FBoldButtons; }
    virtual void SetBoldButtons(bool Value);
    TRzCalculatorColors* CalculatorColors() const { return FCalculatorColors.get(); }
    virtual void SetCalculatorColors(TRzCalculatorColors* Value);
    bool ThemeAware() const { return FThemeAware; }
    virtual void SetThemeAware(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

    // The first area, in enumeration order, whose rectangle holds the client point; ccValue when none.
    TRzCalculatorArea HitTest(int X, int Y) const;
    // The rectangle of an area as laid out for the current size (empty for ccSet outside a pop-up).
    TRect AreaRect(TRzCalculatorArea Area) const;
    void Clear();
    // Both sides: five character heights plus room for the gaps and borders.
    bool CanAutoSize(int& NewWidth, int& NewHeight) const;
    // What the display shows now ("E" in the error state).
    String DisplayText() const;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TNotifyEvent OnChange;
    TNotifyEvent OnSetBtnClick;

    void Click() override;

protected:
    virtual void DrawDisplay(const TRect& R, TColor FrameColor);
    virtual void DrawButton(const TRect& R, TRzCalculatorArea Area);
    virtual void SetOverArea(TRzCalculatorArea Value);
    virtual void SetPressedArea(TRzCalculatorArea Value);
    virtual void Change();
    virtual void SetBtnClick();

    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void Dispatch(TMessage& Message) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoEnter() override;
    void DoExit() override;

private:
    struct TLayout {
        TRect Areas[ccValue + 1];
    };
    TLayout LayoutAreas() const;
    // The last area in enumeration order that holds the point, as the mouse tracking sees it.
    TRzCalculatorArea AreaUnderMouse(int X, int Y) const;
    void MeasureCharSize();
    void EnterDigit(int Digit);
    void EnterDecimalPoint();
    void EnterOperator(TRzCalculatorOperation Operation);
    void TakeFirstOperand();
    void StartNewNumber();
    void Equals();
    void Calculate();
    void AcceptFromPopup();
    void SetShowResult(bool Value);
    void SetError(bool Value);

    TRzCalculatorArea FPressedArea = ccValue;
    TRzCalculatorArea FOverArea = ccValue;
    bool FIsPopup = false;
    TRect FMouseOverRect;
    TPoint FCharSize;
    Extended FNumber = 0;
    int FDecimalPlaces = 0;
    TRzCalculatorOperation FCurrentOperation = calcNone;
    Extended FResult = 0;
    bool FFirstDigit = true;
    bool FFirstNumber = true;
    bool FShowResult = true;
    bool FErrorOccurred = false;
    bool FBoldButtons = false;
    std::unique_ptr<TRzCalculatorColors> FCalculatorColors;
    bool FThemeAware = true;
    bool FAutoSize = true;
};

// A styled panel framed as a pop-up: the base of the panel that holds a pop-up's content and of the window
// that shows it.
class TRzCustomPopup : public TRzCustomPanel {
public:
    explicit TRzCustomPopup(TComponent* AOwner);
    // The panel's area inside its borders, reduced once more by the border metrics, as the calculator's.
    TRect ClientRect() const override;
    // Empty once that control went.
    TControl* PopupControl() const { return FPopupControl; }

protected:
    void Paint() override;
    TComponentRef<TControl> FPopupControl;
};

// Holds a pop-up's content while it is hidden; Popup shows the content under a control until the user
// accepts (Close) or cancels (Escape, a click elsewhere, another application).
class TRzPopupPanel : public TRzCustomPopup {
public:
    explicit TRzPopupPanel(TComponent* AOwner);
    // An open pop-up is closed (as cancelled) before the panel goes.
    ~TRzPopupPanel() override;

    bool Active() const { return FPopup != nullptr; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) { FAutoSize = Value; }
    // True when the user accepted; False at once when a pop-up is already open. X and Y other than -1 place
    // the pop-up relative to the control's top left corner instead of under it.
    bool Popup(TControl* PopupControl) { return Popup(PopupControl, -1, -1); }
    bool Popup(TControl* PopupControl, int X, int Y);
    // Ends an open pop-up as accepted; fits an event handler.
    void Close(TObject* Sender);

    TNotifyEvent OnClose;
    TNotifyEvent OnPopup;

protected:
    virtual void DoPopup();
    virtual void DoClose();

private:
    friend class TRzPopup;
    // Fits the panel around its children, which start at its client area's corner.
    void FitToChildren();

    TRzPopup* FPopup = nullptr;
    bool FAutoSize = true;
};

// The borderless top-level window a pop-up panel's content is shown in while the pop-up is open.
class TRzPopup : public TRzCustomPopup {
public:
    explicit TRzPopup(TRzPopupPanel* Panel);
    // Freed while open (its panel or owner going), it first hides its window, gives up the mouse capture
    // and hands the controls back, and its loop ends without touching it again.
    ~TRzPopup() override;

    bool Popup(TControl* PopupControl, TAlignment Alignment, int PopupX, int PopupY);
    // Marks the pop-up accepted and posts PopupCloseMessage to it.
    void CloseAccepted();

protected:
    void CreateParams(TCreateParams& Params) override;
    void Dispatch(TMessage& Message) override;

private:
    // Ends the loop: the window hidden, the controls back in the panel.
    void EndPopup();
    bool RunLoop(const TFreeWatch& Self);

    TRzPopupPanel* FPopupPanel;
    TComponentRef<TWinControl> FTarget;
    bool FCancel = true;
    bool FInLoop = false;
    bool FEnded = false;
};
