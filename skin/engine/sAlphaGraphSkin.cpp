// sAlphaGraph, skin side: the routines that read the skin manager's images and sections (the source of a
// skin image, key pixels from a mask's corner, text in a section's colours, border corners of a control).

#include "skin/engine/sAlphaGraph.h"

TBitmap* MaskImageBitmap(const TsMaskData& Mask)
{
    // Until the manager's data is here only images with a picture of their own can be read.
    return Mask.Bmp;
}
