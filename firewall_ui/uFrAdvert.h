#pragma once
// One tile of the main window's advert strip: the picture of an entry of the advert table with its
// description, a state line and, by the entry's state, a button that opens the entry's page or starts the
// download display (progress bar and stop button).

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "styled_controls/RzBmpBtn.h"

class TFwProgress;
class TsFrameAdapter;

class TFrAdvert : public TFrame {
public:
    explicit TFrAdvert(TComponent* AOwner);

    TImage* ImgAdvert;
    TLabel* LbAdvAbout;
    TLabel* LbAdvState;
    TRzBmpButton* RzBtnAdv;
    // Shows the entry's progress while a download display runs.
    TFwProgress* FwProgress;
    TRzBmpButton* RzBtnProgress;
    TsFrameAdapter* sFrameAdapter1;

    // The entry of AdvertTypes shown; -1 hides the tile.
    int AdvertIdx = -1;

    // The tile's captions in pixels, as the window's other captions are given: the room the tile's picture
    // leaves them stays the same at every screen resolution, so their size does too. A caption that does
    // not fit is fitted down from it.
    static constexpr int CaptionHeight = -11;

    void Init();
    void AdvertChanged();
    void ChangeLanguage() { AdvertChanged(); }
    void RzBtnAdvClick(TObject* Sender);
    void RzBtnProgressClick(TObject* Sender);
    // Composes res with the bottom strip resbottom over AFon into ABitmap.
    static void DrawAdvert(TBitmap* ABitmap, const String& res, const String& resbottom, TColor AFon);

    // The download display's state.
    int ProgressPos() const { return FProgressPos; }
    bool ProgressAnimated() const { return FProgressAnimated; }

protected:
    void CreateWnd() override;

private:
    // Composes the entry's picture now when the tile has its window, else only sizes the image for it.
    void ShowPicture();
    void ComposePicture();
    bool FPictureDue = false;
    void AlignControls_();
    void SetProgress(bool AOn, int APos);
    void FitStateLine();
    void SetProgressPictures();
    bool FProgressPictures = false;
    int FProgressPos = 0;
    bool FProgressAnimated = false;
};
