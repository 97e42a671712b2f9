// sCommonDataAnswers: skin command answers, colours and backgrounds of skinned controls, and cache copies
// that leave their children's areas alone.

#include "skin/engine/sCommonDataAnswers.h"

#include <algorithm>
#include <cmath>

#include <uxtheme.h>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// Answers what skinned controls ask one another and keeps their state right as messages arrive.
// HandleCommonMessage passes SM_ALPHACMD on to HandleSkinCommand; for both, true means the message
// is dealt with and false leaves it to the caller. Questions about colour and background climb
// from a see-through control to its parent until one can answer with a colour or a cache bitmap.
// BGChanged ties the parts together: messages that make a picture stale set it, and
// GetControlBackground then passes over a stale cache of a fully transparent control. The copy
// routines at the end bring the cache to a device context with the children cut out of the clip.
TsSkinProvider* ProviderOf(TsCommonData* Data)
{
    return Data ? dynamic_cast<TsSkinProvider*>(Data->FOwnerObject) : nullptr;
}

TColor OwnColor(TsCommonData* Data)
{
    if (Data->FOwnerControl)
        return Data->FOwnerControl->Color();
    if (auto* p = ProviderOf(Data); p && p->Form)
        return p->Form->Color();
    return clBtnFace;
}

// The pointer leads into the manager's gd array, so it must not be kept beyond a change of skin.
// Null stands for no data, no manager or no valid index.
const TsGeneralData* SectionOf(TsCommonData* Data)
{
    TsSkinManager* m = Data ? Data->SkinManager() : nullptr;
    return m && m->IsValidSkinIndex(Data->SkinIndex) ? &m->gd[size_t(Data->SkinIndex)] : nullptr;
}

// The colour behind the control: its parent control's or, without one, its parent window's.
bool ParentColor(TsCommonData* Data, HWND Wnd, TColor& P)
{
    if (Data->FOwnerControl) {
        // A control without a parent ends the search; Wnd is not tried in its place.
        if (!Data->FOwnerControl->Parent())
            return false;
        P = AskControlColor(Data->FOwnerControl->Parent());
        return true;
    }
    if (Wnd) {
        P = AskWindowColor(GetParent(Wnd));
        return true;
    }
    return false;
}

bool Destroying(TComponent* C)
{
    return C && (C->ComponentState() & csDestroying);
}

} // namespace

// An unskinned owner answers with its own colour, an opaque section with the skin's, unless the
// colour is custom, and a see-through one with a mix of its colour and the one behind it.
TColor GetControlColor(TsCommonData* Data, int State, HWND Wnd)
{
    if (!Data)
        return clBtnFace;
    const TsGeneralData* g = SectionOf(Data);
    if (!Data->Skinned() || !g)
        return OwnColor(Data);
    // The second property set is read only when the section has more than one state; otherwise a
    // hot control keeps its normal colour.
    const bool hot = State > 0 && g->States > 1;
    const int t = g->Props[hot ? 1 : 0].Transparency;
    const TColor s = g->Props[hot ? 1 : 0].Color;
    if (t == 0)
        return Data->CustomColor() ? OwnColor(Data) : s;
    TColor p = clBtnFace;
    if (!ParentColor(Data, Wnd, p))
        return clBtnFace;
    if (t >= 100)
        return p;
    // A system colour is an index without channels, so it is resolved before mixing.
    p = ColorToRGB(p);
    uint32_t r = uint32_t(s) & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        // The transparency is the share of the parent: at 25, an own channel of 200 over 100 gives
        // (75 * 200 + 25 * 100) / 100 = 175.
        double v =
            ((100 - t) * double((uint32_t(s) >> sh) & 0xFF) + t * double((uint32_t(p) >> sh) & 0xFF)) / 100;
        r |= uint32_t(std::clamp(int(std::lround(v)), 0, 255)) << sh;
    }
    return TColor(r);
}

// Fills Info with either a flat colour or a bitmap and an offset into it. Plain opaque sections
// give a colour, sections with a pattern or partial transparency their own cache, and fully
// transparent ones the parent's answer when their own cache is simple, absent or stale.
void GetControlBackground(TsCommonData* Data, TacBackgroundInfo* Info, int State, HWND Wnd)
{
    if (!Data || !Info)
        return;
    const TsGeneralData* g = SectionOf(Data);
    if (!Data->Skinned() || Data->CustomColor() || !g) {
        Info->BgType = btFill;
        Info->Color = OwnColor(Data);
        return;
    }
    const bool hot = State != 0;
    const int t = hot ? g->HotTransparency : g->Transparency;
    const int gp = hot ? g->HotGradientPercent : g->GradientPercent;
    const int ip = hot ? g->HotImagePercent : g->ImagePercent;
    TBitmap* cache = Data->FCacheBmp && !Data->FCacheBmp->Empty() ? Data->FCacheBmp : nullptr;
    // With PleaseDraw and a DC the pixels are copied at once, from Offset in the cache. Otherwise
    // the bitmap is only lent, Data stays its owner, and the offset is zero because the cache
    // starts at the control's corner.
    auto answerCache = [&] {
        Info->BgType = btCache;
        if (Info->PleaseDraw && Info->DC) {
            BitBlt(Info->DC, Info->R.left, Info->R.top, Info->R.right - Info->R.left,
                   Info->R.bottom - Info->R.top, cache->Canvas()->Handle(), Info->Offset.x, Info->Offset.y,
                   SRCCOPY);
        } else {
            Info->Bmp = cache;
            Info->Offset = POINT{0, 0};
        }
    };
    if (t == 0 && gp <= 0 && ip <= 0) {
        Info->BgType = btFill;
        Info->Bmp = cache;
        Info->Color = GetControlColor(Data, State, nullptr);
        if (Info->PleaseDraw && Info->DC)
            FillRectColor(Info->DC, TRect(Info->R), Info->Color);
    } else if (t < 100) {
        Info->Color = Data->SkinManager()->GetGlobalColor();
        // With no cache there is no mixed picture to hand out, so the answer is a fill in the key
        // colour, which replaces the global colour set above.
        if (!cache) {
            Info->Color = TransparentKeyColor;
            Info->BgType = btFill;
        } else {
            answerCache();
        }
    } else if ((Data->CtrlSkinState & cssSimpleBackground) || !cache || Data->BGChanged) {
        // The parent's answer is in the parent's coordinates, so the control's place is added: an
        // offset of (4, 20) and a control at (10, 30) give (14, 50). Through several see-through
        // parents the shifts add up.
        if (TControl* c = Data->FOwnerControl; c && c->Parent()) {
            QueryControlBackground(*Info, c->Parent(), Info->PleaseDraw);
            if (Info->BgType == btCache)
                Info->Offset.x += c->Left(), Info->Offset.y += c->Top();
        } else if (Wnd) {
            HWND parent = GetParent(Wnd);
            QueryWindowBackground(*Info, parent, false);
            if (Info->BgType == btCache) {
                RECT r{};
                // A bare window has no Left and Top; its screen corner is converted into the
                // client area of its parent to get the same shift.
                GetWindowRect(Wnd, &r);
                POINT p{r.left, r.top};
                ScreenToClient(parent, &p);
                Info->Offset.x += p.x, Info->Offset.y += p.y;
            }
        } else {
            Info->BgType = btFill;
            Info->Color = DefaultSkinManager ? DefaultSkinManager->GetGlobalColor() : clBtnFace;
        }
    } else {
        answerCache();
    }
}

// Describes what lies behind the control, for painting see-through parts. Without a skinned
// control to start from it falls back to a plain fill in the data's own colour.
TCacheInfo GetParentCacheInfo(TsCommonData* Data)
{
    TCacheInfo ci;
    if (Data && Data->Skinned() && Data->FOwnerControl) {
        TacBackgroundInfo info;
        // A control without a parent control may still sit in another window, which is asked
        // through its handle.
        if (Data->FOwnerControl->Parent())
            QueryControlBackground(info, Data->FOwnerControl->Parent(), false);
        else if (auto* w = dynamic_cast<TWinControl*>(Data->FOwnerControl); w && w->HandleAllocated())
            QueryWindowBackground(info, GetParent(w->Handle()), false);
        BackgroundToCacheInfo(info, ci);
        return ci;
    }
    ci.FillColor = Data ? GetControlColor(Data, 0, nullptr) : clBtnFace;
    return ci;
}

// A window without a parent gets the info in its default state.
TCacheInfo GetWindowParentCacheInfo(HWND Wnd)
{
    TCacheInfo ci;
    HWND parent = Wnd ? GetParent(Wnd) : nullptr;
    if (!parent)
        return ci;
    TacBackgroundInfo info;
    QueryWindowBackground(info, parent, false);
    BackgroundToCacheInfo(info, ci);
    return ci;
}

// Finds the section whose font suits text on Control, looking for the first parent that is opaque
// enough to be the visible ground.
int ParentFontSectionIndex(TControl* Control, int DefaultIndex, TsSkinManager* Manager)
{
    TsSkinManager* m = Manager ? Manager : DefaultSkinManager;
    // Walked up the parents; the depth is the program's control tree.
    for (TControl* c = Control; c && c->Parent() && m;) {
        TWinControl* parent = c->Parent();
        // Stays -1 when the parent does not answer the command, and then the default is used.
        int index = -1;
        if (parent->HandleAllocated())
            SendSkinMessage(parent->Handle(), MakeSkinWParam(scGetSkinIndex), LPARAM(&index));
        else
            parent->Perform(SM_ALPHACMD, MakeSkinWParam(scGetSkinIndex), LPARAM(&index));
        if (index < 0 || !m->IsValidSkinIndex(index))
            return DefaultIndex;
        const TsGeneralData& g = m->gd[size_t(index)];
        // Above 50 the ground seen is mainly that of the next parent, so the search moves up; at
        // exactly 50 it stops here.
        if (g.Transparency > 50) {
            c = parent;
            continue;
        }
        return g.GiveOwnFont ? index : DefaultIndex;
    }
    return DefaultIndex;
}

// Asks one level only. A fully transparent parent passes the question on to its own parent in
// HandleSkinCommand.
bool QueryParentPositional(TsCommonData* Data)
{
    if (!Data || !Data->FOwnerControl || !Data->FOwnerControl->Parent())
        return false;
    return SendSkinCommandToControl(Data->FOwnerControl->Parent(), scQueryPositional, 0) != 0;
}

namespace {

// The clip box of a device context of Wnd (its window DC, or its client DC), empty when none is had.
TRect ClipBoxOf(HWND Wnd, bool WindowDC)
{
    RECT r{};
    if (HDC dc = WindowDC ? GetWindowDC(Wnd) : GetDC(Wnd)) {
        GetClipBox(dc, &r);
        ReleaseDC(Wnd, dc);
    }
    return TRect(r);
}

} // namespace

// Shows the glow of a control while the cursor is over it and the left button is up, and otherwise
// removes it. HideIfShown turns a call made while the glow is up into its removal. GlowID keeps
// the handle that later removals need, -1 for none.
void UpdateHoverGlow(TsCommonData* Data, bool HideIfShown, HWND Wnd)
{
    if (!Data)
        return;
    TsSkinManager* m = Data->SkinManager();
    const TsGeneralData* g = SectionOf(Data);
    if (!m || !g || !m->GetAllowGlowing() || g->GlowCount < 1)
        return;
    if (TControl* c = Data->FOwnerControl) {
        // A windowless control has no window rectangle: its place on the screen is its bounds in its
        // parent's client area.
        auto* w = dynamic_cast<TWinControl*>(c);
        const bool windowed = w && w->HandleAllocated();
        RECT r{};
        if (windowed) {
            GetWindowRect(w->Handle(), &r);
        } else if (c->Parent() && c->Parent()->HandleAllocated()) {
            r = c->BoundsRect();
            MapWindowPoints(c->Parent()->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
        }
        POINT p;
        GetCursorPos(&p);
        const bool over = PtInRect(&r, p) != 0;
        if (!over || (GetKeyState(VK_LBUTTON) < 0) || (HideIfShown && Data->GlowID >= 0)) {
            if (Data->GlowID >= 0)
                RemoveGlowEffect(Data->GlowID);
            Data->GlowID = -1;
            return;
        }
        TCustomForm* form = GetParentForm(c);
        if (!form)
            return;
        // The glow belongs to the outermost fitting window: the main form for an MDI child, the
        // parent's window for a form placed inside another control, otherwise the form itself.
        HWND owner = form->Handle();
        if (auto* f = dynamic_cast<TForm*>(form);
            f && f->FormStyle() == fsMDIChild && Application->MainForm())
            owner = Application->MainForm()->Handle();
        else if (form->Parent() && form->Parent()->HandleAllocated())
            owner = form->Parent()->Handle();
        // Only the part of the control its window (or its parent's) lets through glows, from the control's
        // top-left corner as it is seen: a mirrored window's clip box runs from its right edge.
        TRect clip;
        if (windowed) {
            clip = SeenRect(w->Handle(), ClipBoxOf(w->Handle(), true), r.right - r.left);
        } else {
            clip = ClipBoxOf(c->Parent()->Handle(), false);
            // The clip box is in the parent's coordinates and is moved to the control's corner.
            // With a control at 50, 80 wide, and a parent clip from 0 to 100, it runs from -50 to
            // 50 and is then cut to 0 to 50, the columns that can be seen.
            clip.Offset(-c->Left(), -c->Top());
            const TRect own(0, 0, c->Width(), c->Height());
            IntersectRect(&clip, &clip, &own);
            clip = SeenRect(c->Parent()->Handle(), clip, c->Width());
        }
        Data->GlowID =
            AddGlowEffect(TRect(r), clip, Data->SkinSection(), m, owner, 255, g->GlowMargin, L"GLOW");
        return;
    }
    // An owner known only by its window gets the glow without a test of cursor or button; that
    // decision lies with the caller.
    if (Wnd) {
        RECT r{};
        GetWindowRect(Wnd, &r);
        Data->GlowID =
            AddGlowEffect(TRect(r), SeenRect(Wnd, ClipBoxOf(Wnd, true), r.right - r.left),
                          Data->SkinSection(), m, GetAncestor(Wnd, GA_ROOT), 255, g->GlowMargin, L"GLOW");
    }
}

// Queries such as scQueryUpdating return true with the answer in Result; notices such as
// scSkinChanged return false after updating the state, so the caller can act on them as well.
bool HandleSkinCommand(TMessage& Message, TsCommonData* Data)
{
    if (!Data || Message.Msg != SM_ALPHACMD)
        return false;
    // The low word carries the argument of the command; the switches below take 1 as on.
    const uint16_t lo = uint16_t(Message.WParam & 0xFFFF);
    TsSkinManager* m = Data->SkinManager();
    switch (SkinCommandOf(Message.WParam)) {
    case scSkinChanged:
        // Several managers can be at work, so a notice about another one is ignored. Only the
        // pointers are compared.
        if (reinterpret_cast<TsSkinManager*>(Message.LParam) == m) {
            Data->UpdateIndexes();
            // UpdateIndexes does this itself only for a valid index; the call here covers an owner
            // whose section was not found.
            RecalcSimpleBackground(Data, false);
        }
        return false;
    case scSkinRemoved:
        if (reinterpret_cast<TsSkinManager*>(Message.LParam) == m) {
            // A manager that is being destroyed is let go first, so that SkinManager falls back to
            // the default one instead of a dangling pointer.
            if (m && (m->ComponentState() & csDestroying) && Data->ManagerStored())
                Data->SetSkinManager(nullptr);
            Data->BorderIndex = Data->SkinIndex = Data->Texture = Data->HotTexture = -1;
            // Holds back skinned painting until scRefresh clears the flag.
            Data->SetUpdating(true);
            // Gives up the pixels but keeps the bitmap object, which PrepareCacheBitmap sizes
            // again when needed.
            if (Data->FCacheBmp)
                Data->FCacheBmp->SetSize(0, 0);
            // Undoes what ApplySkinColors wrote into the edit, leaving custom colours alone. The
            // frame is redrawn too, because the skin painted the border there.
            if (auto* edit = dynamic_cast<TCustomEdit*>(Data->FOwnerControl)) {
                if (!Data->CustomColor())
                    edit->SetColor(clWindow);
                if (!Data->CustomFont())
                    edit->Font()->SetColor(clWindowText);
                if (edit->HandleAllocated())
                    RedrawWindow(edit->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
            } else if (auto* w = dynamic_cast<TWinControl*>(Data->FOwnerControl)) {
                // Labels are windowless and take the text colour of the ground they stand on, so
                // their parent resets them.
                for (int i = 0; i < w->ControlCount(); ++i)
                    if (auto* label = dynamic_cast<TLabel*>(w->Controls(i)))
                        label->Font()->SetColor(clWindowText);
            }
        }
        return false;
    case scRefresh:
        if (reinterpret_cast<TsSkinManager*>(Message.LParam) == m) {
            Data->BGChanged = true;
            // Cleared before the colours are applied, because the repaint that follows would
            // otherwise be held back.
            Data->SetUpdating(false);
            ApplySkinColors(Data, true);
            RecalcSimpleBackground(Data, false);
        }
        return false;
    case scIsHandled:
        Message.Result = 1;
        return true;
    case scSetUpdating:
        Data->SetUpdating(lo == 1);
        return false;
    case scSetUrgentPaint:
        Data->UrgentPainting = lo == 1;
        return false;
    case scMarkBGChanged:
        Data->BGChanged = true;
        return false;
    case scSetHalfVisible:
        Data->HalfVisible = true;
        return false;
    case scQueryUpdating:
        // Our own state only: the asker walks up itself, so asking our ancestors here would make every
        // level of a deep tree ask all the levels above it again.
        Message.Result = Data->BGChanged || Data->UpdatingSet();
        return true;
    case scQueryHalfVisible:
        Message.Result = Data->HalfVisible;
        return true;
    case scSectionUpdated: {
        String upper = Data->SkinSection();
        // Only this side is put in upper case, so UpdatedSectionName has to be in upper case to
        // match.
        for (auto& c : upper)
            c = wchar_t(towupper(c));
        if (upper == UpdatedSectionName)
            Data->Invalidate();
        return false;
    }
    case scSetSection:
        if (Message.LParam)
            Data->SetSkinSection(reinterpret_cast<TacSectionInfo*>(Message.LParam)->Name);
        return false;
    case scQueryPositional: {
        const TsGeneralData* g = SectionOf(Data);
        if (Data->SkinIndex < 0 || !g)
            return false;
        bool answer;
        // A fully transparent control shows nothing of its own, so the parent's answer holds.
        // Otherwise a gradient or an image makes the picture vary from place to place, whatever
        // RepaintIfMoved says.
        if (g->Transparency == 100 && Data->FOwnerControl && Data->FOwnerControl->Parent())
            answer = QueryParentPositional(Data);
        else
            answer = g->GradientPercent + g->ImagePercent > 0 || Data->RepaintIfMoved();
        // The answer goes into both fields, so a sender may read either of them.
        Message.LParam = answer;
        Message.Result = answer;
        return true;
    }
    case scBGChanged: {
        const bool b = Data->RepaintIfMoved();
        // A picture that was already stale stays so, even when the move itself would not matter.
        Data->BGChanged = Data->BGChanged || b;
        if (auto* w = dynamic_cast<TWinControl*>(Data->FOwnerControl)) {
            // One invalidation covers all child windows, which is why the children below are sent
            // 0: they are only marked and do not invalidate again.
            if (lo == 1 && w->HandleAllocated())
                RedrawWindow(w->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_NOERASE | RDW_NOINTERNALPAINT);
            // Children can show this control through themselves, so they are marked only when its
            // own picture changes.
            if (b)
                for (int i = 0; i < w->ControlCount(); ++i)
                    if (!Destroying(w->Controls(i)))
                        SendSkinCommandToControl(w->Controls(i), scBGChanged, 0);
        }
        return false;
    }
    // Gives one flat colour for the control, asking up the parents as long as sections are
    // see-through.
    case scGetColor: {
        TControl* c = Data->FOwnerControl;
        if (!c)
            return false;
        const TsGeneralData* g = SectionOf(Data);
        if (!Data->Skinned() || !g) {
            Message.Result = ColorToRGB(c->Color());
            return true;
        }
        const int t = g->Transparency;
        if (t == 0) {
            Message.Result = g->Color;
            return true;
        }
        TColor p = c->Parent() ? TColor(SendSkinCommandToControl(c->Parent(), scGetColor, 0))
                               : ColorToRGB(c->Color());
        // An unanswered command returns 0, which cannot be told from black, so both that and the
        // key colour are replaced by the parent's plain colour.
        if (c->Parent() && (p == TransparentKeyColor || p == 0))
            p = ColorToRGB(c->Parent()->Color());
        if (t == 100) {
            Message.Result = p;
            return true;
        }
        uint32_t r = uint32_t(p) & 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
            // Whole-number division cuts the fraction off: at 30, a parent channel of 10 and an
            // own one of 25 give 2050 / 100 = 20, where GetControlColor rounds to 21.
            int v =
                (t * int((uint32_t(p) >> sh) & 0xFF) + (100 - t) * int((uint32_t(g->Color) >> sh) & 0xFF)) /
                100;
            r |= uint32_t(std::clamp(v, 0, 255)) << sh;
        }
        Message.Result = TColor(r);
        return true;
    }
    case scGetSkinIndex:
        // The index is written through the pointer and Result is left alone, so the sender should
        // preset its variable to tell a missing answer.
        if (Message.LParam)
            *reinterpret_cast<int*>(Message.LParam) = Data->SkinIndex;
        return true;
    case scGetBackground:
        GetControlBackground(Data, reinterpret_cast<TacBackgroundInfo*>(Message.LParam), 0, nullptr);
        return true;
    case scSkinState:
        // With 1 the whole subtree recalculates its simple-background bits; any other value only
        // reads the current bits, as BackgroundIsComplex does.
        if (Message.LParam == 1)
            RecalcSimpleBackground(Data, true);
        else
            Message.Result = Data->CtrlSkinState;
        return true;
    case scSetPrintDC:
        // A null DC ends printing: the stored handle and the printing bit always change together.
        Data->PrintDC = reinterpret_cast<HDC>(Message.LParam);
        if (Message.LParam)
            Data->CtrlSkinState |= cssPrinting;
        else
            Data->CtrlSkinState &= uint16_t(~cssPrinting);
        return true;
    case scGetApplication:
        Message.Result = LRESULT(Application);
        return false;
    default:
        return false;
    }
}

// Updates the skin state from ordinary window and control messages. Most cases return false even
// after acting, so the control's own handling still takes place.
bool HandleCommonMessage(TMessage& Message, TsCommonData* Data)
{
    if (!Data)
        return false;
    TControl* owner = Data->FOwnerControl;
    auto* win = dynamic_cast<TWinControl*>(owner);
    // Resetting the id keeps a later message from removing the same glow twice.
    auto removeGlow = [&] {
        if (Data->GlowID >= 0)
            RemoveGlowEffect(Data->GlowID);
        Data->GlowID = -1;
    };
    switch (Message.Msg) {
    case SM_ALPHACMD:
        return HandleSkinCommand(Message, Data);
    case WM_MOVE:
        if (Data->RepaintIfMoved()) {
            Data->BGChanged = true;
            // Sent through the owner, so its own handlers see the command too; the 1 asks
            // HandleSkinCommand to invalidate the window as well as mark it.
            if (owner)
                owner->Perform(SM_ALPHACMD, MakeSkinWParam(scBGChanged, 1), 0);
        }
        // Done even if the picture is unaffected, because the glow still lies at the old place.
        removeGlow();
        return false;
    case WM_SIZE:
        if (Data->Skinned()) {
            Data->BGChanged = true;
            const TsGeneralData* g = SectionOf(Data);
            // A gradient is spread over the new size, so the children that show it through become
            // stale. Those anchored to the right or bottom are passed over, as the resize moves or
            // stretches them itself.
            if (win && g && g->GradientPercent >= 1)
                for (int i = 0; i < win->ControlCount(); ++i) {
                    TControl* c = win->Controls(i);
                    if (!Destroying(c) && !(c->Anchors() & (akRight | akBottom)))
                        SendSkinCommandToControl(c, scBGChanged, 1);
                }
            removeGlow();
        }
        return false;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Only a control that takes part in tabbing tracks the focus here.
        if (win && win->TabStop()) {
            const bool set = Message.Msg == WM_SETFOCUS;
            Data->BGChanged = true;
            Data->FFocused = set;
            const TsGeneralData* g = SectionOf(Data);
            // On gaining the focus the frame is redrawn only if the section has a second state to
            // show; on losing it, whenever the control is visible.
            if (KindIsEditLike(Data->COC) && win->HandleAllocated() &&
                (set ? Data->Skinned() && g && g->States > 1 : win->Visible()))
                RedrawWindow(win->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        }
        return false;
    case WM_FONTCHANGE:
    case CM_ENABLEDCHANGED:
        // A control disabled under the mouse may get no leave message, so hover and focus are
        // dropped at once.
        Data->FMouseAbove = Data->FFocused = false;
        if (owner && !owner->Enabled())
            removeGlow();
        return false;
    case WM_CONTEXTMENU:
        // The control's menu drops down skinned exactly while its manager's skin is on.
        if (TPopupMenu* menu = owner ? owner->PopupMenu() : nullptr)
            if (TsSkinManager* m = Data->SkinManager(); m && m->SkinableMenus())
                m->SkinableMenus()->HookPopupMenu(menu, m->Active());
        return false;
    case WM_UPDATEUISTATE:
        if (Data->Skinned())
            return true;
        // Unskinned, the control gets its theme back, which the skin took while it painted it.
        if (win && win->HandleAllocated() && IsThemeActive() && IsAppThemed())
            SetWindowTheme(win->Handle(), nullptr, nullptr);
        return false;
    case WM_PARENTNOTIFY:
        if (LOWORD(Message.WParam) == WM_CREATE && win)
            NotifyParentForm(win);
        return false;
    case CM_VISIBLECHANGED:
        if (Data->FCacheBmp) {
            // A hidden control gives up its pixels. When it is shown again the picture has to be
            // marked stale, or an empty cache would pass for a current one.
            if (Message.WParam == 0) {
                Data->FCacheBmp->SetSize(0, 0);
            } else {
                Data->SetUpdating(false);
                Data->BGChanged = true;
            }
        }
        return false;
    case CM_MOUSEENTER:
        if (owner && (owner->ComponentState() & csDesigning))
            return false;
        if (Data->Skinned()) {
            // Kinds without a hot state never get the flag, though they still become the active
            // control below.
            if (!KindHasNoHotState(Data->COC))
                Data->FMouseAbove = true;
            if (win && DefaultSkinManager && win->HandleAllocated()) {
                DefaultSkinManager->SetActiveControl(win->Handle());
                if (!KindHasNoGlow(Data->COC) && !(Data->COC >= 92 && Data->COC <= 94))
                    UpdateHoverGlow(Data, false, nullptr);
                const TsGeneralData* g = SectionOf(Data);
                if (KindIsEditLike(Data->COC) && g && g->States > 1) {
                    // The cache is marked first, because the frame painted by the next message is
                    // taken from it, now in its hot state. SendMessageW returns only after that
                    // paint.
                    Data->BGChanged = true;
                    SendMessageW(win->Handle(), WM_NCPAINT, 0, 0);
                }
            }
        }
        return false;
    case CM_MOUSELEAVE:
        if (owner && (owner->ComponentState() & csDesigning))
            return false;
        if (Data->Skinned()) {
            if (!KindHasNoHotState(Data->COC))
                Data->FMouseAbove = false;
            if (!KindHasNoGlow(Data->COC) && !(Data->COC >= 92 && Data->COC <= 94))
                FreeAllGlowEffects(false);
            if (win && win->Visible() && win->HandleAllocated() && KindIsEditLike(Data->COC)) {
                // The same order as on entering: stale first, then the frame in its normal state.
                Data->BGChanged = true;
                SendMessageW(win->Handle(), WM_NCPAINT, 0, 0);
            }
        }
        return false;
    // The indexes and colours may have been left unset while the control had no parent or was
    // still loading, so they are found again when it appears.
    case CM_SHOWINGCHANGED:
        if (owner && owner->Visible())
            Data->Loaded();
        return false;
    default:
        return false;
    }
}

namespace {

// Copies a piece of the cache with parts of the target left out, which Exclude cuts from the clip.
// The size comes from DstRect; SrcRect gives only the starting corner.
void CopyWithExclusions(TsCommonData* Data, const TRect& SrcRect, const TRect& DstRect, HDC DC,
                        bool FillCorners, const std::function<void()>& Exclude)
{
    if (!Data || !Data->FCacheBmp || Data->FCacheBmp->Empty() || DstRect.IsEmpty())
        return;
    // Changes the cache itself, so it has to come before the blit.
    if (FillCorners)
        FillBorderCornersFromParent(Data, 0);
    // The clip is narrowed for this copy only, and the restore below brings back the caller's
    // clip.
    int saved = SaveDC(DC);
    IntersectClipRect(DC, DstRect.left, DstRect.top, DstRect.right, DstRect.bottom);
    Exclude();
    BitBlt(DC, DstRect.left, DstRect.top, DstRect.Width(), DstRect.Height(),
           Data->FCacheBmp->Canvas()->Handle(), SrcRect.left, SrcRect.top, SRCCOPY);
    RestoreDC(DC, saved);
}

} // namespace

void CopyCacheExcludingGraphics(TWinControl* Owner, TsCommonData* Data, TRect SrcRect, TRect DstRect, HDC DC,
                                bool FillCorners, int OffsetX, int OffsetY)
{
    CopyWithExclusions(Data, SrcRect, DstRect, DC, FillCorners, [&] {
        if (!Owner)
            return;
        // The children's places are the owner's own coordinates, mirrored in a window laid out right to left.
        const HWND wnd = Owner->HandleAllocated() ? Owner->Handle() : nullptr;
        RECT client{};
        if (wnd)
            GetClientRect(wnd, &client);
        for (int i = 0; i < Owner->ControlCount(); ++i) {
            TControl* c = Owner->Controls(i);
            TRect r = PlaceInDC(DC, wnd, c->BoundsRect(), client.right);
            RECT both;
            if (!c->Visible() || !IntersectRect(&both, &r, &DstRect))
                continue;
            const bool graphic = dynamic_cast<TWinControl*>(c) == nullptr;
            // Windowless children draw straight on this surface and opaque ones cover their whole
            // area, so painting beneath them would only flicker. A child window that is not opaque
            // stays in the clip and gets the background under it.
            if (graphic || (c->ControlStyle & csOpaque) || (c->ComponentState() & csDesigning)) {
                r.Offset(OffsetX, OffsetY);
                ExcludeClipRect(DC, r.left, r.top, r.right, r.bottom);
            }
        }
    });
}

// The same copy for a window known only by its handle, whose children are found through the window
// list. The offsets are subtracted here, while CopyCacheExcludingGraphics adds them.
void CopyCacheExcludingWindows(HWND Wnd, TsCommonData* Data, TRect SrcRect, TRect DstRect, HDC DC,
                               bool FillCorners, int OffsetX, int OffsetY)
{
    CopyWithExclusions(Data, SrcRect, DstRect, DC, FillCorners, [&] {
        if (!Wnd)
            return;
        RECT wr{};
        GetWindowRect(Wnd, &wr);
        for (HWND child = GetWindow(Wnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child))
                continue;
            RECT cr{};
            GetWindowRect(child, &cr);
            // Screen places become places within the whole window, frame included: a window at
            // (100, 100) with a child at (130, 150) gives (30, 50), and an OffsetX of 8 moves the
            // left edge to 22.
            TRect r(cr.left - wr.left - OffsetX, cr.top - wr.top - OffsetY, cr.right - wr.left - OffsetX,
                    cr.bottom - wr.top - OffsetY);
            // A longer class name is cut to 15 characters, which still cannot match Button.
            wchar_t cls[16] = {};
            GetClassNameW(child, cls, 16);
            const LONG style = GetWindowLongW(child, GWL_STYLE);
            // The low four bits hold the button type as a number, not as flags, so they are
            // compared as a whole.
            const bool groupBox = _wcsicmp(cls, L"Button") == 0 && (style & 0x0F) == BS_GROUPBOX &&
                                  !(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
            if (!groupBox) {
                ExcludeClipRect(DC, r.left, r.top, r.right, r.bottom);
                continue;
            }
            // A group box hides only its frame: the parent's image shows through its inside.
            TsSkinManager* m = DefaultSkinManager;
            if (!m)
                continue;
            // The answer is used as the height of the top strip; 0 makes that strip empty and cuts
            // nothing out.
            const int top = int(SendSkinCommand(child, scGetManager, 0));
            const int mask = m->GetMaskIndex(L"GROUPBOX", L"BORDERSMASK");
            // Without a valid mask the side is 0, and the left, right and bottom strips are empty.
            const int side = m->IsValidImgIndex(mask) ? m->MaskWidthLeft(mask) : 0;
            // For a box of 100 by 50 at the origin with top 14 and side 3, the strips are the
            // upper 14 rows, columns 0 to 3 and 97 to 100, and rows 47 to 50. They overlap at the
            // corners, which does no harm, since excluding an area twice changes nothing.
            const RECT strips[4] = {{r.left, r.top, r.right, r.top + top},
                                    {r.left, r.top, r.left + side, r.bottom},
                                    {r.right - side, r.top, r.right, r.bottom},
                                    {r.left, r.bottom - side, r.right, r.bottom}};
            for (const RECT& s : strips)
                ExcludeClipRect(DC, s.left, s.top, s.right, s.bottom);
        }
    });
}
