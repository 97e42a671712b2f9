// The main window's advert strip: the split button between two lines that collapses and expands the three
// advert tiles, the window's height, region and shadow that follow it, and the stored state
// ("advertexpand").

#include <windows.h>

#include "firewall_ui/MainForm.h"
#include "firewall_ui/SharedPictures.h"
#include "firewall_ui/SkinButtons.h"
#include "firewall_ui/uFrAdvert.h"
#include "framework/Registry.h"
#include "service_link/FirewallUnit.h"

namespace {

const TColor SplitBackground = TColor(RGB(237, 237, 237));
const TColor StripBackground = TColor(RGB(236, 236, 236));

} // namespace

void TMainFrm::BuildStrip()
{
    imgVavSplitL = new TImage(this);
    imgVavSplitL->SetName(L"imgVavSplitL");
    imgVavSplitL->SetParent(this);
    imgVavSplitL->SetAutoSize(true);
    imgVavSplitL->SetBounds(36, 575, 240, 2);
    ImgVavSplitR = new TImage(this);
    ImgVavSplitR->SetName(L"ImgVavSplitR");
    ImgVavSplitR->SetParent(this);
    ImgVavSplitR->SetAutoSize(true);
    ImgVavSplitR->SetBounds(471, 575, 240, 2);
    RzBtnSplit = AddButton(this, L"RzBtnSplit", 290, 564, 167, 29);
    RzBtnSplit->Tag = 1;
    RzBtnSplit->SetParentFont(false);
    RzBtnSplit->Font()->SetName(L"Tahoma");
    RzBtnSplit->Font()->SetHeight(-13);
    RzBtnSplit->OnClick = [this](TObject* Sender) { RzBtnSplitClick(Sender); };
    RzBtnArrowL = AddButton(this, L"RzBtnArrowL", 10, 630, 19, 20);
    RzBtnArrowR = AddButton(this, L"RzBtnArrowR", 718, 630, 19, 20);
    for (TRzBmpButton* b : {RzBtnArrowL, RzBtnArrowR}) {
        b->SetColor(clWhite);
        b->SetEnabled(false);
    }
}

void TMainFrm::initVav()
{
    ShowSharedPng(imgVavSplitL, L"nizsplit_l");
    ShowSharedPng(ImgVavSplitR, L"nizsplit_r");
    RzBtnSplit->SetButtonSize(bszSmartScale);
    RzBtnSplit->SetBounds(RzBtnSplit->Left(), RzBtnSplit->Top(), 167, 29);
    RzBtnSplit->SetMargin(5);
    RzBtnSplit->SetMargin2(30);
    DrawVavSplitter();
    RzBtnSplit->OnAfterDraw = [this](TObject* S, TCanvas* C, TRect& P, TRect& T) {
        DrawSplitGlyph(S, C, P, T);
    };
    SkinBmpButton(RzBtnArrowL, L"btnnizarrowl", StripBackground);
    SkinBmpButton(RzBtnArrowR, L"btnnizarrowr", StripBackground);
    if (!frAdvert1) {
        TFrAdvert** tiles[] = {&frAdvert1, &frAdvert2, &frAdvert3};
        for (int i = 0; i < 3; ++i) {
            auto* tile = new TFrAdvert(this);
            tile->SetName(L"frameAdvert" + IntToStr(i + 1));
            tile->SetParent(this);
            tile->AdvertIdx = i;
            tile->Init();
            *tiles[i] = tile;
        }
    }
    SetSpliterSizes();
    vavAlign();
}

void TMainFrm::SetSpliterSizes()
{
    imgVavSplitL->SetLeft(36);
    ImgVavSplitR->SetLeft(ClientWidth() - ImgVavSplitR->Width() - 36);
    const int leftEnd = imgVavSplitL->Left() + imgVavSplitL->Width();
    RzBtnSplit->SetLeft(leftEnd + (ImgVavSplitR->Left() - leftEnd - RzBtnSplit->Width()) / 2);
}

void TMainFrm::vavAlign()
{
    const int y = Notebook1->Top() + Notebook1->Height();
    imgVavSplitL->SetTop(y + 11);
    ImgVavSplitR->SetTop(y + 11);
    PlaceForSwitch(RzBtnSplit, RzBtnSplit->Left(), y, RzBtnSplit->Width(), RzBtnSplit->Height());
    int left = 36;
    for (TFrAdvert* tile : {frAdvert1, frAdvert2, frAdvert3}) {
        if (!tile)
            continue;
        // The tile takes its picture's size, which its image has before the picture is composed.
        const TControl* img = tile->ImgAdvert;
        PlaceForSwitch(tile, left, y + 30, img->Width(), img->Height());
        left += img->Width();
    }
    if (frAdvert1) {
        const int arrowTop = frAdvert1->Top() + (frAdvert1->Height() - RzBtnArrowL->Height()) / 2;
        PlaceForSwitch(RzBtnArrowL, 10, arrowTop, RzBtnArrowL->Width(), RzBtnArrowL->Height());
        PlaceForSwitch(RzBtnArrowR, ClientWidth() - RzBtnArrowR->Width() - 10, arrowTop, RzBtnArrowR->Width(),
                       RzBtnArrowR->Height());
    }
}

void TMainFrm::PlaceForSwitch(TControl* AControl, int ALeft, int ATop, int AWidth, int AHeight)
{
    // During a page switch a window is first put in place without any painting, or copying of its old
    // picture, so the screen keeps the old layout until SetActiveTab paints the new one; the framework's own
    // move then finds it in place already and has nothing to paint either.
    auto* win = dynamic_cast<TWinControl*>(AControl);
    if (FSwitchingPage && win && win->HandleAllocated())
        SetWindowPos(win->Handle(), nullptr, ALeft, ATop, AWidth, AHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS);
    AControl->SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TMainFrm::AutoSetMainFormSize(bool)
{
    if (!frAdvert1)
        return;
    const bool expanded = RzBtnSplit->Tag == 1;
    const int h = expanded ? frAdvert1->Top() + frAdvert1->Height() + 40 : frAdvert1->Top() + 40;
    if (h == Height())
        return;
    const bool shadow = frmShad && frmShad->Visible() && !FInitFlag;
    if (h > Height()) {
        SetHeight(h);
        if (shadow)
            frmShad->UpdateSize_(Width(), h);
    } else {
        if (shadow)
            frmShad->UpdateSize_(Width(), h);
        SetHeight(h);
    }
    if (FSwitchingPage) {
        // The new height lays the background image out again, which leaves the whole window to be painted,
        // and the region's change below has the system erase that at once: the window's own layer (the
        // strip's lines, the logo, the frame's edges) went blank on the screen until SetActiveTab put the
        // strip's band up again. Of that layer a page switch changes only the band, which SetActiveTab puts
        // up itself; the rest stays as the screen shows it.
        RedrawWindow(Handle(), nullptr, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
    }
    SetRoundRegion();
    PanelBotLabels->SetColor(expanded ? clWhite : StripBackground);
    // The strip's controls moved with the new height: paint the window and every child afresh, or the
    // old places of the tiles and the newly uncovered bottom keep stale pixels.
    if (HandleAllocated() && Visible() && !FSwitchingPage)
        RedrawWindow(Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TMainFrm::RzBtnSplitClick(TObject*)
{
    const bool expand = RzBtnSplit->Tag == 0;
    RzBtnSplit->Tag = expand ? 1 : 0;
    DrawVavSplitter();
    VavExpand(expand);
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(ProductKeyPath(), false))
            reg.WriteString(L"advertexpand", expand ? L"1" : L"0");
    } catch (...) {
        // The strip still toggles; the next start shows it expanded.
    }
}

void TMainFrm::DrawVavSplitter()
{
    RzBtnSplit->Font()->SetColor(TColor(RGB(102, 102, 102)));
    RzBtnSplit->SetGraveText(true);
    RzBtnSplit->SetGraveTextColor(clWhite);
    RzBtnSplit->SetGraveOffsetDown(true);
    SkinBmpButton(RzBtnSplit, RzBtnSplit->Tag == 1 ? L"btnsplitdown" : L"btnsplitup", SplitBackground);
    RzBtnSplit->Invalidate();
}

void TMainFrm::DrawSplitGlyph(TObject*, TCanvas* ACanvas, TRect& APaintRect, TRect&)
{
    TPngImage* glyph = RzBtnSplit->Tag == 1 ? FGlyphDown.get() : FGlyphUp.get();
    if (glyph && FGlyphUp)
        ACanvas->Draw(APaintRect.right - 11 - FGlyphUp->Width(), 13, glyph);
}

void TMainFrm::VavExpand(bool AExpand)
{
    RzBtnArrowL->SetVisible(AExpand);
    RzBtnArrowR->SetVisible(AExpand);
    for (TFrAdvert* tile : {frAdvert1, frAdvert2, frAdvert3})
        if (tile)
            tile->SetVisible(AExpand);
    AutoSetMainFormSize(true);
}
