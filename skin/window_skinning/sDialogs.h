#pragma once
// The skinned dialogs unit: a standard message box of the application window (its position applied by the
// dialog hook when it skins the box) and the open dialog that carries how zip files are shown.

#include <windows.h>

#include "framework/Dialogs.h"

// The message box's style bits for a dialog type (icon) and a button set.
UINT MessageBoxIconStyle(TMsgDlgType DlgType);
UINT MessageBoxButtonStyle(TMsgDlgButtons Buttons);
String MessageBoxDefaultCaption(TMsgDlgType DlgType);

// The box with the type's default caption at the system's position; the pressed button's identifier.
int MessageBoxDlg(const String& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
// An empty Caption takes the type's default one; X or Y other than -1 moves the box to (X, Y).
int MessageBoxPos(const String& Caption, const String& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                  int HelpCtx, int X, int Y);
void CALLBACK MessageBoxHelpCallback(LPHELPINFO HelpInfo);

enum TsZipShowing { zsAsFolder, zsAsFile };

class TsOpenDialog : public TOpenDialog {
public:
    explicit TsOpenDialog(TComponent* AOwner);
    TsZipShowing ZipShowing() const { return FZipShowing; }
    void SetZipShowing(TsZipShowing Value) { FZipShowing = Value; }

private:
    TsZipShowing FZipShowing = zsAsFolder;
};
