#pragma once
// The file-open dialog with extras: a resizable dialog where the system's own cannot be resized (with a
// size grip, a minimum size and its controls laid out again), a size and place of the caller's choosing,
// the details view and the file list's focus when it opens, replacement captions for the Open button and
// the file-type label, a share-violation event, an error event, and opening a folder from code.

#include <windows.h>

#include <functional>

#include "framework/Dialogs.h"

enum TJvOpenDialogAC { acEdit, acListView };
enum TJvOpenDialogAS { asSmallIcon, asReport };

using TDialogErrorEvent = TFrameworkEvent<void(TObject* Sender, unsigned long ErrorCode)>;

// Identifiers of the explorer dialog's standard controls.
namespace OpenDialogControls {
constexpr int DefaultButton = IDOK;
constexpr int CancelButton = IDCANCEL;
constexpr int HelpButton = 1038;
constexpr int ReadOnlyBox = 1040;
constexpr int FileTypeLabel = 1089;
constexpr int FileNameLabel = 1090;
constexpr int FileList2 = 1120;
constexpr int FileList1 = 1121;
constexpr int FileTypeCombo = 1136;
constexpr int FolderCombo = 1137;
constexpr int FileNameEdit = 1152;
// The file name field of the dialogs since Windows 2000, which have no FileNameEdit.
constexpr int FileNameCombo = 1148;
} // namespace OpenDialogControls

// The shell view's command that switches its list to the details view.
constexpr WPARAM ShellViewReportCommand = 0x702C;

class TJvOpenDialog : public TOpenDialog {
public:
    explicit TJvOpenDialog(TComponent* AOwner);
    ~TJvOpenDialog() override;

    TJvOpenDialogAC ActiveControl = acEdit;
    TJvOpenDialogAS ActiveStyle = asSmallIcon;
    bool AutoSize = false; // kept for the forms that set it; nothing depends on it
    // Used with UseUserSize; raised to at least the dialog's own size when it opens.
    int Height = 0;
    int Width = 0;
    bool UseUserSize = false;
    // Fired when the dialog ends without a file: 0 when the user cancelled, else the dialog's error code.
    TDialogErrorEvent OnError;
    // Decides whether a file that is in use is taken (true, the default) or refused without the system's
    // warning (false).
    TCloseQueryEvent OnShareViolation;

    const String& DefBtnCaption() const { return FDefBtnCaption; }
    void SetDefBtnCaption(const String& Value);
    const String& FilterLabelCaption() const { return FFilterLabelCaption; }
    void SetFilterLabelCaption(const String& Value);

    // Opens Folder in the running dialog; does nothing while no dialog is open.
    void SelectFolder(const String& Folder);

protected:
    // Runs the system dialog (the record's module set, a library some systems need for the details view
    // loaded) and reports a dialog that ends without a file.
    bool RunDialog(void* OpenFileName) override;
    void WndProc(TMessage& Message) override;
    void DoShow() override;
    void DoTypeChange() override;
    // The dialog window's procedure while the component makes it resizable.
    virtual void DialogWindowHook(TMessage& Message);
    virtual void ReportError(unsigned long ErrorCode);
    virtual bool AcceptShareViolation();
    virtual void ParentResized();
    virtual void RelayoutControls();
    void WMNCDestroy(TMessage& Message);

    void ApplyCaptions();
    void ApplyActiveSettings();
    void PlaceDialog();
    String SizeMenuCaption() const;
    void PaintSizeGrip();

    HWND ParentWnd() const { return FParentWnd; }
    bool MakeResizeable() const { return FMakeResizeable; }
    SIZE InitialSize() const { return FInitialSize; }

private:
    static LRESULT CALLBACK ParentWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    void HookParent();
    void UnhookParent();

    bool FActiveSettingDone = false;
    String FDefBtnCaption;
    String FFilterLabelCaption;
    SIZE FInitialSize{};
    bool FMakeResizeable = false;
    RECT FOriginalRect{};
    WNDPROC FOldParentWndInstance = nullptr;
    HWND FHookedParent = nullptr;
    HWND FParentWnd = nullptr;
};

// Releases what the dialogs loaded for the program's lifetime; called at the library's end.
void FinishOpenDialogEx();
