// sCommonData: the skin state of one skinned window or control; see sCommonData.h.

#include "skin/engine/sCommonData.h"

#include "framework/ComCtrls.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// Keeps one owner's skin state in step with its skin manager: the section name is turned into
// indexes in the manager's arrays, and from these come the background kind, the simple-background
// flag and the colours of edit-like controls. The owner is either a control or a TsSkinProvider
// with a form, and many routines branch on which it is. UpdateIndexes has to run before anything
// that reads SkinIndex, and Skinned guards the code that uses it. BGChanged marks the cached
// picture as stale, and Invalidate sets it before it asks for a repaint.
bool InRanges(int C, std::initializer_list<std::pair<int, int>> Ranges)
{
    // Both ends belong to a range, so {19, 19} matches the single code 19.
    for (auto [lo, hi] : Ranges)
        if (C >= lo && C <= hi)
            return true;
    return false;
}

bool Destroying(const TObject* O)
{
    auto* c = dynamic_cast<const TComponent*>(O);
    return c && (c->ComponentState() & csDestroying);
}

} // namespace

bool KindHasNoHotState(int COC)
{
    return InRanges(COC, {{19, 19}, {51, 74}, {110, 110}, {141, 161}});
}

bool KindHasNoGlow(int COC)
{
    return InRanges(COC, {{51, 52},
                          {54, 54},
                          {56, 60},
                          {68, 68},
                          {73, 74},
                          {110, 110},
                          {141, 141},
                          {143, 143},
                          {151, 151},
                          {161, 161},
                          {226, 226},
                          {92, 94}});
}

bool KindIsEditLike(int COC)
{
    return InRanges(COC, {{2, 18}, {41, 41}, {76, 84}, {96, 96}, {131, 140}});
}

// The two range lists are tested before the table and the first match wins. A code found nowhere,
// such as 224, gives an empty string, for which Loaded puts in the owner's class name.
String DefaultSectionOfKind(int C)
{
    if (InRanges(C, {{2, 8},
                     {10, 10},
                     {41, 41},
                     {76, 76},
                     {78, 78},
                     {83, 85},
                     {96, 96},
                     {131, 131},
                     {140, 140},
                     {227, 227}}))
        return L"EDIT";
    if (InRanges(C, {{11, 18}, {81, 82}}))
        return L"COMBOBOX";
    struct TEntry {
        std::initializer_list<int> Codes;
        const wchar_t* Section;
    };
    // Static, so the arrays behind the code lists live as long as the table that points to them.
    static const TEntry table[] = {
        {{19}, L"BAR"},
        {{20}, L"BARTITLE"},
        {{32, 152}, L"CHECKBOX"},
        {{33}, L"RADIOBUTTON"},
        {{51, 59, 68, 73}, L"PANEL"},
        {{52, 58}, L"PANEL_LOW"},
        {{53, 54, 60}, L"TOOLBAR"},
        {{56}, L"DRAGBAR"},
        {{57}, L"TABSHEET"},
        {{74, 226}, L"GROUPBOX"},
        {{75}, L"SPLITTER"},
        {{92, 95}, L"SPEEDBUTTON"},
        {{93, 94}, L"BUTTON"},
        {{98}, L"TOOLBUTTON"},
        {{141, 143}, L"PAGECONTROL"},
        {{151}, L"STATUSBAR"},
        {{161}, L"GAUGE"},
        {{165}, L"TRACKBAR"},
    };
    for (const TEntry& e : table)
        for (int c : e.Codes)
            if (c == C)
                return e.Section;
    return String();
}

// An owner that is no TControl leaves FOwnerControl null and is reached through FOwnerObject
// alone, which is how the routines below tell a form's provider from a control.
TsCommonData::TsCommonData(TObject* AOwner, bool CreateCacheBmp)
    : FOwnerControl(dynamic_cast<TControl*>(AOwner)), FOwnerObject(AOwner)
{
    if (CreateCacheBmp) {
        FCacheBmp = new TBitmap();
        FCacheBmp->SetPixelFormat(pf32bit);
    }
}

// The cache bitmap is owned and deleted here; the owner and the manager are only borrowed, so
// their pointers are just cleared.
TsCommonData::~TsCommonData()
{
    SkinIndex = BorderIndex = Texture = HotTexture = -1;
    FOwnerControl = nullptr;
    FOwnerObject = nullptr;
    FSkinManager = nullptr;
    delete FCacheBmp;
    FCacheBmp = nullptr;
    if (GlowID != -1)
        RemoveGlowEffect(GlowID);
}

TsSkinManager* TsCommonData::SkinManager() const
{
    return FSkinManager ? FSkinManager : DefaultSkinManager;
}

// A control is reached through Perform, which needs no window handle. A provider's form gets a
// window message, so nothing is sent until its handle exists.
void TsCommonData::Notify(uint16_t Command)
{
    if (FOwnerControl) {
        FOwnerControl->Perform(SM_ALPHACMD, MakeSkinWParam(Command), 0);
    } else if (auto* p = dynamic_cast<TsSkinProvider*>(FOwnerObject)) {
        if (p->Form && p->Form->HandleAllocated())
            SendSkinMessage(p->Form->Handle(), MakeSkinWParam(Command), 0);
    }
}

void TsCommonData::SetSkinSection(const String& Value)
{
    if (Value == FSkinSection)
        return;
    // The name is kept in upper case. An empty value replacing a section is stored as UNKNOWN, so
    // Loaded will not choose a default section afterwards.
    FSkinSection = Value.empty() ? String(L"UNKNOWN") : UpperCase(Value);
    TsSkinManager* m = SkinManager();
    if (!m || m->gd.empty())
        SkinIndex = -1;
    else
        UpdateIndexes();
    TControl* c = FOwnerControl;
    // Only a control that is loaded and has a parent is told. The manager travels in LParam
    // because HandleSkinCommand acts on these two commands only when it equals the manager of the
    // receiving data.
    if (c && !(c->ComponentState() & (csLoading | csReading | csDestroying)) && c->Parent()) {
        bool skinned = m && !m->gd.empty() && m->IsValidSkinIndex(SkinIndex);
        c->Perform(SM_ALPHACMD, MakeSkinWParam(skinned ? scRefresh : scSkinRemoved), LPARAM(m));
        if (GlowID != -1)
            RemoveGlowEffect(GlowID);
        GlowID = -1;
    } else if (dynamic_cast<TsSkinProvider*>(FOwnerObject)) {
        // A provider gets no command here; its picture is only marked for rebuilding at the next
        // paint.
        BGChanged = true;
    }
}

void TsCommonData::SetSkinManager(TsSkinManager* Value)
{
    if (Value == FSkinManager)
        return;
    // The default manager is stored as null, so the owner follows DefaultSkinManager when that
    // changes, and ManagerStored is true only for a manager of its own.
    FSkinManager = Value == DefaultSkinManager ? nullptr : Value;
    if (FOwnerControl && (FOwnerControl->ComponentState() & csLoading))
        return;
    if (Value && !Value->gd.empty())
        UpdateIndexes();
    else
        SkinIndex = -1;
    TControl* c = FOwnerControl;
    if (c && c->Parent() && !(c->ComponentState() & csDestroying)) {
        bool skinned = Value && !Value->gd.empty() && Value->IsValidSkinIndex(SkinIndex);
        c->Perform(SM_ALPHACMD, MakeSkinWParam(skinned ? scRefresh : scSkinRemoved), LPARAM(Value));
    }
}

void TsCommonData::SetCustomColor(bool Value)
{
    if (Value == FCustomColor)
        return;
    FCustomColor = Value;
    if (FOwnerControl && !(FOwnerControl->ComponentState() & csLoading))
        ApplySkinColors(this, true);
}

void TsCommonData::SetCustomFont(bool Value)
{
    if (Value == FCustomFont)
        return;
    FCustomFont = Value;
    if (FOwnerControl && !(FOwnerControl->ComponentState() & csLoading))
        ApplySkinColors(this, true);
}

void TsCommonData::SetHUEOffset(int Value)
{
    if (Value == FHUEOffset)
        return;
    FHUEOffset = Value;
    // Loaded finds the indexes again and applies the shifted colours without a repaint; the single
    // repaint comes from Invalidate.
    Loaded();
    Invalidate();
}

void TsCommonData::SetSaturation(int Value)
{
    if (Value == FSaturation)
        return;
    FSaturation = Value;
    Loaded();
    Invalidate();
}

// A true result also promises a living manager and a SkinIndex within its gd array; RepaintIfMoved
// and ApplySkinColors index the array on the strength of it.
bool TsCommonData::Skinned(bool CheckSkinActive) const
{
    TsSkinManager* m = SkinManager();
    if (FSkinSection.empty() || !m || (m->ComponentState() & csDestroying) ||
        !m->IsValidSkinIndex(SkinIndex) || Destroying(FOwnerObject))
        return false;
    return !CheckSkinActive || m->SkinData->Active;
}

void TsCommonData::UpdateIndexes()
{
    auto* owner = dynamic_cast<TComponent*>(FOwnerObject);
    if (owner && (owner->ComponentState() & csDesigning) && OwnerFrameOf(owner)) {
        SkinIndex = Texture = HotTexture = -1;
        return;
    }
    BGChanged = true;
    TsSkinManager* m = SkinManager();
    // An inactive manager counts as none, so the index is -1 while the skin is off.
    SkinIndex = m && m->Active() ? m->GetSkinIndex(FSkinSection) : -1;
    // Reads SkinIndex, so it has to follow the assignment above.
    UpdateBGType(this);
    // Clears every state bit, cssInUpdate included; the simple-background bit is worked out again
    // below.
    CtrlSkinState = 0;
    if (SkinIndex >= 0) {
        BorderIndex = m->gd[size_t(SkinIndex)].BorderIndex;
        Texture = m->GetTextureIndex(SkinIndex, FSkinSection, L"PATTERN");
        HotTexture = m->GetTextureIndex(SkinIndex, FSkinSection, L"HOTPATTERN");
        // Runs after BorderIndex is set, because the border's widths help decide whether the
        // background is simple.
        RecalcSimpleBackground(this, false);
    } else {
        Texture = HotTexture = -1;
    }
}

void TsCommonData::Loaded()
{
    if (!FSkinSection.empty()) {
        UpdateIndexes();
    } else {
        // Code 93 gives BUTTON. SetSkinSection stores the name and finds the indexes itself.
        String s = DefaultSectionOfKind(COC);
        if (s.empty() && FOwnerObject)
            s = FOwnerObject->ClassName();
        SetSkinSection(s);
    }
    TControl* c = FOwnerControl;
    if (Skinned() && c && c->Parent() && !(c->ComponentState() & csLoading)) {
        if (dynamic_cast<TWinControl*>(c))
            NotifyParentForm(c);
        ApplySkinColors(this, false);
    }
}

// Calls nest through FUpdateCount, and each one raises the flags and notifies the owner again.
void TsCommonData::BeginUpdate()
{
    ++FUpdateCount;
    FUpdating = true;
    CtrlSkinState |= cssInUpdate;
    Notify(scBeginUpdate);
}

void TsCommonData::EndUpdate(bool Repaint)
{
    // Every end clears the flags, so a control whose update an inner end closed paints again at once; only
    // the owner's notice and the repaint wait for the outermost end.
    if (FUpdateCount > 0)
        --FUpdateCount;
    FUpdating = false;
    CtrlSkinState &= ~cssInUpdate;
    // After two begins the first end leaves the count at 1 and stops here; the second brings it to
    // 0 and goes on. An end without a begin leaves the count at 0 and goes on too.
    if (FUpdateCount > 0)
        return;
    Notify(scEndUpdate);
    if (Repaint)
        Invalidate();
}

// Tells whether painting has to wait. An owner that paints without its cache depends on its own
// flag alone; a control that uses the cache also waits for its parent, because HandleSkinCommand
// reports a parent with a stale picture as updating.
bool TsCommonData::Updating() const
{
    TsSkinManager* m = SkinManager();
    if (!m || (m->ComponentState() & csDesigning))
        return false;
    if (!UsesCacheBitmap(this))
        return FUpdating;
    if (TControl* c = FOwnerControl) {
        if (c->ComponentState() & csDestroying)
            return FUpdating;
        if (FUpdating)
            return true;
        return c->Parent() ? QueryControlSkinFlag(c->Parent(), scQueryUpdating) : false;
    }
    if (auto* p = dynamic_cast<TsSkinProvider*>(FOwnerObject))
        if (p->Form && p->Form->Parent())
            return QueryControlSkinFlag(p->Form->Parent(), scQueryUpdating);
    return false;
}

void TsCommonData::Invalidate()
{
    if (TControl* c = FOwnerControl) {
        if (c->ComponentState() & (csDestroying | csLoading))
            return;
        // Set before the readiness test, so a control that cannot repaint yet still rebuilds its
        // picture when it is painted later.
        BGChanged = true;
        if (!ControlIsReady(c))
            return;
        // A windowless control has no handle to invalidate and repaints through its parent. For a
        // window the frame is included, since the skinned border lies there, and the painting
        // itself is left to the next paint messages.
        auto* w = dynamic_cast<TWinControl*>(c);
        if (!w)
            c->Repaint();
        else if (w->HandleAllocated())
            RedrawWindow(w->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    } else if (auto* p = dynamic_cast<TsSkinProvider*>(FOwnerObject)) {
        BGChanged = true;
        if (p->Form && p->Form->HandleAllocated())
            RedrawWindow(p->Form->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

// Tells whether the picture depends on the place of the control and must be rebuilt after a move.
// Where this cannot be judged, as without a skin or a control, the answer is yes.
bool TsCommonData::RepaintIfMoved() const
{
    if (UrgentPainting || !Skinned() || !FOwnerControl || !FOwnerControl->Enabled())
        return true;
    TsSkinManager* m = SkinManager();
    // An opaque section looks the same anywhere. A see-through one shows its parent, so it changes
    // with a move only if the parent's own picture varies from place to place.
    if (m->gd[size_t(SkinIndex)].Transparency <= 0)
        return false;
    TWinControl* parent = FOwnerControl->Parent();
    return parent && parent->HandleAllocated() && QueryWindowSkinFlag(parent->Handle(), scQueryPositional);
}

// A simple background can be painted without the bitmap, unless an animation runs or the control
// is focused or hot.
bool UsesCacheBitmap(const TsCommonData* S)
{
    return AnimationInProgress || !(S->CtrlSkinState & cssSimpleBackground) || ControlIsActive(S);
}

bool ControlIsActive(const TsCommonData* S)
{
    TControl* c = S->FOwnerControl;
    if (!c || (c->ComponentState() & (csDestroying | csDesigning)) || !c->Enabled())
        return false;
    if (S->FFocused)
        return true;
    // Asks the system for the focus as well, for when FFocused has not been set. A panel that
    // holds the focus is not active, and the mouse is not considered for it.
    if (auto* w = dynamic_cast<TWinControl*>(c))
        if (w->HandleAllocated() && w->Handle() == GetFocus())
            return !dynamic_cast<TCustomPanel*>(c);
    return S->FMouseAbove && !KindHasNoHotState(S->COC);
}

// Decides whether the background is more than one flat colour. Without a valid section it is not.
bool BackgroundIsComplex(const TsCommonData* S)
{
    TsSkinManager* m = S->SkinManager();
    if (!m || !m->IsValidSkinIndex(S->SkinIndex))
        return false;
    if (m->IsValidImgIndex(S->BorderIndex)) {
        const TsMaskData& b = m->ma[size_t(S->BorderIndex)];
        // Margins of 12 and 12 add up to 24 and make the background complex; 10 and 10 add up to
        // exactly 20 and do not.
        if (b.WL + b.WR > 20 || b.WT + b.WB > 20)
            return true;
    }
    const TsGeneralData& g = m->gd[size_t(S->SkinIndex)];
    // A fully transparent section is as complex as its parent, whose state bits are read by
    // scSkinState with 0. With no parent to ask, it counts as complex.
    if (g.Transparency >= 100) {
        if (!S->FOwnerControl || !S->FOwnerControl->Parent())
            return true;
        LRESULT state = SendSkinCommandToControl(S->FOwnerControl->Parent(), scSkinState, 0);
        return !(state & cssSimpleBackground);
    }
    if (g.Transparency > 0)
        return true;
    return g.ImagePercent != 0 || g.GradientPercent != 0;
}

void RecalcSimpleBackground(TsCommonData* S, bool WithChildren)
{
    S->CtrlSkinState &= ~cssSimpleBackground;
    if (TControl* c = S->FOwnerControl) {
        // Only these container classes can get the flag; any other control is left without it.
        if ((dynamic_cast<TFrame*>(c) || dynamic_cast<TPanel*>(c) || dynamic_cast<TCustomForm*>(c) ||
             dynamic_cast<TPageControl*>(c)) &&
            !BackgroundIsComplex(S))
            S->CtrlSkinState |= cssSimpleBackground;
        // Comes after the owner's own bit is settled, since a fully transparent child reads that
        // bit. The 1 makes each child recalculate and pass the command on to its own children.
        if (auto* w = dynamic_cast<TWinControl*>(c); w && WithChildren)
            for (int i = 0; i < w->ControlCount(); ++i)
                SendSkinCommandToControl(w->Controls(i), scSkinState, 1);
    } else if (auto* p = dynamic_cast<TsSkinProvider*>(S->FOwnerObject)) {
        if (!BackgroundIsComplex(S) && !(p->Form && p->Form->FormStyle() == fsMDIForm))
            S->CtrlSkinState |= cssSimpleBackground;
    }
}

// Packs the background kind into bits: 4 for an image, and the low two bits for the direction mode
// of the first gradient entry, where 0 gives 2, 1 gives 1 and 2 gives 3. An image over a gradient
// of mode 0 thus yields 6.
void UpdateBGType(TsCommonData* S)
{
    S->BGType = 0;
    TsSkinManager* m = S->SkinManager();
    if (!m || !m->IsValidSkinIndex(S->SkinIndex))
        return;
    const TsGeneralData& g = m->gd[size_t(S->SkinIndex)];
    if (g.ImagePercent != 0)
        S->BGType |= 4;
    if (g.GradientPercent != 0 && !g.GradientArray.empty()) {
        switch (g.GradientArray[0].Mode1) {
        case 0:
            S->BGType |= 2;
            break;
        case 1:
            S->BGType |= 1;
            break;
        case 2:
            S->BGType |= 3;
            break;
        default:
            break;
        }
    }
}

// Touches edit-like controls only. A colour or font marked as custom is left as the program set
// it.
void ApplySkinColors(TsCommonData* S, bool Repaint)
{
    if (!S->Skinned() || !KindIsEditLike(S->COC) || !S->FOwnerControl)
        return;
    TsSkinManager* m = S->SkinManager();
    const TsGeneralData& g = m->gd[size_t(S->SkinIndex)];
    // The hue is shifted first and the saturation changed on the result.
    auto tone = [&](TColor C) {
        return ChangeTColorSaturation(ChangeTColorHue(S->HUEOffset(), C), S->Saturation());
    };
    TControl* c = S->FOwnerControl;
    if (!S->CustomColor()) {
        TColor v = tone(g.Color);
        if (c->Color() != v)
            c->SetColor(v);
    }
    if (!S->CustomFont()) {
        TColor v = tone(g.Props[0].FontColor.Color);
        if (c->Font()->Color() != v)
            c->Font()->SetColor(v);
    }
    if (Repaint)
        S->Invalidate();
}

// Makes sure the cache exists, has 32 bits a pixel and matches the size of the control. For a
// provider only the format is ensured, as there is no control to take the size from.
void PrepareCacheBitmap(TsCommonData* S)
{
    if (!S->FCacheBmp) {
        S->FCacheBmp = new TBitmap();
        S->FCacheBmp->SetPixelFormat(pf32bit);
    } else if (S->FCacheBmp->PixelFormat() != pf32bit) {
        S->FCacheBmp->SetPixelFormat(pf32bit);
    }
    if (TControl* c = S->FOwnerControl) {
        int w = std::max(0, c->Width()), h = std::max(0, c->Height());
        if (S->FCacheBmp->Width() != w || S->FCacheBmp->Height() != h)
            S->FCacheBmp->SetSize(w, h);
    }
}

// The widest of the four margins: 3, 20, 3 and 3 give 20. An image with bit 2 of DrawMode set
// counts as having no border.
int MaxBorderWidth(const TsCommonData* S)
{
    TsSkinManager* m = S->SkinManager();
    if (!m || !m->IsValidImgIndex(S->BorderIndex))
        return 0;
    const TsMaskData& b = m->ma[size_t(S->BorderIndex)];
    if (b.DrawMode & 2)
        return 0;
    return std::max({int(b.WL), int(b.WT), int(b.WR), int(b.WB)});
}
