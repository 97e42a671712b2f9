// acAlphaImageList: the alpha image list's items, the system list built from them, and drawing with alpha.

#include "skin/engine/acAlphaImageList.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "framework/Exceptions.h"
#include "skin/engine/acPNG.h"
#include "skin/engine/acPixels.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"

namespace {

// DetectFormat() compares the first eight bytes of a file with these, so a PNG is recognised
// whatever its extension is.
const uint8_t PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Returns the extension in lower case without its dot. A dot that stands before the last slash
// belongs to a folder, so "a.b\\c" gives an empty text, while "A.ICO" gives "ico".
String LowerExt(const String& FileName)
{
    size_t dot = FileName.find_last_of(L'.');
    size_t slash = FileName.find_last_of(L"\\/");
    if (dot == String::npos || (slash != String::npos && dot < slash))
        return String();
    String e = FileName.substr(dot + 1);
    for (auto& c : e)
        c = wchar_t(towlower(c));
    return e;
}

// The file's format, read only when the file holds more bytes than are compared.
bool DetectFormat(TMemoryStream& Data, const String& FileName, TsImageFormat& Format)
{
    // Zeroed because a short file fills only part of it. The size tests in the conditions below
    // keep these zeros from passing for file content.
    uint8_t head[8] = {};
    const int64_t size = Data.GetSize();
    Data.Seek(0, soBeginning);
    Data.Read(head, int32_t(std::min<int64_t>(size, 8)));
    Data.Seek(0, soBeginning);
    if (size > 8 && std::memcmp(head, PngSignature, 8) == 0)
        Format = ifPNG;
    else if (size > 2 && head[0] == 0 && head[1] == 0 && LowerExt(FileName) == L"ico")
        Format = ifICO;
    else
        return false;
    return true;
}

std::unique_ptr<TPNGGraphic> DecodePng(TMemoryStream& Data)
{
    auto png = std::make_unique<TPNGGraphic>();
    // The stream's position is shared by all its readers, so each decoding starts by rewinding it.
    Data.Seek(0, soBeginning);
    png->LoadFromStream(Data);
    return png;
}

// The icon's colour bitmap as 32-bit rows, top row first, at the icon's own size.
std::unique_ptr<TBitmap> IconColours(HICON Icon)
{
    // GetIconInfo creates copies of both bitmaps that belong to the caller, hence the two
    // DeleteObject calls at the end. A monochrome icon has no colour bitmap and gives null.
    ICONINFO info{};
    if (!Icon || !GetIconInfo(Icon, &info))
        return nullptr;
    BITMAP bm{};
    std::unique_ptr<TBitmap> out;
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bm), &bm)) {
        out = std::make_unique<TBitmap>(bm.bmWidth, bm.bmHeight, pf32bit);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = bm.bmWidth;
        // A negative height asks GetDIBits for the top row first, which matches the row order of
        // the copy loop below.
        bi.bmiHeader.biHeight = -bm.bmHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> px(size_t(bm.bmWidth) * bm.bmHeight);
        HDC dc = GetDC(nullptr);
        GetDIBits(dc, info.hbmColor, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        TacRows rows(out.get());
        for (int y = 0; y < rows.H; ++y)
            std::copy_n(px.data() + size_t(y) * rows.W, rows.W, rows.Row(y));
    }
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return out;
}

// Stops at the first pixel whose top byte is not 0. A picture without alpha has 0 there
// throughout, which as real alpha would mean fully invisible.
bool AnyAlpha(TBitmap* Bmp)
{
    TacRows rows(Bmp);
    for (int y = 0; rows && y < rows.H; ++y)
        for (int x = 0; x < rows.W; ++x)
            if (rows.At(x, y) >> 24)
                return true;
    return false;
}

HICON IconFromStream(TMemoryStream& Data)
{
    TIcon icon;
    Data.Seek(0, soBeginning);
    icon.LoadFromStream(Data);
    // The handle is released from the TIcon so that it outlives it; the caller has to destroy it.
    return icon.ReleaseHandle();
}

// CreateIconIndirect copies both bitmaps, so the local mask may go when the function returns. The
// new icon belongs to the caller.
HICON BitmapToIcon(TBitmap* Bmp)
{
    TBitmap mask(Bmp->Width(), Bmp->Height(), pf1bit);
    ICONINFO info{TRUE, 0, 0, mask.Handle(), Bmp->Handle()};
    // A bitmap must not be selected into a device context while the icon is made from it, so both
    // give up theirs first.
    Bmp->FreeContext();
    mask.FreeContext();
    return CreateIconIndirect(&info);
}

} // namespace

// Can be replaced to report load errors elsewhere, or emptied to keep LoadFromFile() silent; it
// checks for that.
std::function<void(const String& Text)> TsAlphaImageList::ShowLoadError = [](const String& Text) {
    MessageBoxW(nullptr, Text.c_str(), L"", MB_OK);
};

// --- items
// --------------------------------------------------------------------------------------------------

TsImgListItem::TsImgListItem() : ImgData(std::make_unique<TMemoryStream>()) {}

void TsImgListItem::Assign(const TsImgListItem* Source)
{
    if (!Source)
        throw EConvertError(L"Cannot assign a nil to a TsImgListItem");
    ImageFormat = Source->ImageFormat;
    PixelFormat = Source->PixelFormat;
    // Rewinds the source before copying. This moves the read position of a const source's stream,
    // which is possible because the item holds the stream by pointer. The copy has its own bytes
    // afterwards.
    Source->ImgData->Seek(0, soBeginning);
    ImgData->LoadFromStream(*Source->ImgData);
}

void TsImgListItem::AssignTo(TsImgListItem* Dest) const
{
    if (!Dest)
        throw EConvertError(L"Cannot assign a TsImgListItem to a nil");
    Dest->Assign(this);
}

// The list owns the item. The pointer stays valid when more items are added, since growing the
// vector moves only the owning pointers.
TsImgListItem* TsImgListItems::Add()
{
    FItems.push_back(std::make_unique<TsImgListItem>());
    return FItems.back().get();
}

// An index out of range is ignored. Later items move down by one, and the system list is not
// touched.
void TsImgListItems::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

void TsImgListItems::Assign(const TsImgListItems& Source)
{
    // Without this test, assigning a list to itself would clear the items before they were copied.
    if (&Source == this)
        return;
    FItems.clear();
    for (int i = 0; i < Source.Count(); ++i)
        Add()->Assign(Source.Items(i));
}

// --- the list
// -----------------------------------------------------------------------------------------------

TsAlphaImageList::TsAlphaImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}

TsAlphaImageList::TsAlphaImageList(TComponent* AOwner, int AWidth, int AHeight)
    : TCustomImageList(AOwner, AWidth, AHeight)
{
}

TsAlphaImageList::~TsAlphaImageList()
{
    // Makes Change() return at once while the items are being destroyed.
    AcChanging = true;
    FItems.Clear();
}

// Reads the file, makes an icon from it, appends that to the system list and, with DoubleData,
// keeps the file's bytes as an item. The item comes last, so an image the system list refused
// leaves no item behind.
bool TsAlphaImageList::TryLoadFromFile(const String& FileName)
{
    TMemoryStream data;
    try {
        data.LoadFromFile(FileName);
    } catch (const Exception&) {
        return false;
    }
    TsImageFormat format;
    if (!DetectFormat(data, FileName, format))
        return false;
    HICON icon = nullptr;
    TPixelFormat pixelFormat = pf32bit;
    try {
        if (format == ifICO) {
            icon = ExtractIconW(GetModuleHandleW(nullptr), FileName.c_str(), 0);
            // ExtractIconW returns 1 for a file that holds no icons by its kind, and null when
            // none is found; neither is a handle.
            if (reinterpret_cast<uintptr_t>(icon) <= 1)
                icon = nullptr;
            auto colours = IconColours(icon);
            // An icon without any alpha, or whose colours cannot be read, is recorded as 24-bit.
            pixelFormat = colours && AnyAlpha(colours.get()) ? pf32bit : pf24bit;
        } else {
            auto png = DecodePng(data);
            icon = PngToIcon(png.get(), false);
        }
    } catch (const Exception&) {
        icon = nullptr;
    }
    if (!icon)
        return false;
    const bool ok = ImageList_ReplaceIcon(Handle(), -1, icon) >= 0;
    // The image list has made its own copy, so the icon is destroyed whether or not it was
    // accepted.
    DestroyIcon(icon);
    if (!ok)
        return false;
    if (DoubleData) {
        TsImgListItem* item = FItems.Add();
        data.Seek(0, soBeginning);
        item->ImgData->LoadFromStream(data);
        item->ImageFormat = format;
        item->PixelFormat = pixelFormat;
    }
    Change();
    return true;
}

void TsAlphaImageList::LoadFromFile(const String& FileName)
{
    if (!TryLoadFromFile(FileName) && ShowLoadError)
        ShowLoadError(L"Cannot load " + FileName + L"\r\nInvalid or unexpected image format.");
}

// Rebuilds the system list from the items. It empties the system list first, so calling it without
// items leaves no images at all. AcChanging keeps Change() quiet meanwhile.
void TsAlphaImageList::GenerateStdList()
{
    AcChanging = true;
    ImageList_Remove(Handle(), -1);
    for (int i = 0; i < FItems.Count(); ++i) {
        TsImgListItem* item = FItems.Items(i);
        HICON icon = nullptr;
        try {
            if (item->ImageFormat == ifPNG) {
                auto png = DecodePng(*item->ImgData);
                // PNG images are laid on the list's background colour, so BkColor has to be set
                // before this runs.
                icon = PngToIconOnColor(png.get(), ColorToRGB(BkColor));
            } else {
                icon = IconFromStream(*item->ImgData);
            }
        } catch (const Exception&) {
            icon = nullptr; // an image whose icon cannot be made is skipped
        }
        if (icon) {
            ImageList_ReplaceIcon(Handle(), -1, icon);
            DestroyIcon(icon);
        }
    }
    if (FItems.Count() > 0) {
        // From now on Change() also looks after the alpha of the system list. Without DoubleData
        // the items served only to build that list and are dropped here.
        StdListIsGenerated = true;
        if (!DoubleData)
            FItems.Clear();
    }
    AcChanging = false;
}

// Gives a picture without alpha a usable one: the bottom left pixel's colour counts as transparent
// and all others become opaque. With 0x00FF00FF in that corner, 0x00102030 becomes 0xFF102030. A
// picture that has some alpha is left alone.
void RepairAlpha(TBitmap* Bmp)
{
    TacRows rows(Bmp);
    if (!rows || AnyAlpha(Bmp))
        return;
    const uint32_t transparent = rows.At(0, rows.H - 1) & 0x00FFFFFFu;
    for (int y = 0; y < rows.H; ++y)
        for (int x = 0; x < rows.W; ++x)
            if ((rows.At(x, y) & 0x00FFFFFFu) != transparent)
                rows.At(x, y) |= 0xFF000000u;
}

// Prefers the stored PNG, which still has its full alpha, and falls back to the system list's icon
// when there is no such item or decoding fails. On success Image is 32-bit.
bool TsAlphaImageList::GetBitmap32(int Index, TBitmap* Image)
{
    if (!Image || Index < 0 || Index >= Count())
        return false;
    if (DoubleData && Index < FItems.Count() && FItems.Items(Index)->ImageFormat == ifPNG &&
        FItems.Items(Index)->ImgData->GetSize() > 0) {
        try {
            auto png = DecodePng(*FItems.Items(Index)->ImgData);
            // A PNG of the list's own size is taken as it is; others are resampled to that size.
            if (png->Width() == Width() && png->Height() == Height()) {
                Image->Assign(png.get());
            } else {
                Image->SetPixelFormat(pf32bit);
                Image->SetSize(Width(), Height());
                png->SetPixelFormat(pf32bit);
                if (png->Width() >= 2 && png->Height() >= 2)
                    ResampleBitmap(png.get(), Image, Width(), rfMitchell, Height());
            }
            if (Image->PixelFormat() != pf32bit) {
                Image->SetPixelFormat(pf32bit);
                RepairAlpha(Image);
            }
            return true;
        } catch (const Exception&) {
            // Damaged data: the system list's image below.
        }
    }
    HICON icon = ImageList_GetIcon(Handle(), Index, ILD_TRANSPARENT);
    if (!icon)
        return false;
    auto colours = IconColours(icon);
    DestroyIcon(icon);
    if (!colours)
        return false;
    Image->Assign(colours.get());
    Image->SetPixelFormat(pf32bit);
    return true;
}

// Does nothing during an update and only notifies before the list was first generated. Afterwards
// it compares items with images: 5 items for 4 images rebuild the system list, 3 items for 4
// images lead to the alpha repair, and equal numbers with DoubleData just notify.
void TsAlphaImageList::Change()
{
    if (AcChanging || !StdListIsGenerated) {
        if (!AcChanging)
            TCustomImageList::Change();
        return;
    }
    const int images = Count();
    const bool covered = DoubleData && FItems.Count() >= images;
    if (covered && FItems.Count() > images) {
        GenerateStdList();
    } else if (!covered) {
        // Images came in through the standard operations: give those without any alpha an opaque one.
        AcChanging = true;
        for (int i = 0; i < images; ++i) {
            HICON icon = ImageList_GetIcon(Handle(), i, ILD_TRANSPARENT);
            auto colours = IconColours(icon);
            if (icon)
                DestroyIcon(icon);
            // Images that already have alpha are left alone, so repeated calls do not alter them
            // again.
            if (!colours || AnyAlpha(colours.get()))
                continue;
            TacRows rows(colours.get());
            for (int y = 0; y < rows.H; ++y)
                for (int x = 0; x < rows.W; ++x)
                    if (rows.At(x, y) != 0x00FF00FFu)
                        rows.At(x, y) |= 0xFF000000u;
            if (HICON fixed = BitmapToIcon(colours.get())) {
                // Replacing at the same index keeps the order of the images.
                ImageList_ReplaceIcon(Handle(), i, fixed);
                DestroyIcon(fixed);
            }
        }
        AcChanging = false;
    }
    TCustomImageList::Change();
}

void TsAlphaImageList::AcEndUpdate(bool DoChange)
{
    // Must be cleared before Change(), which would otherwise return at once. It is a flag and not
    // a count, so nested updates end with the first call.
    AcChanging = false;
    if (DoChange)
        Change();
}

void TsAlphaImageList::CopyImages(TsAlphaImageList* Source)
{
    if (!Source)
        return;
    if (DoubleData) {
        // With DoubleData the items are the master copy, so they are copied and the system list is
        // built from them. Otherwise the icons go from one system list to the other.
        FItems.Assign(*Source->Items());
        GenerateStdList();
        return;
    }
    ImageList_Remove(Handle(), -1);
    for (int i = 0; i < Source->Count(); ++i)
        if (HICON icon = ImageList_GetIcon(Source->Handle(), i, ILD_TRANSPARENT)) {
            ImageList_ReplaceIcon(Handle(), -1, icon);
            DestroyIcon(icon);
        }
}

void TsAlphaImageList::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TsAlphaImageList*>(Source);
    if (!src) {
        TCustomImageList::Assign(Source);
        return;
    }
    AcBeginUpdate();
    // Size and background come before the images, because these are made for the list's size and
    // PNGs are blended with BkColor.
    SetSize(src->Width(), src->Height());
    BkColor = src->BkColor;
    CopyImages(src);
    AcEndUpdate(false);
}

// Takes over only the icon size of Value, not its images. A null list or a failed query leaves the
// size as it is.
void TsAlphaImageList::SetNewDimensions(HIMAGELIST Value)
{
    int w = 0, h = 0;
    if (Value && ImageList_GetIconSize(Value, &w, &h) && w > 0 && h > 0)
        SetSize(w, h);
}

void TsAlphaImageList::DoDraw(int Index, TCanvas* Canvas, int X, int Y, bool)
{
    DrawListImage(Index, Canvas, X, Y);
}

void TsAlphaImageList::DrawListImage(int Index, TCanvas* Canvas, int X, int Y)
{
    if (!Canvas || Index < 0 || Index >= Count())
        return;
    // The system list's copy of a PNG was blended with a fixed colour, so the stored image is
    // used: the canvas content is copied to a buffer, blended there and copied back.
    if (Index < FItems.Count() && FItems.Items(Index)->ImageFormat == ifPNG) {
        TBitmap image;
        if (!GetBitmap32(Index, &image))
            return;
        TBitmap buffer(Width(), Height(), pf32bit);
        HDC dc = Canvas->Handle();
        BitBlt(buffer.Canvas()->Handle(), 0, 0, Width(), Height(), dc, X, Y, SRCCOPY);
        // GDI may queue the copy; it has to be finished before the pixels of the buffer are
        // accessed directly.
        GdiFlush();
        TCacheInfo ci;
        ci.Bmp = &buffer;
        ci.Ready = true;
        DrawAlphaImage(TRect(0, 0, Width(), Height()), TRect(0, 0, Width(), Height()), &buffer, false, 0,
                       NoTintColor, false, ci, &image);
        BitBlt(dc, X, Y, Width(), Height(), buffer.Canvas()->Handle(), 0, 0, SRCCOPY);
        return;
    }
    // Without a background colour the icon is drawn with its transparent parts left out. The
    // setting remains on the list after the call.
    ImageList_SetBkColor(Handle(), CLR_NONE);
    if (HICON icon = ImageList_GetIcon(Handle(), Index, ILD_TRANSPARENT)) {
        DrawIconEx(Canvas->Handle(), X, Y, icon, Width(), Height(), 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
    }
}

// Draws one frame of an image that holds FrameCount frames side by side. Size receives the frame's
// size, or stays zero when the arguments are rejected.
void DrawImageListItem(TCustomImageList* List, TBitmap* Dst, int X, int Y, int Index, int Transparency,
                       TColor TintColor, int FrameIndex, int FrameCount, bool Reflection, TSize& Size)
{
    Size = TSize();
    if (!List || !Dst || Dst->Empty() || Index < 0 || Index >= List->Count())
        return;
    FrameCount = std::max(FrameCount, 1);
    // A width of 64 with 4 frames gives 16, so frame 2 covers 32 to 48. An index of 9 is clamped
    // to frame 3. Fewer pixels than frames give 0, and nothing is drawn.
    const int fw = List->Width() / FrameCount;
    if (fw < 1)
        return;
    FrameIndex = std::clamp(FrameIndex, 0, FrameCount - 1);
    Size = TSize(fw, List->Height());
    const TRect src(FrameIndex * fw, 0, (FrameIndex + 1) * fw, List->Height());
    if (auto* alpha = dynamic_cast<TsAlphaImageList*>(List)) {
        TBitmap image;
        if (alpha->GetBitmap32(Index, &image))
            DrawAlphaImage(TRect(X, Y, X + fw, Y + List->Height()), src, Dst, Reflection, Transparency,
                           TintColor, false, EmptyCacheInfo, &image);
        return;
    }
    // Other lists can only draw the whole image, so it goes into a buffer holding the background
    // at the frame's place, and only that frame is copied back. Transparency, tint and reflection
    // have no effect here.
    TBitmap buffer(List->Width(), List->Height(), pf32bit);
    BitBlt(buffer.Canvas()->Handle(), src.left, 0, fw, List->Height(), Dst->Canvas()->Handle(), X, Y,
           SRCCOPY);
    List->Draw(buffer.Canvas(), 0, 0, Index);
    BitBlt(Dst->Canvas()->Handle(), X, Y, fw, List->Height(), buffer.Canvas()->Handle(), src.left, 0,
           SRCCOPY);
    GdiFlush();
}
