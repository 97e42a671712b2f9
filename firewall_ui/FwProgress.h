#pragma once
// A window-less progress bar drawn from two pictures: a background and a narrow pattern tiled into a line
// that scrolls one pixel every 100 ms while animated and shows over the filled part. The update progress
// page of the dialog host and the advert tiles use it.

#include <memory>

#include "framework/Controls.h"

class TTimer;

class TFwProgress : public TGraphicControl {
public:
    explicit TFwProgress(TComponent* AOwner);
    ~TFwProgress() override;

    bool Animated() const { return FAnimated; }
    void SetAnimated(bool Value);
    TBitmap* BmpClient() const { return FBmpClient.get(); }
    void SetBmpClient(TBitmap* Value);
    TBitmap* BmpLinePattern() const { return FBmpLinePattern.get(); }
    void SetBmpLinePattern(TBitmap* Value);
    int Min() const { return FMin; }
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Pos() const { return FPos; }
    void SetPos(int Value);

    // Width of the filled part as Paint draws it.
    int FilledWidth() const;
    int LineOffset() const { return FLineOffset; }
    const TBitmap& Line() const { return *FBmpLine; }
    TTimer& Timer() const { return *FTimer; }
    // One animation step (the timer's tick).
    void Tick(TObject* Sender);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

protected:
    void Loaded() override;
    void Paint() override;
    void Dispatch(TMessage& Message) override;

private:
    void BitmapChanged(TObject* Sender);
    void RebuildLine();
    void WMWindowPosChanged();
    bool Loading() const { return ComponentState() & csLoading; }
    bool Designing() const { return ComponentState() & csDesigning; }

    std::unique_ptr<TBitmap> FBmpClient;
    std::unique_ptr<TBitmap> FBmpLinePattern;
    std::unique_ptr<TBitmap> FBmpLine;
    int FLineOffset = 0;
    std::unique_ptr<TTimer> FTimer;
    int FMin = 0, FMax = 100, FPos = 0;
    bool FAnimated = true;
};
