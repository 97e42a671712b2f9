// Shared painting types of the tree: check image lists (the program's picture strips and the system's
// drawn boxes), colour conversions and the utility images. Stands on the framework's image lists.
#include "treeview/TreePaintTypes.h"

#include <memory>
#include <mutex>

#include "framework/StdCtrls.h"

#include "treeview/BaseDataTree.h"

// ============================================================================================== texts

namespace {

int ExtentOf(HDC DC, const wchar_t* Text, int Length)
{
    return TextLineWidth(DC, String(Text, size_t(Length)), DT_NOPREFIX);
}

} // namespace

String ShortenText(HDC DC, const String& S, int Width, int EllipsisWidth)
{
    if (S.empty() || Width <= 0)
        return String();
    if (EllipsisWidth == 0)
        EllipsisWidth = ExtentOf(DC, L"...", 3);
    if (Width <= EllipsisWidth)
        return String();
    int low = 0, high = int(S.size()) - 1;
    while (high > low) {
        int n = (low + high + 1) / 2;
        if (EllipsisWidth + ExtentOf(DC, S.c_str(), n) <= Width)
            low = n;
        else
            high = n - 1;
    }
    return S.substr(0, size_t(low)) + L"...";
}

void LayOutLike(HDC Buffer, HDC Target)
{
    const bool wanted = MirroredDC(Target);
    // Left-to-right buffers are left untouched, so their painting stays exactly as it always was.
    if (MirroredDC(Buffer) != wanted)
        SetLayout(Buffer, wanted ? LAYOUT_RTL : 0);
}

void DrawTreeTextLine(HDC DC, const String& S, RECT& R, unsigned Format)
{
    if ((Format & DT_RTLREADING) || S.find_first_of(L"\r\n") != String::npos ||
        !DrawTextLine(DC, S, R, Format))
        DrawTextW(DC, S.c_str(), int(S.size()), &R, Format);
}

// ============================================================================================== check images

int CheckImageIndexFor(TCheckType Type, TCheckState State, bool Enabled, bool Hot)
{
    if (Type == ctNone)
        return -1;
    // Rows: the three images (disabled, enabled, enabled and hot) of each check state.
    struct TTriple {
        int Disabled, Normal, Hot;
    };
    static const TTriple checkBox[6] = {{12, 9, 10},  {12, 11, 11}, {16, 13, 14},
                                        {16, 15, 15}, {20, 17, 18}, {20, 19, 19}};
    static const TTriple radio[6] = {{4, 1, 2}, {4, 3, 3}, {8, 5, 6}, {8, 7, 7}, {20, 17, 18}, {20, 19, 19}};
    static const TTriple button[6] = {{24, 21, 22}, {24, 23, 23}, {24, 21, 22},
                                      {24, 23, 23}, {20, 17, 18}, {20, 19, 19}};
    const TTriple* table = Type == ctRadioButton ? radio : Type == ctButton ? button : checkBox;
    const TTriple& t = table[State];
    return !Enabled ? t.Disabled : Hot ? t.Hot : t.Normal;
}

COLORREF ToImageListColor(TColor Color)
{
    if (Color == clNone)
        return CLR_NONE;
    if (Color == clDefault)
        return CLR_DEFAULT;
    return ColorToColorRef(Color);
}

TColor ColumnColorToColor(TColumnColor Color)
{
    if ((Color & 0xFF000000u) == 0xFF000000u)
        return SystemColor(int(Color & 0xFF));
    return TColor(Color & 0x00FFFFFF);
}

namespace {

struct TCheckLists {
    std::mutex Lock;
    std::unique_ptr<TCustomImageList> System, SystemFlat, Utilities;
    // The strips the program carries, one list per kind from ckLightCheck to ckXP.
    std::unique_ptr<TCustomImageList> Strips[ckXP + 1];
} CheckLists;

} // namespace

void CreateFrameControlCheckImages(TCustomImageList& ImageList, bool Flat)
{
    constexpr int Count = 25;
    int w = GetSystemMetrics(SM_CXMENUCHECK) + 3, h = GetSystemMetrics(SM_CYMENUCHECK) + 3;
    ImageList.SetSize(w, h);
    ImageList.BkColor = clWhite;
    // All the pictures go to the list in one strip: added one by one, each cost a copy of its bitmap and a
    // growth of the list, some 0.25 ms apiece, and the first tree of the program waited for 25 of them.
    TBitmap strip(w * Count, h, pf32bit);
    TCanvas* c = strip.Canvas();
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(0, 0, w * Count, h));
    HDC dc = c->Handle();
    // Each picture is drawn as if alone at the origin: the grey of an indeterminate box is a pattern whose
    // phase follows the brush origin.
    auto draw = [&](int Index, RECT R, UINT State) {
        const int left = Index * w;
        OffsetRect(&R, left, 0);
        SetBrushOrgEx(dc, left, 0, nullptr);
        DrawFrameControl(dc, &R, DFC_BUTTON, State | (Flat ? DFCS_FLAT : 0));
    };
    // Picture 0 stays empty.
    for (int i = 1; i <= 20; ++i) {
        const int k = i - 1;
        UINT state = k <= 7 ? DFCS_BUTTONRADIO : k <= 15 ? DFCS_BUTTONCHECK : DFCS_BUTTON3STATE;
        if ((k >= 4 && k <= 7) || k >= 12)
            state |= DFCS_CHECKED;
        switch (k % 4) {
        case 1:
            state |= DFCS_HOT;
            break;
        case 2:
            state |= DFCS_PUSHED;
            break;
        case 3:
            state |= DFCS_INACTIVE;
            break;
        }
        draw(i, RECT{1, 2, w - 2, h - 1}, state);
    }
    // The push-button images have no frame-control picture of their own: they repeat the flat look of an
    // unchecked box, framed as a button.
    for (int i = 21; i <= 24; ++i)
        draw(i, RECT{(w - 16) / 2 + 1, (h - 16) / 2 + 1, (w - 16) / 2 + 15, (h - 16) / 2 + 15},
             DFCS_BUTTONPUSH | (i == 23 ? DFCS_PUSHED : 0) | (i == 24 ? DFCS_INACTIVE : 0));
    SetBrushOrgEx(dc, 0, 0, nullptr);
    ImageList.AddMasked(&strip, clRed);
}

void LoadCheckImageStrip(TCustomImageList& ImageList, const String& ResourceName, bool ColorMapped)
{
    std::lock_guard<std::mutex> lock(CheckLists.Lock);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto handle = static_cast<HBITMAP>(
        LoadImageW(instance, ResourceName.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    TBitmap strip;
    if (handle)
        strip.SetHandle(handle);
    if (strip.Height() < 1)
        throw EDataTreeAssertion(L"Internal image \"" + ResourceName + L"\" is missing or corrupt.");
    strip.SetPixelFormat(pf32bit);
    if (ColorMapped) {
        const COLORREF from[4] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 0)};
        const int to[4] = {COLOR_WINDOW, COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNTEXT};
        for (int y = 0; y < strip.Height(); ++y) {
            auto* row = static_cast<uint32_t*>(strip.ScanLine(y));
            for (int x = 0; x < strip.Width(); ++x) {
                uint32_t bgr = row[x] & 0xFFFFFF;
                COLORREF rgb = RGB(bgr >> 16, (bgr >> 8) & 0xFF, bgr & 0xFF);
                for (int i = 0; i < 4; ++i)
                    if (rgb == from[i]) {
                        COLORREF sys = GetSysColor(to[i]);
                        row[x] = GetRValue(sys) << 16 | GetGValue(sys) << 8 | GetBValue(sys);
                        break;
                    }
            }
        }
    }
    ImageList.Clear();
    ImageList.SetSize(strip.Height(), strip.Height());
    TColor mask = strip.Canvas()->Pixels(0, 0);
    ImageList.AddMasked(&strip, mask);
}

TCustomImageList* GlobalCheckImageList(TCheckImageKind Kind)
{
    if (Kind == ckCustom)
        return nullptr;
    if (Kind >= ckLightCheck && Kind <= ckXP) {
        // The program's own picture strips; all but the XP look take the system's colours.
        static const wchar_t* const names[] = {L"VT_CHECK_LIGHT", L"VT_CHECK_DARK", L"VT_TICK_LIGHT",
                                               L"VT_TICK_DARK",   L"VT_FLAT",       L"VT_XP"};
        std::unique_ptr<TCustomImageList>& slot = CheckLists.Strips[Kind];
        if (!slot) {
            auto list = std::make_unique<TCustomImageList>(nullptr);
            LoadCheckImageStrip(*list, names[Kind], Kind != ckXP);
            slot = std::move(list);
        }
        return slot.get();
    }
    bool flat = Kind == ckSystemFlat;
    std::unique_ptr<TCustomImageList>& slot = flat ? CheckLists.SystemFlat : CheckLists.System;
    if (!slot) {
        auto list = std::make_unique<TCustomImageList>(nullptr);
        CreateFrameControlCheckImages(*list, flat);
        slot = std::move(list);
    }
    return slot.get();
}

void FreeCheckImageLists()
{
    std::lock_guard<std::mutex> lock(CheckLists.Lock);
    CheckLists.System.reset();
    CheckLists.SystemFlat.reset();
    CheckLists.Utilities.reset();
    for (auto& strip : CheckLists.Strips)
        strip.reset();
}

// ============================================================================================== utility
// glyphs

namespace {

// The header's glyphs drawn here, for a program that carries no picture strip of them: drop marks, sort
// arrows and the pieces of the hot underline, on the key colour.
void DrawUtilityGlyphs(TBitmap& Strip)
{
    TCanvas* c = Strip.Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(TRect(0, 0, 144, 16));
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clBlack);
    // 0 and 1: a bar on the side a dragged column would go, with an arrow towards it.
    c->FillRect(TRect(0, 0, 2, 16));
    c->Polygon({TPoint(2, 4), TPoint(6, 8), TPoint(2, 12)});
    c->FillRect(TRect(30, 0, 32, 16));
    c->Polygon({TPoint(29, 4), TPoint(25, 8), TPoint(29, 12)});
    // 2 and 4 descending, 3 and 5 ascending.
    for (int base : {32, 64}) {
        c->Polygon({TPoint(base + 4, 6), TPoint(base + 12, 6), TPoint(base + 8, 10)});
        c->Polygon({TPoint(base + 16 + 4, 10), TPoint(base + 16 + 12, 10), TPoint(base + 16 + 8, 6)});
    }
    // 6 to 8: the underline of a hot cell, three rows high, with rounded ends.
    TColor hot = TColor(0x31B2F8);
    c->Pen()->SetColor(hot);
    c->Brush()->SetColor(hot);
    c->FillRect(TRect(96 + 1, 0, 96 + 16, 3));
    c->FillRect(TRect(96, 1, 96 + 1, 2));
    c->FillRect(TRect(112, 0, 128, 3));
    c->FillRect(TRect(128, 0, 128 + 15, 3));
    c->FillRect(TRect(128 + 15, 1, 144, 2));
}

} // namespace

TCustomImageList* UtilityGlyphs()
{
    std::lock_guard<std::mutex> lock(CheckLists.Lock);
    if (!CheckLists.Utilities) {
        auto list = std::make_unique<TCustomImageList>(nullptr);
        list->SetSize(16, 16);
        TBitmap strip;
        auto handle = static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), L"VT_UTILITIES", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (handle)
            strip.SetHandle(handle);
        if (strip.Width() != 144 || strip.Height() != 16) {
            strip.SetPixelFormat(pf24bit);
            strip.SetSize(144, 16);
            DrawUtilityGlyphs(strip);
        }
        list->AddMasked(&strip, clFuchsia);
        CheckLists.Utilities = std::move(list);
    }
    return CheckLists.Utilities.get();
}

// ============================================================================================== colours

TVTColors::TVTColors(TBaseDataTree* AOwner)
    : FOwner(AOwner), FColors{clBtnShadow, clHighlight, clHighlight, clHighlight,  clBtnFace,
                              clBtnShadow, clBtnFace,   clBtnFace,   clWindowText, clHighlight,
                              clBtnFace,   clHighlight, clHighlight, clHighlight,  clBtnShadow}
{
}

void TVTColors::Set(TIndex Index, TColor Value)
{
    if (FColors[Index] == Value)
        return;
    FColors[Index] = Value;
    if (!FOwner || (FOwner->ComponentState() & csLoading) || !FOwner->HandleAllocated())
        return;
    switch (Index) {
    case TreeLineColorIndex:
        FOwner->PrepareButtonBitmaps(true, false);
        FOwner->Invalidate();
        break;
    case BorderColorIndex:
        RedrawWindow(FOwner->Handle(), nullptr, nullptr,
                     RDW_FRAME | RDW_NOCHILDREN | RDW_NOERASE | RDW_INVALIDATE);
        break;
    default:
        FOwner->Invalidate();
        break;
    }
}

void TVTColors::Assign(TPersistent* Source)
{
    auto* other = dynamic_cast<TVTColors*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    FColors = other->FColors;
    if (FOwner && FOwner->UpdateCount() == 0)
        FOwner->Invalidate();
}
