#pragma once
// The network activity page the main window hosts: a two-level tree of the applications that hold
// connections and their connections, brought up to date from the monitor's connection table every five
// seconds in place, so that expansion, selection and order survive the refresh.

#include <memory>

#include "firewall_ui/uFrmSettings.h"
#include "framework/DateTime.h"
#include "service_link/FirewallUnit.h"

// One row of the tree: an application (level 0) or one of its connections (level 1).
struct TNetGridData {
    double time = 0;
    String timeText;
    String name;
    String folder;
    String ipText;
    int octet1 = 0, octet2 = 0, octet3 = 0, octet4 = 0;
    int port = 0;
    TMyConInfo con;
    int order = 0;
    int level = 0;
    bool seen = false;
    bool wasSelected = false;
};

// "TCP OUT", "UDP (listen)", ...: the protocol's name with the direction; empty for unknown protocols.
String ProtocolText(const TMyConInfo& Con);
// The four numbers of a dotted address (0 where a part is missing or not a number).
void OctetsOf(const String& IpText, int& O1, int& O2, int& O3, int& O4);

class TfrmNetwork : public TForm {
public:
    explicit TfrmNetwork(TComponent* AOwner);
    ~TfrmNetwork() override;

    TPanel *PanelNetwork, *PanelGrid;
    TImage *ImgTop, *ImgBody, *Image8;
    TLabel* LbNetCap;
    TDataStringTree* VST3;
    TTimer* TimerCon;

    int FSortIdx = 0;
    // The clock of the rows' times (tests put their own here).
    TDateTime (*Clock)() = Now;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FillNetworkGrid();
    void TimerConTimer(TObject*) { FillNetworkGrid(); }
    void ChangeLanguage(int Idx);
    void VST3HeaderClick(TColumnIndex Column, TMouseButton Button);
    void VST3MouseDown(TMouseButton Button, int X, int Y);
    int CompareRows(PDataNode Node1, PDataNode Node2, TColumnIndex Column);
    String CellText(PDataNode Node, TColumnIndex Column);
    TNetGridData* Row(PDataNode Node) const;
    // The picture an application's row shows in its first cell; nullptr before the page's window exists.
    TPngImage* RowPicture(bool Expanded, bool Hot) const;

protected:
    void CreateWnd() override;

private:
    void SetupTree();
    TListHeaderPictures FHeader;
    std::unique_ptr<TPngImage> FRowEdge, FRow, FRow_k, FRow_fk, FRow_k_fk;
};

extern TfrmNetwork* frmNetwork;
