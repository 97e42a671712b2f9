// sMessages: sending, querying and broadcasting the skin command message over controls and windows.

#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"

#include <vector>

#include "framework/Forms.h"
#include "framework/MessageGate.h"

// Carries skin commands, one message with the command packed into WParam, to controls and windows.
// A control without a window of its own gets it through Perform, a windowed one usually through
// its handle. On this rest the flag and colour queries, the notices up to the outermost form or
// down to direct children, and the broadcasts of a caller's message. InitSkinMessages installs the
// message gate during static initialization; while AnimationInProgress is set,
// NotifyChildrenParentUpdated sends nothing.
bool AnimationInProgress = false;

namespace {

bool Destroying(TControl* Control)
{
    return (Control->ComponentState() & csDestroying) != 0;
}

struct TAutoInit {
    TAutoInit() { InitSkinMessages(); }
} AutoInit;

bool SkinMessageGate(HWND, UINT, WPARAM WParam, LPARAM LParam)
{
    return SkinCommandFromThisProcess(WParam, LParam);
}

} // namespace

void InitSkinMessages()
{
    RegisterWindowMessageW(L"SM_ALPHACMD");
    SetWindowMessageGate(SM_ALPHACMD, SkinMessageGate);
    FilterPostedSkinCommands();
}

LRESULT SendSkinCommand(HWND Wnd, uint16_t Command, LPARAM LParam)
{
    return SendSkinMessage(Wnd, MakeSkinWParam(Command), LParam);
}

LRESULT SendSkinCommandToControl(TControl* Control, uint16_t Command, LPARAM LParam)
{
    if (!Control)
        return 0;
    auto* win = dynamic_cast<TWinControl*>(Control);
    if (!win)
        return Control->Perform(SM_ALPHACMD, MakeSkinWParam(Command), LParam);
    // The 0 makes a flag query on such a control read as false.
    if (Destroying(win) || !win->HandleAllocated())
        return 0;
    return SendSkinMessage(win->Handle(), MakeSkinWParam(Command), LParam);
}

bool QueryControlSkinFlag(TControl* Control, uint16_t Command)
{
    // Only the low byte counts: 0x100 is false, 0x101 true. QueryWindowSkinFlag instead accepts
    // nothing but exactly 1.
    return uint8_t(SendSkinCommandToControl(Control, Command, 0)) != 0;
}

bool QueryWindowSkinFlag(HWND Wnd, uint16_t Command)
{
    return SendSkinMessage(Wnd, MakeSkinWParam(Command), 0) == 1;
}

TColor AskControlColor(TControl* Control)
{
    if (!Control)
        return 0xFF00FF;
    TColor c;
    // A windowed control without a handle yields false here and so falls back to its own Color.
    if (QueryControlSkinFlag(Control, scIsHandled))
        c = TColor(Control->Perform(SM_ALPHACMD, MakeSkinWParam(scGetColor), 0xFF00FF));
    else
        c = Control->Color();
    return ColorToRGB(c);
}

TColor AskWindowColor(HWND Wnd)
{
    if (!Wnd)
        return 0xFF00FF;
    return ColorToRGB(TColor(SendSkinMessage(Wnd, MakeSkinWParam(scGetColor), 0xFF00FF)));
}

void NotifyParentForm(TControl* Control)
{
    if (!Control || (Control->ComponentState() & (csDesigning | csLoading)))
        return;
    // The outermost form up the parent chain: forms docked into other forms pass the news up.
    TCustomForm* form = nullptr;
    // The walk goes on past the first form: for a button on form A docked in form B, only B is
    // told. It starts at Control itself, hence the test below that keeps a form from announcing
    // itself.
    for (TControl* c = Control; c; c = c->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(c))
            form = f;
    if (form && form != Control && form->HandleAllocated())
        SendSkinMessage(form->Handle(), MakeSkinWParam(scControlAdded), LPARAM(Control));
}

void NotifyChildrenParentUpdated(TWinControl* Control)
{
    if (!Control || AnimationInProgress)
        return;
    for (int i = 0; i < Control->ControlCount(); ++i) {
        TControl* child = Control->Controls(i);
        if (Destroying(child))
            continue;
        auto* win = dynamic_cast<TWinControl*>(child);
        if (!win)
            continue; // graphic controls are painted with their parent
        if (win->HandleAllocated() && win->Showing())
            SendSkinMessage(win->Handle(), MakeSkinWParam(scParentUpdated), 0);
    }
}

void NotifyChildWindowsParentUpdated(HWND Wnd)
{
    // This visits direct children only, not the windows inside them.
    for (HWND child = GetWindow(Wnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD)
            SendSkinMessage(child, MakeSkinWParam(scParentUpdated), 0);
}

void BroadcastToControls(TWinControl* Parent, TMessage& Message)
{
    if (!Parent)
        return;
    // Walked with an explicit stack: the depth of a control tree is the program's, but a recursion per
    // level would still be the only unbounded stack use of the broadcast.
    std::vector<std::pair<TWinControl*, int>> stack{{Parent, 0}};
    while (!stack.empty()) {
        auto& [parent, index] = stack.back();
        if (index >= parent->ControlCount()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before anything is pushed, because emplace_back may reallocate the
        // stack and leave parent and index dangling.
        TControl* child = parent->Controls(index++);
        if (Destroying(child)) {
            stack.pop_back(); // the walk of this parent stops at the first child being destroyed
            continue;
        }
        auto* win = dynamic_cast<TWinControl*>(child);
        if (!win || !win->HandleAllocated()) {
            child->Perform(Message.Msg, Message.WParam, Message.LParam);
        } else if (QueryWindowSkinFlag(win->Handle(), scIsHandled)) {
            SendWindowMessage(win->Handle(), Message.Msg, Message.WParam, Message.LParam);
        } else {
            // This window gets nothing itself; its children are walked next, before its remaining
            // siblings. The walk does not descend below a handled window or one without a handle.
            stack.emplace_back(win, 0);
        }
    }
}

namespace {
struct TChildBroadcast {
    HWND Parent;
    TMessage* Message;
};

BOOL CALLBACK SendToDirectChild(HWND Wnd, LPARAM Data)
{
    auto* b = reinterpret_cast<TChildBroadcast*>(Data);
    // EnumChildWindows also delivers grandchildren and deeper windows, which this test passes
    // over; returning TRUE keeps the enumeration going.
    if (GetParent(Wnd) == b->Parent)
        SendWindowMessage(Wnd, b->Message->Msg, b->Message->WParam, b->Message->LParam);
    return TRUE;
}
} // namespace

void BroadcastToChildWindows(HWND Wnd, TMessage& Message)
{
    TChildBroadcast b{Wnd, &Message};
    // The enumeration finishes before the call returns, so the address of the local b stays valid
    // throughout.
    EnumChildWindows(Wnd, SendToDirectChild, LPARAM(&b));
}
