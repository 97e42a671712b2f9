#pragma once
// The dialog host's IPv4 address field: a bevel-framed control (as FwBmpEdit.h) holding four numeric octet
// edits separated by dots on a centred panel. The arrow keys and Backspace cross between octets, and a full
// octet moves on to the next; what is typed stays as typed, and the dialogs check the range.

#include <array>

#include "firewall_ui/FwBmpEdit.h"

class TLabel;
class TPanel;
class TRzNumericEdit;

class TFwBmpEditIP : public TFwBevelFrame {
public:
    explicit TFwBmpEditIP(TComponent* AOwner);
    ~TFwBmpEditIP() override;

    TRzNumericEdit* EditIP1() const { return FEditIP[0]; }
    TRzNumericEdit* EditIP2() const { return FEditIP[1]; }
    TRzNumericEdit* EditIP3() const { return FEditIP[2]; }
    TRzNumericEdit* EditIP4() const { return FEditIP[3]; }
    // Octet 1 to 4.
    TRzNumericEdit* EditIP(int Index) const { return FEditIP.at(size_t(Index - 1)); }
    // One of the octets is where the typing goes.
    bool IsActive() const override;

    // The keyboard rules of the octets (bound to each octet's OnKeyDown and OnKeyPress).
    void OctetKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void OctetKeyPress(TObject* Sender, wchar_t& Key);

protected:
    void Loaded() override;
    void CreateWnd() override;
    void Paint() override;
    void AdjustInnerBounds() override;
    void DoEnter() override;
    void Dispatch(TMessage& Message) override;

private:
    void BuildOctets();
    int OctetIndex(TObject* Sender) const;
    void FocusOctet(int Index, bool CaretAtEnd);
    void FocusFirst();

    TPanel* FPanelIP = nullptr;
    std::array<TRzNumericEdit*, 4> FEditIP{};
    std::array<TLabel*, 3> FLb{};
    std::array<TWndMethod, 4> FOldWindowProcEdit;
};
