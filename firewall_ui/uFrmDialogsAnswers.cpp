// What the dialog host's buttons do: the connection prompt's answers (a stored rule, then the question
// removed), the add page's options, the validation of the rule dialogs, Browse, Cancel and the update pages.

#include <windows.h>

#include "firewall_ui/FwBmpEdit.h"
#include "firewall_ui/FwBmpEditIP.h"
#include "firewall_ui/SkinButtons.h"
#include "firewall_ui/uFrmDialogs.h"
#include "framework/DateTime.h"
#include "framework/Files.h"
#include "framework/Registry.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "styled_controls/RzEdit.h"

namespace {

constexpr TColor CheckBack = TColor(0xEEEEEE);

void LogError(const String& Where, const String& What)
{
    WriteLog(L"Zir err - [TFrmDialogs." + Where + L"] [Message=" + What + L"]", GetErrorLogFile(), false,
             false);
}

String MessageOf(const std::exception& E)
{
    if (auto* e = dynamic_cast<const Exception*>(&E))
        return e->Message;
    return Utf8ToWide(E.what());
}

// The text as a whole number, -1 when it is none (or out of int's range).
int NumberOrMinus1(const String& Text)
{
    int v = 0;
    return TryStrToInt(Trim(Text), v) ? v : -1;
}

} // namespace

void TFrmDialogs::Answer(int N)
{
    Hide_();
    TForm::SetModalResult(N);
}

// --- the connection prompt --------------------------------------------------------------------------------

void TFrmDialogs::DeleteQuestion()
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(FRegPath, false) && reg.KeyExists(FRegKey) && !reg.DeleteKey(FRegKey))
            LogError(L"DeleteQuestion", L"the question " + FRegKey + L" could not be removed");
    } catch (const std::exception& E) {
        // The rule is stored; a question left behind is only asked again and then answered by the rule.
        LogError(L"DeleteQuestion", MessageOf(E));
    }
}

bool TFrmDialogs::AnswerPrompt(bool Allow)
{
    const int64_t now = DateTimeToUnixLocal(Now());
    const bool remember = RzBtnCheck14->Tag == 1;
    bool written = false;
    try {
        written = remember
                      ? SetRegistryRules(FPath, true, ptApplication, FIp, FPort, FPath, L"", now, Allow)
                      : SetRegistryRulesOnce(FPath, true, ptApplication, FIp, FPort, FPath, L"", now, Allow);
    } catch (const std::exception& E) {
        LogError(Allow ? L"RzBtnAllow14Click" : L"RzBtnBlock14Click", MessageOf(E));
    }
    if (!written) {
        // The question stays, so the service keeps waiting for an answer instead of losing it; the user sees
        // why the prompt did not close.
        LogError(Allow ? L"RzBtnAllow14Click" : L"RzBtnBlock14Click",
                 String(L"the ") + (remember ? L"permanent" : L"one-time") + L" rule for " + FPath +
                     L" was not stored; the question " + FRegKey + L" stays");
        FLastAnswerError = LangStr(LangAnswerFailed);
        FAnswerError->SetCaption(FLastAnswerError);
        FAnswerError->Show();
        return false;
    }
    DeleteQuestion();
    try {
        if (frmSettings)
            frmSettings->FillRuleGrid(Allow ? frmSettings->VST2 : frmSettings->VST1, Allow ? 1 : 2, L"");
    } catch (const std::exception& E) {
        LogError(L"FillRuleGrid", MessageOf(E));
    }
    Hide_();
    return true;
}

void TFrmDialogs::RzBtnAllow14Click(TObject*)
{
    AnswerPrompt(true);
}

void TFrmDialogs::RzBtnBlock14Click(TObject*)
{
    AnswerPrompt(false);
}

void TFrmDialogs::RzBtnCheck14Click(TObject*)
{
    RzBtnCheck14->Tag = 1 - RzBtnCheck14->Tag;
    TBmpButtonLink link(RzBtnCheck14);
    try {
        SkinCheckButton(link, CheckBack, CheckBack);
    } catch (const Exception& E) {
        LogError(L"RzBtnCheck14Click", E.Message);
    }
    RzBtnCheck14->Invalidate();
}

// --- the add page's options -------------------------------------------------------------------------------

void TFrmDialogs::RzRadioAdd6_1Click(TObject* Sender)
{
    auto* clicked = dynamic_cast<TRzBmpButton*>(Sender);
    if (!clicked || clicked->Tag == 1)
        return;
    const bool app = clicked == RzRadioAdd6_1;
    RzRadioAdd6_1->Tag = app ? 1 : 0;
    RzRadioAdd6_2->Tag = app ? 0 : 1;
    FollowAddChoice();
    try {
        SkinAddOptions();
    } catch (const Exception& E) {
        LogError(L"RzRadioAdd6_1Click", E.Message);
    }
}

// The Tab key walks the fields of the chosen option only: entering a field of the other one chooses it,
// so a stop there would take the user's typed path away on the way to "Add Item".
void TFrmDialogs::FollowAddChoice()
{
    const bool app = RzRadioAdd6_1->Tag == 1;
    FwEditAdd6_1->Edit()->SetTabStop(app);
    RzBtnBrowse6->SetEnabled(app);
    for (int i = 1; i <= 4; ++i)
        FwEditIPAdd6_2->EditIP(i)->SetTabStop(!app);
    FwEditAdd6_2->Edit()->SetTabStop(!app);
}

// --- validation -------------------------------------------------------------------------------------------

namespace {

// Reasons, as numbered in LangInputErrors.
enum { ReasonOctet = 0, ReasonPort = 1, ReasonZeroAddress = 2, ReasonPath = 3, ReasonRequest = 4 };

} // namespace

void TFrmDialogs::Stay(TWinControl* Edit)
{
    if (Edit->CanFocus())
        Edit->SetFocus();
    if (auto* e = dynamic_cast<TCustomEdit*>(Edit))
        e->SelectAll();
}

TLabel* TFrmDialogs::InputErrorLabel() const
{
    switch (FActiveDlg) {
    case dlgBlockedAdd:
    case dlgTrustedAdd:
        return FInputErrorAdd;
    case dlgBlockedEditApp:
    case dlgTrustedEditApp:
        return FInputErrorApp;
    case dlgBlockedEditIP:
    case dlgTrustedEditIP:
        return FInputErrorIP;
    case dlgBlockedEditReq:
        return FInputErrorReq;
    default:
        return nullptr;
    }
}

String TFrmDialogs::InputError() const
{
    const TLabel* lb = InputErrorLabel();
    return lb && lb->Visible() ? lb->Caption() : String();
}

std::vector<TCustomEdit*> TFrmDialogs::InputEdits() const
{
    std::vector<TCustomEdit*> edits{FwEditAdd6_1->Edit(), FwEditAdd6_2->Edit(), FwEditApp1->Edit(),
                                    FwEditPort3->Edit(), FwEditReq4->Edit()};
    for (int i = 1; i <= 4; ++i) {
        edits.push_back(FwEditIPAdd6_2->EditIP(i));
        edits.push_back(FwEditIP3->EditIP(i));
    }
    return edits;
}

String TFrmDialogs::InputText() const
{
    String text;
    for (const TCustomEdit* e : InputEdits())
        text += e->Text() + L'\n';
    return text;
}

void TFrmDialogs::InputChanged()
{
    // Compared with what was refused, not taken from the change alone: an edit that sets its own text again
    // (on leaving it, say) changed nothing the user sees.
    if (FInputError < 0 || InputText() == FRefusedInput)
        return;
    FInputError = -1;
    if (TLabel* lb = InputErrorLabel())
        lb->Hide();
}

void TFrmDialogs::Refuse(TWinControl* Edit, int Reason)
{
    // A refusal the user cannot see looks like a dead button: the page says what to correct, and the
    // edit to correct holds the focus with its text, as typed, selected.
    FInputError = Reason;
    FRefusedInput = InputText();
    if (TLabel* lb = InputErrorLabel()) {
        lb->SetCaption(LangStr(LangInputErrors, Reason));
        lb->Show();
    }
    Stay(Edit);
}

bool TFrmDialogs::ValidAddress(TFwBmpEditIP* Address, TFwBmpEdit* Port)
{
    bool allZero = true;
    for (int i = 1; i <= 4; ++i) {
        const int v = NumberOrMinus1(Address->EditIP(i)->Text());
        if (v < 0 || v > 255) {
            Refuse(Address->EditIP(i), ReasonOctet);
            return false;
        }
        allZero = allZero && v == 0;
    }
    if (allZero) {
        Refuse(Address->EditIP1(), ReasonZeroAddress);
        return false;
    }
    const String port = Trim(Port->Edit()->Text());
    if (!port.empty()) {
        const int v = NumberOrMinus1(port);
        if (v < 0 || v > 65535) {
            Refuse(Port->Edit(), ReasonPort);
            return false;
        }
    }
    return true;
}

void TFrmDialogs::RzBtnAdd6Click(TObject*)
{
    if (RzRadioAdd6_1->Tag == 1) {
        if (Trim(FwEditAdd6_1->Edit()->Text()).empty()) {
            Refuse(FwEditAdd6_1->Edit(), ReasonPath);
            return;
        }
    } else if (!ValidAddress(FwEditIPAdd6_2, FwEditAdd6_2)) {
        return;
    }
    Answer(mrOk);
}

void TFrmDialogs::RzBtnChangeApp2Click(TObject*)
{
    if (Trim(FwEditApp1->Edit()->Text()).empty()) {
        Refuse(FwEditApp1->Edit(), ReasonPath);
        return;
    }
    Answer(mrOk);
}

void TFrmDialogs::RzBtnChangeIP3Click(TObject*)
{
    if (ValidAddress(FwEditIP3, FwEditPort3))
        Answer(mrOk);
}

void TFrmDialogs::RzBtnChangeReq4Click(TObject*)
{
    if (Trim(FwEditReq4->Edit()->Text()).empty()) {
        Refuse(FwEditReq4->Edit(), ReasonRequest);
        return;
    }
    Answer(mrOk);
}

void TFrmDialogs::RzBtnDelete9Click(TObject*)
{
    Answer(mrOk);
}

// --- Browse, Cancel, the update pages, the corner buttons -------------------------------------------------

static void Browse(TOpenDialog* OD, HWND Parent, TRzEdit* Target)
{
    if (!OD->Execute(Parent))
        return;
    Target->SetText(OD->FileName);
    const String dir = ExtractFileDir(OD->FileName);
    if (DirectoryExists(dir))
        OD->InitialDir = dir;
}

void TFrmDialogs::RzBtnBrowse2Click(TObject*)
{
    Browse(OD1, Handle(), FwEditApp1->Edit());
}

void TFrmDialogs::RzBtnBrowse6Click(TObject*)
{
    Browse(OD1, Handle(), FwEditAdd6_1->Edit());
}

void TFrmDialogs::StampCancel()
{
    try {
        SetRegistryRoot(L"canceldt", LocalSecondCount(Now()), UpdateKeyName);
    } catch (const std::exception& E) {
        LogError(L"RzBtnCancel1Click", MessageOf(E));
    }
}

void TFrmDialogs::RzBtnCancel1Click(TObject*)
{
    Hide_();
    StampCancel();
    TForm::SetModalResult(mrCancel);
}

void TFrmDialogs::RzBtnUpdate10Click(TObject*)
{
    Answer(mrOk);
}

void TFrmDialogs::RzBtnOk15Click(TObject*)
{
    Answer(mrOk);
}

void TFrmDialogs::RzBtnCancel17Click(TObject*)
{
    Answer(mrCancel);
}

void TFrmDialogs::RzBtnCloseClick(TObject*)
{
    Hide_();
    Close();
}
