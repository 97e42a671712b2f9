#pragma once
// A skin built in code for the scrolling adapters' tests: scroll arrows, thumbs and tracks in colours that
// tell every part and state apart (normal, hot, pressed), an edit section with a two-pixel frame that
// changes colour when hot, a column header, a grip, and a global section. Made active and default.

#include <windows.h>

#include <memory>

#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/acScrollWnd.h"

// Colours (0x00BBGGRR) of each part in its states 0, 1, 2.
constexpr TColor ArrowColors[3] = {RGB(200, 0, 0), RGB(255, 90, 90), RGB(110, 0, 0)};
constexpr TColor ThumbColors[3] = {RGB(0, 0, 200), RGB(90, 90, 255), RGB(0, 0, 110)};
constexpr TColor Track1Colors[2] = {RGB(0, 200, 0), RGB(0, 90, 0)};
constexpr TColor Track2Colors[2] = {RGB(0, 150, 0), RGB(0, 60, 0)};
constexpr TColor EditColor = RGB(250, 250, 210), EditHotColor = RGB(255, 255, 240);
constexpr TColor EditFontColor = RGB(20, 30, 40), EditHotFontColor = RGB(90, 0, 90);
constexpr TColor EditFrameColors[2] = {RGB(0, 128, 128), RGB(255, 128, 0)};
constexpr TColor GlobalColor = RGB(180, 180, 190);
constexpr TColor HeaderColors[3] = {RGB(60, 60, 160), RGB(80, 80, 200), RGB(30, 30, 90)};
constexpr TColor ButtonColor = RGB(160, 100, 40);
constexpr TColor GripColor = RGB(255, 255, 0);

inline uint32_t PixelOf(TColor C)
{
    return 0xFF000000u | (uint32_t(C & 0xFF) << 16) | (uint32_t(C) & 0xFF00u) | ((uint32_t(C) >> 16) & 0xFF);
}

// The same colour as a screen pixel read back (COLORREF order, no alpha).
inline COLORREF Rgb(TColor C)
{
    return COLORREF(C) & 0xFFFFFF;
}

struct TScrollTestSkin {
    std::unique_ptr<TsSkinManager> M;
    int Row = 0;

    TScrollTestSkin()
    {
        M = std::make_unique<TsSkinManager>(nullptr);
        M->MasterBitmap = Bitmap32(16, 64, 0xFF000000u);
        Section(L"GLOBALINFO", GlobalColor, GlobalColor, 1);
        Frames(L"GLOBALINFO", L"GRIPIMAGE", {GripColor}, 3, 0);
        for (const wchar_t* n : {L"SCROLLBTNLEFT", L"SCROLLBTNRIGHT", L"SCROLLBTNTOP", L"SCROLLBTNBOTTOM"}) {
            Section(n, ArrowColors[0], ArrowColors[1], 3);
            Frames(n, L"BORDERSMASK", {ArrowColors[0], ArrowColors[1], ArrowColors[2]}, 3, 1);
        }
        for (const wchar_t* n : {L"SCROLLSLIDERH", L"SCROLLSLIDERV"}) {
            Section(n, ThumbColors[0], ThumbColors[1], 3);
            Frames(n, L"BORDERSMASK", {ThumbColors[0], ThumbColors[1], ThumbColors[2]}, 3, 1);
        }
        Section(L"SCROLLBAR1H", Track1Colors[0], Track1Colors[1], 3);
        Section(L"SCROLLBAR1V", Track1Colors[0], Track1Colors[1], 3);
        Section(L"SCROLLBAR2H", Track2Colors[0], Track2Colors[1], 3);
        Section(L"SCROLLBAR2V", Track2Colors[0], Track2Colors[1], 3);
        Section(L"EDIT", EditColor, EditHotColor, 2);
        M->gd.back().FontColor.Color = EditFontColor;
        M->gd.back().HotFontColor.Color = EditHotFontColor;
        Frames(L"EDIT", L"BORDERSMASK", {EditFrameColors[0], EditFrameColors[1]}, 5, 2);
        Section(L"COLHEADER", HeaderColors[0], HeaderColors[1], 3);
        Frames(L"COLHEADER", L"BORDERSMASK", {HeaderColors[0], HeaderColors[1], HeaderColors[2]}, 3, 1);
        Section(L"BUTTON", ButtonColor, ButtonColor, 1);
        M->SkinData->Active = true;
        M->InitConstantIndexes();
        for (TsGeneralData& g : M->gd)
            g.BorderIndex = M->GetMaskIndex(g.ClassName, L"BORDERSMASK");
    }

    TsGeneralData& Section(const String& Name, TColor Color, TColor HotColor, int States)
    {
        TsGeneralData g;
        g.ClassName = Name;
        g.States = States;
        g.Color = g.Props[0].Color = Color;
        g.HotColor = g.Props[1].Color = HotColor;
        M->gd.push_back(std::move(g));
        return M->gd.back();
    }

    // One image of Size x Size frames side by side, each filled with its colour; a frame's centre is
    // key-coloured when Border is 2 (an edit frame over its background).
    int Frames(const String& SectionName, const String& Name, std::initializer_list<TColor> Colors, int Size,
               int Border)
    {
        TBitmap& mb = *M->MasterBitmap;
        const int top = Row;
        int x = 0;
        for (TColor c : Colors) {
            for (int y = 0; y < Size; ++y)
                for (int i = 0; i < Size; ++i) {
                    const bool inner = Border == 2 && i >= 2 && i < Size - 2 && y >= 2 && y < Size - 2;
                    Px(mb, x + i, top + y) = inner ? 0x00FF00FFu : PixelOf(c);
                }
            x += Size;
        }
        Row += Size;
        TsMaskData m;
        m.ClassName = SectionName;
        m.PropertyName = Name;
        m.R = TRect(0, top, x, top + Size);
        m.ImageCount = int16_t(Colors.size());
        m.Manager = M.get();
        m.WL = m.WT = m.WR = m.WB = int16_t(Border);
        m.DrawMode = Border == 1 ? 4 : 0; // buttons and thumbs take their centre from the image too
        M->ma.push_back(m);
        return int(M->ma.size()) - 1;
    }
};

// A pixel of the adapter's bars in window coordinates, painted the way its non-client painting does it
// into a bitmap of the window's size.
inline COLORREF BarsPixel(TacScrollWnd* Adapter, int X, int Y)
{
    RECT r;
    GetWindowRect(Adapter->CtrlHandle, &r);
    auto b = Bitmap32(r.right - r.left, r.bottom - r.top, 0xFF000000u);
    PaintScrollBars(Adapter, Adapter->CtrlHandle, 0, b->Canvas()->Handle(), -1);
    GdiFlush();
    const uint32_t p = Px(*b, X, Y);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}
