// The filter mode as the main window's buttons and tray items set and store it, and the once-a-second poll
// that hands the service's oldest question to the connection prompt.

#include "service_link/FilterMode.h"

#include <windows.h>

#include <algorithm>

#include "framework/ExtCtrls.h"
#include "framework/Imaging.h"
#include "framework/Registry.h"
#include "framework/StdCtrls.h"
#include "service_link/uLang.h"

namespace {

const wchar_t* const TrafBlockModeName = L"TrafBlockMode";

// The resource stem of each button's pictures: <stem>_n_RES active, <stem>_RES and <stem>_k_RES inactive.
String PictureStem(const String& ButtonName)
{
    if (ButtonName == L"ButtonTraining")
        return L"o";
    if (ButtonName == L"ButtonAllow")
        return L"r";
    if (ButtonName == L"ButtonAllBlock")
        return L"b";
    if (ButtonName == L"PanelButton11")
        return L"b2";
    return L"r2";
}

} // namespace

std::unique_ptr<TGraphic> LoadPngPicture(const String& ResName)
{
    auto png = std::make_unique<TPngImage>();
    LoadPngResource(*png, ResName);
    return png;
}

TFilterModeControl::TFilterModeControl(TMainFrmLink& Main, TPictureLoader Loader)
    : FMain(Main), FLoader(std::move(Loader))
{
}

TFilterModeControl::~TFilterModeControl() = default;

TGraphic* TFilterModeControl::Picture(const String& ResName)
{
    auto& slot = FPictures[ResName];
    if (!slot)
        slot = FLoader(ResName);
    return slot.get();
}

void TFilterModeControl::PopupItem1Click(int Index)
{
    switch (Index) {
    case 1:
        FMain.ButtonTraining().Click();
        break;
    case 2:
        FMain.ButtonAllow().Click();
        break;
    case 3:
        FMain.ButtonAllBlock().Click();
        break;
    case 4:
        FMain.PanelButton11().Click();
        break;
    case 5:
        FMain.PanelButton12().Click();
        break;
    }
}

void TFilterModeControl::SetActivePanelBtnImgOnly(TRzBmpButtonLink& ABtn, bool AActive)
{
    String stem = PictureStem(ABtn.Name());
    String upName = stem + (AActive ? L"_n_RES" : L"_RES");
    String hotName = stem + (AActive ? L"_n_RES" : L"_k_RES");
    const TButtonBitmapKind upKinds[] = {bbUp, bbUpAndFocused, bbDisabled};
    const TButtonBitmapKind hotKinds[] = {bbHot, bbHotAndFocused, bbDown, bbDownAndFocused};
    TRzButtonBitmapsLink& b = ABtn.Bitmaps();
    if (IsProgramLoader(FLoader)) {
        // The buttons share the program's pictures, and nothing stays here once no button shows one.
        // The hot and pressed look shows only under the pointer, so it is decoded when it first shows.
        std::shared_ptr<TBitmap> up = SharedPngBitmap(upName);
        for (TButtonBitmapKind k : upKinds)
            b.Share(k, up);
        for (TButtonBitmapKind k : hotKinds)
            b.Promise(k, [hotName] { return SharedPngBitmap(hotName); });
        return;
    }
    TGraphic* up = Picture(upName);
    TGraphic* hot = Picture(hotName);
    for (TButtonBitmapKind k : upKinds)
        b.Assign(k, up);
    for (TButtonBitmapKind k : hotKinds)
        b.Assign(k, hot);
}

void TFilterModeControl::SetActivePanelBtn(TRzBmpButtonLink& ABtn)
{
    struct {
        TRzBmpButtonLink& Button;
        int Item;
        const wchar_t* Digit;
    } base[] = {
        {FMain.ButtonTraining(), 1, L"1"}, {FMain.ButtonAllow(), 2, L"2"}, {FMain.ButtonAllBlock(), 3, L"0"}};
    for (auto& b : base) {
        bool active = &b.Button == &ABtn;
        SetActivePanelBtnImgOnly(b.Button, active);
        b.Button.SetTag(active ? 1 : 0);
        FMain.PopupItem1(b.Item).SetChecked(active);
        if (active) {
            SetSetingsRegistry(TrafBlockModeName, b.Digit, L"");
            if (b.Item == 1)
                FMain.Pravilo().SetEnabled(true);
        }
    }
    FMain.PopupItem1(4).SetChecked(false);
    FMain.PopupItem1(5).SetChecked(false);
    for (TRzBmpButtonLink* filter : {&FMain.PanelButton11(), &FMain.PanelButton12()}) {
        SetActivePanelBtnImgOnly(*filter, false);
        filter->SetTag(-1);
    }
}

TBlockMode TFilterModeControl::GetCurrentBlockMode()
{
    if (FMain.ButtonTraining().Tag() == 1)
        return bmTraining;
    if (FMain.ButtonAllow().Tag() == 1)
        return bmAllowAll;
    if (FMain.ButtonAllBlock().Tag() == 1)
        return bmBlockAll;
    return bmTraining;
}

TRzBmpButtonLink& TFilterModeControl::BaseButton(TBlockMode Mode)
{
    switch (Mode) {
    case bmBlockAll:
        return FMain.ButtonAllBlock();
    case bmAllowAll:
        return FMain.ButtonAllow();
    default:
        return FMain.ButtonTraining();
    }
}

void TFilterModeControl::SetActivePanelBtn2(TRzBmpButtonLink& Sender)
{
    TBlockMode m = GetCurrentBlockMode();
    for (int i = 1; i <= 3; ++i)
        FMain.PopupItem1(i).SetChecked(false);
    struct {
        TRzBmpButtonLink& Button;
        int Item;
        const wchar_t* Digit;
    } filters[] = {{FMain.PanelButton11(), 4, L"1"}, {FMain.PanelButton12(), 5, L"2"}};
    for (auto& f : filters) {
        bool isSender = &f.Button == &Sender;
        if (isSender && f.Button.Tag() == -1) {
            SetActivePanelBtnImgOnly(f.Button, true);
            SetActivePanelBtnImgOnly(BaseButton(m), false);
            FMain.PopupItem1(f.Item).SetChecked(true);
            SetSetingsRegistry(TrafBlockModeName, f.Digit + IntToStr(int(m)), L"");
            f.Button.SetTag(int(m));
        } else {
            SetActivePanelBtnImgOnly(f.Button, false);
            FMain.PopupItem1(f.Item).SetChecked(false);
            if (isSender) {
                SetActivePanelBtnImgOnly(BaseButton(m), true);
                SetSetingsRegistry(TrafBlockModeName, IntToStr(int(m)), L"");
            }
            f.Button.SetTag(-1);
        }
    }
}

void TFilterModeControl::ShowBaseMode(TRzBmpButtonLink* Active)
{
    struct {
        TRzBmpButtonLink& Button;
        int Item;
    } base[] = {{FMain.ButtonTraining(), 1}, {FMain.ButtonAllow(), 2}, {FMain.ButtonAllBlock(), 3}};
    for (auto& b : base) {
        const bool active = &b.Button == Active;
        SetActivePanelBtnImgOnly(b.Button, active);
        b.Button.SetTag(active ? 1 : 0);
        FMain.PopupItem1(b.Item).SetChecked(active);
    }
    for (int item : {4, 5})
        FMain.PopupItem1(item).SetChecked(false);
    for (TRzBmpButtonLink* filter : {&FMain.PanelButton11(), &FMain.PanelButton12()}) {
        SetActivePanelBtnImgOnly(*filter, false);
        filter->SetTag(-1);
    }
}

void TFilterModeControl::RestoreBlockMode(const String& Value)
{
    TBlockMode mode;
    TTrustFilter filter;
    if (!ParseTrafBlockMode(Value, mode, filter)) {
        // A value that is no mode selects nothing, in the buttons and in the tray menu alike, and stays
        // stored as it is.
        ShowBaseMode(nullptr);
        return;
    }
    if (filter == tfNone) {
        BaseButton(mode).Click();
        return;
    }
    // The base mode alone is active before the trust filter is clicked on over it: a base left active from
    // before would win in GetCurrentBlockMode ("22" came back as "21"), and a filter left on would be
    // clicked off.
    ShowBaseMode(&BaseButton(mode));
    (filter == tfAllowOnlyTrusted ? FMain.PanelButton11() : FMain.PanelButton12()).Click();
}

void TFilterModeControl::PraviloTimer(TObject*)
{
    TFrmDialogsLink* dlg = FMain.FrmDialogs();
    if (!dlg || dlg->ActiveDlg() != dlgNone)
        return;
    TTimer& timer = FMain.Pravilo();
    timer.SetEnabled(false);
    struct TReenable {
        TTimer& Timer;
        ~TReenable() { Timer.SetEnabled(true); }
    } reenable{timer};

    String questions = ProductKeyPath() + L"\\" + RulesOldKeyName;
    std::vector<String> names;
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(questions))
            return;
        reg.GetKeyNames(names);
    }
    AskFirstOf(names);
}

namespace {

// How many poll ticks a question that lacks a value, or holds one of the wrong type, is read again before
// it is asked with what it holds: the service writes a question value by value, and a second or two lets
// it finish, while a question that stays short is still the user's to answer.
constexpr int QuestionWaitTicks = 3;

// A question under Rules_old as far as it could be read. Whole when every value was there with its type.
struct TQuestion {
    String Path, Accept, Ip;
    int Port = 0;
    bool PortRead = false;
    bool Whole = true;
};

// Each value is read on its own, so that one missing or of the wrong type costs only itself: such a value
// is as good as absent (the question waits for it, then is asked without it), never a reason to drop it.
TQuestion ReadQuestion(TRegistry& Reg)
{
    TQuestion q;
    // A missing direction is an outgoing connection, so only its wrong type leaves the question short.
    auto text = [&](const wchar_t* Name, String& Into, bool Needed) {
        try {
            if (Reg.ValueExists(Name)) {
                Into = Reg.ReadString(Name);
                return;
            }
            if (!Needed)
                return;
        } catch (const Exception&) {
        }
        q.Whole = false;
    };
    text(L"path", q.Path, true);
    text(L"accept", q.Accept, false);
    text(L"ip", q.Ip, true);
    try {
        if (Reg.ValueExists(L"port")) {
            q.Port = Reg.ReadInteger(L"port");
            q.PortRead = true;
        }
    } catch (const Exception&) {
    }
    q.Whole = q.Whole && q.PortRead;
    return q;
}

} // namespace

bool TFilterModeControl::AskFirstOf(const std::vector<String>& Names)
{
    TFrmDialogsLink* dlg = FMain.FrmDialogs();
    if (!dlg)
        return false;
    // A question answered or withdrawn meanwhile takes its wait with it.
    std::erase_if(
        FWaits, [&](const auto& W) { return std::find(Names.begin(), Names.end(), W.first) == Names.end(); });
    String questions = ProductKeyPath() + L"\\" + RulesOldKeyName;
    // A question the prompt answered or the service withdrew between the listing and the opening is gone:
    // take the next one instead of asking an empty question.
    for (const String& name : Names) {
        TQuestion q;
        {
            TRegistry reg(KEY_READ);
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            if (!reg.OpenKeyReadOnly(questions + L"\\" + name))
                continue;
            q = ReadQuestion(reg);
        }
        // The questions behind a short one are asked while it waits.
        if (!q.Whole && ++FWaits[name] <= QuestionWaitTicks)
            continue;
        FWaits.erase(name);
        if (Trim(q.Path).empty()) {
            // Answered, it would become a rule for no application; left, it would be asked for ever.
            WriteLog(L"Zir err - [PraviloTimer] [question " + name + L" removed: no path]", GetErrorLogFile(),
                     false, false);
            TRegistry parent;
            parent.SetRootKey(HKEY_LOCAL_MACHINE);
            if (parent.OpenKey(questions, false))
                parent.DeleteKey(name);
            continue;
        }
        dlg->ClearData();
        dlg->FRegKey = name;
        dlg->FRegPath = questions;
        dlg->LbApp14().SetCaption(L"");
        dlg->LbAppPath14().SetCaption(L"");
        dlg->LbPort14().SetCaption(L"-");
        dlg->LbIP14().SetCaption(L"-");
        dlg->FPath = q.Path;
        dlg->FAccept = q.Accept;
        dlg->FIp = q.Ip == L"0.0.0.0" || q.Ip.empty() ? String(L"-") : q.Ip;
        dlg->FPort = q.Port;
        ShowQuestion(*dlg, q.PortRead);
        return true;
    }
    return false;
}

void TFilterModeControl::ShowQuestion(TFrmDialogsLink& Dlg, bool PortRead)
{
    Dlg.lbMsg14_2().SetCaption(LangStr(LangAccessMsg, Dlg.FAccept == L"1" ? 1 : 0));
    Dlg.LbApp14().SetCaption(ExtractFileName(Dlg.FPath));
    Dlg.LbAppPath14().SetCaption(Dlg.FPath);
    Dlg.LbAppPath14().Hint = Dlg.FPath;
    Dlg.LbIP14().SetCaption(Dlg.FIp);
    // A port that could not be read shows as unknown, not as port 0.
    if (Dlg.LbIP14().Caption() != L"-" && PortRead)
        Dlg.LbPort14().SetCaption(IntToStr(Dlg.FPort));
    Dlg.SetActiveDlg(dlgAccess);
    Dlg.Show_();
}
