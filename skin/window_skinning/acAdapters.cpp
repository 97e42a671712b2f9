// The window adapter base (TacMainWnd): attaching in front of a framework control's WindowProc or a plain
// window's procedure, the default skin-command handling, detaching, and the adapters' start-up and
// shut-down. Stands on the skin engine's skin state, messages and manager.

#include "skin/window_skinning/acAdapters.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "framework/Forms.h"
#include "framework/TypInfo.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acTabWnd.h"
#include "skin/window_skinning/sSkinProvider.h"

// Puts an adapter object in front of a window's message handling and takes it out again. AttachWnd
// picks one of two routes: a framework control gets a thunk in its WindowProc, a plain window gets
// one of a fixed set of entry functions. Both routes lead to acWndProc, which answers skin
// commands and passes other messages on through CallPrevWndProc. DetachWnd undoes the attachment
// when the adapter is on top of the chain; otherwise the leftover link or slot goes on forwarding.
// InitAdapters must run before the optional system functions are used, and DoneAdapters comes
// last.
bool AdapterDialogMode = false;
// The pointers stay null until InitAdapters finds the functions, so they are tested before a call.
TacAdapterFunctions AdapterFunctions;

// One installation of an adapter in front of a window. It outlives the adapter when the adapter could not
// step out of the chain (another procedure was installed after it): Adapter is then nullptr and the entry
// only forwards to what it replaced.
struct TacHookLink {
    TacMainWnd* Adapter = nullptr;
    TControl* Control = nullptr; // framework attachment
    TWndMethod Old;              // framework attachment
    // It is -1 for a framework attachment and again once the slot has been released.
    int Slot = -1;               // subclassing: index of the entry point
    HWND Wnd = nullptr;          // subclassing: the window the entry point stands in front of
};

bool MirroredLayout(HWND Wnd)
{
    return Wnd && (GetWindowLongW(Wnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
}

// Turns a rectangle left for right inside an area of the given width when the window's layout is
// mirrored. With Width 200, a rectangle from 10 to 50 becomes one from 150 to 190; top and bottom
// stay.
TRect SeenRect(HWND Wnd, const TRect& R, int Width)
{
    if (!MirroredLayout(Wnd))
        return R;
    return TRect(Width - R.right, R.top, Width - R.left, R.bottom);
}

TRect PlaceInDC(HDC DC, HWND Wnd, const TRect& R, int Width)
{
    // A mirrored DC already flips x by itself, so turning the rectangle here as well would put it
    // back on the wrong side.
    return MirroredDC(DC) ? R : SeenRect(Wnd, R, Width);
}

// Gives the point as the eye sees it, with x counted from the left edge of the client area even in
// a mirrored window.
POINT SeenClientPoint(HWND Wnd, POINT Screen)
{
    if (!MirroredLayout(Wnd)) {
        ScreenToClient(Wnd, &Screen);
        return Screen;
    }
    // ScreenToClient counts x from the right edge in a mirrored window. The client rectangle in
    // screen coordinates avoids that: with its left edge at 100, screen x 130 gives 30.
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    GetWindowInfo(Wnd, &info);
    return POINT{Screen.x - info.rcClient.left, Screen.y - info.rcClient.top};
}

// Reverses the pixels of each row when Columns is set, otherwise swaps the rows top for bottom. It
// works on 32-bit pixels in place, and a second call with the same flag restores the picture.
void Mirror32(TBitmap* Bmp, bool Columns)
{
    GdiFlush(); // what GDI drew into it, before its pixels are moved
    const int w = Bmp->Width(), h = Bmp->Height();
    if (Columns) {
        for (int y = 0; y < h; ++y) {
            auto* row = static_cast<uint32_t*>(Bmp->ScanLine(y));
            std::reverse(row, row + w);
        }
    } else {
        // Stopping at h / 2 swaps each pair once and leaves the middle row of an odd height alone;
        // going on to h would undo the work.
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(static_cast<uint32_t*>(Bmp->ScanLine(y)),
                             static_cast<uint32_t*>(Bmp->ScanLine(y)) + w,
                             static_cast<uint32_t*>(Bmp->ScanLine(h - 1 - y)));
    }
}

TCacheInfo CacheOver(TBitmap* Bmp, int X, int Y)
{
    TCacheInfo ci;
    ci.Bmp = Bmp;
    ci.X = X;
    ci.Y = Y;
    ci.Ready = true;
    return ci;
}

// Lets Write draw as usual and shows the result mirrored. An empty rectangle takes the direct
// route, so no bitmap without area is made.
void WriteShownTurned(TBitmap* Bmp, const TRect& R, UINT Flags, bool Turned,
                      const std::function<void(TBitmap*, const TRect&, UINT)>& Write)
{
    if (!Turned || R.Width() <= 0 || R.Height() <= 0) {
        Write(Bmp, R, Flags);
        return;
    }
    // Written into the rectangle turned, then turned back: the background comes back as it was, the text
    // turned, and its alignment swapped so it ends where the twin's starts.
    const int w = R.Width(), h = R.Height();
    auto turned = NewBitmap32(w, h);
    // The new bitmap's canvas starts with its own font and brush, so what Write relies on is
    // carried over from the target.
    turned->Canvas()->Font()->Assign(Bmp->Canvas()->Font());
    turned->Canvas()->Brush()->SetStyle(Bmp->Canvas()->Brush()->Style());
    BitBlt(turned->Canvas()->Handle(), 0, 0, w, h, Bmp->Canvas()->Handle(), R.left, R.top, SRCCOPY);
    Mirror32(turned.get(), true);
    // DT_LEFT is 0, so flipping the DT_RIGHT bit exchanges the two alignments: 0 becomes DT_RIGHT
    // and DT_RIGHT becomes 0. Centred text needs no exchange.
    if (!(Flags & DT_CENTER))
        Flags ^= DT_RIGHT;
    Write(turned.get(), TRect(0, 0, w, h), Flags);
    Mirror32(turned.get(), true);
    BitBlt(Bmp->Canvas()->Handle(), R.left, R.top, w, h, turned->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// Draws the grip into the bottom right corner of Area, or, when mirrored, its reflection into the
// bottom left. A grip without size draws nothing.
void DrawGripImage(TBitmap* Bmp, const TRect& Area, const TsMaskData& Grip, bool Mirrored)
{
    const int w = MaskFrameWidth(Grip), h = MaskFrameHeight(Grip);
    if (w <= 0 || h <= 0)
        return;
    if (!Mirrored) {
        DrawMaskImage(Bmp, TPoint(Area.right - w, Area.bottom - h), 0, 1, Grip, CacheOver(Bmp));
        return;
    }
    // Drawn into the corner turned left for right, which is then turned back.
    const TRect at(Area.left, Area.bottom - h, Area.left + w, Area.bottom);
    auto corner = NewBitmap32(w, h);
    // The background under the grip is fetched and turned first, so the second turn brings it back
    // unchanged while the grip drawn in between ends up reflected.
    BitBlt(corner->Canvas()->Handle(), 0, 0, w, h, Bmp->Canvas()->Handle(), at.left, at.top, SRCCOPY);
    Mirror32(corner.get(), true);
    DrawMaskImage(corner.get(), TPoint(0, 0), 0, 1, Grip, CacheOver(corner.get()));
    Mirror32(corner.get(), true);
    BitBlt(Bmp->Canvas()->Handle(), at.left, at.top, w, h, corner->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// Clips the area to the bitmap, then turns it at once. FOn reads FR, so FR has to be declared
// before FOn in the class. An area that lies wholly outside switches the object off.
TacTurnedArea::TacTurnedArea(TBitmap* Bmp, const TRect& R, bool On)
    : FBmp(Bmp), FR(std::max<LONG>(R.left, 0), std::max<LONG>(R.top, 0),
                    std::min<LONG>(R.right, Bmp->Width()), std::min<LONG>(R.bottom, Bmp->Height())),
      FOn(On && !FR.IsEmpty())
{
    Turn();
}

// Mirrors the area in place by way of a temporary copy. The operation is its own inverse, so
// calling it twice restores the original orientation.
void TacTurnedArea::Turn()
{
    if (!FOn)
        return;
    TBitmap part(FR.Width(), FR.Height(), pf32bit);
    const HDC dc = FBmp->Canvas()->Handle();
    BitBlt(part.Canvas()->Handle(), 0, 0, FR.Width(), FR.Height(), dc, FR.left, FR.top, SRCCOPY);
    Mirror32(&part, true);
    BitBlt(dc, FR.left, FR.top, FR.Width(), FR.Height(), part.Canvas()->Handle(), 0, 0, SRCCOPY);
    // The copy back must have reached the bitmap before anyone reads or writes its pixels
    // directly.
    GdiFlush();
}

// Switches a mirrored DC to left-to-right layout for the lifetime of this object. For other DCs
// FDC is left untouched, and the destructor takes a null FDC to mean there is nothing to restore.
TacDrawnAsSeen::TacDrawnAsSeen(HDC DC)
{
    if (!MirroredDC(DC))
        return;
    FDC = DC;
    FLayout = GetLayout(DC);
    SetLayout(DC, 0);
}

TacDrawnAsSeen::~TacDrawnAsSeen()
{
    if (FDC)
        SetLayout(FDC, FLayout);
}

namespace {

// Entry points for subclassed windows. The installations on one window need addresses of their own, so
// that a window carrying two adapters (or an adapter under another subclasser) can tell them apart; a fixed
// set of distinct functions avoids generating code at run time. An entry point serves any number of
// windows (it finds its installation by the window), so the set limits only the adapters stacked on one
// window, never how many windows are skinned.
constexpr int EntryCount = 1024;

// With an Adapter set, messages go to it; with Adapter null, the slot only hands them to Old.
struct TEntrySlot {
    TacMainWnd* Adapter = nullptr;
    WNDPROC Old = nullptr;
};
// One map per entry function, keyed by window. References to map elements survive insertions and
// rehashing, which SlotProc relies on while an adapter attaches others.
std::array<std::unordered_map<HWND, TEntrySlot>, EntryCount> Slots;
// Counts pairs of entry and window, not distinct entries: one entry serving three windows counts
// as three.
int SlotsInUse = 0;

LRESULT SlotProc(int N, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// The index is compiled into each instance, so the function's address alone tells which map to
// search.
template <int N> LRESULT CALLBACK SlotEntry(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return SlotProc(N, Wnd, Msg, WParam, LParam);
}

template <int... I> constexpr std::array<WNDPROC, sizeof...(I)> MakeEntries(std::integer_sequence<int, I...>)
{
    return {&SlotEntry<I>...};
}
const std::array<WNDPROC, EntryCount> Entries = MakeEntries(std::make_integer_sequence<int, EntryCount>{});

// Takes the lowest entry that this window does not use yet, since emplace fails when the key
// exists. The first adapter on a window gets 0 and a second one gets 1, while the first on another
// window gets 0 again. The result is -1 when all entries are taken for this window.
int AcquireSlot(TacMainWnd* Adapter, HWND Wnd, WNDPROC Old)
{
    for (int i = 0; i < EntryCount; ++i)
        if (Slots[size_t(i)].emplace(Wnd, TEntrySlot{Adapter, Old}).second) {
            ++SlotsInUse;
            return i;
        }
    return -1;
}

void ReleaseSlot(int N, HWND Wnd)
{
    // A slot of -1 or one already released is ignored, so repeated releases do not disturb the
    // counter.
    if (N >= 0 && Slots[size_t(N)].erase(Wnd))
        --SlotsInUse;
}

WNDPROC CurrentProc(HWND Wnd)
{
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC));
}

// Common body of the entry functions: finds the installation for this window and either runs its
// adapter or forwards to the procedure it replaced.
LRESULT SlotProc(int N, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    // Some skin commands carry pointers in LParam, which mean something only in the process that
    // made them. A command that fails the check is answered with 0 and goes no further.
    if (Msg == SM_ALPHACMD && !SkinCommandFromThisProcess(WParam, LParam))
        return 0;
    const auto found = Slots[size_t(N)].find(Wnd);
    if (found == Slots[size_t(N)].end())
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    // The element stays where it is while the adapter runs, unless the adapter releases it: nothing of it
    // is read after the call.
    TEntrySlot& s = found->second;
    if (s.Adapter) {
        TMessage m{Msg, WParam, LParam, 0};
        s.Adapter->acWndProc(m);
        return m.Result;
    }
    // Copied out first, because ReleaseSlot below erases the element that s refers to.
    const WNDPROC old = s.Old;
    if (!old)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    // A forwarding entry steps out as soon as it is on top again: whatever was installed after it is gone.
    if (CurrentProc(Wnd) == Entries[size_t(N)]) {
        // The window's procedure is put back before the slot is erased, so later messages no
        // longer arrive at this entry.
        SetWindowLongPtrW(Wnd, GWLP_WNDPROC, LONG_PTR(old));
        ReleaseSlot(N, Wnd);
    } else if (Msg == WM_NCDESTROY) {
        // This is the window's last message. Windows can reuse handle values, and a leftover
        // element would then be found for an unrelated window.
        ReleaseSlot(N, Wnd);
    }
    return CallWindowProcW(old, Wnd, Msg, WParam, LParam);
}

// What a framework control's WindowProc holds while an adapter stands in front of it.
struct TacWndThunk {
    std::shared_ptr<TacHookLink> Link;
    // Sends the message to the adapter while there is one. Without one, the thunk removes itself
    // if it is on top and passes the message to the method it replaced; after ControlGone the link
    // is empty and nothing is called.
    void operator()(TMessage& Message) const
    {
        const std::shared_ptr<TacHookLink> l = Link; // this thunk may be replaced below
        if (l->Adapter) {
            l->Adapter->acWndProc(Message);
            return;
        }
        if (l->Control) {
            // Assigning WindowProc destroys the thunk that is running now, so only the local link
            // is used from there on. A different method on top is left in place.
            const TacWndThunk* top = l->Control->WindowProc.target<TacWndThunk>();
            if (top && top->Link == l)
                l->Control->WindowProc = l->Old;
        }
        if (l->Old)
            l->Old(Message);
    }
};

// Compares the link and not just the type, because two adapters on one control both leave a thunk
// of this type.
bool IsOurThunk(const TWndMethod& Method, const std::shared_ptr<TacHookLink>& Link)
{
    const TacWndThunk* t = Method.target<TacWndThunk>();
    return t && t->Link == Link;
}

void ApplyNoTheme(HWND Wnd, const String& Section)
{
    // A blank name matches no theme class, so the window is drawn without visual styles. The
    // DIALOG section keeps its theme.
    if (AdapterFunctions.SetWindowTheme && Section != L"DIALOG")
        AdapterFunctions.SetWindowTheme(Wnd, L" ", L" ");
}

} // namespace

// Hears when the adapted framework control is freed, so the adapter never writes into a dead control.
class TacControlWatch : public TComponent {
public:
    // It has no owner, so the adapter that created it has to delete it.
    explicit TacControlWatch(TacMainWnd* AAdapter) : TComponent(nullptr), Adapter(AAdapter) {}
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        // Removal notices can come for other components too; only the adapted control's own makes
        // the adapter let go.
        if (Operation == opRemove && Adapter && AComponent == Adapter->HostControl())
            Adapter->ControlGone();
    }
    TacMainWnd* Adapter;
};

int AdapterEntriesInUse()
{
    return SlotsInUse;
}

// Builds the adapter and attaches it at once. Virtual calls made during this constructor do not
// reach a derived class, so a subclass that overrides part of the attachment uses the deferring
// constructor and calls Start when it is ready.
TacMainWnd::TacMainWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{})
{
    Start(Repaint);
}

// Prepares the adapter without touching the window's procedure. Given skin data stays the
// caller's; without any, the adapter creates its own and deletes it later. A manager passed in
// takes precedence over the one in the skin data.
TacMainWnd::TacMainWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, TacDeferAttach Defer)
{
    CtrlHandle = AHandle;
    if (Defer.ThemeOff)
        ApplyNoTheme(AHandle, SkinSection);
    SkinManager = ASkinManager;
    if (ASkinData) {
        SkinData = ASkinData;
        if (!SkinManager)
            SkinManager = SkinData->SkinManager();
    } else {
        OwnSkinData = true;
        SkinData = new TsCommonData(nullptr, true);
    }
    // A section already chosen in the skin data wins over the one passed in.
    if (SkinData->SkinSection().empty())
        SkinData->SetSkinSection(SkinSection);
    // Copied once, so later changes of the global setting do not affect this adapter.
    DlgMode = AdapterDialogMode;
}

void TacMainWnd::Start(bool Repaint)
{
    SaveStdParams();
    ParamsChanged = false;
    if (!CtrlHandle) {
        // Marking the adapter as destroyed makes the destructor skip detaching, as nothing was
        // attached.
        Destroyed = true;
        return;
    }
    const int len = GetWindowTextLengthW(CtrlHandle);
    // The buffer needs room for the terminating zero, and the second resize cuts it to what was
    // really copied. For "Open" that is 5 characters, then 4.
    Caption.resize(size_t(len) + 1);
    Caption.resize(size_t(GetWindowTextW(CtrlHandle, Caption.data(), len + 1)));
    Attach(Repaint);
    if (SkinData->FOwnerControl)
        SkinData->FOwnerControl->ControlStyle |= csOpaque;
}

void TacMainWnd::Attach(bool)
{
    AttachWnd(this, CtrlHandle);
}

// Detaches if that has not happened yet, then turns whatever is still in the chain into a mere
// forwarder, so no later message reaches the freed adapter.
TacMainWnd::~TacMainWnd()
{
    if (SkinData && !Destroyed) {
        TacMainWnd* self = this;
        // FreeIt is false because the object is already being deleted. DetachWnd takes a reference
        // to a pointer, hence the local variable.
        DetachWnd(CtrlHandle, false, false, self);
    }
    // Whatever could not step out of the chain only forwards from now on.
    if (FLink) {
        FLink->Adapter = nullptr;
        if (FLink->Slot >= 0) {
            // A window destroyed without passing its last messages through the entry (the framework hands
            // its controls' windows back to their class procedure before destroying them) never calls it
            // again: the entry is free.
            if (!IsWindow(FLink->Wnd)) {
                ReleaseSlot(FLink->Slot, FLink->Wnd);
                FLink->Slot = -1;
            } else if (const auto s = Slots[size_t(FLink->Slot)].find(FLink->Wnd);
                       s != Slots[size_t(FLink->Slot)].end()) {
                // Another procedure may still call this entry, so the slot stays with its Old
                // procedure and SlotProc forwards from now on.
                s->second.Adapter = nullptr;
            }
        }
    }
    // Deleted before the skin data, because a removal notice makes the watch call HostControl,
    // which reads SkinData.
    delete FWatch;
    FWatch = nullptr;
    if (OwnSkinData)
        delete SkinData;
    SkinData = nullptr;
    SkinManager = nullptr;
}

// Decides the route of attachment: a control here means its WindowProc is replaced, null means the
// window is subclassed. The owner control comes first, then the form of a skin provider.
TControl* TacMainWnd::HostControl() const
{
    if (!SkinData)
        return nullptr;
    if (SkinData->FOwnerControl)
        return SkinData->FOwnerControl;
    if (auto* p = dynamic_cast<TsSkinProvider*>(SkinData->FOwnerObject))
        return p->Form;
    return nullptr;
}

// The control is being freed, so its WindowProc is not restored. The link is emptied as well,
// because a thunk may still hold it, and Destroyed keeps the destructor from detaching.
void TacMainWnd::ControlGone()
{
    if (FLink) {
        FLink->Adapter = nullptr;
        FLink->Control = nullptr;
        FLink->Old = nullptr;
    }
    OldWndProc = nullptr;
    Destroyed = true;
}

// Calls the handler that was there before the adapter. LParam is a reference because a framework
// method may change it in the message; the subclassing route leaves it as it was. With no earlier
// handler the result is 0.
LRESULT TacMainWnd::CallPrevWndProc(HWND Handle, UINT Msg, WPARAM WParam, LPARAM& LParam)
{
    if (OldWndProc) {
        TMessage m{Msg, WParam, LParam, 0};
        OldWndProc(m);
        LParam = m.LParam;
        return m.Result;
    }
    if (OldProc)
        return CallWindowProcW(OldProc, Handle, Msg, WParam, LParam);
    return 0;
}

// A framework control keeps its WindowProc across re-creation of its window, so the adapter goes on
// receiving the new window's messages: it moves its handle and property over to the new window.
void TacMainWnd::FollowRecreatedWindow()
{
    auto* w = dynamic_cast<TWinControl*>(FLink ? FLink->Control : nullptr);
    // Between two windows the control has no handle; the old one is kept until a new one exists.
    if (!w || !w->HandleAllocated())
        return;
    HWND h = w->Handle();
    if (h == CtrlHandle)
        return;
    CtrlHandle = h;
    SetPropW(h, AdapterProp, this);
    // The theme setting belongs to the window and not to the control, so it has to be applied
    // again.
    ApplyNoTheme(h, SkinData ? SkinData->SkinSection() : String());
}

// The default handling. The first switch deals with ordinary window messages whether or not a skin
// is active; the part after it answers skin commands and needs an active manager.
void TacMainWnd::acWndProc(TMessage& Message)
{
    auto passOn = [&] {
        Message.Result = CallPrevWndProc(CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
    };
    // Done first, because everything below uses CtrlHandle.
    if (OldWndProc)
        FollowRecreatedWindow();

    switch (Message.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY: {
        if (SkinData && SkinData->GlowID >= 0) {
            RemoveGlowEffect(SkinData->GlowID);
            SkinData->GlowID = -1;
        }
        if (OldProc || OldWndProc) {
            // The earlier handler sees the message while the adapter is still attached; detaching
            // follows only if it answers 0.
            passOn();
            if (Message.Result == 0) {
                TacMainWnd* self = this;
                try {
                    DetachWnd(CtrlHandle, false, false, self);
                } catch (...) {
                    // The window is going whatever the adapter's clean-up thinks of it.
                }
                // After WM_NCDESTROY no message can come: an entry that another subclasser still holds
                // will never be called again, so it is released here rather than kept forever.
                if (Message.Msg == WM_NCDESTROY && !Destroyed && FLink && FLink->Slot >= 0) {
                    ReleaseSlot(FLink->Slot, FLink->Wnd);
                    FLink->Slot = -1;
                    NewWndProcInstance = nullptr;
                    OldProc = nullptr;
                    Destroyed = true;
                }
            }
        } else {
            Message.Result = SendWindowMessage(CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
        }
        return;
    }
    case WM_UPDATEUISTATE:
        return;
    case WM_SIZE:
        // The cached picture no longer fits the new size; the flag makes PaintWindowCache build it
        // again.
        if (SkinData)
            SkinData->BGChanged = true;
        break;
    case WM_SETTEXT: {
        // The new text has to be stored by the earlier handler before it can be read back.
        passOn();
        const int len = GetWindowTextLengthW(CtrlHandle);
        Caption.assign(size_t(len) + 1, L'\0');
        Caption.resize(size_t(GetWindowTextW(CtrlHandle, Caption.data(), len + 1)));
        return;
    }
    case WM_CONTEXTMENU: {
        TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
        // The menu is hooked before the message goes on, because handling it further is what opens
        // the menu.
        if (SkinData && SkinData->FOwnerControl && SkinData->FOwnerControl->PopupMenu() && m &&
            m->SkinableMenus())
            m->SkinableMenus()->HookPopupMenu(SkinData->FOwnerControl->PopupMenu(), m->Active());
        break;
    }
    case WM_MOUSEMOVE:
        if (DefaultSkinManager && !(DefaultSkinManager->ComponentState() & csDesigning) &&
            IsWindowEnabled(CtrlHandle) && DefaultSkinManager->ActiveControl() != CtrlHandle)
            DefaultSkinManager->SetActiveControl(CtrlHandle);
        break;
    case WM_PRINT:
        // WParam of WM_PRINT is the target DC, and passing it with WM_PAINT lets the ordinary
        // paint handler draw into it.
        Message.Result = SendMessageW(CtrlHandle, WM_PAINT, Message.WParam, Message.LParam);
        return;
    default:
        break;
    }

    TsSkinManager* manager = SkinData ? SkinData->SkinManager() : nullptr;
    // Without an active manager there is no skin to answer for, so the message takes its normal
    // way.
    if (!SkinData || !manager || !manager->Active()) {
        passOn();
        return;
    }
    if (Message.Msg != SM_ALPHACMD) {
        passOn();
        return;
    }
    // Some commands name the manager they come from in LParam; one from a different manager must
    // not change this adapter's state. For other commands LParam means something else and this
    // value is not used.
    const bool forThisManager = Message.LParam == LPARAM(manager);
    switch (SkinCommandOf(Message.WParam)) {
    case scSkinChanged:
        if (forThisManager) {
            // The section's indexes belong to the previous skin and are looked up again before the
            // children hear of the change.
            SkinData->UpdateIndexes();
            SkinData->BGChanged = true;
            PassToChildren(SkinData->FOwnerControl, CtrlHandle, Message);
            Message.Result = 0;
        }
        passOn();
        return;
    case scSkinRemoved:
        if (forThisManager)
            RestoreStdParams();
        passOn();
        return;
    case scRefresh:
        if (!forThisManager) {
            passOn();
            return;
        }
        SkinData->UpdateIndexes();
        SkinData->BGChanged = true;
        // The indexes, the flag and the end of the update come before the paint message, so that
        // it draws with the current state.
        SkinData->SetUpdating(false);
        if (IsWindowVisible(CtrlHandle))
            SendMessageW(CtrlHandle, WM_PAINT, 0, 0);
        return;
    case scParentUpdated:
        if (!SkinData->Updating()) {
            passOn();
            return;
        }
        SkinData->SetUpdating(false);
        SkinData->SetUpdating(SkinData->Updating());
        if (!SkinData->Updating())
            RedrawWindow(CtrlHandle, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        return;
    case scIsHandled:
        Message.Result = 1;
        return;
    case scQueryUpdating:
        Message.Result = SkinData->Updating() ? 1 : 0;
        return;
    case scSetSection:
        if (Message.LParam)
            SkinData->SetSkinSection(reinterpret_cast<TacSectionInfo*>(Message.LParam)->Name);
        passOn();
        return;
    case scSetPrintDC:
        if (Message.LParam)
            SkinData->CtrlSkinState |= cssPrinting;
        else
            SkinData->CtrlSkinState &= uint16_t(~cssPrinting);
        SkinData->PrintDC = reinterpret_cast<HDC>(Message.LParam);
        passOn();
        return;
    case scGetApplication:
        Message.Result = LRESULT(Application);
        return;
    case scQueryPositional:
        if (SkinData->FOwnerControl)
            HandleSkinCommand(Message, SkinData);
        else
            passOn();
        return;
    case scGetColor:
        // Cleared so that a value other than 0 afterwards shows that the earlier handler gave a
        // colour. Black is 0 and therefore counts as no answer.
        Message.Result = 0;
        passOn();
        if (Message.Result == 0)
            Message.Result = LRESULT(GetControlColor(SkinData, 0, CtrlHandle));
        return;
    case scUpdateScrolls:
        // The cache is brought up to date before the message goes on, so later handlers find the
        // current picture.
        PaintWindowCache(SkinData, CtrlHandle, false);
        passOn();
        return;
    case scGetBackground:
        // Children of this window take their background from it.
        if (Message.LParam)
            GetControlBackground(SkinData, reinterpret_cast<TacBackgroundInfo*>(Message.LParam), 0,
                                 CtrlHandle);
        return;
    default:
        passOn();
        return;
    }
}

// Installs the adapter, through the control's WindowProc if HostControl finds one and by
// subclassing otherwise. The window property makes it findable through AdapterOfWindow.
void AttachWnd(TacMainWnd* Adapter, HWND Handle)
{
    Adapter->DontRepaint = false;
    Adapter->CtrlHandle = Handle;
    SetPropW(Handle, AdapterProp, Adapter);
    Adapter->FLink = std::make_shared<TacHookLink>();
    Adapter->FLink->Adapter = Adapter;
    TControl* host = Adapter->HostControl();
    if (!host) {
        Adapter->OldProc = CurrentProc(Handle);
        // The slot is filled before the procedure is replaced, because messages can reach the new
        // procedure at once and need to find their adapter there.
        const int n = AcquireSlot(Adapter, Handle, Adapter->OldProc);
        if (n < 0) {
            // Out of entry points: the window stays as it is rather than half adopted.
            RemovePropW(Handle, AdapterProp);
            Adapter->OldProc = nullptr;
            Adapter->Destroyed = true;
            return;
        }
        Adapter->FLink->Slot = n;
        Adapter->FLink->Wnd = Handle;
        Adapter->NewWndProcInstance = Entries[size_t(n)];
        SetWindowLongPtrW(Handle, GWLP_WNDPROC, LONG_PTR(Adapter->NewWndProcInstance));
    } else {
        Adapter->FLink->Control = host;
        // The link keeps its own copy of the old method, because it can outlive the adapter and
        // must still be able to forward.
        Adapter->FLink->Old = host->WindowProc;
        Adapter->OldWndProc = host->WindowProc;
        host->WindowProc = TacWndThunk{Adapter->FLink};
        if (!Adapter->FWatch)
            Adapter->FWatch = new TacControlWatch(Adapter);
        // From here on the watch is told when the control is freed.
        host->FreeNotification(Adapter->FWatch);
    }
}

// Takes the adapter out of the chain, restores the window's saved parameters and theme, and
// repaints the frame. A second call after a successful one skips all that and only honours FreeIt,
// which also sets the caller's pointer to null.
void DetachWnd(HWND Handle, bool FreeIt, bool FullRepaint, TacMainWnd*& Adapter)
{
    if (!Adapter)
        return;
    if (!Adapter->Destroyed) {
        bool detached = false;
        const std::shared_ptr<TacHookLink>& link = Adapter->FLink;
        if (Adapter->OldWndProc) {
            TControl* host = link ? link->Control : nullptr;
            // Someone else's method in front of ours stays: ours forwards until it is on top again.
            if (host && IsOurThunk(host->WindowProc, link)) {
                host->WindowProc = Adapter->OldWndProc;
                link->Control = nullptr;
            }
            // The thunk checks this pointer, so clearing it suffices even where the thunk has to
            // stay, and this route always counts as detached.
            if (link)
                link->Adapter = nullptr;
            Adapter->OldWndProc = nullptr;
            detached = true;
        } else if (Adapter->NewWndProcInstance) {
            // If another procedure is on top, it still holds this entry's address, and writing the
            // old procedure back would cut it out. The adapter then stays in service and Destroyed
            // remains false.
            if (CurrentProc(Adapter->CtrlHandle) == Adapter->NewWndProcInstance) {
                SetWindowLongPtrW(Handle, GWLP_WNDPROC, LONG_PTR(Adapter->OldProc));
                Adapter->OldProc = nullptr;
                if (link) {
                    ReleaseSlot(link->Slot, link->Wnd);
                    link->Slot = -1;
                }
                Adapter->NewWndProcInstance = nullptr;
                detached = true;
            }
        }
        // Another adapter may have put its own pointer here since; that one is left in place.
        if (GetPropW(Handle, AdapterProp) == Adapter)
            RemovePropW(Handle, AdapterProp);
        Adapter->RestoreStdParams();
        if (AdapterFunctions.SetWindowTheme && IsWindow(Handle))
            AdapterFunctions.SetWindowTheme(Handle, nullptr, nullptr);
        if (IsWindowVisible(Handle))
            RepaintFrame(Handle, FullRepaint);
        Adapter->Destroyed = detached;
    }
    if (FreeIt) {
        delete Adapter;
        Adapter = nullptr;
    }
}

TacMainWnd* AdapterOfWindow(HWND Handle)
{
    return static_cast<TacMainWnd*>(GetPropW(Handle, AdapterProp));
}

// The full way makes Windows compute the frame again as well as draw it, which is needed when its
// size may change. The other way only repaints; 1 in WParam stands for the whole frame.
void RepaintFrame(HWND Handle, bool Full)
{
    if (Full)
        SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    else
        SendMessageW(Handle, WM_NCPAINT, 1, 0);
}

void NotifyTopControlAdded(HWND Handle)
{
    HWND top = Handle;
    // GetParent also returns the owner of a popup window, so the climb can go beyond the window's
    // own top level.
    for (HWND p = GetParent(top); p; p = GetParent(top))
        top = p;
    if (top)
        SendSkinMessage(top, MakeSkinWParam(scControlAdded), 0);
}

// A windowed control passes the message to its controls, and with no control at all the child
// windows are used. A control without a window has no children to tell.
void PassToChildren(TControl* Control, HWND Handle, TMessage& Message)
{
    if (auto* w = dynamic_cast<TWinControl*>(Control))
        BroadcastToControls(w, Message);
    else if (!Control)
        BroadcastToChildWindows(Handle, Message);
}

// Tells whether the skin gives this section a second look, by more than one border image or more
// than one state. Both indexes are checked before they are used.
bool HasHotState(const TsCommonData* SkinData)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    if (!m || SkinData->SkinIndex < 0 || SkinData->BorderIndex < 0 ||
        !m->IsValidSkinIndex(SkinData->SkinIndex) || !m->IsValidImgIndex(SkinData->BorderIndex))
        return false;
    return m->ma[size_t(SkinData->BorderIndex)].ImageCount > 1 ||
           m->gd[size_t(SkinData->SkinIndex)].States > 1;
}

// A control that does not publish the property is left as it is, without an error.
void SetIntegerProperty(TControl* Control, const String& Name, int Value)
{
    if (Control && IsPublishedProp(Control, Name))
        SetOrdProp(Control, Name, Value);
}

// A missing property gives 0, which cannot be told apart from black. System colours are resolved
// to real ones.
TColor GetColorProperty(TControl* Control, const String& Name)
{
    if (!Control || !IsPublishedProp(Control, Name))
        return 0;
    return ColorToRGB(TColor(GetOrdProp(Control, Name)));
}

// Reads the sizes in screen coordinates and the position relative to the parent's client area as
// seen. Without a parent, ParentRect is all zero and WndPos stays in screen coordinates.
void ReadWindowGeometry(HWND Handle, HWND& ParentWnd, TRect& WndRect, TRect& ParentRect, SIZE& WndSize,
                        POINT& WndPos)
{
    RECT r{};
    GetWindowRect(Handle, &r);
    WndRect = TRect(r.left, r.top, r.right, r.bottom);
    ParentWnd = GetParent(Handle);
    RECT pr{};
    if (ParentWnd)
        GetWindowRect(ParentWnd, &pr);
    ParentRect = TRect(pr.left, pr.top, pr.right, pr.bottom);
    WndSize.cx = r.right - r.left > 0 ? r.right - r.left : 0;
    WndSize.cy = r.bottom - r.top > 0 ? r.bottom - r.top : 0;
    WndPos = {r.left, r.top};
    if (ParentWnd)
        WndPos = SeenClientPoint(ParentWnd, WndPos);
}

// Redraws the cached picture of the window if it is marked as out of date. Callers can use it
// freely, as it returns at once while BGChanged is false.
void PaintWindowCache(TsCommonData* SkinData, HWND Handle, bool PlainFrame)
{
    if (!SkinData || !SkinData->BGChanged || !Handle)
        return;
    RECT r{};
    GetWindowRect(Handle, &r);
    const TCacheInfo behind = GetWindowParentCacheInfo(Handle);
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    const int w = std::max<int>(r.right - r.left, 0), h = std::max<int>(r.bottom - r.top, 0);
    if (cache->Width() != w || cache->Height() != h)
        cache->SetSize(w, h);
    const TColor border = DefaultSkinManager && DefaultSkinManager->SkinData
                              ? DefaultSkinManager->SkinData->BorderColor
                              : TColor(TransparentKeyColor);
    // The plain frame needs a border colour from the skin; the key colour means there is none, and
    // the skinned way is taken.
    if (PlainFrame && border != TransparentKeyColor) {
        FillRect32(cache, TRect(0, 0, w, h), ColorToRGB(clWindow));
        FillBorder32(cache, TRect(0, 0, w, h), 1, 1, 1, 1, ColorToRGB(border));
    } else {
        HWND parent = GetParent(Handle);
        // Returning here leaves BGChanged set, so the next call tries again.
        if (!parent)
            return;
        const POINT p = SeenClientPoint(parent, POINT{r.left, r.top});
        TsSkinManager* m = SkinData->SkinManager();
        if (m && m->IsValidSkinIndex(SkinData->SkinIndex)) {
            const bool hot = (SkinData->FFocused || SkinData->FMouseAbove) && HasHotState(SkinData);
            PaintControlFromSkin(SkinData, behind, cache, TPoint(p.x, p.y), TRect(0, 0, w, h), hot ? 1 : 0,
                                 !PlainFrame);
        }
    }
    if (TControl* c = SkinData->FOwnerControl; c && !c->Enabled()) {
        // The window may overwrite this default of 1 through the pointer sent with the command.
        int kind = 1;
        SendSkinCommand(Handle, scGetDisabledKind, LPARAM(&kind));
        ApplyDisabledLook(cache, uint8_t(kind), c->Parent(), GetParentCacheInfo(SkinData),
                          TPoint(c->Left(), c->Top()));
    }
    SkinData->BGChanged = false;
}

// Replaces key-coloured corner pixels of the border image with what lies behind the window, so
// that rounded corners seem transparent. It writes into the finished cache, which therefore has to
// be painted first.
void FillBorderCorners(TsCommonData* SkinData, int State, TacMainWnd* Adapter)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    if (!m || !Adapter || Adapter->DlgMode || !m->IsValidImgIndex(SkinData->BorderIndex) ||
        !SkinData->FCacheBmp || Adapter->WndSize.cx <= 1 || Adapter->WndSize.cy <= 1)
        return;
    // A parent with no picture of its own (a tab sheet, whose background is its tab control's, before that
    // has one) answers with the key colour: the corners then take what the nearest ancestor that has a
    // picture or a colour shows at the window's place.
    TCacheInfo behind = GetWindowParentCacheInfo(Adapter->CtrlHandle);
    POINT at = Adapter->WndPos;
    for (HWND up = Adapter->ParentWnd;
         up && (GetWindowLongW(up, GWL_STYLE) & WS_CHILD) && !(behind.Ready && behind.Bmp) &&
         behind.FillColor == TransparentKeyColor;
         up = GetParent(up)) {
        behind = GetWindowParentCacheInfo(up);
        at = SeenClientPoint(GetParent(up), POINT{Adapter->WndRect.left, Adapter->WndRect.top});
    }
    // A copy, since it is adjusted below and the manager's own entry must not change.
    TsMaskData mask = m->ma[size_t(SkinData->BorderIndex)];
    TBitmap* src = mask.Bmp ? mask.Bmp : m->MasterBitmap.get();
    if (mask.ImageCount == 0 && mask.Bmp) {
        mask.MaskType = 1;
        mask.ImageCount = 3;
        mask.R = TRect(0, 0, mask.Bmp->Width(), mask.Bmp->Height());
    }
    const int fw = MaskFrameWidth(mask), fh = MaskFrameHeight(mask);
    if (fw <= 0 || fh <= 0 || !src || src->PixelFormat() != pf32bit)
        return;
    TBitmap* cache = SkinData->FCacheBmp;
    if (cache->PixelFormat() != pf32bit)
        return;
    const bool fromBitmap = behind.Ready && behind.Bmp && behind.Bmp->PixelFormat() == pf32bit;
    // A TColor holds red in its lowest byte and a pixel holds blue there. Pure red 0x0000FF
    // becomes 0xFFFF0000, with alpha set to opaque.
    const uint32_t fill = SwapRedBlue(uint32_t(ColorToRGB(behind.FillColor))) | 0xFF000000u;
    // Neither a picture nor a colour was found behind the window, so the corners stay as they are.
    if (!fromBitmap && behind.FillColor == TransparentKeyColor)
        return;
    // The offset from cache to background coordinates: with behind.X at 5 and at.x at 20, cache
    // column 3 is taken from background column 28.
    const int bx = behind.X + at.x, by = behind.Y + at.y;
    // A state beyond the last image falls back to it: with 2 images, state 2 becomes 1.
    State = std::min(State, std::max<int>(mask.ImageCount - 1, 0));
    // The images stand side by side: starting at 10 with a frame width of 20, state 1 begins at
    // 30.
    const int x0 = mask.R.left + fw * State;
    const int cx = Adapter->WndSize.cx, cy = Adapter->WndSize.cy;
    const int top = mask.R.top, bottom = mask.R.top + fh;
    // Walks one corner of the border image and changes the cache only where the image has the key
    // colour. Positions outside the image, the cache or the background are skipped, so corners
    // larger than a small window do no harm.
    auto scan = [&](int SrcX, int SrcY, int W, int H, int DstX, int DstY) {
        for (int y = 0; y < H; ++y) {
            const int sy = SrcY + y, dy = DstY + y;
            if (sy < 0 || sy >= src->Height() || dy < 0 || dy >= cache->Height())
                continue;
            const auto* srow = static_cast<const uint32_t*>(src->ScanLine(sy));
            auto* drow = static_cast<uint32_t*>(cache->ScanLine(dy));
            for (int x = 0; x < W; ++x) {
                const int sx = SrcX + x, dx = DstX + x;
                if (sx < 0 || sx >= src->Width() || dx < 0 || dx >= cache->Width())
                    continue;
                const uint32_t px = srow[sx];
                // For mask type 0 magenta counts whatever its alpha. For the others alpha must be
                // 0, so opaque magenta stays as part of the picture.
                const bool key = mask.MaskType == 0 ? (px & 0xFFFFFFu) == 0xFF00FFu : px == 0x00FF00FFu;
                if (!key)
                    continue;
                if (fromBitmap) {
                    const int gx = bx + dx, gy = by + dy;
                    if (gx < 0 || gy < 0 || gx >= behind.Bmp->Width() || gy >= behind.Bmp->Height())
                        continue;
                    drow[dx] = static_cast<const uint32_t*>(behind.Bmp->ScanLine(gy))[gx];
                } else {
                    drow[dx] = fill;
                }
            }
        }
    };
    // The right and bottom corners are measured back from the far edges of both frame and window,
    // since the window is usually larger than the image.
    scan(x0, top, mask.WL, mask.WT, 0, 0);
    scan(x0, bottom - mask.WB, mask.WL, mask.WB, 0, cy - mask.WB);
    scan(x0 + fw - mask.WR, bottom - mask.WB, mask.WR, mask.WB, cx - mask.WR, cy - mask.WB);
    scan(x0 + fw - mask.WR, top, mask.WR, mask.WT, cx - mask.WR, 0);
}

// Loads the optional system functions once; further calls return until DoneAdapters has reset the
// structure. A missing library or function leaves its pointer null and does not stop the start-up.
void InitAdapters(const wchar_t* User32Name, const wchar_t* ComCtl32Name)
{
    if (AdapterFunctions.Started)
        return;
    AdapterFunctions.Started = true;
    AdapterFunctions.User32 = LoadLibraryW(User32Name);
    if (AdapterFunctions.User32)
        AdapterFunctions.GetScrollBarInfo = reinterpret_cast<TGetScrollBarInfoFn>(
            reinterpret_cast<void*>(GetProcAddress(AdapterFunctions.User32, "GetScrollBarInfo")));
    AdapterFunctions.ComCtl32 = LoadLibraryW(ComCtl32Name);
    if (AdapterFunctions.ComCtl32) {
        AdapterFunctions.UninitializeFlatSB = reinterpret_cast<TFlatSBVoidFn>(
            reinterpret_cast<void*>(GetProcAddress(AdapterFunctions.ComCtl32, "UninitializeFlatSB")));
        AdapterFunctions.InitializeFlatSB = reinterpret_cast<TFlatSBFn>(
            reinterpret_cast<void*>(GetProcAddress(AdapterFunctions.ComCtl32, "InitializeFlatSB")));
    }
    AdapterFunctions.UxTheme = LoadLibraryW(L"uxtheme.dll");
    if (AdapterFunctions.UxTheme)
        AdapterFunctions.SetWindowTheme = reinterpret_cast<TSetWindowThemeFn>(
            reinterpret_cast<void*>(GetProcAddress(AdapterFunctions.UxTheme, "SetWindowTheme")));
}

// The glow effects and page adapters go first, while the loaded functions can still be called. The
// libraries are freed after that.
void DoneAdapters()
{
    FreeAllGlowEffects(false);
    FreePageAdapters();
    for (HMODULE m : {AdapterFunctions.User32, AdapterFunctions.ComCtl32, AdapterFunctions.UxTheme})
        if (m)
            FreeLibrary(m);
    // No pointer into an unloaded library remains, and Started is reset with the rest, so
    // InitAdapters can run again.
    AdapterFunctions = TacAdapterFunctions{};
    // The list goes; the dialog providers it names belong to the dialog hook.
    HookedDialogList.clear();
    HookedDialogList.shrink_to_fit();
}
