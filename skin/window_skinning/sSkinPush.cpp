// Live skin push from a skin editor: the announcement of the preview window and the provider's handling
// of the editor's requests and of pushed skins.

#include "skin/window_skinning/sSkinPush.h"

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

// Lets one window of the program act as the live preview of a skin editor. SkinPushMessage sorts a
// form's messages: when the form becomes visible it calls NotifySkinEditor, which stores the
// window in PreviewWindow and announces it, and a later WM_COPYDATA goes to ApplyPush, which takes
// a skin only for that window. FormShowAnimates reads PreviewWindow too, to keep the preview from
// fading in.
HWND PreviewWindow = nullptr;
bool CopyDataBusy = false;

void NotifySkinEditor(HWND Wnd)
{
    if (!PreviewRequested || PreviewWindow || !Wnd)
        return;
    if (TCustomForm* main = Application ? Application->MainForm() : nullptr)
        if (!main->HandleAllocated() || main->Handle() != Wnd)
            return;
    // Set before the send: while SendMessageW waits for the editor, this thread can still receive
    // messages sent to it, and ApplyPush accepts a push only for PreviewWindow. With the request
    // cleared as well, no second announcement follows, even when no editor is found.
    PreviewWindow = Wnd;
    PreviewRequested = false;
    for (int i = 0; i < SkinEditorAttempts; ++i) {
        const HWND editor = FindWindowW(nullptr, SkinEditorCaption);
        if (!editor)
            return;
        if (SendMessageW(editor, SkinEditorMessage, seAnnounce, LPARAM(Wnd)) == 1)
            return;
    }
}

namespace {

void ApplyPush(TsSkinProvider* P, TMessage& Message)
{
    // The form's own handler goes first; a non-zero result from it means the data was taken, so no
    // skin is read.
    P->OldWndProc(Message);
    if (Message.Result != 0 || !P->Form->HandleAllocated() || P->Form->Handle() != PreviewWindow ||
        CopyDataBusy)
        return;
    CopyDataBusy = true;
    // The record comes from another process: the engine's reader refuses short data and another tag,
    // and reads each text only within its field.
    if (Message.LParam)
        ApplySkinFromCopyData(Message, P->FCommonData->SkinManager());
    CopyDataBusy = false;
}

} // namespace

bool SkinPushMessage(TsSkinProvider* P, TMessage& Message)
{
    if (!P || !P->Form || !P->OldWndProc || !P->FCommonData)
        return false;
    switch (Message.Msg) {
    case SkinEditorMessage:
        switch (Message.WParam) {
        case sePleaseClose:
            P->Form->Close();
            return true;
        case seAnnounce:
            P->OldWndProc(Message);
            return true;
        case sePresent:
            Message.Result = 1;
            return true;
        default:
            return true;
        }
    case WM_COPYDATA:
        ApplyPush(P, Message);
        // True even when no skin was applied, because ApplyPush has already passed the message to
        // OldWndProc.
        return true;
    case CM_SHOWINGCHANGED:
        if (PreviewRequested && P->Form->Showing() && P->Form->HandleAllocated())
            NotifySkinEditor(P->Form->Handle());
        return false;
    default:
        return false;
    }
}

bool FormShowAnimates(TsSkinProvider* P)
{
    TsSkinManager* m = P && P->FCommonData ? P->FCommonData->SkinManager() : nullptr;
    TCustomForm* f = P ? P->Form : nullptr;
    if (!m || !f || (f->FormStyle() != fsMDIChild && f->Parent()) || !m->AnimEffects()->FormShow.Active)
        return false;
    return !f->HandleAllocated() || f->Handle() != PreviewWindow;
}
