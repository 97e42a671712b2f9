#pragma once
// The main window: a borderless, rounded window of fixed width that lives behind the tray icon, with the
// tab row, the Overview (filter-mode buttons, charts and counters), Network activity and Settings pages
// (hosting frmNetwork and frmSettings), About, the advert strip and the styled tray menu. It also carries
// the monitor's timers and the filter-mode handlers of the service link, which drive it through
// TMainFrmLink.

#include <array>
#include <memory>
#include <vector>

#include "firewall_ui/SkinButtons.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/Menus.h"
#include "service_link/FirewallWindows.h"
#include "styled_controls/RzBmpBtn.h"
#include "styled_controls/RzLabel.h"

class TAdvPopupMenu;
class TAdvMenuStyler;
class TFilterModeControl;
class TFrAdvert;
class TFrmShaddowLink;
class TsSkinManager;
class TsSkinProvider;
class TTrafficChartFrame;
class TTrafficMonitor;

// A checkable tray item as the service link reaches it.
class TMenuItemAdapter : public TMenuItemLink {
public:
    explicit TMenuItemAdapter(TMenuItem* AItem) : FItem(AItem) {}
    bool Checked() const override { return FItem->Checked(); }
    void SetChecked(bool Value) override { FItem->SetChecked(Value); }

private:
    TMenuItem* FItem;
};

// The drop shadow as the window uses it; the shadow window plugs in here (nullptr: no shadow).
class TFrmShaddowLink {
public:
    virtual ~TFrmShaddowLink() = default;
    virtual bool Visible() const = 0;
    virtual void UpdateSize_(int AWidth, int AHeight) = 0;
};

// The program's own icon (the first icon of the program's resources) at Size pixels, shared (never
// destroyed), or null when the module carries none; SetProgramIcon gives it to a window as its big and
// small icon.
HICON LoadProgramIcon(int Size);
void SetProgramIcon(HWND Wnd);

class TMainFrm : public TForm {
public:
    explicit TMainFrm(TComponent* AOwner);
    ~TMainFrm() override;

    // --- components ---
    TImage *ImgFon, *ImgLogo;
    TRzBmpButton *RzMainBtn, *RzNetworkBtn, *RzBtnSettings, *RzAboutBtn;
    TRzBmpButton *RzBtnMinimize, *RzBtnClose;
    TNotebook* Notebook1;
    TPanel *PanelMain, *PanelNetwork, *PanelSettings, *PanelAbout, *PanelBotLabels;
    TImage *Image2, *Image5, *Image6;
    TRzBmpButton *ButtonTraining, *ButtonAllow, *ButtonAllBlock, *PanelButton11, *PanelButton12;
    TLabel* lbPanelOpt;
    // The two chart frames' places on the Overview page, and the frames in them.
    TPanel *ChartPlace, *ChartPlace2;
    TTrafficChartFrame *FTrafficChartFrame = nullptr, *FTrafficChartFrame2 = nullptr;
    TRzLabel *LbCon1, *LbCon2, *LbCon3, *LbConNum1, *LbConNum2;
    TRzLabel *LbTraf1, *LbTraf2, *LbTraf3, *LbTrafNum1, *LbTrafNum2;
    TLabel *lbAbout3, *lbAboutVer, *lbAboutLink, *lbAbout9, *Label4;
    TRzBmpButton* RzBtnAbout3;
    TRzBmpButton *RzBtnSplit, *RzBtnArrowL, *RzBtnArrowR;
    TImage *imgVavSplitL, *ImgVavSplitR;
    TTrayIcon* TrayIcon1;
    TAdvPopupMenu* AdvPopup1;
    TAdvMenuStyler* AdvMenuStyler1;
    TMenuItem *PopupItem1, *PopupItem1_1, *PopupItem1_2, *PopupItem1_3, *PopupItem1_4, *PopupItem1_5;
    TMenuItem *PopupItem2, *PopupItem3, *PopupItem4, *PopupItem5, *PopupItem6, *PopupItem7;
    TsSkinManager* sSkinManager1 = nullptr;
    // Skins the controls of a page that has no skin provider of its own through the window's provider, while
    // the skin manager is active; the network and settings pages call it whenever they are shown.
    void SkinPageControls(TWinControl* Page);
    TsSkinProvider* sSkinProvider1;
    TTimer *Timer1, *Pravilo, *TimerLogs, *TimerUpdate;

    // --- the window ---
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormCanResize(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize);
    void InitData();
    void Init();
    void InitCharts();
    void SetActiveTab(int ATab);
    int ActiveTab() const;
    void RzMainBtnClick(TObject* Sender);
    void ChangeLanguage(int Idx);
    void AdjustOriginSizes();
    void RzBtnCloseClick(TObject* Sender);
    void RzBtnMinimizeClick(TObject* Sender);
    void AppMinimize(TObject* Sender);
    void RzBtnAbout3Click(TObject* Sender);
    void Label4Click(TObject* Sender);
    void lbAboutLinkClick(TObject* Sender);
    // Centred lines of a mode text, fitted to R (see the definition).
    void DrawCentredLines(TCanvas* ACanvas, const TRect& R, const String& Text);
    void DrawModeButtonText(TObject* Sender, TCanvas* ACanvas, TRect& APaintRect, TRect& ATextRect);
    // The font the mode buttons' titles and the trust-filter buttons' texts are drawn in, for buttons of the
    // given size: the largest at which every language's text of the group fits its room.
    void SetModeTitleFont(TCanvas* ACanvas, int Width);
    void SetFilterTextFont(TCanvas* ACanvas, int Width, int Height);
    void DrawFilterButtonText(TObject* Sender, TCanvas* ACanvas, TRect& APaintRect, TRect& ATextRect);
    void SetPanelsClipChildren(bool AClip);
    // "TrafBlockMode" as the mode and trust-filter buttons show it; empty before any mode was applied.
    String ShownBlockMode() const;

    // --- tray icon and menu ---
    void TrayIcon1DblClick(TObject* Sender);
    void PopupItem5Click(TObject* Sender);
    void PopupItem7Click(TObject* Sender);
    void Open1MeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height);
    void Open1DrawItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected);
    void ChangeMenuLanguage(int Idx);
    // Restores the window from the tray (the double click and the page items start with this); false when a
    // dialog other than the connection prompt is showing. The double click brings the window to the front
    // only when no dialog shows; the page items (AlwaysToFront) whenever they had to restore it.
    bool RestoreFromTray(bool AlwaysToFront);
    // Gives the keyboard to the dialog on show (a rule or update dialog, or the prompt), if any.
    void KeysBackToDialog();
    // KeysBackToDialog now, and again should the shell take the keys after this use of the tray icon.
    void KeysBackAfterTrayUse();

    // --- advert strip ---
    void initVav();
    void SetSpliterSizes();
    void vavAlign();
    void AutoSetMainFormSize(bool AShowShaddow);
    void ShowBandAtOnce(const RECT& ABand);
    void PlaceForSwitch(TControl* AControl, int ALeft, int ATop, int AWidth, int AHeight);
    void RzBtnSplitClick(TObject* Sender);
    void VavExpand(bool AExpand);
    void DrawVavSplitter();
    void DrawSplitGlyph(TObject* Sender, TCanvas* ACanvas, TRect& APaintRect, TRect& ATextRect);

    // What the service link drives (monitor, filter mode, request poll, splash).
    TMainFrmLink& Link();
    void BringToFrontIfShowing();

    // The dialog host, set once it exists.
    TFrmDialogsLink* Dialogs = nullptr;
    // The window's drop shadow, or nullptr.
    TFrmShaddowLink* frmShad = nullptr;
    TFrAdvert *frAdvert1 = nullptr, *frAdvert2 = nullptr, *frAdvert3 = nullptr;
    TFilterModeControl& Modes() { return *FModes; }
    TTrafficMonitor& Monitor() { return *FMonitor; }
    bool InitFlag() const { return FInitFlag; }

protected:
    void Dispatch(TMessage& Message) override;
    void CreateWnd() override;

private:
    void Build();
    void BuildOverview();
    void BuildAbout();
    void BuildTray();
    void BuildStrip();
    void BuildSkinManager();
    TRzBmpButton* AddButton(TWinControl* AParent, const String& AName, int L, int T, int W, int H);
    // Places a new label, or ALabel when given.
    TRzLabel* AddRzLabel(TWinControl* AParent, const String& AName, int L, int T, TColor AColor, bool ABold,
                         TRzLabel* ALabel = nullptr);
    TLabel* AddLabel(TWinControl* AParent, const String& AName, int L, int T);
    void SetTabLook(TRzBmpButton* B, bool AActive);
    void ShowModePictures();
    void ShowTabPictures();
    void LayoutTabsFromRight();
    void SetFontNonAntialiased();
    void SetRoundRegion();

    bool FInitFlag = false;
    // Set while SetActiveTab lays out a page: it paints the window itself once the layout is done.
    bool FSwitchingPage = false;
    std::unique_ptr<TPngImage> FGlyphUp, FGlyphDown, FMenuArrow, FMenuArrow_sel, FMenuGap;
    std::unique_ptr<TBitmap> FGlyphTech;
    class TLink;
    std::unique_ptr<TLink> FLink;
    std::unique_ptr<TTrafficMonitor> FMonitor;
    std::unique_ptr<TFilterModeControl> FModes;
};

extern TMainFrm* MainFrm;

// The window's fixed client width.
constexpr int MainFormWidth = 747;
