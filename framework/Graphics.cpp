// The drawing objects of the GUI framework over GDI: fonts, brushes, pens, canvases, DIB-section bitmaps,
// pictures and icons; the controls and every subsystem's painting stand on them.

#include "framework/Graphics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "framework/Imaging.h"

namespace {

// Draws through GDI with tools that hold plain settings and build their GDI object when a handle
// is first asked for. A canvas selects them into its DC just before drawing, records in FState
// which are in place, and takes one out again when the tool announces a change. Bitmaps keep their
// pixels in a DIB section or a 32-bit device bitmap, and their canvas must give up its memory DC
// (FreeContext) before that handle is replaced, deleted or selected elsewhere. Pictures own one
// graphic, choose its class by file extension when loading, and pass its change events on.
struct TMeasuringDC {
    HDC DC = CreateCompatibleDC(nullptr);
    ~TMeasuringDC()
    {
        if (DC)
            DeleteDC(DC);
    }
};

// The font a DC holds while none of ours is selected: the system font's description at a fixed quality.
// Under Wine, whenever a DC drawing at more than 256 colours realises a font of default quality (selecting
// it, and selecting a bitmap into a memory DC re-selects the DC's font), the X11 driver asks the X
// resources for the anti-aliasing the user wants, and Xlib rereads the user's resource files from disk
// every time none exists. This one never asks; nothing draws text with it. Never deleted: DCs keep it.
HGDIOBJ PlaceholderFont()
{
    // Built once per process. If the system font can't be described or the copy can't be made, the
    // stock font itself serves, so callers get a usable object either way.
    static const HGDIOBJ font = [] {
        LOGFONTW lf{};
        HGDIOBJ stock = GetStockObject(SYSTEM_FONT);
        if (GetObjectW(stock, sizeof(lf), &lf) != sizeof(lf))
            return stock;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        HFONT made = CreateFontIndirectW(&lf);
        return made ? HGDIOBJ(made) : stock;
    }();
    return font;
}

// A new memory DC, with the placeholder font in it before any bitmap goes in.
HDC NewMemoryDC()
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        throw EOutOfResources(L"Out of system resources");
    // The return value is dropped on purpose: the font being replaced is the DC's stock default,
    // which needs no deleting, and the placeholder may stay in the DC when it is deleted.
    SelectObject(dc, PlaceholderFont());
    return dc;
}

} // namespace

// Asks the screen DC once and keeps the answer for the life of the process, so a later change of
// the display's setting is not seen. A missing DC or a zero answer counts as 96.
int ScreenPixelsPerInch()
{
    static const int ppi = [] {
        HDC dc = GetDC(nullptr);
        int v = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc)
            ReleaseDC(nullptr, dc);
        return v > 0 ? v : 96;
    }();
    return ppi;
}

// Lends the calling thread its own DC, made at its first call and deleted when the thread ends.
// The caller must not delete it or hand it to another thread. If the DC could not be made, each
// later call on that thread throws too.
HDC MeasuringDC()
{
    thread_local TMeasuringDC dc;
    if (!dc.DC)
        throw EOutOfResources(L"Out of system resources");
    return dc.DC;
}

namespace {

// A memory DC with one object selected, put back and deleted on scope exit.
class TMemoryDC {
public:
    // NewMemoryDC throws before anything is selected, so a failed construction leaves nothing to
    // undo. A bitmap passed here must not be in another DC at the time, since GDI lets a bitmap be
    // selected into one DC only.
    explicit TMemoryDC(HGDIOBJ Selected) : FDC(NewMemoryDC()) { FOld = SelectObject(FDC, Selected); }
    ~TMemoryDC()
    {
        // The old object goes back first: the bitmap selected here could not be deleted by its
        // owner while a DC still held it.
        SelectObject(FDC, FOld);
        DeleteDC(FDC);
    }
    TMemoryDC(const TMemoryDC&) = delete;
    TMemoryDC& operator=(const TMemoryDC&) = delete;
    operator HDC() const { return FDC; }

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// Storage bits, not colour bits: pf15bit takes 16 because its pixels fill whole words. Formats
// without a case of their own, pfDevice among them, are stored as 32-bit.
int BitsPerPixel(TPixelFormat Format)
{
    switch (Format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

// The inverse of BitsPerPixel, except that 16 can't tell 5-5-5 from 5-6-5 and gives pf16bit. A
// caller that knows the layout is 5-5-5 has to correct the result, as TBitmap::LoadFromStream
// does.
TPixelFormat FormatOfDepth(int Bits)
{
    switch (Bits) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 16:
        return pf16bit;
    case 24:
        return pf24bit;
    default:
        return pf32bit;
    }
}

// BITMAPINFO with room for a full colour table.
struct TBitmapInfo {
    BITMAPINFOHEADER Header;
    // For BI_BITFIELDS the first three entries hold the channel masks instead of colours. The
    // table must directly follow the header, because GDI and SaveToStream read the two as one
    // block.
    RGBQUAD Colors[256];
};

void FillHeader(TBitmapInfo& Info, int Width, int Height, TPixelFormat Format)
{
    std::memset(&Info, 0, sizeof(Info));
    Info.Header.biSize = sizeof(BITMAPINFOHEADER);
    Info.Header.biWidth = Width;
    // A positive height makes a bottom-up DIB; ScanLine and CopyPixelsTo count rows on that basis.
    Info.Header.biHeight = Height;
    Info.Header.biPlanes = 1;
    Info.Header.biBitCount = WORD(BitsPerPixel(Format));
    Info.Header.biCompression = BI_RGB;
    auto rgb = [](int R, int G, int B) { return RGBQUAD{BYTE(B), BYTE(G), BYTE(R), 0}; };
    switch (Format) {
    case pf1bit:
        Info.Colors[0] = rgb(0, 0, 0);
        Info.Colors[1] = rgb(255, 255, 255);
        Info.Header.biClrUsed = 2;
        break;
    case pf4bit: {
        static const int vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i)
            Info.Colors[i] = rgb(vga[i][0], vga[i][1], vga[i][2]);
        Info.Header.biClrUsed = 16;
        break;
    }
    // A 6x6x6 colour cube followed by a grey ramp. The cube takes 216 entries at index r*36 + g*6
    // + b, so r=1, g=2, b=3 is entry 51 with colour (51, 102, 153). The remaining 40 entries run
    // from black to white in steps of 255/39.
    case pf8bit: {
        int n = 0;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    Info.Colors[n++] = rgb(r * 51, g * 51, b * 51);
        for (int i = 0; n < 256; ++i)
            Info.Colors[n++] = rgb(i * 255 / 39, i * 255 / 39, i * 255 / 39);
        Info.Header.biClrUsed = 256;
        break;
    }
    // Plain BI_RGB at 16 bits means 5-5-5, so 5-6-5 has to spell out its red, green and blue
    // masks. They overlay the start of the colour table, and biClrUsed stays 0.
    case pf16bit: {
        Info.Header.biCompression = BI_BITFIELDS;
        DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(Info.Colors, masks, sizeof(masks));
        break;
    }
    default:
        break;
    }
}

// Folds just A to Z, so the result doesn't depend on the user's locale and extension keys compare
// the same everywhere.
String LowerAscii(String S)
{
    for (auto& c : S)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return S;
}

// Returns the extension in lower case with its dot, or an empty string. A dot before the last
// separator belongs to a folder: "pic.BMP" gives ".bmp", while "C:\a.b\file" gives nothing because
// the separator at 6 lies after the dot at 4.
String ExtensionOf(const String& FileName)
{
    size_t dot = FileName.find_last_of(L'.');
    size_t sep = FileName.find_last_of(L"\\/:");
    if (dot == String::npos || (sep != String::npos && sep > dot))
        return String();
    return LowerAscii(FileName.substr(dot));
}

} // namespace

// Negative values stand for system colours, with the index in the low byte: 0x80000005 asks for
// system colour 5, the window background. Other values come back unchanged.
TColor ColorToRGB(TColor Color)
{
    if (Color < 0)
        return TColor(GetSysColor(Color & 0xFF));
    return Color;
}

// --- tools
// --------------------------------------------------------------------------------------------------

void TGraphicsObject::Changing()
{
    THandlerEntry::Call(OnChanging, this);
}

void TGraphicsObject::Changed()
{
    THandlerEntry::Call(OnChange, this);
}

namespace {
using TFontKey = std::array<uint8_t, sizeof(LOGFONTW)>;
}

// One GDI font shared by each holder of the same description. The entries are nodes of a std::map,
// so pointers to an entry and to its key stay valid while other entries come and go.
struct TSharedFontHandle::TEntry {
    HFONT Handle = nullptr;
    size_t Holders = 0;
    const TFontKey* Key = nullptr; // the table's own copy, by which the last holder removes the entry
};

namespace {

// Lock guards the map and the holder counts. Both the constructor and Reset of TSharedFontHandle
// hold it across the GDI call, so two threads can't create the same font twice or revive one being
// deleted.
struct TFontTable {
    std::mutex Lock;
    std::map<TFontKey, TSharedFontHandle::TEntry> Entries;
};

// Never freed: a font in a static object may let its handle go after the program's own statics are gone.
TFontTable& FontTable()
{
    static auto* const table = new TFontTable;
    return *table;
}

// The description's bytes, with whatever follows the face name's end cleared: two descriptions of the same
// font are one key.
TFontKey KeyOf(const LOGFONTW& Description)
{
    LOGFONTW lf = Description;
    // Looks at no more than 31 characters, so the last one is cleared in any case and the stored
    // name ends in a null even if the caller's did not.
    const size_t n = wcsnlen(lf.lfFaceName, LF_FACESIZE - 1);
    std::fill(lf.lfFaceName + n, lf.lfFaceName + LF_FACESIZE, L'\0');
    TFontKey key;
    std::memcpy(key.data(), &lf, sizeof(lf));
    return key;
}

} // namespace

// Finds or creates the font for the description and counts this object as a holder. If GDI can't
// make the font, the entry just inserted is removed before the throw, so no later caller finds an
// entry without a handle.
TSharedFontHandle::TSharedFontHandle(const LOGFONTW& Description)
{
    const TFontKey key = KeyOf(Description);
    TFontTable& table = FontTable();
    std::lock_guard<std::mutex> hold(table.Lock);
    auto [at, made] = table.Entries.try_emplace(key);
    TEntry& entry = at->second;
    if (made) {
        LOGFONTW lf;
        // The font is made from the key's cleaned bytes, so it doesn't depend on which caller's
        // description came first.
        std::memcpy(&lf, key.data(), sizeof(lf));
        entry.Handle = CreateFontIndirectW(&lf);
        if (!entry.Handle) {
            table.Entries.erase(at);
            throw EOutOfResources(L"Out of system resources");
        }
        entry.Key = &at->first;
    }
    ++entry.Holders;
    FEntry = &entry;
}

// Lets go of the font held so far, then takes over the other's share without touching the count.
// The self-check matters because Reset would drop the very share about to be moved.
TSharedFontHandle& TSharedFontHandle::operator=(TSharedFontHandle&& Other) noexcept
{
    if (this != &Other) {
        Reset();
        FEntry = std::exchange(Other.FEntry, nullptr);
    }
    return *this;
}

HFONT TSharedFontHandle::Handle() const
{
    return FEntry ? FEntry->Handle : nullptr;
}

// Gives up this object's share; the last one deletes the font. A DC that still has it selected
// must let go first, which is why tools raise Changing before they free a handle. Does nothing on
// an empty handle, so calling it twice is harmless.
void TSharedFontHandle::Reset()
{
    if (!FEntry)
        return;
    TFontTable& table = FontTable();
    std::lock_guard<std::mutex> hold(table.Lock);
    if (--FEntry->Holders == 0) {
        DeleteObject(FEntry->Handle);
        table.Entries.erase(*FEntry->Key);
    }
    FEntry = nullptr;
}

// Starts at 8 points. Heights are negative because GDI reads a negative height as character height
// without internal leading: at 96 pixels per inch, 8*96/72 rounds to 11, giving -11.
TFont::TFont() : PixelsPerInch(ScreenPixelsPerInch()), FHeight(-MulDiv(8, ScreenPixelsPerInch(), 72)) {}

TFont::~TFont()
{
    FreeHandle();
}

void TFont::FreeHandle()
{
    FHandle.Reset();
}

// Setters call this after storing the new value. Changing comes first so that canvases take the
// old font out of their DCs, then the handle is dropped, then Changed tells listeners. The new
// font is built at the next Handle().
void TFont::Modify()
{
    Changing();
    FreeHandle();
    Changed();
}

void TFont::Assign(TPersistent* Source)
{
    if (auto* f = dynamic_cast<TFont*>(Source)) {
        if (f == this)
            return;
        Changing();
        FreeHandle();
        FName = f->FName;
        // The height is rescaled to this font's own resolution, so the point size stays the same:
        // -12 at 96 pixels per inch becomes -18 at 144. PixelsPerInch itself is not copied.
        FHeight = MulDiv(f->FHeight, PixelsPerInch, f->PixelsPerInch);
        FStyle = f->FStyle;
        FColor = f->FColor;
        FPitch = f->FPitch;
        FCharset = f->FCharset;
        FQuality = f->FQuality;
        FOrientation = f->FOrientation;
        Changed();
        return;
    }
    TGraphicsObject::Assign(Source);
}

// Builds the font on first use after a change. The handle belongs to the shared table: callers
// must not delete it, and must ask again after changing a property.
HFONT TFont::Handle()
{
    if (!FHandle.Handle())
        FHandle = TSharedFontHandle(LogFont());
    return FHandle.Handle();
}

// Takes over the description, not the handle: Value stays the caller's to delete. Null or anything
// that is not a font raises, and the font keeps its old settings.
void TFont::SetHandle(HFONT Value)
{
    LOGFONTW lf{};
    if (!Value || GetObjectW(Value, sizeof(lf), &lf) != sizeof(lf))
        throw EInvalidGraphicOperation(L"Invalid font handle");
    SetLogFont(lf);
}

LOGFONTW TFont::LogFont() const
{
    // Indexed by FQuality, so the order here has to follow the TFontQuality enum.
    static const BYTE qualities[] = {DEFAULT_QUALITY,          DRAFT_QUALITY,       PROOF_QUALITY,
                                     NONANTIALIASED_QUALITY,   ANTIALIASED_QUALITY, CLEARTYPE_QUALITY,
                                     CLEARTYPE_NATURAL_QUALITY};
    LOGFONTW lf{};
    lf.lfHeight = FHeight;
    // Escapement turns the line of text and orientation the single characters; both get the same
    // angle, so rotated text stays upright on its own baseline.
    lf.lfEscapement = FOrientation;
    lf.lfOrientation = FOrientation;
    lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = FCharset;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = qualities[FQuality];
    lf.lfPitchAndFamily = FPitch == fpFixed      ? FIXED_PITCH
                          : FPitch == fpVariable ? VARIABLE_PITCH
                                                 : DEFAULT_PITCH;
    // GDI has room for 31 characters and the closing null. A longer name is cut for GDI while
    // FName keeps it whole.
    size_t n = std::min(FName.size(), size_t(LF_FACESIZE - 1));
    std::wmemcpy(lf.lfFaceName, FName.data(), n);
    lf.lfFaceName[n] = 0;
    return lf;
}

// The reverse of LogFont, raising one Changing and one Changed for the whole set. Weight is
// reduced to bold or not at 700, so a 600 font reads as normal and a 900 one comes back from
// LogFont as 700.
void TFont::SetLogFont(const LOGFONTW& Value)
{
    Changing();
    FreeHandle();
    FName.assign(Value.lfFaceName, wcsnlen(Value.lfFaceName, LF_FACESIZE));
    FHeight = Value.lfHeight;
    FStyle = (Value.lfWeight >= FW_BOLD ? fsBold : 0u) | (Value.lfItalic ? fsItalic : 0u) |
             (Value.lfUnderline ? fsUnderline : 0u) | (Value.lfStrikeOut ? fsStrikeOut : 0u);
    FCharset = Value.lfCharSet;
    switch (Value.lfQuality) {
    case DRAFT_QUALITY:
        FQuality = fqDraft;
        break;
    case PROOF_QUALITY:
        FQuality = fqProof;
        break;
    case NONANTIALIASED_QUALITY:
        FQuality = fqNonAntialiased;
        break;
    case ANTIALIASED_QUALITY:
        FQuality = fqAntialiased;
        break;
    case CLEARTYPE_QUALITY:
        FQuality = fqClearType;
        break;
    case CLEARTYPE_NATURAL_QUALITY:
        FQuality = fqClearTypeNatural;
        break;
    default:
        FQuality = fqDefault;
    }
    // The pitch sits in the low two bits of this byte; the bits above hold the font family, which
    // is not kept.
    switch (Value.lfPitchAndFamily & 3) {
    case FIXED_PITCH:
        FPitch = fpFixed;
        break;
    case VARIABLE_PITCH:
        FPitch = fpVariable;
        break;
    default:
        FPitch = fpDefault;
    }
    FOrientation = Value.lfEscapement;
    Changed();
}

// An empty name is ignored, so the font keeps the face it had.
void TFont::SetName(const String& Value)
{
    if (Value.empty() || Value == FName)
        return;
    FName = Value;
    Modify();
}

void TFont::SetHeight(int Value)
{
    if (Value == FHeight)
        return;
    FHeight = Value;
    Modify();
}

// Turns the pixel height back into points: -11 at 96 pixels per inch is 8.25, rounded to 8. A font
// given a positive height, which GDI takes as cell height, reports a negative size.
int TFont::Size() const
{
    return -MulDiv(FHeight, 72, PixelsPerInch);
}

// Goes through the pixel height, so sizes that round to the same height count as no change and
// raise no event.
void TFont::SetSize(int Value)
{
    SetHeight(-MulDiv(Value, PixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles Value)
{
    // Drops bits beyond the four style flags, so they can't make an equal style look like a new
    // one.
    Value &= 0x0F;
    if (Value == FStyle)
        return;
    FStyle = Value;
    Modify();
}

// Changed alone is enough: the canvas treats it as a reason to deselect the font, and setting the
// text colour again is part of reselecting it. The GDI font is kept.
void TFont::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    Changed(); // the colour is not part of the GDI font
}

void TFont::SetPitch(TFontPitch Value)
{
    if (Value == FPitch)
        return;
    FPitch = Value;
    Modify();
}

void TFont::SetCharset(TFontCharset Value)
{
    if (Value == FCharset)
        return;
    FCharset = Value;
    Modify();
}

void TFont::SetQuality(TFontQuality Value)
{
    if (Value == FQuality)
        return;
    FQuality = Value;
    Modify();
}

void TFont::SetOrientation(int Value)
{
    if (Value == FOrientation)
        return;
    FOrientation = Value;
    Modify();
}

TBrush::~TBrush()
{
    FreeHandle();
}

void TBrush::FreeHandle()
{
    if (FHandle) {
        DeleteObject(FHandle);
        FHandle = nullptr;
    }
}

// Same order as for fonts: canvases put a stock brush in their DC before the old one is deleted,
// since GDI can't properly delete an object a DC still uses.
void TBrush::Modify()
{
    Changing();
    FreeHandle();
    Changed();
}

void TBrush::Assign(TPersistent* Source)
{
    if (auto* b = dynamic_cast<TBrush*>(Source)) {
        if (b == this)
            return;
        FColor = b->FColor;
        FStyle = b->FStyle;
        // Both brushes refer to the same bitmap afterwards; the picture is not copied.
        FBitmap = b->FBitmap;
        Modify();
        return;
    }
    TGraphicsObject::Assign(Source);
}

// Builds the brush on first use. A non-empty bitmap wins over the style, then clear, solid and the
// hatches. The brush owns the handle and deletes it at its next change.
HBRUSH TBrush::Handle()
{
    if (!FHandle) {
        COLORREF c = ColorToColorRef(FColor);
        if (FBitmap && !FBitmap->Empty()) {
            // Takes the bitmap out of its canvas's DC before GDI reads it. The pattern brush keeps
            // its own copy of the pixels, so drawing on the bitmap later doesn't change a brush
            // already made.
            FBitmap->FreeContext();
            FHandle = CreatePatternBrush(FBitmap->Handle());
        } else if (FStyle == bsClear) {
            LOGBRUSH lb{BS_NULL, 0, 0};
            FHandle = CreateBrushIndirect(&lb);
        } else if (FStyle == bsSolid) {
            FHandle = CreateSolidBrush(c);
        } else {
            static const int hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL,
                                          HS_BDIAGONAL,  HS_CROSS,    HS_DIAGCROSS};
            // The hatch styles follow one another from bsHorizontal, so the difference is the
            // index into the table.
            FHandle = CreateHatchBrush(hatches[FStyle - bsHorizontal], c);
        }
        if (!FHandle)
            throw EOutOfResources(L"Out of system resources");
    }
    return FHandle;
}

void TBrush::SetColor(TColor Value)
{
    // Setting clNone again still counts as a change when the style was set to something visible in
    // between: clNone, then bsSolid, then clNone ends as a clear brush.
    if (Value == FColor && !(Value == clNone && FStyle != bsClear))
        return;
    FColor = Value;
    // Like a user expects: no colour means no fill; giving a colour to a clear brush makes it paint.
    if (Value == clNone)
        FStyle = bsClear;
    else if (FStyle == bsClear)
        FStyle = bsSolid;
    Modify();
}

void TBrush::SetStyle(TBrushStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    Modify();
}

void TBrush::SetBitmap(TBitmap* Value)
{
    if (Value == FBitmap)
        return;
    FBitmap = Value;
    Modify();
}

TPen::~TPen()
{
    FreeHandle();
}

void TPen::FreeHandle()
{
    if (FHandle) {
        DeleteObject(FHandle);
        FHandle = nullptr;
    }
}

void TPen::Modify()
{
    Changing();
    FreeHandle();
    Changed();
}

void TPen::Assign(TPersistent* Source)
{
    if (auto* p = dynamic_cast<TPen*>(Source)) {
        if (p == this)
            return;
        FColor = p->FColor;
        FWidth = p->FWidth;
        FStyle = p->FStyle;
        FMode = p->FMode;
        Modify();
        return;
    }
    TGraphicsObject::Assign(Source);
}

// Builds the pen on first use, with FStyle as an index into the style table, whose order has to
// follow TPenStyle. GDI uses just the x part of the width, hence the 0 beside it.
HPEN TPen::Handle()
{
    if (!FHandle) {
        static const UINT styles[] = {PS_SOLID,      PS_DASH, PS_DOT,        PS_DASHDOT,
                                      PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
        LOGPEN lp{styles[FStyle], {FWidth, 0}, ColorToColorRef(FColor)};
        FHandle = CreatePenIndirect(&lp);
        if (!FHandle)
            throw EOutOfResources(L"Out of system resources");
    }
    return FHandle;
}

void TPen::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    Modify();
}

// Negative widths are ignored. Width 0 is allowed: GDI draws such a pen one pixel wide whatever
// the mapping mode.
void TPen::SetWidth(int Value)
{
    if (Value < 0 || Value == FWidth)
        return;
    FWidth = Value;
    Modify();
}

void TPen::SetStyle(TPenStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    Modify();
}

// The mode reaches the DC through RequiredState, which sets it along with the pen. Changed makes
// the canvas mark the pen as not selected, so the next line uses the new mode.
void TPen::SetMode(TPenMode Value)
{
    if (Value == FMode)
        return;
    FMode = Value;
    Changed(); // a DC setting, not part of the pen object
}

// Turns the pen mode into GDI's raster operation for SetROP2. The table is indexed by the mode, so
// its order has to follow TPenMode.
int TPen::Rop2() const
{
    static const int rops[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                               R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                               R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                               R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
    return rops[FMode];
}

// --- canvas
// -------------------------------------------------------------------------------------------------

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>())
{
    InitializeCriticalSection(&FLock);
    // Both events lead to the same deselecting method. OnChanging takes the old object out of the
    // DC before it is deleted; OnChange also catches changes that raise nothing else, such as a
    // font colour or pen mode, so that they are applied again. The handlers capture this canvas,
    // and replacing them would leave stale tools in the DC.
    FFont->OnChanging = [this](TObject*) { FontChanged(); };
    FFont->OnChange = [this](TObject*) { FontChanged(); };
    FPen->OnChanging = [this](TObject*) { PenChanged(); };
    FPen->OnChange = [this](TObject*) { PenChanged(); };
    FBrush->OnChanging = [this](TObject*) { BrushChanged(); };
    FBrush->OnChange = [this](TObject*) { BrushChanged(); };
}

TCanvas::~TCanvas()
{
    // Takes the tools out of the DC while they still exist; they are destroyed as members right
    // after this body. It doesn't release the DC, which is up to the derived canvas or whoever
    // supplied it.
    SetHandle(nullptr);
    DeleteCriticalSection(&FLock);
}

// A tool that changes may be about to lose its GDI object: take it out of the DC first.
void TCanvas::FontChanged()
{
    // The flag is set only while our font is in the DC, so the second of the two events finds
    // nothing to do and a canvas without a DC is left alone.
    if (FState & csFontValid) {
        SelectObject(FHandle, PlaceholderFont());
        FState &= ~unsigned(csFontValid);
    }
}

void TCanvas::PenChanged()
{
    if (FState & csPenValid) {
        SelectObject(FHandle, GetStockObject(BLACK_PEN));
        FState &= ~unsigned(csPenValid);
    }
}

void TCanvas::BrushChanged()
{
    if (FState & csBrushValid) {
        SelectObject(FHandle, GetStockObject(HOLLOW_BRUSH));
        FState &= ~unsigned(csBrushValid);
    }
}

void TCanvas::DeselectHandles()
{
    FontChanged();
    PenChanged();
    BrushChanged();
}

// Makes sure there is a DC, creating one if needed, but not that the font, pen or brush is in it.
// Code that calls GDI with this handle selects what it needs itself.
HDC TCanvas::Handle()
{
    RequiredState(csHandleValid);
    return FHandle;
}

// Puts in another DC, or none, after taking the tools out of the old one. The old DC is not
// deleted here: its owner must do that, as TBitmapCanvas::FreeContext does. With the new DC, just
// the handle counts as valid, so the tools are selected again when first needed.
void TCanvas::SetHandle(HDC Value)
{
    if (Value == FHandle)
        return;
    if (FHandle)
        DeselectHandles();
    FHandle = Value;
    FState = Value ? unsigned(csHandleValid) : 0u;
}

// Brings the DC into the state a drawing call needs, doing just the parts whose flag is missing.
// Callers include csHandleValid, since the steps for the tools select into FHandle without
// checking it. A second FillRect with nothing changed in between returns at once.
void TCanvas::RequiredState(unsigned Required)
{
    unsigned need = Required & ~FState;
    if (!need)
        return;
    if (need & csHandleValid) {
        // The derived class supplies the DC through SetHandle. One that leaves it null has nothing
        // to draw on, which ends in the exception.
        CreateHandle();
        if (!FHandle)
            throw EInvalidOperation(L"Canvas does not allow drawing");
        FState |= csHandleValid;
    }
    if (need & csFontValid) {
        SelectObject(FHandle, FFont->Handle());
        SetTextColor(FHandle, ColorToColorRef(FFont->Color()));
        FState |= csFontValid;
    }
    if (need & csPenValid) {
        SelectObject(FHandle, FPen->Handle());
        SetROP2(FHandle, FPen->Rop2());
        FState |= csPenValid;
    }
    if (need & csBrushValid) {
        HBRUSH b = FBrush->Handle();
        // Resets the brush's origin so that patterns line up with the new DC; GDI wants this done
        // before the brush is selected.
        UnrealizeObject(b);
        SelectObject(FHandle, b);
        if (FBrush->Color() != clNone)
            SetBkColor(FHandle, ColorToColorRef(FBrush->Color()));
        // A solid brush gives text, hatches and dashed lines a filled background; other styles let
        // what lies beneath show through. Background colour and mode therefore belong to the brush
        // state, and text output asks for csBrushValid too.
        SetBkMode(FHandle, FBrush->Style() == bsSolid ? OPAQUE : TRANSPARENT);
        FState |= csBrushValid;
    }
}

void TCanvas::Changing()
{
    THandlerEntry::Call(OnChanging, this);
}

void TCanvas::Changed()
{
    THandlerEntry::Call(OnChange, this);
}

// The pattern shared by the drawing methods: Changing, then RequiredState, the GDI call, Changed.
// RequiredState comes after the event, so a tool the handler changed is selected again before GDI
// draws. The right and bottom edges are not filled.
void TCanvas::FillRect(const TRect& R)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FillRect(FHandle, &R, FBrush->Handle());
    Changed();
}

// Draws a border one unit wide inside R with the brush, not with the pen.
void TCanvas::FrameRect(const TRect& R)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FrameRect(FHandle, &R, FBrush->Handle());
    Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Rectangle(FHandle, X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
    Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Ellipse(FHandle, X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& Points)
{
    if (Points.empty())
        return;
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    // GDI takes a plain array of POINT, so the points are converted into one that lives until the
    // call returns.
    std::vector<POINT> pts(Points.begin(), Points.end());
    ::Polygon(FHandle, pts.data(), int(pts.size()));
    Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& Points)
{
    if (Points.empty())
        return;
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    std::vector<POINT> pts(Points.begin(), Points.end());
    ::Polyline(FHandle, pts.data(), int(pts.size()));
    Changed();
}

// Raises no events, since no pixel changes. The position is kept by the DC, so it is lost when the
// canvas gets a new one.
void TCanvas::MoveTo(int X, int Y)
{
    RequiredState(csHandleValid);
    MoveToEx(FHandle, X, Y, nullptr);
}

// Draws from the current position, leaves out the end point itself and makes it the new position.
// The brush state is needed because the gaps of a dashed pen take the background colour and mode
// set with it.
void TCanvas::LineTo(int X, int Y)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::LineTo(FHandle, X, Y);
    Changed();
}

TPoint TCanvas::PenPos()
{
    RequiredState(csHandleValid);
    POINT p{};
    GetCurrentPositionEx(FHandle, &p);
    return p;
}

// Reads one pixel after flushing GDI's queued drawing. A point outside the bitmap or the clipping
// region gives clNone rather than an error.
TColor TCanvas::Pixels(int X, int Y)
{
    RequiredState(csHandleValid);
    GdiFlush();
    COLORREF c = GetPixel(FHandle, X, Y);
    return c == CLR_INVALID ? clNone : TColor(c);
}

void TCanvas::SetPixels(int X, int Y, TColor Value)
{
    Changing();
    RequiredState(csHandleValid | csPenValid);
    SetPixel(FHandle, X, Y, ColorToColorRef(Value));
    Changed();
}

// Draws at natural size with the corner at X, Y. A null or empty graphic is skipped without
// raising the events. The graphic asks the canvas for whatever it needs beyond the DC.
void TCanvas::Draw(int X, int Y, TGraphic* Graphic)
{
    if (!Graphic || Graphic->Empty())
        return;
    Changing();
    RequiredState(csHandleValid);
    Graphic->Draw(this, Bounds(X, Y, Graphic->Width(), Graphic->Height()));
    Changed();
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic, uint8_t Opacity)
{
    if (!Graphic || Graphic->Empty())
        return;
    Changing();
    RequiredState(csHandleValid);
    Graphic->DrawTransparent(this, Bounds(X, Y, Graphic->Width(), Graphic->Height()), Opacity);
    Changed();
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic)
{
    if (!Graphic || Graphic->Empty())
        return;
    Changing();
    RequiredState(csHandleValid);
    Graphic->Draw(this, R);
    Changed();
}

// Copies pixels from one canvas to another with the raster operation in CopyMode, some of which
// combine in the brush. The font and brush states also set the text and background colours, which
// GDI may use when a two-colour source is copied into a colour target.
void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source)
{
    if (!Canvas)
        return;
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    Canvas->RequiredState(csHandleValid | csBrushValid);
    if (Dest.Width() == Source.Width() && Dest.Height() == Source.Height()) {
        BitBlt(FHandle, Dest.left, Dest.top, Dest.Width(), Dest.Height(), Canvas->FHandle, Source.left,
               Source.top, CopyMode);
    } else {
        // COLORONCOLOR drops or repeats rows and columns instead of combining them, so no colours
        // appear that the source didn't have. The old mode goes back because FState doesn't track
        // it.
        int old = SetStretchBltMode(FHandle, COLORONCOLOR);
        StretchBlt(FHandle, Dest.left, Dest.top, Dest.Width(), Dest.Height(), Canvas->FHandle, Source.left,
                   Source.top, Source.Width(), Source.Height(), CopyMode);
        SetStretchBltMode(FHandle, old);
    }
    Changed();
}

// Fills Dest with the brush first, then copies the bitmap while skipping pixels of the given
// colour, so the brush shows where they were.
void TCanvas::BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color)
{
    if (!Bitmap || Bitmap->Empty())
        return;
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FillRect(FHandle, &Dest, FBrush->Handle());
    TransparentBlt(FHandle, Dest.left, Dest.top, Dest.Width(), Dest.Height(), Bitmap->Canvas()->Handle(),
                   Source.left, Source.top, Source.Width(), Source.Height(), ColorToColorRef(Color));
    Changed();
}

// GDI draws this rectangle by inverting, so drawing the same one twice restores the picture.
void TCanvas::DrawFocusRect(const TRect& R)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::DrawFocusRect(FHandle, &R);
    Changed();
}

// With Surface, the fill spreads over the connected area that has this colour. Without it, the
// colour is the border at which the fill stops.
void TCanvas::FloodFill(int X, int Y, TColor Color, bool Surface)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ExtFloodFill(FHandle, X, Y, ColorToColorRef(Color), Surface ? FLOODFILLSURFACE : FLOODFILLBORDER);
    Changed();
}

void TCanvas::TextOut(int X, int Y, const String& Text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    ExtTextOutW(FHandle, X, Y, UINT(TextFlags), nullptr, Text.c_str(), UINT(Text.size()), nullptr);
    Changed();
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const String& Text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    UINT options = ETO_CLIPPED | UINT(TextFlags);
    // The rectangle's background is painted in the brush's colour unless the brush is clear, in
    // which case just the clipped text is drawn.
    if (FBrush->Style() != bsClear)
        options |= ETO_OPAQUE;
    ExtTextOutW(FHandle, X, Y, options, &R, Text.c_str(), UINT(Text.size()), nullptr);
    Changed();
}

// Lays the text out with DrawText. R is both input and output: with tfCalcRect nothing is drawn
// and R comes back with the size the text needs.
void TCanvas::TextRect(TRect& R, const String& Text, TTextFormat Format)
{
    static const std::pair<unsigned, UINT> map[] = {{tfBottom, DT_BOTTOM},
                                                    {tfCalcRect, DT_CALCRECT},
                                                    {tfCenter, DT_CENTER},
                                                    {tfEndEllipsis, DT_END_ELLIPSIS},
                                                    {tfPathEllipsis, DT_PATH_ELLIPSIS},
                                                    {tfExpandTabs, DT_EXPANDTABS},
                                                    {tfExternalLeading, DT_EXTERNALLEADING},
                                                    {tfLeft, DT_LEFT},
                                                    {tfNoClip, DT_NOCLIP},
                                                    {tfNoPrefix, DT_NOPREFIX},
                                                    {tfRight, DT_RIGHT},
                                                    {tfSingleLine, DT_SINGLELINE},
                                                    {tfTop, DT_TOP},
                                                    {tfVerticalCenter, DT_VCENTER},
                                                    {tfWordBreak, DT_WORDBREAK},
                                                    {tfWordEllipsis, DT_WORD_ELLIPSIS},
                                                    {tfRtlReading, DT_RTLREADING}};
    // The flags of TTextFormat are numbered independently of GDI's, so each one set is translated
    // through the table. Left and top are 0 for GDI and so are what no flag at all means.
    UINT flags = 0;
    for (auto [tf, dt] : map)
        if (Format & tf)
            flags |= dt;
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    if (FBrush->Style() != bsClear && !(Format & tfCalcRect))
        ::FillRect(FHandle, &R, FBrush->Handle());
    // The background was filled above where wanted, so the text goes over it without painting
    // cells of its own. The mode must be put back: FState still calls the brush valid, and later
    // text would otherwise lose its background.
    int oldMode = SetBkMode(FHandle, TRANSPARENT);
    DrawTextW(FHandle, Text.c_str(), int(Text.size()), &R, flags);
    SetBkMode(FHandle, oldMode);
    Changed();
}

// Measures one line in the canvas font. Nothing is painted, so the brush isn't needed and no
// events are raised.
TSize TCanvas::TextExtent(const String& Text)
{
    RequiredState(csHandleValid | csFontValid);
    SIZE s{0, 0};
    GetTextExtentPoint32W(FHandle, Text.c_str(), int(Text.size()), &s);
    return s;
}

TRect TCanvas::ClipRect()
{
    RequiredState(csHandleValid);
    RECT r{};
    GetClipBox(FHandle, &r);
    return r;
}

// Forgets what is selected, so the next drawing call selects the tools and sets the colours
// afresh. Needed after code outside the canvas changed the DC.
void TCanvas::Refresh()
{
    DeselectHandles();
}

// The same thread may lock again without blocking, and each Lock or successful TryLock needs its
// own Unlock. The count changes while the section is held, which protects it as well. The drawing
// methods take no lock themselves, so threads sharing a canvas must do so around them.
void TCanvas::Lock()
{
    EnterCriticalSection(&FLock);
    ++FLockCount;
}

void TCanvas::Unlock()
{
    --FLockCount;
    LeaveCriticalSection(&FLock);
}

bool TCanvas::TryLock()
{
    if (!TryEnterCriticalSection(&FLock))
        return false;
    ++FLockCount;
    return true;
}

// --- graphics
// -----------------------------------------------------------------------------------------------

void TGraphic::SetTransparent(bool Value)
{
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    Changed();
}

// Setting the flag counts as a change and raises OnChange; clearing it, as after saving, is
// silent.
void TGraphic::SetModified(bool Value)
{
    if (Value)
        Changed();
    else
        FModified = false;
}

void TGraphic::Changed()
{
    // Set before the event, so a handler that asks already sees the graphic as modified.
    FModified = true;
    THandlerEntry::Call(OnChange, this);
}

void TGraphic::LoadFromFile(const String& FileName)
{
    // Other programs may read the file meanwhile but not write to it.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const String& FileName)
{
    TFileStream stream(FileName, fmCreate);
    SaveToStream(stream);
}

void TGraphic::LoadFromResourceName(HINSTANCE Instance, const String& Name)
{
    std::vector<uint8_t> bytes = LoadResourceBytes(Instance, Name, RT_RCDATA);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    // LoadFromStream reads from the current position, which writing left at the end.
    stream.SetPosition(0);
    LoadFromStream(stream);
}

// Any picture drawn at a constant opacity: draw it onto a copy of what lies beneath, then blend that copy.
void TGraphic::DrawTransparent(TCanvas* Canvas, const TRect& Rect, uint8_t Opacity)
{
    // Full opacity needs no layer. An override of DrawTransparent may also rely on this method
    // coming back through Draw, as TBitmap's does.
    if (Opacity == 255) {
        Draw(Canvas, Rect);
        return;
    }
    if (Opacity == 0 || Rect.IsEmpty())
        return;
    TBitmap layer(Rect.Width(), Rect.Height(), pf32bit);
    HDC dst = Canvas->Handle();
    HDC src = layer.Canvas()->Handle();
    BitBlt(src, 0, 0, Rect.Width(), Rect.Height(), dst, Rect.left, Rect.top, SRCCOPY);
    Draw(layer.Canvas(), TRect(0, 0, Rect.Width(), Rect.Height()));
    // No per-pixel alpha, so the layer's alpha bytes play no part. At opacity 128 a layer value of
    // 200 over 100 gives (200*128 + 100*127)/255, about 150. Where the picture left the layer
    // untouched, both values are equal and nothing changes.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, Opacity, 0};
    GdiFlush();
    AlphaBlend(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), src, 0, 0, Rect.Width(), Rect.Height(),
               bf);
}

// Returns a copy of the resource's bytes, so the result doesn't depend on the module staying
// loaded. A null Instance means the program's own executable, and a resource that can't be found
// or loaded raises.
std::vector<uint8_t> LoadResourceBytes(HINSTANCE Instance, const String& Name, LPCWSTR Type)
{
    HMODULE module = Instance ? Instance : GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, Name.c_str(), Type);
    HGLOBAL data = info ? LoadResource(module, info) : nullptr;
    const void* p = data ? LockResource(data) : nullptr;
    if (!p)
        throw EResNotFound(L"Resource " + Name + L" not found");
    auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + SizeofResource(module, info));
}

// --- bitmap
// -------------------------------------------------------------------------------------------------

TBitmap::TBitmap() = default;

// Starts out white, since there is no canvas brush yet to take a colour from. A zero or negative
// side gives an empty bitmap without a handle.
TBitmap::TBitmap(int AWidth, int AHeight, TPixelFormat AFormat)
{
    FPixelFormat = AFormat;
    NewImage(AWidth, AHeight, AFormat, false);
}

TBitmap::~TBitmap()
{
    // The canvas goes first because its DC may hold the bitmap, and GDI can't delete a bitmap that
    // is still selected.
    FCanvas.reset();
    if (FHandle)
        DeleteObject(FHandle);
}

void TBitmap::FreeContext()
{
    if (FCanvas)
        FCanvas->FreeContext();
}

// Makes a new DIB section; the old picture is copied into its top-left corner when asked, the rest takes
// the canvas brush colour. Filling is skipped when the caller overwrites every pixel at once.
void TBitmap::NewImage(int AWidth, int AHeight, TPixelFormat AFormat, bool KeepPicture, bool Fill)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    // A device bitmap has no pixels in FBits, so it is turned into a DIB before copying. MakeDIB
    // calls back here with KeepPicture off, so the recursion ends after one step.
    if (KeepPicture)
        MakeDIB();
    // The old bitmap must leave the canvas's DC: it may be selected into another DC for copying
    // below, and is then deleted.
    FreeContext();
    HBITMAP handle = nullptr;
    void* bits = nullptr;
    if (AWidth > 0 && AHeight > 0) {
        TBitmapInfo info;
        FillHeader(info, AWidth, AHeight, AFormat);
        if (AFormat == pf15bit)
            info.Header.biCompression = BI_RGB; // 16 bits with the default 5-5-5 layout
        handle = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                  nullptr, 0);
        // Thrown before the members change, so the bitmap keeps its old picture and size.
        if (!handle)
            throw EOutOfResources(L"Out of system resources");
        TColor fill = FCanvas ? FCanvas->Brush()->Color() : clWhite;
        const COLORREF colour = ColorToColorRef(fill == clNone ? clWhite : fill);
        const bool keep = KeepPicture && FHandle;
        if (Fill && !keep && BitsPerPixel(AFormat) == 32) {
            // Most bitmaps are 32-bit and new: their pixels are written here rather than through a memory
            // DC, a brush and FillRect (the alpha byte stays 0, as a GDI fill leaves it).
            const uint32_t pixel =
                (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
            // A COLORREF has red in the low byte and a 32-bit DIB has blue there, so pure red
            // turns from 0x0000FF into 0xFF0000. Rows have no padding at 32 bits, so the image is
            // one run of width times height values.
            std::fill_n(static_cast<uint32_t*>(bits), size_t(AWidth) * size_t(AHeight), pixel);
        } else if (Fill || keep) {
            TMemoryDC dc(handle);
            HBRUSH brush = CreateSolidBrush(colour);
            RECT all{0, 0, AWidth, AHeight};
            ::FillRect(dc, &all, brush);
            DeleteObject(brush);
            if (keep) {
                TMemoryDC old(FHandle);
                // Copies just the overlap: going from 100x50 to 80x60 keeps 80x50 and leaves the
                // ten lower rows in the fill colour. BitBlt also converts between pixel formats,
                // which SetPixelFormat relies on.
                BitBlt(dc, 0, 0, std::min(AWidth, FWidth), std::min(AHeight, FHeight), old, 0, 0, SRCCOPY);
            }
            GdiFlush();
        }
    }
    // The old bitmap goes last, once its picture has been copied. The canvas will select the new
    // handle when it next needs a DC.
    if (FHandle)
        DeleteObject(FHandle);
    FHandle = handle;
    FBits = bits;
    FDevice = false;
    FWidth = AWidth;
    FHeight = AHeight;
    FPixelFormat = AFormat;
}

// Writes the pixels bottom-up, whichever kind of bitmap holds them. Bits must have room for
// BytesPerScanLine() times the height. A DIB is copied in one piece; a device bitmap has its rows
// turned over, so at height 3 its first row lands in the third place.
void TBitmap::CopyPixelsTo(void* Bits)
{
    const size_t stride = size_t(BytesPerScanLine());
    GdiFlush();
    if (!FDevice) {
        std::memcpy(Bits, FBits, stride * size_t(FHeight));
        return;
    }
    // A device bitmap gives its rows top-down, a DIB keeps them bottom-up.
    std::vector<uint8_t> rows(stride * size_t(FHeight));
    GetBitmapBits(FHandle, LONG(rows.size()), rows.data());
    for (int y = 0; y < FHeight; ++y)
        std::memcpy(static_cast<uint8_t*>(Bits) + size_t(FHeight - 1 - y) * stride,
                    rows.data() + size_t(y) * stride, stride);
}

// Turns a device bitmap back into a DIB section, so that FBits can be used. The pixels are read
// out before NewImage deletes the old handle, and the fill is skipped since all of them are
// written again.
void TBitmap::MakeDIB()
{
    if (!FDevice)
        return;
    std::vector<uint8_t> pixels(size_t(BytesPerScanLine()) * size_t(FHeight));
    CopyPixelsTo(pixels.data());
    NewImage(FWidth, FHeight, FPixelFormat, false, false);
    std::memcpy(FBits, pixels.data(), pixels.size());
}

// Switches between a DIB section and a device bitmap. Pictures that are empty, not 32-bit or
// already of the wanted kind are left alone. No change event is raised, because the picture looks
// the same.
void TBitmap::SetHandleType(TBitmapHandleType Value)
{
    if (Value == bmDIB) {
        MakeDIB();
        return;
    }
    if (FDevice || !FHandle || BitsPerPixel(FPixelFormat) != 32)
        return;
    // The bitmap is about to be replaced, so it must leave the canvas's DC, and GDI's queued
    // drawing must reach FBits before the rows are copied.
    FreeContext();
    GdiFlush();
    const size_t stride = size_t(BytesPerScanLine());
    std::vector<uint8_t> rows(stride * size_t(FHeight));
    for (int y = 0; y < FHeight; ++y)
        std::memcpy(rows.data() + size_t(y) * stride,
                    static_cast<const uint8_t*>(FBits) + size_t(FHeight - 1 - y) * stride, stride);
    // The bytes go in as they are, alpha included, so a picture blended by its alpha draws the same.
    HBITMAP device = CreateBitmap(FWidth, FHeight, 1, 32, rows.data());
    if (!device)
        return; // the picture simply stays a DIB
    DeleteObject(FHandle);
    FHandle = device;
    FBits = nullptr;
    FDevice = true;
}

// Keeps the picture at the top left: it is cropped or extended, not scaled. New area takes the
// canvas brush colour.
void TBitmap::SetSize(int AWidth, int AHeight)
{
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    NewImage(AWidth, AHeight, FPixelFormat, true);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    NewImage(FWidth, FHeight, Value, true);
    Changed();
}

// Turning it off matters only for a bitmap that is monochrome now; one with colours keeps its
// format.
void TBitmap::SetMonochrome(bool Value)
{
    if (Value)
        SetPixelFormat(pf1bit);
    else if (Monochrome())
        SetPixelFormat(pfDevice);
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value)
{
    if (Value == FAlphaFormat)
        return;
    FAlphaFormat = Value;
    Changed();
}

// Made on first use and owned by the bitmap. Its DC comes later still, when something is drawn or
// read.
TCanvas* TBitmap::Canvas()
{
    if (!FCanvas)
        FCanvas = std::make_unique<TBitmapCanvas>(this);
    return FCanvas.get();
}

// The bitmap stays the owner, and the handle is null while it is empty. It may still be selected
// in the canvas's DC, so code that selects it elsewhere calls FreeContext first, as TBrush::Handle
// does.
HBITMAP TBitmap::Handle()
{
    GdiFlush();
    return FHandle;
}

// Takes ownership of Value; null empties the bitmap. A DIB section is adopted as it is, while a
// device bitmap is copied and then deleted, so the caller must not use that handle afterwards.
void TBitmap::SetHandle(HBITMAP Value)
{
    FreeContext();
    if (!Value) {
        NewImage(0, 0, FPixelFormat, false);
        Changed();
        return;
    }
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION just for DIB sections; for a device bitmap it returns the
    // smaller BITMAP size.
    if (GetObjectW(Value, sizeof(ds), &ds) == sizeof(ds) && ds.dsBm.bmBits) {
        if (FHandle && FHandle != Value)
            DeleteObject(FHandle);
        FHandle = Value;
        FBits = ds.dsBm.bmBits;
        FDevice = false;
        FWidth = ds.dsBm.bmWidth;
        FHeight = std::abs(ds.dsBm.bmHeight);
        FPixelFormat = FormatOfDepth(ds.dsBm.bmBitsPixel);
    } else {
        // A device bitmap: copy it into a DIB section of matching kind and drop it.
        BITMAP bm{};
        if (!GetObjectW(Value, sizeof(bm), &bm))
            throw EInvalidGraphic(L"Invalid bitmap handle");
        NewImage(0, 0, FPixelFormat, false);
        NewImage(bm.bmWidth, bm.bmHeight, bm.bmBitsPixel == 1 ? pf1bit : pf32bit, false);
        {
            TMemoryDC src(Value);
            TMemoryDC dst(FHandle);
            BitBlt(dst, 0, 0, FWidth, FHeight, src, 0, 0, SRCCOPY);
            GdiFlush();
        }
        DeleteObject(Value);
    }
    Changed();
}

// Hands the bitmap over and leaves this object empty. The caller must delete the handle. It has
// already left the canvas's DC, so it can be selected anywhere.
HBITMAP TBitmap::ReleaseHandle()
{
    MakeDIB(); // whoever takes the handle has always had a DIB section
    FreeContext();
    HBITMAP h = FHandle;
    FHandle = nullptr;
    FBits = nullptr;
    FWidth = FHeight = 0;
    Changed();
    return h;
}

// DIB rows are padded to whole 32-bit units. Three pixels at 24 bits are 72 bits, which take three
// units or 12 bytes; ten pixels at 1 bit take 4 bytes.
int TBitmap::BytesPerScanLine() const
{
    return ((FWidth * BitsPerPixel(FPixelFormat) + 31) / 32) * 4;
}

// Row 0 is the top row, stored last: at height 3 it starts two strides into the bits. The pointer
// is good until the picture is resized, reformatted, replaced or changed to a device bitmap.
void* TBitmap::ScanLine(int Row)
{
    if (!FHandle || Row < 0 || Row >= FHeight)
        throw EInvalidGraphicOperation(L"Scan line index out of range");
    // Must come before FBits is used, which is null for a device bitmap. The flush then makes
    // GDI's pending drawing visible in memory.
    MakeDIB();
    GdiFlush();
    return static_cast<uint8_t*>(FBits) + size_t(FHeight - 1 - Row) * size_t(BytesPerScanLine());
}

// The fixed colour if one was chosen, else the pixel in the bottom left corner. An empty bitmap
// has no such pixel and answers clDefault.
TColor TBitmap::TransparentColor()
{
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault)
        return FTransparentColor;
    if (Empty())
        return clDefault;
    return Canvas()->Pixels(0, FHeight - 1);
}

// Choosing a colour also switches to fixed mode, and clDefault switches back to taking it from the
// corner pixel.
void TBitmap::SetTransparentColor(TColor Value)
{
    FTransparentColor = Value;
    FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value)
{
    if (Value == FTransparentMode)
        return;
    FTransparentMode = Value;
    if (Value == tmAuto)
        FTransparentColor = clDefault;
    Changed();
}

// Copies a bitmap with its transparency settings, or draws an icon into a new image; null empties
// it. Other sources are left to the base class.
void TBitmap::Assign(TPersistent* Source)
{
    if (!Source) {
        NewImage(0, 0, FPixelFormat, false);
        Changed();
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        if (b == this)
            return;
        // Every pixel is copied over below.
        NewImage(b->FWidth, b->FHeight, b->FPixelFormat, false, false);
        if (FHandle) {
            // Up to 8 bits a pixel is an index, so the source's colour table has to come along or
            // the copied indices would show this bitmap's default colours. Reading and setting a
            // table needs each bitmap in a DC; ours is given up again afterwards.
            if (BitsPerPixel(FPixelFormat) <= 8) {
                RGBQUAD colors[256];
                UINT n = GetDIBColorTable(b->Canvas()->Handle(), 0, 256, colors);
                SetDIBColorTable(Canvas()->Handle(), 0, n, colors);
                FreeContext();
            }
            b->CopyPixelsTo(FBits);
            if (b->FDevice)
                SetHandleType(bmDDB); // a copy of a packed picture stays packed
        }
        FAlphaFormat = b->FAlphaFormat;
        FTransparent = b->FTransparent;
        FTransparentColor = b->FTransparentColor;
        FTransparentMode = b->FTransparentMode;
        Changed();
        return;
    }
    if (auto* icon = dynamic_cast<TIcon*>(Source)) {
        NewImage(0, 0, FPixelFormat, false);
        NewImage(icon->Width(), icon->Height(), FPixelFormat, false);
        // The new image has the canvas brush colour, which stays visible where the icon is
        // transparent.
        if (FHandle)
            icon->Draw(Canvas(), TRect(0, 0, FWidth, FHeight));
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

// Reads a BMP file from the stream's current position. The sizes in the headers are checked before
// the old picture is dropped, so a malformed header raises and leaves the bitmap as it was.
// SetDIBits then unpacks the pixels, including compressed and top-down ones.
void TBitmap::LoadFromStream(TStream& Stream)
{
    BITMAPFILEHEADER fh{};
    if (Stream.Read(&fh, sizeof(fh)) != int32_t(sizeof(fh)) || fh.bfType != 0x4D42)
        throw EInvalidGraphic(L"Bitmap image is not valid");
    // Trust the stream rather than bfSize, which some writers leave at 0.
    int64_t rest = Stream.GetSize() - Stream.GetPosition();
    if (fh.bfSize >= sizeof(fh) + sizeof(BITMAPINFOHEADER) && int64_t(fh.bfSize - sizeof(fh)) <= rest)
        rest = fh.bfSize - sizeof(fh);
    if (rest < int64_t(sizeof(BITMAPINFOHEADER)) || rest > (int64_t(1) << 30))
        throw EInvalidGraphic(L"Bitmap image is not valid");
    // Room for a full colour table past the data: a file too short for the table it announces then
    // yields zero entries instead of reads beyond the buffer.
    std::vector<uint8_t> data(size_t(rest) + sizeof(RGBQUAD) * 256);
    Stream.ReadBuffer(data.data(), int32_t(rest));
    auto* ih = reinterpret_cast<BITMAPINFOHEADER*>(data.data());
    int width = ih->biWidth;
    int height = std::abs(ih->biHeight);
    int bpp = ih->biBitCount;
    bool known = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    if (ih->biSize < sizeof(BITMAPINFOHEADER) || ih->biSize > rest || width <= 0 || height <= 0 || !known ||
        int64_t(width) * height > (int64_t(1) << 28))
        throw EInvalidGraphic(L"Bitmap image is not valid");
    // A count of 0 means the full table for the depth, 16 entries at 4 bits; a larger count than
    // 256 is cut.
    size_t colors = bpp <= 8 ? (ih->biClrUsed ? std::min<size_t>(ih->biClrUsed, 256) : size_t(1) << bpp) : 0;
    // The three masks follow a 40-byte header. Longer headers have them inside, counted in biSize.
    size_t masks = (ih->biCompression == BI_BITFIELDS && ih->biSize == sizeof(BITMAPINFOHEADER)) ? 12 : 0;
    // The offset counts from the start of the file, but data starts after the 14-byte file header:
    // a usual 24-bit file says 54, which is 40 here. An offset too small to be one is replaced by
    // the place right after header, masks and table.
    size_t offBits = fh.bfOffBits >= sizeof(fh) ? fh.bfOffBits - sizeof(fh) : ih->biSize + masks + colors * 4;
    int64_t stride = ((int64_t(width) * bpp + 31) / 32) * 4;
    // The size of uncompressed pixels follows from the dimensions and is checked in full.
    // Run-length data has no such size, so just its start is checked.
    bool raw = ih->biCompression == BI_RGB || ih->biCompression == BI_BITFIELDS;
    if (offBits > size_t(rest) || (raw && int64_t(offBits) + stride * height > rest))
        throw EInvalidGraphic(L"Bitmap image is not valid");

    TPixelFormat format = FormatOfDepth(bpp);
    // An uncompressed 16-bit file without masks is 5-5-5, which the bit count alone can't show.
    if (bpp == 16 && ih->biCompression == BI_RGB)
        format = pf15bit;
    // Emptying the bitmap first frees the old pixels before the new ones are allocated.
    NewImage(0, 0, format, false);
    NewImage(width, height, format, false);
    if (bpp <= 8) {
        std::vector<RGBQUAD> table(colors);
        std::memcpy(table.data(), data.data() + ih->biSize, colors * sizeof(RGBQUAD));
        SetDIBColorTable(Canvas()->Handle(), 0, UINT(colors), table.data());
        // SetDIBits requires that the bitmap not be selected in a DC, and setting the colour table
        // put it in one.
        FreeContext();
    }
    HDC screen = GetDC(nullptr);
    int lines = SetDIBits(screen, FHandle, 0, UINT(height), data.data() + offBits,
                          reinterpret_cast<BITMAPINFO*>(data.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (lines <= 0)
        throw EInvalidGraphic(L"Bitmap image is not valid");
    FAlphaFormat = afIgnored;
    Changed();
}

// Writes a bottom-up, uncompressed BMP in the bitmap's own format. An empty bitmap writes nothing,
// not even a header.
void TBitmap::SaveToStream(TStream& Stream)
{
    if (Empty())
        return;
    FreeContext();
    GdiFlush();
    TBitmapInfo info;
    FillHeader(info, FWidth, FHeight, FPixelFormat);
    if (FPixelFormat == pf15bit)
        info.Header.biCompression = BI_RGB;
    size_t colors = BitsPerPixel(FPixelFormat) <= 8 ? size_t(1) << BitsPerPixel(FPixelFormat) : 0;
    // The colours come from the bitmap itself, since its table may differ from the default that
    // FillHeader put there. The count read back is the count written.
    if (colors) {
        TMemoryDC dc(FHandle);
        colors = GetDIBColorTable(dc, 0, UINT(colors), info.Colors);
        info.Header.biClrUsed = DWORD(colors);
    }
    size_t masks = info.Header.biCompression == BI_BITFIELDS ? 12 : 0;
    size_t imageSize = size_t(BytesPerScanLine()) * size_t(FHeight);
    info.Header.biSizeImage = DWORD(imageSize);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    // Pixels start after both headers, the masks and the colour table: 54 for 24 bits, 66 for
    // 5-6-5 and 1078 for 8 bits with 256 colours.
    fh.bfOffBits = DWORD(sizeof(fh) + sizeof(BITMAPINFOHEADER) + masks + colors * sizeof(RGBQUAD));
    fh.bfSize = DWORD(fh.bfOffBits + imageSize);
    Stream.WriteBuffer(&fh, sizeof(fh));
    // Writes header and masks or table in one go, relying on Colors following Header in
    // TBitmapInfo. Masks and colours share that space but don't occur together, as masks belong to
    // 16 bits and tables to 8 or fewer.
    Stream.WriteBuffer(&info, int32_t(sizeof(BITMAPINFOHEADER) + masks + colors * sizeof(RGBQUAD)));
    if (FDevice) {
        std::vector<uint8_t> pixels(imageSize);
        CopyPixelsTo(pixels.data());
        Stream.WriteBuffer(pixels.data(), int32_t(imageSize));
        return;
    }
    Stream.WriteBuffer(FBits, int32_t(imageSize));
}

// Reads a bitmap resource, which has no file header, so LoadFromStream wouldn't do. Loaded as a
// DIB section, it is adopted by SetHandle without another copy.
void TBitmap::LoadFromResourceName(HINSTANCE Instance, const String& Name)
{
    HMODULE module = Instance ? Instance : GetModuleHandleW(nullptr);
    auto h = static_cast<HBITMAP>(LoadImageW(module, Name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!h)
        throw EResNotFound(L"Resource " + Name + L" not found");
    SetHandle(h);
    FAlphaFormat = afIgnored;
}

namespace {

// A premultiplied copy of a 32-bit picture with straight alpha, for AlphaBlend.
std::unique_ptr<TBitmap> Premultiplied(TBitmap& Source)
{
    auto out = std::make_unique<TBitmap>(Source.Width(), Source.Height(), pf32bit);
    for (int y = 0; y < Source.Height(); ++y) {
        auto* s = static_cast<const uint8_t*>(Source.ScanLine(y));
        auto* d = static_cast<uint8_t*>(out->ScanLine(y));
        for (int x = 0; x < Source.Width(); ++x, s += 4, d += 4) {
            unsigned a = s[3];
            // Scales each colour by its alpha, with 127 added to round to the nearest: 200 at
            // alpha 128 gives (25600 + 127)/255 = 100. AlphaBlend needs this form, or
            // half-transparent edges come out too bright.
            d[0] = uint8_t((s[0] * a + 127) / 255);
            d[1] = uint8_t((s[1] * a + 127) / 255);
            d[2] = uint8_t((s[2] * a + 127) / 255);
            d[3] = uint8_t(a);
        }
    }
    return out;
}

} // namespace

void TBitmap::Draw(TCanvas* Canvas, const TRect& Rect)
{
    DrawTransparent(Canvas, Rect, 255);
}

// Tries the ways of drawing in order: per-pixel alpha, then constant opacity through a layer, then
// a transparent colour, then a plain stretch. A bitmap drawn by its alpha therefore doesn't use
// its transparent colour.
void TBitmap::DrawTransparent(TCanvas* Canvas, const TRect& Rect, uint8_t Opacity)
{
    if (Empty() || Rect.IsEmpty())
        return;
    HDC dst = Canvas->Handle();
    if (FPixelFormat == pf32bit && FAlphaFormat != afIgnored) {
        std::unique_ptr<TBitmap> premultiplied;
        TBitmap* src = this;
        // Straight alpha is multiplied into a temporary copy, which has to live until the blend is
        // done. Pictures in the other alpha format are taken as multiplied already.
        if (FAlphaFormat == afDefined) {
            premultiplied = Premultiplied(*this);
            src = premultiplied.get();
        }
        // Opacity and the alpha of each pixel work together, so no separate layer is needed here.
        BLENDFUNCTION bf{AC_SRC_OVER, 0, Opacity, AC_SRC_ALPHA};
        HDC srcDC = src->Canvas()->Handle();
        GdiFlush();
        AlphaBlend(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), srcDC, 0, 0, FWidth, FHeight, bf);
        return;
    }
    if (Opacity != 255) {
        // The base method draws onto its layer through Draw, which comes back here with opacity
        // 255 and takes one of the branches below.
        TGraphic::DrawTransparent(Canvas, Rect, Opacity);
        return;
    }
    HDC srcDC = this->Canvas()->Handle();
    GdiFlush();
    if (Transparent()) {
        TransparentBlt(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), srcDC, 0, 0, FWidth, FHeight,
                       ColorToColorRef(TransparentColor()));
        return;
    }
    COLORREF oldText = 0, oldBk = 0;
    if (Monochrome()) {
        // GDI may colour a two-colour source with the target's text and background colours, so
        // these are set to black and white for the copy. They are restored because the canvas
        // believes its own are still in place.
        oldText = SetTextColor(dst, RGB(0, 0, 0));
        oldBk = SetBkColor(dst, RGB(255, 255, 255));
    }
    int oldMode = SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), srcDC, 0, 0, FWidth, FHeight,
               Canvas->CopyMode);
    SetStretchBltMode(dst, oldMode);
    if (Monochrome()) {
        SetTextColor(dst, oldText);
        SetBkColor(dst, oldBk);
    }
}

// Must be done here: the base destructor just detaches the DC and would leave it undeleted, with
// the bitmap still in it.
TBitmapCanvas::~TBitmapCanvas()
{
    FreeContext();
}

// Makes a memory DC and puts the bitmap in it, remembering the one that was there. An empty bitmap
// still gets a DC, holding GDI's default bitmap.
void TBitmapCanvas::CreateHandle()
{
    HDC dc = NewMemoryDC();
    FOldBitmap = FBitmap->FHandle ? static_cast<HBITMAP>(SelectObject(dc, FBitmap->FHandle)) : nullptr;
    SetHandle(dc);
}

// Gives up the DC; the next drawing call makes another. The tools come out first through
// SetHandle, then the bitmap, which can be deleted or selected elsewhere from then on, and the DC
// goes last. Does nothing when there is no DC.
void TBitmapCanvas::FreeContext()
{
    HDC dc = HandleOrNull();
    if (!dc)
        return;
    SetHandle(nullptr);
    if (FOldBitmap)
        SelectObject(dc, FOldBitmap);
    FOldBitmap = nullptr;
    DeleteDC(dc);
}

// --- icon
// ---------------------------------------------------------------------------------------------------

TIcon::~TIcon()
{
    FreeHandle();
}

void TIcon::FreeHandle()
{
    if (FHandle) {
        DestroyIcon(FHandle);
        FHandle = nullptr;
    }
    FIconWidth = FIconHeight = 0;
}

// The real width once an icon is loaded, before that the requested one, which guides the choice of
// image in the load methods.
int TIcon::Width() const
{
    return FHandle ? FIconWidth : FRequestedWidth;
}

int TIcon::Height() const
{
    return FHandle ? FIconHeight : FRequestedHeight;
}

// Takes ownership of Value and destroys the icon held before. The stored file bytes are dropped
// because they describe the old icon; a loader that has new ones sets them after this call.
void TIcon::SetHandle(HICON Value)
{
    if (Value == FHandle)
        return;
    FreeHandle();
    FData.clear();
    FHandle = Value;
    if (Value) {
        ICONINFO ii{};
        if (GetIconInfo(Value, &ii)) {
            BITMAP bm{};
            HBITMAP measure = ii.hbmColor ? ii.hbmColor : ii.hbmMask;
            if (GetObjectW(measure, sizeof(bm), &bm)) {
                FIconWidth = bm.bmWidth;
                // An icon without a colour bitmap keeps both of its masks in one bitmap of double
                // height, so 32x64 means a 32x32 icon.
                FIconHeight = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
            }
            // GetIconInfo hands out copies of both bitmaps, which the caller has to delete.
            if (ii.hbmColor)
                DeleteObject(ii.hbmColor);
            if (ii.hbmMask)
                DeleteObject(ii.hbmMask);
        }
    }
    Changed();
}

// The icon passes to the caller, who must destroy it. This object is left empty, without the file
// bytes.
HICON TIcon::ReleaseHandle()
{
    HICON h = FHandle;
    FHandle = nullptr;
    FIconWidth = FIconHeight = 0;
    FData.clear();
    Changed();
    return h;
}

void TIcon::Assign(TPersistent* Source)
{
    if (!Source) {
        SetHandle(nullptr);
        return;
    }
    if (auto* i = dynamic_cast<TIcon*>(Source)) {
        if (i == this)
            return;
        std::vector<uint8_t> data = i->FData;
        SetHandle(i->FHandle ? CopyIcon(i->FHandle) : nullptr);
        // Set after SetHandle, which clears it. With the bytes copied too, the copy can be saved
        // just like its source.
        FData = std::move(data);
        return;
    }
    TGraphic::Assign(Source);
}

// Reads a whole .ico or .cur file, picks the image that fits best and builds the icon from it. All
// the bytes are kept in FData so that SaveToStream can write each size back, not just the one
// shown. Until the new icon exists, a failure leaves the old one in place.
void TIcon::LoadFromStream(TStream& Stream)
{
    int64_t size = Stream.GetSize() - Stream.GetPosition();
    if (size < 6 || size > (int64_t(1) << 26))
        throw EInvalidGraphic(L"Icon image is not valid");
    std::vector<uint8_t> data(static_cast<size_t>(size));
    Stream.ReadBuffer(data.data(), int32_t(size));
    auto word = [&](size_t at) { return unsigned(data[at] | (data[at + 1] << 8)); };
    auto dword = [&](size_t at) { return uint32_t(word(at) | (word(at + 2) << 16)); };
    unsigned count = word(4);
    // After the 6-byte header each image has a 16-byte entry; the type is 1 for icons and 2 for
    // cursors. The count must fit the data, which makes the reads in the loop stay inside it.
    if (word(0) != 0 || (word(2) != 1 && word(2) != 2) || count == 0 || 6 + size_t(count) * 16 > data.size())
        throw EInvalidGraphic(L"Icon image is not valid");
    int want = FRequestedWidth ? FRequestedWidth : GetSystemMetrics(SM_CXICON);
    int best = -1, bestWidth = 0, bestBits = 0;
    for (unsigned i = 0; i < count; ++i) {
        size_t e = 6 + size_t(i) * 16;
        // The format stores 256 as 0, since the field is one byte.
        int w = data[e] ? data[e] : 256;
        int bits = int(word(e + 6));
        uint32_t bytes = dword(e + 8), offset = dword(e + 12);
        // Entries pointing outside the data are passed over, so one bad image doesn't spoil the
        // rest. Subtracting instead of adding offset and size keeps the test from overflowing.
        if (offset >= data.size() || bytes > data.size() - offset)
            continue;
        // An exact width wins, and among exact ones the higher bit count; otherwise the nearest
        // width, the first on a tie. Wanting 32 from 16, 48, 32 at 8 bits and 32 at 32 bits picks
        // 16, keeps it over 48, then takes the third and finally the fourth.
        bool better = best < 0 || (w == want && (bestWidth != want || bits > bestBits)) ||
                      (bestWidth != want && w != want && std::abs(w - want) < std::abs(bestWidth - want));
        if (better)
            best = int(i), bestWidth = w, bestBits = bits;
    }
    if (best < 0)
        throw EInvalidGraphic(L"Icon image is not valid");
    size_t e = 6 + size_t(best) * 16;
    int h = data[e + 1] ? data[e + 1] : 256;
    HICON icon = CreateIconFromResourceEx(data.data() + dword(e + 12), dword(e + 8), TRUE, 0x00030000,
                                          bestWidth, h, LR_DEFAULTCOLOR);
    if (!icon)
        throw EInvalidGraphic(L"Icon image is not valid");
    SetHandle(icon);
    FData = std::move(data);
}

// Writes back the file bytes as they were read. An icon that came from a handle or a resource has
// none and raises, while an empty icon writes nothing.
void TIcon::SaveToStream(TStream& Stream)
{
    if (FData.empty()) {
        if (Empty())
            return;
        throw EInvalidGraphicOperation(L"Cannot save an icon that was not read from a file");
    }
    Stream.WriteBuffer(FData.data(), int32_t(FData.size()));
}

void TIcon::LoadFromResourceName(HINSTANCE Instance, const String& Name)
{
    HMODULE module = Instance ? Instance : GetModuleHandleW(nullptr);
    // With no size requested, the system's standard icon size is used.
    UINT flags = (FRequestedWidth || FRequestedHeight) ? 0 : LR_DEFAULTSIZE;
    auto h = static_cast<HICON>(LoadImageW(module, Name.c_str(), IMAGE_ICON, FRequestedWidth,
                                           FRequestedHeight, flags | LR_DEFAULTCOLOR));
    if (!h)
        throw EResNotFound(L"Resource " + Name + L" not found");
    SetHandle(h);
}

void TIcon::Draw(TCanvas* Canvas, const TRect& Rect)
{
    if (FHandle)
        DrawIconEx(Canvas->Handle(), Rect.left, Rect.top, FHandle, Rect.Width(), Rect.Height(), 0, nullptr,
                   DI_NORMAL);
}

// --- picture
// ------------------------------------------------------------------------------------------------

TPicture::~TPicture() = default;

void TPicture::Changed()
{
    THandlerEntry::Call(OnChange, this);
}

// Routes the graphic's change event to the picture, so that listeners of the picture hear about
// drawing on the graphic. This takes over the graphic's single OnChange.
void TPicture::Hook()
{
    if (FGraphic)
        FGraphic->OnChange = [this](TObject*) { Changed(); };
}

// Stores a copy of the same class, so the caller keeps Value. Null empties the picture. Passing
// the graphic the picture already holds does nothing, which also covers assigning a picture to
// itself.
void TPicture::SetGraphic(TGraphic* Value)
{
    if (Value == FGraphic.get())
        return;
    if (!Value) {
        FGraphic.reset();
        Changed();
        return;
    }
    std::unique_ptr<TGraphic> copy = NewGraphicLike(Value);
    copy->Assign(Value);
    SetGraphic(std::move(copy));
}

// Takes the graphic over without copying and destroys the old one, so pointers from Graphic(),
// Bitmap() or Icon() become invalid.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> Value)
{
    FGraphic = std::move(Value);
    Hook();
    Changed();
}

// Returns the bitmap held. If the picture has another kind of graphic or none, that is replaced by
// an empty bitmap first, so merely asking can discard the picture and raise OnChange.
TBitmap* TPicture::Bitmap()
{
    if (!dynamic_cast<TBitmap*>(FGraphic.get()))
        SetGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(FGraphic.get());
}

TIcon* TPicture::Icon()
{
    if (!dynamic_cast<TIcon*>(FGraphic.get()))
        SetGraphic(std::make_unique<TIcon>());
    return static_cast<TIcon*>(FGraphic.get());
}

void TPicture::Assign(TPersistent* Source)
{
    // The cast picks the pointer overload; a bare nullptr would fit the unique_ptr one as well.
    if (!Source)
        SetGraphic(static_cast<TGraphic*>(nullptr));
    else if (auto* p = dynamic_cast<TPicture*>(Source))
        SetGraphic(p->Graphic());
    else if (auto* g = dynamic_cast<TGraphic*>(Source))
        SetGraphic(g);
    else
        TPersistent::Assign(Source);
}

// Lets a graphic be assigned from a picture: the destination's own Assign gets the graphic inside.
// An empty picture goes to the base class.
void TPicture::AssignTo(TPersistent* Dest)
{
    if (FGraphic && dynamic_cast<TGraphic*>(Dest))
        Dest->Assign(FGraphic.get());
    else
        TPersistent::AssignTo(Dest);
}

namespace {

struct TFileFormat {
    String Description;
    std::function<std::unique_ptr<TGraphic>()> Create;
};

// Keyed by the lower-case extension with its dot. Made on first use, so a unit's start-up may register
// whatever order the units start in.
std::map<String, TFileFormat>& FileFormats()
{
    static std::map<String, TFileFormat> formats;
    return formats;
}

// Accepts the extension with or without its dot and in any ASCII case: "BMP" becomes "x.BMP" and
// ".bmp" becomes "x..bmp", and both give ".bmp".
String FormatKey(const String& Extension)
{
    return ExtensionOf(L"x." + Extension);
}

} // namespace

// Registering an extension again replaces the earlier entry. The map has no lock, so calls from
// several threads need one of their own.
void TPicture::RegisterFileFormat(const String& Extension, const String& Description,
                                  std::function<std::unique_ptr<TGraphic>()> Create)
{
    FileFormats()[FormatKey(Extension)] = TFileFormat{Description, std::move(Create)};
}

void TPicture::UnregisterFileFormat(const String& Extension)
{
    FileFormats().erase(FormatKey(Extension));
}

// Knows registered formats only; the built-in extensions give an empty string unless someone
// registered them too.
String TPicture::FileFormatDescription(const String& Extension)
{
    auto it = FileFormats().find(FormatKey(Extension));
    return it == FileFormats().end() ? String() : it->second.Description;
}

// Chooses the class by extension, with registered formats before the built-in ones, so registering
// ".bmp" overrides TBitmap. The file is read into a new graphic first, and a failed load leaves
// the current picture as it was.
void TPicture::LoadFromFile(const String& FileName)
{
    String ext = ExtensionOf(FileName);
    std::unique_ptr<TGraphic> g;
    if (auto it = FileFormats().find(ext); it != FileFormats().end() && it->second.Create)
        g = it->second.Create();
    else if (ext == L".bmp")
        g = std::make_unique<TBitmap>();
    else if (ext == L".ico")
        g = std::make_unique<TIcon>();
    else if (ext == L".png")
        g = std::make_unique<TPngImage>();
    else if (ext == L".jpg" || ext == L".jpeg")
        g = std::make_unique<TJPEGImage>();
    else
        throw EInvalidGraphic(L"Unknown picture file extension (" + ext + L")");
    g->LoadFromFile(FileName);
    SetGraphic(std::move(g));
}

// The graphic writes its own format whatever the name's extension says. An empty picture creates
// no file.
void TPicture::SaveToFile(const String& FileName)
{
    if (FGraphic)
        FGraphic->SaveToFile(FileName);
}

// Makes an empty graphic of the same class for SetGraphic to assign into. Registering a file
// format doesn't add its class here, so a graphic of a class not derived from these four raises.
std::unique_ptr<TGraphic> NewGraphicLike(const TGraphic* Source)
{
    if (dynamic_cast<const TPngImage*>(Source))
        return std::make_unique<TPngImage>();
    if (dynamic_cast<const TJPEGImage*>(Source))
        return std::make_unique<TJPEGImage>();
    if (dynamic_cast<const TBitmap*>(Source))
        return std::make_unique<TBitmap>();
    if (dynamic_cast<const TIcon*>(Source))
        return std::make_unique<TIcon>();
    throw EInvalidGraphic(L"Unknown picture class");
}
