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

protected:
    virtual bool RunDialog(void* OpenFileName);
};
