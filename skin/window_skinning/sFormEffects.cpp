// The minimize animation of a skinned form: the picture taken before minimizing, the steps that shrink and
// fade it towards the taskbar in a cover window or the form's border window, and the target found from the
// taskbar's rectangle.

#include "skin/window_skinning/sFormEffects.h"

#include <algorithm>
#include <cmath>

#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinProps.h"
#include "skin/engine/sStyleSimply.h"

// Plays three effects with layered windows: the shrink of a form to the taskbar and its growth
// back, the fading of a form while it is dragged, and the fades of caption buttons.
// StartMinimizeAnimation takes the picture and arms TacMinTimer, whose TimeHandler moves, scales
// and draws it; StartRestoreAnimation runs the same timer backwards from where the shrink ended.
// FormState bits 0x100, 0x400 and 0x80 mark a shrink, a growth and a drag. StartBlendOnMoving
// returns only when the drag is over. A caption button refers to one TacSBAnimation, which is
// turned round rather than replaced.
TPoint MinimizeTarget(const RECT& Taskbar, TPoint From, unsigned& Position)
{
    // Position becomes 1, 2, 4 or 8 for a bar at the left, top, right or bottom. A bar of (0,
    // 1040, 1920, 1080) has a top other than 0 and a left of 0, so it gives 8 and the target
    // (From.x, 1040). A bar of (0, 0, 1920, 40) is wider than high and gives 2 and (From.x, 40).
    // The few pixels below 0 let a bottom bar begin slightly outside the screen.
    if (Taskbar.top != 0)
        Position = Taskbar.left >= -4 && Taskbar.left <= 0 ? 8 : 4;
    else if (Taskbar.left != 0)
        Position = 4;
    else
        Position = Taskbar.right - Taskbar.left > Taskbar.bottom - Taskbar.top ? 2 : 1;
    switch (Position) {
    case 1:
        return TPoint(Taskbar.right, From.y);
    case 4:
        return TPoint(Taskbar.left, From.y);
    case 2:
        return TPoint(From.x, Taskbar.bottom);
    default:
        return TPoint(From.x, Taskbar.top);
    }
}

// InitData runs here once, so a caller that has just made the timer must not run it again before
// the start; StartMinimizeAnimation calls it only for a timer it finds already there.
TacMinTimer::TacMinTimer(TsSkinProvider* Owner) : TacThreadedTimer(Owner, true), sp(Owner)
{
    InitData();
}

TacMinTimer::~TacMinTimer()
{
    // The cover belongs to the animation and goes with it; a border window belongs to its border form.
    SetEnabled(false);
}

// The result is null when the border window has gone while the animation was using it. TimeHandler
// checks this at the start of a tick, and DrawFrame relies on that check.
TForm* TacMinTimer::AnimForm() const
{
    if (OnBorder)
        return sp->BorderForm ? sp->BorderForm->AForm : nullptr;
    return Cover.get();
}

namespace {

// The border window shows the animation above everything and whole, its client hole closed; the border
// form's own updates keep off it until the animation gives it back.
void BorrowBorderWindow(TacBorderForm* B)
{
    B->ExBorderShowing = true;
    const HWND h = B->AForm->Handle();
    SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
    SetWindowRgn(h, nullptr, FALSE);
}

// Back behind its form, with its region and the form's frame again.
void GiveBorderWindowBack(TsSkinProvider* P)
{
    TacBorderForm* b = P->BorderForm;
    if (!b)
        return;
    // Cleared before UpdateExBordersPos below, because the border form's own updates keep off the
    // window while this flag is set.
    b->ExBorderShowing = false;
    if (b->AForm) {
        // Wine keeps an owned pop-up topmost when it already lies above its owner: the owner is let go for
        // the change and given back after it.
        const HWND h = b->AForm->Handle();
        const LONG_PTR owner = GetWindowLongPtrW(h, GWLP_HWNDPARENT);
        SetWindowLongPtrW(h, GWLP_HWNDPARENT, 0);
        SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
        SetWindowLongPtrW(h, GWLP_HWNDPARENT, owner);
    }
    P->FCommonData->BGChanged = true;
    b->UpdateExBordersPos(true, 255);
}

} // namespace

void TacMinTimer::InitData()
{
    SetInterval(15);
    TsSkinManager* m = sp->FCommonData->SkinManager();
    AlphaFrom = 255;
    // One step for each 15 ms tick and at least one, since the count is a divisor later: a Time of
    // 200 gives 13 steps.
    StepCount = std::max(1, (m ? m->AnimEffects()->Minimizing.Time : 200) / 15);
    AlphaOrigin = AlphaFrom;
    if (FirstInit) {
        FirstInit = false;
        FormHandle = sp->Form->Handle();
        CurrentAlpha = AlphaFrom;
    }
    // Only an animation at full opacity measures the window again. With a lower CurrentAlpha the
    // rectangles, deltas and current edges stay as they are, so that a run can go on from the
    // place it has reached.
    if (CurrentAlpha >= AlphaFrom) {
        // The picture is the whole window image: with a border window it starts where that window stands.
        RECT r{};
        if (sp->BorderForm && sp->BorderForm->AForm)
            GetWindowRect(sp->BorderForm->AForm->Handle(), &r);
        else
            GetWindowRect(FormHandle, &r);
        RectFrom = TRect(r.left, r.top, r.right, r.bottom);
        XFrom = (r.left + r.right) / 2;
        YFrom = (r.top + r.bottom) / 2;
        UpdateDstRect();
        CurLeft = r.left, CurTop = r.top, CurRight = r.right, CurBottom = r.bottom;
    }
    // Computed after UpdateDstRect, which sets AlphaTo. With 13 steps the value is 255 / 12 =
    // 21.25, so the opacity goes 255, 234, 213 and so on to 3 at the twelfth tick, and the
    // thirteenth reaches 0 and ends the shrink. A single step divides by 1 instead of 0.
    BlendStep = double(AlphaFrom - AlphaTo) / (StepCount > 1 ? StepCount - 1 : 1);
    if (!AlphaBmp)
        AlphaBmp =
            std::make_unique<TBitmap>(std::max(1, RectFrom.Width()), std::max(1, RectFrom.Height()), pf32bit);
    else
        AlphaBmp->SetSize(std::max(1, RectFrom.Width()), std::max(1, RectFrom.Height()));
    if (!SavedImage)
        SavedImage =
            std::make_unique<TBitmap>(std::max(1, RectFrom.Width()), std::max(1, RectFrom.Height()), pf32bit);
    // Decides which window AnimForm returns. The cover is dropped when a border window takes its
    // part, and an existing cover is used again.
    OnBorder = sp->BorderForm && sp->BorderForm->AForm;
    if (OnBorder)
        Cover.reset();
    else if (!Cover)
        Cover.reset(MakeCoverForm(FormHandle));
}

TRect TacMinTimer::GetRectTo()
{
    // Without a taskbar window the target is the point (0, 0), so the form shrinks towards the top
    // left of the screen, and TBPosition keeps its former value.
    const HWND bar = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!bar)
        return TRect(0, 0, 0, 0);
    RECT r{};
    GetWindowRect(bar, &r);
    const TPoint p = MinimizeTarget(r, TPoint(XFrom, YFrom), TBPosition);
    return TRect(p.x, p.y, p.x, p.y);
}

void TacMinTimer::UpdateDstRect()
{
    RectTo = GetRectTo();
    XTo = (RectTo.left + RectTo.right) / 2;
    YTo = (RectTo.top + RectTo.bottom) / 2;
    // DeltaX and DeltaY carry the centre along; DeltaW and DeltaH are what each single edge comes
    // in by, hence the 2. The target has no size, so a form 780 wide in 13 steps gets a DeltaW of
    // 30 and loses 60 of its width a step, down to 0. RectFrom, the centre and StepCount must be
    // set before this.
    DeltaX = double(XTo - XFrom) / StepCount;
    DeltaY = double(YTo - YFrom) / StepCount;
    DeltaW = double(RectFrom.Width() - RectTo.Width()) / (2.0 * StepCount);
    DeltaH = double(RectFrom.Height() - RectTo.Height()) / (2.0 * StepCount);
    AlphaTo = 0;
}

void TacMinTimer::DrawFrame()
{
    const int w = std::max(0, int(std::lround(CurRight - CurLeft)));
    const int h = std::max(0, int(std::lround(CurBottom - CurTop)));
    TBitmap* b = AlphaBmp.get();
    // The bitmap keeps the full size of the form in every frame, and only the picture inside it
    // shrinks, centred on a cleared ground. This avoids making a new bitmap for each tick.
    PatBlt(b->Canvas()->Handle(), 0, 0, b->Width(), b->Height(), BLACKNESS);
    SetStretchBltMode(b->Canvas()->Handle(), HALFTONE);
    StretchBlt(b->Canvas()->Handle(), (b->Width() - w) / 2, (b->Height() - h) / 2, w, h,
               SavedImage->Canvas()->Handle(), 0, 0, SavedImage->Width(), SavedImage->Height(), SRCCOPY);
    // GDI may still hold the drawing in its batch, and the bitmap's bits must be complete before
    // they are handed to the layered window.
    GdiFlush();
    // Puts the middle of the bitmap on the middle of the current rectangle. With CurLeft 100, a
    // width of 400 and a bitmap of 800, pos.x is 300 - 400 = -100; the picture starts 200 inside
    // the bitmap and so appears at 100.
    const POINT pos{int(std::lround(w / 2.0 + CurLeft)) - b->Width() / 2,
                    int(std::lround(h / 2.0 + CurTop)) - b->Height() / 2};
    const HWND a = AnimForm()->Handle();
    UpdateLayeredBitmap(a, b, CurrentAlpha, &pos);
    // Shown only after it has its first picture, and without activation, so that neither an empty
    // window nor a change of focus is seen.
    if (!IsWindowVisible(a))
        ShowWindow(a, SW_SHOWNOACTIVATE);
    // Placed directly behind the taskbar, so that the picture slides under the bar rather than
    // over it.
    if (const HWND bar = FindWindowW(L"Shell_TrayWnd", nullptr))
        SetWindowPos(a, bar, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TacMinTimer::TimeHandler()
{
    // InHandler keeps a tick that arrives during another one from moving the edges twice. The
    // second test drops a tick still on its way after the timer was stopped. Each return further
    // down has to clear InHandler, or the animation would stand still for good.
    if (InHandler || !Enabled())
        return;
    InHandler = true;
    TForm* anim = AnimForm();
    if (!anim) {
        SetEnabled(false);
        InHandler = false;
        return;
    }
    if (OnBorder)
        sp->BorderForm->ExBorderShowing = true;
    // Bit 0x400 alone chooses the direction, so setting or clearing it between two ticks turns the
    // animation round at the current position and opacity.
    if (sp->FormState & 0x400) {
        // Back to the form: the same steps the other way, growing and becoming opaque.
        CurLeft -= DeltaX + DeltaW;
        CurRight += DeltaW - DeltaX;
        CurTop -= DeltaY + DeltaH;
        CurBottom += DeltaH - DeltaY;
        // Limited before the conversion to a byte: at 252 the next step gives 273, which would
        // wrap to 17 instead of ending the growth at 255.
        CurrentAlpha = uint8_t(std::min(255L, std::lround(CurrentAlpha + BlendStep)));
        if (CurrentAlpha < AlphaFrom) {
            DrawFrame();
        } else {
            SetEnabled(false);
            if (!OnBorder)
                ShowWindow(anim->Handle(), SW_HIDE);
            if (IsWindow(FormHandle)) {
                // While it was animated the form was layered with an opacity of 0. Taking the
                // style away makes it visible again, and the redraw that follows paints frame,
                // client area and child windows.
                SetWindowLongW(FormHandle, GWL_EXSTYLE,
                               GetWindowLongW(FormHandle, GWL_EXSTYLE) & ~WS_EX_LAYERED);
                RedrawWindow(FormHandle, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE);
            }
            sp->fAnimating = false;
            sp->FormState &= ~0x400u;
            Minimized = false;
            if (OnBorder && IsWindow(FormHandle))
                GiveBorderWindowBack(sp);
        }
        InHandler = false;
        return;
    }
    CurLeft += DeltaX + DeltaW;
    CurRight += DeltaX - DeltaW;
    CurTop += DeltaY + DeltaH;
    CurBottom += DeltaY - DeltaH;
    CurrentAlpha = uint8_t(std::max(0L, std::lround(CurrentAlpha - BlendStep)));
    // An opacity of 0 is the end mark, so no frame is drawn for it. CurrentAlpha and the edges
    // stay at their final values, which are the starting values of the growth.
    if (CurrentAlpha != 0) {
        DrawFrame();
    } else {
        SetEnabled(false);
        sp->SetHotButton(0, false);
        sp->FormState &= ~0x100u;
        sp->fAnimating = false;
        if (IsWindow(FormHandle))
            SetWindowLongW(FormHandle, GWL_EXSTYLE, GetWindowLongW(FormHandle, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        if (OnBorder) {
            // A minimized form shows no border: its window is made again for the restore.
            TacBorderForm* bf = sp->BorderForm;
            // This is the window anim points at, so anim must not be used after it. The pointer is
            // cleared because AnimForm and InitData take a non-null AForm for a living window.
            delete bf->AForm;
            bf->AForm = nullptr;
            bf->ExBorderShowing = false;
        } else {
            ShowWindow(anim->Handle(), SW_HIDE);
        }
        // StartRestoreAnimation plays the growth only when this is set, that is, after a shrink
        // that ran to its end.
        Minimized = true;
    }
    InHandler = false;
}

int StartMinimizeAnimation(TsSkinProvider* P)
{
    TsSkinManager* m = P && P->FCommonData ? P->FCommonData->SkinManager() : nullptr;
    if (!m || !m->AnimEffects()->Minimizing.Active || !P->Form || !P->Form->HandleAllocated())
        return 0;
    if (P->FormState & 0x100)
        return 0;
    // Caption button fades are windows of their own on top of the form, so they would stay behind
    // at full size while the picture shrinks.
    StopButtonAnimations(P);
    P->FormState |= 0x100;
    P->fAnimating = true;
    // A timer of another type in FormTimer is deleted and replaced. One of the right type is set
    // up again, unless a growth is running: then its position, deltas and picture are kept, and
    // clearing 0x400 below makes it shrink from there.
    auto* t = dynamic_cast<TacMinTimer*>(P->FormTimer);
    if (!t) {
        delete P->FormTimer;
        t = new TacMinTimer(P);
        P->FormTimer = t;
    } else if (!(P->FormState & 0x400)) {
        t->InitData();
    }
    P->FormState &= ~0x400u;
    // At full opacity the shrink starts from the whole form and needs a new picture. A growth
    // turned round on its way is below AlphaFrom and goes on with the picture it has.
    if (t->CurrentAlpha >= t->AlphaFrom) {
        // A border window shows the whole form while minimizing: its image is the picture, and the window
        // itself shows the animation.
        TacBorderForm* b = t->OnBorder ? P->BorderForm : nullptr;
        if (b)
            b->UpdateExBordersPos(false, 255);
        TBitmap* cache = P->FCommonData->FCacheBmp;
        if (cache && !cache->Empty()) {
            t->SavedImage->SetSize(cache->Width(), cache->Height());
            // Copied, because the cache is shared with the normal painting and can change while
            // the animation still scales the picture.
            BitBlt(t->SavedImage->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(),
                   cache->Canvas()->Handle(), 0, 0, SRCCOPY);
            if (!b)
                PaintFormContent(t->SavedImage.get(), P);
        }
        // Borrowed only after UpdateExBordersPos has filled the image, since that update keeps off
        // a borrowed window.
        if (b && b->AForm)
            BorrowBorderWindow(b);
    }
    const HWND h = P->Form->Handle();
    // The form stays where it is with an opacity of 0, so that only the animation window is seen.
    // Both ends of the animation and StopMinimizeAnimation take the layered style away again.
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(h, 0, 0, LWA_ALPHA);
    t->Minimized = false;
    // Enabled last, because a tick uses the picture, the window and the state bits prepared above.
    t->SetEnabled(true);
    return 1;
}

void StopMinimizeAnimation(TsSkinProvider* P)
{
    // Only a shrink is broken off here. A growth has bit 0x100 cleared and runs on to its own end.
    auto* t = P ? dynamic_cast<TacMinTimer*>(P->FormTimer) : nullptr;
    if (!t || !(P->FormState & 0x100))
        return;
    t->SetEnabled(false);
    P->FormState &= ~0x100u;
    P->fAnimating = false;
    if (IsWindow(t->FormHandle))
        SetWindowLongW(t->FormHandle, GWL_EXSTYLE,
                       GetWindowLongW(t->FormHandle, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    if (t->OnBorder)
        GiveBorderWindowBack(P);
    else if (t->Cover)
        ShowWindow(t->Cover->Handle(), SW_HIDE);
    // Full opacity makes the next InitData measure the window afresh; a value left from halfway
    // would make it continue this broken run.
    t->CurrentAlpha = t->AlphaFrom;
}

int TsSkinProvider::StartRestoreAnimation()
{
    auto* t = dynamic_cast<TacMinTimer*>(FormTimer);
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    // A growth needs the edges and the picture of a finished shrink, so without a TacMinTimer
    // whose Minimized is set nothing starts and 0 is returned. A growth already running is not
    // started twice.
    if (!t || !m || !m->AnimEffects()->Minimizing.Active || (FormState & 0x400) || !t->Minimized || !Form ||
        !Form->HandleAllocated())
        return 0;
    FormState = (FormState & ~0x100u) | 0x400u;
    fAnimating = true;
    // The border window freed at the end of the shrink is made again to play the growth; a border form gone
    // meanwhile leaves it to a cover.
    t->OnBorder = BorderForm != nullptr;
    if (BorderForm) {
        t->Cover.reset();
        BorderForm->ExBorderShowing = true;
        BorderForm->CreateNewForm();
        // The new border window first gets an empty picture at opacity 0, so that nothing of it
        // shows at full size before the first tick draws the small picture.
        PatBlt(t->AlphaBmp->Canvas()->Handle(), 0, 0, t->AlphaBmp->Width(), t->AlphaBmp->Height(), BLACKNESS);
        GdiFlush();
        UpdateLayeredBitmap(BorderForm->AForm->Handle(), t->AlphaBmp.get(), 0, nullptr);
        BorrowBorderWindow(BorderForm);
    } else if (!t->Cover) {
        t->Cover.reset(MakeCoverForm(t->FormHandle));
    }
    const HWND h = Form->Handle();
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(h, 0, 0, LWA_ALPHA);
    t->SetEnabled(true);
    FormActive = true;
    FCommonData->BGChanged = true;
    if (BorderForm) {
        PaintFormFrame(this);
        // The region is removed once more after the frame has been painted, so that a client hole
        // set meanwhile cannot cut the growing picture.
        if (BorderForm->AForm)
            SetWindowRgn(BorderForm->AForm->Handle(), nullptr, FALSE);
    }
    return 1;
}

namespace {

// One shared state for the program, as a timer callback receives no pointer to data of its own.
// Wnd tells whose drag it is, and a null Wnd means that none is running.
struct TBlendOnMoving {
    HWND Wnd = nullptr;
    int Current = 255, Target = 255, Step = 255;
    TacBorderForm* Border = nullptr; // the window dragged instead of the form, or none
    TBitmap* Cache = nullptr;        // the picture it shows
} Blend;

constexpr UINT_PTR BlendTimerId = 0xB1E7;

void CALLBACK BlendTick(HWND Wnd, UINT, UINT_PTR, DWORD)
{
    // A tick left over after the drag finds another Wnd or null here and changes nothing.
    if (Wnd != Blend.Wnd)
        return;
    if (Blend.Border && Blend.Border->AForm && Blend.Cache)
        UpdateLayeredBitmap(Blend.Border->AForm->Handle(), Blend.Cache, BYTE(Blend.Current), nullptr);
    else
        SetLayeredWindowAttributes(Wnd, 0, BYTE(Blend.Current), LWA_ALPHA);
    // Lowered after it was applied, so the first tick still shows 255, and the value never falls
    // below Target.
    if (Blend.Current > Blend.Target)
        Blend.Current = std::max(Blend.Target, Blend.Current - Blend.Step);
}

// With a border window the border window is dragged: it shows the whole form, which waits invisible behind
// it and is put back under the border where the drag ended.
void StartBorderBlend(TsSkinProvider* P, TacBorderForm* B)
{
    const HWND h = P->Form->Handle();
    P->FCommonData->BGChanged = false;
    B->UpdateExBordersPos(true, 255); // the whole form into the image: the blend bit is set
    B->ExBorderShowing = true;
    const HWND border = B->AForm->Handle();
    SetWindowPos(h, border, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(h, 0, 0, LWA_ALPHA);
    // Both are set before the timer starts. Without Border, BlendTick would give its opacity to
    // the form itself, which has to stay invisible behind the border window.
    Blend.Border = B;
    Blend.Cache = P->FCommonData->FCacheBmp;
    SetTimer(h, BlendTimerId, 12, BlendTick);
    SendMessageW(border, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    KillTimer(h, BlendTimerId);
    Blend = TBlendOnMoving{};
    // The move loop dispatches messages, so the form or its border window can be gone when it
    // returns. The window is asked first, and P is read only if it still exists.
    if (!IsWindow(h) || P->BorderForm != B || !B->AForm)
        return;
    const uint8_t alpha = P->Form->AlphaBlend() ? P->Form->AlphaBlendValue() : 255;
    UpdateLayeredBitmap(border, P->FCommonData->FCacheBmp, alpha, nullptr);
    RECT br{};
    GetWindowRect(border, &br);
    const int dy = P->FSysExHeight ? WindowBorderWidth(h, nullptr, false) + B->ShadowSize().top +
                                         BorderFormCaptionOffset(B)
                                   : B->OffsetY();
    // Only the border window was moved, so the form follows it. With the border at (100, 80),
    // OffsetX 10 and a dy of 30 the form goes to (110, 110).
    SetWindowPos(h, nullptr, br.left + B->OffsetX(), br.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    P->FormState &= ~0x80u;
    // A form with its own opacity remains layered and gets its value back; other forms lose the
    // style.
    if (P->Form->AlphaBlend())
        SetLayeredWindowAttributes(h, 0, P->Form->AlphaBlendValue(), LWA_ALPHA);
    else
        SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    // RDW_UPDATENOW paints the form before this call returns, while the border window still shows
    // its picture of it, so no unpainted form appears between the two.
    RedrawWindow(h, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_UPDATENOW);
    B->ExBorderShowing = false;
    P->FCommonData->BGChanged = true;
    B->UpdateExBordersPos(true, 255);
}

} // namespace

bool StartBlendOnMoving(TsSkinProvider* P)
{
    TsSkinManager* m = P && P->FCommonData ? P->FCommonData->SkinManager() : nullptr;
    // Returns false when the caller has to move the form itself, and true when the whole drag has
    // been carried out here. Bit 0x80 refuses a second start while the first is still in its move
    // loop.
    if (!m || (P->FormState & 0x80) || !P->Form || !P->Form->HandleAllocated())
        return false;
    const TacBlendOnMoving& b = m->AnimEffects()->BlendOnMoving;
    // A provider that does not allow it moves its form as it is.
    if (!b.Active || b.BlendValue == 255 || !P->AllowBlendOnMoving)
        return false;
    const HWND h = P->Form->Handle();
    P->FormState |= 0x80;
    Blend.Wnd = h;
    Blend.Current = 255;
    Blend.Target = b.BlendValue;
    // The fall is spread over ticks of 12 ms. A BlendValue of 155 and a Time of 240 give 100 / 20
    // = 5 for each tick; a Time below 13 makes the whole fall in one step. At least 1 is taken, or
    // a long Time would round to 0 and never fade.
    Blend.Step = b.Time < 13 ? 255 - b.BlendValue
                             : std::max(1, int(std::nearbyint((255.0 - b.BlendValue) / (b.Time / 12.0))));
    if (TacBorderForm* bf = P->BorderForm; bf && bf->AForm) {
        StartBorderBlend(P, bf);
        return true;
    }
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    // A window just made layered is not shown until its attributes are set, so full opacity is
    // given at once.
    SetLayeredWindowAttributes(h, 0, 255, LWA_ALPHA);
    SetTimer(h, BlendTimerId, 12, BlendTick);
    // The system's move loop: it returns when the mouse button comes up.
    SendMessageW(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    KillTimer(h, BlendTimerId);
    Blend.Wnd = nullptr;
    P->FormState &= ~0x80u;
    if (IsWindow(h)) {
        SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        P->FCommonData->BGChanged = true;
        RedrawWindow(h, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_UPDATENOW);
    }
    return true;
}

// Button and animation refer to each other: the constructor enters itself in Button->Timer, where
// RetargetFade finds it, and the destructor takes the entry out.
TacSBAnimation::TacSBAnimation(TsSkinProvider* Owner, TsCaptionButton* Button, int Steps)
    : TTimer(Owner), SP(Owner), PBtnData(Button), MaxIterations(Steps)
{
    SetEnabled(false);
    SetInterval(12);
    // A timer without a handler is never armed: the ticks come through it.
    SetOnTimer([this](TObject*) { OnAnimTimer(); });
    FormHandle = Owner->Form && Owner->Form->HandleAllocated() ? Owner->Form->Handle() : nullptr;
    Button->Timer = this;
}

// SP is null for a dialog, so the helpers below test Dlg first and read SP only without it. The
// timer has no owner component either, so no owner frees it.
TacSBAnimation::TacSBAnimation(TacDialogWnd* Owner, TsCaptionButton* Button, int Steps)
    : TTimer(nullptr), SP(nullptr), PBtnData(Button), MaxIterations(Steps), Dlg(Owner)
{
    SetEnabled(false);
    SetInterval(12);
    SetOnTimer([this](TObject*) { OnAnimTimer(); });
    // The button's rectangle is measured in the window that shows the title.
    TacBorderForm* bf = Owner->BorderForm;
    FormHandle = bf && bf->AForm && bf->AForm->HandleAllocated() ? bf->AForm->Handle() : Owner->CtrlHandle;
    Button->Timer = this;
}

TsSkinManager* TacSBAnimation::Manager() const
{
    TsCommonData* d = Dlg ? Dlg->SkinData : SP->FCommonData;
    return d ? d->SkinManager() : nullptr;
}

HWND TacSBAnimation::OwnerWindow() const
{
    if (Dlg)
        return Dlg->CtrlHandle;
    return SP->Form && SP->Form->HandleAllocated() ? SP->Form->Handle() : nullptr;
}

TacBorderForm* TacSBAnimation::Border() const
{
    return Dlg ? Dlg->BorderForm : SP->BorderForm;
}

int TacSBAnimation::SystemButton(const TsCaptionButton& B) const
{
    const TsCaptionButton &min = Dlg ? Dlg->ButtonMin : SP->ButtonMin,
                          &max = Dlg ? Dlg->ButtonMax : SP->ButtonMax,
                          &close = Dlg ? Dlg->ButtonClose : SP->ButtonClose;
    // Compares addresses, not contents, so B must be the owner's own button and not a copy. Other
    // buttons, such as the help button, give 0.
    return &B == &min ? HTMINBUTTON : &B == &max ? HTMAXBUTTON : &B == &close ? HTCLOSE : 0;
}

TacSBAnimation::~TacSBAnimation()
{
    SetEnabled(false);
    FreePicture();
    if (PBtnData && PBtnData->Timer == this)
        PBtnData->Timer = nullptr;
}

void TacSBAnimation::FreePicture()
{
    AForm.reset();
    ABmp.reset();
    LastBlend = -1;
}

void TacSBAnimation::SaveBackground(TBitmap* Cache, const TRect& R)
{
    if (!Cache || R.Width() <= 0 || R.Height() <= 0)
        return;
    // Kept for MakeImg, which draws the button's look over it; R is in the coordinates of Cache.
    if (!Background)
        Background = std::make_unique<TBitmap>(R.Width(), R.Height(), pf32bit);
    else
        Background->SetSize(R.Width(), R.Height());
    BitBlt(Background->Canvas()->Handle(), 0, 0, R.Width(), R.Height(), Cache->Canvas()->Handle(), R.left,
           R.top, SRCCOPY);
}

int TacSBAnimation::GlowMask()
{
    // A glow exists only for the three system buttons in state 1. The result is -1 otherwise, and
    // callers test for that before using it as an index.
    TsSkinManager* m = Manager();
    if (!m || !m->Effects()->AllowGlowing() || CurrentState != 1 ||
        !m->IsValidImgIndex(PBtnData->ImageIndex) || !SystemButton(*PBtnData))
        return -1;
    // Skins name a glow picture with or without the frame number the other glow images carry.
    const String name = m->ma[size_t(PBtnData->ImageIndex)].PropertyName + L"GLOW";
    int i = m->GetMaskIndex(L"GLOBALINFO", name + L"0");
    if (!m->IsValidImgIndex(i))
        i = m->GetMaskIndex(L"GLOBALINFO", name);
    return m->IsValidImgIndex(i) ? i : -1;
}

int TacSBAnimation::Offset()
{
    TsSkinManager* m = Manager();
    if (!m || !m->Effects()->AllowGlowing() || CurrentState != 1)
        return 0;
    switch (SystemButton(*PBtnData)) {
    case HTMINBUTTON:
        return m->SkinData->BIMinGlowMargin;
    case HTMAXBUTTON:
        return m->SkinData->BIMaxGlowMargin;
    case HTCLOSE:
        return m->SkinData->BICloseGlowMargin;
    default:
        return 0;
    }
}

TRect TacSBAnimation::GetFormBounds()
{
    RECT w{};
    GetWindowRect(FormHandle, &w);
    TRect r = PBtnData->Rect;
    // The button lies in the window image, which a border window shows around its owner.
    TacBorderForm* b = Border();
    const TPoint o = b ? b->ImageOrigin() : TPoint(w.left, w.top);
    r.Offset(o.x, o.y);
    const int offset = Offset();
    const int glow = offset > 0 ? GlowMask() : -1;
    if (glow >= 0) {
        // The size comes from one frame of the glow picture, not from the button. With a button at
        // left 200, a margin of 5, a picture of 120 by 40, two frames and a MaskType of 1, the
        // result starts at 195 and measures 60 by 20.
        const TsMaskData& g = Manager()->ma[size_t(glow)];
        const int gw = g.R.Width() / std::max<int>(1, g.ImageCount);
        const int gh = g.MaskType == 0 ? g.R.Height() : g.R.Height() / (g.MaskType + 1);
        r = TRect(r.left - offset, r.top - offset, r.left - offset + gw, r.top - offset + gh);
    }
    return r;
}

namespace {

void DrawGlyphCentred(TBitmap* Dst, TBitmap* G, const TRect& R, int Shift)
{
    const int x = R.left + (R.Width() - G->Width()) / 2 + Shift;
    const int y = R.top + (R.Height() - G->Height()) / 2 + Shift;
    // A 32-bit glyph is blended by its own alpha, which AlphaBlend expects to be multiplied into
    // the colours already. Others have no alpha, so the colour of the bottom left pixel counts as
    // transparent.
    if (G->PixelFormat() == pf32bit) {
        BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(Dst->Canvas()->Handle(), x, y, G->Width(), G->Height(), G->Canvas()->Handle(), 0, 0,
                   G->Width(), G->Height(), bf);
    } else {
        const COLORREF key = GetPixel(G->Canvas()->Handle(), 0, G->Height() - 1);
        TransparentBlt(Dst->Canvas()->Handle(), x, y, G->Width(), G->Height(), G->Canvas()->Handle(), 0, 0,
                       G->Width(), G->Height(), key);
    }
}

} // namespace

void TacSBAnimation::MakeImg()
{
    TsSkinManager* m = Manager();
    if (!m)
        return;
    const TRect bounds = GetFormBounds();
    const int w = std::max(1, bounds.Width()), h = std::max(1, bounds.Height());
    if (!ABmp)
        ABmp = std::make_unique<TBitmap>(w, h, pf32bit);
    else
        ABmp->SetSize(w, h);
    const int glow = Offset() > 0 ? GlowMask() : -1;
    TCacheInfo ci;
    ci.Bmp = ABmp.get();
    ci.Ready = true;
    const TRect local(0, 0, PBtnData->Rect.Width(), PBtnData->Rect.Height());
    // A glow lies on a cleared bitmap and returns before the alpha fill at the end, so its
    // surroundings stay transparent.
    if (glow >= 0) {
        PatBlt(ABmp->Canvas()->Handle(), 0, 0, w, h, BLACKNESS);
        DrawMaskImage(ABmp.get(), TPoint(0, 0), 0, 1, m->ma[size_t(glow)], ci);
        return;
    }
    // The new look drawn over the same title bar the frame painting drew the button on, so that a
    // finished fade shows exactly what the frame shows once the button is drawn there directly.
    if (Background)
        BitBlt(ABmp->Canvas()->Handle(), 0, 0, w, h, Background->Canvas()->Handle(), 0, 0, SRCCOPY);
    else
        PatBlt(ABmp->Canvas()->Handle(), 0, 0, w, h, BLACKNESS);
    int image = PBtnData->ImageIndex;
    const HWND owner = OwnerWindow();
    const int kind = SystemButton(*PBtnData);
    // A dialog draws its maximize button with the restore look while zoomed; a form swaps that image itself.
    if (owner &&
        ((kind == HTMINBUTTON && IsIconic(owner)) || (Dlg && kind == HTMAXBUTTON && IsZoomed(owner)))) {
        const int i = m->GetMaskIndex(L"GLOBALINFO", L"BICONNORM");
        if (m->IsValidImgIndex(i))
            image = i;
    }
    if (m->IsValidImgIndex(image)) {
        // A picture with fewer frames than states uses its last one: with two frames, state 2
        // draws frame 1.
        const int frames = std::max<int>(1, m->ma[size_t(image)].ImageCount);
        DrawMaskImage(ABmp.get(), TPoint(0, 0), std::clamp(CurrentState, 0, frames - 1), 1,
                      m->ma[size_t(image)], ci);
    }
    if (TsTitleButton* t = SP ? SP->TitleButtonOf(PBtnData->HitCode) : nullptr)
        if (!t->Glyph()->Empty())
            DrawGlyphCentred(ABmp.get(), t->Glyph(), local, CurrentState == 2 ? 1 : 0);
    GdiFlush();
    // GDI drawing can leave the alpha byte at 0, which would make those pixels transparent in a
    // layered window. The button covers its rectangle fully, and UpdateForm's opacity does the
    // fading.
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(ABmp->ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] |= 0xFF000000u;
    }
}

void TacSBAnimation::MakeForm()
{
    if (AForm)
        return;
    AForm = std::make_unique<TForm>(nullptr);
    AForm->Tag = -98;
    AForm->SetBorderStyle(bsNone);
    const HWND h = AForm->Handle();
    // The window lies over the button, so it must let the mouse through to the window below and
    // must not take the activation. As a tool window it gets no taskbar button.
    SetWindowLongW(h, GWL_EXSTYLE,
                   GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW);
}

void TacSBAnimation::UpdateForm(int Blend)
{
    if (!FormHandle || !IsWindow(FormHandle))
        return;
    // In state 0 an existing picture is shown as it is; in other states it is drawn anew for each
    // call.
    if (!ABmp || CurrentState != 0)
        MakeImg();
    if (!ABmp)
        return;
    MakeForm();
    const TRect b = GetFormBounds();
    POINT pos{b.left, b.top};
    // A picture kept from another state can be wider than the present bounds and is then centred:
    // 60 over a button 30 wide at 200 starts at 185.
    if (ABmp->Width() != b.Width())
        pos.x = b.left + (b.Width() - ABmp->Width()) / 2;
    const HWND h = AForm->Handle();
    const HWND owner = OwnerWindow();
    const bool topmost = owner && (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Directly above the owner, or above its border window, which shows the button: the window placed
    // behind the one above.
    TacBorderForm* border = Border();
    const HWND base = border && border->AForm ? border->AForm->Handle() : FormHandle;
    HWND above = GetWindow(base, GW_HWNDPREV);
    // The window above the base may be this one already, and it cannot be placed behind itself, so
    // the next one up is taken. With none above, HWND_TOP is used.
    if (above == h)
        above = GetWindow(h, GW_HWNDPREV);
    SetWindowPos(h, topmost ? HWND_TOPMOST : (above ? above : HWND_TOP), pos.x, pos.y, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    LastBlend = std::clamp(Blend, 0, 255);
    UpdateLayeredBitmap(h, ABmp.get(), uint8_t(LastBlend), &pos);
    ShowWindow(h, SW_SHOWNOACTIVATE);
}

void TacSBAnimation::StartAnimation(int State, bool FadeIn)
{
    if (State == CurrentState)
        return;
    if (State != 0) {
        if (State == 2)
            FreePicture();
        CurrentState = State;
        // The first step is drawn at once instead of after the first interval, so the timer goes
        // on with level 2.
        CurrentLevel = 1;
        Up = FadeIn;
        UpdateForm(std::min(Step(), 255));
        CurrentLevel = 2;
    } else {
        // CurrentState is left alone, so that the old look is what fades out; OnAnimTimer resets
        // it at the end.
        Up = false;
        --CurrentLevel;
        UpdateForm(std::min(Step(), 255));
    }
    SetEnabled(MaxIterations > 1);
}

void TacSBAnimation::CheckMouseLeave()
{
    POINT p{};
    RECT w{};
    if (!GetCursorPos(&p) || !GetWindowRect(FormHandle, &w))
        return;
    const TRect& r = PBtnData->Rect;
    TacBorderForm* b = Border();
    // The same origin as in GetFormBounds, so the mouse is tested against the place where the
    // button is shown.
    const TPoint o = b ? b->ImageOrigin() : TPoint(w.left, w.top);
    const int x = p.x - o.x, y = p.y - o.y;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
        SetEnabled(false);
        // Posted, not sent: the hover is cleared from the message loop rather than inside this tick.
        PostMessageW(FormHandle, WM_MOUSELEAVE, 0, 0);
    }
}

void TacSBAnimation::OnAnimTimer()
{
    if (Up) {
        // With five iterations StartAnimation draws level 1 and the ticks draw 2, 3 and 4; the
        // next one shows 255 and sets MaxIterations to -1. From then on the timer only watches for
        // the mouse leaving the button.
        if (MaxIterations > 0 && CurrentLevel < MaxIterations) {
            UpdateForm(std::clamp(Step() * CurrentLevel, 0, 255));
            ++CurrentLevel;
        } else {
            if (MaxIterations != -1) {
                MaxIterations = -1;
                UpdateForm(255);
            }
            CheckMouseLeave();
        }
        return;
    }
    if (CurrentLevel > 0) {
        UpdateForm(std::clamp(Step() * CurrentLevel, 0, 255));
        --CurrentLevel;
    } else {
        // The object stays in Button->Timer with its picture freed, so the next change of state
        // goes through RetargetFade. -1 differs from the states the callers ask for.
        CurrentState = -1;
        SetEnabled(false);
        FreePicture();
    }
}

namespace {

// A button whose fade runs already turns it towards the new state; false when it has none.
bool RetargetFade(TsCaptionButton* Button, int State, int Steps, bool FadeIn)
{
    TacSBAnimation* a = Button->Timer;
    if (!a)
        return false;
    if (FadeIn)
        a->CurrentState = State;
    // CurrentLevel is kept, so a fade turned at level 3 goes on from there without a jump. The
    // real count also replaces the -1 of a finished fade.
    a->MaxIterations = Steps;
    a->Up = FadeIn;
    // State 2 does not fade in: the old picture is dropped and the new look appears at full
    // opacity at once.
    if (State == 2) {
        a->CurrentLevel = Steps;
        a->FreePicture();
        a->UpdateForm(255);
    }
    a->SetEnabled(true);
    return true;
}

} // namespace

void AnimateCaptionButton(TsCaptionButton* Button, int State, int Steps, TsSkinProvider* P, bool FadeIn)
{
    if (!Button || !P || RetargetFade(Button, State, Steps, FadeIn))
        return;
    auto* a = new TacSBAnimation(P, Button, Steps);
    // The frame is painted once more with the button in its normal look underneath the fade.
    P->RepaintFrame();
    a->StartAnimation(State, FadeIn);
}

void AnimateDialogButton(TsCaptionButton* Button, int State, int Steps, TacDialogWnd* D, bool FadeIn)
{
    // The test for state 0 comes after RetargetFade, so a running fade can still be turned to fade
    // out, while a button without one has nothing to fade.
    if (!Button || !D || RetargetFade(Button, State, Steps, FadeIn) || State == 0)
        return;
    auto* a = new TacSBAnimation(D, Button, Steps);
    if (D->TitleBG)
        a->SaveBackground(D->TitleBG, Button->Rect);
    a->StartAnimation(State, FadeIn);
}

void StopButtonAnimations(TsSkinProvider* P)
{
    if (!P)
        return;
    // Must run while the buttons still exist, since each destructor writes to its button. Deleting
    // a null Timer does nothing, so calling this twice does no harm.
    for (TsCaptionButton* b : {&P->ButtonMin, &P->ButtonMax, &P->ButtonClose, &P->ButtonHelp})
        delete b->Timer; // clears the button's reference
    if (P->TitleButtons)
        for (int i = 0; i < P->TitleButtons->Count(); ++i)
            delete P->TitleButtons->Items(i)->BtnData.Timer;
}
