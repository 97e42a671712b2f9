// The caption buttons of a skinned frame: which skin images they take, where they lie in the window image,
// the hit code of a point on the frame, and their hover and pressed looks.

#include <algorithm>

#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"

// InitCaptionButtons chooses each button's image, and PaintCaptionButtons then lays the visible
// buttons out from right to left in the cached window image, storing where each one landed.
// HitTest compares points with those stored rectangles, so a button can be hit only after it has
// been painted. The hit code ties the parts together: ButtonByHitCode turns it into a button, and
// CurrentHT holds the code that is hot or pressed now. SetHotButton and SetPressedButton set State
// to 0 (normal), 1 (hovered) or 2 (pressed) before RepaintButton, which reads State to choose what
// to show.
bool CaptionButtonPressed = false;

namespace {

// A button whose fade has not ended shows its normal look in the frame; the fade window shows the rest.
bool Fading(const TsCaptionButton& B)
{
    // A button without a timer, or whose timer stands at -1, counts as not fading.
    return B.Timer && B.Timer->CurrentState != -1;
}

} // namespace

namespace {

TsSkinManager* ManagerOf(TsSkinProvider* P)
{
    // Null at any link of the chain gives null, so callers have one pointer to test.
    return P && P->FCommonData ? P->FCommonData->SkinManager() : nullptr;
}

bool Iconic(TCustomForm* Form)
{
    // HandleAllocated is asked first, so a form that has no window yet simply counts as not
    // iconic.
    return Form && Form->HandleAllocated() && IsIconic(Form->Handle());
}

bool Zoomed(TCustomForm* Form)
{
    return Form && Form->HandleAllocated() && IsZoomed(Form->Handle());
}

// Whether the maximize button's command (restore for a maximized or iconic form) may run, read from the
// window's real state: the form's WindowState property is not kept up to date by system commands.
bool MaxOrRestoreEnabled(TsSkinProvider* P)
{
    // An iconic form can be restored whatever its border icons say, so this test comes before the
    // biMaximize one.
    if (Iconic(P->Form))
        return true;
    if (!(P->Form->BorderIcons() & biMaximize))
        return false;
    // Having biMaximize is not enough by itself: with a small caption, a form that is neither
    // maximized nor an MDI child gets false.
    return Zoomed(P->Form) || P->Form->FormStyle() == fsMDIChild || P->UsesBigCaption();
}

int Mask(TsSkinManager* M, const String& Name)
{
    // The result may be an index with no image behind it, so callers check it with IsValidImgIndex
    // before using it on the ma array.
    return M->GetMaskIndex(L"GLOBALINFO", Name);
}

} // namespace

// Without a skin manager or a GLOBALINFO section everything keeps its earlier value. SystemMenu
// should exist by the time this runs, as the choice of close image depends on which buttons it
// shows.
void TsSkinProvider::InitCaptionButtons()
{
    TsSkinManager* m = ManagerOf(this);
    if (!m || m->GetSkinIndex(L"GLOBALINFO") < 0)
        return;
    ButtonMin.HitCode = HTMINBUTTON;
    ButtonMax.HitCode = HTMAXBUTTON;
    ButtonClose.HitCode = HTCLOSE;
    ButtonHelp.HitCode = HTHELP;
    if (UsesBigCaption()) {
        ButtonMin.ImageIndex = Mask(m, L"BICONMIN");
        ButtonMax.ImageIndex = Mask(m, L"BICONMAX");
        // A close button with no minimize or maximize beside it may have an image of its own. The
        // -1 used otherwise, or a skin lacking that image, fails the next check and leads to the
        // ordinary BICONCLOSE.
        const bool alone = SystemMenu && !SystemMenu->VisibleMax() && !SystemMenu->VisibleMin();
        ButtonClose.ImageIndex = alone ? Mask(m, L"BICLOSEALONE") : -1;
        if (!m->IsValidImgIndex(ButtonClose.ImageIndex))
            ButtonClose.ImageIndex = Mask(m, L"BICONCLOSE");
        ButtonHelp.ImageIndex = Mask(m, L"BICONHELP");
        ButtonMin.HaveAlignment = ButtonMax.HaveAlignment = ButtonClose.HaveAlignment = true;
    } else {
        // Small captions take the SICON set. Only the help button falls back by itself to its big
        // image here; the close button's fallback further down replaces the whole set.
        ButtonClose.ImageIndex = Mask(m, L"SICONCLOSE");
        ButtonMin.ImageIndex = Mask(m, L"SICONMIN");
        ButtonMax.ImageIndex = Mask(m, L"SICONMAX");
        ButtonHelp.ImageIndex = Mask(m, L"SICONHELP");
        if (!m->IsValidImgIndex(ButtonHelp.ImageIndex))
            ButtonHelp.ImageIndex = Mask(m, L"BICONHELP");
        ButtonMin.HaveAlignment = ButtonMax.HaveAlignment = ButtonClose.HaveAlignment = false;
    }
    ButtonHelp.HaveAlignment = false;
    // The close image decides for all four: if it is not usable, every button changes to the big
    // set together, so that small and big images are not mixed, and all of them become alignable.
    if (!m->IsValidImgIndex(ButtonClose.ImageIndex)) {
        ButtonClose.ImageIndex = Mask(m, L"BICONCLOSE");
        ButtonMin.ImageIndex = Mask(m, L"BICONMIN");
        ButtonMax.ImageIndex = Mask(m, L"BICONMAX");
        ButtonHelp.ImageIndex = Mask(m, L"BICONHELP");
        ButtonMin.HaveAlignment = ButtonMax.HaveAlignment = ButtonClose.HaveAlignment = true;
    }
    // Shared by all title buttons that use the skin; UserButtonWidth and PaintTitleButton check it
    // before use.
    UserBtnIndex = Mask(m, L"TITLEBUTTON");
}

// Adds up the same margins, widths and gaps that PaintCaptionButtons subtracts, so a change to one
// needs the same change in the other. With a right margin of 5, spacing 2, a close button of 30
// and maximize and minimize of 25 each, the result is 5 + 30 + 27 + 27 = 89.
int TsSkinProvider::ButtonsWidth()
{
    TsSkinManager* m = ManagerOf(this);
    int result = m ? m->SkinData->BIRightMargin : 0;
    const int s = UsesBigCaption() && m ? m->SkinData->BISpacing : 0;
    // The close button governs the whole system group: if it is hidden, the other three are
    // neither counted here nor painted.
    if (SystemMenu && SystemMenu->VisibleClose()) {
        result += CaptionButtonWidth(ButtonClose);
        if (SystemMenu->VisibleMax())
            result += CaptionButtonWidth(ButtonMax) + s;
        if (SystemMenu->VisibleMin())
            result += CaptionButtonWidth(ButtonMin) + s;
        if (Form->BorderIcons() & biHelp)
            result += CaptionButtonWidth(ButtonHelp) + s;
    }
    if (TitleButtons->Count() > 0) {
        // The fixed gap between the system buttons and the title buttons, equal to the one in
        // PaintCaptionButtons.
        result += 8;
        for (int i = 0; i < TitleButtons->Count(); ++i)
            result += UserButtonWidth(TitleButtons->Items(i)) + s;
    }
    return result;
}

namespace {

// The image a button shows now: a maximized form's maximize button and an iconic form's minimize button
// show the restore image.
int ImageFor(TsSkinProvider* P, const TsCaptionButton& B)
{
    TsSkinManager* m = ManagerOf(P);
    // Buttons are recognised by address, so B must be the provider's own member; a copy would
    // never match and would keep its normal image.
    const bool restoreMax = &B == &P->ButtonMax && Zoomed(P->Form);
    const bool restoreMin = &B == &P->ButtonMin && Iconic(P->Form);
    if (restoreMax || restoreMin) {
        // The restore image is sought in GLOBALINFO first, then in the form's own section. If
        // neither has it, the button keeps its usual image.
        int i = Mask(m, L"BICONNORM");
        if (!m->IsValidImgIndex(i))
            i = m->GetMaskIndex(P->FCommonData->SkinSection(), L"BICONNORM");
        if (m->IsValidImgIndex(i))
            return i;
    }
    return B.ImageIndex;
}

bool CommandEnabled(TsSkinProvider* P, const TsCaptionButton& B)
{
    if (&B == &P->ButtonMax)
        return MaxOrRestoreEnabled(P);
    // With no system menu to ask, minimizing counts as enabled.
    if (&B == &P->ButtonMin)
        return !P->SystemMenu || P->SystemMenu->EnabledMin();
    return true;
}

// Lays one button out with its right edge at R and draws it into the cache; R moves to its left edge.
void PaintCaptionButton(TsSkinProvider* P, TsCaptionButton& B, int& R)
{
    TsSkinManager* m = ManagerOf(P);
    const TsSkinData& sd = *m->SkinData;
    const HWND wnd = P->Form->Handle();
    const int width = P->CaptionButtonWidth(B);
    const int height = P->CaptionButtonHeight();
    const TRect sh = P->ShadowSize();
    const int frameH = WindowBorderHeight(wnd, P->BorderForm, false);
    int top;
    // Only an alignable button in a skin with BIVAlign 1 is placed from the top; all others are
    // centred over the top border and caption together. With a border of 8, a caption of 30, a
    // button 20 high and no shadow, top is (8 + 30 - 20) / 2 = 9, before the small corrections
    // below.
    if (!B.HaveAlignment || sd.BIVAlign != 1) {
        top = (frameH + P->CaptionHeight(true) - height) / 2 + sh.top;
        if (P->BorderForm)
            top += sd.ExCenterOffs;
        if (Zoomed(P->Form) && P->BorderForm)
            top += -2 + WindowBorderWidth(wnd, nullptr, false) / 2;
        if (P->UsesBigCaption() && height < 16)
            top += 2;
    } else {
        top = P->BorderForm ? sh.top + sd.BITopMargin : (Zoomed(P->Form) ? 3 : 0);
    }
    const TRect laid(R - width, top, R, top + height);
    // R moves before the image is checked, so the button takes up its width even if nothing can be
    // drawn. With R at 500 and a width of 30, the button spans 470 to 500 and R becomes 470.
    R = laid.left;
    // Drawing below and HitTest later both use this stored rectangle, which keeps the picture and
    // the clickable area together.
    B.Rect = SeenInFrame(P, laid);
    const int image = ImageFor(P, B);
    if (!m->IsValidImgIndex(image))
        return;
    TBitmap* cache = P->FCommonData->FCacheBmp;
    TCacheInfo ci;
    ci.Bmp = cache;
    ci.Ready = true;
    // Must come before the button is drawn, so that the fade gets the title bar without the button
    // on it.
    if (B.Timer)
        B.Timer->SaveBackground(cache, B.Rect);
    // All buttons of an inactive form look disabled, except one under the mouse, whose State of 1
    // overrides this.
    const bool disabled = (!P->FormActive || !CommandEnabled(P, B)) && B.State != 1;
    // Frame 3, the fourth, is the disabled look and is used only if the image has more than three
    // frames; otherwise the frame follows State, with a negative State raised to 0.
    const TsMaskData& mask = m->ma[size_t(image)];
    // While the button fades, the frame keeps the normal look under the fading picture.
    const int state = disabled && mask.ImageCount > 3 ? 3 : (Fading(B) ? 0 : std::max(0, B.State));
    DrawMaskImage(cache, TPoint(B.Rect.left, B.Rect.top), state, disabled ? 0 : 1, mask, ci);
}

} // namespace

int TsSkinProvider::UserButtonWidth(TsTitleButton* Button)
{
    TsSkinManager* m = ManagerOf(this);
    // 21 pixels stand in when the skin has no title-button image. A glyph can widen the button but
    // not narrow it: one 24 pixels wide needs 26.
    int w = m && m->IsValidImgIndex(UserBtnIndex) ? MaskFrameWidth(m->ma[size_t(UserBtnIndex)]) : 21;
    if (Button && !Button->Glyph()->Empty())
        w = std::max(w, Button->Glyph()->Width() + 2);
    return w;
}

namespace {

// A title button: the skin's title-button image when it uses the skin, its glyph centred on top (moved
// by a pixel while pressed).
void PaintTitleButton(TsSkinProvider* P, TsTitleButton* B, int Index, int& R)
{
    TsSkinManager* m = ManagerOf(P);
    TsCaptionButton& d = B->BtnData;
    // Index is the position in TitleButtons with hidden buttons included, which lets
    // ButtonByHitCode find the item again by subtracting 1000.
    d.HitCode = 1000 + Index;
    // -1 means that no skin image is drawn; the button is then just its glyph, and its height
    // comes from the caption buttons.
    d.ImageIndex = B->UseSkinData && m->IsValidImgIndex(P->UserBtnIndex) ? P->UserBtnIndex : -1;
    const int width = P->UserButtonWidth(B);
    const int height =
        d.ImageIndex >= 0 ? MaskFrameHeight(m->ma[size_t(d.ImageIndex)]) : P->CaptionButtonHeight();
    const HWND wnd = P->Form->Handle();
    const int top = (WindowBorderHeight(wnd, P->BorderForm, false) + P->CaptionHeight(true) - height) / 2 +
                    P->ShadowSize().top;
    const TRect laid(R - width, top, R, top + height);
    R = laid.left;
    d.Rect = SeenInFrame(P, laid);
    TBitmap* cache = P->FCommonData->FCacheBmp;
    TCacheInfo ci;
    ci.Bmp = cache;
    ci.Ready = true;
    if (d.Timer)
        d.Timer->SaveBackground(cache, d.Rect);
    const bool disabled = (!P->FormActive || !B->Enabled) && d.State != 1;
    if (d.ImageIndex >= 0) {
        const TsMaskData& mask = m->ma[size_t(d.ImageIndex)];
        const int state = disabled && mask.ImageCount > 3 ? 3 : (Fading(d) ? 0 : std::max(0, d.State));
        DrawMaskImage(cache, TPoint(d.Rect.left, d.Rect.top), state, disabled ? 0 : 1, mask, ci);
    }
    TBitmap* g = B->Glyph();
    if (g->Empty())
        return;
    const int shift = d.State == 2 && !Fading(d) ? 1 : 0;
    // In a button 24 wide starting at 100, a 16 pixel glyph begins at 104, or at 105 while
    // pressed.
    const int x = d.Rect.left + (d.Rect.Width() - g->Width()) / 2 + shift;
    const int y = d.Rect.top + (d.Rect.Height() - g->Height()) / 2 + shift;
    // A 32-bit glyph is blended through its own alpha channel, which AlphaBlend expects to be
    // already multiplied into the colours.
    if (g->PixelFormat() == pf32bit) {
        BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(cache->Canvas()->Handle(), x, y, g->Width(), g->Height(), g->Canvas()->Handle(), 0, 0,
                   g->Width(), g->Height(), bf);
    } else {
        // Other formats have no alpha, so the colour of the bottom left pixel is taken as the
        // transparent one.
        const COLORREF key = GetPixel(g->Canvas()->Handle(), 0, g->Height() - 1);
        TransparentBlt(cache->Canvas()->Handle(), x, y, g->Width(), g->Height(), g->Canvas()->Handle(), 0, 0,
                       g->Width(), g->Height(), key);
    }
    // What the glyph covered is now opaque in the window image.
    for (int yy = std::max(0, y); yy < std::min(cache->Height(), y + g->Height()); ++yy) {
        // Pixels are addressed as 32-bit values, so the cache must be a 32-bit bitmap. The loop
        // bounds clip the glyph to the cache, and the OR sets only the alpha byte, leaving colours
        // as drawn.
        auto* row = reinterpret_cast<uint32_t*>(cache->ScanLine(yy));
        for (int xx = std::max(0, x); xx < std::min(cache->Width(), x + g->Width()); ++xx)
            row[xx] |= 0xFF000000u;
    }
}

} // namespace

// Works leftwards from the right end of the caption, with r as the right edge for the next button.
// The order of the calls is therefore the order on screen: close, maximize, minimize, help, then
// the title buttons.
void TsSkinProvider::PaintCaptionButtons()
{
    TsSkinManager* m = ManagerOf(this);
    if (!m || !IsFramedForm(this) || !FCommonData->FCacheBmp)
        return;
    const HWND wnd = Form->Handle();
    // Inside the frame the image shows: the skin's wider one around a border window.
    int r = CaptionWidth() - m->SkinData->BIRightMargin - ShadowSize().right -
            WindowBorderWidth(wnd, BorderForm, true);
    const int s = UsesBigCaption() ? m->SkinData->BISpacing : 0;
    // Buttons that are not painted this time keep -1, which HitTest rejects, so a button hidden
    // since the last paint cannot be hit at its old place.
    for (TsCaptionButton* b : {&ButtonClose, &ButtonMax, &ButtonMin, &ButtonHelp})
        b->Rect = TRect(-1, -1, -1, -1);
    const bool system = SystemMenu && SystemMenu->VisibleClose();
    if (system && m->IsValidImgIndex(ButtonClose.ImageIndex)) {
        PaintCaptionButton(this, ButtonClose, r);
        r -= s;
    }
    if (system && SystemMenu->VisibleMax() && m->IsValidImgIndex(ButtonMax.ImageIndex)) {
        PaintCaptionButton(this, ButtonMax, r);
        r -= s;
    }
    // An iconic form shows this button even if minimizing is not offered, because it then carries
    // the restore image.
    if (system && (SystemMenu->VisibleMin() || Iconic(Form)) && m->IsValidImgIndex(ButtonMin.ImageIndex)) {
        PaintCaptionButton(this, ButtonMin, r);
        r -= s;
    }
    if (system && (Form->BorderIcons() & biHelp) && m->IsValidImgIndex(ButtonHelp.ImageIndex)) {
        PaintCaptionButton(this, ButtonHelp, r);
        r -= s;
    }
    if (TitleButtons->Count() > 0) {
        r -= 8;
        // Finishes pending GDI drawing before PaintTitleButton begins to write to the cache's
        // pixels directly.
        GdiFlush();
        for (int i = 0; i < TitleButtons->Count(); ++i) {
            TsTitleButton* b = TitleButtons->Items(i);
            b->BtnData.Rect = TRect(-1, -1, -1, -1);
            // A hidden button takes no room but keeps its index, so the hit codes of the buttons
            // after it do not shift.
            if (b->Visible()) {
                PaintTitleButton(this, b, i, r);
                r -= s;
            }
        }
    }
}

TsCaptionButton* TsSkinProvider::ButtonByHitCode(int HitCode)
{
    switch (HitCode) {
    case HTMINBUTTON:
        return &ButtonMin;
    case HTMAXBUTTON:
        return &ButtonMax;
    case HTCLOSE:
        return &ButtonClose;
    case HTHELP:
        return &ButtonHelp;
    default:
        // Title buttons start at 1000, above the system codes handled before: 1002 is item 2. The
        // count check turns a code left over from a longer list into null.
        if (HitCode >= 1000 && HitCode - 1000 < TitleButtons->Count())
            return &TitleButtons->Items(HitCode - 1000)->BtnData;
        return nullptr;
    }
}

TPoint TsSkinProvider::PointToWindow(int X, int Y)
{
    // The button rectangles are laid out in the window image, which a border window shows.
    const TPoint origin = BorderForm ? BorderForm->ImageOrigin() : FormScreenPos();
    // Turns screen coordinates into image coordinates: with the origin at (200, 100), the point
    // (650, 110) becomes (450, 10).
    return TPoint(X - origin.x, Y - origin.y);
}

// More than a query: each return path first passes its result to SetHotButton, so a call may
// change and repaint the hovered button. The order of the tests matters, as buttons lie inside the
// caption strip and must be tried before it.
int TsSkinProvider::HitTest(int X, int Y)
{
    const TPoint p = PointToWindow(X, Y);
    const HWND wnd = Form->Handle();
    TsSystemMenu* s = SystemMenu;
    // 1. The buttons, counted from the right as they were laid out.
    const auto inside = [&](const TsCaptionButton& b) {
        // Right and bottom edges are exclusive, so a point on the border between two touching
        // buttons belongs to only one of them.
        return b.Rect.left >= 0 && p.x >= b.Rect.left && p.x < b.Rect.right && p.y >= b.Rect.top &&
               p.y < b.Rect.bottom;
    };
    if (s && s->VisibleClose()) {
        int code = 0;
        if (inside(ButtonClose))
            code = HTCLOSE;
        else if (s->VisibleMax() && inside(ButtonMax))
            code = MaxOrRestoreEnabled(this) ? HTMAXBUTTON : HTCAPTION;
        else if ((s->VisibleMin() || Iconic(Form)) && inside(ButtonMin))
            code = (s->EnabledMin() || Iconic(Form)) ? HTMINBUTTON : HTCAPTION;
        else if ((Form->BorderIcons() & biHelp) && inside(ButtonHelp))
            code = HTHELP;
        // A disabled maximize or minimize button reports HTCAPTION, so it behaves as plain title
        // bar and does not light up.
        if (code && code != HTCLIENT) {
            if (code != HTCAPTION)
                SetHotButton(code, true);
            else
                SetHotButton(0, true);
            return code;
        }
    }
    // Title buttons: a hidden one was not laid out and is never hit; a disabled one is part of nothing.
    for (int i = 0; i < TitleButtons->Count(); ++i) {
        TsTitleButton* b = TitleButtons->Items(i);
        if (b->Visible() && inside(b->BtnData)) {
            if (!b->Enabled) {
                SetHotButton(0, true);
                return HTCLIENT;
            }
            SetHotButton(1000 + i, true);
            return 1000 + i;
        }
    }
    RECT wr{};
    GetWindowRect(wnd, &wr);
    const int fw = wr.right - wr.left, fh = wr.bottom - wr.top;
    const LONG style = GetWindowLongW(wnd, GWL_STYLE);
    // 2. The sizing borders.
    if (!IsZoomed(wnd) && (style & WS_THICKFRAME) && !BorderForm) {
        const int f = WindowBorderWidth(wnd, nullptr, false);
        // With a window 600 high and a border of 8, rows 592 and up are the bottom edge and rows 0
        // to 7 the top. Combined with the left or right edge they give the corner codes.
        const bool bottom = p.y >= fh - f, top = p.y < f;
        int code = 0;
        if (p.x < f)
            code = top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
        else if (p.x >= fw - f)
            code = top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
        else if (top)
            code = HTTOP;
        else if (bottom)
            code = HTBOTTOM;
        if (code) {
            // No button has the code -1, so this only returns the previous hot button to normal.
            SetHotButton(-1, true);
            return code;
        }
    }
    // 3. The caption and the icon.
    const int frameH = WindowBorderHeight(wnd, BorderForm, false);
    // The strip covers the top border as well as the caption, so without a separate sizing edge
    // the border still drags the window.
    if (p.y >= 0 && p.y < frameH + CaptionHeight(true)) {
        SetHotButton(0, true);
        if (TitleIconShown() && TitleIconRect(this).Contains(TPoint(p.x, p.y)))
            return HTSYSMENU;
        return HTCAPTION;
    }
    // 4. The size grip in the client's corner.
    if (const int grip = GripHit(TPoint(p.x, p.y))) {
        SetHotButton(0, true);
        return grip;
    }
    SetHotButton(0, true);
    return HTCLIENT;
}

void TsSkinProvider::SetHotButton(int HitCode, bool Repaint)
{
    // Nothing is done for a repeated code, which spares a repaint on every mouse move, nor for 0
    // after -1, since neither stands for a button.
    if (!FDrawNonClientArea || HitCode == CurrentHT || (CurrentHT == -1 && HitCode == 0))
        return;
    if (CurrentHT > 0)
        if (TsCaptionButton* old = ButtonByHitCode(CurrentHT)) {
            // State has to change before RepaintButton, which picks the new look from it. The old
            // button is settled first, while CurrentHT still holds its code.
            old->State = 0;
            HideTitleButtonHint(TitleButtonOf(CurrentHT));
            if (Repaint)
                RepaintButton(CurrentHT);
        }
    CurrentHT = HitCode;
    if (TsCaptionButton* b = ButtonByHitCode(HitCode)) {
        b->State = 1;
        ShowTitleButtonHint(TitleButtonOf(HitCode));
        if (Repaint)
            RepaintButton(HitCode);
    }
}

void TsSkinProvider::SetPressedButton(int HitCode)
{
    // Pressing a different button from the hovered one first puts the hovered one back to normal,
    // so two buttons are not lit together.
    if (CurrentHT > 0 && CurrentHT != HitCode)
        if (TsCaptionButton* old = ButtonByHitCode(CurrentHT)) {
            old->State = 0;
            RepaintButton(CurrentHT);
        }
    CurrentHT = HitCode;
    TsCaptionButton* b = ButtonByHitCode(HitCode);
    if (!b)
        return;
    // A maximize button that may not run is not pressed: CurrentHT is cleared, and neither its
    // State nor CaptionButtonPressed is touched.
    if (b == &ButtonMax && !MaxOrRestoreEnabled(this)) {
        CurrentHT = 0;
        return;
    }
    b->State = 2;
    CaptionButtonPressed = true;
    RepaintButton(HitCode);
}

void TsSkinProvider::RepaintButton(int HitCode)
{
    TsCaptionButton* b = ButtonByHitCode(HitCode);
    if (!b || !Form || !Form->HandleAllocated() || !FDrawNonClientArea)
        return;
    TsSkinManager* m = ManagerOf(this);
    const bool mdiChild = Form->FormStyle() == fsMDIChild;
    // Animation is left out when there is no skin manager, when glowing is off and there is no
    // border window, when FormState is not 0, and for child windows; the whole frame is then
    // repainted at once.
    const bool direct = !m || (!m->Effects()->AllowGlowing() && !BorderForm) || FormState != 0 ||
                        (GetWindowLongW(Form->Handle(), GWL_STYLE) & WS_CHILD) || mdiChild;
    if (direct) {
        // The button is drawn over a freshly painted title bar, so a lighter state never shows the old one.
        RepaintFrame();
        return;
    }
    // Hovering and pressing pass true as the last argument; a return to normal, State 0, falls to
    // the final branch and passes false.
    if (b->State == 1)
        AnimateCaptionButton(b, 1, 10, this, true);
    else if (b->State == 2)
        AnimateCaptionButton(b, 2, 1, this, true);
    else
        AnimateCaptionButton(b, b->State, 10, this, false);
}
