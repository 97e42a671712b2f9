/*
 * Declares the structs, enums and wrapper classes through which the program draws with GDI+.
 * Drawing runs through a TGPGraphics made from a device context or an image; pens, brushes, fonts,
 * paths, regions and matrices are built separately and lent to its calls as raw pointers.
 * Constructors cannot report failure directly, so a caller reads the new object's status before
 * lending it on. Some methods hand out a new wrapper instead of a status. Objects are meant for
 * the heap, since the base class supplies their allocation.
 */
#pragma once
// Object layer over the flat interface of gdiplus.dll: one class per kind of GDI+ object, each holding the
// native handle and the status of its last failed call. Nothing here throws: every failure is a GDI+
// Status, returned by the call and kept in the object until GetLastStatus reads it.
//
// GDI+ is started when the program starts (background thread suppressed) and shut down when it ends.
// Instances come from GDI+'s own allocator, so every wrapper must be freed before the shut-down.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "framework/Graphics.h"

// Only pointers to it appear below, so a declaration is enough here.
struct IStream;

// --- value types (laid out as GDI+ lays them out) --------------------------------------------------------
using ARGB = uint32_t;

// Arrays of these go to GDI+ as a pointer plus a count, so the element must stay two floats, 8
// bytes; one more member would shift the second and later points.
struct TGPPointF {
    float X = 0, Y = 0;
};
struct TGPPoint {
    int32_t X = 0, Y = 0;
};
struct TGPRectF {
    float X = 0, Y = 0, Width = 0, Height = 0;
};
// Holds a size, not a right and bottom edge as a Windows RECT does: left 10 and right 30 become X
// 10, Width 20. Casting one to the other compiles but gives wrong extents.
struct TGPRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};
struct ColorMap {
    ARGB oldColor, newColor;
};
// Variable-length block: Entries is declared with one element, but Count of them follow in memory.
// Allocate 12 + (Count - 1) * 4 bytes, so 1032 for 256 colours; a plain local variable has room
// for a single entry.
struct ColorPalette {
    uint32_t Flags;
    uint32_t Count;
    ARGB Entries[1];
};
// Multiplies the row vector (R, G, B, A, 1) with channels scaled to 0..1, so the diagonal scales
// and the last row adds. An identity matrix with m[3][3] = 0.5 halves the opacity and leaves the
// colours as they are.
struct ColorMatrix {
    float m[5][5];
};
// Value points to NumberOfValues items of the kind given by Type. The struct only refers to them,
// so they must stay alive until the save call has returned.
struct EncoderParameter {
    GUID Guid;
    uint32_t NumberOfValues;
    uint32_t Type;
    void* Value;
};
// Room for one parameter is built in; each further one needs sizeof(EncoderParameter) more bytes
// behind it, with Count raised to match.
struct EncoderParameters {
    uint32_t Count;
    EncoderParameter Parameter[1];
};

TGPRectF BuildRectF(float X, float Y, float Width, float Height);

// --- enumerations ------------------------------------------------------------------------------------------
enum Status {
    // Zero is the only success value, so a non-zero test catches a failure. The numbers are those
    // of GDI+ and must not be renumbered, because raw results are read as this type.
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    // The underlying cause is in the thread's GetLastError, which must be read before another
    // Windows call overwrites it.
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20
};

enum Unit_ {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6
};
// Decides whether overlapping figures leave holes. Two nested circles in one path give a ring with
// Alternate; with Winding the inner one is filled too if both run in the same direction.
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
using HatchStyle = int;
enum DashStyle {
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4,
    DashStyleCustom = 5
};
// The flip values act as bits: X is 1, Y is 2 and both together 3. Clamp (4) does not repeat at
// all, leaving the area beyond the tile unpainted.
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };
enum LinearGradientMode {
    LinearGradientModeHorizontal = 0,
    LinearGradientModeVertical,
    LinearGradientModeForwardDiagonal,
    LinearGradientModeBackwardDiagonal
};
// Read as existing area A against new area B. With A spanning 0..10 and B 5..15, Exclude keeps
// 0..5 (A without B), while Complement keeps 10..15 (B without A).
enum CombineMode {
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
    CombineModeUnion = 2,
    CombineModeXor = 3,
    CombineModeExclude = 4,
    CombineModeComplement = 5
};
// Prepend applies the new step before those already in the matrix, Append after them. On a matrix
// that scales by 2, adding a translation of 10 sends x = 1 to (1 + 10) * 2 = 22 when prepended,
// but to 1 * 2 + 10 = 12 when appended.
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
// AltGray has an effect only when a separate grey matrix is supplied, that is through
// SetColorMatrices.
enum ColorMatrixFlags {
    ColorMatrixFlagsDefault = 0,
    ColorMatrixFlagsSkipGrays = 1,
    ColorMatrixFlagsAltGray = 2
};
enum ColorChannelFlags {
    ColorChannelFlagsC = 0,
    ColorChannelFlagsM,
    ColorChannelFlagsY,
    ColorChannelFlagsK,
    ColorChannelFlagsLast
};
// ClearType blends the red, green and blue of a pixel separately, which one alpha value cannot
// store, so it needs an opaque background; on a transparent bitmap use one of the AntiAlias hints.
enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5
};
// Near and Far follow the reading direction: with StringFormatFlagsDirectionRightToLeft set, Near
// is the right edge.
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter,
    StringTrimmingWord,
    StringTrimmingEllipsisCharacter,
    StringTrimmingEllipsisWord,
    StringTrimmingEllipsisPath
};
// For "&Open", None draws the ampersand as text, Show underlines the O, and Hide draws "Open"
// without an underline.
enum HotkeyPrefix { HotkeyPrefixNone = 0, HotkeyPrefixShow = 1, HotkeyPrefixHide = 2 };
enum FlushIntention { FlushIntentionFlush = 0, FlushIntentionSync = 1 };
using RotateFlipType = int;
// Default covers the categories that have no setting of their own. Count equals 5, the number of
// values before it, and is not a category to pass.
enum ColorAdjustType {
    ColorAdjustTypeDefault = 0,
    ColorAdjustTypeBitmap,
    ColorAdjustTypeBrush,
    ColorAdjustTypePen,
    ColorAdjustTypeText,
    ColorAdjustTypeCount,
    ColorAdjustTypeAny
};
enum PenType {
    PenTypeSolidColor = 0,
    PenTypeHatchFill = 1,
    PenTypeTextureFill = 2,
    PenTypePathGradient = 3,
    PenTypeLinearGradient = 4,
    PenTypeUnknown = -1
};
using SmoothingMode = int;
using CompositingQuality = int;
using PixelFormat = int;
using FontStyle = int;
using StringFormatFlags = int;
using LineCap = int;

// The value packs its own description: bits 8 to 15 hold the bits per pixel, here 0x20 = 32.
// Colour is not premultiplied by alpha in this format.
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Bit flags, combined with |: both together give 0x1001. The type is a plain int, so the result
// needs no cast.
constexpr StringFormatFlags StringFormatFlagsDirectionRightToLeft = 0x0001;
constexpr StringFormatFlags StringFormatFlagsNoWrap = 0x1000;
// Bits to be combined: bold and underlined is 1 | 4 = 5. Regular is 0, so it has to be tested with
// ==, not with &.
constexpr FontStyle FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleUnderline = 4;

// GDI+ identifies file formats by GUID, so these numbers belong to this layer alone and must not
// be passed to it.
enum TGPImageFormat {
    ifUndefined = 0,
    ifMemoryBMP,
    ifBMP,
    ifEMF,
    ifWMF,
    ifJPEG,
    ifPNG,
    ifGIF,
    ifTIFF,
    ifEXIF,
    ifIcon
};

// How the styled menus render text: aaNone with GDI, the others with GDI+.
enum TAntiAlias { aaNone = 0, aaClearType = 1, aaAntiAlias = 2 };

using ImageAbort = BOOL(__stdcall*)(void*);

// --- the layer ---------------------------------------------------------------------------------------------
// Every wrapper's memory comes from GdipAlloc (GDI+ is started late when it is not running yet) and goes
// back with GdipFree.
class TGdiplusBase {
public:
    // new calls this before the constructor runs, so GDI+ is already up when the constructor asks
    // for its native object. An object on the stack or inside another one bypasses this and
    // depends on the start at program start.
    static void* operator new(std::size_t Size);
    static void operator delete(void* P);
    // Virtual because objects are deleted through base pointers, such as the TGPBrush* from
    // TGPPen::GetBrush.
    virtual ~TGdiplusBase() = default;

protected:
    TGdiplusBase() = default;
    // A copy would hold the same native handle, and both destructors would then try to release it.
    TGdiplusBase(const TGdiplusBase&) = delete;
    TGdiplusBase& operator=(const TGdiplusBase&) = delete;
};

class TGPImage;
class TGPBrush;
class TGPPen;
class TGPFont;
class TGPFontFamily;
class TGPFontCollection;
class TGPStringFormat;
class TGPGraphicsPath;
class TGPRegion;
class TGPMatrix;
class TGPImageAttributes;

// Has no destructor that releases the handle, so whoever sets nativeFontCollection remains
// responsible for it.
class TGPFontCollection : public TGdiplusBase {
public:
    TGPFontCollection() = default;
    void* nativeFontCollection = nullptr;
    Status lastResult = Ok;
};

class TGPFontFamily : public TGdiplusBase {
public:
    // A null collection is how GDI+ is asked for the installed fonts. An unknown name leaves
    // FontFamilyNotFound in the status, so read that before building a font on the family.
    TGPFontFamily(const wchar_t* Name, TGPFontCollection* Collection = nullptr);
    // Wraps a handle that a flat call has already produced, together with that call's result, so a
    // failure there can be read here as after an ordinary constructor.
    TGPFontFamily(void* Handle, Status AStatus);
    ~TGPFontFamily() override;
    // Reading takes the stored status out, so keep the result in a variable if it is needed twice.
    // As successful calls do not replace a stored failure, one read can check a whole run of
    // calls.
    Status GetLastStatus();
    void* nativeFamily = nullptr;
    Status lastResult = Ok;
};

class TGPFont : public TGdiplusBase {
public:
    // EmSize is measured in AUnit, by default points of 1/72 inch: 9 points at 96 DPI come to 9 *
    // 96 / 72 = 12 pixels. Pass UnitPixel for a size already in pixels.
    TGPFont(TGPFontFamily* Family, float EmSize, FontStyle Style = FontStyleRegular, Unit_ AUnit = UnitPoint);
    TGPFont(void* Handle, Status AStatus);
    ~TGPFont() override;
    Status GetLastStatus();
    void* nativeFont = nullptr;
    Status lastResult = Ok;
};

class TGPStringFormat : public TGdiplusBase {
public:
    explicit TGPStringFormat(StringFormatFlags FormatFlags = 0, LANGID Language = 0);
    explicit TGPStringFormat(TGPStringFormat* Format);
    TGPStringFormat(void* Handle, Status AStatus);
    ~TGPStringFormat() override;
    Status SetAlignment(StringAlignment Align);
    StringAlignment GetAlignment();
    Status SetLineAlignment(StringAlignment Align);
    StringAlignment GetLineAlignment();
    Status SetFormatFlags(StringFormatFlags Flags);
    StringFormatFlags GetFormatFlags();
    Status SetTrimming(StringTrimming Trimming);
    StringTrimming GetTrimming();
    Status SetHotkeyPrefix(HotkeyPrefix Prefix);
    HotkeyPrefix GetHotkeyPrefix();
    Status GetLastStatus();
    void* nativeFormat = nullptr;
    // Plays the part that lastResult has in the other wrappers; only the name differs.
    Status lastError = Ok;

private:
    // Hands S back so that a call can be wrapped in a return statement, and records it only when
    // it is a failure.
    Status SetStatus(Status S);
};

class TGPBrush : public TGdiplusBase {
public:
    // Makes no native brush and leaves NotImplemented as the status.
    TGPBrush();
    TGPBrush(void* Handle, Status AStatus);
    ~TGPBrush() override;
    Status GetLastStatus();
    void* nativeBrush = nullptr;
    Status lastResult = Ok;

protected:
    // Tag that lets a derived constructor choose the base constructor that leaves the handle null
    // and the status Ok, instead of the public one that reports NotImplemented.
    struct Empty {};
    explicit TGPBrush(Empty) {}
    Status SetStatus(Status S);
};

class TGPSolidBrush : public TGPBrush {
public:
    explicit TGPSolidBrush(ARGB Color);
    TGPSolidBrush();
};

class TGPHatchBrush : public TGPBrush {
public:
    // The gaps are opaque black unless BackColor is given; pass 0x00000000 to let the background
    // show through.
    TGPHatchBrush(HatchStyle Style, ARGB ForeColor, ARGB BackColor = 0xFF000000);
    TGPHatchBrush();
    HatchStyle GetHatchStyle();
    Status GetForegroundColor(ARGB& Color);
    Status GetBackgroundColor(ARGB& Color);
};

class TGPTextureBrush : public TGPBrush {
public:
    TGPTextureBrush(TGPImage* Image, WrapMode Mode = WrapModeTile);
    TGPTextureBrush(TGPImage* Image, WrapMode Mode, const TGPRectF& DstRect);
    TGPTextureBrush(TGPImage* Image, WrapMode Mode, float X, float Y, float W, float H);
    TGPTextureBrush(TGPImage* Image, WrapMode Mode, const TGPRect& DstRect);
    TGPTextureBrush(TGPImage* Image, WrapMode Mode, int X, int Y, int W, int H);
    // Has no wrap mode parameter: the tiling comes from the attributes, through
    // TGPImageAttributes::SetWrapMode.
    TGPTextureBrush(TGPImage* Image, const TGPRectF& DstRect, TGPImageAttributes* Attributes);
    TGPTextureBrush(TGPImage* Image, const TGPRect& DstRect, TGPImageAttributes* Attributes);
    TGPTextureBrush();
    Status ResetTransform();
    // Tiling starts at the origin of the coordinate system, not at the shape being filled. For a
    // shape at y = 22, a translation of (0, 22) brings a tile's corner to its top.
    Status TranslateTransform(float DX, float DY, MatrixOrder Order = MatrixOrderPrepend);
    Status ScaleTransform(float SX, float SY, MatrixOrder Order = MatrixOrderPrepend);
    Status RotateTransform(float Angle, MatrixOrder Order = MatrixOrderPrepend);
    Status SetWrapMode(WrapMode Mode);
    WrapMode GetWrapMode();
    // A new wrapper of the texture's image, owned by the caller.
    TGPImage* GetImage();
};

class TGPLinearGradientBrush : public TGPBrush {
public:
    TGPLinearGradientBrush(const TGPPointF& P1, const TGPPointF& P2, ARGB Color1, ARGB Color2);
    TGPLinearGradientBrush(const TGPPoint& P1, const TGPPoint& P2, ARGB Color1, ARGB Color2);
    // The gradient spans R and repeats beyond it, so filling a larger shape shows a seam. GDI+
    // refuses a rectangle of zero width or height.
    TGPLinearGradientBrush(const TGPRectF& R, ARGB Color1, ARGB Color2, LinearGradientMode Mode);
    TGPLinearGradientBrush(const TGPRect& R, ARGB Color1, ARGB Color2, LinearGradientMode Mode);
    // Angle is in degrees, clockwise from the x axis. An integer such as 90 does not convert to
    // LinearGradientMode and so selects this overload.
    TGPLinearGradientBrush(const TGPRectF& R, ARGB Color1, ARGB Color2, float Angle, bool Scalable = false);
    TGPLinearGradientBrush(const TGPRect& R, ARGB Color1, ARGB Color2, float Angle, bool Scalable = false);
    // An empty wrapper, made when a pen hands out its brush: it reports NotImplemented as a base brush does.
    TGPLinearGradientBrush();
    Status SetGammaCorrection(bool UseGamma);
    // Both arrays must hold Count elements, with positions rising from exactly 0.0 to 1.0, such as
    // 0, 0.5, 1 for three colours. They take the place of the two constructor colours.
    Status SetInterpolationColors(const ARGB* Colors, const float* Positions, int Count);
};

class TGPPen : public TGdiplusBase {
public:
    explicit TGPPen(ARGB Color, float Width = 1.0f);
    TGPPen(TGPBrush* Brush, float Width = 1.0f);
    ~TGPPen() override;
    Status SetBrush(TGPBrush* Brush);
    // A new wrapper of the pen's brush, of the class of its fill type; nullptr for an unknown type.
    TGPBrush* GetBrush();
    DashStyle GetDashStyle();
    Status SetDashStyle(DashStyle Style);
    Status SetEndCap(LineCap Cap);
    PenType GetPenType();
    Status GetLastStatus();
    void* nativePen = nullptr;
    Status lastResult = Ok;

private:
    Status SetStatus(Status S);
};

class TGPMatrix : public TGdiplusBase {
public:
    TGPMatrix();
    // Carries no status, unlike the other handle constructors, so the caller must check the call
    // that produced the handle itself.
    explicit TGPMatrix(void* Handle);
    TGPMatrix(float M11, float M12, float M21, float M22, float DX, float DY);
    // DstPlg must point to three points: where the upper-left, upper-right and lower-left corners
    // of R are to land. The fourth corner follows from them.
    TGPMatrix(const TGPRectF& R, const TGPPointF* DstPlg);
    TGPMatrix(const TGPRect& R, const TGPPoint* DstPlg);
    ~TGPMatrix() override;
    TGPMatrix* Clone();
    // M needs room for six floats, filled in the order M11, M12, M21, M22, DX, DY.
    Status GetElements(float* M);
    Status SetElements(float M11, float M12, float M21, float M22, float DX, float DY);
    float OffsetX();
    float OffsetY();
    Status Reset();
    Status Multiply(TGPMatrix* Matrix, MatrixOrder Order = MatrixOrderPrepend);
    Status Translate(float OffX, float OffY, MatrixOrder Order = MatrixOrderPrepend);
    Status Scale(float SX, float SY, MatrixOrder Order = MatrixOrderPrepend);
    Status Rotate(float Angle, MatrixOrder Order = MatrixOrderPrepend);
    // Center stays where it is: turning by 90 degrees about (10, 0) takes (20, 0) to (10, 10),
    // clockwise on a y axis that points down.
    Status RotateAt(float Angle, const TGPPointF& Center, MatrixOrder Order = MatrixOrderPrepend);
    Status Shear(float SX, float SY, MatrixOrder Order = MatrixOrderPrepend);
    // Fails for a matrix that flattens the plane, such as one scaled by 0 in x; IsInvertible tells
    // beforehand.
    Status Invert();
    // Overwrites the points in place; the default Count allows passing the address of a single
    // one.
    Status TransformPoints(TGPPointF* Points, int Count = 1);
    Status TransformPoints(TGPPoint* Points, int Count = 1);
    // Leaves out the translation, as suits distances: under a shift of (10, 0) the vector (1, 0)
    // stays (1, 0), whereas TransformPoints gives (11, 0).
    Status TransformVectors(TGPPointF* Points, int Count = 1);
    Status TransformVectors(TGPPoint* Points, int Count = 1);
    bool IsInvertible();
    bool IsIdentity();
    Status GetLastStatus();
    void* nativeMatrix = nullptr;
    Status lastResult = Ok;

private:
    Status SetStatus(Status S);
};

class TGPImage : public TGdiplusBase {
public:
    // GDI+ keeps the file open for the life of the image, so it cannot be overwritten or deleted
    // until the wrapper is freed.
    TGPImage(const wchar_t* FileName, bool UseEmbeddedColorManagement = false);
    // Pixels may be decoded late, so the stream must stay usable as long as the image.
    TGPImage(IStream* Stream, bool UseEmbeddedColorManagement = false);
    TGPImage(void* Handle, Status AStatus);
    ~TGPImage() override;
    Status Save(const wchar_t* FileName, const GUID& ClsidEncoder, const EncoderParameters* Params = nullptr);
    Status Save(IStream* Stream, const GUID& ClsidEncoder, const EncoderParameters* Params = nullptr);
    // Appends a frame to the target of an earlier Save, which must have been called with the
    // multi-frame encoder parameter.
    Status SaveAdd(TGPImage* NewImage, const EncoderParameters* Params);
    TGPImageFormat GetFormat();
    PixelFormat GetPixelFormat();
    int GetPixelDepth();
    bool HasAlphaChannel();
    bool HasPalette();
    // Zero for both sizes lets GDI+ choose. A thumbnail embedded in the file may be scaled instead
    // of the full picture, so large requests can look coarse.
    TGPImage* GetThumbnailImage(unsigned Width, unsigned Height, ImageAbort Callback = nullptr,
                                void* Data = nullptr);
    unsigned GetWidth();
    unsigned GetHeight();
    // Changes this image itself; a quarter turn swaps width and height, so read them again
    // afterwards.
    Status RotateFlip(RotateFlipType Type);
    Status GetLastStatus();
    void* nativeImage = nullptr;
    Status lastResult = Ok;

protected:
    Status SetStatus(Status S);
};

// Settings are kept per ColorAdjustType, so a Clear call must name the same category as the Set
// call it undoes.
class TGPImageAttributes : public TGdiplusBase {
public:
    TGPImageAttributes();
    TGPImageAttributes(void* Handle, Status AStatus);
    ~TGPImageAttributes() override;
    TGPImageAttributes* Clone();
    Status SetToIdentity(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status Reset(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status SetColorMatrix(const ColorMatrix& Matrix, ColorMatrixFlags Flags = ColorMatrixFlagsDefault,
                          ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearColorMatrix(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status SetColorMatrices(const ColorMatrix& Matrix, const ColorMatrix& GrayMatrix,
                            ColorMatrixFlags Flags = ColorMatrixFlagsDefault,
                            ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearColorMatrices(ColorAdjustType Type = ColorAdjustTypeDefault);
    // Drives each colour channel to 0 or 255. At 0.5 the cut lies at 127.5, so (200, 100, 50)
    // becomes (255, 0, 0).
    Status SetThreshold(float Threshold, ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearThreshold(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status SetGamma(float Gamma, ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearGamma(ColorAdjustType Type = ColorAdjustTypeDefault);
    // Suspends the category's adjustments without discarding them; ClearNoOp brings them back.
    Status SetNoOp(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearNoOp(ColorAdjustType Type = ColorAdjustTypeDefault);
    // Makes a pixel transparent when its red, green and blue each lie within the two bounds; pass
    // the same colour twice to key out just one.
    Status SetColorKey(ARGB ColorLow, ARGB ColorHigh, ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearColorKey(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status SetOutputChannel(ColorChannelFlags Flags, ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearOutputChannel(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status SetOutputChannelColorProfile(const wchar_t* FileName,
                                        ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearOutputChannelColorProfile(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status SetRemapTable(unsigned MapSize, const ColorMap* Map,
                         ColorAdjustType Type = ColorAdjustTypeDefault);
    Status ClearRemapTable(ColorAdjustType Type = ColorAdjustTypeDefault);
    Status SetBrushRemapTable(unsigned MapSize, const ColorMap* Map);
    Status ClearBrushRemapTable();
    // Also governs how edge pixels are blended when an image is scaled: WrapModeTileFlipXY mirrors
    // the picture there and avoids a faint transparent border. Color is used only with
    // WrapModeClamp.
    Status SetWrapMode(WrapMode Wrap, ARGB Color = 0xFF000000, bool Clamp = false);
    Status GetAdjustedPalette(ColorPalette* Palette, ColorAdjustType Type);
    Status GetLastStatus();
    void* nativeImageAttr = nullptr;
    Status lastResult = Ok;

private:
    Status SetStatus(Status S);
};

class TGPGraphicsPath : public TGdiplusBase {
public:
    explicit TGPGraphicsPath(FillMode Mode = FillModeAlternate);
    explicit TGPGraphicsPath(void* Handle);
    ~TGPGraphicsPath() override;
    Status Reset();
    // Joins the last point to the figure's first and lets the next Add call begin a new figure.
    // Without it a pen leaves that side open.
    Status CloseFigure();
    Status AddLine(const TGPPointF& P1, const TGPPointF& P2);
    Status AddLine(float X1, float Y1, float X2, float Y2);
    Status AddLines(const TGPPoint* Points, int Count);
    Status AddRectangle(const TGPRectF& R);
    Status AddRectangle(const TGPRect& R);
    Status AddArc(const TGPRectF& R, float StartAngle, float SweepAngle);
    // The rectangle bounds the whole ellipse, and angles are degrees clockwise from the x axis. A
    // corner of radius 4 at the upper left takes an 8 by 8 box, start 180, sweep 90. Successive
    // arcs are linked by straight lines, so four of them and CloseFigure make a rounded rectangle.
    Status AddArc(float X, float Y, float W, float H, float StartAngle, float SweepAngle);
    Status AddEllipse(const TGPRectF& R);
    Status AddEllipse(float X, float Y, float W, float H);
    Status AddPie(float X, float Y, float W, float H, float StartAngle, float SweepAngle);
    Status AddPolygon(const TGPPointF* Points, int Count);
    Status AddPolygon(const TGPPoint* Points, int Count);
    Status AddCurve(const TGPPointF* Points, int Count);
    Status AddCurve(const TGPPoint* Points, int Count);
    Status AddCurve(const TGPPoint* Points, int Count, float Tension);
    Status AddBezier(const TGPPoint& P1, const TGPPoint& P2, const TGPPoint& P3, const TGPPoint& P4);
    Status AddBezier(const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3, const TGPPointF& P4);
    Status AddBezier(float X1, float Y1, float X2, float Y2, float X3, float Y3, float X4, float Y4);
    // EmSize is in the path's own units, not points, so a size in points must be converted first.
    Status AddString(const wchar_t* Text, int Length, TGPFontFamily* Family, int Style, float EmSize,
                     const TGPRectF& LayoutRect, TGPStringFormat* Format);
    Status GetLastStatus();
    void* nativePath = nullptr;
    Status lastResult = Ok;

private:
    Status SetStatus(Status S);
};

class TGPRegion : public TGdiplusBase {
public:
    explicit TGPRegion(const TGPRectF& R);
    explicit TGPRegion(TGPGraphicsPath* Path);
    ~TGPRegion() override;
    Status Exclude(TGPGraphicsPath* Path);
    Status Union(TGPRegion* Region);
    Status GetLastStatus();
    void* nativeRegion = nullptr;
    Status lastResult = Ok;

private:
    Status SetStatus(Status S);
};

class TGPGraphics : public TGdiplusBase {
public:
    // The caller keeps the device context and must free this object before releasing it.
    explicit TGPGraphics(HDC DC);
    explicit TGPGraphics(TGPImage* Image);
    ~TGPGraphics() override;
    static TGPGraphics* FromImage(TGPImage* Image);

    void Flush(FlushIntention Intention = FlushIntentionFlush);
    // Replaces pixels instead of blending, so Clear(0) makes an ARGB bitmap fully transparent.
    Status Clear(ARGB Color);
    Status SetTransform(TGPMatrix* Matrix);
    Status ResetTransform();
    // Until ReleaseHDC is called, drawing through this object fails with ObjectBusy, so keep the
    // pair close together.
    HDC GetHDC();
    void ReleaseHDC(HDC DC);
    Status SetCompositingQuality(CompositingQuality Quality);
    CompositingQuality GetCompositingQuality();
    Status SetTextRenderingHint(TextRenderingHint Hint);
    TextRenderingHint GetTextRenderingHint();
    Status SetSmoothingMode(SmoothingMode Mode);
    SmoothingMode GetSmoothingMode();

    Status DrawPath(TGPPen* Pen, TGPGraphicsPath* Path);
    Status FillPath(TGPBrush* Brush, TGPGraphicsPath* Path);
    Status FillRectangle(TGPBrush* Brush, const TGPRectF& R);
    Status FillRectangle(TGPBrush* Brush, float X, float Y, float W, float H);
    Status DrawRectangle(TGPPen* Pen, const TGPRectF& R);
    // A one-pixel pen also covers the line at X + W, unlike FillRectangle. To frame an area 10
    // pixels wide, pass 9.
    Status DrawRectangle(TGPPen* Pen, float X, float Y, float W, float H);
    Status DrawLine(TGPPen* Pen, float X1, float Y1, float X2, float Y2);
    Status DrawArc(TGPPen* Pen, const TGPRectF& R, float StartAngle, float SweepAngle);
    Status DrawArc(TGPPen* Pen, float X, float Y, float W, float H, float StartAngle, float SweepAngle);
    Status DrawEllipse(TGPPen* Pen, const TGPRectF& R);
    Status DrawEllipse(TGPPen* Pen, float X, float Y, float W, float H);
    Status DrawEllipse(TGPPen* Pen, const TGPRect& R);
    // Arguments must be all int or all float; a mixture such as 0 and 1.5f matches neither
    // overload better and does not compile.
    Status DrawEllipse(TGPPen* Pen, int X, int Y, int W, int H);
    Status FillEllipse(TGPBrush* Brush, const TGPRectF& R);
    Status FillEllipse(TGPBrush* Brush, float X, float Y, float W, float H);
    Status FillEllipse(TGPBrush* Brush, const TGPRect& R);
    Status FillEllipse(TGPBrush* Brush, int X, int Y, int W, int H);
    Status FillPolygon(TGPBrush* Brush, const TGPPointF* Points, int Count,
                       FillMode Mode = FillModeAlternate);
    Status FillPolygon(TGPBrush* Brush, const TGPPoint* Points, int Count, FillMode Mode = FillModeAlternate);
    Status DrawImage(TGPImage* Image, float X, float Y, float W, float H);
    Status DrawImage(TGPImage* Image, const TGPRectF& R);
    // Draws at the image's physical size: 16 pixels stored at 120 DPI cover 16 * 96 / 120 = 12.8
    // on a 96 DPI surface. Use DrawImageRect for an exact size.
    Status DrawImage(TGPImage* Image, int X, int Y);
    Status DrawImage(TGPImage* Image, const TGPRectF& Dest, float SrcX, float SrcY, float SrcW, float SrcH,
                     Unit_ SrcUnit, TGPImageAttributes* Attributes = nullptr, ImageAbort Callback = nullptr,
                     void* CallbackData = nullptr);
    Status DrawImageRect(TGPImage* Image, int X, int Y, int W, int H);
    Status DrawImageRect(TGPImage* Image, const TGPRectF& R);
    Status ExcludeClip(const TGPRectF& R);
    Status ExcludeClip(TGPRegion* Region);
    // The default mode discards the clip already set; use CombineModeIntersect to narrow it.
    Status SetClip(TGPRegion* Region, CombineMode Mode = CombineModeReplace);
    Status SetClip(TGPGraphicsPath* Path, CombineMode Mode = CombineModeReplace);
    // Removes clipping altogether and does not return to an earlier clip.
    Status ResetClip();

    // The length goes to GDI+ as given; -1 means "up to the terminating zero".
    Status DrawString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                      TGPStringFormat* Format, TGPBrush* Brush);
    Status DrawString(const wchar_t* Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                      TGPStringFormat* Format, TGPBrush* Brush);
    Status DrawString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                      TGPStringFormat* Format, TGPBrush* Brush);
    Status DrawString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                      TGPBrush* Brush);
    // The box includes some padding at the ends, so widths of adjoining pieces do not add up to
    // that of the whole string.
    Status MeasureString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                         TGPStringFormat* Format, TGPRectF& BoundingBox, int* CodepointsFitted = nullptr,
                         int* LinesFilled = nullptr);
    Status MeasureString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                         TGPStringFormat* Format, TGPRectF& BoundingBox);
    Status MeasureString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                         TGPRectF& BoundingBox);

    // A new GDI+ font for a framework font (falling back to "Arial" for unknown names); the caller frees it.
    TGPFont* MakeFont(TFont* Font);
    int TextWidth(const String& Text, TFont* Font);
    int TextHeight(const String& Text, TFont* Font);
    // Draws or measures a string in the manner of GDI's DrawText; returns the rectangle's height.
    int DrawText(const String& Text, int Length, TRect& R, TFont* Font, unsigned Format, TColor Background);

    Status GetLastStatus();
    void* nativeGraphics = nullptr;
    Status lastResult = Ok;

private:
    Status SetStatus(Status S);
};

// A framework colour as opaque ARGB (system colours resolved).
ARGB ColorToOpaqueARGB(TColor Color);

// Whether the layer's start-up at program start succeeded.
bool GdiplusStarted();
