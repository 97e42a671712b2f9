// The window region of a skinned frame, cut at the skin's transparent corners; showing a bitmap in a layered
// window and the cover window made from a window's snapshot; and the taskbar's thumbnails and live preview,
// handed to the desktop window manager when it offers them.

#include <cmath>

#include "skin/engine/acntUtils.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// The desktop window manager's entry points, bound on first use: the library may be missing, and each
// entry point is looked up again until found.
HMODULE DwmLibrary()
{
    static HMODULE lib = nullptr;
    if (!lib)
        lib = LoadLibraryW(L"dwmapi.dll");
    return lib;
}

template <class F> F DwmEntry(const char* Name)
{
    const HMODULE lib = DwmLibrary();
    return lib ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, Name))) : nullptr;
}

using TSetIconicThumbnail = HRESULT(WINAPI*)(HWND, HBITMAP, DWORD);
using TSetLivePreview = HRESULT(WINAPI*)(HWND, HBITMAP, POINT*, DWORD);
using TSetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
using TInvalidateIconic = HRESULT(WINAPI*)(HWND);

// The picture of the form for the taskbar: its cached window image with the controls painted in.
std::unique_ptr<TBitmap> FormPicture(TsSkinProvider* P)
{
    TBitmap* cache = P && P->FCommonData ? P->FCommonData->FCacheBmp : nullptr;
    if (!cache || cache->Empty() || cache->Width() <= 0 || cache->Height() <= 0)
        return nullptr;
    auto copy = std::make_unique<TBitmap>(cache->Width(), cache->Height(), pf32bit);
    BitBlt(copy->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    PaintFormContent(copy.get(), P);
    return copy;
}

// Sets the provider's "answering the taskbar" bit for the lifetime of the object.
struct TThumbnailState {
    TsSkinProvider* P;
    explicit TThumbnailState(TsSkinProvider* AP) : P(AP) { P->FormState |= 0x800; }
    ~TThumbnailState() { P->FormState &= ~0x800u; }
};

} // namespace

void TsSkinProvider::CollectRegionRects(TsSkinProvider* Provider)
{
    TsSkinProvider* p = Provider ? Provider : this;
    p->ArOR.clear();
    TsSkinManager* m = p->FCommonData ? p->FCommonData->SkinManager() : nullptr;
    if (!m || !p->Form || !p->Form->HandleAllocated())
        return;
    RECT r{};
    GetWindowRect(p->Form->Handle(), &r);
    const int width = p->CaptionWidth(), height = r.bottom - r.top;
    if (m->IsValidImgIndex(p->FCommonData->BorderIndex)) {
        const TsMaskData& mask = m->ma[size_t(p->FCommonData->BorderIndex)];
        AddMaskCornerRects(p->ArOR, width, mask, false, 0);
        AddMaskCornerRects(p->ArOR, width, mask, true, height - mask.WB);
    }
    const int title = p->TitleSkinIndex();
    if (m->IsValidSkinIndex(title)) {
        const int i = m->GetMaskIndex(title, p->TitleSkinSection(), L"BORDERSMASK");
        if (m->IsValidImgIndex(i))
            AddMaskCornerRects(p->ArOR, width, m->ma[size_t(i)], false, 0);
    }
}

HRGN TsSkinProvider::CreateWindowRegion(TsSkinProvider* Provider, int X, int Y)
{
    TsSkinProvider* p = Provider ? Provider : this;
    RECT r{};
    GetWindowRect(p->Form->Handle(), &r);
    const HRGN result = CreateRectRgn(X, Y, X + p->CaptionWidth(), Y + (r.bottom - r.top));
    for (const TRect& cut : p->ArOR) {
        const HRGN c = CreateRectRgn(X + cut.left, Y + cut.top, X + cut.right, Y + cut.bottom);
        CombineRgn(result, result, c, RGN_DIFF);
        DeleteObject(c);
    }
    return result;
}

void TsSkinProvider::UpdateWindowRegion(bool Flag)
{
    if (!FDrawNonClientArea || !Form || !Form->HandleAllocated())
        return;
    const HWND h = Form->Handle();
    if (!IsFramedForm(this) && !IsIconic(h) && !(GetWindowLongW(h, GWL_STYLE) & WS_THICKFRAME))
        return;
    if (Form->Parent() && Form->FormStyle() != fsMDIChild && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) {
        SetWindowRgn(h, nullptr, Flag);
        return;
    }
    RgnChanging = true;
    RECT wr{};
    GetWindowRect(h, &wr);
    const int w = wr.right - wr.left, ht = wr.bottom - wr.top;
    HRGN rgn;
    if (BorderForm) {
        const int f = WindowBorderWidth(h, nullptr, false);
        const int t = f + SysCaptionHeight(Form) + WindowBorderHeight(h, BorderForm, false);
        rgn = CreateRectRgn(f, t, w - f, ht - f);
    } else if (!IsZoomed(h) || Form->FormStyle() == fsMDIChild) {
        CollectRegionRects(this);
        rgn = CreateWindowRegion(this, 0, 0);
    } else {
        // Maximized: the frame lies outside the screen and is cut off, so nothing of it shows on a second
        // monitor.
        const int f = WindowBorderWidth(h, BorderForm, true), fh = WindowBorderHeight(h, BorderForm, true);
        rgn = CreateRectRgn(f, fh, w - f, ht - fh);
    }
    RgnChanged = true;
    RgnSize = TPoint(w, ht);
    // The window owns the region from here on.
    SetWindowRgn(h, rgn, Flag);
    RgnChanging = false;
}

void PaintFormContent(TBitmap* Bitmap, TsSkinProvider* Provider)
{
    TBitmap* cache = Provider && Provider->FCommonData ? Provider->FCommonData->FCacheBmp : nullptr;
    if (!Bitmap || !cache || cache->Empty() || !Provider->Form || !Provider->Form->HandleAllocated())
        return;
    TBitmap whole(cache->Width(), cache->Height(), pf32bit);
    const HDC dc = whole.Canvas()->Handle();
    const int saved = SaveDC(dc);
    // The window image with the form's own painting, then every windowed child at its place in the client.
    SendMessageW(Provider->Form->Handle(), WM_PRINT, WPARAM(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    const int ox = Provider->OffsetX(), oy = Provider->OffsetY();
    for (int i = 0; i < Provider->Form->ControlCount(); ++i) {
        auto* c = dynamic_cast<TWinControl*>(Provider->Form->Controls(i));
        if (c && c->Visible() && c->HandleAllocated()) {
            const TPoint at = ChildInPicture(Provider->Form, c, ox, oy);
            PaintControlToBitmap(&whole, c, at.x, at.y, nullptr);
        }
    }
    RestoreDC(dc, saved);
    GdiFlush();
    BitBlt(Bitmap->Canvas()->Handle(), 0, 0, whole.Width(), whole.Height(), dc, 0, 0, SRCCOPY);
    GdiFlush();
    // Painted by GDI the client has no alpha; with a border window the shadow around it keeps its own.
    RECT all{0, 0, Bitmap->Width(), Bitmap->Height()};
    if (Provider->BorderForm) {
        RECT c{};
        GetClientRect(Provider->Form->Handle(), &c);
        all =
            RECT{ox, oy, std::min<LONG>(ox + c.right, all.right), std::min<LONG>(oy + c.bottom, all.bottom)};
    }
    for (int y = std::max<LONG>(0, all.top); y < all.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(Bitmap->ScanLine(y));
        for (int x = std::max<LONG>(0, all.left); x < all.right; ++x)
            row[x] |= 0xFF000000u;
    }
}

void UpdateLayeredBitmap(HWND Wnd, TBitmap* Bmp, uint8_t Alpha, const POINT* Position)
{
    if (!Wnd)
        return;
    std::unique_ptr<TBitmap> own;
    if (!Bmp) {
        RECT r{};
        GetWindowRect(Wnd, &r);
        own = std::make_unique<TBitmap>(std::max<LONG>(1, r.right - r.left),
                                        std::max<LONG>(1, r.bottom - r.top), pf32bit);
        Bmp = own.get();
    }
    const LONG ex = GetWindowLongW(Wnd, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED))
        SetWindowLongW(Wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    const HDC screen = GetDC(nullptr);
    SIZE size{Bmp->Width(), Bmp->Height()};
    POINT src{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, Alpha, AC_SRC_ALPHA};
    POINT pos = Position ? *Position : POINT{};
    UpdateLayeredWindow(Wnd, screen, Position ? &pos : nullptr, &size, Bmp->Canvas()->Handle(), &src, 0,
                        &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
}

TForm* MakeCoverForm(HWND Wnd)
{
    if (!Wnd || !IsWindow(Wnd))
        return nullptr;
    RECT r{};
    GetWindowRect(Wnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto* cover = new TForm(nullptr);
    cover->Tag = -98;
    cover->SetBorderStyle(bsNone);
    cover->SetBounds(r.left, r.top, w, h);
    const HWND c = cover->Handle();
    SetWindowLongW(c, GWL_EXSTYLE, GetWindowLongW(c, GWL_EXSTYLE) | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
    TBitmap snapshot(std::max(1, w), std::max(1, h), pf32bit);
    const HDC dc = GetWindowDC(Wnd);
    BitBlt(snapshot.Canvas()->Handle(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
    ReleaseDC(Wnd, dc);
    GdiFlush();
    for (int y = 0; y < snapshot.Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(snapshot.ScanLine(y));
        for (int x = 0; x < snapshot.Width(); ++x)
            row[x] |= 0xFF000000u;
    }
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(Wnd, rgn) != ERROR)
        SetWindowRgn(c, rgn, FALSE); // the cover owns it now
    else
        DeleteObject(rgn);
    UpdateLayeredBitmap(c, &snapshot, 255, nullptr);
    SetWindowPos(c, HWND_TOP, r.left, r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER |
                     SWP_NOSENDCHANGING);
    return cover;
}

HRESULT SetDwmWindowAttribute(HWND Wnd, DWORD Attribute, const void* Data, DWORD Size)
{
    const auto f = DwmEntry<TSetAttribute>("DwmSetWindowAttribute");
    return f ? f(Wnd, Attribute, Data, Size) : E_NOTIMPL;
}

void InvalidateIconicBitmaps(HWND Wnd)
{
    // Only when the library is in already: asking for it is not worth loading it.
    if (!GetModuleHandleW(L"dwmapi.dll"))
        return;
    if (const auto f = DwmEntry<TInvalidateIconic>("DwmInvalidateIconicBitmaps"))
        f(Wnd);
}

bool UpdateIconicThumbnail(HWND AppWnd, TsSkinProvider* Provider, int Width, int Height)
{
    // Without composition there are no taskbar thumbnails to hand over, whatever the entry point answers
    // (Wine's accepts the bitmap and reports composition off).
    const auto f = DwmEntry<TSetIconicThumbnail>("DwmSetIconicThumbnail");
    if (!f || !Provider || Width <= 0 || Height <= 0 || !DwmCompositionActive())
        return false;
    TThumbnailState state(Provider);
    auto src = FormPicture(Provider);
    if (!src)
        return false;
    if (double(Width) / Height > double(src->Width()) / src->Height())
        Width = int(std::lround(double(Height) * src->Width() / src->Height()));
    else
        Height = int(std::lround(double(Width) * src->Height() / src->Width()));
    if (Width <= 0 || Height <= 0)
        return false;
    TBitmap thumb(Width, Height, pf32bit);
    ResampleBitmap(src.get(), &thumb, Width, rfBox, Height);
    // The window manager copies the bitmap; an answer of failure (Wine's, for one) leaves the system's own
    // thumbnail in place.
    return SUCCEEDED(f(AppWnd, thumb.Handle(), 0));
}

bool UpdateLivePreviewBitmap(HWND AppWnd, TsSkinProvider* Provider)
{
    const auto f = DwmEntry<TSetLivePreview>("DwmSetIconicLivePreviewBitmap");
    if (!f || !Provider || !DwmCompositionActive())
        return false;
    TThumbnailState state(Provider);
    auto src = FormPicture(Provider);
    if (!src)
        return false;
    POINT origin{0, 0};
    constexpr DWORD DisplayFrame = 1; // DWM_SIT_DISPLAYFRAME
    return SUCCEEDED(f(AppWnd, src->Handle(), &origin, DisplayFrame));
}
