/*
 * Wraps handles of the GDI+ flat interface in classes whose constructors create the native object
 * and whose destructors free it. A call casts the stored handle to its native type, and a status
 * other than Ok stays in the wrapper until GetLastStatus hands it out and resets it to Ok. GDI+
 * itself is started by a module-level object or, when a wrapper is allocated before that object
 * exists, by the base class's operator new; both share one token and one flag. The text methods of
 * TGPGraphics build on this: they turn a framework font into a temporary GDI+ font, measure with
 * it and then draw.
 */
#include "popup_menus/gdiplus/GdipObjects.h"

// The flat interface needs the property types that the lean Windows headers leave out.
#include <objidl.h>

#include <gdiplus.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace F = Gdiplus::DllExports;
namespace G = Gdiplus;

namespace {

// The start-up state is one set per program.
G::GdiplusStartupInput StartupInput;
// Receives the hook and unhook functions from GdiplusStartup; both the constructor and the
// destructor of TGdiplusLifetime read it.
G::GdiplusStartupOutput StartupOutput;
// The token and the flags below have constant initializers, so they are set before any module's
// start-up code runs. A value stored by an early operator new is therefore not overwritten when
// this module's own start-up code follows.
ULONG_PTR StartupToken = 0;
ULONG_PTR HookToken = 0;
bool Started = false;
bool HookInstalled = false;

// Prepares both start-up structures and must run before each GdiplusStartup call. The fields are
// set by hand because operator new can get here before StartupInput's own constructor has run.
// Clearing the two hook pointers lets later code tell by a null test whether GDI+ supplied them.
void FillStartupInput()
{
    // The version of the start-up structure, which GDI+ checks, not that of the library.
    StartupInput.GdiplusVersion = 1;
    StartupInput.DebugEventCallback = nullptr;
    // Without its background thread GDI+ hands out the notification hook functions in
    // StartupOutput, which TGdiplusLifetime then uses on older systems.
    StartupInput.SuppressBackgroundThread = TRUE;
    StartupInput.SuppressExternalCodecs = FALSE;
    StartupOutput.NotificationHook = nullptr;
    StartupOutput.NotificationUnhook = nullptr;
}

// Gives the major version of Windows, or 0 when it can't be read. A caller testing for "below 6"
// therefore treats an unknown system as an old one.
DWORD WindowsMajorVersion()
{
    OSVERSIONINFOW info{};
    // GetVersionExW refuses a structure whose size field is not set.
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&info))
        return 0;
#pragma GCC diagnostic pop
    return info.dwMajorVersion;
}

// Starts GDI+ before any form exists and stops it after everything else is gone. Older systems need the
// background-thread hook because the thread itself is suppressed.
struct TGdiplusLifetime {
    // Starts GDI+ unless operator new has done so already, in which case the shared token and flag
    // are left as they are. A failed start leaves Started false and installs no hook.
    TGdiplusLifetime()
    {
        // A wrapper made by an earlier module's start-up code may have started GDI+ already.
        if (Started)
            return;
        FillStartupInput();
        Status s = Status(G::GdiplusStartup(&StartupToken, &StartupInput, &StartupOutput));
        Started = s == Ok;
        // Major version 5, for instance, passes this test and installs the hook if GDI+ supplied
        // one; version 6 and later skip it. HookInstalled records success so that the destructor
        // removes only a hook that is in place.
        if (Started && WindowsMajorVersion() < 6 && StartupOutput.NotificationHook)
            HookInstalled = StartupOutput.NotificationHook(&HookToken) == G::Ok;
    }
    // Undoes the start in reverse order: the hook has to go while GDI+ is still running, and the
    // shutdown follows.
    ~TGdiplusLifetime()
    {
        if (HookInstalled && StartupOutput.NotificationUnhook)
            StartupOutput.NotificationUnhook(HookToken);
        // Tests the token and not the flag, so a start made by operator new is shut down here too.
        if (StartupToken)
            G::GdiplusShutdown(StartupToken);
        Started = false;
    }
} GdiplusLifetime;

// Names the native type behind an untyped handle. The cast is unchecked, so the caller must pick
// the type that matches the field; a null handle stays null.
template <class T> T* H(void* P)
{
    return static_cast<T*>(P);
}

G::GpGraphics* Gr(void* P)
{
    return H<G::GpGraphics>(P);
}

// Reads a handle field out of a wrapper that may be null, giving a null handle instead of
// dereferencing it. Optional arguments such as a string format or image attributes reach GDI+ as
// "none" this way. The field is passed as a member pointer, so one template serves the different
// wrapper classes.
template <class W> void* NativeOf(W* Wrapper, void* W::*Field)
{
    return Wrapper ? Wrapper->*Field : nullptr;
}

// Reinterprets the rectangle in place without converting it. This holds only while TGPRectF has
// the layout of the GDI+ type: four floats in the order X, Y, Width, Height.
const G::RectF* RF(const TGPRectF& R)
{
    return reinterpret_cast<const G::RectF*>(&R);
}

// GDI+ may read the text up to its terminating zero, so it always gets a zero-terminated copy.
std::vector<wchar_t> TextBuffer(const wchar_t* Text, size_t Length)
{
    // One more element than the text holds, filled with zeros, so the copy below can't touch the
    // terminator: a Length of 2 gives three elements, the last being zero. An empty text still
    // yields a valid one-element buffer.
    std::vector<wchar_t> buf(Length + 1, L'\0');
    // Text may be null when Length is 0, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (Length)
        std::memcpy(buf.data(), Text, Length * sizeof(wchar_t));
    return buf;
}

// Rounds by the current floating-point mode, which by default sends halves to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4. Code that lines up with these results must not use std::round,
// which gives 3 for 2.5.
int RoundHalfEven(double V)
{
    return int(std::nearbyint(V));
}

} // namespace

// Tells whether GDI+ was started by either route and has not been shut down by TGdiplusLifetime
// yet.
bool GdiplusStarted()
{
    return Started;
}

TGPRectF BuildRectF(float X, float Y, float Width, float Height)
{
    return TGPRectF{X, Y, Width, Height};
}

// Swaps the byte order: a TColor keeps red in its lowest byte, while ARGB keeps blue there. If
// ColorToRGB yields 0x112233, then r is 0x33, g is 0x22 and b is 0x11, and the result is
// 0xFF332211. The top byte is forced to 0xFF, so the colour is fully opaque.
ARGB ColorToOpaqueARGB(TColor Color)
{
    uint32_t rgb = uint32_t(ColorToRGB(Color));
    uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// ---------------------------------------------------------------------------------------------------------
// TGdiplusBase

void* TGdiplusBase::operator new(std::size_t Size)
{
    // Memory comes from the GDI+ allocator, so it has to go back through the operator delete
    // below. Wrappers declared as local variables, such as the brushes in DrawText, don't pass
    // through here.
    void* p = F::GdipAlloc(Size);
    if (!p) {
        // A wrapper made before the layer's own start-up ran: start GDI+ now and try once more.
        FillStartupInput();
        // Setting the flag makes the constructor of TGdiplusLifetime skip its own start, while the
        // token written here is the one its destructor shuts down.
        if (G::GdiplusStartup(&StartupToken, &StartupInput, &StartupOutput) == G::Ok)
            Started = true;
        p = F::GdipAlloc(Size);
    }
    // A second null means that GDI+ can't start or memory has run out; callers see the usual
    // exception and no null pointer.
    if (!p)
        throw std::bad_alloc();
    // The block is cleared before the constructor runs.
    std::memset(p, 0, Size);
    return p;
}

// Accepts null, as the language expects of operator delete, and returns the block to the allocator
// that operator new took it from.
void TGdiplusBase::operator delete(void* P)
{
    if (P)
        F::GdipFree(P);
}

// ---------------------------------------------------------------------------------------------------------
// Fonts and string formats

TGPFontFamily::TGPFontFamily(const wchar_t* Name, TGPFontCollection* Collection)
{
    G::GpFontFamily* f = nullptr;
    // A null Collection becomes a null handle, which makes GDI+ look among the installed fonts. An
    // unknown name shows up only in lastResult, where MakeFont looks for it to choose a
    // substitute.
    lastResult = Status(F::GdipCreateFontFamilyFromName(
        Name, H<G::GpFontCollection>(NativeOf(Collection, &TGPFontCollection::nativeFontCollection)), &f));
    nativeFamily = f;
}

// Takes over an existing handle together with the status of the call that made it. The destructor
// will delete the handle, so no one else may.
TGPFontFamily::TGPFontFamily(void* Handle, Status AStatus) : nativeFamily(Handle), lastResult(AStatus) {}

TGPFontFamily::~TGPFontFamily()
{
    F::GdipDeleteFontFamily(H<G::GpFontFamily>(nativeFamily));
}

// Reading the status also clears it, so a second call in a row returns Ok. The value is copied
// first because the reset would otherwise destroy it.
Status TGPFontFamily::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

// The family is only read here and stays with the caller; a null Family is passed on as a null
// handle. EmSize is expressed in AUnit, so the same number gives different sizes for points and
// pixels.
TGPFont::TGPFont(TGPFontFamily* Family, float EmSize, FontStyle Style, Unit_ AUnit)
{
    G::GpFont* f = nullptr;
    lastResult = Status(F::GdipCreateFont(H<G::GpFontFamily>(NativeOf(Family, &TGPFontFamily::nativeFamily)),
                                          EmSize, Style, G::Unit(AUnit), &f));
    nativeFont = f;
}

TGPFont::TGPFont(void* Handle, Status AStatus) : nativeFont(Handle), lastResult(AStatus) {}

TGPFont::~TGPFont()
{
    F::GdipDeleteFont(H<G::GpFont>(nativeFont));
}

Status TGPFont::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

TGPStringFormat::TGPStringFormat(StringFormatFlags FormatFlags, LANGID Language)
{
    G::GpStringFormat* f = nullptr;
    lastError = Status(F::GdipCreateStringFormat(FormatFlags, Language, &f));
    nativeFormat = f;
}

// Clones the other format's native object, so later changes to one don't show in the other, and
// each wrapper deletes its own handle.
TGPStringFormat::TGPStringFormat(TGPStringFormat* Format)
{
    G::GpStringFormat* f = nullptr;
    lastError = Status(
        F::GdipCloneStringFormat(H<G::GpStringFormat>(NativeOf(Format, &TGPStringFormat::nativeFormat)), &f));
    nativeFormat = f;
}

TGPStringFormat::TGPStringFormat(void* Handle, Status AStatus) : nativeFormat(Handle), lastError(AStatus) {}

TGPStringFormat::~TGPStringFormat()
{
    F::GdipDeleteStringFormat(H<G::GpStringFormat>(nativeFormat));
}

// Records failures only: a later success does not hide an earlier error, which stays until
// GetLastStatus collects it. The status of the current call is returned unchanged, so a caller can
// check either this one call or a whole series at the end.
Status TGPStringFormat::SetStatus(Status S)
{
    if (S != Ok)
        lastError = S;
    return S;
}

// Shorthand for this object's handle in the methods that follow; it is undefined again after the
// last of them.
#define ZV_FMT H<G::GpStringFormat>(nativeFormat)

Status TGPStringFormat::SetAlignment(StringAlignment Align)
{
    return SetStatus(Status(F::GdipSetStringFormatAlign(ZV_FMT, G::StringAlignment(Align))));
}

// The getters of this class preset a value and record the status. When the call fails, the caller
// gets that preset, here the near alignment, and can tell it from a real answer only through
// GetLastStatus.
StringAlignment TGPStringFormat::GetAlignment()
{
    G::StringAlignment v = G::StringAlignmentNear;
    SetStatus(Status(F::GdipGetStringFormatAlign(ZV_FMT, &v)));
    return StringAlignment(v);
}

Status TGPStringFormat::SetLineAlignment(StringAlignment Align)
{
    return SetStatus(Status(F::GdipSetStringFormatLineAlign(ZV_FMT, G::StringAlignment(Align))));
}

StringAlignment TGPStringFormat::GetLineAlignment()
{
    G::StringAlignment v = G::StringAlignmentNear;
    SetStatus(Status(F::GdipGetStringFormatLineAlign(ZV_FMT, &v)));
    return StringAlignment(v);
}

Status TGPStringFormat::SetFormatFlags(StringFormatFlags Flags)
{
    return SetStatus(Status(F::GdipSetStringFormatFlags(ZV_FMT, Flags)));
}

StringFormatFlags TGPStringFormat::GetFormatFlags()
{
    INT v = 0;
    SetStatus(Status(F::GdipGetStringFormatFlags(ZV_FMT, &v)));
    return v;
}

Status TGPStringFormat::SetTrimming(StringTrimming Trimming)
{
    return SetStatus(Status(F::GdipSetStringFormatTrimming(ZV_FMT, G::StringTrimming(Trimming))));
}

StringTrimming TGPStringFormat::GetTrimming()
{
    G::StringTrimming v = G::StringTrimmingNone;
    SetStatus(Status(F::GdipGetStringFormatTrimming(ZV_FMT, &v)));
    return StringTrimming(v);
}

// The native call takes the prefix as a plain integer and not as an enumeration, hence the
// different cast.
Status TGPStringFormat::SetHotkeyPrefix(HotkeyPrefix Prefix)
{
    return SetStatus(Status(F::GdipSetStringFormatHotkeyPrefix(ZV_FMT, INT(Prefix))));
}

HotkeyPrefix TGPStringFormat::GetHotkeyPrefix()
{
    INT v = 0;
    SetStatus(Status(F::GdipGetStringFormatHotkeyPrefix(ZV_FMT, &v)));
    return HotkeyPrefix(v);
}

#undef ZV_FMT

Status TGPStringFormat::GetLastStatus()
{
    Status s = lastError;
    lastError = Ok;
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// Brushes

TGPBrush::TGPBrush() : lastResult(NotImplemented) {}

TGPBrush::TGPBrush(void* Handle, Status AStatus) : nativeBrush(Handle), lastResult(AStatus) {}

TGPBrush::~TGPBrush()
{
    F::GdipDeleteBrush(H<G::GpBrush>(nativeBrush));
}

// Keeps the first-class rule of these wrappers: Ok leaves a stored error in place, and the
// argument is handed back either way.
Status TGPBrush::SetStatus(Status S)
{
    if (S != Ok)
        lastResult = S;
    return S;
}

Status TGPBrush::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

// The Empty tag selects another base constructor than the default one, which would record
// NotImplemented. Native creation then happens here, and its outcome becomes the status.
TGPSolidBrush::TGPSolidBrush(ARGB Color) : TGPBrush(Empty{})
{
    G::GpSolidFill* b = nullptr;
    lastResult = Status(F::GdipCreateSolidFill(Color, &b));
    nativeBrush = b;
}

// Makes a wrapper without creating a native brush; TGPPen::GetBrush puts the handle in afterwards.
TGPSolidBrush::TGPSolidBrush() : TGPBrush(Empty{}) {}

TGPHatchBrush::TGPHatchBrush(HatchStyle Style, ARGB ForeColor, ARGB BackColor) : TGPBrush(Empty{})
{
    G::GpHatch* b = nullptr;
    lastResult = Status(F::GdipCreateHatchBrush(G::HatchStyle(Style), ForeColor, BackColor, &b));
    nativeBrush = b;
}

TGPHatchBrush::TGPHatchBrush() : TGPBrush(Empty{}) {}

// Zero is a hatch style in its own right, so a failed call looks like a valid answer unless the
// status is read.
HatchStyle TGPHatchBrush::GetHatchStyle()
{
    G::HatchStyle v = G::HatchStyle(0);
    SetStatus(Status(F::GdipGetHatchStyle(H<G::GpHatch>(nativeBrush), &v)));
    return HatchStyle(v);
}

// GDI+ writes straight into the caller's variable. The cast is needed because the two ARGB types
// may be distinct integer types, and it relies on both being 32 bits wide.
Status TGPHatchBrush::GetForegroundColor(ARGB& Color)
{
    return SetStatus(Status(
        F::GdipGetHatchForegroundColor(H<G::GpHatch>(nativeBrush), reinterpret_cast<G::ARGB*>(&Color))));
}

Status TGPHatchBrush::GetBackgroundColor(ARGB& Color)
{
    return SetStatus(Status(
        F::GdipGetHatchBackgroundColor(H<G::GpHatch>(nativeBrush), reinterpret_cast<G::ARGB*>(&Color))));
}

// Lets a null image through as a null handle. Unlike the texture shorthand below, this one stays
// defined, because the DrawImage methods of TGPGraphics use it too.
#define ZV_IMG(i) H<G::GpImage>(NativeOf(i, &TGPImage::nativeImage))
#define ZV_TEX H<G::GpTexture>(nativeBrush)

TGPTextureBrush::TGPTextureBrush(TGPImage* Image, WrapMode Mode) : TGPBrush(Empty{})
{
    G::GpTexture* b = nullptr;
    lastResult = Status(F::GdipCreateTexture(ZV_IMG(Image), G::WrapMode(Mode), &b));
    nativeBrush = b;
}

TGPTextureBrush::TGPTextureBrush(TGPImage* Image, WrapMode Mode, const TGPRectF& R)
    : TGPTextureBrush(Image, Mode, R.X, R.Y, R.Width, R.Height)
{
}

// The height is called H_ here and in later methods because a parameter named H would hide the H
// cast template, which the shorthand macros expand to.
TGPTextureBrush::TGPTextureBrush(TGPImage* Image, WrapMode Mode, float X, float Y, float W, float H_)
    : TGPBrush(Empty{})
{
    G::GpTexture* b = nullptr;
    lastResult = Status(F::GdipCreateTexture2(ZV_IMG(Image), G::WrapMode(Mode), X, Y, W, H_, &b));
    nativeBrush = b;
}

// The int casts steer the call to the integer overload; with float arguments it would land in the
// one above.
TGPTextureBrush::TGPTextureBrush(TGPImage* Image, WrapMode Mode, const TGPRect& R)
    : TGPTextureBrush(Image, Mode, int(R.X), int(R.Y), int(R.Width), int(R.Height))
{
}

TGPTextureBrush::TGPTextureBrush(TGPImage* Image, WrapMode Mode, int X, int Y, int W, int H_)
    : TGPBrush(Empty{})
{
    G::GpTexture* b = nullptr;
    lastResult = Status(F::GdipCreateTexture2I(ZV_IMG(Image), G::WrapMode(Mode), X, Y, W, H_, &b));
    nativeBrush = b;
}

// Takes no wrap mode, unlike the other rectangle constructors. Attributes may be null, which
// passes no colour adjustment to GDI+.
TGPTextureBrush::TGPTextureBrush(TGPImage* Image, const TGPRectF& R, TGPImageAttributes* Attributes)
    : TGPBrush(Empty{})
{
    G::GpTexture* b = nullptr;
    lastResult = Status(F::GdipCreateTextureIA(
        ZV_IMG(Image), H<G::GpImageAttributes>(NativeOf(Attributes, &TGPImageAttributes::nativeImageAttr)),
        R.X, R.Y, R.Width, R.Height, &b));
    nativeBrush = b;
}

TGPTextureBrush::TGPTextureBrush(TGPImage* Image, const TGPRect& R, TGPImageAttributes* Attributes)
    : TGPBrush(Empty{})
{
    G::GpTexture* b = nullptr;
    lastResult = Status(F::GdipCreateTextureIAI(
        ZV_IMG(Image), H<G::GpImageAttributes>(NativeOf(Attributes, &TGPImageAttributes::nativeImageAttr)),
        R.X, R.Y, R.Width, R.Height, &b));
    nativeBrush = b;
}

TGPTextureBrush::TGPTextureBrush() : TGPBrush(Empty{}) {}

Status TGPTextureBrush::ResetTransform()
{
    return SetStatus(Status(F::GdipResetTextureTransform(ZV_TEX)));
}

// Order decides whether the shift takes effect before or after the transform the brush already
// has; the scale and rotate methods below work the same way.
Status TGPTextureBrush::TranslateTransform(float DX, float DY, MatrixOrder Order)
{
    return SetStatus(Status(F::GdipTranslateTextureTransform(ZV_TEX, DX, DY, G::MatrixOrder(Order))));
}

Status TGPTextureBrush::ScaleTransform(float SX, float SY, MatrixOrder Order)
{
    return SetStatus(Status(F::GdipScaleTextureTransform(ZV_TEX, SX, SY, G::MatrixOrder(Order))));
}

Status TGPTextureBrush::RotateTransform(float Angle, MatrixOrder Order)
{
    return SetStatus(Status(F::GdipRotateTextureTransform(ZV_TEX, Angle, G::MatrixOrder(Order))));
}

Status TGPTextureBrush::SetWrapMode(WrapMode Mode)
{
    return SetStatus(Status(F::GdipSetTextureWrapMode(ZV_TEX, G::WrapMode(Mode))));
}

WrapMode TGPTextureBrush::GetWrapMode()
{
    G::WrapMode v = G::WrapModeTile;
    SetStatus(Status(F::GdipGetTextureWrapMode(ZV_TEX, &v)));
    return WrapMode(v);
}

// Returns a new wrapper that the caller must delete, even when the native call fails; the wrapper
// then holds a null handle. It receives the brush's stored status, so its GetLastStatus has to be
// checked before the image is used.
TGPImage* TGPTextureBrush::GetImage()
{
    G::GpImage* img = nullptr;
    SetStatus(Status(F::GdipGetTextureImage(ZV_TEX, &img)));
    return new TGPImage(img, lastResult);
}

#undef ZV_TEX

// The colours run from C1 at P1 to C2 at P2, and the line between the points sets both direction
// and length. Beyond that length the pattern repeats, as all the constructors of this class that
// create a brush pass the tile mode.
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPPointF& P1, const TGPPointF& P2, ARGB C1, ARGB C2)
    : TGPBrush(Empty{})
{
    G::GpLineGradient* b = nullptr;
    lastResult =
        Status(F::GdipCreateLineBrush(reinterpret_cast<const G::PointF*>(&P1),
                                      reinterpret_cast<const G::PointF*>(&P2), C1, C2, G::WrapModeTile, &b));
    nativeBrush = b;
}

TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPPoint& P1, const TGPPoint& P2, ARGB C1, ARGB C2)
    : TGPBrush(Empty{})
{
    G::GpLineGradient* b = nullptr;
    lastResult =
        Status(F::GdipCreateLineBrushI(reinterpret_cast<const G::Point*>(&P1),
                                       reinterpret_cast<const G::Point*>(&P2), C1, C2, G::WrapModeTile, &b));
    nativeBrush = b;
}

// The rectangle gives the extent of one run of the gradient and Mode its direction, so an area
// larger than R shows the run repeated.
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRectF& R, ARGB C1, ARGB C2, LinearGradientMode Mode)
    : TGPBrush(Empty{})
{
    G::GpLineGradient* b = nullptr;
    lastResult = Status(
        F::GdipCreateLineBrushFromRect(RF(R), C1, C2, G::LinearGradientMode(Mode), G::WrapModeTile, &b));
    nativeBrush = b;
}

TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRect& R, ARGB C1, ARGB C2, LinearGradientMode Mode)
    : TGPBrush(Empty{})
{
    G::GpLineGradient* b = nullptr;
    lastResult = Status(F::GdipCreateLineBrushFromRectI(reinterpret_cast<const G::Rect*>(&R), C1, C2,
                                                        G::LinearGradientMode(Mode), G::WrapModeTile, &b));
    nativeBrush = b;
}

// Like the Mode variant, but with a free direction given in degrees.
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRectF& R, ARGB C1, ARGB C2, float Angle,
                                               bool Scalable)
    : TGPBrush(Empty{})
{
    G::GpLineGradient* b = nullptr;
    lastResult =
        Status(F::GdipCreateLineBrushFromRectWithAngle(RF(R), C1, C2, Angle, Scalable, G::WrapModeTile, &b));
    nativeBrush = b;
}

TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRect& R, ARGB C1, ARGB C2, float Angle, bool Scalable)
    : TGPBrush(Empty{})
{
    G::GpLineGradient* b = nullptr;
    lastResult = Status(F::GdipCreateLineBrushFromRectWithAngleI(reinterpret_cast<const G::Rect*>(&R), C1, C2,
                                                                 Angle, Scalable, G::WrapModeTile, &b));
    nativeBrush = b;
}

// Goes through the default base constructor, so the status starts as NotImplemented, unlike the
// empty solid, hatch and texture brushes.
TGPLinearGradientBrush::TGPLinearGradientBrush() : TGPBrush() {}

Status TGPLinearGradientBrush::SetGammaCorrection(bool UseGamma)
{
    return SetStatus(Status(F::GdipSetLineGammaCorrection(H<G::GpLineGradient>(nativeBrush), UseGamma)));
}

// Replaces the two end colours by a series. Colors and Positions run in parallel with Count
// entries each, and GDI+ expects the positions to rise from 0 to 1: three colours at 0, 0.3 and 1
// put the middle one at 30 percent of the run.
Status TGPLinearGradientBrush::SetInterpolationColors(const ARGB* Colors, const float* Positions, int Count)
{
    // A missing colour array or an empty series is refused here and recorded as InvalidParameter
    // without calling GDI+.
    if (Count <= 0 || !Colors)
        return SetStatus(InvalidParameter);
    return SetStatus(Status(F::GdipSetLinePresetBlend(
        H<G::GpLineGradient>(nativeBrush), reinterpret_cast<const G::ARGB*>(Colors), Positions, Count)));
}

// ---------------------------------------------------------------------------------------------------------
// TGPPen

TGPPen::TGPPen(ARGB Color, float Width)
{
    G::GpPen* p = nullptr;
    // World units make the width follow the transform of the graphics: a width of 1 is drawn 2
    // units wide under a scale of 2.
    lastResult = Status(F::GdipCreatePen1(Color, Width, G::UnitWorld, &p));
    nativePen = p;
}

TGPPen::TGPPen(TGPBrush* Brush, float Width)
{
    G::GpPen* p = nullptr;
    lastResult = Status(
        F::GdipCreatePen2(H<G::GpBrush>(NativeOf(Brush, &TGPBrush::nativeBrush)), Width, G::UnitWorld, &p));
    nativePen = p;
}

TGPPen::~TGPPen()
{
    F::GdipDeletePen(H<G::GpPen>(nativePen));
}

Status TGPPen::SetStatus(Status S)
{
    if (S != Ok)
        lastResult = S;
    return S;
}

Status TGPPen::SetBrush(TGPBrush* Brush)
{
    return SetStatus(Status(F::GdipSetPenBrushFill(H<G::GpPen>(nativePen),
                                                   H<G::GpBrush>(NativeOf(Brush, &TGPBrush::nativeBrush)))));
}

// Returns a new wrapper for the pen's brush, which the caller must delete. The wrapper class is
// chosen first from the pen type, then the native handle is fetched and stored in it, so that
// hatch or texture methods match the handle they work on.
TGPBrush* TGPPen::GetBrush()
{
    TGPBrush* brush = nullptr;
    switch (GetPenType()) {
    case PenTypeSolidColor:
        brush = new TGPSolidBrush();
        break;
    case PenTypeHatchFill:
        brush = new TGPHatchBrush();
        break;
    case PenTypeTextureFill:
        brush = new TGPTextureBrush();
        break;
    // No wrapper class for path gradients is used here; the plain brush holds the handle, and its
    // status reads NotImplemented until it is collected once.
    case PenTypePathGradient:
        brush = new TGPBrush();
        break;
    case PenTypeLinearGradient:
        brush = new TGPLinearGradientBrush();
        break;
    // Also reached when the type can't be read, because GetPenType presets the unknown type.
    default:
        return nullptr;
    }
    G::GpBrush* b = nullptr;
    // A failure is recorded on the pen and not on the returned brush, which then holds a null
    // handle.
    SetStatus(Status(F::GdipGetPenBrushFill(H<G::GpPen>(nativePen), &b)));
    brush->nativeBrush = b;
    return brush;
}

DashStyle TGPPen::GetDashStyle()
{
    G::DashStyle v = G::DashStyleSolid;
    SetStatus(Status(F::GdipGetPenDashStyle(H<G::GpPen>(nativePen), &v)));
    return DashStyle(v);
}

Status TGPPen::SetDashStyle(DashStyle Style)
{
    return SetStatus(Status(F::GdipSetPenDashStyle(H<G::GpPen>(nativePen), G::DashStyle(Style))));
}

Status TGPPen::SetEndCap(LineCap Cap)
{
    return SetStatus(Status(F::GdipSetPenEndCap(H<G::GpPen>(nativePen), G::LineCap(Cap))));
}

PenType TGPPen::GetPenType()
{
    G::PenType v = G::PenTypeUnknown;
    SetStatus(Status(F::GdipGetPenFillType(H<G::GpPen>(nativePen), &v)));
    return PenType(v);
}

Status TGPPen::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// TGPMatrix

#define ZV_MX H<G::GpMatrix>(nativeMatrix)

// A new matrix starts as the identity.
TGPMatrix::TGPMatrix()
{
    G::GpMatrix* m = nullptr;
    lastResult = Status(F::GdipCreateMatrix(&m));
    nativeMatrix = m;
}

// Takes ownership of the handle and assumes it came from a successful call, as in Clone.
TGPMatrix::TGPMatrix(void* Handle) : nativeMatrix(Handle), lastResult(Ok) {}

// A point maps to x' = x*M11 + y*M21 + DX and y' = x*M12 + y*M22 + DY. With 2, 0, 0, 3, 5, 7 the
// point (1, 1) becomes (7, 10).
TGPMatrix::TGPMatrix(float M11, float M12, float M21, float M22, float DX, float DY)
{
    G::GpMatrix* m = nullptr;
    lastResult = Status(F::GdipCreateMatrix2(M11, M12, M21, M22, DX, DY, &m));
    nativeMatrix = m;
}

// Builds the transform that maps R onto a parallelogram. DstPlg must point to three corners: upper
// left, upper right and lower left; the fourth follows from them.
TGPMatrix::TGPMatrix(const TGPRectF& R, const TGPPointF* DstPlg)
{
    G::GpMatrix* m = nullptr;
    lastResult = Status(F::GdipCreateMatrix3(RF(R), reinterpret_cast<const G::PointF*>(DstPlg), &m));
    nativeMatrix = m;
}

TGPMatrix::TGPMatrix(const TGPRect& R, const TGPPoint* DstPlg)
{
    G::GpMatrix* m = nullptr;
    lastResult = Status(F::GdipCreateMatrix3I(reinterpret_cast<const G::Rect*>(&R),
                                              reinterpret_cast<const G::Point*>(DstPlg), &m));
    nativeMatrix = m;
}

TGPMatrix::~TGPMatrix()
{
    F::GdipDeleteMatrix(ZV_MX);
}

Status TGPMatrix::SetStatus(Status S)
{
    if (S != Ok)
        lastResult = S;
    return S;
}

// Gives the caller a matrix of its own to delete. Failure yields null, in contrast to the Clone of
// TGPImageAttributes, which returns a wrapper carrying the failed status.
TGPMatrix* TGPMatrix::Clone()
{
    G::GpMatrix* m = nullptr;
    SetStatus(Status(F::GdipCloneMatrix(ZV_MX, &m)));
    if (lastResult != Ok)
        return nullptr;
    return new TGPMatrix(static_cast<void*>(m));
}

// M must have room for six floats, in the order M11, M12, M21, M22, DX, DY.
Status TGPMatrix::GetElements(float* M)
{
    return SetStatus(Status(F::GdipGetMatrixElements(ZV_MX, M)));
}

Status TGPMatrix::SetElements(float M11, float M12, float M21, float M22, float DX, float DY)
{
    return SetStatus(Status(F::GdipSetMatrixElements(ZV_MX, M11, M12, M21, M22, DX, DY)));
}

// Reads the fifth element, the horizontal shift. After Translate(5, 7) on an identity matrix this
// gives 5 and OffsetY gives 7. A failed read gives 0, which is also a valid shift, so only the
// status tells them apart.
float TGPMatrix::OffsetX()
{
    float e[6] = {};
    return GetElements(e) == Ok ? e[4] : 0.0f;
}

float TGPMatrix::OffsetY()
{
    float e[6] = {};
    return GetElements(e) == Ok ? e[5] : 0.0f;
}

// Writes the identity elements into the existing native object, so the handle stays the same.
Status TGPMatrix::Reset()
{
    return SetElements(1, 0, 0, 1, 0, 0);
}

// Order says on which side Matrix is multiplied: prepended, it acts on a point before the present
// transform, and appended, after it.
Status TGPMatrix::Multiply(TGPMatrix* Matrix, MatrixOrder Order)
{
    return SetStatus(Status(F::GdipMultiplyMatrix(
        ZV_MX, H<G::GpMatrix>(NativeOf(Matrix, &TGPMatrix::nativeMatrix)), G::MatrixOrder(Order))));
}

Status TGPMatrix::Translate(float OffX, float OffY, MatrixOrder Order)
{
    return SetStatus(Status(F::GdipTranslateMatrix(ZV_MX, OffX, OffY, G::MatrixOrder(Order))));
}

Status TGPMatrix::Scale(float SX, float SY, MatrixOrder Order)
{
    return SetStatus(Status(F::GdipScaleMatrix(ZV_MX, SX, SY, G::MatrixOrder(Order))));
}

Status TGPMatrix::Rotate(float Angle, MatrixOrder Order)
{
    return SetStatus(Status(F::GdipRotateMatrix(ZV_MX, Angle, G::MatrixOrder(Order))));
}

// Composes a rotation about Center from three steps: shift the centre to the origin, rotate, shift
// back. For 90 degrees about (10, 0), the point (11, 0) goes to (1, 0), then (0, 1), then (10, 1),
// while the centre stays put. Only the last step's status is returned; a failure of the earlier
// ones remains in lastResult.
Status TGPMatrix::RotateAt(float Angle, const TGPPointF& Center, MatrixOrder Order)
{
    // With prepending, the step added last acts on a point first, so the calls run in reverse: the
    // shift back comes first and the shift to the origin last. In the other order the rotation
    // would be about the mirrored centre.
    if (Order == MatrixOrderPrepend) {
        Translate(Center.X, Center.Y, Order);
        Rotate(Angle, Order);
        return Translate(-Center.X, -Center.Y, Order);
    }
    Translate(-Center.X, -Center.Y, Order);
    Rotate(Angle, Order);
    return Translate(Center.X, Center.Y, Order);
}

Status TGPMatrix::Shear(float SX, float SY, MatrixOrder Order)
{
    return SetStatus(Status(F::GdipShearMatrix(ZV_MX, SX, SY, G::MatrixOrder(Order))));
}

Status TGPMatrix::Invert()
{
    return SetStatus(Status(F::GdipInvertMatrix(ZV_MX)));
}

// Overwrites the Count points in the caller's array with their transformed values.
Status TGPMatrix::TransformPoints(TGPPointF* Points, int Count)
{
    return SetStatus(
        Status(F::GdipTransformMatrixPoints(ZV_MX, reinterpret_cast<G::PointF*>(Points), Count)));
}

Status TGPMatrix::TransformPoints(TGPPoint* Points, int Count)
{
    return SetStatus(
        Status(F::GdipTransformMatrixPointsI(ZV_MX, reinterpret_cast<G::Point*>(Points), Count)));
}

// Applies the matrix without its shift, as suits directions and distances. Under a pure shift by
// (5, 7), TransformPoints turns (1, 1) into (6, 8), while this leaves it at (1, 1).
Status TGPMatrix::TransformVectors(TGPPointF* Points, int Count)
{
    return SetStatus(
        Status(F::GdipVectorTransformMatrixPoints(ZV_MX, reinterpret_cast<G::PointF*>(Points), Count)));
}

Status TGPMatrix::TransformVectors(TGPPoint* Points, int Count)
{
    return SetStatus(
        Status(F::GdipVectorTransformMatrixPointsI(ZV_MX, reinterpret_cast<G::Point*>(Points), Count)));
}

// False means either that the matrix has no inverse or that the query failed; the stored status
// separates the two.
bool TGPMatrix::IsInvertible()
{
    BOOL v = FALSE;
    return SetStatus(Status(F::GdipIsMatrixInvertible(ZV_MX, &v))) == Ok && v;
}

bool TGPMatrix::IsIdentity()
{
    BOOL v = FALSE;
    return SetStatus(Status(F::GdipIsMatrixIdentity(ZV_MX, &v))) == Ok && v;
}

Status TGPMatrix::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

#undef ZV_MX

// ---------------------------------------------------------------------------------------------------------
// TGPImage

#define ZV_SELF H<G::GpImage>(nativeImage)

// The flag selects the native loader that applies the colour profile embedded in the image. GDI+
// keeps the file locked until the image is disposed of, so it can't be overwritten while this
// wrapper lives.
TGPImage::TGPImage(const wchar_t* FileName, bool UseEmbeddedColorManagement)
{
    G::GpImage* img = nullptr;
    lastResult = Status(UseEmbeddedColorManagement ? F::GdipLoadImageFromFileICM(FileName, &img)
                                                   : F::GdipLoadImageFromFile(FileName, &img));
    nativeImage = img;
}

// GDI+ goes on reading from the stream after loading, so the stream has to stay usable for as long
// as the image exists.
TGPImage::TGPImage(IStream* Stream, bool UseEmbeddedColorManagement)
{
    G::GpImage* img = nullptr;
    lastResult = Status(UseEmbeddedColorManagement ? F::GdipLoadImageFromStreamICM(Stream, &img)
                                                   : F::GdipLoadImageFromStream(Stream, &img));
    nativeImage = img;
}

TGPImage::TGPImage(void* Handle, Status AStatus) : nativeImage(Handle), lastResult(AStatus) {}

TGPImage::~TGPImage()
{
    F::GdipDisposeImage(ZV_SELF);
}

Status TGPImage::SetStatus(Status S)
{
    if (S != Ok)
        lastResult = S;
    return S;
}

// ClsidEncoder names the encoder that writes the file, so it, and not the extension of FileName,
// decides the format. Params is passed by reinterpretation, which relies on both parameter
// structures sharing one layout, and may be null.
Status TGPImage::Save(const wchar_t* FileName, const GUID& ClsidEncoder, const EncoderParameters* Params)
{
    return SetStatus(Status(F::GdipSaveImageToFile(ZV_SELF, FileName, &ClsidEncoder,
                                                   reinterpret_cast<const G::EncoderParameters*>(Params))));
}

Status TGPImage::Save(IStream* Stream, const GUID& ClsidEncoder, const EncoderParameters* Params)
{
    return SetStatus(Status(F::GdipSaveImageToStream(ZV_SELF, Stream, &ClsidEncoder,
                                                     reinterpret_cast<const G::EncoderParameters*>(Params))));
}

// Adds a further frame to the file or stream opened by an earlier Save whose parameters asked for
// multiple frames.
Status TGPImage::SaveAdd(TGPImage* NewImage, const EncoderParameters* Params)
{
    // Checked here because the handle is read from NewImage directly and not through NativeOf.
    if (!NewImage)
        return SetStatus(InvalidParameter);
    return SetStatus(Status(F::GdipSaveAddImage(ZV_SELF, H<G::GpImage>(NewImage->nativeImage),
                                                reinterpret_cast<const G::EncoderParameters*>(Params))));
}

// Works out the format from the raw-format identifier in two steps: first whether it belongs to
// the known family, then which member it is. A failed query, a foreign identifier and an unlisted
// member all come out as ifUndefined.
TGPImageFormat TGPImage::GetFormat()
{
    // The published raw-format identifiers share all but their first field.
    static const GUID base = {0xb96b3ca9, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    // Keyed by the first field of the identifier. The first field of the base above is itself not
    // listed, so an image that reports exactly the base comes out as ifUndefined.
    static const std::pair<unsigned long, TGPImageFormat> known[] = {
        {0xb96b3caa, ifMemoryBMP}, {0xb96b3cab, ifBMP},  {0xb96b3cac, ifEMF}, {0xb96b3cad, ifWMF},
        {0xb96b3cae, ifJPEG},      {0xb96b3caf, ifPNG},  {0xb96b3cb0, ifGIF}, {0xb96b3cb1, ifTIFF},
        {0xb96b3cb2, ifEXIF},      {0xb96b3cb5, ifIcon},
    };
    GUID raw{};
    if (SetStatus(Status(F::GdipGetImageRawFormat(ZV_SELF, &raw))) != Ok)
        return ifUndefined;
    // Overwriting the first field of a copy with that of the base makes the comparison cover just
    // the remaining fields. A raw identifier starting with 0xb96b3caf then equals the base, and
    // the loop finds ifPNG by the untouched first field.
    GUID probe = raw;
    probe.Data1 = base.Data1;
    if (std::memcmp(&probe, &base, sizeof(GUID)) != 0)
        return ifUndefined;
    for (auto& [data1, format] : known)
        if (raw.Data1 == data1)
            return format;
    return ifUndefined;
}

PixelFormat TGPImage::GetPixelFormat()
{
    G::PixelFormat v = 0;
    SetStatus(Status(F::GdipGetImagePixelFormat(ZV_SELF, &v)));
    return PixelFormat(v);
}

// Bits 8 to 15 of a pixel format hold the bits per pixel. For 32-bit ARGB, 0x26200A, the shift
// gives 0x2620 and the mask 0x20, which is 32. A failed query gives format 0 and so a depth of 0.
int TGPImage::GetPixelDepth()
{
    return (GetPixelFormat() >> 8) & 0xFF;
}

// Tests the alpha bit of the pixel format: it is set in 0x26200A, 32-bit ARGB, and clear in
// 0x21808, 24-bit RGB. It speaks of the format and not of the pixels, so a fully opaque ARGB image
// also answers true.
bool TGPImage::HasAlphaChannel()
{
    return (GetPixelFormat() & 0x40000) != 0;
}

// Tests the bit for indexed formats, set for example in 0x30803, 8 bits per pixel with a palette.
// A failed query answers false here and in HasAlphaChannel.
bool TGPImage::HasPalette()
{
    return (GetPixelFormat() & 0x10000) != 0;
}

// Returns a new wrapper that the caller must delete. It comes back on failure as well, with a null
// handle, and carries the stored status of this image, so callers test the status and not the
// pointer.
TGPImage* TGPImage::GetThumbnailImage(unsigned Width, unsigned Height, ImageAbort Callback, void* Data)
{
    G::GpImage* thumb = nullptr;
    Status s = SetStatus(Status(F::GdipGetImageThumbnail(
        ZV_SELF, Width, Height, &thumb, reinterpret_cast<G::GetThumbnailImageAbort>(Callback), Data)));
    (void)s;
    return new TGPImage(thumb, lastResult);
}

// A failed query gives 0, the same as for GetHeight, so code dividing by a dimension has to rule
// out 0 first.
unsigned TGPImage::GetWidth()
{
    UINT v = 0;
    return SetStatus(Status(F::GdipGetImageWidth(ZV_SELF, &v))) == Ok ? v : 0;
}

unsigned TGPImage::GetHeight()
{
    UINT v = 0;
    return SetStatus(Status(F::GdipGetImageHeight(ZV_SELF, &v))) == Ok ? v : 0;
}

// Changes the image in place. A quarter turn swaps width and height, so sizes read before the call
// no longer hold.
Status TGPImage::RotateFlip(RotateFlipType Type)
{
    return SetStatus(Status(F::GdipImageRotateFlip(ZV_SELF, G::RotateFlipType(Type))));
}

Status TGPImage::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

#undef ZV_SELF

// ---------------------------------------------------------------------------------------------------------
// TGPImageAttributes

#define ZV_IA H<G::GpImageAttributes>(nativeImageAttr)

TGPImageAttributes::TGPImageAttributes()
{
    G::GpImageAttributes* a = nullptr;
    lastResult = Status(F::GdipCreateImageAttributes(&a));
    nativeImageAttr = a;
}

TGPImageAttributes::TGPImageAttributes(void* Handle, Status AStatus)
    : nativeImageAttr(Handle), lastResult(AStatus)
{
}

TGPImageAttributes::~TGPImageAttributes()
{
    F::GdipDisposeImageAttributes(ZV_IA);
}

Status TGPImageAttributes::SetStatus(Status S)
{
    if (S != Ok)
        lastResult = S;
    return S;
}

// Copies the settings into an independent object that the caller deletes; failure shows in the
// status of the returned wrapper.
TGPImageAttributes* TGPImageAttributes::Clone()
{
    G::GpImageAttributes* a = nullptr;
    SetStatus(Status(F::GdipCloneImageAttributes(ZV_IA, &a)));
    return new TGPImageAttributes(a, lastResult);
}

Status TGPImageAttributes::SetToIdentity(ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesToIdentity(ZV_IA, G::ColorAdjustType(Type))));
}

// Drops the adjustments for one category only; those set for other values of Type remain.
Status TGPImageAttributes::Reset(ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipResetImageAttributes(ZV_IA, G::ColorAdjustType(Type))));
}

// The TRUE argument switches the adjustment on, and the null stands for the separate gray matrix,
// which only SetColorMatrices supplies. The remaining Set and Clear pairs mostly follow this
// pattern: one native call, with TRUE to set and FALSE to clear.
Status TGPImageAttributes::SetColorMatrix(const ColorMatrix& Matrix, ColorMatrixFlags Flags,
                                          ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesColorMatrix(
        ZV_IA, G::ColorAdjustType(Type), TRUE, reinterpret_cast<const G::ColorMatrix*>(&Matrix), nullptr,
        G::ColorMatrixFlags(Flags))));
}

// With the enable argument FALSE the matrix is not needed, so nulls are passed.
Status TGPImageAttributes::ClearColorMatrix(ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesColorMatrix(
        ZV_IA, G::ColorAdjustType(Type), FALSE, nullptr, nullptr, G::ColorMatrixFlagsDefault)));
}

Status TGPImageAttributes::SetColorMatrices(const ColorMatrix& Matrix, const ColorMatrix& GrayMatrix,
                                            ColorMatrixFlags Flags, ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesColorMatrix(
        ZV_IA, G::ColorAdjustType(Type), TRUE, reinterpret_cast<const G::ColorMatrix*>(&Matrix),
        reinterpret_cast<const G::ColorMatrix*>(&GrayMatrix), G::ColorMatrixFlags(Flags))));
}

// The colour and gray matrices belong to one native setting, so clearing it once removes both.
Status TGPImageAttributes::ClearColorMatrices(ColorAdjustType Type)
{
    return ClearColorMatrix(Type);
}

Status TGPImageAttributes::SetThreshold(float Threshold, ColorAdjustType Type)
{
    return SetStatus(
        Status(F::GdipSetImageAttributesThreshold(ZV_IA, G::ColorAdjustType(Type), TRUE, Threshold)));
}

Status TGPImageAttributes::ClearThreshold(ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesThreshold(ZV_IA, G::ColorAdjustType(Type), FALSE, 0)));
}

Status TGPImageAttributes::SetGamma(float Gamma, ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesGamma(ZV_IA, G::ColorAdjustType(Type), TRUE, Gamma)));
}

Status TGPImageAttributes::ClearGamma(ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesGamma(ZV_IA, G::ColorAdjustType(Type), FALSE, 0)));
}

// Suspends the colour adjustments of the category without discarding them; ClearNoOp brings them
// back into force.
Status TGPImageAttributes::SetNoOp(ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesNoOp(ZV_IA, G::ColorAdjustType(Type), TRUE)));
}

Status TGPImageAttributes::ClearNoOp(ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesNoOp(ZV_IA, G::ColorAdjustType(Type), FALSE)));
}

// Colours whose components all lie between those of ColorLow and ColorHigh are drawn transparent.
// Equal bounds single out one colour.
Status TGPImageAttributes::SetColorKey(ARGB ColorLow, ARGB ColorHigh, ColorAdjustType Type)
{
    return SetStatus(Status(
        F::GdipSetImageAttributesColorKeys(ZV_IA, G::ColorAdjustType(Type), TRUE, ColorLow, ColorHigh)));
}

Status TGPImageAttributes::ClearColorKey(ColorAdjustType Type)
{
    return SetStatus(
        Status(F::GdipSetImageAttributesColorKeys(ZV_IA, G::ColorAdjustType(Type), FALSE, 0, 0)));
}

Status TGPImageAttributes::SetOutputChannel(ColorChannelFlags Flags, ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesOutputChannel(ZV_IA, G::ColorAdjustType(Type), TRUE,
                                                                   G::ColorChannelFlags(Flags))));
}

Status TGPImageAttributes::ClearOutputChannel(ColorAdjustType Type)
{
    // The channel argument is a filler, since the FALSE before it switches the setting off.
    return SetStatus(Status(F::GdipSetImageAttributesOutputChannel(ZV_IA, G::ColorAdjustType(Type), FALSE,
                                                                   G::ColorChannelFlagsLast)));
}

Status TGPImageAttributes::SetOutputChannelColorProfile(const wchar_t* FileName, ColorAdjustType Type)
{
    return SetStatus(Status(
        F::GdipSetImageAttributesOutputChannelColorProfile(ZV_IA, G::ColorAdjustType(Type), TRUE, FileName)));
}

Status TGPImageAttributes::ClearOutputChannelColorProfile(ColorAdjustType Type)
{
    return SetStatus(Status(
        F::GdipSetImageAttributesOutputChannelColorProfile(ZV_IA, G::ColorAdjustType(Type), FALSE, nullptr)));
}

// MapSize counts entries, not bytes. Each entry pairs an old colour with its replacement, and the
// cast relies on ColorMap having the layout of the GDI+ type.
Status TGPImageAttributes::SetRemapTable(unsigned MapSize, const ColorMap* Map, ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipSetImageAttributesRemapTable(
        ZV_IA, G::ColorAdjustType(Type), TRUE, MapSize, reinterpret_cast<const G::ColorMap*>(Map))));
}

Status TGPImageAttributes::ClearRemapTable(ColorAdjustType Type)
{
    return SetStatus(
        Status(F::GdipSetImageAttributesRemapTable(ZV_IA, G::ColorAdjustType(Type), FALSE, 0, nullptr)));
}

// Limits the table to brushes, so images drawn with the same attributes are not remapped by it.
// ClearBrushRemapTable has to be used to remove it, as clearing another category leaves it in
// place.
Status TGPImageAttributes::SetBrushRemapTable(unsigned MapSize, const ColorMap* Map)
{
    return SetRemapTable(MapSize, Map, ColorAdjustTypeBrush);
}

Status TGPImageAttributes::ClearBrushRemapTable()
{
    return ClearRemapTable(ColorAdjustTypeBrush);
}

// Color fills the area outside the image when Wrap is the clamping mode; the tiling modes repeat
// the image there.
Status TGPImageAttributes::SetWrapMode(WrapMode Wrap, ARGB Color, bool Clamp)
{
    return SetStatus(Status(F::GdipSetImageAttributesWrapMode(ZV_IA, G::WrapMode(Wrap), Color, Clamp)));
}

// Palette is both input and output: GDI+ rewrites its entries with the adjustments of the given
// category.
Status TGPImageAttributes::GetAdjustedPalette(ColorPalette* Palette, ColorAdjustType Type)
{
    return SetStatus(Status(F::GdipGetImageAttributesAdjustedPalette(
        ZV_IA, reinterpret_cast<G::ColorPalette*>(Palette), G::ColorAdjustType(Type))));
}

Status TGPImageAttributes::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

#undef ZV_IA

// ---------------------------------------------------------------------------------------------------------
// TGPGraphicsPath

#define ZV_PATH H<G::GpPath>(nativePath)

// Mode decides what counts as inside where figures overlap, so it matters for filling and for
// regions made from the path.
TGPGraphicsPath::TGPGraphicsPath(FillMode Mode)
{
    G::GpPath* p = nullptr;
    lastResult = Status(F::GdipCreatePath(G::FillMode(Mode), &p));
    nativePath = p;
}

// Takes over the handle, which the destructor will delete, and starts with a clean status.
TGPGraphicsPath::TGPGraphicsPath(void* Handle) : nativePath(Handle), lastResult(Ok) {}

TGPGraphicsPath::~TGPGraphicsPath()
{
    F::GdipDeletePath(ZV_PATH);
}

Status TGPGraphicsPath::SetStatus(Status S)
{
    if (S != Ok)
        lastResult = S;
    return S;
}

Status TGPGraphicsPath::Reset()
{
    return SetStatus(Status(F::GdipResetPath(ZV_PATH)));
}

// Joins the last point of the current figure to its first with a line; whatever is added next
// begins a new figure.
Status TGPGraphicsPath::CloseFigure()
{
    return SetStatus(Status(F::GdipClosePathFigure(ZV_PATH)));
}

Status TGPGraphicsPath::AddLine(const TGPPointF& P1, const TGPPointF& P2)
{
    return AddLine(P1.X, P1.Y, P2.X, P2.Y);
}

// Within an open figure GDI+ also draws a line from the previous end point to X1, Y1. Shapes such
// as rounded rectangles can thus be built from arcs alone, as long as the pieces are added in
// order.
Status TGPGraphicsPath::AddLine(float X1, float Y1, float X2, float Y2)
{
    return SetStatus(Status(F::GdipAddPathLine(ZV_PATH, X1, Y1, X2, Y2)));
}

Status TGPGraphicsPath::AddLines(const TGPPoint* Points, int Count)
{
    return SetStatus(Status(F::GdipAddPathLine2I(ZV_PATH, reinterpret_cast<const G::Point*>(Points), Count)));
}

Status TGPGraphicsPath::AddRectangle(const TGPRectF& R)
{
    return SetStatus(Status(F::GdipAddPathRectangle(ZV_PATH, R.X, R.Y, R.Width, R.Height)));
}

Status TGPGraphicsPath::AddRectangle(const TGPRect& R)
{
    return SetStatus(Status(F::GdipAddPathRectangleI(ZV_PATH, R.X, R.Y, R.Width, R.Height)));
}

Status TGPGraphicsPath::AddArc(const TGPRectF& R, float StartAngle, float SweepAngle)
{
    return AddArc(R.X, R.Y, R.Width, R.Height, StartAngle, SweepAngle);
}

// The arc is part of the ellipse that fits the rectangle. Angles are in degrees, measured
// clockwise from the x axis, so 180 with a sweep of 90 runs from the left edge to the top.
Status TGPGraphicsPath::AddArc(float X, float Y, float W, float H_, float StartAngle, float SweepAngle)
{
    return SetStatus(Status(F::GdipAddPathArc(ZV_PATH, X, Y, W, H_, StartAngle, SweepAngle)));
}

Status TGPGraphicsPath::AddEllipse(const TGPRectF& R)
{
    return AddEllipse(R.X, R.Y, R.Width, R.Height);
}

Status TGPGraphicsPath::AddEllipse(float X, float Y, float W, float H_)
{
    return SetStatus(Status(F::GdipAddPathEllipse(ZV_PATH, X, Y, W, H_)));
}

Status TGPGraphicsPath::AddPie(float X, float Y, float W, float H_, float StartAngle, float SweepAngle)
{
    return SetStatus(Status(F::GdipAddPathPie(ZV_PATH, X, Y, W, H_, StartAngle, SweepAngle)));
}

// The polygon is closed by GDI+, so the first point need not be repeated at the end.
Status TGPGraphicsPath::AddPolygon(const TGPPointF* Points, int Count)
{
    return SetStatus(
        Status(F::GdipAddPathPolygon(ZV_PATH, reinterpret_cast<const G::PointF*>(Points), Count)));
}

Status TGPGraphicsPath::AddPolygon(const TGPPoint* Points, int Count)
{
    return SetStatus(
        Status(F::GdipAddPathPolygonI(ZV_PATH, reinterpret_cast<const G::Point*>(Points), Count)));
}

// The curve passes through the given points with the default tension; the overload with Tension
// lets the caller set it.
Status TGPGraphicsPath::AddCurve(const TGPPointF* Points, int Count)
{
    return SetStatus(Status(F::GdipAddPathCurve(ZV_PATH, reinterpret_cast<const G::PointF*>(Points), Count)));
}

Status TGPGraphicsPath::AddCurve(const TGPPoint* Points, int Count)
{
    return SetStatus(Status(F::GdipAddPathCurveI(ZV_PATH, reinterpret_cast<const G::Point*>(Points), Count)));
}

// A tension of 0 gives straight segments, and larger values bend the curve more.
Status TGPGraphicsPath::AddCurve(const TGPPoint* Points, int Count, float Tension)
{
    return SetStatus(
        Status(F::GdipAddPathCurve2I(ZV_PATH, reinterpret_cast<const G::Point*>(Points), Count, Tension)));
}

Status TGPGraphicsPath::AddBezier(const TGPPoint& P1, const TGPPoint& P2, const TGPPoint& P3,
                                  const TGPPoint& P4)
{
    // The casts lead to the eight-float overload, so no integer version of the native call is
    // used. Whole numbers up to 16777216 survive the conversion to float exactly.
    return AddBezier(float(P1.X), float(P1.Y), float(P2.X), float(P2.Y), float(P3.X), float(P3.Y),
                     float(P4.X), float(P4.Y));
}

Status TGPGraphicsPath::AddBezier(const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3,
                                  const TGPPointF& P4)
{
    return AddBezier(P1.X, P1.Y, P2.X, P2.Y, P3.X, P3.Y, P4.X, P4.Y);
}

// The curve starts at the first point and ends at the fourth; the second and third pull on it
// without generally lying on it.
Status TGPGraphicsPath::AddBezier(float X1, float Y1, float X2, float Y2, float X3, float Y3, float X4,
                                  float Y4)
{
    return SetStatus(Status(F::GdipAddPathBezier(ZV_PATH, X1, Y1, X2, Y2, X3, Y3, X4, Y4)));
}

// Adds the outlines of the letters as figures, so family, style and size are given separately and
// not as a font. A Length of -1 means up to the terminating zero. Text goes to GDI+ without the
// copy made in DrawString, so the terminator is the caller's to supply.
Status TGPGraphicsPath::AddString(const wchar_t* Text, int Length, TGPFontFamily* Family, int Style,
                                  float EmSize, const TGPRectF& LayoutRect, TGPStringFormat* Format)
{
    return SetStatus(Status(F::GdipAddPathString(
        ZV_PATH, Text, Length, H<G::GpFontFamily>(NativeOf(Family, &TGPFontFamily::nativeFamily)), Style,
        EmSize, RF(LayoutRect), H<G::GpStringFormat>(NativeOf(Format, &TGPStringFormat::nativeFormat)))));
}

Status TGPGraphicsPath::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

#undef ZV_PATH

// ---------------------------------------------------------------------------------------------------------
// TGPRegion

TGPRegion::TGPRegion(const TGPRectF& R)
{
    G::GpRegion* r = nullptr;
    lastResult = Status(F::GdipCreateRegionRect(RF(R), &r));
    nativeRegion = r;
}

// The region takes its area from the path at this moment; figures added to the path later don't
// change it.
TGPRegion::TGPRegion(TGPGraphicsPath* Path)
{
    G::GpRegion* r = nullptr;
    lastResult =
        Status(F::GdipCreateRegionPath(H<G::GpPath>(NativeOf(Path, &TGPGraphicsPath::nativePath)), &r));
    nativeRegion = r;
}

TGPRegion::~TGPRegion()
{
    F::GdipDeleteRegion(H<G::GpRegion>(nativeRegion));
}

Status TGPRegion::SetStatus(Status S)
{
    if (S != Ok)
        lastResult = S;
    return S;
}

// Subtracts the path's interior from this region and leaves the path as it is.
Status TGPRegion::Exclude(TGPGraphicsPath* Path)
{
    return SetStatus(Status(F::GdipCombineRegionPath(
        H<G::GpRegion>(nativeRegion), H<G::GpPath>(NativeOf(Path, &TGPGraphicsPath::nativePath)),
        G::CombineModeExclude)));
}

Status TGPRegion::Union(TGPRegion* Region)
{
    return SetStatus(Status(F::GdipCombineRegionRegion(
        H<G::GpRegion>(nativeRegion), H<G::GpRegion>(NativeOf(Region, &TGPRegion::nativeRegion)),
        G::CombineModeUnion)));
}

Status TGPRegion::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// TGPGraphics

#define ZV_GR Gr(nativeGraphics)
#define ZV_PEN(p) H<G::GpPen>(NativeOf(p, &TGPPen::nativePen))
#define ZV_BRUSH(b) H<G::GpBrush>(NativeOf(b, &TGPBrush::nativeBrush))

// The device context stays with the caller and must outlive this object, which draws on it until
// it is deleted.
TGPGraphics::TGPGraphics(HDC DC)
{
    G::GpGraphics* g = nullptr;
    lastResult = Status(F::GdipCreateFromHDC(DC, &g));
    nativeGraphics = g;
}

// Draws into the image itself, so the image has to outlive this object.
TGPGraphics::TGPGraphics(TGPImage* Image)
{
    // The handle is read from Image directly below, so a null image ends here without a native
    // call.
    if (!Image)
        return;
    G::GpGraphics* g = nullptr;
    lastResult = Status(F::GdipGetImageGraphicsContext(H<G::GpImage>(Image->nativeImage), &g));
    nativeGraphics = g;
}

TGPGraphics::~TGPGraphics()
{
    F::GdipDeleteGraphics(ZV_GR);
}

// The caller must delete the result. It is not null even when no native graphics could be made, so
// success has to be read from its status.
TGPGraphics* TGPGraphics::FromImage(TGPImage* Image)
{
    return new TGPGraphics(Image);
}

Status TGPGraphics::SetStatus(Status S)
{
    if (S != Ok)
        lastResult = S;
    return S;
}

// The one drawing-related call here whose status is neither returned nor recorded.
void TGPGraphics::Flush(FlushIntention Intention)
{
    F::GdipFlush(ZV_GR, G::FlushIntention(Intention));
}

Status TGPGraphics::Clear(ARGB Color)
{
    return SetStatus(Status(F::GdipGraphicsClear(ZV_GR, Color)));
}

// Replaces the present world transform instead of combining with it.
Status TGPGraphics::SetTransform(TGPMatrix* Matrix)
{
    return SetStatus(
        Status(F::GdipSetWorldTransform(ZV_GR, H<G::GpMatrix>(NativeOf(Matrix, &TGPMatrix::nativeMatrix)))));
}

Status TGPGraphics::ResetTransform()
{
    return SetStatus(Status(F::GdipResetWorldTransform(ZV_GR)));
}

// Gives a device context for plain GDI drawing, or null on failure. Until the same handle goes
// back through ReleaseHDC, GDI+ refuses other calls on this graphics as busy.
HDC TGPGraphics::GetHDC()
{
    HDC dc = nullptr;
    SetStatus(Status(F::GdipGetDC(ZV_GR, &dc)));
    return dc;
}

void TGPGraphics::ReleaseHDC(HDC DC)
{
    SetStatus(Status(F::GdipReleaseDC(ZV_GR, DC)));
}

Status TGPGraphics::SetCompositingQuality(CompositingQuality Quality)
{
    return SetStatus(Status(F::GdipSetCompositingQuality(ZV_GR, G::CompositingQuality(Quality))));
}

CompositingQuality TGPGraphics::GetCompositingQuality()
{
    // The invalid value -1 serves as the preset, so a failed query can be told from a real quality
    // setting.
    G::CompositingQuality v = G::CompositingQuality(-1);
    SetStatus(Status(F::GdipGetCompositingQuality(ZV_GR, &v)));
    return CompositingQuality(v);
}

Status TGPGraphics::SetTextRenderingHint(TextRenderingHint Hint)
{
    return SetStatus(Status(F::GdipSetTextRenderingHint(ZV_GR, G::TextRenderingHint(Hint))));
}

TextRenderingHint TGPGraphics::GetTextRenderingHint()
{
    G::TextRenderingHint v = G::TextRenderingHintSystemDefault;
    SetStatus(Status(F::GdipGetTextRenderingHint(ZV_GR, &v)));
    return TextRenderingHint(v);
}

Status TGPGraphics::SetSmoothingMode(SmoothingMode Mode)
{
    return SetStatus(Status(F::GdipSetSmoothingMode(ZV_GR, G::SmoothingMode(Mode))));
}

SmoothingMode TGPGraphics::GetSmoothingMode()
{
    G::SmoothingMode v = G::SmoothingModeInvalid;
    // Answers -1 on failure whatever the native call left in v, so a caller that saves and
    // restores the mode can recognise a bad reading.
    if (SetStatus(Status(F::GdipGetSmoothingMode(ZV_GR, &v))) != Ok)
        return -1;
    return SmoothingMode(v);
}

Status TGPGraphics::DrawPath(TGPPen* Pen, TGPGraphicsPath* Path)
{
    return SetStatus(Status(
        F::GdipDrawPath(ZV_GR, ZV_PEN(Pen), H<G::GpPath>(NativeOf(Path, &TGPGraphicsPath::nativePath)))));
}

Status TGPGraphics::FillPath(TGPBrush* Brush, TGPGraphicsPath* Path)
{
    return SetStatus(Status(
        F::GdipFillPath(ZV_GR, ZV_BRUSH(Brush), H<G::GpPath>(NativeOf(Path, &TGPGraphicsPath::nativePath)))));
}

Status TGPGraphics::FillRectangle(TGPBrush* Brush, const TGPRectF& R)
{
    return FillRectangle(Brush, R.X, R.Y, R.Width, R.Height);
}

Status TGPGraphics::FillRectangle(TGPBrush* Brush, float X, float Y, float W, float H_)
{
    return SetStatus(Status(F::GdipFillRectangle(ZV_GR, ZV_BRUSH(Brush), X, Y, W, H_)));
}

Status TGPGraphics::DrawRectangle(TGPPen* Pen, const TGPRectF& R)
{
    return DrawRectangle(Pen, R.X, R.Y, R.Width, R.Height);
}

// The outline is centred on the rectangle's edges, so half of the pen's width falls outside it.
Status TGPGraphics::DrawRectangle(TGPPen* Pen, float X, float Y, float W, float H_)
{
    return SetStatus(Status(F::GdipDrawRectangle(ZV_GR, ZV_PEN(Pen), X, Y, W, H_)));
}

Status TGPGraphics::DrawLine(TGPPen* Pen, float X1, float Y1, float X2, float Y2)
{
    return SetStatus(Status(F::GdipDrawLine(ZV_GR, ZV_PEN(Pen), X1, Y1, X2, Y2)));
}

Status TGPGraphics::DrawArc(TGPPen* Pen, const TGPRectF& R, float StartAngle, float SweepAngle)
{
    return DrawArc(Pen, R.X, R.Y, R.Width, R.Height, StartAngle, SweepAngle);
}

Status TGPGraphics::DrawArc(TGPPen* Pen, float X, float Y, float W, float H_, float StartAngle,
                            float SweepAngle)
{
    return SetStatus(Status(F::GdipDrawArc(ZV_GR, ZV_PEN(Pen), X, Y, W, H_, StartAngle, SweepAngle)));
}

Status TGPGraphics::DrawEllipse(TGPPen* Pen, const TGPRectF& R)
{
    return DrawEllipse(Pen, R.X, R.Y, R.Width, R.Height);
}

Status TGPGraphics::DrawEllipse(TGPPen* Pen, float X, float Y, float W, float H_)
{
    return SetStatus(Status(F::GdipDrawEllipse(ZV_GR, ZV_PEN(Pen), X, Y, W, H_)));
}

Status TGPGraphics::DrawEllipse(TGPPen* Pen, const TGPRect& R)
{
    // The int casts select the integer overload below and with it the integer native call.
    return DrawEllipse(Pen, int(R.X), int(R.Y), int(R.Width), int(R.Height));
}

Status TGPGraphics::DrawEllipse(TGPPen* Pen, int X, int Y, int W, int H_)
{
    return SetStatus(Status(F::GdipDrawEllipseI(ZV_GR, ZV_PEN(Pen), X, Y, W, H_)));
}

Status TGPGraphics::FillEllipse(TGPBrush* Brush, const TGPRectF& R)
{
    return FillEllipse(Brush, R.X, R.Y, R.Width, R.Height);
}

Status TGPGraphics::FillEllipse(TGPBrush* Brush, float X, float Y, float W, float H_)
{
    return SetStatus(Status(F::GdipFillEllipse(ZV_GR, ZV_BRUSH(Brush), X, Y, W, H_)));
}

Status TGPGraphics::FillEllipse(TGPBrush* Brush, const TGPRect& R)
{
    return FillEllipse(Brush, int(R.X), int(R.Y), int(R.Width), int(R.Height));
}

Status TGPGraphics::FillEllipse(TGPBrush* Brush, int X, int Y, int W, int H_)
{
    return SetStatus(Status(F::GdipFillEllipseI(ZV_GR, ZV_BRUSH(Brush), X, Y, W, H_)));
}

// The outline need not be closed by the caller. Mode matters only where the polygon crosses
// itself.
Status TGPGraphics::FillPolygon(TGPBrush* Brush, const TGPPointF* Points, int Count, FillMode Mode)
{
    return SetStatus(Status(F::GdipFillPolygon(
        ZV_GR, ZV_BRUSH(Brush), reinterpret_cast<const G::PointF*>(Points), Count, G::FillMode(Mode))));
}

Status TGPGraphics::FillPolygon(TGPBrush* Brush, const TGPPoint* Points, int Count, FillMode Mode)
{
    return SetStatus(Status(F::GdipFillPolygonI(
        ZV_GR, ZV_BRUSH(Brush), reinterpret_cast<const G::Point*>(Points), Count, G::FillMode(Mode))));
}

// Scales the whole image to W by H_, whatever its own size.
Status TGPGraphics::DrawImage(TGPImage* Image, float X, float Y, float W, float H_)
{
    return SetStatus(Status(F::GdipDrawImageRect(ZV_GR, ZV_IMG(Image), X, Y, W, H_)));
}

Status TGPGraphics::DrawImage(TGPImage* Image, const TGPRectF& R)
{
    return DrawImage(Image, R.X, R.Y, R.Width, R.Height);
}

// Draws at the image's physical size, so the resolutions count: 100 pixels at 96 dpi cover 125
// pixels on a 120 dpi surface. Use DrawImageRect to fix the size in pixels.
Status TGPGraphics::DrawImage(TGPImage* Image, int X, int Y)
{
    return SetStatus(Status(F::GdipDrawImageI(ZV_GR, ZV_IMG(Image), X, Y)));
}

// Scales a part of the image, measured in SrcUnit, into Dest. Attributes, if given, adjusts
// colours on the way; Callback lets the caller stop a long drawing and receives CallbackData.
Status TGPGraphics::DrawImage(TGPImage* Image, const TGPRectF& Dest, float SrcX, float SrcY, float SrcW,
                              float SrcH, Unit_ SrcUnit, TGPImageAttributes* Attributes, ImageAbort Callback,
                              void* CallbackData)
{
    return SetStatus(Status(F::GdipDrawImageRectRect(
        ZV_GR, ZV_IMG(Image), Dest.X, Dest.Y, Dest.Width, Dest.Height, SrcX, SrcY, SrcW, SrcH,
        G::Unit(SrcUnit), H<G::GpImageAttributes>(NativeOf(Attributes, &TGPImageAttributes::nativeImageAttr)),
        reinterpret_cast<G::DrawImageAbort>(Callback), CallbackData)));
}

// The float casts pick the scaling overload of DrawImage.
Status TGPGraphics::DrawImageRect(TGPImage* Image, int X, int Y, int W, int H_)
{
    return DrawImage(Image, float(X), float(Y), float(W), float(H_));
}

// Rounds position and size separately, so the right edge is not the rounded right edge: X 0.6 and
// Width 10.6 become 1 and 11 and end at 12, although 11.2 would round to 11.
Status TGPGraphics::DrawImageRect(TGPImage* Image, const TGPRectF& R)
{
    return DrawImageRect(Image, RoundHalfEven(R.X), RoundHalfEven(R.Y), RoundHalfEven(R.Width),
                         RoundHalfEven(R.Height));
}

// Takes the rectangle out of the current clip, so drawing skips it from now on; successive calls
// add up until ResetClip.
Status TGPGraphics::ExcludeClip(const TGPRectF& R)
{
    return SetStatus(Status(F::GdipSetClipRect(ZV_GR, R.X, R.Y, R.Width, R.Height, G::CombineModeExclude)));
}

Status TGPGraphics::ExcludeClip(TGPRegion* Region)
{
    return SetClip(Region, CombineModeExclude);
}

// Mode says how Region is combined with the present clip: replacing it, intersecting it or being
// taken out of it, for example.
Status TGPGraphics::SetClip(TGPRegion* Region, CombineMode Mode)
{
    return SetStatus(Status(F::GdipSetClipRegion(
        ZV_GR, H<G::GpRegion>(NativeOf(Region, &TGPRegion::nativeRegion)), G::CombineMode(Mode))));
}

Status TGPGraphics::SetClip(TGPGraphicsPath* Path, CombineMode Mode)
{
    return SetStatus(Status(F::GdipSetClipPath(
        ZV_GR, H<G::GpPath>(NativeOf(Path, &TGPGraphicsPath::nativePath)), G::CombineMode(Mode))));
}

// Removes clipping set through any of these methods, not just the latest one.
Status TGPGraphics::ResetClip()
{
    return SetStatus(Status(F::GdipResetClip(ZV_GR)));
}

#define ZV_FONT(f) H<G::GpFont>(NativeOf(f, &TGPFont::nativeFont))
#define ZV_FORMAT(f) H<G::GpStringFormat>(NativeOf(f, &TGPStringFormat::nativeFormat))

Status TGPGraphics::DrawString(const wchar_t* Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                               TGPStringFormat* Format, TGPBrush* Brush)
{
    // A negative Length means that the text runs to its terminating zero: L"abc" with -1 gives n =
    // 3 and a buffer of four elements. The original Length still goes to GDI+, which reads -1 the
    // same way.
    size_t n = Text ? (Length >= 0 ? size_t(Length) : std::wcslen(Text)) : 0;
    std::vector<wchar_t> buf = TextBuffer(Text, n);
    return SetStatus(Status(F::GdipDrawString(ZV_GR, buf.data(), Length, ZV_FONT(Font), RF(LayoutRect),
                                              ZV_FORMAT(Format), ZV_BRUSH(Brush))));
}

Status TGPGraphics::DrawString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                               TGPStringFormat* Format, TGPBrush* Brush)
{
    // The whole text is copied while Length is passed on unchanged, so Length must be -1 or at
    // most Text.size().
    std::vector<wchar_t> buf = TextBuffer(Text.c_str(), Text.size());
    return SetStatus(Status(F::GdipDrawString(ZV_GR, buf.data(), Length, ZV_FONT(Font), RF(LayoutRect),
                                              ZV_FORMAT(Format), ZV_BRUSH(Brush))));
}

// A rectangle of zero width and height makes GDI+ draw from the origin without wrapping or
// clipping; an alignment in Format then works relative to that point.
Status TGPGraphics::DrawString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                               TGPStringFormat* Format, TGPBrush* Brush)
{
    return DrawString(Text, Length, Font, BuildRectF(Origin.X, Origin.Y, 0, 0), Format, Brush);
}

Status TGPGraphics::DrawString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                               TGPBrush* Brush)
{
    return DrawString(Text, Length, Font, BuildRectF(Origin.X, Origin.Y, 0, 0), nullptr, Brush);
}

// Writes the size the text would take inside LayoutRect into BoundingBox without drawing. Length
// follows the same limit as in DrawString. The two counters may be null when the caller doesn't
// need them.
Status TGPGraphics::MeasureString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                                  TGPStringFormat* Format, TGPRectF& BoundingBox, int* CodepointsFitted,
                                  int* LinesFilled)
{
    std::vector<wchar_t> buf = TextBuffer(Text.c_str(), Text.size());
    return SetStatus(Status(F::GdipMeasureString(ZV_GR, buf.data(), Length, ZV_FONT(Font), RF(LayoutRect),
                                                 ZV_FORMAT(Format), reinterpret_cast<G::RectF*>(&BoundingBox),
                                                 CodepointsFitted, LinesFilled)));
}

Status TGPGraphics::MeasureString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                                  TGPStringFormat* Format, TGPRectF& BoundingBox)
{
    return MeasureString(Text, Length, Font, BuildRectF(Origin.X, Origin.Y, 0, 0), Format, BoundingBox);
}

// Passes no format, so the default one applies, as in the DrawString overload without a format.
// Measuring and drawing should use the same format, or the sizes won't agree.
Status TGPGraphics::MeasureString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                                  TGPRectF& BoundingBox)
{
    return MeasureString(Text, Length, Font, LayoutRect, nullptr, BoundingBox);
}

// Converts a framework font into a GDI+ font that the caller must delete. Bold, italic and
// underline carry over; other styles are not looked at.
TGPFont* TGPGraphics::MakeFont(TFont* Font)
{
    auto* family = new TGPFontFamily(Font->Name().c_str(), nullptr);
    // Fonts that GDI+ can't use, such as those not in an outline format it knows, are replaced by
    // Arial. Other errors don't trigger the substitute and show up in the status of the resulting
    // font.
    if (family->lastResult == FontFamilyNotFound || family->lastResult == FontStyleNotFound) {
        delete family;
        family = new TGPFontFamily(L"Arial", nullptr);
    }
    FontStyle style = 0;
    if (Font->Style() & fsBold)
        style |= FontStyleBold;
    if (Font->Style() & fsItalic)
        style |= FontStyleItalic;
    if (Font->Style() & fsUnderline)
        style |= FontStyleUnderline;
    // The size is taken as points, so the drawn height follows the resolution of the graphics.
    auto* font = new TGPFont(family, float(Font->Size()), style, UnitPoint);
    // The family is needed only while the font is created; the font remains usable without it.
    delete family;
    return font;
}

int TGPGraphics::TextWidth(const String& Text, TFont* Font)
{
    TGPFont* font = MakeFont(Font);
    TGPRectF box;
    // The very large layout area keeps ordinary text from being wrapped, so the width is that of
    // the unbroken line. It includes the small margin GDI+ adds under the default format.
    MeasureString(Text, int(Text.size()), font, BuildRectF(0, 0, 10000, 10000), box);
    delete font;
    return RoundHalfEven(box.Width);
}

int TGPGraphics::TextHeight(const String& Text, TFont* Font)
{
    TGPFont* font = MakeFont(Font);
    TGPRectF box;
    // Measured in the same large area as in TextWidth, so the height grows with line breaks in the
    // text but not through wrapping.
    MeasureString(Text, int(Text.size()), font, BuildRectF(0, 0, 10000, 10000), box);
    delete font;
    return RoundHalfEven(box.Height);
}

// Imitates the GDI call of that name with GDI+ text. Of Format only DT_CALCRECT is looked at: with
// it R is fitted to the text and no text is drawn. Without it the text is drawn, and R is changed
// only if a background colour was given. The result is the height of R, which is the caller's own
// height if nothing was measured.
int TGPGraphics::DrawText(const String& Text, int Length, TRect& R, TFont* Font, unsigned Format,
                          TColor Background)
{
    TGPFont* font = MakeFont(Font);
    bool calc = (Format & DT_CALCRECT) != 0;
    // A background needs the measured size too, so that the fill covers the text and not the whole
    // of the caller's rectangle.
    if (calc || Background != clNone) {
        String copy = Text;
        int size = Font->Size();
        // Takes off part of the margin contained in the measured width, more for larger fonts.
        // Size 8 and below gives 2; size 12 gives 4 / 1.5 = 2.67, rounded to 3, and so 5.
        int trim = 2 + (size > 8 ? RoundHalfEven((size - 8) / 1.5) : 0);
        // A trailing space would not be measured; a narrow letter in its place keeps its width counted.
        if (copy.size() > 1 && copy.back() == L' ')
            copy.back() = L'i';
        // The measured area is 1000 units wider than R, so text somewhat longer than R still stays
        // on one line.
        TGPRectF box;
        MeasureString(copy, Length, font,
                      BuildRectF(float(R.left), float(R.top), float(R.Width() + 1000), float(R.Height())),
                      box);
        // Right and bottom are derived from the fixed left and top. With left 10, a box width of
        // 53.4 and a trim of 5, 48.4 rounds to 48 and right becomes 58.
        R.right = R.left + RoundHalfEven(box.Width - trim);
        R.bottom = R.top + RoundHalfEven(box.Height);
        if (Background != clNone) {
            // Has to happen before the text is drawn, or it would cover it. The fill uses the
            // unrounded width and starts one unit to the right of R.left.
            TGPSolidBrush fill(ColorToOpaqueARGB(Background));
            FillRectangle(&fill, float(R.left + 1), float(R.top), box.Width - trim + 1, box.Height);
        }
    }
    if (!calc) {
        TGPSolidBrush brush(ColorToOpaqueARGB(Font->Color()));
        // Drawn from the top left corner without a layout rectangle, so R neither wraps nor clips
        // it. The original Text is used, not the copy altered for measuring.
        DrawString(Text, Length, font, TGPPointF{float(R.left), float(R.top)}, &brush);
    }
    delete font;
    return R.Height();
}

Status TGPGraphics::GetLastStatus()
{
    Status s = lastResult;
    lastResult = Ok;
    return s;
}
