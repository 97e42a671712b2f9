// The message box shown through MessageBoxIndirectW and the open dialog with its zip setting. The position
// of a box is handed to the dialog hook through DialogPosX and DialogPosY while the box is open.

#include "skin/window_skinning/sDialogs.h"

#include "skin/window_skinning/acDials.h"

// Turns a dialog type and a button set into the style bits and caption of a system message box and
// shows it. MessageBoxDlg goes through MessageBoxPos, which asks the helpers for icon, buttons and
// caption, fills one parameter block and waits until the box is closed. The wanted position
// travels in the shared DialogPosX and DialogPosY, so it has to be set before the box opens and
// reset after it.
UINT MessageBoxIconStyle(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return MB_ICONWARNING;
    case mtError:
        return MB_ICONERROR;
    case mtInformation:
        return MB_ICONINFORMATION;
    case mtConfirmation:
        return MB_ICONQUESTION;
    default:
        return 0;
    }
}

String MessageBoxDefaultCaption(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning:
        return L"Warning";
    case mtError:
        return L"Error";
    case mtInformation:
        return L"Information";
    case mtConfirmation:
        return L"Confirm";
    default:
        return String();
    }
}

UINT MessageBoxButtonStyle(TMsgDlgButtons Buttons)
{
    UINT style = MB_OK;
    // The first test that matches wins, because the system offers only fixed button sets: mbYes,
    // mbNo and mbCancel give MB_YESNOCANCEL, while mbOK together with mbYes gives a plain MB_OK.
    if (Buttons & mbOK)
        style = (Buttons & mbCancel) ? MB_OKCANCEL : MB_OK;
    else if (Buttons & (mbAbort | mbIgnore))
        style = MB_ABORTRETRYIGNORE;
    else if (Buttons & (mbYes | mbNo))
        style = (Buttons & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
    else if (Buttons & mbRetry)
        style = MB_RETRYCANCEL;
    if (Buttons & mbHelp)
        style |= MB_HELP;
    return style;
}

void CALLBACK MessageBoxHelpCallback(LPHELPINFO)
{
    // The application has no help system to hand a context to.
}

int MessageBoxPos(const String& Caption, const String& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                  int HelpCtx, int X, int Y)
{
    // Held in a local because p.lpszCaption points into it until the box closes.
    const String caption = Caption.empty() ? MessageBoxDefaultCaption(DlgType) : Caption;
    MSGBOXPARAMSW p{};
    p.cbSize = sizeof p;
    p.hwndOwner = Application ? Application->Handle() : nullptr;
    p.lpszText = Text.c_str();
    p.lpszCaption = caption.c_str();
    p.dwStyle = MessageBoxIconStyle(DlgType) | MessageBoxButtonStyle(Buttons);
    p.dwContextHelpId = DWORD_PTR(HelpCtx);
    p.lpfnMsgBoxCallback = MessageBoxHelpCallback;
    DialogPosX = X;
    DialogPosY = Y;
    if (Application)
        Application->ModalStarted();
    const int result = MessageBoxIndirectW(&p);
    if (Application)
        Application->ModalFinished();
    // -1 stands for no wanted position; without the reset a later box could be moved to this one's
    // place.
    DialogPosX = -1;
    DialogPosY = -1;
    return result;
}

int MessageBoxDlg(const String& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx)
{
    return MessageBoxPos(String(), Text, DlgType, Buttons, HelpCtx, -1, -1);
}

TsOpenDialog::TsOpenDialog(TComponent* AOwner) : TOpenDialog(AOwner), FZipShowing(zsAsFolder) {}
