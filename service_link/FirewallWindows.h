#pragma once
// What the service link uses of the firewall's windows (main window, dialog host, settings page, chart
// frames) and of the state-bitmap push button. The windows implement these; the start-up, the monitor and
// the filter-mode code only ever talk to them through here, so they can be driven by fakes.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Strings.h"

class TGraphic;
class TLabel;
class TObject;
class TTimer;

// --- state-bitmap push button -----------------------------------------------------------------------

enum TButtonBitmapKind {
    bbUp,
    bbUpAndFocused,
    bbDisabled,
    bbDown,
    bbDownAndFocused,
    bbStayDown,
    bbHot,
    bbHotAndFocused
};

class TRzButtonBitmapsLink {
public:
    virtual ~TRzButtonBitmapsLink() = default;
    // Copies the picture into the bitmap of that state; the button keeps its own copy.
    virtual void Assign(TButtonBitmapKind Kind, TGraphic* Picture) = 0;
    // Hands the picture over for the bitmap of that state; a button that can keep it as it is saves the copy.
    virtual void Take(TButtonBitmapKind Kind, std::unique_ptr<TBitmap> Picture)
    {
        Assign(Kind, Picture.get());
    }
    // Shows Picture in that state, the same bitmap as every other button showing it; nobody writes into it.
    virtual void Share(TButtonBitmapKind Kind, const std::shared_ptr<TBitmap>& Picture)
    {
        Assign(Kind, Picture.get());
    }
    // Shares what Make returns; a button that can wait makes it only when that state is first shown.
    virtual void Promise(TButtonBitmapKind Kind, std::function<std::shared_ptr<TBitmap>()> Make)
    {
        Share(Kind, Make());
    }
};

class TRzBmpButtonLink {
public:
    virtual ~TRzBmpButtonLink() = default;
    virtual String Name() const = 0;
    virtual int Tag() const = 0;
    virtual void SetTag(int Value) = 0;
    virtual TRzButtonBitmapsLink& Bitmaps() = 0;
    // Runs the button's click handler.
    virtual void Click() = 0;
};

// The two bevel pictures of a bitmap-framed edit (the plain edit and the address edit): the frame drawn
// around the text field, and the one drawn while the field has the focus.
class TFwBmpEditLink {
public:
    virtual ~TFwBmpEditLink() = default;
    // Copies the picture; the edit keeps its own copy and repaints.
    virtual void AssignBevel(bool Focused, TGraphic* Picture) = 0;
};

// A checkable item of the tray menu.
class TMenuItemLink {
public:
    virtual ~TMenuItemLink() = default;
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool Value) = 0;
};

// --- chart frame ------------------------------------------------------------------------------------

struct TProcValue {
    String ProcName;
    String FullPath;
    double Value = 0;
    String ValueS;
    double rate = 0;
};

enum THintList { hlFirst, hlSecond };

// A chart of two series (first incoming, second outgoing) with one hint record list per series.
class TTrafficChartFrameLink {
public:
    virtual ~TTrafficChartFrameLink() = default;
    // Used while the hint pop-up is open: points and hint records wait in buffers.
    virtual void AddBufValue(double aFirstValue, double aSecondValue) = 0;
    virtual void AddBufHintProcesses(const std::vector<TProcValue>& First,
                                     const std::vector<TProcValue>& Second, int64_t FirstTotal,
                                     int64_t SecondTotal, bool ByteValues) = 0;
    virtual void FlushBuf() = 0;
    virtual void AddArrayValues(const std::vector<double>& First, const std::vector<double>& Second) = 0;
    virtual void DeleteHintValues(THintList List, int Start, int Count) = 0;
    virtual void AddHintProcesses(const std::vector<TProcValue>& First, const std::vector<TProcValue>& Second,
                                  int64_t FirstTotal, int64_t SecondTotal, bool ByteValues) = 0;
};

// --- dialog host ------------------------------------------------------------------------------------

enum TDlgType {
    dlgNone = 0,
    // The rule dialogs of the settings page's lists (blocked and trusted share the pages).
    dlgBlockedAdd = 1,
    dlgBlockedEditApp = 2,
    dlgBlockedEditIP = 3,
    dlgBlockedEditReq = 4,
    dlgBlockedDelete = 5,
    dlgTrustedAdd = 6,
    dlgTrustedEditApp = 7,
    dlgTrustedEditIP = 8,
    dlgTrustedDelete = 9,
    dlgUpdate = 13,
    dlgAccess = 17,
    dlgUpdateOk = 20,
    dlgUpdateNo = 21,
    dlgUpdateProgress = 22,
    // Says that the rule a list row showed is no longer stored (removed meanwhile, by the service say).
    dlgRuleGone = 23
};

class TFrmDialogsLink {
public:
    virtual ~TFrmDialogsLink() = default;
    virtual TDlgType ActiveDlg() const = 0;
    // Empties the question fields: strings empty, FPort 0, FAccept "0".
    virtual void ClearData()
    {
        FIp.clear();
        FPath.clear();
        FRegPath.clear();
        FRegKey.clear();
        FPort = 0;
        FAccept = L"0";
    }
    // False without a change while a page is showing; otherwise shows the page of ADlg.
    virtual bool SetActiveDlg(TDlgType ADlg) = 0;
    // Shows the host modeless and top-most.
    virtual void Show_() = 0;
    // Re-captions every page for the language index (0 English, 1 Russian, 2 German).
    virtual void ChangeLanguage(int Idx) {}
    // The connection prompt's labels.
    virtual TLabel& LbApp14() = 0;
    virtual TLabel& LbAppPath14() = 0;
    virtual TLabel& LbIP14() = 0;
    virtual TLabel& LbPort14() = 0;
    virtual TLabel& lbMsg14_2() = 0;

    String FRegPath;
    String FRegKey;
    String FIp;
    String FPath;
    int FPort = 0;
    String FAccept = L"0";
};

// --- settings page ----------------------------------------------------------------------------------

class TFrmSettingsLink {
public:
    virtual ~TFrmSettingsLink() = default;
    // Applies the language of the language box to every window and stores it as "lang".
    virtual void CBLangChange(TObject* Sender) = 0;
};

// --- main window ------------------------------------------------------------------------------------

class TMainFrmLink {
public:
    virtual ~TMainFrmLink() = default;
    virtual TTimer& Timer1() = 0;      // monitor, 1000 ms
    virtual TTimer& Pravilo() = 0;     // request poll, 1000 ms
    virtual TTimer& TimerLogs() = 0;   // bug report
    virtual TTimer& TimerUpdate() = 0; // update check
    virtual TRzBmpButtonLink& ButtonTraining() = 0;
    virtual TRzBmpButtonLink& ButtonAllow() = 0;
    virtual TRzBmpButtonLink& ButtonAllBlock() = 0;
    virtual TRzBmpButtonLink& PanelButton11() = 0;
    virtual TRzBmpButtonLink& PanelButton12() = 0;
    // PopupItem1_1 .. PopupItem1_5 under "Firewall mode", Index 1 to 5.
    virtual TMenuItemLink& PopupItem1(int Index) = 0;
    virtual TLabel& LbTrafNum1() = 0;
    virtual TLabel& LbTrafNum2() = 0;
    virtual TLabel& LbConNum1() = 0;
    virtual TLabel& LbConNum2() = 0;
    virtual TTrafficChartFrameLink& FTrafficChartFrame() = 0;
    virtual TTrafficChartFrameLink& FTrafficChartFrame2() = 0;
    // Whether the chart hint pop-up is open.
    virtual bool Form2Open() const = 0;
    // The dialog host, or nullptr before it exists.
    virtual TFrmDialogsLink* FrmDialogs() = 0;
    // Creates the window handle when there is none yet.
    virtual void HandleNeeded() = 0;
    virtual void BringToFront() = 0;
};
