// The main window's frame: its components, creation and start-up data, pictures, page switching, the
// language, the window's shape, hiding to the tray and the mode buttons' texts. The tray menu lives in
// MainFormTray.cpp, the advert strip in MainFormStrip.cpp.

#include "firewall_ui/MainForm.h"

#include <windows.h>

#include <algorithm>

#include "firewall_ui/SharedPictures.h"
#include "firewall_ui/SkinButtons.h"
#include "firewall_ui/Unit2.h"
#include "firewall_ui/frTrafficChart.h"
#include "firewall_ui/uFrAdvert.h"
#include "firewall_ui/uFrmNetwork.h"
#include "firewall_ui/uFrmSettings.h"
#include "firewall_ui/uFrmShaddow.h"
#include "framework/DateTime.h"
#include "framework/Registry.h"
#include "popup_menus/AdvMenus.h"
#include "service_link/DecimalText.h"
#include "service_link/FilterMode.h"
#include "service_link/FirewallUnit.h"
#include "service_link/TrafficMonitor.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "service_link/uLogThread.h"
#include "service_link/uThreadUpdate.h"
#include "service_link/uWinVersion.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

TMainFrm* MainFrm = nullptr;

namespace {

const TColor TabBackground = TColor(RGB(254, 254, 254));
const TColor InactiveTabFont = TColor(RGB(128, 128, 128));
const wchar_t* const ProductPage = L"http://www.zorvane.example/firewall/";
const wchar_t* const MakerHomePage = L"http://www.zorvane.example/";
const wchar_t* const SupportPage = L"http://www.zorvane.example/support/";

// The window's drop shadow as the window reaches it.
class TMainShadow : public TFrmShaddow, public TFrmShaddowLink {
public:
    using TFrmShaddow::TFrmShaddow;
    bool Visible() const override { return TFrmShaddow::Visible(); }
    void UpdateSize_(int AWidth, int AHeight) override { TFrmShaddow::UpdateSize_(AWidth, AHeight); }
};

// A counter's label: it stands at its place in the design, and a number too wide for the room left of the
// page's edge moves it left instead of losing its last digits there.
class TCounterLabel : public TRzLabel {
public:
    TCounterLabel(TComponent* AOwner, int AHomeLeft) : TRzLabel(AOwner), FHomeLeft(AHomeLeft) {}
    void AdjustBounds() override
    {
        TRzLabel::AdjustBounds();
        if (!Parent())
            return;
        const int left = std::min(FHomeLeft, Parent()->ClientWidth() - CounterRightMargin - Width());
        if (left != Left())
            SetLeft(left);
    }

private:
    // The page's picture keeps this much free at its right edge.
    static constexpr int CounterRightMargin = 5;
    int FHomeLeft;
};

} // namespace

// --- the links the service link drives ----------------------------------------------------------------

namespace {

TButtonBitmapSlot StateSlot(TButtonBitmapKind Kind)
{
    switch (Kind) {
    case bbUp:
        return TButtonBitmapSlot::Up;
    case bbUpAndFocused:
        return TButtonBitmapSlot::UpAndFocused;
    case bbDisabled:
        return TButtonBitmapSlot::Disabled;
    case bbDown:
        return TButtonBitmapSlot::Down;
    case bbDownAndFocused:
        return TButtonBitmapSlot::DownAndFocused;
    case bbStayDown:
        return TButtonBitmapSlot::StayDown;
    case bbHot:
        return TButtonBitmapSlot::Hot;
    case bbHotAndFocused:
        return TButtonBitmapSlot::HotAndFocused;
    }
    return TButtonBitmapSlot::Up;
}

} // namespace

void TBmpButtonLink::Assign(TButtonBitmapKind Kind, TGraphic* Picture)
{
    FButton->Bitmaps()->SetBitmap(StateSlot(Kind), Picture);
    FButton->Invalidate();
}

void TBmpButtonLink::Take(TButtonBitmapKind Kind, std::unique_ptr<TBitmap> Picture)
{
    // The state keeps the picture itself: one bitmap fewer made and copied per state.
    FButton->Bitmaps()->Share(StateSlot(Kind), std::move(Picture));
    FButton->Invalidate();
}

void TBmpButtonLink::Share(TButtonBitmapKind Kind, const std::shared_ptr<TBitmap>& Picture)
{
    FButton->Bitmaps()->Share(StateSlot(Kind), Picture);
    FButton->Invalidate();
}

void TBmpButtonLink::Promise(TButtonBitmapKind Kind, std::function<std::shared_ptr<TBitmap>()> Make)
{
    FButton->Bitmaps()->Promise(StateSlot(Kind), std::move(Make));
    FButton->Invalidate();
}

void SkinBmpButton(TRzBmpButton* Button, const String& Family, TColor Color)
{
    TBmpButtonLink link(Button);
    SkinBmpButton(link, Family, Color);
}

class TMainFrm::TLink : public TMainFrmLink {
public:
    explicit TLink(TMainFrm& AForm) : F(AForm)
    {
        for (TRzBmpButton* b :
             {F.ButtonTraining, F.ButtonAllow, F.ButtonAllBlock, F.PanelButton11, F.PanelButton12})
            Buttons.push_back(std::make_unique<TBmpButtonLink>(b));
        for (TMenuItem* it : {F.PopupItem1_1, F.PopupItem1_2, F.PopupItem1_3, F.PopupItem1_4, F.PopupItem1_5})
            Items.push_back(std::make_unique<TMenuItemAdapter>(it));
    }
    TTimer& Timer1() override { return *F.Timer1; }
    TTimer& Pravilo() override { return *F.Pravilo; }
    TTimer& TimerLogs() override { return *F.TimerLogs; }
    TTimer& TimerUpdate() override { return *F.TimerUpdate; }
    TRzBmpButtonLink& ButtonTraining() override { return *Buttons[0]; }
    TRzBmpButtonLink& ButtonAllow() override { return *Buttons[1]; }
    TRzBmpButtonLink& ButtonAllBlock() override { return *Buttons[2]; }
    TRzBmpButtonLink& PanelButton11() override { return *Buttons[3]; }
    TRzBmpButtonLink& PanelButton12() override { return *Buttons[4]; }
    TMenuItemLink& PopupItem1(int Index) override { return *Items.at(size_t(Index - 1)); }
    TLabel& LbTrafNum1() override { return *F.LbTrafNum1; }
    TLabel& LbTrafNum2() override { return *F.LbTrafNum2; }
    TLabel& LbConNum1() override { return *F.LbConNum1; }
    TLabel& LbConNum2() override { return *F.LbConNum2; }
    TTrafficChartFrameLink& FTrafficChartFrame() override { return *F.FTrafficChartFrame; }
    TTrafficChartFrameLink& FTrafficChartFrame2() override { return *F.FTrafficChartFrame2; }
    bool Form2Open() const override { return Form2 != nullptr; }
    TFrmDialogsLink* FrmDialogs() override { return F.Dialogs; }
    void HandleNeeded() override { F.Handle(); }
    void BringToFront() override { F.BringToFrontIfShowing(); }

    TMainFrm& F;
    std::vector<std::unique_ptr<TBmpButtonLink>> Buttons;
    std::vector<std::unique_ptr<TMenuItemAdapter>> Items;
};

TMainFrmLink& TMainFrm::Link()
{
    return *FLink;
}

void TMainFrm::BringToFrontIfShowing()
{
    // A page of the dialog host keeps the front: the splash closing while a page shows (its timer runs
    // from the start) would otherwise lift the window over the page the user is answering.
    if (Dialogs && Dialogs->ActiveDlg() != dlgNone)
        return;
    if (Showing())
        SetForegroundWindow(Handle());
}

// --- construction -------------------------------------------------------------------------------------

TMainFrm::TMainFrm(TComponent* AOwner) : TForm(AOwner)
{
    Build();
    FLink = std::make_unique<TLink>(*this);
    FMonitor = std::make_unique<TTrafficMonitor>(*FLink);
    FModes = std::make_unique<TFilterModeControl>(*FLink);

    for (TRzBmpButton* b : {ButtonTraining, ButtonAllow, ButtonAllBlock}) {
        const size_t i = b == ButtonTraining ? 0 : b == ButtonAllow ? 1 : 2;
        b->OnClick = [this, i](TObject*) { FModes->ButtonTrainingClick(*FLink->Buttons[i]); };
    }
    PanelButton11->OnClick = [this](TObject*) { FModes->PanelButton11Click(*FLink->Buttons[3]); };
    PanelButton12->OnClick = [this](TObject*) { FModes->PanelButton11Click(*FLink->Buttons[4]); };
    Timer1->SetOnTimer([this](TObject* Sender) { FMonitor->Timer1Timer(Sender); });
    Pravilo->SetOnTimer([this](TObject* Sender) { FModes->PraviloTimer(Sender); });
    TimerLogs->SetOnTimer([this](TObject*) { TimerLogsTimer(*TimerLogs); });
    TimerUpdate->SetOnTimer([this](TObject*) { TimerUpdateTimer(*TimerUpdate); });

    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnHide = [this](TObject* Sender) { FormHide(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    OnCanResize = [this](TObject* Sender, int& W, int& H, bool& R) { FormCanResize(Sender, W, H, R); };
    // The close button only hides the window (AppMinimize); closing it any other way does the same.
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
}

TMainFrm::~TMainFrm()
{
    // OnDestroy and the components go while the window's own members still exist: FormDestroy frees the
    // pictures, and the timers', buttons' and tray's handlers reach the monitor and the mode control. Left to
    // the base destructors, both ran on members already gone and the program crashed on its way out.
    BeforeDestruction();
    DestroyComponents();
    if (MainFrm == this)
        MainFrm = nullptr;
}

TRzBmpButton* TMainFrm::AddButton(TWinControl* AParent, const String& AName, int L, int T, int W, int H)
{
    auto* b = new TRzBmpButton(this);
    b->SetName(AName);
    b->SetParent(AParent);
    b->SetBounds(L, T, W, H);
    return b;
}

TRzLabel* TMainFrm::AddRzLabel(TWinControl* AParent, const String& AName, int L, int T, TColor AColor,
                               bool ABold, TRzLabel* ALabel)
{
    auto* lb = ALabel ? ALabel : new TRzLabel(this);
    lb->SetName(AName);
    lb->SetParent(AParent);
    lb->SetBounds(L, T, 100, 14);
    lb->SetTransparent(true);
    lb->SetParentFont(false);
    // Drawn without anti-aliasing (SetFontNonAntialiased) from here on: a label measured in one quality and
    // then the other would have its font made and measured twice.
    lb->Font()->SetQuality(fqNonAntialiased);
    lb->Font()->SetColor(AColor);
    if (ABold)
        lb->Font()->SetStyle(fsBold);
    return lb;
}

TLabel* TMainFrm::AddLabel(TWinControl* AParent, const String& AName, int L, int T)
{
    auto* lb = new TLabel(this);
    lb->SetName(AName);
    lb->SetParent(AParent);
    lb->SetBounds(L, T, 100, 14);
    lb->SetTransparent(true);
    lb->SetParentFont(false);
    lb->Font()->SetQuality(fqNonAntialiased);
    return lb;
}

void TMainFrm::Build()
{
    SetName(L"MainFrm");
    SetBorderStyle(bsNone);
    SetPosition(poScreenCenter);
    SetColor(clWhite);
    Font()->SetName(L"Tahoma");
    Font()->SetHeight(-11);
    Constraints.MinWidth = MainFormWidth;
    Constraints.MaxWidth = MainFormWidth;
    SetClientSize(MainFormWidth, 710);

    ImgFon = new TSharedPngImage(this);
    ImgFon->SetParent(this);
    ImgFon->SetAlign(alClient);
    ImgLogo = new TImage(this);
    ImgLogo->SetParent(this);
    ImgLogo->SetAutoSize(true);
    ImgLogo->SetBounds(8, 8, 180, 40);

    RzMainBtn = AddButton(this, L"RzMainBtn", 272, 32, 103, 38);
    RzNetworkBtn = AddButton(this, L"RzNetworkBtn", 378, 32, 140, 38);
    RzBtnSettings = AddButton(this, L"RzBtnSettings", 521, 32, 103, 38);
    RzAboutBtn = AddButton(this, L"RzAboutBtn", 627, 32, 103, 38);
    RzMainBtn->Tag = 1;
    for (TRzBmpButton* b : {RzMainBtn, RzNetworkBtn, RzBtnSettings, RzAboutBtn}) {
        b->SetParentFont(false);
        b->Font()->SetName(L"Tahoma");
        b->Font()->SetHeight(-11);
        b->Font()->SetStyle(fsBold);
        b->OnClick = [this](TObject* Sender) { RzMainBtnClick(Sender); };
        b->OnMouseEnter = [](TObject*) {};
        b->OnMouseLeave = [](TObject*) {};
    }
    RzBtnMinimize = AddButton(this, L"RzBtnMinimize", 699, 5, 20, 20);
    RzBtnClose = AddButton(this, L"RzBtnClose", 722, 5, 20, 20);
    RzBtnMinimize->SetCaption(L"_");
    RzBtnClose->SetCaption(L"x");
    for (TRzBmpButton* b : {RzBtnMinimize, RzBtnClose})
        b->SetAnchors(akTop | akRight);
    RzBtnMinimize->OnClick = [this](TObject* Sender) { RzBtnMinimizeClick(Sender); };
    RzBtnClose->OnClick = [this](TObject* Sender) { RzBtnCloseClick(Sender); };

    Notebook1 = new TNotebook(this);
    Notebook1->SetName(L"Notebook1");
    Notebook1->SetParent(this);
    Notebook1->SetBounds(10, 70, 727, 494);
    auto page = [this](const wchar_t* Caption, const wchar_t* PanelName, int Height) {
        TPage* p = Notebook1->AddPage(Caption);
        auto* panel = new TPanel(this);
        panel->SetName(PanelName);
        panel->SetParent(p);
        panel->SetBevelOuter(bvNone);
        panel->SetCaption(L"");
        panel->SetColor(clWhite);
        panel->SetBounds(0, 0, 727, Height);
        return panel;
    };
    PanelMain = page(L"Main", L"PanelMain", 440);
    PanelNetwork = page(L"Network", L"PanelNetwork", 490);
    PanelSettings = page(L"Settings", L"PanelSettings", 490);
    PanelAbout = page(L"About", L"PanelAbout", 440);
    PanelAbout->SetColor(TColor(RGB(76, 76, 76)));
    BuildOverview();
    BuildAbout();

    PanelBotLabels = new TPanel(this);
    PanelBotLabels->SetName(L"PanelBotLabels");
    PanelBotLabels->SetParent(this);
    PanelBotLabels->SetBevelOuter(bvNone);
    PanelBotLabels->SetCaption(L"");
    PanelBotLabels->SetColor(clWhite);
    // The maker's line stands on the window's bottom edge and stays there as the strip changes the height.
    PanelBotLabels->SetBounds(0, ClientHeight() - 18, 217, 18);
    PanelBotLabels->SetAnchors(akLeft | akBottom);
    Label4 = AddLabel(PanelBotLabels, L"Label4", 12, 2);
    Label4->SetCaption(L"\x00A9 Zorvane");
    Label4->Font()->SetStyle(fsUnderline);
    Label4->Font()->SetColor(TColor(RGB(102, 102, 102)));
    Label4->SetCursor(crHandPoint);
    Label4->OnClick = [this](TObject* Sender) { Label4Click(Sender); };

    BuildStrip();
    BuildTray();

    BuildSkinManager();
    sSkinProvider1 = new TsSkinProvider(this);
    sSkinProvider1->SkinData()->SetSkinSection(L"FORM");
    sSkinProvider1->SkinData()->SetCustomColor(true);
    sSkinProvider1->SkinData()->SetCustomFont(true);
    sSkinProvider1->SetDrawNonClientArea(false);

    auto timer = [this](unsigned Interval) {
        auto* t = new TTimer(this);
        t->SetEnabled(false);
        t->SetInterval(Interval);
        return t;
    };
    Timer1 = timer(1000);
    Pravilo = timer(1000);
    TimerLogs = timer(ReportIntervalMs());
    TimerUpdate = timer(300000);
}

void TMainFrm::BuildOverview()
{
    Image2 = new TSharedPngImage(this);
    Image2->SetParent(PanelMain);
    Image2->SetBounds(0, 0, 727, 40);
    Image5 = new TSharedPngImage(this);
    Image5->SetParent(PanelMain);
    Image5->SetBounds(0, 89, 727, 351);

    ButtonTraining = AddButton(PanelMain, L"ButtonTraining", 10, 8, 151, 125);
    ButtonAllow = AddButton(PanelMain, L"ButtonAllow", 175, 8, 151, 125);
    ButtonAllBlock = AddButton(PanelMain, L"ButtonAllBlock", 340, 8, 151, 125);
    PanelButton11 = AddButton(PanelMain, L"PanelButton11", 529, 31, 183, 50);
    PanelButton12 = AddButton(PanelMain, L"PanelButton12", 529, 81, 183, 50);
    PanelButton11->Tag = -1;
    PanelButton12->Tag = -1;
    for (TRzBmpButton* b : {ButtonTraining, ButtonAllow, ButtonAllBlock, PanelButton11, PanelButton12})
        b->SetButtonSize(bszStretchToButton);

    lbPanelOpt = AddLabel(PanelMain, L"lbPanelOpt", 546, 14);
    lbPanelOpt->Font()->SetColor(TColor(RGB(166, 166, 166)));
    lbPanelOpt->Font()->SetHeight(-12);
    lbPanelOpt->SetCaption(L"Advanced Options");

    auto place = [this](const wchar_t* Name, int Top) {
        auto* p = new TPanel(this);
        p->SetName(Name);
        p->SetParent(PanelMain);
        p->SetBevelOuter(bvNone);
        p->SetCaption(L"");
        p->SetColor(clWhite);
        p->SetBounds(2, Top, 566, 124);
        return p;
    };
    ChartPlace2 = place(L"FTrafficChartFrame2", 156);
    ChartPlace = place(L"FTrafficChartFrame", 311);
    ChartPlace->SetAnchors(akLeft | akBottom);
    auto chart = [this](TPanel* Place) {
        auto* f = new TTrafficChartFrame(this);
        f->SetParent(Place);
        f->SetBounds(0, 0, Place->Width(), Place->Height());
        f->chMainChart->MarginLeft = 50;
        f->chMainChart->SetBounds(-4, 0, 570, Place->Height());
        f->PlaceLabels();
        for (TLabel* lb : {f->l1hrAgo, f->l2hrAgo, f->l3hrAgo}) {
            lb->SetWidth(70);
            lb->SetAlignment(taCenter);
        }
        // A click opens the hint of the point under the mouse, or closes the open one.
        f->chMainChart->OnMouseDown = [f](TObject*, TMouseButton, TShiftState, int X, int Y) {
            TPoint p = f->chMainChart->ClientToScreen(TPoint(X, Y));
            f->FormShow_(p.x, p.y, X, Y);
        };
        return f;
    };
    FTrafficChartFrame2 = chart(ChartPlace2);
    FTrafficChartFrame = chart(ChartPlace);

    const TColor grey = TColor(RGB(102, 102, 102));
    LbCon1 = AddRzLabel(PanelMain, L"LbCon1", 573, 162, grey, true);
    LbCon2 = AddRzLabel(PanelMain, L"LbCon2", 572, 182, grey, false);
    LbCon3 = AddRzLabel(PanelMain, L"LbCon3", 572, 204, grey, false);
    // The counters' labels are placed as the others but keep every digit inside the page.
    auto counter = [this](const wchar_t* Name, int Top, TColor Color) {
        return AddRzLabel(PanelMain, Name, 694, Top, Color, true, new TCounterLabel(this, 694));
    };
    LbConNum1 = counter(L"LbConNum1", 183, TColor(RGB(107, 133, 19)));
    LbConNum2 = counter(L"LbConNum2", 205, TColor(RGB(252, 143, 2)));
    LbTraf1 = AddRzLabel(PanelMain, L"LbTraf1", 573, 316, grey, true);
    LbTraf2 = AddRzLabel(PanelMain, L"LbTraf2", 572, 336, grey, false);
    LbTraf3 = AddRzLabel(PanelMain, L"LbTraf3", 572, 358, grey, false);
    LbTrafNum1 = counter(L"LbTrafNum1", 336, TColor(RGB(120, 172, 208)));
    LbTrafNum2 = counter(L"LbTrafNum2", 358, TColor(RGB(255, 123, 136)));
    for (TRzLabel* lb : {LbConNum1, LbConNum2, LbTrafNum1, LbTrafNum2})
        lb->SetCaption(L"0");
}

void TMainFrm::BuildAbout()
{
    // The about page's picture waits for the page to show.
    Image6 = new TSharedPngImage(this);
    Image6->SetParent(PanelAbout);
    Image6->SetBounds(0, 0, 727, 440);
    const TColor light = TColor(RGB(230, 230, 230));
    lbAbout3 = AddLabel(PanelAbout, L"lbAbout3", 40, 150);
    lbAbout3->Font()->SetColor(light);
    lbAboutVer = AddLabel(PanelAbout, L"lbAboutVer", 120, 150);
    lbAboutVer->Font()->SetColor(light);
    lbAboutVer->Font()->SetStyle(fsBold);
    lbAboutLink = AddLabel(PanelAbout, L"lbAboutLink", 40, 180);
    lbAboutLink->Font()->SetColor(clSilver);
    lbAboutLink->Font()->SetStyle(fsBold | fsUnderline);
    lbAboutLink->SetCursor(crHandPoint);
    lbAboutLink->SetCaption(ProductPage);
    lbAboutLink->OnClick = [this](TObject* Sender) { lbAboutLinkClick(Sender); };
    RzBtnAbout3 = AddButton(PanelAbout, L"RzBtnAbout3", 40, 230, 217, 40);
    RzBtnAbout3->SetParentFont(false);
    RzBtnAbout3->Font()->SetColor(clWhite);
    RzBtnAbout3->OnClick = [this](TObject* Sender) { RzBtnAbout3Click(Sender); };
    lbAbout9 = AddLabel(PanelAbout, L"lbAbout9", 40, 380);
    lbAbout9->SetAutoSize(false);
    lbAbout9->SetWordWrap(true);
    lbAbout9->SetBounds(40, 380, 640, 32);
    lbAbout9->SetAnchors(akLeft | akBottom);
    lbAbout9->Font()->SetColor(light);
}

// --- creation -----------------------------------------------------------------------------------------

void TMainFrm::FormCreate(TObject*)
{
    MainFrm = this;
    Application->OnMinimize = [this](TObject* Sender) { AppMinimize(Sender); };
    Application->ShowMainForm = false;
    FInitFlag = true;

    DoubleBuffered = true;
    for (TWinControl* c : {static_cast<TWinControl*>(Notebook1), static_cast<TWinControl*>(PanelMain),
                           static_cast<TWinControl*>(PanelAbout), static_cast<TWinControl*>(PanelSettings)})
        c->DoubleBuffered = true;
    FTrafficChartFrame2->SetColorsSecondSeries(TColor(RGB(246, 220, 125)), TColor(RGB(242, 235, 183)));
    FTrafficChartFrame2->SetColorsFirstSeries(TColor(RGB(204, 211, 177)), TColor(RGB(237, 243, 215)));
    InitCharts();
    SetFontNonAntialiased();
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* p = dynamic_cast<TPanel*>(Components(i)))
            p->ParentBackground = false;
    for (TRzBmpButton* b : {ButtonTraining, ButtonAllow, ButtonAllBlock})
        b->OnDrawText = [this](TObject* S, TCanvas* C, TRect& P, TRect& T) {
            DrawModeButtonText(S, C, P, T);
        };
    for (TRzBmpButton* b : {PanelButton11, PanelButton12})
        b->OnDrawText = [this](TObject* S, TCanvas* C, TRect& P, TRect& T) {
            DrawFilterButtonText(S, C, P, T);
        };
    SetHeight(710);
    frmShad = new TMainShadow(this, L"shadow", true, false);
    RzBtnMinimize->ControlStyle &= ~csCaptureMouse;

    InitData();
    Init();
    initVav();
    if (RzBtnSplit->Tag == 0) {
        RzBtnSplit->Tag = 1;
        RzBtnSplitClick(nullptr);
    }
    sSkinManager1->SetActive(true);
    ChangeMenuLanguage(LangIndex);
    TrayIcon1->SetVisible(true);
    TimerLogs->SetEnabled(true);
}

void TMainFrm::CreateWnd()
{
    TForm::CreateWnd();
    // The window is made when it is first needed (the splash closing, or the tray opening it), not with the
    // form: making its forty windows up front was a good part of the program's start-up.
    // The application's window takes the icon here too, for forms that have none of their own: giving a
    // window an icon makes the system build its pictures for the display, which the start need not wait for.
    SetProgramIcon(Application->Handle());
    SetProgramIcon(FHandle);
    ShowModePictures();
    ShowTabPictures();
}

// The tabs' and the About button's pictures are drawn with the window as well. A page chosen before it (by
// the tray's items) has drawn every tab for its own look already, and those stay; otherwise the Overview
// tab is the active one, as the form starts.
void TMainFrm::ShowTabPictures()
{
    for (TRzBmpButton* b : {RzMainBtn, RzNetworkBtn, RzBtnSettings, RzAboutBtn})
        if (!BitmapPresent(b->Bitmaps()->Up()))
            SetTabLook(b, b == RzMainBtn);
    if (!BitmapPresent(RzBtnAbout3->Bitmaps()->Up()))
        SkinBmpButton(RzBtnAbout3, L"btnaboutblack", TColor(RGB(76, 76, 76)));
}

// The mode buttons' pictures are drawn with the window, before it can paint, not at the program's start.
// A mode applied before that (the tray's items work while the window is still unmade) has given its buttons
// their pictures already, and those stay.
void TMainFrm::ShowModePictures()
{
    struct TModePictures {
        TRzBmpButton* Button;
        const wchar_t *Up, *Hot, *Down;
        bool DisabledToo;
    };
    for (const TModePictures& m : {TModePictures{ButtonTraining, L"o_RES", L"o_k_RES", L"o_n_RES", false},
                                   TModePictures{ButtonAllow, L"r_RES", L"r_k_RES", L"r_n_RES", false},
                                   TModePictures{ButtonAllBlock, L"b_RES", L"b_k_RES", L"b_n_RES", false},
                                   TModePictures{PanelButton11, L"b2_RES", L"b2_k_RES", L"b2_n_RES", true},
                                   TModePictures{PanelButton12, L"r2_RES", L"r2_k_RES", L"r2_n_RES", true}}) {
        TRzButtonBitmaps* b = m.Button->Bitmaps();
        if (BitmapPresent(b->Up()))
            continue;
        std::shared_ptr<TBitmap> up = SharedPngBitmap(m.Up);
        b->Share(TButtonBitmapSlot::Up, up);
        if (m.DisabledToo)
            b->Share(TButtonBitmapSlot::Disabled, up);
        // Shown only under the pointer: decoded when first shown.
        b->Promise(TButtonBitmapSlot::Hot, [name = m.Hot] { return SharedPngBitmap(name); });
        b->Promise(TButtonBitmapSlot::Down, [name = m.Down] { return SharedPngBitmap(name); });
    }
}

void TMainFrm::InitCharts()
{
    for (TTrafficChartFrame* f : {FTrafficChartFrame, FTrafficChartFrame2}) {
        f->FXValCount = 300;
        f->SetArrayValues(std::vector<double>(300, 0), std::vector<double>(300, 0));
        f->FirstHintValues.clear();
        f->SecondHintValues.clear();
        TTrafficChartFrame::AddHintZero(f->FirstHintValues, 300);
        TTrafficChartFrame::AddHintZero(f->SecondHintValues, 300);
    }
    FTrafficChartFrame2->FTrafFlag = false;
}

void TMainFrm::FormHide(TObject*)
{
    if (auto* shadow = dynamic_cast<TMainShadow*>(frmShad))
        shadow->Hide();
    // The window may stay in the tray for hours: its big backgrounds are decoded again when it next paints.
    LetPicturesGo(this);
}

void TMainFrm::SetFontNonAntialiased()
{
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (auto* lb = dynamic_cast<TLabel*>(c))
            lb->Font()->SetQuality(fqNonAntialiased);
        else if (auto* b = dynamic_cast<TRzBmpButton*>(c))
            b->Font()->SetQuality(fqNonAntialiased);
    }
}

void TMainFrm::InitData()
{
    try {
        if (!MyUpdater)
            MyUpdater = new TMyUpdater();
        MyUpdater->LastUpdateTime = Now();
        String text;
        GetRegistryRoot(L"timeupdate", UpdateKeyName, text);
        int64_t seconds = 0;
        if (TryDecimalToInt64(text, INT64_MIN, INT64_MAX, seconds))
            MyUpdater->LastUpdateTime = UnixLocalToDateTime(seconds);
        else
            SetRegistryRoot(L"timeupdate", LocalSecondCount(MyUpdater->LastUpdateTime), UpdateKeyName);

        String lang;
        GetSetingsRegistry(L"lang", L"", lang);
        LangIsEnglish = LowerCase(lang) == DefaultLangName;
        LangIndex = LanguageIndexByName(lang);

        SetRegistryRoot(L"version", GlobalParams.CurrentVersion, L"");
        try {
            OSDescription = TOSInfo::Description();
        } catch (...) {
            // The bug report then goes without the system's description.
        }

        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(ProductKeyPath(), false))
            RzBtnSplit->Tag =
                reg.ValueExists(L"advertexpand") && reg.ReadString(L"advertexpand") == L"0" ? 0 : 1;
    } catch (...) {
        // Missing keys or denied access leave the defaults: checked now, strip expanded.
    }
}

void TMainFrm::Init()
{
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* lb = dynamic_cast<TLabel*>(Components(i)))
            lb->Tag = 98;
    ShowSharedPng(ImgLogo, L"logomain");
    static_cast<TSharedPngImage*>(ImgFon)->ShowWhenPainted(L"fon");
    FGlyphUp = PngResource(L"glyphup");
    FGlyphDown = PngResource(L"glyphdown");
    FGlyphTech = std::make_unique<TBitmap>();
    FGlyphTech->LoadFromResourceName(GetModuleHandleW(nullptr), L"glyphtech");
    FMenuArrow = PngResource(L"menuarrow");
    FMenuArrow_sel = PngResource(L"menuarrow_sel");
    FMenuGap = PngResource(L"menugap");
    static_cast<TSharedPngImage*>(Image2)->ShowWhenPainted(L"tabmain");
    static_cast<TSharedPngImage*>(Image5)->ShowWhenPainted(L"tabmainbody");
    static_cast<TSharedPngImage*>(Image6)->ShowWhenPainted(L"aboutbody");

    // The tabs' and the About button's pictures come with the window (ShowTabPictures); their sizes follow
    // their captions alone, so a language applied before then lays them out as it would after.
    for (TRzBmpButton* b : {RzMainBtn, RzNetworkBtn, RzBtnSettings, RzAboutBtn}) {
        b->SetButtonSize(bszSmartScale);
        b->SetSmartBorderWidth(10);
        b->Font()->SetColor(b == RzMainBtn ? clWhite : InactiveTabFont);
    }

    RzBtnAbout3->SetButtonSize(bszSmartScale);
    RzBtnAbout3->SetMarginV(10);
    RzBtnAbout3->SetGraveText(true);
    RzBtnAbout3->SetGraveTextColor(TColor(RGB(65, 65, 65)));

    lbAbout3->SetCaption(LangStr(LangAboutTexts, 0));
    lbAboutVer->SetCaption(GlobalParams.CurrentVersion);
    lbAbout9->SetCaption(LangStr(LangAboutTexts, 4));
    RzBtnAbout3->SetCaption(LangStr(LangAboutTexts, 5));
    for (TMenuItem* it : {PopupItem1, PopupItem1_1, PopupItem1_2, PopupItem1_3, PopupItem1_4, PopupItem1_5,
                          PopupItem2, PopupItem3, PopupItem4, PopupItem5, PopupItem6, PopupItem7})
        it->OnMeasureItem = [this](TObject* S, TCanvas* C, int& W, int& H) { Open1MeasureItem(S, C, W, H); };
}

void TMainFrm::SetTabLook(TRzBmpButton* B, bool AActive)
{
    SkinBmpButton(B, AActive ? L"tabbtnon" : L"tabbtn", TabBackground);
    B->Font()->SetColor(AActive ? clWhite : InactiveTabFont);
    B->Invalidate();
}

void TMainFrm::FormDestroy(TObject*)
{
    FGlyphUp.reset();
    FGlyphDown.reset();
    FGlyphTech.reset();
    FMenuArrow.reset();
    FMenuArrow_sel.reset();
    FMenuGap.reset();
    Application->OnMinimize = nullptr;
}

void TMainFrm::FormCanResize(TObject*, int& NewWidth, int&, bool&)
{
    NewWidth = MainFormWidth;
}

// --- showing and pages --------------------------------------------------------------------------------

void TMainFrm::FormShow(TObject*)
{
    if (frmSettings) {
        frmSettings->SetParent(PanelSettings);
        frmSettings->SetBounds(0, 0, PanelSettings->Width(), PanelSettings->Height());
        frmSettings->Show();
        frmSettings->SetActiveTool(stMain);
    }
    if (frmNetwork) {
        frmNetwork->SetParent(PanelNetwork);
        frmNetwork->SetBounds(0, 0, PanelNetwork->Width(), PanelNetwork->Height());
        frmNetwork->Show();
    }
    if (frmSettings)
        frmSettings->CBLangChange(nullptr);
    SetActiveTab(1);
    // The window may have been hidden on another page: the tab row shows the Overview page as active again,
    // or its button would stay inactive and a click on it would do nothing.
    for (TRzBmpButton* b : {RzMainBtn, RzNetworkBtn, RzBtnSettings, RzAboutBtn})
        SetTabLook(b, b == RzMainBtn);
    FInitFlag = false;

    // The stored mode is applied by clicking its buttons. A trust filter's button toggles, so clicking it
    // again on a later show would switch the filter off: only a mode the buttons do not show yet is applied.
    String mode;
    GetSetingsRegistry(L"TrafBlockMode", L"", mode);
    if (mode.empty() || mode != ShownBlockMode())
        FModes->RestoreBlockMode(mode);
}

String TMainFrm::ShownBlockMode() const
{
    const wchar_t* base = ButtonTraining->Tag == 1   ? L"1"
                          : ButtonAllow->Tag == 1    ? L"2"
                          : ButtonAllBlock->Tag == 1 ? L"0"
                                                     : nullptr;
    if (!base)
        return String();
    const wchar_t* filter = PanelButton11->Tag != -1 ? L"1" : PanelButton12->Tag != -1 ? L"2" : L"";
    return String(filter) + base;
}

void TMainFrm::SetPanelsClipChildren(bool AClip)
{
    if (FInitFlag)
        return;
    std::vector<TWinControl*> panels = {PanelMain, PanelAbout};
    if (frmNetwork)
        panels.push_back(frmNetwork->PanelGrid);
    if (frmSettings) {
        panels.push_back(frmSettings->PanelGrid);
        panels.push_back(frmSettings->PanelGrid2);
    }
    for (TWinControl* p : panels) {
        if (!p || !p->HandleAllocated())
            continue;
        LONG style = GetWindowLongW(p->Handle(), GWL_STYLE);
        style = AClip ? (style & ~WS_CLIPCHILDREN) : (style | WS_CLIPCHILDREN);
        SetWindowLongW(p->Handle(), GWL_STYLE, style);
    }
}

int TMainFrm::ActiveTab() const
{
    const TRzBmpButton* tabs[] = {RzMainBtn, RzNetworkBtn, RzBtnSettings, RzAboutBtn};
    for (int i = 0; i < 4; ++i)
        if (tabs[i]->Tag == 1)
            return i + 1;
    return 0;
}

void TMainFrm::SetActiveTab(int ATab)
{
    if (Form2 && Form2->FTrafficFrame)
        Form2->FTrafficFrame->FormShow_(0, 0, 0, 0);
    SetPanelsClipChildren(true);
    const bool timerOn = Timer1->Enabled();
    Timer1->SetEnabled(false);
    static const wchar_t* const pages[] = {L"Main", L"Network", L"Settings", L"About"};
    TPanel* panels[] = {PanelMain, PanelNetwork, PanelSettings, PanelAbout};
    TRzBmpButton* tabs[] = {RzMainBtn, RzNetworkBtn, RzBtnSettings, RzAboutBtn};
    // A page of another height moves the advert strip and resizes the window. Painted step by step (the new
    // page over the strip's old place, then each tile's picture copied to its new place), the strip showed
    // twice and torn for a moment. So the notebook and the strip are moved without painting while the page,
    // the strip and the window's size change, and the window is painted once where they all end.
    const bool quiet = !FInitFlag && HandleAllocated() && IsWindowVisible(Handle());
    const int oldStripTop = RzBtnSplit->Top();
    FSwitchingPage = quiet;
    if (ATab >= 1 && ATab <= 4) {
        Notebook1->SetActivePage(pages[ATab - 1]);
        if (ATab == 3 && frmSettings)
            frmSettings->InitTabs();
        PlaceForSwitch(Notebook1, Notebook1->Left(), Notebook1->Top(), Notebook1->Width(),
                       panels[ATab - 1]->Height());
        for (TRzBmpButton* b : tabs)
            b->Tag = 0;
        tabs[ATab - 1]->Tag = 1;
    }
    vavAlign();
    // The strip's old and new places, down to the window's bottom (the page above is due anyway). Each
    // window painting its own part showed on the screen part by part (the background where the tiles go,
    // then the tiles), so the new look of that band is drawn off the screen and put up in one copy, which
    // stands for the windows' own painting there: before the window's height changes (a shrinking window
    // wipes what it uncovers) and again after it (a growing window shows its new bottom).
    auto showBand = [&] {
        RECT below{0, std::min(oldStripTop, RzBtnSplit->Top()), ClientWidth(), ClientHeight()};
        ShowBandAtOnce(below);
        RedrawWindow(Handle(), &below, nullptr, RDW_VALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
    };
    const int oldHeight = Height();
    if (quiet)
        showBand();
    AutoSetMainFormSize(true);
    FSwitchingPage = false;
    if (quiet && Height() != oldHeight)
        showBand();
    Update();
    SetPanelsClipChildren(false);
    Timer1->SetEnabled(timerOn);
}

void TMainFrm::ShowBandAtOnce(const RECT& ABand)
{
    const int w = ABand.right - ABand.left, h = ABand.bottom - ABand.top;
    if (w <= 0 || h <= 0)
        return;
    HDC screen = GetDC(Handle());
    if (!screen)
        return;
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = mem ? CreateCompatibleBitmap(screen, w, h) : nullptr;
    if (bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        PaintTo(mem, -ABand.left, -ABand.top);
        // A window DC without the children clipped out: the copy covers the strip's windows as well.
        if (HDC dc = GetDCEx(Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS)) {
            BitBlt(dc, ABand.left, ABand.top, w, h, mem, 0, 0, SRCCOPY);
            ReleaseDC(Handle(), dc);
        }
        SelectObject(mem, old);
        DeleteObject(bmp);
    }
    if (mem)
        DeleteDC(mem);
    ReleaseDC(Handle(), screen);
}

void TMainFrm::RzMainBtnClick(TObject* Sender)
{
    auto* sender = dynamic_cast<TRzBmpButton*>(Sender);
    if (!sender || sender->Tag == 1)
        return;
    TRzBmpButton* tabs[] = {RzMainBtn, RzNetworkBtn, RzBtnSettings, RzAboutBtn};
    int page = 0;
    for (int i = 0; i < 4; ++i) {
        if (tabs[i] == sender) {
            page = i + 1;
            continue;
        }
        SetTabLook(tabs[i], false);
        tabs[i]->Tag = 0;
    }
    SetTabLook(sender, true);
    SetActiveTab(page);
    sender->Tag = 1;
}

// --- language -----------------------------------------------------------------------------------------

void TMainFrm::LayoutTabsFromRight()
{
    RzAboutBtn->SetLeft(ClientWidth() - RzAboutBtn->Width() - 17);
    RzBtnSettings->SetLeft(RzAboutBtn->Left() - 3 - RzBtnSettings->Width());
    RzNetworkBtn->SetLeft(RzBtnSettings->Left() - 3 - RzNetworkBtn->Width());
    RzMainBtn->SetLeft(RzNetworkBtn->Left() - 3 - RzMainBtn->Width());
}

void TMainFrm::AdjustOriginSizes()
{
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TRzBmpButton*>(Components(i)))
            b->SetAutoSize(false);
    RzMainBtn->SetWidth(103);
    RzNetworkBtn->SetWidth(140);
    RzBtnSettings->SetWidth(103);
    RzAboutBtn->SetWidth(103);
    LayoutTabsFromRight();
    RzBtnAbout3->SetWidth(217);
    RzBtnSplit->SetBounds(RzBtnSplit->Left(), RzBtnSplit->Top(), 167, 29);
    RzBtnSplit->SetMargin(11);
    RzBtnSplit->SetMargin2(30);
}

void TMainFrm::ChangeLanguage(int Idx)
{
    if (Idx < 0 || Idx >= LangCount)
        return;
    auto text = [Idx](const auto& Group, int N) {
        return String(Group[size_t(N) * LangCount + size_t(Idx)]);
    };
    AdjustOriginSizes();
    TRzBmpButton* tabs[] = {RzMainBtn, RzNetworkBtn, RzBtnSettings, RzAboutBtn};
    for (int i = 0; i < 4; ++i)
        tabs[i]->SetCaption(text(LangMainTexts, i));
    if (!LangIsEnglish) {
        for (TRzBmpButton* b : tabs)
            if (b->Width() < b->CalcAutoSizeWidth(b->Caption()))
                b->SetAutoSize(true);
        LayoutTabsFromRight();
    }
    if (RzMainBtn->Left() < 185) {
        for (TRzBmpButton* b : tabs)
            b->SetAutoSize(true);
        LayoutTabsFromRight();
    }

    lbPanelOpt->SetCaption(text(LangMainTexts, 4));
    LbCon1->SetCaption(text(LangMainTexts, 5));
    LbCon2->SetCaption(text(LangMainTexts, 6) + L" ");
    LbCon3->SetCaption(text(LangMainTexts, 7) + L" ");
    LbTraf1->SetCaption(text(LangMainTexts, 8));
    LbTraf2->SetCaption(text(LangMainTexts, 9) + L" ");
    LbTraf3->SetCaption(text(LangMainTexts, 10) + L" ");
    lbAbout3->SetCaption(text(LangAboutTexts, 0));
    lbAboutVer->SetCaption(GlobalParams.CurrentVersion);
    lbAbout9->SetCaption(text(LangAboutTexts, 4));
    RzBtnAbout3->SetCaption(text(LangAboutTexts, 5));
    if (!LangIsEnglish && RzBtnAbout3->Width() < RzBtnAbout3->CalcAutoSizeWidth(RzBtnAbout3->Caption()))
        RzBtnAbout3->SetAutoSize(true);
    RzBtnSplit->SetCaption(text(LangMainTexts, 11));
    if (!LangIsEnglish)
        RzBtnSplit->SetAutoSize(true);

    ChangeMenuLanguage(Idx);
    // The age labels under the charts hold language texts too; without this they kept the old language
    // until the next point arrived.
    for (TTrafficChartFrame* f : {FTrafficChartFrame, FTrafficChartFrame2})
        if (f)
            f->UpdateAgoLabels();
    SetSpliterSizes();
    for (TFrAdvert* tile : {frAdvert1, frAdvert2, frAdvert3})
        if (tile)
            tile->ChangeLanguage();
    Invalidate();
}

// --- shape, dragging, minimizing ----------------------------------------------------------------------

void TMainFrm::Dispatch(TMessage& Message)
{
    TForm::Dispatch(Message);
    // The prompt keeps itself in front of the window however it comes up (see TFrmDialogs::Show_).
    if (Message.Msg == WM_NCHITTEST && Message.Result == HTCLIENT)
        Message.Result = HTCAPTION;
}

void TMainFrm::SetRoundRegion()
{
    HRGN rgn = CreateRoundRectRgn(0, 0, ClientWidth() + 1, ClientHeight() + 1, 10, 10);
    // The window takes over the region. A page switch paints the window itself once its layout is done;
    // a redraw here would wipe the old look at once, before the new one is ready.
    SetWindowRgn(Handle(), rgn, FSwitchingPage ? FALSE : TRUE);
}

void TMainFrm::RzBtnCloseClick(TObject*)
{
    RzBtnClose->Tag = 1;
    Application->Minimize();
}

void TMainFrm::RzBtnMinimizeClick(TObject*)
{
    RzBtnMinimize->Tag = 1;
    Application->Minimize();
}

void TMainFrm::AppMinimize(TObject*)
{
    // The close button sends the program to the tray: the task-bar button goes with the application's
    // window, and the window itself is hidden, not left as a minimized stub on the desktop.
    if (RzBtnClose->Tag == 1) {
        ShowWindow(Application->Handle(), SW_HIDE);
        Hide();
    }
    RzBtnClose->Tag = 0;
    RzBtnMinimize->Tag = 0;
}

void TMainFrm::RzBtnAbout3Click(TObject*)
{
    OpenURL(SupportPage);
}

void TMainFrm::Label4Click(TObject*)
{
    OpenURL(MakerHomePage);
}

void TMainFrm::lbAboutLinkClick(TObject*)
{
    OpenURL(ProductPage);
}

// --- the mode buttons' texts --------------------------------------------------------------------------

namespace {

// Text broken into lines no wider than Width: at its own line breaks unless Reflow, then between words.
std::vector<String> WrapLines(TCanvas* C, const String& Text, int Width, bool Reflow)
{
    std::vector<String> lines;
    String line;
    bool open = false;
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
        open = false;
    };
    size_t i = 0;
    while (i <= Text.size()) {
        size_t end = Text.find_first_of(L" \r\n", i);
        if (end == String::npos)
            end = Text.size();
        const String word = Text.substr(i, end - i);
        if (!word.empty()) {
            const String joined = open ? line + L" " + word : word;
            if (open && TextLineWidth(C->Handle(), joined, DT_NOPREFIX) > Width) {
                flush();
                line = word;
            } else {
                line = joined;
            }
            open = true;
        }
        if (end >= Text.size())
            break;
        if (Text[end] == L'\r' || Text[end] == L'\n') {
            if (Text[end] == L'\r' && end + 1 < Text.size() && Text[end + 1] == L'\n')
                ++end;
            if (!Reflow && open)
                flush();
        }
        i = end + 1;
    }
    if (open)
        lines.push_back(line);
    return lines;
}

// The height in pixels of the next smaller font, or 0 at the least height a text is drawn at.
int SmallerHeight(TFont* F)
{
    const int h = F->Height();
    const int size = h < 0 ? -h : h;
    if (size <= 8)
        return 0;
    return h < 0 ? h + 1 : h - 1;
}

// The buttons' texts are given in points, so they grow with the screen's resolution while the buttons'
// pictures keep their size: at 120 dpi a German caption wrapped onto a third line and lost it. Such a text
// is drawn a pixel smaller at a time until it fits its room as it will be drawn.
void FitWrappedText(TCanvas* C, const String& Text, const TRect& Room)
{
    for (;;) {
        HDC dc = MeasuringDC();
        HGDIOBJ old = SelectObject(dc, C->Font()->Handle());
        RECT r{0, 0, Room.Width(), 0};
        DrawTextW(dc, Text.c_str(), int(Text.size()), &r, DT_CALCRECT | DT_WORDBREAK);
        SelectObject(dc, old);
        const int smaller = SmallerHeight(C->Font());
        if ((r.right <= Room.Width() && r.bottom <= Room.Height()) || !smaller)
            return;
        C->Font()->SetHeight(smaller);
    }
}

// The same for a text drawn by DrawCentredLines, on one line of its own breaks or flowed anew.
void FitCentredLines(TCanvas* C, const String& Text, const TRect& Room)
{
    for (;;) {
        const int lineHeight = C->TextHeight(L"Ag"); // selects the font for the measures
        bool fits = false;
        for (bool reflow : {false, true}) {
            const std::vector<String> lines = WrapLines(C, Text, Room.Width(), reflow);
            int widest = 0;
            for (const String& line : lines)
                widest = std::max(widest, TextLineWidth(C->Handle(), line, DT_NOPREFIX));
            fits = fits || (widest <= Room.Width() && int(lines.size()) * lineHeight <= Room.Height());
        }
        const int smaller = SmallerHeight(C->Font());
        if (fits || !smaller)
            return;
        C->Font()->SetHeight(smaller);
    }
}

} // namespace

// The mode texts, centred line by line in R. Each line is drawn at its measured advances (Wine inks text
// drawn otherwise wider than it measures, past the tile's edge), and a text whose own line breaks would
// need more lines than R holds is flowed again between words, so that its last line is not cut off.
void TMainFrm::DrawCentredLines(TCanvas* ACanvas, const TRect& R, const String& Text)
{
    const int lineHeight = ACanvas->TextHeight(L"Ag"); // also selects the font for the lines' measures
    std::vector<String> lines = WrapLines(ACanvas, Text, R.Width(), false);
    if (lineHeight > 0 && int(lines.size()) * lineHeight > R.Height()) {
        std::vector<String> flowed = WrapLines(ACanvas, Text, R.Width(), true);
        if (flowed.size() < lines.size())
            lines = std::move(flowed);
    }
    HDC dc = ACanvas->Handle();
    // Still too many lines: they move closer, by no more than the space the font keeps above its letters.
    int step = lineHeight;
    TEXTMETRICW tm{};
    if (!lines.empty() && int(lines.size()) * lineHeight > R.Height() && GetTextMetricsW(dc, &tm))
        step = std::max<int>(lineHeight - tm.tmInternalLeading, R.Height() / int(lines.size()));
    SetTextColor(dc, ColorToColorRef(ACanvas->Font()->Color()));
    SetBkMode(dc, TRANSPARENT);
    int top = R.top;
    for (const String& line : lines) {
        RECT r{R.left, top, R.right, std::min<int>(top + lineHeight, R.bottom)};
        if (r.top >= r.bottom)
            break;
        DrawTextLine(dc, line, r, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
        top += step;
    }
}

// The mode buttons' pictures hold the description on a dark band from row ModeBandTop to the row above their
// bottom edge; the title sits between the circle and that band (its tails were drawn over by the band).
namespace {
constexpr int ModeTitleTop = 56, ModeBandTop = 74, ModeDescriptionTop = 78;
// The trust-filter texts keep off the buttons' bottom edge, which the lower lines of a grown font reached.
constexpr int FilterTextLeft = 52, FilterTextTop = 11, FilterTextBottom = 2;
} // namespace

void TMainFrm::SetModeTitleFont(TCanvas* ACanvas, int Width)
{
    // One size for the three titles: each fitted on its own, neighbours came out a size apart.
    ACanvas->Font()->SetSize(10);
    ACanvas->Font()->SetColor(clWhite);
    const TRect room(0, ModeTitleTop, Width - 10, ModeBandTop);
    int height = ACanvas->Font()->Height();
    for (int n = 0; n < 3; ++n) {
        FitCentredLines(ACanvas, LangStr(LangModeTexts, n), room);
        height = ACanvas->Font()->Height();
    }
    ACanvas->Font()->SetHeight(height);
}

void TMainFrm::SetFilterTextFont(TCanvas* ACanvas, int Width, int Height)
{
    // One size for both buttons, as for the mode titles.
    ACanvas->Font()->SetSize(8);
    ACanvas->Font()->SetColor(clWhite);
    const TRect room(0, 0, Width - FilterTextLeft - 5, Height - FilterTextTop - FilterTextBottom);
    for (int n = 0; n < 2; ++n)
        FitWrappedText(ACanvas, LangStr(LangTrustFilterTexts, n), room);
}

void TMainFrm::DrawModeButtonText(TObject* Sender, TCanvas* ACanvas, TRect& APaintRect, TRect&)
{
    int n = Sender == ButtonTraining ? 0 : Sender == ButtonAllow ? 1 : Sender == ButtonAllBlock ? 2 : -1;
    if (n < 0)
        return;
    // Drawn through the canvas so its font is the one selected: a bare DrawText on the handle used whatever
    // font the device context held, the system's bitmap font, which has no Cyrillic letters.
    ACanvas->Brush()->SetStyle(bsClear);
    SetModeTitleFont(ACanvas, APaintRect.Width());
    const int left = APaintRect.left + 5, right = APaintRect.right - 5, top = APaintRect.top;
    DrawCentredLines(ACanvas, TRect(left, top + ModeTitleTop, right, top + ModeBandTop),
                     LangStr(LangModeTexts, n));
    ACanvas->Font()->SetHeight(-10);
    ACanvas->Font()->SetColor(TColor(RGB(166, 166, 166)));
    DrawCentredLines(ACanvas, TRect(left, top + ModeDescriptionTop, right, APaintRect.bottom - 1),
                     LangStr(LangModeTexts, n + 3));
}

void TMainFrm::DrawFilterButtonText(TObject* Sender, TCanvas* ACanvas, TRect& APaintRect, TRect&)
{
    int n = Sender == PanelButton11 ? 0 : Sender == PanelButton12 ? 1 : -1;
    if (n < 0)
        return;
    ACanvas->Brush()->SetStyle(bsClear);
    TRect r(APaintRect.left + FilterTextLeft, APaintRect.top + FilterTextTop, APaintRect.right - 5,
            APaintRect.bottom - FilterTextBottom);
    SetFilterTextFont(ACanvas, APaintRect.Width(), APaintRect.Height());
    ACanvas->TextRect(r, LangStr(LangTrustFilterTexts, n), tfWordBreak);
}
