// The program block: waits for the shell, keeps one instance per service number, refuses to start unless
// the service started it, then creates the five forms, ties the dialog host to its callers (the request poll,
// the settings page's rule lists, the update check) and runs the message loop.

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>

#include "firewall_ui/MainForm.h"
#include "firewall_ui/uFrmDialogs.h"
#include "firewall_ui/uFrmNetwork.h"
#include "firewall_ui/uFrmSettings.h"
#include "framework/DateTime.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "popup_menus/AdvMenus.h"
#include "service_link/FilterMode.h"
#include "service_link/FirewallUnit.h"
#include "service_link/StartUp.h"
#include "service_link/TrafficMonitor.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "service_link/uThreadUpdate.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acShellCtrls.h"
#include "util/UtilStartup.h"

namespace {

TFrmStart* FrmStart = nullptr;

String Argument(int Index)
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    String value = args && Index < count ? args[Index] : L"";
    LocalFree(args);
    return value;
}

} // namespace

namespace {
// The splash hands the start-up language to the settings page through this.
struct : TFrmSettingsLink {
    void CBLangChange(TObject* Sender) override
    {
        if (frmSettings)
            frmSettings->CBLangChange(Sender);
    }
} SettingsLink;
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    WaitForShell();
    String mutexName = InstanceMutexName(Argument(2));
    if (IsAlreadyRunning(mutexName))
        return 0;
    if (Argument(1) != ServiceStartArg) {
        MessageBoxW(nullptr, LangStartServiceMsg[0], ApplicationTitle, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // The libraries start before any form exists and end after the last one is gone, in reverse order.
    struct TWindowAdapters {
        TWindowAdapters() { InitAdapters(); }
        ~TWindowAdapters() { DoneAdapters(); }
    } windowAdapters;
    struct TShellLayer {
        TShellLayer() { InitShellCtrls(); }
        ~TShellLayer() { DoneShellCtrls(); }
    } shellLayer;
    struct TUtilityLibrary {
        TUtilityLibrary() { InitUtilityLibrary(); }
        ~TUtilityLibrary() { FinishUtilityLibrary(); }
    } utilityLibrary;
    TMenuAnimationSwitch menuAnimationOff;
    Application->Initialize();
    Application->SetTitle(ApplicationTitle);
    Application->CreateForm(MainFrm);
    Application->CreateForm(frmSettings);
    Application->CreateForm(frmNetwork);
    Application->CreateForm(FrmDialogs);
    MainFrm->Dialogs = FrmDialogs;
    frmSettings->RuleDialogs = FrmDialogs;
    UpdateDialogs = FrmDialogs;
    FrmStart = new TFrmStart(Application);
    FrmStart->MainFrm = &MainFrm->Link();
    FrmStart->FrmSettings = &SettingsLink;
    FrmStart->AfterConstruction();
    Application->Run();
    return 0;
}
