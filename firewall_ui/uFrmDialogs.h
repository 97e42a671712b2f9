#pragma once
// The dialog host: one borderless, rounded, shadowed window whose notebook shows one dialog at a time (the
// connection prompt, the rule dialogs of the settings page, the update dialogs), the protocol by which
// callers open a page and read the answer, and the re-captioning per language. The pages' buttons (answers,
// validation, Browse, Cancel) are in uFrmDialogsAnswers.cpp.

#include <memory>
#include <vector>

#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "service_link/FirewallWindows.h"
#include "service_link/uThreadUpdate.h"
#include "styled_controls/RzBmpBtn.h"

class TFwBmpEdit;
class TFwBmpEditIP;
class TFwProgress;
class TJvOpenDialog;
class TFrmShaddow;
class TRzEdit;
class TRzNumericEdit;

// What the rule lists need of the dialog host lives beside them (uFrmSettings.h); the host implements it.
#include "firewall_ui/uFrmSettings.h"

class TFrmDialogs : public TForm, public TFrmDialogsLink, public TRuleDialogsLink, public TUpdateDialogsLink {
public:
    explicit TFrmDialogs(TComponent* AOwner);
    ~TFrmDialogs() override;

    // --- the protocol --------------------------------------------------------------------------------
    TDlgType ActiveDlg() const override { return FActiveDlg; }
    bool SetActiveDlg(TDlgType ADlg) override;
    void FillControlsByData();
    void Show_() override;
    // Puts the connection prompt, while it shows, back in front of every other window of the program.
    void KeepInFront();
    // What the prompt's watch on the thread's other windows sees (see WatchOtherWindows).
    void OtherWindowMessage(const CWPRETSTRUCT& Message);
    void Hide_();
    int ShowModal() override { return TForm::ShowModal(); }
    void SetModalResult(int Value) override { TForm::SetModalResult(Value); }
    void ChangeLanguage(int Idx) override;
    void AdjustOriginSizes();
    int DlgDataType = 0;

    TLabel& LbApp14() override { return *FLbApp14; }
    TLabel& LbAppPath14() override { return *FLbAppPath14; }
    TLabel& LbIP14() override { return *FLbIP14; }
    TLabel& LbPort14() override { return *FLbPort14; }
    TLabel& lbMsg14_2() override { return *FlbMsg14_2; }

    // --- what the rule lists fill and read ------------------------------------------------------------
    void SetDlgDataType(int Value) override { DlgDataType = Value; }
    bool AddAppChosen() override;
    String AddPath() override;
    String AddIp() override;
    String AddPort() override;
    void SetEditApp(const String& Name, const String& Path, HICON Icon) override;
    String EditAppPath() override;
    void SetEditIP(const String& P1, const String& P2, const String& P3, const String& P4,
                   const String& Port) override;
    String EditIp() override;
    String EditPort() override;
    void SetEditReq(const String& Text) override;
    String EditReq() override;
    void SetDeleteItem(const String& Name, HICON Icon) override;

    // --- what the update fills ------------------------------------------------------------------------
    void SetUpdateText(const String& Text) override;
    void SetProgressText(const String& Text) override;
    void SetProgressPos(int Pos) override;
    void SetResultText(const String& Text) override { FResultText = Text; }

    // --- the answers (uFrmDialogsAnswers.cpp) --------------------------------------------------------
    void RzBtnAllow14Click(TObject* Sender);
    void RzBtnBlock14Click(TObject* Sender);
    void RzBtnCheck14Click(TObject* Sender);
    void RzRadioAdd6_1Click(TObject* Sender);
    void RzBtnAdd6Click(TObject* Sender);
    void RzBtnChangeApp2Click(TObject* Sender);
    void RzBtnChangeIP3Click(TObject* Sender);
    void RzBtnChangeReq4Click(TObject* Sender);
    void RzBtnDelete9Click(TObject* Sender);
    void RzBtnBrowse2Click(TObject* Sender);
    void RzBtnBrowse6Click(TObject* Sender);
    void RzBtnCancel1Click(TObject* Sender);
    void RzBtnUpdate10Click(TObject* Sender);
    void RzBtnOk15Click(TObject* Sender);
    void RzBtnCancel17Click(TObject* Sender);
    void RzBtnCloseClick(TObject* Sender);
    // Hide_, then the modal result n: ends the caller's ShowModal with n.
    void Answer(int N);
    // Redraws the add page's option, edit and Browse pictures for the chosen option.
    void SkinAddOptions();
    // The add page's Tab stops and Browse button as the chosen option wants them.
    void FollowAddChoice();

    // The dialog's answer could not be stored: what the prompt shows instead of closing (empty when the
    // last answer was stored).
    String LastAnswerError() const { return FLastAnswerError; }
    // Why the rule page on show refused its input, as the page shows it (empty while it refused nothing).
    String InputError() const;

    // --- components -----------------------------------------------------------------------------------
    TNotebook* Notebook1;
    TRzBmpButton *RzBtnClose, *RzBtnHelp, *RzBtnClose2;
    TButton* BtnCancel1;
    TOpenDialog* OD1;
    // Carried by the form for the file dialogs it may offer; nothing shows it yet.
    TJvOpenDialog* JvOpenDialog1;
    TImage *ImgSplitL, *ImgSplitC, *ImgSplitR;
    // "trustedadd"
    TPanel* PanelTrAdd;
    TImage *ImgTop6, *ImgFon6, *ImgAddRadio6_1, *ImgAddRadio6_2, *ImgSplit6;
    TLabel *lbCap6, *lbPort6;
    TRzBmpButton *RzRadioAdd6_1, *RzRadioAdd6_2, *RzBtnBrowse6, *RzBtnAdd6, *RzBtnCancel6;
    TFwBmpEdit *FwEditAdd6_1, *FwEditAdd6_2;
    TFwBmpEditIP* FwEditIPAdd6_2;
    // "blockededitapp"
    TPanel* PanelEditApp;
    TImage *ImgBlTop2, *ImgBlFon2, *ImgAppIcon1, *ImgSplit2;
    TLabel *LbCap2, *lbAppName1, *lbSelApp1;
    TFwBmpEdit* FwEditApp1;
    TRzBmpButton *RzBtnBrowse2, *RzBtnChangeApp2, *RzBtnCancel2;
    // "blockededitip"
    TPanel* PanelEditIP;
    TImage *ImgBlTop3, *ImgBlFon3, *ImgSplit3;
    TLabel *lbCap3, *lbIP3, *lbPort3;
    TFwBmpEditIP* FwEditIP3;
    TFwBmpEdit* FwEditPort3;
    TRzBmpButton *RzBtnChangeIP3, *RzBtnCancel3;
    // "blockededitreq"
    TPanel* PanelEditReq;
    TImage *ImgBlTop4, *ImgBlFon4, *ImgSplit4;
    TLabel* LbCap4;
    TFwBmpEdit* FwEditReq4;
    TRzBmpButton *RzBtnChangeReq4, *RzBtnCancel4;
    // "blockeddelete"
    TPanel* PanelDelete;
    TImage *ImgBlTop5, *ImgBlFon5, *ImgAppIcon5, *ImgSplit5;
    TLabel *lbCap5, *lbAppName5, *lbMsg5;
    TRzBmpButton *RzBtnUnblock5, *RzBtnCancel5, *RzBtnUnblock5_1, *RzBtnCancel5_1, *RzBtnUnblock5_2,
        *RzBtnCancel5_2, *RzBtnDelete9, *RzBtnCancel9;
    // "update"
    TPanel* PanelUpdate;
    TImage *ImgTop10, *ImgFon10, *ImgUpdate, *ImgSplit10;
    TLabel *lbCap10, *lbUpdate10, *lbMsg10;
    TRzBmpButton *RzBtnUpdate10, *RzBtnCancel10;
    // "access"
    TPanel* PanelAccess;
    TImage *ImgFon14, *ImgLogo14;
    TLabel *LbText14_1, *LbText14_2, *LbText14_3;
    TRzBmpButton *RzBtnCheck14, *RzBtnAllow14, *RzBtnBlock14;
    // "dialogyesno"
    TPanel* PanelYesNo;
    TImage *ImgTop16, *ImgFon16, *ImgSplit16;
    TLabel *LbCap16, *LbMsg16;
    TRzBmpButton *RzBtnOk16, *RzBtnCancel16;
    // "progress"
    TPanel* PanelProgress;
    TImage *ImgTop17, *ImgFon17;
    TLabel *lbCap17, *lbMsg17;
    TFwProgress* FwProgress17;
    TRzBmpButton* RzBtnCancel17;

    TFrmShaddow* frmShad = nullptr;
    bool Moving = false;
    int CurX = 0, CurY = 0;

protected:
    void Dispatch(TMessage& Message) override;
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DoHide() override;

private:
    bool FPicturesDrawn = false;
    // The control the page on show gives the focus at each showing.
    TWinControl* FShowFocus = nullptr;
    // While the prompt shows: the thread's other windows are watched, and a lift of the prompt is posted.
    void WatchOtherWindows(bool On);
    bool FKeepPosted = false;
    // The window the user was in when the prompt came up: it has the keys back once the prompt goes.
    HWND FReturnTo = nullptr;
    void GiveActivationBack();
    void FormCreate();
    void BuildPages();
    TPanel* AddPage(const String& Name, int Width, int Height);
    TImage* AddImage(TWinControl* Parent, const String& Name, int L, int T, int W, int H);
    TLabel* AddLabel(TWinControl* Parent, const String& Name, int L, int T, int W, int H);
    TLabel* AddCaption(TWinControl* Parent, const String& Name);
    TRzBmpButton* AddButton(TWinControl* Parent, const String& Name, int L, int T, int W, int H);
    TFwBmpEdit* AddEdit(TWinControl* Parent, const String& Name, int L, int T, int W);
    TFwBmpEditIP* AddEditIP(TWinControl* Parent, const String& Name, int L, int T);
    void Header(TPanel* Page, TImage*& Top, TLabel*& Cap, TImage*& Fon, const String& TopPng,
                const String& FonPng);
    TImage* Separator(TWinControl* Parent, const String& Name, int T);
    void LoadPictures();
    void DrawProgressPictures();
    void SkinButtons();
    void ComposeSeparators();
    void MakeDraggable(TControl* Control, bool TopOnly);
    void PlaceCorners(TRzBmpButton* Help, int HelpX, TRzBmpButton* Close, int CloseX);
    void ReLay(bool English);
    void SetDeleteTexts();
    // Stay: the named edit gets the focus with its text selected, and the dialog stays open.
    void Stay(TWinControl* Edit);
    bool ValidAddress(TFwBmpEditIP* Address, TFwBmpEdit* Port);
    // Stay on Edit and show the reason (a text of LangInputErrors) on the page.
    void Refuse(TWinControl* Edit, int Reason);
    TLabel* InputErrorLabel() const;
    // The rule pages' edits, and their texts joined: a refused input that the user changes takes the
    // reason away, as it no longer answers what the page shows.
    std::vector<TCustomEdit*> InputEdits() const;
    String InputText() const;
    void InputChanged();
    bool AnswerPrompt(bool Allow);
    void DeleteQuestion();
    void StampCancel();

    TDlgType FActiveDlg = dlgNone;
    TLabel *FLbApp14 = nullptr, *FLbAppPath14 = nullptr, *FLbIP14 = nullptr, *FLbPort14 = nullptr,
           *FlbMsg14_2 = nullptr;
    String FLastAnswerError;
    String FResultText; // the result page's message for its next show, set by a failed update
    TLabel* FAnswerError = nullptr;
    // The rule pages' line that says why their input was refused, and the reason shown (-1 none).
    TLabel *FInputErrorAdd = nullptr, *FInputErrorApp = nullptr, *FInputErrorIP = nullptr,
           *FInputErrorReq = nullptr;
    int FInputError = -1;
    String FRefusedInput; // the rule page's input as it was refused
};

extern TFrmDialogs* FrmDialogs;
