#pragma once
// sSkinText: text of skinned controls: measuring, cutting and drawing strings, text in a skin section's
// colours with one-pixel contours, and the soft glow made from a blurred mask of the text.

#include <windows.h>

#include <memory>

#include "framework/Graphics.h"

class TsSkinManager;
class TsCommonData;

// Text shortened to fit Width pixels, with "..." appended when it was shortened; empty when not even one
// character with the dots fits.
void CutTextToWidth(TCanvas* Canvas, const String& Text, int Width, String& Result);
// DrawTextW of the whole string; the text height.
int DrawTextOnDC(HDC DC, const String& Text, TRect& R, UINT Format);
int CanvasTextWidth(TCanvas* Canvas, const String& Text);
void CanvasTextSize(TCanvas* Canvas, const String& Text, TSize& Size);
void CanvasTextRect(TCanvas* Canvas, const TRect& R, int X, int Y, const String& Text);
bool TextSizeOnDC(HDC DC, const String& Text, TSize& Size);

// Text in the colours of section SkinIndex (State 0 normal, 1 hot): contours first, then the font colour;
// disabled, once in 40 % font colour and 60 % section colour. Manager nullptr means the default manager.
void WriteSectionText(TCanvas* Canvas, const String& Text, bool Enabled, TsSkinManager* Manager, int State,
                      int SkinIndex, UINT Format, TRect R);
// Text of a skinned control in its section's colours, with the section's glow when it has one.
void WriteControlText(TCanvas* Canvas, const String& Text, bool Enabled, bool Hot, TsCommonData* Data,
                      UINT Format, TRect R);

// The glow around a text: a mask of the text (with contours by ContourFlags 1 left, 2 up, 4 right, 8 down)
// blurred by Size is laid in Color under the text's place in Bmp. MaskCache is kept by the caller and
// rebuilt only when its size no longer matches. A caller that keeps none (or one of another size) is served
// from the masks of the last texts painted: a mask is built again only when the text, its font, its box,
// the contours, the format or the blur changed.
void PaintTextGlow(TBitmap* Bmp, const String& Text, TRect R, std::unique_ptr<TBitmap>& MaskCache,
                   TColor Color, int Size, uint8_t ContourFlags, UINT Format);
// Forgets the kept glow masks of this thread.
void ClearTextGlowMasks();

// The blur kernel: weights for offsets -100..100, of which -Radius..Radius are used.
struct GaussKernel {
    int Radius = 1;
    float Weights[201] = {};
    float Weight(int K) const { return Weights[K + 100]; }
};
void MakeGaussKernel(GaussKernel& Kernel, double Sigma);
// One line blurred in place.
void BlurLine(uint8_t* Line, int Count, int Stride, const GaussKernel& Kernel);
// Above 255 gives 255, below 0 gives 0, otherwise the integral part.
uint8_t ClampTruncByte(double V);
// Gaussian blur of an 8-bit bitmap in place; other formats are left alone.
void BlurBitmap8(TBitmap* Bmp, double Radius);
