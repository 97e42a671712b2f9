#pragma once
// sMaskData: the record of one skin image (a rectangle of the master bitmap or a picture of its own), as
// the skin loading fills it and the painting routines read it.

#include <cstdint>

#include "framework/Graphics.h"

class TsSkinManager;

enum TacImgType { itisaBorder, itisaTexture, itisaGlyph, itisaGlow, itisaPngGlyph };

struct TsMaskData {
    TBitmap* Bmp = nullptr; // the image's own 32-bit picture; none for a rectangle of the master bitmap
    String ClassName;       // the section that named it
    String PropertyName;    // the key that named it
    TRect R;                // the image on the master bitmap or on Bmp
    int16_t ImageCount = 0; // frames side by side
    int16_t MaskType = 0;   // vertical layout of a frame; 0 = the frame is the whole height
    int16_t BorderWidth = 0;
    int16_t DrawMode = 0;
    TacImgType ImgType = itisaBorder;
    TsSkinManager* Manager = nullptr;
    int16_t WL = 0, WT = 0, WR = 0, WB = 0;
};
