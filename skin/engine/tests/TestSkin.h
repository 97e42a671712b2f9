/*
 * Builds a skin manager in memory so that painters can be checked against known pixels. The
 * constructor first paints the master bitmap, then registers rectangles of it as masks through
 * AddImage and adds sections through Section. Masks name their section by its text, while a
 * section refers to its border by mask index, so the border mask has to exist before FRAMED is set
 * up. Masks are only appended here, which keeps the indexes in Texture and Border right.
 */
#pragma once
// A small skin built in code for the painting tests: a master bitmap holding a 2 x 2 texture tile and a
// 3 x 3 border image with key-coloured corners, and sections that use them.

#include <memory>

#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/tests/Bitmaps32.h"

constexpr uint32_t TexA = 0xFF0000AA, TexB = 0xFF0000BB, TexC = 0xFF0000CC, TexD = 0xFF0000DD;

struct TTestSkin {
    std::unique_ptr<TsSkinManager> M = std::make_unique<TsSkinManager>(nullptr);
    int Texture = -1, Border = -1;

    TTestSkin()
    {
        M->MasterBitmap = Bitmap32(8, 4, 0);
        TBitmap& mb = *M->MasterBitmap;
        Px(mb, 0, 0) = TexA, Px(mb, 1, 0) = TexB, Px(mb, 0, 1) = TexC, Px(mb, 1, 1) = TexD;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                Px(mb, 4 + x, y) = (x == 1 && y == 1) ? 0xFF111111u : 0xFF222222u;
        // Must follow the loop, which has just filled these four corners with the frame colour.
        Px(mb, 4, 0) = Px(mb, 6, 0) = Px(mb, 4, 2) = Px(mb, 6, 2) = 0x00FF00FF;
        Texture = AddImage(L"TEX", L"PATTERN", TRect(0, 0, 2, 2), 0);
        Border = AddImage(L"FRAMED", L"BORDERSMASK", TRect(4, 0, 7, 3), 0);
        M->ma[size_t(Border)].WL = M->ma[size_t(Border)].WT = M->ma[size_t(Border)].WR =
            M->ma[size_t(Border)].WB = 1;
        Section(L"PANEL", 0x0000FF, 0);                  // red, opaque
        Section(L"TEX", 0x00FF00, 0).ImagePercent = 100; // texture tiled
        Section(L"GLASS", 0x00FF00, 100);                // invisible
        Section(L"HALF", 0xFFFFFF, 50);                  // half over the parent
        auto& band = Section(L"BAND", 0x00FF00, 0);      // texture band on top, colour below
        band.ImagePercent = 100;
        AddImage(L"BAND", L"PATTERN", TRect(0, 0, 2, 2), 2);
        auto& hot = Section(L"HOT", 0x0000FF, 0);
        hot.States = 2;
        // TColor holds blue in the high byte, so this is blue against the red normal state.
        hot.HotColor = 0xFF0000;
        auto& framed = Section(L"FRAMED", 0x0000FF, 0);
        framed.BorderIndex = Border;
    }

    int AddImage(const String& SectionName, const String& Name, TRect R, int DrawMode)
    {
        TsMaskData m;
        m.ClassName = SectionName;
        m.PropertyName = Name;
        m.R = R;
        m.ImageCount = 1;
        m.DrawMode = int16_t(DrawMode);
        m.Manager = M.get();
        M->ma.push_back(m);
        return int(M->ma.size()) - 1;
    }

    // The reference points into gd, and a later Section call may move the elements, so finish with
    // it first. Colour and transparency are stored in the section and in Props[0]; a field set
    // through the reference, such as ImagePercent, changes the section alone.
    TsGeneralData& Section(const String& Name, TColor Color, int Transparency)
    {
        TsGeneralData g;
        g.ClassName = Name;
        g.States = 1;
        g.Color = Color;
        g.Transparency = Transparency;
        g.Props[0].Color = Color;
        g.Props[0].Transparency = Transparency;
        M->gd.push_back(std::move(g));
        return M->gd.back();
    }

    int Index(const String& Name) const { return M->GetSkinIndex(Name); }
};
