#pragma once
// The chart hint window: a small translucent layered window that shows, for the chart point under it, the
// time of that second and its four largest processes and the rest, each with its share and its two
// values. It drags along the chart and closes when it loses the focus.

#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"

class TTrafficChartFrame;
class TPngImage;

struct THintValue {
    int64_t TraffSum = 0; // the first series' value at the shown point, truncated
};

class TForm2 : public TForm {
public:
    explicit TForm2(TComponent* AOwner);
    ~TForm2() override;

    TColor FirstColor = clBlack;
    TColor SecondColor = clBlack;
    THintValue HintValues;
    TTrafficChartFrame* FTrafficFrame = nullptr;
    TTimer* Timer2;

    // Redraws for the frame's current point.
    void HintValuesChanged();
    void Timer2Timer(TObject* Sender);
    // The picture last pushed to the screen (premultiplied).
    TBitmap& HintBitmap() { return *FHintBitmap; }
    // The texts of the last drawing, row by row: date, then name, percentage, pair for five rows.
    const std::vector<String>& LastTexts() const { return FLastTexts; }

protected:
    void Dispatch(TMessage& Message) override;

private:
    void FormCreate();
    void RestoreBackground();
    void DrawHint(const String& Date, const String (&Names)[5], const String (&Rates)[5],
                  const String (&Pairs)[5]);
    void UpdateLayered(uint8_t Alpha);
    void WMMove();

    std::unique_ptr<TBitmap> FHintBitmap;      // pushed to the layered window
    std::unique_ptr<TBitmap> FHintAlphaBitmap; // each pixel's alpha in its colour channels
    std::unique_ptr<TBitmap> FHintBackground;  // the picture without text, straight colours
    std::unique_ptr<TBitmap> FWork;            // background plus text, straight colours
    std::vector<String> FLastTexts;
};

// The one open hint window of both charts, or nullptr.
extern TForm2* Form2;
