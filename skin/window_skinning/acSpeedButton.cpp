// The speed button handler. Stands on the framework's replaceable WindowProc and property access by
// name, and on the skin engine's section painting, glyph frames and text.

#include "skin/window_skinning/acSpeedButton.h"

#include "framework/Buttons.h"
#include "framework/Messages.h"
#include "framework/TypInfo.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGlyphUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acButtonWnd.h"

// The handler's place in front of the control's WindowProc. It outlives the handler when something was
// installed after it: Handler is then nullptr and the entry only forwards.
struct TacSpeedLink {
    TacSpeedButtonHandler* Handler = nullptr;
    // The WindowProc found on the control at installation, kept here as well as in the handler
    // because the entry may still have to forward after the handler is freed.
    TWndMethod Old;
};

namespace {

struct TSpeedThunk {
    // Shared with the handler, so each copy of this entry that is still installed somewhere keeps
    // the link alive.
    std::shared_ptr<TacSpeedLink> Link;
    void operator()(TMessage& Message) const
    {
        // Handling a message can overwrite the WindowProc that holds this very entry, as GiveBack
        // does on scSkinRemoved. The local copy keeps the link valid until the call returns.
        const std::shared_ptr<TacSpeedLink> l = Link;
        if (l->Handler)
            l->Handler->acWndProc(Message);
        else if (l->Old)
            l->Old(Message);
    }
};

} // namespace

// Hears when the button is freed before its handler.
class TacSpeedWatch : public TComponent {
public:
    explicit TacSpeedWatch(TacSpeedButtonHandler* AHandler) : TComponent(nullptr), Handler(AHandler) {}
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        // Notifications can name other components too, hence the comparison with Ctrl. GiveBack
        // leaves Ctrl set, so a button freed after that is still noticed here.
        if (Operation == opRemove && Handler && AComponent == Handler->Ctrl)
            Handler->ControlGone();
    }
    TacSpeedButtonHandler* Handler;
};

// Puts the handler in front of the button's WindowProc. Btn must not be nullptr, since it is used
// at once; ASkinData may be, and then acWndProc passes every message on.
TacSpeedButtonHandler::TacSpeedButtonHandler(TControl* Btn, TsCommonData* ASkinData,
                                             TsSkinManager* ASkinManager, const String& SkinSection, bool)
{
    Ctrl = Btn;
    // Skin commands are later matched against this pointer, so without an explicit manager the one
    // from the skin data is taken.
    SkinManager = ASkinManager ? ASkinManager : (ASkinData ? ASkinData->SkinManager() : nullptr);
    SkinData = ASkinData;
    // A section that was already chosen is kept; SkinSection only fills an empty one.
    if (SkinData && SkinData->SkinSection().empty())
        SkinData->SetSkinSection(SkinSection);
    // The old procedure must be read before the new one is assigned, or the entry would forward to
    // itself.
    OldWndProc = Ctrl->WindowProc;
    FLink = std::make_shared<TacSpeedLink>();
    FLink->Handler = this;
    FLink->Old = OldWndProc;
    Ctrl->WindowProc = TSpeedThunk{FLink};
    // The watch is created without an owner, so the destructor has to free it.
    FWatch = new TacSpeedWatch(this);
    Ctrl->FreeNotification(FWatch);
}

TacSpeedButtonHandler::~TacSpeedButtonHandler()
{
    // Destroyed is already set when GiveBack ran on scSkinRemoved or when the button went first;
    // in both cases the WindowProc is no longer ours to restore.
    if (!Destroyed)
        GiveBack();
    if (FLink)
        FLink->Handler = nullptr;
    delete FWatch;
    SkinManager = nullptr;
}

void TacSpeedButtonHandler::GiveBack()
{
    if (!Ctrl)
        return;
    // The old procedure may go back only while our own entry is on top, otherwise whatever was
    // installed later would be cut off. target gives nullptr for a callable of another type, and
    // comparing the links tells our entry from that of another speed button handler.
    const TSpeedThunk* top = Ctrl->WindowProc.target<TSpeedThunk>();
    if (top && top->Link == FLink)
        Ctrl->WindowProc = OldWndProc;
    // Otherwise something stands in front of us: our entry stays and forwards from now on.
    FLink->Handler = nullptr;
    Destroyed = true;
}

// Called while the button is being freed, so its WindowProc is left alone. With Ctrl at nullptr,
// Glyph, Caption and IntProp fall back to their empty or default answers.
void TacSpeedButtonHandler::ControlGone()
{
    Ctrl = nullptr;
    FLink->Handler = nullptr;
    Destroyed = true;
}

// LParam is a reference so that a value the old procedure writes into the message reaches the
// caller. Without an old procedure the result is 0.
LRESULT TacSpeedButtonHandler::CallPrevWndProc(TControl*, UINT Msg, WPARAM WParam, LPARAM& LParam)
{
    if (!OldWndProc)
        return 0;
    TMessage m{Msg, WParam, LParam, 0};
    OldWndProc(m);
    LParam = m.LParam;
    return m.Result;
}

// Default stands in for a property the button does not publish, which lets one layout code serve
// different button classes.
int TacSpeedButtonHandler::IntProp(const wchar_t* Name, int Default)
{
    return Ctrl && IsPublishedProp(Ctrl, Name) ? int(GetOrdProp(Ctrl, Name)) : Default;
}

// An empty or zero-width bitmap counts as no glyph, so callers need only test for nullptr.
TBitmap* TacSpeedButtonHandler::Glyph()
{
    if (!Ctrl || !IsPublishedProp(Ctrl, L"Glyph"))
        return nullptr;
    auto* b = dynamic_cast<TBitmap*>(GetObjectProp(Ctrl, L"Glyph"));
    return b && !b->Empty() && b->Width() > 0 ? b : nullptr;
}

String TacSpeedButtonHandler::Caption()
{
    return Ctrl ? Ctrl->Caption() : String();
}

// Gives 2 for pressed, 1 for active and 0 for normal; pressed wins over active. A TSpeedButton is
// asked for its FState, any other class for its published Down.
int TacSpeedButtonHandler::CurrentState()
{
    // A button held down, or kept down in its group, shows pressed.
    if (auto* b = dynamic_cast<TSpeedButton*>(Ctrl)) {
        if (b->FState == TSpeedButton::bsDown || b->FState == TSpeedButton::bsExclusive)
            return 2;
    } else if (IntProp(L"Down", 0) != 0) {
        return 2;
    }
    return ControlIsActive(SkinData) ? 1 : 0;
}

// Width of one frame: the bitmap holds NumGlyphs frames side by side, so 64 pixels with 4 glyphs
// give 16. The lower limit of 1 prevents a division by zero.
int TacSpeedButtonHandler::GlyphWidth()
{
    TBitmap* g = Glyph();
    const int n = std::max(1, IntProp(L"NumGlyphs", 1));
    return g ? g->Width() / n : 0;
}

int TacSpeedButtonHandler::GlyphHeight()
{
    TBitmap* g = Glyph();
    return g ? g->Height() : 0;
}

// Measures with the font now on the cache's canvas, so the button's font must have been assigned
// there first, as PrepareCache and DrawCaption do.
SIZE TacSpeedButtonHandler::TextRectSize()
{
    const String c = Caption();
    if (c.empty())
        return {0, 0};
    return CanvasTextRectSize(SkinData->FCacheBmp->Canvas(), c, DT_WORDBREAK | DT_EXPANDTABS, 255);
}

// Places glyph, spacing and text as one centred block when Margin is -1; otherwise the glyph sits
// Margin pixels from its own edge. Example: width 100, glyph 16, spacing 4 and text 40 give x0 =
// (100 - 16 - 4 - 40) / 2 = 20. The glyph then starts at 20 for blGlyphLeft and at 100 - 20 - 16 =
// 64 for blGlyphRight.
TRect TacSpeedButtonHandler::ImgRect()
{
    const int w = Ctrl->Width(), h = Ctrl->Height();
    const int gw = GlyphWidth(), gh = GlyphHeight();
    const SIZE t = TextRectSize();
    const bool text = !Caption().empty();
    const int spacing = IntProp(L"Spacing", 4), margin = IntProp(L"Margin", -1);
    // Spacing counts only between a glyph and a text, so a glyph alone is centred exactly.
    const int sx = gw > 0 && text ? spacing : 0, sy = gh > 0 && text ? spacing : 0;
    const int x0 = (w - gw - sx - t.cx) / 2, y0 = (h - gh - sy - t.cy) / 2;
    int left = 0, top = 0;
    switch (TacButtonLayout(IntProp(L"Layout", blGlyphLeft))) {
    case blGlyphLeft:
        left = margin == -1 ? x0 : margin;
        top = (h - gh) / 2;
        break;
    case blGlyphRight:
        left = margin == -1 ? w - x0 - gw : w - gw - margin;
        top = (h - gh) / 2;
        break;
    case blGlyphTop:
        left = (w - gw) / 2;
        top = margin == -1 ? y0 : margin;
        break;
    case blGlyphBottom:
        left = (w - gw) / 2;
        top = margin == -1 ? h - y0 - gh : h - gh - margin;
        break;
    }
    // A pressed button shows its glyph one pixel further right and down.
    if (CurrentState() == 2) {
        ++left;
        ++top;
    }
    return TRect(left, top, left + gw, top + gh);
}

TRect TacSpeedButtonHandler::CaptionRect()
{
    const int w = Ctrl->Width(), h = Ctrl->Height();
    const SIZE t = TextRectSize();
    const int p = CurrentState() == 2 ? 1 : 0;
    const int margin = IntProp(L"Margin", -1), spacing = IntProp(L"Spacing", 4);
    const TacButtonLayout layout = TacButtonLayout(IntProp(L"Layout", blGlyphLeft));
    // Centred start values; the cases below replace only the coordinate along the layout's axis.
    int left = p + (w - t.cx) / 2, top = p + (h - t.cy) / 2;
    if (!Glyph()) {
        if (margin != -1)
            switch (layout) {
            case blGlyphLeft:
                left = margin;
                break;
            case blGlyphRight:
                left = w - margin - t.cx;
                break;
            case blGlyphTop:
                top = margin;
                break;
            case blGlyphBottom:
                top = h - margin - t.cy;
                break;
            }
    } else {
        // ImgRect already contains the pressed shift, so p is not added again on this axis. With
        // the numbers from ImgRect, blGlyphLeft puts the text at 20 + 16 + 4 = 40, ending at 80,
        // which leaves 20 pixels on both sides.
        const TRect img = ImgRect();
        switch (layout) {
        case blGlyphLeft:
            left = img.right + spacing;
            break;
        case blGlyphRight:
            left = img.left - spacing - t.cx;
            break;
        case blGlyphTop:
            top = img.bottom + spacing;
            break;
        case blGlyphBottom:
            top = img.top - spacing - t.cy;
            break;
        }
    }
    return TRect(left, top, left + t.cx, top + t.cy);
}

void TacSpeedButtonHandler::DoDrawText(TRect& Rect, UINT Flags)
{
    TBitmap* cache = SkinData->FCacheBmp;
    cache->Canvas()->Font()->Assign(Ctrl->Font());
    // The button has no window: its picture goes to its parent's device context, which a mirrored parent
    // shows turned.
    TWinControl* parent = Ctrl->Parent();
    // HandleAllocated is asked first, so Handle is read only for a parent whose window exists.
    const bool turned = parent && parent->HandleAllocated() && MirroredLayout(parent->Handle());
    WriteShownTurned(cache, Rect, Flags & ~UINT(DT_SINGLELINE), turned,
                     [&](TBitmap* B, const TRect& At, UINT F) {
                         WriteControlText(B->Canvas(), Caption(), true, CurrentState() != 0, SkinData, F, At);
                     });
}

void TacSpeedButtonHandler::DrawCaption()
{
    if (Caption().empty())
        return;
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    // Must come before CaptionRect, which measures the text with this font.
    c->Font()->Assign(Ctrl->Font());
    c->Brush()->SetStyle(bsClear);
    TRect r = CaptionRect();
    // Centred, as the framework's own button draws it; a centred caption is the same either way round.
    DoDrawText(r, AlignedTextFlags(Ctrl, 2) | DT_WORDBREAK | DT_EXPANDTABS);
}

void TacSpeedButtonHandler::DrawGlyph()
{
    TBitmap* g = Glyph();
    if (!g)
        return;
    const int n = std::max(1, IntProp(L"NumGlyphs", 1));
    const TRect r = ImgRect();
    TBitmap* cache = SkinData->FCacheBmp;
    // Strips of several frames and bitmaps without 32-bit pixels go through the frame painter. Its
    // kind numbers swap two of ours: pressed 2 becomes 1 and active 1 becomes 2.
    if (n != 1 || g->PixelFormat() != pf32bit) {
        const int s = CurrentState();
        const int kind = s == 2 ? 1 : s == 1 ? 2 : 0;
        PaintButtonGlyphFrame(g, cache, r, 0, 0, kind, 1, Ctrl->Enabled(), n);
        return;
    }
    // A single glyph with its own alpha keeps it.
    BlendBitmapPixelAlpha(TRect(r.left, r.top, r.left + g->Width(), r.top + g->Height()),
                          TRect(0, 0, g->Width(), g->Height()), cache, false, EmptyCacheInfo, g);
}

// Builds the whole picture in the cache, from back to front: skin section, border corners,
// caption, glyph. Each step paints over the one before, so the order matters.
void TacSpeedButtonHandler::PrepareCache()
{
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    cache->SetSize(Ctrl->Width(), Ctrl->Height());
    cache->Canvas()->Font()->Assign(Ctrl->Font());
    TacBackgroundInfo info;
    QueryControlBackground(info, Ctrl->Parent(), false);
    // The parent's cached background has no width yet, so there is nothing to paint on. BGChanged
    // is left untouched, and the picture does not count as current.
    if (info.BgType == btCache && info.Bmp && info.Bmp->Width() == 0)
        return;
    TCacheInfo ci;
    BackgroundToCacheInfo(info, ci);
    const int s = CurrentState();
    // The button's Left and Top tell the painter which part of the parent's background lies
    // beneath it.
    PaintControlFromSkin(SkinData, ci, cache, TPoint(Ctrl->Left(), Ctrl->Top()),
                         TRect(0, 0, Ctrl->Width(), Ctrl->Height()), s, true);
    FillBorderCornersFromParent(SkinData, s);
    DrawCaption();
    DrawGlyph();
    // Comes last so that it affects caption and glyph as well as the background.
    if (!Ctrl->Enabled())
        ApplyDisabledLook(cache, 1, Ctrl->Parent(), GetParentCacheInfo(SkinData),
                          TPoint(Ctrl->Left(), Ctrl->Top()));
    SkinData->BGChanged = false;
}

// Works only with a device context passed in WParam and does nothing without one. The copy goes to
// 0,0, so the context's origin must already lie at the button's corner.
void TacSpeedButtonHandler::AC_WMPaint(TMessage& Message)
{
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    if (!dc)
        return;
    const int saved = SaveDC(dc);
    PrepareCache();
    FillBorderCornersFromParent(SkinData, CurrentState());
    BitBlt(dc, 0, 0, Ctrl->Width(), Ctrl->Height(), SkinData->FCacheBmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
}

void TacSpeedButtonHandler::acWndProc(TMessage& Message)
{
    auto passOn = [&] {
        Message.Result = CallPrevWndProc(Ctrl, Message.Msg, Message.WParam, Message.LParam);
    };
    if (!Ctrl || !SkinData) {
        passOn();
        return;
    }
    if (Message.Msg == SM_ALPHACMD) {
        // LParam names the manager a command comes from; skin changes, removals and refreshes of
        // another manager are passed on without touching our state.
        const bool mine = Message.LParam == LPARAM(SkinManager);
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinChanged:
            if (mine)
                HandleCommonMessage(Message, SkinData);
            else
                passOn();
            return;
        case scSkinRemoved:
            if (mine && !(Ctrl->ComponentState() & csDestroying)) {
                HandleCommonMessage(Message, SkinData);
                if (Ctrl->Visible())
                    Ctrl->Repaint();
                // This replaces the WindowProc the current call came through. The handler object
                // itself stays until its destructor runs, which then skips GiveBack.
                GiveBack();
            } else {
                passOn();
            }
            return;
        case scRefresh:
            if (mine) {
                HandleCommonMessage(Message, SkinData);
                if (Ctrl->Visible())
                    Ctrl->Repaint();
            } else {
                passOn();
            }
            return;
        case scParentUpdated:
            // Repaints only if an update was pending, and clears the flag first so that the
            // painting no longer finds it set.
            if (SkinData->Updating()) {
                SkinData->SetUpdating(false);
                Ctrl->Repaint();
            } else {
                passOn();
            }
            return;
        case scIsHandled:
            Message.Result = 1;
            return;
        // Unlike scParentUpdated, this repaints whether or not an update was pending, and the old
        // procedure still gets the message.
        case scUpdateFrame:
            SkinData->SetUpdating(false);
            SkinData->BGChanged = true;
            Ctrl->Repaint();
            passOn();
            return;
        case scGetApplication:
            Message.Result = LRESULT(Application);
            return;
        default:
            passOn();
            return;
        }
    }
    switch (Message.Msg) {
    case WM_PAINT:
        // The button's own painting never runs while it is skinned.
        AC_WMPaint(Message);
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // Both flags are set before the message is passed on, so a repaint caused by the old
        // procedure already finds the new hover state.
        SkinData->FMouseAbove = Message.Msg == CM_MOUSEENTER;
        SkinData->BGChanged = true;
        passOn();
        return;
    default:
        passOn();
        return;
    }
}
