#pragma once
// The pictures of the translucent windows (the splash, drop shadows, the chart hint): 32-bit bitmaps kept
// with straight colours and a separate copy of each pixel's alpha, premultiplied once just before they are
// pushed to a layered window. GDI text drawn on such a picture clears the alpha bytes it touches, which is
// why the alpha is kept apart.

#include <windows.h>

#include <cstdint>

class TBitmap;
class TWICGraphic;

namespace layered {

// Pixel Row of a 32-bit bitmap, top row first: Width values of 0xAARRGGBB.
uint32_t* Row(TBitmap& Bitmap, int Y);

// A 32-bit bitmap of that size with every byte 0.
void Clear(TBitmap& Bitmap, int Width, int Height);

// Copies the block (SrcX, SrcY, W, H) of the picture into Straight at (DstX, DstY), with straight colours
// and alpha, and the alpha into the three colour channels of AlphaKeep. Parts outside either are skipped.
void CopyBlock(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Straight,
               TBitmap& AlphaKeep, int DstX, int DstY);

// Copies the block like CopyBlock, into Straight alone: for a picture whose clean copy keeps the alpha.
void CopyBlock(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Straight, int DstX,
               int DstY);

// Copies the block like CopyBlock, but premultiplied at once (see Premultiply) into one bitmap: for pictures
// nothing is drawn on afterwards, which then need no straight copy and no kept alpha.
void CopyBlockPremultiplied(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Target,
                            int DstX, int DstY);

// Work := Straight with every pixel's alpha taken from AlphaKeep and its colours multiplied by that alpha
// once (round(c * a / 255)), the form UpdateLayeredWindow expects. All three have the same size.
void Premultiply(TBitmap& Work, TBitmap& Straight, TBitmap& AlphaKeep);

// Work := its own colours with the alpha of Clean, each colour multiplied by that alpha once (as
// Premultiply). Clean is the picture Work was copied from before texts were drawn on it: the alpha bytes GDI
// clears under the texts are whole there. Both have the same size.
void PremultiplyWithAlphaOf(TBitmap& Work, const TWICGraphic& Clean);

// Shows Picture (premultiplied) in the layered window Wnd at screen position Pos (nullptr: where it
// stands) with constant alpha Alpha; false when the system refused it.
bool Push(HWND Wnd, TBitmap& Picture, const POINT* Pos, uint8_t Alpha);

// Replaces the rectangle of the layered window Wnd (Window, its size) that Part covers when placed at At
// with Part (premultiplied), keeping the rest of the picture the window was last given: so a picture that
// is clear but for a few bands can be given again without a window-sized bitmap. False when the system
// refused it: then the caller pushes the whole picture.
bool PushPart(HWND Wnd, TBitmap& Part, POINT At, SIZE Window, const POINT* Pos, uint8_t Alpha);

// Gives the layered window Wnd a single clear pixel, for a window hidden for a long time or for good: the
// system keeps a window-sized copy of the last picture pushed, hidden or not, and lets it go only for a
// new one. The window shrinks to that pixel; the next push gives it its size back. False when refused.
bool LetPictureGo(HWND Wnd);

} // namespace layered
