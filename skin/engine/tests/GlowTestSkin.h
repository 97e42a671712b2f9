#pragma once
// The painting test skin with a section that glows when hovered: "LIT" glows through an image with
// one-pixel borders, so a glow reaches one pixel past what it surrounds.

#include "skin/engine/tests/TestSkin.h"

struct TGlowSkin : TTestSkin {
    TGlowSkin()
    {
        Section(L"LIT", 0x0000FF, 0).GlowCount = 1;
        const int g = AddImage(L"LIT", L"GLOW0", TRect(4, 0, 7, 3), 0);
        TsMaskData& m = M->ma[size_t(g)];
        m.WL = m.WT = m.WR = m.WB = 1;
        m.ImgType = itisaGlow;
        M->SetAllowGlowing(true);
    }
};
