#pragma once
// The frame test skin with extended borders: a wider frame and title than the system's, and shadow
// templates of one premultiplied black each, darker for the active form.

#include "skin/engine/sSkinManager.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

struct TExtendedSkin : TFrameSkin {
    static constexpr int ExBorder = 6, ExTitle = 30, Offs = 2;
    static constexpr uint32_t ActiveShade = 0xA0000000u, InactiveShade = 0x40000000u;

    TExtendedSkin()
    {
        M->SkinData->ExBorderWidth = ExBorder;
        M->SkinData->ExTitleHeight = ExTitle;
        M->SkinData->ExMaxHeight = ExTitle; // as a loaded skin without its own maximized title has it
        M->SkinData->ExContentOffs = Offs;
        M->SkinData->Active = false;
        M->SetExtendedBorders(true);
        M->SkinData->Active = true;
        M->FormShadowSize = TRect(5, 4, 7, 9);
        M->ShdaTemplate = Bitmap32(24, 24, ActiveShade);
        M->ShdiTemplate = Bitmap32(24, 24, InactiveShade);
    }
};
