/*
 * Builds message boxes out of the framework's own controls and wraps the system's file dialog as a
 * component. A message box is laid out from a button table, shown modally and answered with the
 * modal result. Execute fills an OPENFILENAMEW from the component's properties and runs the dialog
 * with two message sources attached: a hook inside the dialog and a subclass on its owner window.
 * Both pass messages to TOpenDialog::WndProc, which raises the events, and the properties take the
 * user's choice only on success.
 */
#include "framework/Dialogs.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"

namespace {

struct TButtonSpec {
    TMsgDlgBtn Flag;
    const wchar_t* Caption;
    TModalResult Result;
};

// The order here is the order on screen, and the first entry asked for becomes the default button:
// Yes, No and Cancel appear in that order with Yes as default.
const TButtonSpec ButtonSpecs[] = {
    {mbYes, L"&Yes", mrYes},
    {mbNo, L"&No", mrNo},
    {mbOK, L"OK", mrOk},
    {mbCancel, L"Cancel", mrCancel},
    {mbAbort, L"&Abort", mrAbort},
    {mbRetry, L"&Retry", mrRetry},
    {mbIgnore, L"&Ignore", mrIgnore},
    {mbAll, L"&All", mrAll},
    {mbNoToAll, L"N&o to All", mrNoToAll},
    {mbYesToAll, L"Yes to &All", mrYesToAll},
    {mbHelp, L"&Help", mrNone},
    {mbClose, L"&Close", mrClose},
};

// A null result, as for mtCustom, makes CreateMessageDialog leave out the icon and start the text
// at the left margin.
LPCWSTR IconOf(TMsgDlgType Type)
{
    switch (Type) {
    case mtWarning:
        return IDI_WARNING;
    case mtError:
        return IDI_ERROR;
    case mtInformation:
        return IDI_INFORMATION;
    case mtConfirmation:
        return IDI_QUESTION;
    default:
        return nullptr;
    }
}

const wchar_t* CaptionOf(TMsgDlgType Type)
{
    switch (Type) {
    case mtWarning:
        return L"Warning";
    case mtError:
        return L"Error";
    case mtInformation:
        return L"Information";
    case mtConfirmation:
        return L"Confirm";
    default:
        return L"";
    }
}

// Shows a system icon on the dialog.
class TIconBox : public TGraphicControl {
public:
    TIconBox(TComponent* AOwner, LPCWSTR Icon) : TGraphicControl(AOwner), FIcon(LoadIconW(nullptr, Icon)) {}

protected:
    // The 32 by 32 size matches the bounds CreateMessageDialog gives the box; change both
    // together.
    void Paint() override { DrawIconEx(Canvas()->Handle(), 0, 0, FIcon, 32, 32, 0, nullptr, DI_NORMAL); }

private:
    HICON FIcon; // shared system icon: never destroyed
};

} // namespace

// Returns the form without showing it. The controls are created with the form as their owner and
// are placed in pixels from the top down.
TForm* CreateMessageDialog(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    if (Buttons == 0)
        Buttons = mbOK;
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(DlgType == mtCustom ? Application->Title() : String(CaptionOf(DlgType)));
    int left = 12;
    if (LPCWSTR icon = IconOf(DlgType)) {
        auto* box = new TIconBox(form, icon);
        box->SetParent(form);
        box->SetBounds(12, 12, 32, 32);
        left = 56;
    }
    auto* text = new TLabel(form);
    text->SetParent(form);
    text->SetWordWrap(true);
    text->SetBounds(left, 14, 320, 16);
    text->SetCaption(Msg);
    // Has to run before the height is read below, since the buttons are placed under the text.
    text->AdjustBounds();
    // 44 is the lower edge of the icon (12 + 32), so a short text does not pull the buttons up
    // beside it. A text 16 high ends at 30, and the buttons start at 58.
    int top = std::max(text->Top() + text->Height(), 44) + 14;
    int count = 0;
    for (const auto& kind : ButtonSpecs)
        if (Buttons & kind.Flag)
            ++count;
    // Each button takes 75 pixels plus a gap of 6, and the row has no gap after its last one. With
    // an icon, three buttons leave the width at 388 and start at x = 75; five need 417 and start
    // at 9.
    int width = std::max(left + 320 + 12, count * 81 + 12);
    int x = (width - (count * 81 - 6)) / 2;
    bool first = true;
    for (const auto& kind : ButtonSpecs) {
        if (!(Buttons & kind.Flag))
            continue;
        auto* button = new TButton(form);
        button->SetParent(form);
        button->SetBounds(x, top, 75, 25);
        button->SetCaption(kind.Caption);
        button->ModalResult = kind.Result;
        button->SetDefault(first);
        // Cancel takes this role when present, otherwise No does; with neither, no button is
        // marked.
        button->Cancel = kind.Flag == mbCancel || (kind.Flag == mbNo && !(Buttons & mbCancel));
        if (first)
            form->SetActiveControl(button);
        first = false;
        x += 81;
    }
    form->SetClientSize(width, top + 25 + 12);
    return form;
}

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int)
{
    // The pointer deletes the form once ShowModal has returned its result, and also if it throws.
    std::unique_ptr<TForm> form(CreateMessageDialog(Msg, DlgType, Buttons));
    return form->ShowModal();
}

// ---------------------------------------------------------------------------------------------------------

// Connects the system's hook and the owner's idle messages to the component.
struct TOpenDialogHook {
    static constexpr const wchar_t* Property = L"ZvOpenDialog";
    // Windows identifies a subclass by procedure and id together, so TOwnerWatch must remove it
    // with the same pair it installed.
    static constexpr UINT_PTR OwnerSubclassId = 0x5A4F4431;

    static UINT_PTR CALLBACK HookProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
    {
        TOpenDialog* dialog = nullptr;
        if (Msg == WM_INITDIALOG) {
            // Only WM_INITDIALOG brings the OPENFILENAMEW, whose lCustData Execute set to the
            // component. The window property keeps the pointer for the messages that follow.
            dialog = reinterpret_cast<TOpenDialog*>(reinterpret_cast<OPENFILENAMEW*>(LParam)->lCustData);
            SetPropW(Wnd, Property, dialog);
            dialog->FHandle = Wnd;
        } else {
            dialog = static_cast<TOpenDialog*>(GetPropW(Wnd, Property));
        }
        // Messages that arrive before WM_INITDIALOG find no property yet; 0 leaves them to the
        // system's default handling.
        if (!dialog)
            return 0;
        TMessage message{Msg, WParam, LParam, 0};
        dialog->WndProc(message);
        // This is the last message a window gets, so the link is cut only after WndProc has seen
        // it. The cleared FHandle also stops OwnerProc from forwarding.
        if (Msg == WM_NCDESTROY) {
            RemovePropW(Wnd, Property);
            dialog->FHandle = nullptr;
        }
        return UINT_PTR(message.Result);
    }

    // The dialog's modal loop tells its owner, not the hook, when it goes idle.
    static LRESULT CALLBACK OwnerProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR,
                                      DWORD_PTR Data)
    {
        auto* dialog = reinterpret_cast<TOpenDialog*>(Data);
        // In an Explorer-style dialog the hook's window is a child of the real dialog, so the idle
        // dialog is compared with the parent of FHandle. Idle messages of other dialogs go on down
        // the subclass chain.
        if (Msg == WM_ENTERIDLE && WParam == MSGF_DIALOGBOX && dialog->FHandle &&
            HWND(LParam) == GetParent(dialog->FHandle)) {
            TMessage message{Msg, WParam, LParam, 0};
            dialog->WndProc(message);
            return message.Result;
        }
        return DefSubclassProc(Wnd, Msg, WParam, LParam);
    }
};

namespace {

// Watches the owner's messages for as long as the dialog runs.
class TOwnerWatch {
public:
    TOwnerWatch(HWND Owner, TOpenDialog* Dialog) : FOwner(Owner)
    {
        // If the subclass cannot be installed, the owner is forgotten so that the destructor
        // removes nothing. The dialog still runs, but without idle messages.
        if (FOwner && !SetWindowSubclass(FOwner, TOpenDialogHook::OwnerProc, TOpenDialogHook::OwnerSubclassId,
                                         DWORD_PTR(Dialog)))
            FOwner = nullptr;
    }
    ~TOwnerWatch()
    {
        if (FOwner)
            RemoveWindowSubclass(FOwner, TOpenDialogHook::OwnerProc, TOpenDialogHook::OwnerSubclassId);
    }
    TOwnerWatch(const TOwnerWatch&) = delete;
    TOwnerWatch& operator=(const TOwnerWatch&) = delete;

private:
    HWND FOwner;
};

} // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::RunDialog(void* Ofn)
{
    return GetOpenFileNameW(static_cast<OPENFILENAMEW*>(Ofn)) != FALSE;
}

// The system's dialog calls these from its own code, which no exception may cross: the entry hands one to
// the application.
void TOpenDialog::DoShow()
{
    THandlerEntry::Fire({this}, OnShow, this);
}

void TOpenDialog::DoClose()
{
    THandlerEntry::Fire({this}, OnClose, this);
}

void TOpenDialog::DoTypeChange()
{
    THandlerEntry::Fire({this}, OnTypeChange, this);
}

void TOpenDialog::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_INITDIALOG:
        Message.Result = TRUE;
        break;
    case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR*>(Message.LParam)->code) {
        case CDN_INITDONE:
            DoShow();
            break;
        case CDN_TYPECHANGE:
            DoTypeChange();
            break;
        }
        break;
    // WM_DESTROY comes before WM_NCDESTROY, so FHandle is still set when OnClose runs.
    case WM_DESTROY:
        DoClose();
        break;
    }
}

bool TOpenDialog::Execute(HWND ParentWnd)
{
    // The filter's '|' separators become the NULs the system wants, with a double NUL at the end.
    String filter = Filter;
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    filter.append(2, L'\0');
    std::vector<wchar_t> buffer(32768, L'\0');
    // Copies at most one character less than the buffer holds, so a terminating NUL remains even
    // after a very long name.
    std::copy_n(FileName.begin(), std::min(FileName.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    // The owner is the window passed in, else the main form if it already has a handle, else the
    // application's window.
    if (!ParentWnd && Application->MainForm() && Application->MainForm()->HandleAllocated())
        ParentWnd = Application->MainForm()->Handle();
    if (!ParentWnd)
        ParentWnd = Application->Handle();
    ofn.hwndOwner = ParentWnd;
    ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = DWORD(FilterIndex);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(buffer.size());
    ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    // The hook and the Explorer style are set whatever Options says, since the events depend on
    // them. The mask lets only the low 24 bits of Options through.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | (Options & 0xFFFFFF); // the option bits are the OFN_ flags
    ofn.lpfnHook = TOpenDialogHook::HookProc;
    ofn.lCustData = LPARAM(this);
    bool ok;
    {
        // The block limits the watch to the run of the dialog: the subclass is gone before the
        // results are read.
        TOwnerWatch watch(ParentWnd, this);
        Application->ModalStarted();
        ok = RunDialog(&ofn);
        Application->ModalFinished();
    }
    // Without a choice the method leaves FileName, Files and FilterIndex as they were.
    if (!ok)
        return false;
    Files.clear();
    String first(buffer.data());
    // With several names the buffer holds the folder, a NUL, each name with its NUL, and one more
    // NUL. A single choice is a full path with a NUL right after its terminator, which leads to
    // the other branch even when multiple selection is allowed.
    if ((Options & ofAllowMultiSelect) && buffer[first.size() + 1] != L'\0') {
        // A folder followed by the names chosen in it.
        for (const wchar_t* p = buffer.data() + first.size() + 1; *p; p += wcslen(p) + 1)
            Files.push_back(IncludeTrailingPathDelimiter(first) + p);
    } else {
        Files.push_back(first);
    }
    FileName = Files.front();
    FilterIndex = int(ofn.nFilterIndex);
    return true;
}
