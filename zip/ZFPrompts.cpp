/*
 * Puts a confirmation question or a password request to the user, through an installed callback if
 * there is one and otherwise through a modal window. The setters fill two process-wide slots, and
 * the prompt functions test the matching slot on each call. The slots have no lock, so install
 * callbacks before other threads start asking. The password window is a dialog template assembled
 * in memory; its procedure hands the typed text back through a state struct on the caller's stack.
 */
#include "zip/ZFPrompts.h"

#include <vector>

#include <windows.h>

#include "framework/Dialogs.h"
#include "framework/Thread.h"

namespace {

// A function-local static is built on first use, so a callback can be installed even during static
// initialisation elsewhere. It starts empty, which selects the built-in prompt.
TZFMessagePrompt& MessagePromptSlot()
{
    static TZFMessagePrompt Slot;
    return Slot;
}

TZFPasswordPrompt& PasswordPromptSlot()
{
    static TZFPasswordPrompt Slot;
    return Slot;
}

bool OnMainThread()
{
    return GetCurrentThreadId() == MainThreadID;
}

// --- the password dialog, built in memory in dialog units -------------------------------------------------

constexpr int IdPasswordEdit = 100;
constexpr int PasswordMaxLength = 255;

class TDialogTemplate {
public:
    // Pads relative to the start of the buffer: 70 bytes grow to 72 for N = 4, while 72 stay as
    // they are.
    void Align(size_t N)
    {
        while (FBytes.size() % N)
            FBytes.push_back(0);
    }
    template <typename T> void Put(T V)
    {
        const uint8_t* P = reinterpret_cast<const uint8_t*>(&V);
        FBytes.insert(FBytes.end(), P, P + sizeof(T));
    }
    // Writes UTF-16 units and a closing zero; an empty string becomes that single zero word.
    void PutText(const String& S)
    {
        for (wchar_t C : S)
            Put<WORD>(C);
        Put<WORD>(0);
    }
    // Appends one control. Windows expects each item record on a DWORD boundary, hence the
    // alignment first. The 0xFFFF word says that a class atom follows instead of a class name, and
    // the last zero word means no creation data.
    void Item(DWORD Style, short X, short Y, short Cx, short Cy, WORD Id, WORD ClassAtom, const String& Text)
    {
        Align(4);
        Put<DWORD>(Style | WS_CHILD | WS_VISIBLE);
        Put<DWORD>(0);
        Put<short>(X), Put<short>(Y), Put<short>(Cx), Put<short>(Cy);
        Put<WORD>(Id);
        Put<WORD>(0xFFFF), Put<WORD>(ClassAtom);
        PutText(Text);
        Put<WORD>(0);
    }
    const uint8_t* Data() const { return FBytes.data(); }

private:
    std::vector<uint8_t> FBytes;
};

struct TPasswordDialogState {
    String Value;
};

INT_PTR CALLBACK PasswordDialogProc(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg) {
    case WM_INITDIALOG: {
        // LParam carries the state pointer only in this message, so it is kept in the window for
        // WM_COMMAND.
        SetWindowLongPtrW(Dlg, DWLP_USER, LParam);
        HWND Edit = GetDlgItem(Dlg, IdPasswordEdit);
        SendMessageW(Edit, EM_LIMITTEXT, PasswordMaxLength, 0);
        SendMessageW(Edit, EM_SETPASSWORDCHAR, L'*', 0);
        // Selects the prefilled value, so typing replaces it.
        SendMessageW(Edit, EM_SETSEL, 0, -1);
        // Centre on the screen.
        RECT R;
        GetWindowRect(Dlg, &R);
        int W = R.right - R.left, H = R.bottom - R.top;
        SetWindowPos(Dlg, nullptr, (GetSystemMetrics(SM_CXSCREEN) - W) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - H) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SetFocus(Edit);
        // FALSE keeps the dialog manager from moving the focus set just above.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(WParam) == IDOK || LOWORD(WParam) == IDCANCEL) {
            if (LOWORD(WParam) == IDOK) {
                auto* State = reinterpret_cast<TPasswordDialogState*>(GetWindowLongPtrW(Dlg, DWLP_USER));
                // One element more than the edit limit, for the terminating zero.
                wchar_t Buffer[PasswordMaxLength + 1] = {};
                GetDlgItemTextW(Dlg, IdPasswordEdit, Buffer, PasswordMaxLength + 1);
                State->Value = Buffer;
            }
            // The button id becomes the return value of DialogBoxIndirectParamW. After Cancel the
            // state is left unwritten.
            EndDialog(Dlg, LOWORD(WParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

void SetZFMessagePrompt(TZFMessagePrompt Prompt)
{
    MessagePromptSlot() = std::move(Prompt);
}
void SetZFPasswordPrompt(TZFPasswordPrompt Prompt)
{
    PasswordPromptSlot() = std::move(Prompt);
}

TZFModalResult ZFMessagePrompt(const String& Text, TZFMsgDlgButtons Buttons)
{
    if (MessagePromptSlot())
        return MessagePromptSlot()(Text, Buttons);
    return ZFDefaultMessagePrompt(Text, Buttons);
}

bool ZFPasswordPrompt(const String& Title, const String& Prompt, String& Value)
{
    if (PasswordPromptSlot())
        return PasswordPromptSlot()(Title, Prompt, Value);
    return ZFDefaultPasswordPrompt(Title, Prompt, Value);
}

TZFModalResult ZFDefaultMessagePrompt(const String& Text, TZFMsgDlgButtons Buttons)
{
    // Yes with Abort gives zrAbort here; Yes with No gives zrCancel, although Cancel was not among
    // the buttons.
    if (!OnMainThread())
        return (Buttons & zbCancel) || !(Buttons & zbAbort) ? zrCancel : zrAbort;
    // The framework's message dialog has a button for every answer, the "to all" ones included.
    static constexpr std::pair<TZFMsgDlgBtn, TMsgDlgBtn> ButtonMap[] = {
        {zbYes, mbYes},       {zbNo, mbNo},           {zbOK, mbOK},
        {zbCancel, mbCancel}, {zbAbort, mbAbort},     {zbRetry, mbRetry},
        {zbIgnore, mbIgnore}, {zbNoToAll, mbNoToAll}, {zbYesToAll, mbYesToAll},
    };
    TMsgDlgButtons Shown = 0;
    for (auto [Ours, Theirs] : ButtonMap)
        if (Buttons & Ours)
            Shown |= Theirs;
    switch (MessageDlg(Text, mtConfirmation, Shown)) {
    case mrOk:
        return zrOk;
    case mrYes:
        return zrYes;
    case mrNo:
        return zrNo;
    case mrAbort:
        return zrAbort;
    case mrRetry:
        return zrRetry;
    case mrIgnore:
        return zrIgnore;
    case mrNoToAll:
        return zrNoToAll;
    case mrYesToAll:
        return zrYesToAll;
    // Any other result, mrCancel included, follows the same rule as the off-thread answer.
    default:
        return (Buttons & zbCancel) || !(Buttons & zbAbort) ? zrCancel : zrAbort;
    }
}

bool ZFDefaultPasswordPrompt(const String& Title, const String& Prompt, String& Value)
{
    if (!OnMainThread())
        return false;
    TDialogTemplate T;
    T.Put<DWORD>(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    T.Put<DWORD>(0);
    // The item count; it must equal the number of Item calls below.
    T.Put<WORD>(4);
    T.Put<short>(0), T.Put<short>(0), T.Put<short>(180), T.Put<short>(63);
    // No menu, and the standard dialog class.
    T.Put<WORD>(0), T.Put<WORD>(0);
    T.PutText(Title);
    // Point size and face name are present only because the style has DS_SETFONT.
    T.Put<WORD>(8);
    T.PutText(L"MS Shell Dlg");
    T.Item(SS_LEFT, 8, 8, 164, 10, 0xFFFF, 0x0082, Prompt);
    T.Item(ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 8, 19, 164, 12, IdPasswordEdit, 0x0081,
           Value);
    T.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 38, 41, 50, 14, IDOK, 0x0080, L"OK");
    T.Item(BS_PUSHBUTTON | WS_TABSTOP, 92, 41, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    TPasswordDialogState State;
    INT_PTR Result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(T.Data()),
                                GetActiveWindow(), PasswordDialogProc, LPARAM(&State));
    // A dialog that could not be created also ends here, and Value keeps its old content.
    if (Result != IDOK)
        return false;
    Value = State.Value;
    return true;
}
