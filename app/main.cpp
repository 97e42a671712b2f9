// The program block: waits for the shell, keeps one instance per service number, refuses to start unless
// the service started it, then creates the five forms and runs the message loop.
//
// The dialog host is a plain stand-in until the firewall's own one replaces it: it carries the connection
// prompt the request poll drives and nothing more.

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>

#include "firewall_ui/MainForm.h"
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
#include "skin/window_skinning/acAdapters.h"
#include "util/UtilStartup.h"

namespace {

TLabel* AddLabel(TWinControl* Parent, int Left, int Top, int Width, const String& Caption)
{
    auto* lb = new TLabel(Parent);
    lb->SetParent(Parent);
    lb->SetAutoSize(false);
    lb->SetBounds(Left, Top, Width, 18);
    lb->SetCaption(Caption);
    return lb;
}

class TFrmDialogs : public TForm, public TFrmDialogsLink {
public:
    explicit TFrmDialogs(TComponent* AOwner) : TForm(AOwner)
    {
        SetCaption(L"Zorvane Firewall");
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        SetClientSize(460, 210);
        FMsg = AddLabel(this, 12, 10, 436, L"");
        FMsg->SetHeight(36);
        FApp = AddLabel(this, 12, 52, 436, L"");
        FAppPath = AddLabel(this, 12, 74, 436, L"");
        FIpLabel = AddLabel(this, 12, 96, 436, L"");
        FPortLabel = AddLabel(this, 12, 118, 436, L"");
        AddAnswer(L"Allow", 12, true);
        AddAnswer(L"Block", 120, false);
        auto* cancel = new TButton(this);
        cancel->SetParent(this);
        cancel->SetBounds(348, 160, 100, 28);
        cancel->SetCaption(L"Cancel");
        cancel->OnClick = [this](TObject*) { Hide(); };
        OnHide = [this](TObject*) { FActiveDlg = dlgNone; };
    }
    TDlgType ActiveDlg() const override { return FActiveDlg; }
    bool SetActiveDlg(TDlgType ADlg) override
    {
        if (FActiveDlg != dlgNone)
            return false;
        FActiveDlg = ADlg;
        return true;
    }
    void Show_() override
    {
        Show();
        SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    TLabel& LbApp14() override { return *FApp; }
    TLabel& LbAppPath14() override { return *FAppPath; }
    TLabel& LbIP14() override { return *FIpLabel; }
    TLabel& LbPort14() override { return *FPortLabel; }
    TLabel& lbMsg14_2() override { return *FMsg; }

private:
    // The answers store a one-time rule and drop the question, so the demo moves on to the next one.
    void AddAnswer(const String& Caption, int Left, bool Allow)
    {
        auto* b = new TButton(this);
        b->SetParent(this);
        b->SetBounds(Left, 160, 100, 28);
        b->SetCaption(Caption);
        b->OnClick = [this, Allow](TObject*) {
            SetRegistryRulesOnce(FPath, true, ptApplication, FIp, FPort, FPath, L"",
                                 DateTimeToUnixLocal(Now()), Allow);
            HKEY key;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, FRegPath.c_str(), 0, KEY_ALL_ACCESS, &key) ==
                ERROR_SUCCESS) {
                RegDeleteTreeW(key, FRegKey.c_str());
                RegCloseKey(key);
            }
            Hide();
        };
    }
    TDlgType FActiveDlg = dlgNone;
    TLabel *FMsg, *FApp, *FAppPath, *FIpLabel, *FPortLabel;
};

TFrmDialogs* FrmDialogs = nullptr;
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
    FrmStart = new TFrmStart(Application);
    FrmStart->MainFrm = &MainFrm->Link();
    FrmStart->FrmSettings = &SettingsLink;
    FrmStart->AfterConstruction();
    Application->Run();
    return 0;
}
