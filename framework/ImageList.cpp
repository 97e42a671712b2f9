/*
 * Wraps a system image list that is created only when something first asks for its handle, so an
 * unused or freshly resized list holds no handle and counts zero images. Methods that add go
 * through Handle(), which creates the list; the others work on FHandle after a check against
 * Count(), or skip the system call when there is none. Bitmaps pass through ForList first, which
 * hands the system a premultiplied copy and leaves the caller's picture alone. Changes to the
 * images end in Change(), which tells the list's own handler and then the registered links.
 */
#include "framework/ImageList.h"

#include <algorithm>
#include <cstring>

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::TCustomImageList(TComponent* AOwner, int AWidth, int AHeight)
    : TComponent(AOwner), FWidth(AWidth), FHeight(AHeight)
{
}

TCustomImageList::~TCustomImageList()
{
    // Links may outlive the list: with FSender cleared, their destructors do not call back into a
    // destroyed object.
    for (TChangeLink* link : FLinks)
        link->FSender = nullptr;
    FreeList();
}

TChangeLink::~TChangeLink()
{
    if (FSender)
        FSender->UnRegisterChanges(this);
}

void TCustomImageList::RegisterChanges(TChangeLink* Value)
{
    if (!Value || Value->FSender == this)
        return;
    // A link belongs to one list at a time, so it leaves its former list before FSender is
    // overwritten; otherwise that list would keep a pointer nobody removes.
    if (Value->FSender)
        Value->FSender->UnRegisterChanges(Value);
    Value->FSender = this;
    FLinks.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value)
{
    // A link not registered here is left untouched, so its tie to another list survives.
    auto it = std::find(FLinks.begin(), FLinks.end(), Value);
    if (it == FLinks.end())
        return;
    FLinks.erase(it);
    Value->FSender = nullptr;
}

void TCustomImageList::CreateList()
{
    FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | ILC_MASK, 4, 4);
    if (!FHandle)
        throw EOutOfResources(L"Out of system resources");
}

void TCustomImageList::FreeList()
{
    // ShareImages is read at the moment of release, so it has to describe the handle held now. A
    // shared handle is merely forgotten.
    if (FHandle) {
        if (!ShareImages)
            ImageList_Destroy(FHandle);
        FHandle = nullptr;
    }
}

void TCustomImageList::SetHandle(HIMAGELIST Value)
{
    // Without this check, setting the handle already held would destroy it and then keep it.
    if (Value == FHandle)
        return;
    FreeList();
    FHandle = Value;
    int cx = 0, cy = 0;
    // The stored size follows the new handle; with nullptr, or when no size can be read, the old
    // size stays and serves the next CreateList.
    if (FHandle && ImageList_GetIconSize(FHandle, &cx, &cy) && cx > 0 && cy > 0) {
        FWidth = cx;
        FHeight = cy;
    }
    Change();
}

HIMAGELIST TCustomImageList::Handle()
{
    if (!FHandle)
        CreateList();
    return FHandle;
}

void TCustomImageList::SetWidth(int Value)
{
    SetSize(Value, FHeight);
}

void TCustomImageList::SetHeight(int Value)
{
    SetSize(FWidth, Value);
}

void TCustomImageList::SetSize(int AWidth, int AHeight)
{
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    if (AWidth <= 0 || AHeight <= 0)
        throw EInvalidOperation(L"Invalid image size");
    // A system list has one fixed image size, so the old one goes and the next Handle() call
    // creates one with the new size.
    FreeList();
    FWidth = AWidth;
    FHeight = AHeight;
    Change();
}

int TCustomImageList::Count() const
{
    return FHandle ? ImageList_GetImageCount(FHandle) : 0;
}

void TCustomImageList::Change()
{
    THandlerEntry::Call(OnChange, this);
    // A handler may unregister links (its own or others): only those still registered are called.
    std::vector<TChangeLink*> links = FLinks;
    // The search also protects against links destroyed by an earlier handler: their destructor
    // unregisters them, so the stale pointer in the copy is no longer found and not followed.
    for (TChangeLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
            THandlerEntry::Call(link->OnChange, this);
}

namespace {

// The image list blends 32-bit images as premultiplied; pictures with straight alpha are converted.
std::unique_ptr<TBitmap> ForList(TBitmap* Image)
{
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(Image);
    if (copy->PixelFormat() == pf32bit && copy->AlphaFormat() == afDefined) {
        for (int y = 0; y < copy->Height(); ++y) {
            auto* p = static_cast<uint8_t*>(copy->ScanLine(y));
            for (int x = 0; x < copy->Width(); ++x, p += 4) {
                // Adding 127 rounds to the nearest value: a channel of 200 at alpha 128 gives
                // (25600 + 127) / 255 = 100.
                unsigned a = p[3];
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t((p[c] * a + 127) / 255);
            }
        }
    }
    // GDI allows a bitmap in only one device context at a time, and the image list has to select
    // the bitmaps it is given.
    copy->FreeContext();
    return copy;
}

} // namespace

int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask)
{
    if (!Image || Image->Empty())
        return -1;
    auto image = ForList(Image);
    if (Mask)
        Mask->FreeContext();
    int index = ImageList_Add(Handle(), image->Handle(), Mask && !Mask->Empty() ? Mask->Handle() : nullptr);
    if (index < 0)
        throw EInvalidOperation(L"Failed to add image to the image list");
    Change();
    return index;
}

int TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor)
{
    if (!Image || Image->Empty())
        return -1;
    // Resolved on the original picture, before ForList can change its colours by premultiplying.
    if (MaskColor == clDefault)
        MaskColor = Image->TransparentColor();
    // The system call paints the masked pixels of the bitmap it is given, so it gets a copy.
    auto image = ForList(Image);
    int index = ImageList_AddMasked(Handle(), image->Handle(), ColorToColorRef(MaskColor));
    if (index < 0)
        throw EInvalidOperation(L"Failed to add image to the image list");
    Change();
    return index;
}

int TCustomImageList::AddIcon(TIcon* Icon)
{
    if (!Icon || Icon->Empty())
        return -1;
    int index = ImageList_AddIcon(Handle(), Icon->Handle());
    if (index < 0)
        throw EInvalidOperation(L"Failed to add image to the image list");
    Change();
    return index;
}

void TCustomImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask)
{
    // Count() is 0 without a handle, so passing this check also means FHandle is set.
    if (Index < 0 || Index >= Count() || !Image)
        throw EInvalidOperation(L"Invalid image list index");
    auto image = ForList(Image);
    if (Mask)
        Mask->FreeContext();
    ImageList_Replace(FHandle, Index, image->Handle(), Mask ? Mask->Handle() : nullptr);
    Change();
}

void TCustomImageList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EInvalidOperation(L"Invalid image list index");
    ImageList_Remove(FHandle, Index);
    Change();
}

void TCustomImageList::Clear()
{
    // Index -1 removes every image but keeps the handle and its size.
    if (FHandle)
        ImageList_Remove(FHandle, -1);
    Change();
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled)
{
    if (!Canvas || Index < 0 || Index >= Count())
        return;
    DoDraw(Index, Canvas, X, Y, Enabled);
}

void TCustomImageList::DoDraw(int Index, TCanvas* Canvas, int X, int Y, bool Enabled)
{
    HDC dc = Canvas->Handle();
    if (Enabled) {
        // A width and height of 0 draw the whole image.
        ImageList_DrawEx(FHandle, Index, dc, X, Y, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL);
        return;
    }
    // Disabled: the image's shape, in the highlight colour one pixel down and right and in the shadow colour
    // on top. The shape comes from drawing the image on black and on white: where both agree it is opaque.
    TBitmap onBlack(FWidth, FHeight, pf32bit), onWhite(FWidth, FHeight, pf32bit);
    onBlack.Canvas()->Brush()->SetColor(clBlack);
    onBlack.Canvas()->FillRect(TRect(0, 0, FWidth, FHeight));
    ImageList_DrawEx(FHandle, Index, onBlack.Canvas()->Handle(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL);
    ImageList_DrawEx(FHandle, Index, onWhite.Canvas()->Handle(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL);
    TBitmap shape(FWidth + 1, FHeight + 1, pf32bit);
    std::vector<uint8_t> alpha(size_t(FWidth) * FHeight);
    for (int y = 0; y < FHeight; ++y) {
        auto* b = static_cast<const uint8_t*>(onBlack.ScanLine(y));
        auto* w = static_cast<const uint8_t*>(onWhite.ScanLine(y));
        for (int x = 0; x < FWidth; ++x) {
            // A pixel reading the same on both gives 0, so alpha 255; one reading 0 on black and
            // 255 on white gives alpha 0. The channel that differs most decides.
            int diff =
                std::max({w[x * 4] - b[x * 4], w[x * 4 + 1] - b[x * 4 + 1], w[x * 4 + 2] - b[x * 4 + 2]});
            alpha[size_t(y) * FWidth + x] = uint8_t(255 - std::clamp(diff, 0, 255));
        }
    }
    // Writes one pixel in the blue, green, red, alpha order of a 32-bit bitmap, premultiplied as
    // AlphaBlend expects.
    auto put = [&](int x, int y, TColor color, uint8_t a) {
        auto* p = static_cast<uint8_t*>(shape.ScanLine(y)) + x * 4;
        COLORREF c = ColorToColorRef(color);
        p[0] = uint8_t(GetBValue(c) * a / 255);
        p[1] = uint8_t(GetGValue(c) * a / 255);
        p[2] = uint8_t(GetRValue(c) * a / 255);
        p[3] = a;
    };
    // Pixels left at zero are fully transparent in the blend, so the canvas shows through around
    // the shape.
    for (int y = 0; y <= FHeight; ++y)
        std::memset(shape.ScanLine(y), 0, size_t(FWidth + 1) * 4);
    // Alpha below 128 is dropped, which gives the shape hard edges. The highlight goes first so
    // the shadow wins where they overlap: a lone opaque pixel at 0, 0 leaves shadow there and
    // highlight at 1, 1.
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            if (uint8_t a = alpha[size_t(y) * FWidth + x]; a >= 128)
                put(x + 1, y + 1, clBtnHighlight, 255);
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            if (uint8_t a = alpha[size_t(y) * FWidth + x]; a >= 128)
                put(x, y, clBtnShadow, 255);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC src = shape.Canvas()->Handle();
    GdiFlush();
    // The embossed picture covers one column and one row more than the list's image size.
    AlphaBlend(dc, X, Y, FWidth + 1, FHeight + 1, src, 0, 0, FWidth + 1, FHeight + 1, bf);
}

void TCustomImageList::GetBitmap(int Index, TBitmap* Image)
{
    if (!Image || Index < 0 || Index >= Count())
        return;
    Image->SetPixelFormat(pf32bit);
    Image->SetSize(FWidth, FHeight);
    // The brush colour has to be laid down first, since drawing with CLR_NONE leaves it visible
    // wherever the image is transparent.
    Image->Canvas()->FillRect(TRect(0, 0, FWidth, FHeight));
    ImageList_DrawEx(FHandle, Index, Image->Canvas()->Handle(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL);
}
