#pragma once
// The file-open dialog and the modal message dialog.

#include <functional>

#include "framework/Forms.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// A form with the type's icon, the message and one button per flag (in the order of TMsgDlgBtn); the
// caller may adjust it before ShowModal. Enter takes the first button, Escape the Cancel/No button.
TForm* CreateMessageDialog(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
// Shows the message modally and returns the modal result of the pressed button (mrYes, mrNo, mrAll...).
int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);

enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofAllowMultiSelect = 1u << 9,
    ofPathMustExist = 1u << 11,
    ofFileMustExist = 1u << 12,
    ofEnableSizing = 1u << 23,
};
using TOpenOptions = unsigned;

// The explorer-style file-open dialog. While it runs, the component hooks it: the system gives the hook a
// child window of the dialog (Handle), whose messages pass through WndProc, and the idle messages the
// dialog sends its owner reach WndProc as well.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);
    // Runs the system dialog; true when the user chose a file (FileName holds it).
    virtual bool Execute(HWND ParentWnd = nullptr);
    String FileName;
    // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
    String Filter;
    int FilterIndex = 1;
    String InitialDir;
    String DefaultExt;
    String Title;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    std::vector<String> Files;

    // The hook window while the dialog is open (the dialog itself is its parent), else nullptr.
    HWND Handle() const { return FHandle; }
    // Fired once the dialog and its controls exist.
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;
    // Fired when the user picks another file type.
    TNotifyEvent OnTypeChange;

protected:
    virtual bool RunDialog(void* OpenFileName);
    virtual void DoShow();
    virtual void DoClose();
    virtual void DoTypeChange();
    // Messages of the hook window, and WM_ENTERIDLE of the dialog; Message.Result is the hook's answer
    // (non-zero: handled).
    virtual void WndProc(TMessage& Message);

    HWND FHandle = nullptr;

private:
    friend struct TOpenDialogHook;
};
