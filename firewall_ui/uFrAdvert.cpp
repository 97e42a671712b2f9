// The advert tile: its layout, the picture composed from the entry's tile and bottom strip, the state line
// and button of each state, and the download display that only animates its bar.

#include "firewall_ui/uFrAdvert.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "firewall_ui/FwProgress.h"
#include "firewall_ui/PageParts.h"
#include "firewall_ui/SkinButtons.h"
#include "framework/Imaging.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "skin/engine/sCommonData.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {
const TColor TileBackground = TColor(RGB(236, 236, 236));

// The size a PNG resource of the program declares in its header, read without decoding it; 0 x 0 when the
// resource is missing or holds no PNG.
TPoint PngResourceSize(const String& Name)
{
    HRSRC res = FindResourceW(nullptr, Name.c_str(), RT_RCDATA);
    HGLOBAL data = res ? LoadResource(nullptr, res) : nullptr;
    const auto* p = data ? static_cast<const uint8_t*>(LockResource(data)) : nullptr;
    // The signature, then the header chunk's length and type, then its width and height.
    static const uint8_t lead[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                     0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (!p || SizeofResource(nullptr, res) < 24 || memcmp(p, lead, sizeof lead) != 0)
        return TPoint(0, 0);
    auto big = [p](int At) {
        return int32_t(uint32_t(p[At]) << 24 | p[At + 1] << 16 | p[At + 2] << 8 | p[At + 3]);
    };
    const int32_t w = big(16), h = big(20);
    return w > 0 && h > 0 ? TPoint(w, h) : TPoint(0, 0);
}
} // namespace

TFrAdvert::TFrAdvert(TComponent* AOwner) : TFrame(AOwner)
{
    SetBounds(0, 0, 225, 109);
    DoubleBuffered = true;
    SetColor(TileBackground);
    Font()->SetName(L"Tahoma");
    Font()->SetHeight(CaptionHeight);
    ImgAdvert = new TImage(this);
    ImgAdvert->SetParent(this);
    ImgAdvert->SetAutoSize(true);
    // No picture, no room: the strip lays a tile out at its picture's size.
    ImgAdvert->SetBounds(0, 0, 0, 0);
    LbAdvAbout = new TLabel(this);
    LbAdvAbout->SetParent(this);
    LbAdvAbout->SetTransparent(true);
    LbAdvAbout->SetAutoSize(false);
    LbAdvAbout->SetWordWrap(true);
    LbAdvAbout->Font()->SetColor(TColor(RGB(64, 64, 64)));
    LbAdvState = new TLabel(this);
    LbAdvState->SetParent(this);
    LbAdvState->SetTransparent(true);
    LbAdvState->Font()->SetColor(TColor(RGB(102, 102, 102)));
    RzBtnAdv = new TRzBmpButton(this);
    RzBtnAdv->SetParent(this);
    RzBtnAdv->SetBounds(0, 78, 90, 25);
    RzBtnAdv->Constraints.MaxWidth = 162;
    RzBtnAdv->OnClick = [this](TObject* Sender) { RzBtnAdvClick(Sender); };
    FwProgress = new TFwProgress(this);
    FwProgress->SetParent(this);
    FwProgress->SetBounds(0, 89, 92, 10);
    FwProgress->SetMin(0);
    FwProgress->SetMax(100);
    FwProgress->SetAnimated(false);
    FwProgress->SetVisible(false);
    RzBtnProgress = new TRzBmpButton(this);
    RzBtnProgress->SetParent(this);
    RzBtnProgress->SetBounds(0, 86, 17, 14);
    RzBtnProgress->SetVisible(false);
    // The stop button's cross is part of its picture.
    RzBtnProgress->OnClick = [this](TObject* Sender) { RzBtnProgressClick(Sender); };
    sFrameAdapter1 = new TsFrameAdapter(this);
    sFrameAdapter1->SkinData()->SetSkinSection(L"UNKNOWN");
}

void TFrAdvert::AlignControls_()
{
    ImgAdvert->SetLeft(0);
    ImgAdvert->SetTop(0);
    LbAdvAbout->SetBounds(66, 41, 154, 32);
    LbAdvState->SetLeft(14);
    LbAdvState->SetTop(85);
    RzBtnAdv->SetBounds(RzBtnAdv->Left(), RzBtnAdv->Top(), 90, 25);
    RzBtnProgress->SetBounds(Width() - RzBtnProgress->Width() - 6, 86, RzBtnProgress->Width(),
                             RzBtnProgress->Height());
    FwProgress->SetBounds(RzBtnProgress->Left() - FwProgress->Width() - 6, 89, FwProgress->Width(),
                          FwProgress->Height());
}

void TFrAdvert::Init()
{
    AlignControls_();
    RzBtnAdv->SetButtonSize(bszSmartScale);
    RzBtnAdv->SetParentFont(false);
    RzBtnAdv->Font()->SetName(L"Tahoma");
    RzBtnAdv->Font()->SetHeight(CaptionHeight);
    RzBtnAdv->Font()->SetColor(clWhite);
    RzBtnAdv->SetGraveText(true);
    RzBtnAdv->SetGraveTextColor(TColor(RGB(53, 142, 188)));
    SkinBmpButton(RzBtnAdv, L"btnblue1", TColor(RGB(240, 240, 240)));
    AdvertChanged();
}

// The bar's well and its moving stripes, drawn once, when the bar is first shown (most runs never show it):
// a light well with a grey rim, and blue diagonal stripes.
void TFrAdvert::SetProgressPictures()
{
    if (std::exchange(FProgressPictures, true))
        return;
    TBitmap client(92, 10, pf32bit);
    TCanvas* c = client.Canvas();
    c->Brush()->SetColor(TColor(RGB(224, 224, 224)));
    c->FillRect(TRect(0, 0, 92, 10));
    c->Brush()->SetColor(TColor(RGB(190, 190, 190)));
    c->FrameRect(TRect(0, 0, 92, 10));
    FwProgress->SetBmpClient(&client);
    TBitmap line(8, 10, pf32bit);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 8; ++x)
            line.Canvas()->SetPixels(
                x, y, (x + y) % 8 < 4 ? TColor(RGB(90, 160, 210)) : TColor(RGB(130, 190, 230)));
    FwProgress->SetBmpLinePattern(&line);
}

void TFrAdvert::SetProgress(bool AOn, int APos)
{
    FProgressPos = APos;
    FProgressAnimated = AOn;
    if (AOn)
        SetProgressPictures();
    FwProgress->SetPos(APos);
    FwProgress->SetAnimated(AOn);
    FwProgress->SetVisible(AOn);
    RzBtnProgress->SetVisible(AOn);
}

void TFrAdvert::DrawAdvert(TBitmap* ABitmap, const String& res, const String& resbottom, TColor AFon)
{
    TPngImage png;
    LoadPngResource(png, res);
    ABitmap->SetPixelFormat(pf32bit);
    ABitmap->SetSize(png.Width(), png.Height());
    ABitmap->Canvas()->Brush()->SetColor(AFon);
    ABitmap->Canvas()->FillRect(TRect(0, 0, png.Width(), png.Height()));
    ABitmap->Canvas()->Draw(0, 0, &png);
    TPngImage bottom;
    LoadPngResource(bottom, resbottom);
    TBitmap strip;
    strip.SetPixelFormat(pf32bit);
    strip.SetSize(bottom.Width(), bottom.Height());
    strip.Canvas()->Brush()->SetColor(AFon);
    strip.Canvas()->FillRect(TRect(0, 0, bottom.Width(), bottom.Height()));
    strip.Canvas()->Draw(0, 0, &bottom);
    ABitmap->Canvas()->Draw(2, ABitmap->Height() - strip.Height() - 2, &strip);
}

void TFrAdvert::CreateWnd()
{
    TFrame::CreateWnd();
    if (FPictureDue)
        ComposePicture();
}

// The tiles are made at the program's start, but first shown with the main window, whose making makes
// theirs before anything can paint: their pictures are composed then. Until then the strip's layout needs
// only the picture's size, and the tile's resource declares it.
void TFrAdvert::ShowPicture()
{
    const TPoint size =
        HandleAllocated() ? TPoint(0, 0) : PngResourceSize(AdvertTypes[size_t(AdvertIdx)].resname);
    if (size.x == 0) {
        ComposePicture();
        return;
    }
    ImgAdvert->Picture()->SetGraphic(nullptr);
    ImgAdvert->SetBounds(ImgAdvert->Left(), ImgAdvert->Top(), size.x, size.y);
    FPictureDue = true;
}

void TFrAdvert::ComposePicture()
{
    FPictureDue = false;
    if (AdvertIdx < 0 || AdvertIdx >= AdvertCount)
        return;
    const TAdvertType& e = AdvertTypes[size_t(AdvertIdx)];
    TBitmap composed;
    DrawAdvert(&composed, e.resname, e.state == 0 ? L"nizadvertbottom_cur" : L"nizadvertbottom",
               TileBackground);
    ImgAdvert->Picture()->SetGraphic(&composed);
}

void TFrAdvert::AdvertChanged()
{
    if (AdvertIdx < 0 || AdvertIdx >= AdvertCount) {
        SetVisible(false);
        return;
    }
    const TAdvertType& e = AdvertTypes[size_t(AdvertIdx)];
    SetProgress(false, e.ProgressPos);
    ShowPicture();
    SkinBmpButton(RzBtnProgress, L"btnprogress",
                  e.state == 0 ? TColor(RGB(255, 237, 164)) : TColor(RGB(240, 240, 240)));
    if (e.state == 5) {
        RzBtnAdv->SetVisible(false);
        SetProgress(true, e.ProgressPos);
    }
    LbAdvAbout->SetCaption(AdvertTexts[size_t(AdvertIdx)][size_t(LangIndex)]);
    FitLabelFont(LbAdvAbout, CaptionHeight, LbAdvAbout->Width(), LbAdvAbout->Height());
    const int state = e.state >= 0 && e.state <= 8 ? e.state : 8;
    LbAdvState->SetCaption(LangStr(AdvertStateTexts, state));
    if (state != 0 && state != 5) {
        RzBtnAdv->SetCaption(LangStr(AdvertButtonTexts, state));
        RzBtnAdv->SetAutoSize(true);
        RzBtnAdv->SetVisible(true);
    } else {
        RzBtnAdv->SetVisible(false);
    }
    RzBtnAdv->SetLeft(Width() - RzBtnAdv->Width() - 5);
    FitStateLine();
    Invalidate();
}

// The state line ends before the button or the progress bar at its right. Both keep their places, so a
// line too long for the room between them (German "Not installed" beside "Download free") is shortened
// with an ellipsis and shown whole as its hint.
void TFrAdvert::FitStateLine()
{
    LbAdvState->EndEllipsis = false;
    LbAdvState->SetAutoSize(true);
    LbAdvState->Hint.clear();
    LbAdvState->SetShowHint(false);
    int right = Width() - 5;
    if (RzBtnAdv->Visible())
        right = RzBtnAdv->Left();
    else if (FwProgress->Visible())
        right = FwProgress->Left();
    const int room = right - 4 - LbAdvState->Left();
    // A smaller font first, then the ellipsis.
    FitLabelFont(LbAdvState, CaptionHeight, std::max(room, 0), LbAdvState->Height());
    if (LbAdvState->Width() <= room)
        return;
    LbAdvState->SetAutoSize(false);
    LbAdvState->SetWidth(std::max(room, 0));
    LbAdvState->EndEllipsis = true;
    LbAdvState->Hint = LbAdvState->Caption();
    LbAdvState->SetShowHint(true);
    LbAdvState->Invalidate();
}

void TFrAdvert::RzBtnAdvClick(TObject*)
{
    if (AdvertIdx < 0 || AdvertIdx >= AdvertCount)
        return;
    TAdvertType& e = AdvertTypes[size_t(AdvertIdx)];
    if (e.state == 4) {
        RzBtnAdv->SetVisible(false);
        SetProgress(true, 30);
        e.state = 5;
        // The state line follows the state, so the running bar is not captioned "Not installed".
        LbAdvState->SetCaption(LangStr(AdvertStateTexts, 5));
        FitStateLine();
    } else if (e.state != 0 && e.state != 5) {
        OpenURL(e.link);
    }
}

void TFrAdvert::RzBtnProgressClick(TObject*)
{
    if (AdvertIdx < 0 || AdvertIdx >= AdvertCount)
        return;
    AdvertTypes[size_t(AdvertIdx)].state = 4;
    // Redrawn whole as "Not installed": a tile redrawn while loading (a language change) holds the "Loading"
    // line and a button caption from before, which merely showing the button would bring back.
    AdvertChanged();
}
