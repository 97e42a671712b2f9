/*
 * Gives the service link a main window, dialogs, charts and buttons that exist only in memory,
 * plus a registry key of its own. A test passes TMain to the code under test, which reaches the
 * other objects through the link interfaces; the test then reads the public fields to see what was
 * done. The dialogs are separate and count as absent until the test points TMain's Dialogs at
 * them. Timers and clicks do nothing by themselves, so the test decides when each step happens.
 */
#pragma once
// Stand-ins for the firewall's windows that record what the service link does to them.

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "framework/ExtCtrls.h"
#include "framework/Graphics.h"
#include "framework/Registry.h"
#include "framework/StdCtrls.h"
#include "service_link/FirewallUnit.h"
#include "service_link/FirewallWindows.h"

namespace fake {

// First and Second depend on Op: the two totals for a hint, the list and the count for
// "DeleteHint", the first element of each array for "AddArray". Fields a call does not use keep
// their defaults.
struct TChartCall {
    String Op; // "AddBufValue", "AddBufHint", "FlushBuf", "AddArray", "DeleteHint", "AddHint"
    double First = 0, Second = 0;
    std::vector<TProcValue> FirstList, SecondList;
    bool ByteValues = false;
};

class TChart : public TTrafficChartFrameLink {
public:
    std::vector<TChartCall> Calls;
    void AddBufValue(double a, double b) override { Calls.push_back({L"AddBufValue", a, b}); }
    void AddBufHintProcesses(const std::vector<TProcValue>& F, const std::vector<TProcValue>& S, int64_t a,
                             int64_t b, bool Bytes) override
    {
        Calls.push_back({L"AddBufHint", double(a), double(b), F, S, Bytes});
    }
    void FlushBuf() override { Calls.push_back({L"FlushBuf"}); }
    void AddArrayValues(const std::vector<double>& F, const std::vector<double>& S) override
    {
        // Only the first value of each list is kept. An empty list makes at() throw, so it fails
        // the test instead of being recorded.
        Calls.push_back({L"AddArray", F.at(0), S.at(0)});
    }
    void DeleteHintValues(THintList List, int Start, int Count) override
    {
        // Start is not recorded, so a test cannot check it here.
        Calls.push_back({L"DeleteHint", double(List), double(Count)});
    }
    void AddHintProcesses(const std::vector<TProcValue>& F, const std::vector<TProcValue>& S, int64_t a,
                          int64_t b, bool Bytes) override
    {
        Calls.push_back({L"AddHint", double(a), double(b), F, S, Bytes});
    }
    // Needs at least one recorded call. The reference may dangle after the next call, as the
    // vector can move its elements.
    const TChartCall& Last() const { return Calls.back(); }
};

// Remembers which picture (by its object) went to which state.
class TBitmaps : public TRzButtonBitmapsLink {
public:
    // The pointers are not owned and serve as identities to compare or look up; the picture may be
    // gone by the time a test reads them.
    std::map<TButtonBitmapKind, TGraphic*> Pictures;
    void Assign(TButtonBitmapKind Kind, TGraphic* Picture) override { Pictures[Kind] = Picture; }
};

class TButton : public TRzBmpButtonLink {
public:
    TButton(String AName, int ATag) : FName(std::move(AName)), FTag(ATag) {}
    String Name() const override { return FName; }
    int Tag() const override { return FTag; }
    void SetTag(int Value) override { FTag = Value; }
    TRzButtonBitmapsLink& Bitmaps() override { return FBitmaps; }
    // Runs the handler the test has hooked up, on the spot, so code that clicks a button re-enters
    // its own handler before Click returns. Without a handler nothing happens.
    void Click() override
    {
        if (OnClick)
            OnClick(*this);
    }
    std::function<void(TButton&)> OnClick;
    TBitmaps FBitmaps;

private:
    String FName;
    int FTag;
};

class TItem : public TMenuItemLink {
public:
    bool Checked() const override { return FChecked; }
    // Changes this item alone; unchecking the others is left to the code under test, so a test
    // sees what that code really set.
    void SetChecked(bool Value) override { FChecked = Value; }
    bool FChecked = false;
};

class TDialogs : public TFrmDialogsLink {
public:
    TDialogs()
    {
        // The labels get no owner, as the unique_ptr members delete them.
        for (auto* l : {&App, &AppPath, &Ip, &Port, &Msg})
            *l = std::make_unique<TLabel>(nullptr);
    }
    TDlgType ActiveDlg() const override { return FActive; }
    bool SetActiveDlg(TDlgType ADlg) override
    {
        // Only one dialog at a time: a request is refused while any is active, even the same one.
        // Nothing here clears FActive, so a test sets it back to dlgNone to play the user's
        // answer.
        if (FActive != dlgNone)
            return false;
        FActive = ADlg;
        return true;
    }
    void Show_() override { ++Shows; }
    TLabel& LbApp14() override { return *App; }
    TLabel& LbAppPath14() override { return *AppPath; }
    TLabel& LbIP14() override { return *Ip; }
    TLabel& LbPort14() override { return *Port; }
    TLabel& lbMsg14_2() override { return *Msg; }
    TDlgType FActive = dlgNone;
    int Shows = 0;
    std::unique_ptr<TLabel> App, AppPath, Ip, Port, Msg;
};

class TMain : public TMainFrmLink {
public:
    TMain()
    {
        // Timers start switched off, so a test can tell from Enabled() whether the code under test
        // switched one on. Tests call the timer handlers themselves.
        for (auto* t : {&T1, &Pr, &Logs, &Upd}) {
            *t = std::make_unique<TTimer>(nullptr);
            (*t)->SetEnabled(false);
        }
        for (auto* l : {&Traf1, &Traf2, &Con1, &Con2})
            *l = std::make_unique<TLabel>(nullptr);
    }
    TTimer& Timer1() override { return *T1; }
    TTimer& Pravilo() override { return *Pr; }
    TTimer& TimerLogs() override { return *Logs; }
    TTimer& TimerUpdate() override { return *Upd; }
    TRzBmpButtonLink& ButtonTraining() override { return Training; }
    TRzBmpButtonLink& ButtonAllow() override { return Allow; }
    TRzBmpButtonLink& ButtonAllBlock() override { return AllBlock; }
    TRzBmpButtonLink& PanelButton11() override { return Panel11; }
    TRzBmpButtonLink& PanelButton12() override { return Panel12; }
    // Menu items count from 1: index 1 is Items[0] and index 5 is Items[4]. Index 0 wraps to a
    // huge number, so it throws from at() just as 6 does.
    TMenuItemLink& PopupItem1(int Index) override { return Items.at(size_t(Index - 1)); }
    TLabel& LbTrafNum1() override { return *Traf1; }
    TLabel& LbTrafNum2() override { return *Traf2; }
    TLabel& LbConNum1() override { return *Con1; }
    TLabel& LbConNum2() override { return *Con2; }
    TTrafficChartFrameLink& FTrafficChartFrame() override { return Traffic; }
    TTrafficChartFrameLink& FTrafficChartFrame2() override { return Connections; }
    bool Form2Open() const override { return HintOpen; }
    TFrmDialogsLink* FrmDialogs() override { return Dialogs; }
    void HandleNeeded() override { ++HandleRequests; }
    void BringToFront() override { ++FrontRequests; }

    std::unique_ptr<TTimer> T1, Pr, Logs, Upd;
    std::unique_ptr<TLabel> Traf1, Traf2, Con1, Con2;
    // The starting tags mean "off", which is 0 for these three buttons but -1 for the two panel
    // buttons below.
    TButton Training{L"ButtonTraining", 0}, Allow{L"ButtonAllow", 0}, AllBlock{L"ButtonAllBlock", 0};
    TButton Panel11{L"PanelButton11", -1}, Panel12{L"PanelButton12", -1};
    std::vector<TItem> Items = std::vector<TItem>(5);
    TChart Traffic, Connections;
    bool HintOpen = false;
    // Null stands for a main window without a dialog host; the test owns the object it puts here.
    TFrmDialogsLink* Dialogs = nullptr;
    int HandleRequests = 0, FrontRequests = 0;
};

// A private product key for one test, removed afterwards.
class TTestProductKey {
public:
    // The process id and a counter give every instance its own key, even several in one process.
    // Only the path is set here; the key appears with the first value written. It lies under
    // HKEY_LOCAL_MACHINE, so the tests need the right to write there.
    TTestProductKey()
    {
        static int counter = 0;
        Key = L"SOFTWARE\\ZorvaneTestH10_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(++counter);
        SetProductKeyPath(Key);
    }
    // The path is taken back before the key goes, so the program's code no longer points at a
    // deleted key.
    ~TTestProductKey()
    {
        SetProductKeyPath(L"");
        RegDeleteKeyTree(HKEY_LOCAL_MACHINE, Key);
    }
    // An empty Sub means the product key itself, without a trailing backslash.
    String Path(const String& Sub) const { return Sub.empty() ? Key : Key + L"\\" + Sub; }
    void PutString(const String& Sub, const String& Name, const String& Value) const
    {
        // The size is in bytes and includes the terminating zero: "11" takes (2 + 1) * 2 = 6.
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name.c_str(), REG_SZ, Value.c_str(),
                        DWORD((Value.size() + 1) * sizeof(wchar_t)));
    }
    void PutDword(const String& Sub, const String& Name, int32_t Value) const
    {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name.c_str(), REG_DWORD, &Value,
                        sizeof(Value));
    }
    // Tells only whether the value exists, whatever its type.
    bool HasValue(const String& Sub, const String& Name) const
    {
        return RegGetValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name.c_str(), RRF_RT_ANY, nullptr, nullptr,
                            nullptr) == ERROR_SUCCESS;
    }
    int32_t GetDword(const String& Sub, const String& Name) const
    {
        // A missing value comes back as this odd number, so it is not mistaken for a stored 0.
        DWORD v = 0xDEADBEEF, size = sizeof(v);
        RegGetValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name.c_str(), RRF_RT_REG_DWORD, nullptr, &v,
                     &size);
        return int32_t(v);
    }
    String GetString(const String& Sub, const String& Name) const
    {
        // Holds up to 255 characters and the terminating zero. A longer string makes the call fail
        // and reads as "<missing>", just like a value that is absent or no string.
        wchar_t buf[256] = {};
        DWORD size = sizeof(buf);
        if (RegGetValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name.c_str(), RRF_RT_REG_SZ, nullptr, buf,
                         &size))
            return L"<missing>";
        return buf;
    }
    String Key;
};

} // namespace fake
