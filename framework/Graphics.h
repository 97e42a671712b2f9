#pragma once
// Drawing: colours, fonts, brushes, pens, the canvas over a device context, and the picture classes
// (bitmap, icon, picture container). Every GDI object is created when first needed, owned by exactly one
// wrapper (a font handle by all fonts of its description) and deleted when the wrapper changes or dies.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/Component.h"
#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "framework/Strings.h"

ZV_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
ZV_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)
ZV_DECLARE_EXCEPTION(EOutOfResources, Exception)
// A named resource the program asked for is not in the module ("Resource X not found").
ZV_DECLARE_EXCEPTION(EResNotFound, Exception)

// --- geometry ---------------------------------------------------------------------------------------------
struct TPoint : POINT {
    TPoint() : POINT{0, 0} {}
    TPoint(int AX, int AY) : POINT{AX, AY} {}
    TPoint(const POINT& P) : POINT(P) {}
    bool operator==(const TPoint& O) const { return x == O.x && y == O.y; }
};

struct TSize : SIZE {
    TSize() : SIZE{0, 0} {}
    TSize(int ACx, int ACy) : SIZE{ACx, ACy} {}
    TSize(const SIZE& S) : SIZE(S) {}
    bool operator==(const TSize& O) const { return cx == O.cx && cy == O.cy; }
};

struct TRect : RECT {
    TRect() : RECT{0, 0, 0, 0} {}
    TRect(int ALeft, int ATop, int ARight, int ABottom) : RECT{ALeft, ATop, ARight, ABottom} {}
    TRect(const RECT& R) : RECT(R) {}
    TRect(const TPoint& TopLeft, const TPoint& BottomRight)
        : RECT{TopLeft.x, TopLeft.y, BottomRight.x, BottomRight.y}
    {
    }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    TPoint TopLeft() const { return TPoint(left, top); }
    TPoint BottomRight() const { return TPoint(right, bottom); }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(const TPoint& P) const { return P.x >= left && P.x < right && P.y >= top && P.y < bottom; }
    void Offset(int DX, int DY) { left += DX, right += DX, top += DY, bottom += DY; }
    bool operator==(const TRect& O) const
    {
        return left == O.left && top == O.top && right == O.right && bottom == O.bottom;
    }
};

inline TPoint Point(int X, int Y)
{
    return TPoint(X, Y);
}
inline TRect Rect(int Left, int Top, int Right, int Bottom)
{
    return TRect(Left, Top, Right, Bottom);
}
inline TRect Bounds(int Left, int Top, int Width, int Height)
{
    return TRect(Left, Top, Left + Width, Top + Height);
}

// --- colours ----------------------------------------------------------------------------------------------
// A colour is 0x00BBGGRR, or a system colour (high bit set, low byte the COLOR_* index), or one of the two
// markers clNone / clDefault.
using TColor = int32_t;

constexpr TColor SystemColor(int Index)
{
    return TColor(0x80000000u | unsigned(Index));
}

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SystemColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SystemColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SystemColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);
constexpr TColor clHotLight = SystemColor(COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = SystemColor(COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = SystemColor(COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = SystemColor(COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = SystemColor(COLOR_MENUBAR);

// System colours become the current RGB value; every other value (including clNone) passes unchanged.
TColor ColorToRGB(TColor Color);
// The COLORREF GDI wants: ColorToRGB without the marker bits.
inline COLORREF ColorToColorRef(TColor Color)
{
    return COLORREF(ColorToRGB(Color)) & 0x00FFFFFF;
}

// Whether a device context shows what is drawn into it turned left for right: one laid out right to left,
// as a mirrored window's (WS_EX_LAYOUTRTL) is.
inline bool MirroredDC(HDC DC)
{
    const DWORD layout = DC ? GetLayout(DC) : GDI_ERROR;
    return layout != GDI_ERROR && (layout & LAYOUT_RTL);
}

// --- fonts, brushes, pens
// ----------------------------------------------------------------------------------- Base of the three
// drawing tools: change notification and the lazily made GDI handle.
class TGraphicsObject : public TPersistent {
public:
    TNotifyEvent OnChange;
    // Fired before a change drops the current handle, so a canvas can take it out of its DC first.
    TNotifyEvent OnChanging;

protected:
    void Changing();
    void Changed();
};

enum TFontStyle : unsigned {
    fsBold = 1u << 0,
    fsItalic = 1u << 1,
    fsUnderline = 1u << 2,
    fsStrikeOut = 1u << 3
};
using TFontStyles = unsigned; // an OR of TFontStyle bits; the low byte is the stored form
enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality {
    fqDefault,
    fqDraft,
    fqProof,
    fqNonAntialiased,
    fqAntialiased,
    fqClearType,
    fqClearTypeNatural
};
using TFontCharset = uint8_t;

// A font handle shared by every holder of the same description: the windows show a few faces, sizes and
// styles on hundreds of controls and canvases, and one handle each would be hundreds of system objects. The
// first holder makes the handle and the last one deletes it; nobody else may delete it.
class TSharedFontHandle {
public:
    TSharedFontHandle() = default;
    explicit TSharedFontHandle(const LOGFONTW& Description); // EOutOfResources when the system refuses
    ~TSharedFontHandle() { Reset(); }
    TSharedFontHandle(TSharedFontHandle&& Other) noexcept : FEntry(std::exchange(Other.FEntry, nullptr)) {}
    TSharedFontHandle& operator=(TSharedFontHandle&& Other) noexcept;
    TSharedFontHandle(const TSharedFontHandle&) = delete;
    TSharedFontHandle& operator=(const TSharedFontHandle&) = delete;

    HFONT Handle() const;
    void Reset();

    struct TEntry; // the table's record of one description, known only to the table

private:
    TEntry* FEntry = nullptr;
};

class TFont : public TGraphicsObject {
public:
    TFont();
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    void Assign(TPersistent* Source) override;

    // The font's GDI object, made on first use and shared with every font of the same description; the
    // fonts keep ownership.
    HFONT Handle();
    // Takes the description of another font handle (the handle itself stays the caller's).
    void SetHandle(HFONT Value);
    LOGFONTW LogFont() const;
    void SetLogFont(const LOGFONTW& Value);

    const String& Name() const { return FName; }
    void SetName(const String& Value);
    int Height() const { return FHeight; } // in pixels; negative = character height, as GDI takes it
    void SetHeight(int Value);
    int Size() const; // in points, from Height and PixelsPerInch
    void SetSize(int Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset Value);
    TFontQuality Quality() const { return FQuality; }
    void SetQuality(TFontQuality Value);
    int Orientation() const { return FOrientation; } // tenths of a degree
    void SetOrientation(int Value);
    int PixelsPerInch = 96;

protected:
    String ClassNameForErrors() const override { return L"TFont"; }

private:
    void Modify();
    void FreeHandle();
    String FName = L"Tahoma";
    int FHeight = -11;
    TFontStyles FStyle = 0;
    TColor FColor = clWindowText;
    TFontPitch FPitch = fpDefault;
    TFontCharset FCharset = DEFAULT_CHARSET;
    TFontQuality FQuality = fqDefault;
    int FOrientation = 0;
    TSharedFontHandle FHandle;
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

class TBitmap;

class TBrush : public TGraphicsObject {
public:
    TBrush() = default;
    ~TBrush() override;
    TBrush(const TBrush&) = delete;
    TBrush& operator=(const TBrush&) = delete;

    void Assign(TPersistent* Source) override;
    HBRUSH Handle(); // owned by the brush; a null brush for bsClear
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);
    // A pattern bitmap (not owned) replaces colour and style while set.
    TBitmap* Bitmap() const { return FBitmap; }
    void SetBitmap(TBitmap* Value);

protected:
    String ClassNameForErrors() const override { return L"TBrush"; }

private:
    void Modify();
    void FreeHandle();
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
    TBitmap* FBitmap = nullptr;
    HBRUSH FHandle = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class TPen : public TGraphicsObject {
public:
    TPen() = default;
    ~TPen() override;
    TPen(const TPen&) = delete;
    TPen& operator=(const TPen&) = delete;

    void Assign(TPersistent* Source) override;
    HPEN Handle();
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);
    int Rop2() const; // the R2_* value of Mode

protected:
    String ClassNameForErrors() const override { return L"TPen"; }

private:
    void Modify();
    void FreeHandle();
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
    HPEN FHandle = nullptr;
};

// --- canvas
// -------------------------------------------------------------------------------------------------
using TCopyMode = DWORD; // a raster operation
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;
constexpr TCopyMode cmMergeCopy = MERGECOPY;
constexpr TCopyMode cmMergePaint = MERGEPAINT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
constexpr TCopyMode cmPatCopy = PATCOPY;
constexpr TCopyMode cmPatInvert = PATINVERT;
constexpr TCopyMode cmPatPaint = PATPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcErase = SRCERASE;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmWhiteness = WHITENESS;

// Flags of TCanvas::TextRect's formatted form; each maps onto DrawText.
enum TTextFormats : unsigned {
    tfBottom = 1u << 0,
    tfCalcRect = 1u << 1,
    tfCenter = 1u << 2,
    tfEndEllipsis = 1u << 3,
    tfPathEllipsis = 1u << 4,
    tfExpandTabs = 1u << 5,
    tfExternalLeading = 1u << 6,
    tfLeft = 1u << 7,
    tfNoClip = 1u << 8,
    tfNoPrefix = 1u << 9,
    tfRight = 1u << 10,
    tfSingleLine = 1u << 11,
    tfTop = 1u << 12,
    tfVerticalCenter = 1u << 13,
    tfWordBreak = 1u << 14,
    tfWordEllipsis = 1u << 15,
    tfRtlReading = 1u << 16,
};
using TTextFormat = unsigned;

// A memory DC of the screen's kind, kept for the calling thread, for measuring text where no window is at
// hand: text measures on it as on the screen, but it costs no request to the system's server, as each
// GetDC(nullptr) does. Whoever selects a font into it puts the old one back.
HDC MeasuringDC();

// Pixels per inch of the screen, asked once: it holds for the whole session, and font sizes in points
// depend on it.
int ScreenPixelsPerInch();

class TGraphic;

// A canvas draws on a device context with its own font, brush and pen, which it selects into the DC
// before each operation. A plain TCanvas draws on a DC someone else owns (SetHandle); the canvases of
// bitmaps and controls make and release theirs themselves.
class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    HDC Handle(); // the DC, made on demand by canvases that own one; raises when there is none
    void SetHandle(HDC Value);
    bool HandleAllocated() const { return FHandle != nullptr; }

    TFont* Font() const { return FFont.get(); }
    TBrush* Brush() const { return FBrush.get(); }
    TPen* Pen() const { return FPen.get(); }
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
    void SetPen(TPen* Value) { FPen->Assign(Value); }
    TCopyMode CopyMode = cmSrcCopy;
    int TextFlags = 0; // ETO_* flags for TextOut/TextRect
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

    void FillRect(const TRect& R);
    void FrameRect(const TRect& R);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect& R) { Rectangle(R.left, R.top, R.right, R.bottom); }
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Polygon(const std::vector<TPoint>& Points);
    void Polyline(const std::vector<TPoint>& Points);
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    TPoint PenPos();
    void SetPenPos(const TPoint& Value) { MoveTo(Value.x, Value.y); }
    TColor Pixels(int X, int Y);
    void SetPixels(int X, int Y, TColor Value);
    void Draw(int X, int Y, TGraphic* Graphic);
    // Draws with a constant opacity 0..255 (pictures with their own alpha combine both).
    void Draw(int X, int Y, TGraphic* Graphic, uint8_t Opacity);
    void StretchDraw(const TRect& R, TGraphic* Graphic);
    void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
    void BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color);
    void DrawFocusRect(const TRect& R);
    void FloodFill(int X, int Y, TColor Color, bool Surface);
    void TextOut(int X, int Y, const String& Text);
    void TextRect(const TRect& R, int X, int Y, const String& Text);
    // DrawText with the given formats; with tfCalcRect R receives the measured rectangle.
    void TextRect(TRect& R, const String& Text, TTextFormat Format);
    TSize TextExtent(const String& Text);
    int TextWidth(const String& Text) { return TextExtent(Text).cx; }
    int TextHeight(const String& Text) { return TextExtent(Text).cy; }
    TRect ClipRect();
    // Forgets the selected tools so the next operation selects them again (after someone else drew on
    // the DC).
    void Refresh();

    // Serialises drawing on the canvas between threads.
    void Lock();
    void Unlock();
    bool TryLock();
    int LockCount() const { return FLockCount; }

protected:
    String ClassNameForErrors() const override { return L"TCanvas"; }
    virtual void CreateHandle() {}
    HDC HandleOrNull() const { return FHandle; }
    // Called by owning canvases before they release their DC: the stock objects go back in.
    void DeselectHandles();
    void Changing();
    void Changed();
    enum : unsigned { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
    void RequiredState(unsigned Required);

private:
    void FontChanged();
    void PenChanged();
    void BrushChanged();
    HDC FHandle = nullptr;
    unsigned FState = 0;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    CRITICAL_SECTION FLock;
    int FLockCount = 0;
};

// --- pictures ---------------------------------------------------------------------------------------------
// A picture that can draw itself onto a canvas and be read from and written to a stream.
class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;
    virtual bool Empty() const = 0;
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value);

    virtual void LoadFromStream(TStream& Stream) = 0;
    virtual void SaveToStream(TStream& Stream) = 0;
    void LoadFromFile(const String& FileName);
    void SaveToFile(const String& FileName);
    // Reads the resource Name of the module (0 = this program); raises EResNotFound when it is missing.
    virtual void LoadFromResourceName(HINSTANCE Instance, const String& Name);

    // Draws into Rect on Canvas (stretching to its size); Opacity 255 is opaque.
    virtual void Draw(TCanvas* Canvas, const TRect& Rect) = 0;
    virtual void DrawTransparent(TCanvas* Canvas, const TRect& Rect, uint8_t Opacity);

    TNotifyEvent OnChange;

protected:
    void Changed();
    bool FTransparent = false;
    bool FModified = false;
};

// Reads a whole resource of the given type; raises EResNotFound when it is missing.
std::vector<uint8_t> LoadResourceBytes(HINSTANCE Instance, const String& Name, LPCWSTR Type);

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };
// How a 32-bit bitmap's fourth byte is drawn: ignored (opaque), or as alpha over premultiplied colours.
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };

class TBitmapCanvas;

// A bitmap over a DIB section of its pixel format (pfDevice is kept as 32 bits). ScanLine(Row) points at
// the row as the platform lays DIBs out: bottom-up, so row 0 is the top row at the end of the buffer.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int AWidth, int AHeight, TPixelFormat AFormat = pfDevice);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void Assign(TPersistent* Source) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int Value) override { SetSize(Value, FHeight); }
    void SetHeight(int Value) override { SetSize(FWidth, Value); }
    // Keeps the overlapping part of the picture; new area takes the canvas brush colour.
    void SetSize(int AWidth, int AHeight);
    bool Empty() const override { return FHandle == nullptr; }

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value);
    // bmDDB keeps a finished 32-bit picture as a device bitmap: the system holds its pixels packed with
    // others, where a DIB section takes whole pages of its own. Reading or writing pixels (ScanLine, a
    // resize, saving) turns it back into a DIB first; drawing from and onto it needs no such step.
    // Other pixel formats stay DIBs.
    TBitmapHandleType HandleType() const { return FDevice ? bmDDB : bmDIB; }
    void SetHandleType(TBitmapHandleType Value);
    bool Monochrome() const { return FPixelFormat == pf1bit; }
    void SetMonochrome(bool Value);
    TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
    void SetAlphaFormat(TAlphaFormat Value);

    TCanvas* Canvas();
    HBITMAP Handle(); // owned by the bitmap (a null handle while empty)
    // Takes ownership of a bitmap handle (converted into a DIB of its depth when it is not one).
    void SetHandle(HBITMAP Value);
    // Gives up ownership of the handle; the bitmap becomes empty.
    HBITMAP ReleaseHandle();
    void Dormant() { FreeContext(); }
    void FreeImage() {}
    // Releases the canvas's memory DC so the handle can be selected elsewhere (image lists, brushes).
    void FreeContext();

    void* ScanLine(int Row);
    int BytesPerScanLine() const;

    TColor TransparentColor(); // clDefault / tmAuto: the bottom-left pixel
    void SetTransparentColor(TColor Value);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode Value);

    void LoadFromStream(TStream& Stream) override; // a BMP file
    void SaveToStream(TStream& Stream) override;
    // A BITMAP resource (RT_BITMAP).
    void LoadFromResourceName(HINSTANCE Instance, const String& Name) override;

    void Draw(TCanvas* Canvas, const TRect& Rect) override;
    void DrawTransparent(TCanvas* Canvas, const TRect& Rect, uint8_t Opacity) override;

protected:
    String ClassNameForErrors() const override { return L"TBitmap"; }

private:
    friend class TBitmapCanvas;
    void NewImage(int AWidth, int AHeight, TPixelFormat AFormat, bool KeepPicture, bool Fill = true);
    // Copies the pixels of this bitmap, DIB or device, into Bits laid out as this bitmap's DIB would be.
    void CopyPixelsTo(void* Bits);
    void MakeDIB();
    HBITMAP FHandle = nullptr;
    void* FBits = nullptr; // null while the handle is a device bitmap
    bool FDevice = false;
    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    TAlphaFormat FAlphaFormat = afIgnored;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    std::unique_ptr<TBitmapCanvas> FCanvas;
};

// The canvas of a bitmap: a memory DC with the bitmap selected, made on demand and released whenever the
// bitmap's handle changes.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* ABitmap) : FBitmap(ABitmap) {}
    ~TBitmapCanvas() override;
    void FreeContext();

protected:
    void CreateHandle() override;

private:
    TBitmap* FBitmap;
    HBITMAP FOldBitmap = nullptr;
};

// An icon or cursor handle, owned.
class TIcon : public TGraphic {
public:
    TIcon() = default;
    ~TIcon() override;
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    void Assign(TPersistent* Source) override;
    int Width() const override;
    int Height() const override;
    void SetWidth(int Value) override { FRequestedWidth = Value; }
    void SetHeight(int Value) override { FRequestedHeight = Value; }
    bool Empty() const override { return FHandle == nullptr; }
    HICON Handle() const { return FHandle; }
    void SetHandle(HICON Value); // takes ownership
    HICON ReleaseHandle();

    // An .ico file; the image nearest to the requested size (system icon size by default).
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    // An icon group resource (RT_GROUP_ICON).
    void LoadFromResourceName(HINSTANCE Instance, const String& Name) override;

    void Draw(TCanvas* Canvas, const TRect& Rect) override;

protected:
    String ClassNameForErrors() const override { return L"TIcon"; }

private:
    void FreeHandle();
    HICON FHandle = nullptr;
    int FIconWidth = 0;
    int FIconHeight = 0;
    std::vector<uint8_t> FData; // the .ico file it came from, for saving
    int FRequestedWidth = 0;
    int FRequestedHeight = 0;
};

// Holds one picture of any class; Bitmap() and Icon() replace a picture of another class.
class TPicture : public TPersistent {
public:
    TPicture() = default;
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    void Assign(TPersistent* Source) override;
    TGraphic* Graphic() const { return FGraphic.get(); }
    // Takes a copy of Value (nullptr empties the picture).
    void SetGraphic(TGraphic* Value);
    // Takes ownership of Value.
    void SetGraphic(std::unique_ptr<TGraphic> Value);
    TBitmap* Bitmap();
    TIcon* Icon();
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }
    // Picks the picture class by extension: a class registered for it, else .bmp, .ico, .png, .jpg/.jpeg.
    void LoadFromFile(const String& FileName);
    // A unit with a picture class of its own names the extension ("png", without the dot) it reads; a
    // registration replaces an earlier one of the same extension.
    static void RegisterFileFormat(const String& Extension, const String& Description,
                                   std::function<std::unique_ptr<TGraphic>()> Create);
    static void UnregisterFileFormat(const String& Extension);
    // The description registered for the extension, empty when none is.
    static String FileFormatDescription(const String& Extension);
    void SaveToFile(const String& FileName);
    TNotifyEvent OnChange;

protected:
    String ClassNameForErrors() const override { return L"TPicture"; }
    void AssignTo(TPersistent* Dest) override;

private:
    void Changed();
    void Hook();
    std::unique_ptr<TGraphic> FGraphic;
};

// The pictures of one class: a new empty picture of the same class as Source (for copies).
std::unique_ptr<TGraphic> NewGraphicLike(const TGraphic* Source);
