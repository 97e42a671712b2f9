#pragma once
// The settings page the main window hosts: the overview with its four tool boxes (trusted list, blocked
// list, updates, language), the two rule lists (trusted and blocked rules under Rules, on string trees that
// keep a TRuleGridData per row), the rule counters, the last update check, the manual update check and the
// language switch of every window. The rule lists' code is in uFrmSettingsRules.cpp.

#include <cstdint>
#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/ImageList.h"
#include "framework/Imaging.h"
#include "framework/StdCtrls.h"
#include "service_link/FirewallWindows.h"
#include "styled_controls/RzBmpBtn.h"
#include "styled_controls/RzComboBox.h"
#include "treeview/DataStringTree.h"

enum TSettingsTools { stNone, stMain, stTrusted, stBlocked };

// One row of a rule list.
struct TRuleGridData {
    int num = 0;
    String itemText;
    int64_t addedUnix = 0;
    double addedDate = 0;
    String addedText;
    int ptype = 0;
    String key;
    String ip;
    int port = 0;
    String reqText;
    int imageIndex = 0;
};

// Counters of the listed rules by allow type (1 trusted, 2 blocked) and kind (ptype 0, 1, 2).
extern int BlockedAppCount, BlockedIPCount, BlockedReqCount;
extern int TrustedAppCount, TrustedIPCount, TrustedReqCount;

// What the rule lists use of the dialog host's rule pages: the dialog protocol and the pages' edits.
class TRuleDialogsLink {
public:
    virtual ~TRuleDialogsLink() = default;
    virtual void SetDlgDataType(int Value) = 0;
    virtual bool SetActiveDlg(TDlgType ADlg) = 0;
    virtual int ShowModal() = 0;
    // Add page: whether the application option is chosen, the path, the four octets joined by ".", the port.
    virtual bool AddAppChosen() = 0;
    virtual String AddPath() = 0;
    virtual String AddIp() = 0;
    virtual String AddPort() = 0;
    // Edit pages, filled before the show and read after it. Icon may be 0; the page copies it.
    virtual void SetEditApp(const String& Name, const String& Path, HICON Icon) = 0;
    virtual String EditAppPath() = 0;
    virtual void SetEditIP(const String& P1, const String& P2, const String& P3, const String& P4,
                           const String& Port) = 0;
    virtual String EditIp() = 0;
    virtual String EditPort() = 0;
    virtual void SetEditReq(const String& Text) = 0;
    virtual String EditReq() = 0;
    // Delete page: the item's name and, for an application, its icon (0 for none).
    virtual void SetDeleteItem(const String& Name, HICON Icon) = 0;
};

// The header pictures the lists draw their owner-drawn headers from, loaded once per page with its window
// (Load does nothing the second time), and by the first header painted should a header paint before.
struct TListHeaderPictures {
    std::unique_ptr<TPngImage> Col, Col_k, Col_n, Col_fk, Col_k_fk, Col_n_fk, ColFirst, ColLast;
    void Load();
};
// Paints one header cell of a list the way the rule lists and the network page draw them. AllColumnsEdged
// gives every column its right edge (the network page); CaptionShift moves captions down.
void DrawListHeader(TListHeaderPictures& P, THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements,
                    TColumnIndex NoEdgeColumn, int CaptionShift);

class TfrmSettings : public TForm {
public:
    explicit TfrmSettings(TComponent* AOwner);
    ~TfrmSettings() override;

    // --- overview ---
    TPanel *PanelMain, *PanelMainTop, *PanelMainBody;
    TImage *ImgMainTop, *ImgMainBody, *ImgPanel1, *ImgPanel2, *ImgPanel3, *ImgPanel4;
    TLabel *LbMain1, *Label5, *LbMain4, *LbMain2, *LbMain3, *Label1, *LbMain5, *Label3, *LbMain6;
    TPanel *PanelToolTrusted, *PanelToolBlocked, *PanelToolUpdate, *PanelToolLang;
    TRzBmpButton *BtnViewList1, *BtnAddEntry1, *btnViewList2, *BtnAddEntry2, *BtnUpdates;
    TRzComboBox* CBLang;
    // --- trusted list ---
    TPanel *PanelTrusted, *PanelTrustedTop, *PanelTrustedBody, *Panel5, *PanelGrid2;
    TImage *ImgTrustedTop, *ImgTrustedBody, *Image11, *Image9;
    TLabel* LbTrusted1;
    // The filter's hint, a window of its own so that it can lie over the edit's window.
    TPanel* StFilter2;
    TRzBmpButton *RzBtnTrusted1, *BtnAdd2, *BtnEdit2, *BtnDelete2;
    TEdit* EdFilter2;
    TDataStringTree* VST2;
    // --- blocked list ---
    TPanel *PanelBlocked, *PanelBlockedTop, *PanelBlockedBody, *PanelSer, *PanelGrid;
    TImage *ImgBlockedTop, *ImgBlockedBody, *Image4, *Image8;
    TLabel* LbBlocked1;
    TPanel* StFilter1;
    TRzBmpButton *RzBtnBlocked1, *BtnAdd1, *BtnEdit1, *BtnDelete1;
    TEdit* EdFilter1;
    TDataStringTree* VST1;
    TImageList* ImageList1;

    TSettingsTools ActiveTool = stNone;
    // The dialog host's rule pages; nullptr until the host exists (the handlers then do nothing).
    TRuleDialogsLink* RuleDialogs = nullptr;

    // --- the page ---
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void SetActiveTool(TSettingsTools AActiveTool);
    void UpdateLabelsText();
    void ChangeLanguage(int Idx);
    // Gives the language box the height its font needs.
    void FitLanguageBox();
    void AdjustOriginSizes();
    // Applies the box's language to every window; stores it as "lang" only when the user chose it.
    void CBLangChange(TObject* Sender);
    void InitTabs();
    void UpdateSkinControls();
    void BtnViewList1Click(TObject*) { SetActiveTool(stTrusted); }
    void btnViewList2Click(TObject*) { SetActiveTool(stBlocked); }
    void RzBtnBlocked1Click(TObject*) { SetActiveTool(stMain); }
    void BtnUpdatesClick(TObject* Sender);

    // --- the rule lists ---
    void FillRuleGrid(TDataStringTree* VST, int AllowType, const String& AFocusKey);
    void ReindexNumColumn(TDataStringTree* VST);
    void FilterGrid(TDataStringTree* VST, const String& ATxt);
    void SetGridButtons(TDataStringTree* VST, TRzBmpButton* BtnEdit, TRzBmpButton* BtnDelete);
    void VSTHeaderClick(TDataStringTree* VST, TColumnIndex Column, TMouseButton Button);
    int CompareRows(TDataStringTree* VST, PDataNode Node1, PDataNode Node2, TColumnIndex Column);
    String CellText(TDataStringTree* VST, PDataNode Node, TColumnIndex Column);
    void BtnAdd1Click(TObject*) { AddRule(false); }
    void BtnAdd2Click(TObject*) { AddRule(true); }
    void BtnEdit1Click(TObject*) { EditRule(false); }
    void BtnEdit2Click(TObject*) { EditRule(true); }
    void BtnDelete1Click(TObject*) { DeleteRule(false); }
    void BtnDelete2Click(TObject*) { DeleteRule(true); }
    static TRuleGridData* Row(TBaseDataTree* VST, PDataNode Node);

protected:
    void CreateWnd() override;

private:
    bool FPicturesDrawn = false;
    void Build();
    TPanel* BuildListPanel(bool Trusted);
    void SetupList(TDataStringTree* VST, bool Trusted);
    void SetupFilter(TEdit* Edit, TPanel* Hint, TImage* Frame, TDataStringTree* VST);
    void PlaceToolButtons();
    bool ChosenByUser(TObject* Sender) const;
    void MakeRoomForRowButtons(TDataStringTree* VST, TRzBmpButton* BtnEdit, TRzBmpButton* BtnDelete);
    void AddRule(bool Trusted);
    void EditRule(bool Trusted);
    void DeleteRule(bool Trusted);
    // Takes the row of the rule under Key off the list once the rule is no longer stored.
    void DropRuleRow(TDataStringTree* VST, bool Trusted, const String& Key);
    void SortByHeader(TDataStringTree* VST);
    TListHeaderPictures FHeader;
};

// Adds 1 to the counter of (AllowType, PType) for IncType 0, otherwise subtracts 1 when it is above 0.
void UdateRuleNumbers(int AllowType, int PType, int IncType);
// The text "dd.mm.yyyy hh:nn" of a rule's time.
String RuleAddedText(double AddedDate);

extern TfrmSettings* frmSettings;
