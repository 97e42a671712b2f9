// sAlphaGraph, skin side: the routines that read the skin manager's images and sections (the source of a
// skin image, key pixels from a mask's corner, text in a section's colours, border corners of a control).

#include "skin/engine/sAlphaGraph.h"

#include "skin/engine/sSkinManager.h"

TBitmap* MaskImageBitmap(const TsMaskData& Mask)
{
    if (Mask.Bmp)
        return Mask.Bmp;
    return Mask.Manager ? Mask.Manager->MasterBitmap.get() : nullptr;
}
