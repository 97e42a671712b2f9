#pragma once
// The state-bitmap button as the service link reaches it (filter mode, picture families), and the
// windows' way to fill a button from a PNG family drawn over a colour.

#include "framework/Graphics.h"
#include "service_link/FirewallWindows.h"
#include "styled_controls/RzBmpBtn.h"

class TBmpButtonLink : public TRzBmpButtonLink, private TRzButtonBitmapsLink {
public:
    explicit TBmpButtonLink(TRzBmpButton* AButton) : FButton(AButton) {}
    String Name() const override { return FButton->Name(); }
    int Tag() const override { return int(FButton->Tag); }
    void SetTag(int Value) override { FButton->Tag = Value; }
    TRzButtonBitmapsLink& Bitmaps() override { return *this; }
    void Click() override { FButton->Click(); }

private:
    void Assign(TButtonBitmapKind Kind, TGraphic* Picture) override;
    void Take(TButtonBitmapKind Kind, std::unique_ptr<TBitmap> Picture) override;
    void Share(TButtonBitmapKind Kind, const std::shared_ptr<TBitmap>& Picture) override;
    void Promise(TButtonBitmapKind Kind, std::function<std::shared_ptr<TBitmap>()> Make) override;
    TRzBmpButton* FButton;
};

// Fills the button's state bitmaps from the picture family Family drawn over Color.
void SkinBmpButton(TRzBmpButton* Button, const String& Family, TColor Color);
