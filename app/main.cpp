// The program block: waits for the shell, keeps one instance per service number, refuses to start unless
// the service started it, then creates the five forms and runs the message loop.
//
// The main window, settings page, network page and dialog host are plain stand-ins until the firewall's
// own windows replace them: they carry what the monitor, the filter mode and the splash drive (timers,
// labels, mode buttons, tray items, the connection prompt) and nothing more.

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>

#include "firewall_ui/Unit2.h"
#include "firewall_ui/frTrafficChart.h"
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
#include "util/UtilStartup.h"

namespace {

// A mode button until the state-bitmap button exists: a push button whose caption marks the active state.
class TModeButton : public TRzBmpButtonLink {
public:
    TModeButton(TWinControl* Parent, const String& AName, int ATag, int Top) : FName(AName), FTag(ATag)
    {
        FButton = new TButton(Parent);
        FButton->SetParent(Parent);
        FButton->SetBounds(16, Top, 220, 26);
        FButton->OnClick = [this](TObject*) { Click(); };
        Show();
    }
    String Name() const override { return FName; }
    int Tag() const override { return FTag; }
    void SetTag(int Value) override
    {
        FTag = Value;
        Show();
    }
    TRzButtonBitmapsLink& Bitmaps() override { return FBitmaps; }
    void Click() override
    {
        if (OnClick)
            OnClick(*this);
    }
    std::function<void(TRzBmpButtonLink&)> OnClick;

private:
    struct TNoBitmaps : TRzButtonBitmapsLink {
        void Assign(TButtonBitmapKind, TGraphic*) override {}
    };
    void Show()
    {
        bool active = FName.starts_with(L"Panel") ? FTag >= 0 : FTag == 1;
        FButton->SetCaption((active ? L"[x] " : L"[ ] ") + FName);
    }
    TButton* FButton;
    String FName;
    int FTag;
    TNoBitmaps FBitmaps;
};

class TTrayItem : public TMenuItemLink {
public:
    explicit TTrayItem(TMenuItem* AItem) : FItem(AItem) {}
    bool Checked() const override { return FItem->Checked(); }
    void SetChecked(bool Value) override { FItem->SetChecked(Value); }

private:
    TMenuItem* FItem;
};

TLabel* AddLabel(TWinControl* Parent, int Left, int Top, int Width, const String& Caption)
{
    auto* lb = new TLabel(Parent);
    lb->SetParent(Parent);
    lb->SetAutoSize(false);
    lb->SetBounds(Left, Top, Width, 18);
    lb->SetCaption(Caption);
    return lb;
}

TTimer* AddTimer(TComponent* Owner, unsigned Interval)
{
    auto* t = new TTimer(Owner);
    t->SetEnabled(false);
    t->SetInterval(Interval);
    return t;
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

class TMainFrm : public TForm, public TMainFrmLink {
public:
    explicit TMainFrm(TComponent* AOwner) : TForm(AOwner)
    {
        SetCaption(L"Zorvane Firewall");
        SetPosition(poScreenCenter);
        SetClientSize(880, 390);
        FTimer1 = AddTimer(this, 1000);
        FPravilo = AddTimer(this, 1000);
        FTimerLogs = AddTimer(this, 600000);
        FTimerUpdate = AddTimer(this, 300000);
        AddLabel(this, 260, 16, 150, L"Traffic, Kb/s");
        FTraf1 = AddLabel(this, 260, 38, 150, L"0");
        FTraf2 = AddLabel(this, 260, 60, 150, L"0");
        AddLabel(this, 260, 96, 150, L"Connections");
        FCon1 = AddLabel(this, 260, 118, 150, L"0");
        FCon2 = AddLabel(this, 260, 140, 150, L"0");

        FTray = new TTrayIcon(this);
        FTray->Icon()->SetHandle(CopyIcon(LoadIconW(nullptr, IDI_SHIELD)));
        FTray->SetHint(L"Zorvane Firewall");
        FTray->OnDblClick = [this](TObject*) { Show(); };
        auto* menu = new TPopupMenu(this);
        const wchar_t* items[] = {L"Training mode", L"Allow all", L"Block all", L"Allow only trusted",
                                  L"Disable only blocked"};
        for (int i = 0; i < 5; ++i) {
            auto* item = new TMenuItem(menu);
            item->SetCaption(items[i]);
            item->OnClick = [this, i](TObject*) { FModes->PopupItem1Click(i + 1); };
            menu->Items()->Add(item);
            FItems.push_back(std::make_unique<TTrayItem>(item));
        }
        auto* show = new TMenuItem(menu);
        show->SetCaption(L"Overview");
        show->OnClick = [this](TObject*) { Show(); };
        menu->Items()->Add(show);
        auto* exit = new TMenuItem(menu);
        exit->SetCaption(L"Exit");
        exit->OnClick = [](TObject*) { Application->Terminate(); };
        menu->Items()->Add(exit);
        FTray->SetPopupMenu(menu);
        FItems[0]->SetChecked(true);

        int top = 16;
        for (auto* name : {L"ButtonTraining", L"ButtonAllow", L"ButtonAllBlock"}) {
            FButtons.push_back(std::make_unique<TModeButton>(this, name, 0, top));
            FButtons.back()->OnClick = [this](TRzBmpButtonLink& B) { FModes->ButtonTrainingClick(B); };
            top += 34;
        }
        for (auto* name : {L"PanelButton11", L"PanelButton12"}) {
            FButtons.push_back(std::make_unique<TModeButton>(this, name, -1, top));
            FButtons.back()->OnClick = [this](TRzBmpButtonLink& B) { FModes->PanelButton11Click(B); };
            top += 34;
        }
        FTrafficChart = AddChart(10, true);
        FConnectionChart = AddChart(450, false);
        FMonitor = std::make_unique<TTrafficMonitor>(*this);
        FModes = std::make_unique<TFilterModeControl>(*this, [](const String&) { return nullptr; });
        FTimer1->SetOnTimer([this](TObject* Sender) { FMonitor->Timer1Timer(Sender); });
        FPravilo->SetOnTimer([this](TObject* Sender) { FModes->PraviloTimer(Sender); });
        OnCreate = [this](TObject*) { FormCreate(); };
        OnShow = [this](TObject*) {
            String mode;
            FModes->RestoreBlockMode(GetSetingsRegistry(L"TrafBlockMode", L"", mode));
        };
        OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
    }

    TTimer& Timer1() override { return *FTimer1; }
    TTimer& Pravilo() override { return *FPravilo; }
    TTimer& TimerLogs() override { return *FTimerLogs; }
    TTimer& TimerUpdate() override { return *FTimerUpdate; }
    TRzBmpButtonLink& ButtonTraining() override { return *FButtons[0]; }
    TRzBmpButtonLink& ButtonAllow() override { return *FButtons[1]; }
    TRzBmpButtonLink& ButtonAllBlock() override { return *FButtons[2]; }
    TRzBmpButtonLink& PanelButton11() override { return *FButtons[3]; }
    TRzBmpButtonLink& PanelButton12() override { return *FButtons[4]; }
    TMenuItemLink& PopupItem1(int Index) override { return *FItems.at(size_t(Index - 1)); }
    TLabel& LbTrafNum1() override { return *FTraf1; }
    TLabel& LbTrafNum2() override { return *FTraf2; }
    TLabel& LbConNum1() override { return *FCon1; }
    TLabel& LbConNum2() override { return *FCon2; }
    TTrafficChartFrameLink& FTrafficChartFrame() override { return *FTrafficChart; }
    TTrafficChartFrameLink& FTrafficChartFrame2() override { return *FConnectionChart; }
    bool Form2Open() const override { return Form2 != nullptr; }
    TFrmDialogsLink* FrmDialogs() override { return ::FrmDialogs; }
    void HandleNeeded() override { Handle(); }
    void BringToFront() override
    {
        if (Showing())
            SetForegroundWindow(Handle());
    }

private:
    // 300 seconds of history, empty at start; a click opens the hint of the point under the mouse.
    TTrafficChartFrame* AddChart(int Left, bool Traffic)
    {
        auto* chart = new TTrafficChartFrame(this);
        chart->SetParent(this);
        chart->SetBounds(Left, 220, 420, 160);
        chart->FTrafFlag = Traffic;
        chart->chMainChart->MarginLeft = 50;
        chart->SetBounds(Left, 220, 420, 160);
        chart->FXValCount = 300;
        chart->SetArrayValues(std::vector<double>(300, 0), std::vector<double>(300, 0));
        TTrafficChartFrame::AddHintZero(chart->FirstHintValues, 300);
        TTrafficChartFrame::AddHintZero(chart->SecondHintValues, 300);
        chart->chMainChart->OnMouseDown = [chart](TObject*, TMouseButton, TShiftState, int X, int Y) {
            TPoint p = chart->chMainChart->ClientToScreen(TPoint(X, Y));
            chart->FormShow_(p.x, p.y, X, Y);
        };
        return chart;
    }

    void FormCreate()
    {
        Application->ShowMainForm = false; // tray only until the user opens it
        FTray->SetVisible(true);
        String lang;
        GetSetingsRegistry(L"lang", L"", lang);
        LangIsEnglish = CompareText(lang, DefaultLangName) == 0;
        LangIndex = LanguageIndexByName(lang);
        SetRegistryRoot(L"version", GlobalParams.CurrentVersion, L"");
        FTimerLogs->SetEnabled(true);
    }

    TTimer *FTimer1, *FPravilo, *FTimerLogs, *FTimerUpdate;
    TLabel *FTraf1, *FTraf2, *FCon1, *FCon2;
    TTrayIcon* FTray;
    std::vector<std::unique_ptr<TModeButton>> FButtons;
    std::vector<std::unique_ptr<TTrayItem>> FItems;
    TTrafficChartFrame *FTrafficChart, *FConnectionChart;
    std::unique_ptr<TTrafficMonitor> FMonitor;
    std::unique_ptr<TFilterModeControl> FModes;
};

class TfrmSettings : public TForm, public TFrmSettingsLink {
public:
    explicit TfrmSettings(TComponent* AOwner) : TForm(AOwner) { SetCaption(L"Settings"); }
    // Until the settings page has its language box, the current language is re-applied and stored.
    void CBLangChange(TObject*) override
    {
        LangIsEnglish = LangIndex == 0;
        SetSetingsRegistry(L"lang", LangNames[LangIndex], L"");
    }
};

class TfrmNetwork : public TForm {
public:
    explicit TfrmNetwork(TComponent* AOwner) : TForm(AOwner) { SetCaption(L"Network Activity"); }
};

TMainFrm* MainFrm = nullptr;
TfrmSettings* frmSettings = nullptr;
TfrmNetwork* frmNetwork = nullptr;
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
    FrmStart = new TFrmStart(Application);
    FrmStart->MainFrm = MainFrm;
    FrmStart->FrmSettings = frmSettings;
    FrmStart->AfterConstruction();
    Application->Run();
    return 0;
}
