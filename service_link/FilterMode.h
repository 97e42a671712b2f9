#pragma once
// The firewall's filter mode as the main window's five mode buttons and the tray items show and store it
// ("TrafBlockMode"), and the once-a-second poll that hands the service's oldest question to the dialog host.

#include <functional>
#include <map>
#include <memory>

#include "framework/Strings.h"
#include "service_link/FirewallUnit.h"
#include "service_link/FirewallWindows.h"
#include "service_link/uCommon.h"

class TFilterModeControl {
public:
    explicit TFilterModeControl(TMainFrmLink& Main, TPictureLoader Loader = LoadPngPicture);
    ~TFilterModeControl();

    // Click handlers: the three base-mode buttons, and both trust-filter buttons.
    void ButtonTrainingClick(TRzBmpButtonLink& Sender) { SetActivePanelBtn(Sender); }
    void PanelButton11Click(TRzBmpButtonLink& Sender) { SetActivePanelBtn2(Sender); }
    // The tray items 1 to 5 click the button of their row.
    void PopupItem1Click(int Index);

    void SetActivePanelBtn(TRzBmpButtonLink& ABtn);
    void SetActivePanelBtnImgOnly(TRzBmpButtonLink& ABtn, bool AActive);
    void SetActivePanelBtn2(TRzBmpButtonLink& Sender);
    TBlockMode GetCurrentBlockMode();
    // Puts the buttons and the tray menu back into the state a stored "TrafBlockMode" describes (each time
    // the main window shows); a value that describes no mode shows none and clicks nothing.
    void RestoreBlockMode(const String& Value);

    // The request poll.
    void PraviloTimer(TObject* Sender);
    // Shows the first question of Names (keys under Rules_old, in listing order) that still exists and
    // holds every value, or that has waited a few calls for the rest; false when none is shown. A question
    // without a path is logged and removed.
    bool AskFirstOf(const std::vector<String>& Names);

private:
    TRzBmpButtonLink& BaseButton(TBlockMode Mode);
    // Shows Active as the one active base mode (none for nullptr) with both trust filters off, in the
    // buttons and the tray menu, without storing anything.
    void ShowBaseMode(TRzBmpButtonLink* Active);
    TGraphic* Picture(const String& ResName);
    void ShowQuestion(TFrmDialogsLink& Dlg, bool PortRead);

    TMainFrmLink& FMain;
    TPictureLoader FLoader;
    std::map<String, std::unique_ptr<TGraphic>> FPictures;
    // The calls of AskFirstOf each question still short of a value has waited through.
    std::map<String, int> FWaits;
};
