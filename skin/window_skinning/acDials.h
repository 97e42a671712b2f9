#pragma once
// Skinned system dialogs: the thread CBT hook that adopts "#32770" dialogs (and framework forms without a
// provider of their own, when the skinning rules ask for them), the provider that puts window adapters in
// front of a dialog's controls, and the dialog's own adapter that draws its frame, title and title buttons.

#include <windows.h>

#include <vector>

#include "framework/Component.h"
#include "skin/engine/sBorders.h"
#include "skin/window_skinning/acScrollWnd.h"
#include "skin/window_skinning/sSysMenu.h"
#include "skin/window_skinning/sTitleButtons.h"

class TBitmap;
class TCustomForm;
class TFont;
class TacBorderForm;
class TacCoverWindow;
class TForm;
class TsSkinProvider;
class TacProvider;

enum TacBorderStyle { acbsDialog, acbsSingle, acbsNone, acbsSizeable, acbsToolWindow, acbsSizeToolWin };

class TacDialogWnd;

// The fade of a dialog dragged by its caption: every 12 ms tick takes the opacity of what is dragged (the
// dialog, or the border window showing all of it) a step towards the manager's BlendValue. A window timer
// of the dialog, which the system's move loop keeps delivering.
class TacMoveTimer {
public:
    explicit TacMoveTimer(TacDialogWnd* Owner);
    ~TacMoveTimer();
    TacMoveTimer(const TacMoveTimer&) = delete;
    TacMoveTimer& operator=(const TacMoveTimer&) = delete;
    void SetEnabled(bool Value);
    bool Enabled() const { return FEnabled; }
    // One step, shown at once.
    void Tick();

    TacDialogWnd* Owner;
    HWND FormHandle = nullptr;
    TacBorderForm* BorderForm = nullptr;
    uint8_t CurrentBlendValue = 255, BlendValue = 255;
    int BlendStep = 1;

private:
    bool FEnabled = false;
};

// The pop-up that stands in for a skinned dialog's system menu.
class TacSystemMenu : public TsCustomSysMenu {
public:
    explicit TacSystemMenu(TComponent* AOwner);
    TacDialogWnd* FOwner = nullptr;
    TMenuItem* ItemRestore = nullptr;
    TMenuItem* ItemMove = nullptr;
    TMenuItem* ItemSize = nullptr;
    TMenuItem* ItemMinimize = nullptr;
    TMenuItem* ItemMaximize = nullptr;
    TMenuItem* ItemClose = nullptr;

    void UpdateItems();
    bool VisibleClose() override;
    bool VisibleMax() override { return false; }
    bool VisibleMin() override { return false; }
    bool EnabledMax() override { return false; }
    bool EnabledMin() override { return false; }
    bool EnabledRestore() override { return false; }
    bool EnabledMove();
    bool EnabledSize();
    bool VisibleSize();

private:
    TMenuItem* NewItem(const String& Caption, const String& Name, WPARAM Command, bool UpdateAfter);
};

// The adapter of a skinned system dialog: the frame, title, icon and title buttons painted from the skin
// into a cache bitmap, the title's hit testing and buttons, and the dialog's background.
class TacDialogWnd : public TacScrollWnd {
public:
    TacDialogWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                 const String& SkinSection, bool Repaint = false);
    ~TacDialogWnd() override;
    void acWndProc(TMessage& Message) override;

    TAOR ArOR;
    int CurrentHT = 0;
    bool FFormActive = true;
    bool FWMPaintForbidden = false;
    int FCaptionSkinIndex = -1;
    bool Initialized = false;
    // The dialog's last look, shown over it while a command may close it; the hide animation takes it over.
    TacCoverWindow* CoverForm = nullptr; // owned
    // The system caption font in the main form's character set; renewed with every title painted.
    TFont* TitleFont = nullptr; // owned
    TacBorderForm* BorderForm = nullptr;
    TacMoveTimer* MoveTimer = nullptr; // owned; only while a translucent drag runs
    TsCaptionButton ButtonMin, ButtonMax, ButtonClose, ButtonHelp;
    TRect LastClientRect;
    HICON TitleIcon = nullptr;
    unsigned FormState = 0;
    LONG dwStyle = 0;
    LONG dwExStyle = 0;
    bool RgnChanged = true;
    TacBorderStyle BorderStyle = acbsSingle;
    // The title strip as painted before the title buttons went on it: a button repaints from it.
    TBitmap* TitleBG = nullptr;
    TacProvider* Provider = nullptr;
    TacSystemMenu* SystemMenu = nullptr; // owned
    // How deep the adapter is inside its window procedure or its adoption: it is not freed meanwhile.
    int Busy = 0;

    void InitParams();
    void UpdateIconsIndexes();

    int CaptionHeight(bool CheckSkin = true);
    int HeaderHeight();
    int BorderHeight();
    int FrameWidth();
    // The frame's height above the title: none with extended borders, whose title height holds it.
    int FrameHeight();
    // Where the dialog's image lies on the screen: the border window's place while there is one.
    TRect ImageScreenRect();
    int OffsetX();
    int OffsetY();
    TRect ShadowSize();
    // The title icon's place in the dialog's image, as the dialog is seen.
    TRect IconRect();
    // The width of the dialog's image (the border window's with extended borders).
    int ImageWidth();
    // Where a place laid out as in a left-to-right dialog's image lies in this one's, as it is seen.
    TRect SeenInImage(const TRect& R);
    int SysButtonWidth(const TsCaptionButton& Btn);
    int ButtonHeight(int Index);
    int TitleBtnsWidth();
    bool FormActive() const { return FFormActive; }
    bool VisibleClose() const;
    bool VisibleMax() const;
    bool VisibleMin() const;
    bool VisibleHelp() const;
    bool VisibleRestore() const;
    bool EnabledClose() const;
    bool EnabledMax() const;
    bool EnabledMin() const;
    bool EnabledRestore() const;

    void PaintAll();
    void PaintBorderIcons();
    void PaintCaption(HDC DC);
    void PaintForm(HDC DC);
    void MakeTitleBG();

    void CollectRegionRects();
    // The caller owns the region.
    HRGN CreateWindowRegion(int X, int Y);
    void UpdateWindowRegion(bool Repaint = false);
    // Gives the dialog its extended-border window (Show) or takes it away.
    // AboutToShow: a hidden dialog that is being shown gets its border form too.
    void UpdateExBorderForm(bool Show, bool AboutToShow = false);
    // Puts the extended-border window where the dialog is, with the image repainted when Repaint.
    void PlaceExBorders(bool Repaint);

    int HTProcess(POINT ScreenPoint);
    void SetHotHT(int i, bool Repaint = true);
    void SetPressedHT(int i);
    void RepaintButton(int i);
    // Frees the fades of the title buttons, their pictures with them.
    void KillAnimations();
    void DropSysMenu(int X, int Y);
    // The brush answered to WM_CTLCOLORDLG; made once and freed with the adapter.
    HBRUSH DialogBrush() const { return FDialogBrush; }

private:
    TsCaptionButton* ButtonByHT(int i);
    void Ac_WMNCPaint();
    void Ac_WMPaint(TMessage& Message);
    void Ac_WMNCLButtonDown(TMessage& Message);
    void Ac_WMLButtonUp(TMessage& Message);
    void Ac_WMCommand(TMessage& Message);
    // The dialog's last look with its controls, in a cover over it where the hide animation takes it over.
    void PrepareHideCover();
    // Before a size change: the corner pictures at the old client's right edge are to be painted over.
    void InvalidateOldRightCorners(int NewWidth, int NewHeight);
    void PlaceButton(TsCaptionButton& Btn, int& X, int Gap);
    void PaintTitle(int HeaderBottom, bool ExDraw);
    // The shadow template around the frame, or (ExDraw) over the whole image as the extended border.
    void PaintShadow(const TRect& Frame, bool ExDraw);
    void PassOnSaved(TMessage& Message);
    void HandleMessage(TMessage& Message);
    // The scroll-window handling, then what the dialog itself does after a system command.
    void DefaultHandling(TMessage& Message);
    HBRUSH FDialogBrush = nullptr;
    COLORREF FDialogBrushColor = 0;
    bool FPressed = false;
    bool FPlaced = false; // shown once already
};

// Attaches skinning to one hooked window: a run-time form provider for a framework form, the dialog
// adapter and one window adapter per child window for a system dialog.
class TacProvider : public TComponent {
public:
    explicit TacProvider(TComponent* AOwner);
    ~TacProvider() override;

    bool BiDiLeft = false;
    HWND CtrlHandle = nullptr;
    TsSkinProvider* sp = nullptr;
    TacDialogWnd* ListSW = nullptr;
    std::vector<TacMainWnd*> acSkinnedCtrls; // owned

    void InitForm(TCustomForm* Form);
    bool InitSkin(HWND aHandle);
    bool InitHwndControls(HWND hWnd);
    bool AddControl(HWND aHwnd);
    TacMainWnd* FindCtrlInList(HWND hwnd) const;
    // Paints Wnd's visible child windows, and theirs, into DC (which shows Wnd's client area).
    static bool PrintHwndControls(HWND Wnd, HDC DC);

private:
    bool AdoptDialog(HWND aHandle);
    // A panel's adapter, bound to the framework control behind the window when there is one.
    TacMainWnd* AdoptPanel(HWND aHwnd, TsSkinManager* Manager, const String& Section);
};

LRESULT CALLBACK DialogCbtHookProc(int Code, WPARAM WParam, LPARAM LParam);
// Every provider the hook made; entries go nullptr when their provider goes.
extern std::vector<TObject*> HookedDialogList;
extern HHOOK CbtHookHandle;
// When either is not -1, the next hooked dialog is moved to that screen point before it is skinned.
extern int DialogPosX, DialogPosY;

bool SkinHookedWindow(HWND Wnd);
void FreeDestroyedProviders();
String GetWndClassName(HWND Wnd);
TacProvider* FindHookedProvider(HWND Wnd);
TCustomForm* FindFormByHandle(HWND Wnd);
int VisibleHookedDialogCount();
bool HasDescendantOfClass(HWND Wnd, const String& LowerName);
void AttachDialogWnd(HWND Wnd, TacDialogWnd*& Adapter);
void SendToChildWindows(HWND Wnd, TMessage& Message);
String ReadWindowText(HWND Wnd);
// The translucent drag of a dialog by its caption (the manager's BlendOnMoving): returns when the system's
// move loop has ended and the dialog is opaque again; false when the effect is off or a drag runs.
bool StartBlendOnMoving(TacDialogWnd* Dialog);
void FinishBlendOnMoving(TacDialogWnd* Dialog);
// Takes Wnd's visible direct child windows (shifted by X, Y) out of DC's clip region; group boxes stay.
void ExcludeChildWindowsClip(HDC DC, HWND Wnd, int OffsetX, int OffsetY);
