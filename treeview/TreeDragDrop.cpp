// The drag manager, which forwards the system's drop-target and drop-source calls to its tree, and the
// drag image, which blends the dragged rows over a saved copy of the screen and, on a move, restores and
// samples only the strips that the move uncovers and covers.

#include "treeview/TreeDragDrop.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "treeview/AlphaBlend.h"
#include "treeview/BaseDataTree.h"

// {C4B25559-14DA-446B-8901-0C879000EB16}
const IID IID_IVTDragManager = {0xC4B25559, 0x14DA, 0x446B, {0x89, 0x01, 0x0C, 0x87, 0x90, 0x00, 0xEB, 0x16}};

namespace {
// The system's drag image helper: one class, a drop-target and a drag-source interface.
const CLSID DragDropHelperClass = {
    0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
const IID DropTargetHelperIID = {
    0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
const IID DragSourceHelperIID = {
    0xDE5BF786, 0x477A, 0x11D2, {0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
} // namespace

// ========================================================================================== drag manager

TVTDragManager::TVTDragManager(TBaseDataTree* AOwner) : FOwner(AOwner)
{
    // When the helper can't be created the pointer is reset to null, and the methods below test it
    // before each call, so dragging over the tree goes on without the system's drag picture.
    if (FAILED(CoCreateInstance(DragDropHelperClass, nullptr, CLSCTX_INPROC_SERVER, DropTargetHelperIID,
                                reinterpret_cast<void**>(&FDropTargetHelper))))
        FDropTargetHelper = nullptr;
}

TVTDragManager::~TVTDragManager()
{
    if (FDataObject)
        FDataObject->Release();
    if (FDropTargetHelper)
        FDropTargetHelper->Release();
}

HRESULT STDMETHODCALLTYPE TVTDragManager::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // The class inherits IUnknown through three interfaces. Answering IUnknown through the
    // IDropTarget base every time gives callers one stable pointer, which COM uses to compare
    // object identity.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget))
        *ppv = static_cast<IDropTarget*>(this);
    else if (IsEqualIID(riid, IID_IDropSource))
        *ppv = static_cast<IDropSource*>(this);
    else if (IsEqualIID(riid, IID_IVTDragManager))
        *ppv = static_cast<IVTDragManager*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the caller must release.
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE TVTDragManager::AddRef()
{
    return ++FRefCount;
}

ULONG STDMETHODCALLTYPE TVTDragManager::Release()
{
    // The count is kept in a local because the object, and FRefCount with it, is gone after the
    // delete.
    ULONG count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

// Starts a drag over the tree: takes hold of the data object, reads the full-window dragging
// setting that gates the helper calls until the next DragEnter, and lets the owner decide the
// effect. A dead owner gives DROPEFFECT_NONE and E_UNEXPECTED before any state changes.
HRESULT STDMETHODCALLTYPE TVTDragManager::DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Pt,
                                                    DWORD* Effect)
{
    if (!Effect)
        return E_INVALIDARG;
    TBaseDataTree* owner = FOwner.Get();
    if (!owner) {
        *Effect = DROPEFFECT_NONE;
        return E_UNEXPECTED;
    }
    // The new object is referenced before the old one is released. If both are the same object,
    // the reverse order could destroy it in between.
    if (DataObject)
        DataObject->AddRef();
    if (FDataObject)
        FDataObject->Release();
    FDataObject = DataObject;
    FIsDropTarget = TRUE;
    SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &FFullDragging, 0);
    // LockWindowUpdate with a null window unlocks whatever window is locked, so the tree can draw
    // its own feedback during the drag.
    if (!FFullDragging)
        LockWindowUpdate(nullptr);
    POINT pt{Pt.x, Pt.y};
    if (FDropTargetHelper && FFullDragging)
        FDropTargetHelper->DragEnter(owner->Handle(), DataObject, &pt, *Effect);
    // Held as a weak link, since the source tree may be destroyed while the drag is still going
    // on; DragSource then answers null.
    FDragSource = TTreeLink(owner->GetTreeFromDataObject(DataObject));
    return owner->OleDragEnter(KeyState, TPoint(Pt.x, Pt.y), *Effect);
}

HRESULT STDMETHODCALLTYPE TVTDragManager::DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect)
{
    if (!Effect)
        return E_INVALIDARG;
    TBaseDataTree* owner = FOwner.Get();
    if (!owner) {
        *Effect = DROPEFFECT_NONE;
        return E_UNEXPECTED;
    }
    POINT pt{Pt.x, Pt.y};
    if (FDropTargetHelper && FFullDragging)
        FDropTargetHelper->DragOver(&pt, *Effect);
    return owner->OleDragOver(FDragSource.Get(), KeyState, dsDragMove, TPoint(Pt.x, Pt.y), *Effect);
}

HRESULT STDMETHODCALLTYPE TVTDragManager::DragLeave()
{
    // The helper and the owner are told first and the state is cleared afterwards, so while
    // OleDragLeave runs the owner can still ask for the drag's source and data object.
    if (FDropTargetHelper && FFullDragging)
        FDropTargetHelper->DragLeave();
    if (TBaseDataTree* owner = FOwner.Get())
        owner->OleDragLeave();
    FIsDropTarget = FALSE;
    FDragSource = TTreeLink();
    // The field is emptied before Release runs, so a call that comes back in during the release
    // doesn't find a pointer that is already given up.
    if (FDataObject)
        std::exchange(FDataObject, nullptr)->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TVTDragManager::Drop(IDataObject* DataObject, DWORD KeyState, POINTL Pt,
                                               DWORD* Effect)
{
    if (!Effect)
        return E_INVALIDARG;
    POINT pt{Pt.x, Pt.y};
    // The helper goes first, so that its picture is off the screen before the owner handles the
    // drop and perhaps repaints.
    if (FDropTargetHelper && FFullDragging)
        FDropTargetHelper->Drop(DataObject, &pt, *Effect);
    HRESULT result = E_UNEXPECTED;
    if (TBaseDataTree* owner = FOwner.Get())
        result = owner->OleDragDrop(DataObject, KeyState, TPoint(Pt.x, Pt.y), *Effect);
    else
        *Effect = DROPEFFECT_NONE;
    // Cleared only after OleDragDrop has returned: during the drop IsDropTarget is still true and
    // DataObject still hands out the held object instead of making a new one.
    FIsDropTarget = FALSE;
    if (FDataObject)
        std::exchange(FDataObject, nullptr)->Release();
    return result;
}

HRESULT STDMETHODCALLTYPE TVTDragManager::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState)
{
    // One button held keeps the drag going, none means a drop, and both together cancel, as Escape
    // does. A right-button drag is thus ended by also pressing the left button. Escape is tested
    // first, so it wins even if the button is already up.
    bool left = KeyState & MK_LBUTTON, right = KeyState & MK_RBUTTON;
    if (EscapePressed || (left && right))
        return DRAGDROP_S_CANCEL;
    if (left || right)
        return S_OK;
    return DRAGDROP_S_DROP;
}

HRESULT STDMETHODCALLTYPE TVTDragManager::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

void STDMETHODCALLTYPE TVTDragManager::ForceDragLeave()
{
    // Takes down only the helper's picture. FDataObject, FDragSource and FIsDropTarget stay as
    // they are, so the drag over this tree isn't over for the manager.
    if (FDropTargetHelper && FFullDragging)
        FDropTargetHelper->DragLeave();
}

IDataObject* STDMETHODCALLTYPE TVTDragManager::DataObject()
{
    if (FDataObject) {
        // The caller releases the result in both cases: the held object gets an extra reference
        // here, while a new TVTDataObject already starts with a count of one.
        FDataObject->AddRef();
        return FDataObject;
    }
    TBaseDataTree* owner = FOwner.Get();
    if (!owner)
        return nullptr;
    // The tree may supply its own object; null means the standard one, made with false for a drag,
    // not the clipboard. With the owner gone the answer is null, which callers must expect.
    IDataObject* result = owner->DoCreateDataObject();
    if (!result)
        result = new TVTDataObject(owner, false);
    return result;
}

TBaseDataTree* STDMETHODCALLTYPE TVTDragManager::DragSource()
{
    return FDragSource.Get();
}

// ============================================================================================ rectangles

void ComputeDragRectangles(int W, int H, int DX, int DY, TRect& RClip, TRect& RScroll, TRect& RSamp1,
                           TRect& RSamp2, TRect& RDraw1, TRect& RDraw2)
{
    // Blits as (x, y, width, height) kept in a rectangle's four fields.
    auto blit = [](int X, int Y, int Width, int Height) { return TRect(X, Y, Width, Height); };
    // DX and DY are the old position minus the new one, so a positive DX is a move to the left.
    // The caller ensures |DX| < W and |DY| < H, which keeps the strips inside the image. Draw
    // strips are parts of the old place to restore; sample strips are parts of the new place to
    // capture; RScroll is the saved part covered both before and after. Entries a case doesn't
    // need are left untouched.
    RClip = TRect(0, 0, W, H);
    if (DX > 0) {
        RSamp1 = blit(0, 0, DX, H);
        if (DY == 0) {
            RScroll = TRect(0, 0, W - DX, H);
            RDraw1 = blit(W - DX, 0, DX, H);
        } else if (DY < 0) {
            // With W=100, H=50, DX=10, DY=-5 the image goes 10 left and 5 down. RScroll
            // (0,5)-(90,50) lands at (10,0)-(100,45). Captured are the left 10 columns and, beside
            // them, the bottom 5 rows from x=10; restored are the top 5 rows up to x=90 and the
            // right 10 columns. The two strips of a pair never overlap.
            RScroll = TRect(0, -DY, W - DX, H);
            RSamp2 = blit(DX, H + DY, W - DX, -DY);
            RDraw1 = blit(0, 0, W - DX, -DY);
            RDraw2 = blit(W - DX, 0, DX, H);
        } else {
            RScroll = TRect(0, 0, W - DX, H - DY);
            RSamp2 = blit(DX, 0, W - DX, DY);
            RDraw1 = blit(0, H - DY, W - DX, DY);
            RDraw2 = blit(W - DX, 0, DX, H);
        }
    } else if (DX == 0) {
        // A purely vertical move fills only RSamp2 and RDraw2, and a purely horizontal one only
        // RSamp1 and RDraw1. DragTo picks its strips by this rule, so both must change together.
        if (DY < 0) {
            RScroll = TRect(0, -DY, W, H);
            RSamp2 = blit(0, H + DY, W, -DY);
            RDraw2 = blit(0, 0, W, -DY);
        } else {
            RScroll = TRect(0, 0, W, H - DY);
            RSamp2 = blit(0, 0, W, DY);
            RDraw2 = blit(0, H - DY, W, DY);
        }
    } else {
        RDraw1 = blit(0, 0, -DX, H);
        if (DY > 0) {
            // The scroll rectangle keeps its full height here although the content moves down by
            // DY; the rows pushed past the bottom are cut off by RClip.
            RScroll = TRect(-DX, 0, W, H);
            RSamp1 = blit(0, 0, W + DX, DY);
            RSamp2 = blit(W + DX, 0, -DX, H);
            RDraw2 = blit(-DX, H - DY, W + DX, DY);
        } else if (DY == 0) {
            RScroll = TRect(-DX, 0, W, H);
            RSamp1 = blit(W + DX, 0, -DX, H);
        } else {
            RScroll = TRect(-DX, -DY, W, H);
            RSamp1 = blit(0, H + DY, W + DX, -DY);
            RSamp2 = blit(W + DX, 0, -DX, H);
            RDraw2 = blit(-DX, 0, W + DX, -DY);
        }
    }
}

// ============================================================================================ drag image

namespace {

// A blit given as (x, y, width, height) in a rectangle's fields, from Source at the same place to Target
// offset by (OX, OY).
void Blit(HDC Target, int OX, int OY, HDC Source, int SX, int SY, const TRect& B)
{
    if (B.right > 0 && B.bottom > 0)
        BitBlt(Target, OX + B.left, OY + B.top, B.right, B.bottom, Source, SX + B.left, SY + B.top, SRCCOPY);
}

} // namespace

TVTDragImage::TVTDragImage(TBaseDataTree* AOwner) : FOwner(AOwner) {}

TVTDragImage::~TVTDragImage()
{
    EndDrag();
}

// Writes an alpha value into the top byte of each Target pixel and leaves its colour alone. Source
// must have 32-bit pixels and be at least as large as Target, whose size drives the loops.
void TVTDragImage::MakeAlphaChannel(TBitmap* Source, TBitmap* Target)
{
    int w = Target->Width(), h = Target->Height();
    int maxDim = std::max(w, h);
    COLORREF key = ColorKey == clNone ? CLR_INVALID : ColorToColorRef(ColorKey);
    // The bitmap stores blue, green, red: the key compares in that order.
    uint32_t keyBGR = key == CLR_INVALID ? 0
                                         : (uint32_t(GetRValue(key)) << 16) |
                                               (uint32_t(GetGValue(key)) << 8) | GetBValue(key);
    for (int y = 0; y < h; ++y) {
        auto* source = static_cast<const uint32_t*>(Source->ScanLine(y));
        auto* target = static_cast<uint32_t*>(Target->ScanLine(y));
        for (int x = 0; x < w; ++x) {
            uint32_t alpha;
            if (key != CLR_INVALID && (source[x] & 0xFFFFFF) == keyBGR)
                alpha = 0;
            else {
                // Alpha falls off exponentially from the centre, with distance measured against
                // the longer side. In a 200 by 100 image the centre gets 255, and a pixel 25 to
                // its right has dx = 25/200 = 0.125, so alpha is 255 * exp(-1), about 94.
                double dx = double(x - w / 2) / maxDim, dy = double(y - h / 2) / maxDim;
                alpha = uint32_t(std::lround(255 * std::exp(-8 * std::sqrt(dx * dx + dy * dy))));
            }
            target[x] = (target[x] & 0xFFFFFF) | (alpha << 24);
        }
    }
}

void TVTDragImage::PrepareDrag(TBitmap* DragImage, TPoint ImagePosition, TPoint HotSpot,
                               IDataObject* DataObject)
{
    int w = DragImage->Width(), h = DragImage->Height();
    // Cleared first because the object may be reused: an earlier drag drawn by the system must not
    // keep this one from using its own image.
    FStates &= ~disSystemSupport;
    if (DataObject) {
        IDragSourceHelper* helper = nullptr;
        if (SUCCEEDED(CoCreateInstance(DragDropHelperClass, nullptr, CLSCTX_INPROC_SERVER,
                                       DragSourceHelperIID, reinterpret_cast<void**>(&helper)))) {
            SHDRAGIMAGE image{};
            image.sizeDragImage = SIZE{w, h};
            image.ptOffset = POINT{w / 2, h / 2};
            image.hbmpDragImage =
                HBITMAP(CopyImage(DragImage->Handle(), IMAGE_BITMAP, w, h, LR_COPYRETURNORG));
            image.crColorKey = ColorKey == clNone ? CLR_NONE : ColorToColorRef(ColorKey);
            if (SUCCEEDED(helper->InitializeFromBitmap(&image, DataObject)))
                FStates |= disSystemSupport;
            else if (image.hbmpDragImage)
                DeleteObject(image.hbmpDragImage);
            helper->Release();
        }
    }
    // When the system draws the picture no bitmaps are made and the prepared flags aren't set
    // here, so Visible is false and the show, hide and move methods don't touch the screen.
    if (FStates & disSystemSupport)
        return;
    // The blending works on any processor here, so the tree always has its own image.
    FLastPosition = HotSpot;
    // The three bitmaps share one size: the picture to drag, a work surface for composing, and the
    // screen content under the picture. HotSpot must be in the same coordinates as the points
    // later given to DragTo, which works with differences.
    FDragImage = std::make_unique<TBitmap>(w, h, pf32bit);
    FAlphaImage = std::make_unique<TBitmap>(w, h, pf32bit);
    FBackImage = std::make_unique<TBitmap>(w, h, pf32bit);
    if (PreBlendBias != 0) {
        RECT all{0, 0, w, h};
        BitBlt(FDragImage->Canvas()->Handle(), 0, 0, w, h, nullptr, 0, 0, BLACKNESS);
        AlphaBlendRect(DragImage->Canvas()->Handle(), FDragImage->Canvas()->Handle(), all, POINT{0, 0},
                       abmConstantAlpha, 255, PreBlendBias);
    } else
        BitBlt(FDragImage->Canvas()->Handle(), 0, 0, w, h, DragImage->Canvas()->Handle(), 0, 0, SRCCOPY);
    // GDI may still hold the blits above in its batch; they must be finished before
    // MakeAlphaChannel reads and writes the pixels directly.
    GdiFlush();
    // The colour key is looked up in the original DragImage, because PreBlendBias may have shifted
    // the colours in the copy.
    MakeAlphaChannel(DragImage, FDragImage.get());
    FImagePosition = ImagePosition;
    // The image starts hidden, the state ShowDragImage demands before it captures the background
    // and draws.
    FStates |= disHidden | disInDrag | disPrepared;
}

void TVTDragImage::InternalShowDragImage(HDC ScreenDC)
{
    int w = FDragImage->Width(), h = FDragImage->Height();
    HDC alpha = FAlphaImage->Canvas()->Handle();
    // Composed off screen and copied in one blit, so the screen never shows a half-drawn state.
    // FBackImage is only read, as it's still needed to restore the screen.
    BitBlt(alpha, 0, 0, w, h, FBackImage->Canvas()->Handle(), 0, 0, SRCCOPY);
    RECT all{0, 0, w, h};
    TAlphaBlendMode mode = (Fade || ColorKey != clNone) ? abmMasterAlpha : abmConstantAlpha;
    GdiFlush();
    AlphaBlendRect(FDragImage->Canvas()->Handle(), alpha, all, POINT{0, 0}, mode, Transparency,
                   PostBlendBias);
    BitBlt(ScreenDC, FImagePosition.x, FImagePosition.y, w, h, alpha, 0, 0, SRCCOPY);
}

void TVTDragImage::ShowDragImage()
{
    // Goes on only from the hidden, prepared state. Showing an already visible image would capture
    // the picture itself as background and leave it behind on the next restore.
    if ((FStates & (disHidden | disInDrag | disPrepared | disSystemSupport)) !=
        (disHidden | disInDrag | disPrepared))
        return;
    FStates &= ~disHidden;
    GdiFlush();
    HDC screen = GetDC(nullptr);
    BitBlt(FBackImage->Canvas()->Handle(), 0, 0, FBackImage->Width(), FBackImage->Height(), screen,
           FImagePosition.x, FImagePosition.y, SRCCOPY);
    InternalShowDragImage(screen);
    ReleaseDC(nullptr, screen);
}

void TVTDragImage::HideDragImage()
{
    if (!Visible())
        return;
    // The bitmaps are kept, so ShowDragImage can bring the image back with a freshly captured
    // background.
    FStates |= disHidden;
    HDC screen = GetDC(nullptr);
    BitBlt(screen, FImagePosition.x, FImagePosition.y, FBackImage->Width(), FBackImage->Height(),
           FBackImage->Canvas()->Handle(), 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
}

void TVTDragImage::EndDrag()
{
    // Must come first, since restoring the screen needs FBackImage. A second call, such as the one
    // from the destructor, finds nothing visible and does no harm.
    HideDragImage();
    FStates &= ~(disInDrag | disPrepared);
    FBackImage.reset();
    FAlphaImage.reset();
    FDragImage.reset();
}

bool TVTDragImage::WillMove(TPoint P) const
{
    if (!Visible())
        return false;
    // Uses the same differences as DragTo: movement along a blocked axis counts as none.
    int dx = MoveRestriction == dmrVerticalOnly ? 0 : FLastPosition.x - P.x;
    int dy = MoveRestriction == dmrHorizontalOnly ? 0 : FLastPosition.y - P.y;
    return dx != 0 || dy != 0;
}

TRect TVTDragImage::GetDragImageRect() const
{
    if (!Visible())
        return TRect();
    return TRect(FImagePosition.x, FImagePosition.y, FImagePosition.x + FDragImage->Width(),
                 FImagePosition.y + FDragImage->Height());
}

bool TVTDragImage::DragTo(TPoint P, bool ForceRepaint)
{
    // Old minus new: a pointer going from x=300 to 290 gives dx = 10, and the image position is
    // later lowered by 10.
    int dx = MoveRestriction == dmrVerticalOnly ? 0 : FLastPosition.x - P.x;
    int dy = MoveRestriction == dmrHorizontalOnly ? 0 : FLastPosition.y - P.y;
    bool result = dx != 0 || dy != 0 || ForceRepaint;
    if (!result)
        return false;
    if (Visible()) {
        int w = FDragImage->Width(), h = FDragImage->Height();
        HDC screen = GetDC(nullptr);
        HDC back = FBackImage->Canvas()->Handle();
        // Without overlap between the old and new place there's nothing to scroll, so the whole
        // background is restored and captured anew. A forced repaint does the same even with no
        // movement.
        if (std::abs(dx) >= w || std::abs(dy) >= h || ForceRepaint) {
            BitBlt(screen, FImagePosition.x, FImagePosition.y, w, h, back, 0, 0, SRCCOPY);
            // The tree paints its pending changes after the image is taken off and before the
            // background is captured, so the new background holds the current rows and no trace of
            // the picture.
            if (ForceRepaint && FOwner && FOwner->HandleAllocated())
                UpdateWindow(FOwner->Handle());
            FImagePosition.x -= dx;
            FImagePosition.y -= dy;
            BitBlt(back, 0, 0, w, h, screen, FImagePosition.x, FImagePosition.y, SRCCOPY);
        } else {
            TRect clip, scroll, samp1, samp2, draw1, draw2;
            ComputeDragRectangles(w, h, dx, dy, clip, scroll, samp1, samp2, draw1, draw2);
            // Restore what the image leaves, from the saved background at the old place.
            if (dx == 0)
                Blit(screen, FImagePosition.x, FImagePosition.y, back, 0, 0, draw2);
            else if (dy == 0)
                Blit(screen, FImagePosition.x, FImagePosition.y, back, 0, 0, draw1);
            else {
                Blit(screen, FImagePosition.x, FImagePosition.y, back, 0, 0, draw1);
                Blit(screen, FImagePosition.x, FImagePosition.y, back, 0, 0, draw2);
            }
            // Comes after the restore, which needs the background as it lay at the old place, and
            // before the sampling, which fills the strips this shift leaves stale.
            ScrollDC(back, dx, dy, &scroll, &clip, nullptr, nullptr);
            FImagePosition.x -= dx;
            FImagePosition.y -= dy;
            // Sample what it newly covers, from the screen at the new place.
            auto sample = [&](const TRect& B) {
                if (B.right > 0 && B.bottom > 0)
                    BitBlt(back, B.left, B.top, B.right, B.bottom, screen, FImagePosition.x + B.left,
                           FImagePosition.y + B.top, SRCCOPY);
            };
            if (dx == 0)
                sample(samp2);
            else if (dy == 0)
                sample(samp1);
            else {
                sample(samp1);
                sample(samp2);
            }
        }
        InternalShowDragImage(screen);
        ReleaseDC(nullptr, screen);
    }
    // Updated even when the image isn't visible, so the next difference counts from this point.
    FLastPosition = P;
    return result;
}

void TVTDragImage::RecaptureBackground(TBaseDataTree* Tree, TRect R, HRGN VisibleRegion, bool CaptureNCArea,
                                       bool ReshowDragImage)
{
    // A hidden image needs no update, because ShowDragImage captures the screen again.
    if (!Visible() || !Tree || !Tree->HandleAllocated())
        return;
    HWND wnd = Tree->Handle();
    TRect imageRect = GetDragImageRect();
    POINT corners[2] = {{R.left, R.top}, {R.right, R.bottom}};
    MapWindowPoints(wnd, nullptr, corners, 2);
    TRect source(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (!IntersectRect(&source, &source, &imageRect))
        return;
    // Works on a copy, so the caller's region stays unchanged and only the copy is deleted below.
    // VisibleRegion must be in screen coordinates, because the offset that follows turns it into
    // bitmap coordinates.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (VisibleRegion)
        CombineRgn(region, VisibleRegion, nullptr, RGN_COPY);
    else
        SetRectRgn(region, imageRect.left, imageRect.top, imageRect.right, imageRect.bottom);
    OffsetRgn(region, -FImagePosition.x, -FImagePosition.y);
    // The overlap's place inside the bitmap: with the image at (300, 200) and an overlap starting
    // at (310, 200), painting begins at (10, 0).
    TPoint target(source.left - FImagePosition.x, source.top - FImagePosition.y);
    POINT back[2] = {{source.left, source.top}, {source.right, source.bottom}};
    MapWindowPoints(nullptr, wnd, back, 2);
    // Vertically in client coordinates from the view's top: a tall tree's rows lie beyond an int.
    TRect window(back[0].x + Tree->EffectiveOffsetX(), back[0].y, back[1].x + Tree->EffectiveOffsetX(),
                 back[1].y);
    TCanvas* canvas = FBackImage->Canvas();
    HDC dc = canvas->Handle();
    SelectClipRgn(dc, region);
    IntersectClipRect(dc, target.x, target.y, target.x + window.Width(), target.y + window.Height());
    Tree->PaintTreeAt(canvas, window, -Tree->OffsetY(), target,
                      poBackground | poColumnColor | poDrawFocusRect | poDrawSelection | poDrawDropMark |
                          poGridLines);
    if (CaptureNCArea) {
        // Selecting the region again drops the narrower client rectangle set above, which would
        // cut off the borders.
        SelectClipRgn(dc, region);
        RECT windowRect{};
        GetWindowRect(wnd, &windowRect);
        POINT old{};
        // Shifts the origin so that the window's own corner falls at its place in the bitmap. With
        // the window at x=280 and the image at x=300 the origin is 20, so window column 20 lands
        // in bitmap column 0.
        SetWindowOrgEx(dc, FImagePosition.x - windowRect.left, FImagePosition.y - windowRect.top, &old);
        SendMessageW(wnd, WM_PRINT, WPARAM(dc), PRF_NONCLIENT);
        SetWindowOrgEx(dc, old.x, old.y, nullptr);
    }
    // The clip must go, or later captures into FBackImage would be limited to this region.
    SelectClipRgn(dc, nullptr);
    DeleteObject(region);
    if (ReshowDragImage) {
        GdiFlush();
        HDC screen = GetDC(nullptr);
        InternalShowDragImage(screen);
        ReleaseDC(nullptr, screen);
    }
}
