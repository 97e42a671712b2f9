// sOwnCommands: which skin commands a window procedure may answer, and the senders that mark a command as
// this process's own. Stands on the skin command message of sMessages.h.

#include "skin/engine/sOwnCommands.h"

#include <vector>

#include "skin/engine/sMessages.h"

namespace {

// The skin commands this thread is sending now through the senders, the innermost last.
struct TSentCommand {
    WPARAM WParam;
    LPARAM LParam;
};
thread_local std::vector<TSentCommand> SentCommands;

// A posted message comes from anyone, and a window procedure cannot tell it from this thread's own
// SendMessage: a hook of the thread turns every posted command that carries a pointer into WM_NULL as it
// is taken from the queue, whatever loop takes it (ours, a dialog's, a menu's).
class TPostedCommandFilter {
public:
    TPostedCommandFilter() : FHook(SetWindowsHookExW(WH_GETMESSAGE, Filter, nullptr, GetCurrentThreadId())) {}
    ~TPostedCommandFilter()
    {
        if (FHook)
            UnhookWindowsHookEx(FHook);
    }
    TPostedCommandFilter(const TPostedCommandFilter&) = delete;
    TPostedCommandFilter& operator=(const TPostedCommandFilter&) = delete;
    bool Active() const { return FHook != nullptr; }

private:
    HHOOK FHook;

    static LRESULT CALLBACK Filter(int Code, WPARAM WParam, LPARAM LParam)
    {
        if (Code == HC_ACTION) {
            auto* m = reinterpret_cast<MSG*>(LParam);
            if (m->message == SM_ALPHACMD && SkinCommandCarriesPointer(SkinCommandOf(m->wParam)))
                m->message = WM_NULL;
        }
        return CallNextHookEx(nullptr, Code, WParam, LParam);
    }
};

// Whether this thread's filter already ran when the message now handled was taken from the queue; the
// filter runs from here on.
bool PostedCommandsWereFiltered()
{
    thread_local TPostedCommandFilter filter;
    thread_local bool started = false;
    const bool filtered = started && filter.Active();
    started = true;
    return filtered;
}

} // namespace

void FilterPostedSkinCommands()
{
    PostedCommandsWereFiltered();
}

bool SkinCommandCarriesPointer(uint16_t Command)
{
    switch (Command) {
    case scSetSection:
    case scGetSkinIndex:
    case scGetBackground:
    case scControlAdded:
    case scGetDisabledKind:
    case scSetPrintDC:
    case scGetProvider:
    case scGetManager:
    case scGetApplication:
        return true;
    default:
        // The skin-changing commands carry the sending manager too, but only to be compared with the
        // receiver's own: its address is never followed.
        return false;
    }
}

bool SkinCommandFromThisProcess(WPARAM WParam, LPARAM LParam)
{
    if (!SkinCommandCarriesPointer(SkinCommandOf(WParam)))
        return true;
    // Another process sending the same values while we send them names our own record, which is alive.
    for (const TSentCommand& sent : SentCommands)
        if (sent.WParam == WParam && sent.LParam == LParam)
            return true;
    // Not sent by another thread nor posted: this thread called the procedure through SendMessage. (A send
    // of this thread made while it handles another thread's message looks like that message's sender, and
    // is refused unless it went through the senders.)
    const bool filtered = PostedCommandsWereFiltered();
    return filtered && !InSendMessage();
}

LRESULT SendSkinMessage(HWND Wnd, WPARAM WParam, LPARAM LParam)
{
    SentCommands.push_back({WParam, LParam});
    struct TDone {
        ~TDone() { SentCommands.pop_back(); }
    } done;
    return SendMessageW(Wnd, SM_ALPHACMD, WParam, LParam);
}

LRESULT SendWindowMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return Msg == SM_ALPHACMD ? SendSkinMessage(Wnd, WParam, LParam) : SendMessageW(Wnd, Msg, WParam, LParam);
}
