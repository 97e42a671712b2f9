#pragma once
// What the firewall's windows and the skin engine use of window skinning: the form skin provider and its
// control adapter, the border window, skinned dialogs, glow windows and skinned menus. The pieces still
// stood in by sSkinProvider.cpp answer the way an unskinned window would.

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sMessages.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/acGlow.h"
#include "skin/window_skinning/sDialogs.h"
#include "skin/window_skinning/sFrameAdapter.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/sTitleButtons.h"

class TBitmap;
class TsCommonData;
template <class TOwner> struct TacMethodLink;
class TsSkinManager;
class TsSkinProvider;
class TacDialogWnd;
class TsSystemMenu;
class TSpeedButton;
class TacSpeedButtonHandler;

// Which kind of event an animation reports when it ends.
enum TacAnimEvent { aeShowing, aeHiding, aeSkinChanging };
using TacAfterAnimation = TFrameworkEvent<void(TacAnimEvent Event)>;

// The extended-border window of a provider or a skinned dialog: a layered tool window behind the owner
// that shows the owner's window image with its wider skinned frame and shadow around the owner window.
class TacBorderForm : public TObject {
public:
    TacBorderForm() = default;
    // A provider's border form: the window is made at once.
    explicit TacBorderForm(TsSkinProvider* Owner);
    // A skinned dialog's border form: the window is made at once.
    explicit TacBorderForm(TacDialogWnd* Owner);
    ~TacBorderForm() override;
    TacBorderForm(const TacBorderForm&) = delete;
    TacBorderForm& operator=(const TacBorderForm&) = delete;

    TsSkinProvider* sp = nullptr; // the owner when it is a provider
    bool acInMouseMsg = false;
    TForm* AForm = nullptr; // the layered border window, or nullptr
    TWndMethod OldBorderProc;
    HWND ParentHandle = nullptr; // owner to give the border window, 0 for none
    bool ExBorderShowing = false;
    TBitmap* ShadowTemplate = nullptr; // not owned
    TsCommonData* SkinData = nullptr;  // the owner's skin state, not owned
    TacDialogWnd* Dlg = nullptr;       // the owner when it is a skinned dialog

    void CreateNewForm();
    void PaintAll();
    HWND OwnerHandle() const;
    TRect ShadowSize() const;
    // Where the owner window lies inside the border window.
    int OffsetX();
    int OffsetY();
    // Where on the screen the border window (and so the owner's window image) starts.
    TPoint ImageOrigin();
    // The border window's region (NewWidth and NewHeight 0: its current size); the caller owns it.
    HRGN MakeRgn(int NewWidth = 0, int NewHeight = 0);
    void UpdateExBordersPos(bool Redraw = true, uint8_t Blend = 255);
    // Shows the owner's cached window image (with its controls painted in) as the border window's picture,
    // so that what a hide animation works on is on the screen while the owner goes.
    void ShowSnapshot();
    void BorderProc(TMessage& Message);
    // The hit code of a point on the screen, -1 for none.
    int Ex_WMNCHitTest(TPoint ScreenPt);
    // Sets a sizing or arrow cursor for the part under the mouse; false leaves it to the system.
    bool Ex_WMSetCursor();
    // Whether the point of a mouse message (border-window coordinates for WM_MOUSEMOVE, screen ones
    // otherwise) lies on the shadow around the frame.
    bool MouseAboveTheShadow(UINT Msg, TPoint Pt);

private:
    int ButtonHit(int X, int Y);
    bool HideSnapshot(TMessage& Message);
    void SnapWhileBlending(WINDOWPOS& Pos);
    void DoubleClick(int HitCode);
    void PassToWindowBelow(TMessage& Message, TPoint Pt);
    // A dialog owner's parts of the above.
    void PlaceAroundDialog(bool Redraw, uint8_t Blend);
    HRGN MakeDialogRgn(int NewWidth, int NewHeight);
    int DialogHitTest(TPoint ScreenPt);
    int DialogButtonHit(int X, int Y);
};

class TacCtrlAdapter;
class TacMainWnd;
class TacScrollWnd;

// Asked first for the hit code of a point of the border window (a WM_NCHITTEST with the screen point); a
// Result left 0 lets the border window work it out.
using TacNCHitTest = TFrameworkEvent<void(TMessage& Message)>;

// Asked before the control adapter adopts a control: the application may veto it or change the section.
using TAddItemEvent = TFrameworkEvent<void(TComponent* Item, bool& CanBeAdded, String& SkinSection)>;

// One skinned form: takes over the form's WindowProc, answers the skin commands for it, paints its client
// background from the skin and owns the control adapter that skins the form's controls.
class TsSkinProvider : public TComponent {
public:
    // Raises EAbort when AOwner is not a form.
    explicit TsSkinProvider(TComponent* AOwner);
    // A provider made by code: it initialises itself at the form's first hit test, frame painting or show.
    TsSkinProvider(TComponent* AOwner, bool InitRT);
    ~TsSkinProvider() override;
    void AfterConstruction();

    TsCommonData* FCommonData = nullptr;
    TForm* Form = nullptr;
    TacBorderForm* BorderForm = nullptr;
    TForm* CoverForm = nullptr;
    TBitmap* CoverBmp = nullptr;
    bool FInAnimation = false;
    // 0x1000 skin change pending, 0x200 snapshot taken or shown, 0x8000 inside WM_NCACTIVATE.
    unsigned FormState = 0;
    // Left and width (Right), top and height (Bottom) kept while the form spans the work area one way.
    TRect NormalBounds;
    int FSysExHeight = 0;
    TacAfterAnimation FOnAfterAnimation;
    bool FDrawNonClientArea = true;
    bool FAllowExtBorders = true;
    // Moving the form by its caption blends it with the manager's BlendValue only while this is set.
    bool AllowBlendOnMoving = true;
    // The system menu lists the skins the manager can load, to switch to one.
    bool MakeSkinMenu = false;
    bool SkipAnimation = false;
    // The skin section of the menu line's strip; empty (or a section the skin lacks): "MENULINE".
    String MenuLineSkin;

    // The form's window procedure before the provider took it over.
    TWndMethod OldWndProc;
    // The control adapter, made when the form first shows skinned; owned.
    TacCtrlAdapter* Adapter = nullptr;
    TAddItemEvent OnSkinItem;
    TacNCHitTest OnExtHitTest;
    bool RTInit = false;  // made by code and waiting for its first initialisation
    bool RTEmpty = false; // the form had a provider already: this one stays inert
    bool FormActive = true;
    bool fAnimating = false;
    bool ControlsChanged = false;
    bool FirstInitialized = false;
    bool MenusInitialized = false;
    bool ClearButtons = false;
    bool InAero = false;
    int LockCount = 0; // nesting of WM_SETREDRAW off
    TRect LastClientRect;
    int FTitleSkinIndex = -1;
    int FCaptionSkinIndex = -1;

    // The skinned frame: its caption buttons, the hit code of the one hot or pressed (0 or -1 none), the
    // system menu shown for the icon and the title's look.
    TsCaptionButton ButtonMin, ButtonMax, ButtonClose, ButtonHelp;
    int CurrentHT = 0;
    int UserBtnIndex = -1;
    TsSystemMenu* SystemMenu = nullptr; // owned as a component
    // gmRightBottom: the skin's size grip in the client's bottom-right corner of a sizeable form.
    enum TacGripMode { gmNone, gmRightBottom } GripMode = gmNone;
    // Where the grip lies in the window image (its top-left corner), and whether it shows.
    TPoint GripPosition();
    // The corner the grip sizes (HTBOTTOMRIGHT, or HTBOTTOMLEFT in a form laid out right to left) when the
    // point P of the window image lies on the grip where it is drawn, else 0.
    int GripHit(TPoint P);
    bool GripVisible();
    // rmBorder: moving and sizing by the border show an outline that the form follows when the mouse is up.
    enum TsResizeMode { rmStandard, rmBorder } ResizeMode = rmStandard;
    void StartBorderDrag(int X, int Y, int HitCode);
    void StopBorderDrag(int X, int Y);
    void CancelBorderDrag();
    // Moving the form near an edge of its monitor's work area puts it on that edge.
    bool ScreenSnap = false;
    int SnapBuffer = 10;
    TComponent* FormTimer = nullptr; // the running form animation, owned as a component
    int FAlignmentOfCaption = 0;     // 0 left, 1 right, 2 centre
    bool FShowAppIcon = true;
    // The form's own skinned scroll bars (a form that scrolls its client), owned; nullptr for none.
    TacScrollWnd* ListSW = nullptr;
    TsTitleIcon TitleIcon;
    std::unique_ptr<TsTitleButtons> TitleButtons = std::make_unique<TsTitleButtons>(this);
    std::unique_ptr<TacAddedTitle> AddedTitle = std::make_unique<TacAddedTitle>(this);
    bool HaveSysMenu = false;
    // The window region: the rectangles cut out of it at the skin's transparent corners, and the size it
    // was made for.
    std::vector<TRect> ArOR;
    bool RgnChanged = false, RgnChanging = false;
    TPoint RgnSize;

    TsCommonData* SkinData() const { return FCommonData; }
    bool DrawNonClientArea() const { return FDrawNonClientArea; }
    void SetDrawNonClientArea(bool Value);
    bool UseGlobalColor() const { return FUseGlobalColor; }
    void SetUseGlobalColor(bool Value);
    // The section of the caption strip; empty: "FORMTITLE".
    const String& TitleSkin() const { return FTitleSkin; }
    void SetTitleSkin(const String& Value);
    bool AllowExtBorders() const { return FAllowExtBorders; }
    void SetAllowExtBorders(bool Value);
    TAlignment CaptionAlignment() const { return TAlignment(FAlignmentOfCaption); }
    void SetCaptionAlignment(TAlignment Value);
    bool ShowAppIcon() const { return FShowAppIcon; }
    void SetShowAppIcon(bool Value);
    // Puts the skinned scroll bars on a form that scrolls its client while the form is skinned, and gives
    // the system's back when it is not.
    void UpdateFormScrollBars();

    bool LoadInit(); // false when this provider went in the meantime

    void PrepareForm();
    void NewWndProc(TMessage& Message);
    void DsgnWndProc(TMessage& Message);
    // Makes the control adapter if there is none and adopts the form's controls; false when OnSkinItem
    // freed this provider or its form meanwhile (then nothing of either is touched).
    virtual bool CreateControlAdapter();
    void DropControlAdapter();
    void SendToAdapter(TMessage& Message);
    void UpdateBorderForm(bool Allowed);
    String TitleSkinSection() const;
    int TitleSkinIndex();

    // Geometry of the cache bitmap, which holds the whole window image with the client at (OffsetX, OffsetY).
    int OffsetX();
    int OffsetY();
    TRect ShadowSize();
    int CaptionHeight(bool CheckSkin = true);
    int BorderWidth(bool CheckSkin = true);
    int BorderHeight(bool CheckSkin = true);
    int TitleIconWidth();
    int TitleIconHeight();
    bool TitleIconShown();
    int CaptionButtonWidth(const TsCaptionButton& Button);
    int CaptionButtonHeight();
    int UserButtonWidth(TsTitleButton* Button);
    bool UsesBigCaption();
    TPoint FormScreenPos();

    // Caption buttons: images, layout into the cache, hit codes and the hover and pressed looks.
    void InitCaptionButtons();
    void PaintCaptionButtons();
    int ButtonsWidth();
    int HitTest(int X, int Y); // X, Y on the screen
    TPoint PointToWindow(int X, int Y);
    void SetHotButton(int HitCode, bool Repaint = true);
    void SetPressedButton(int HitCode);
    void RepaintButton(int HitCode);
    TsCaptionButton* ButtonByHitCode(int HitCode);
    TsTitleButton* TitleButtonOf(int HitCode); // nullptr for a code that is no title button
    // Paints the whole frame into the cache again and puts it on the window.
    void RepaintFrame();
    // Copies the non-client part of the cached image to the window.
    void PaintNonClient(HDC WindowDC);
    void UpdateSysMenuStyle(bool Skinned);
    int HeaderHeight();
    int CaptionWidth();
    bool CacheSizeWrong();
    int CacheHeight();
    // A maximized form whose skin's maximized title is lower than the system's caption keeps the system's
    // (FSysExHeight); the maximized form is moved by MaxTitleShift so that the skin's title fits the screen.
    void UpdateSysExHeight();
    int MaxTitleShift();
    TColor FormColor();

    // Painting.
    void PaintClient(HDC DC, bool NotifyChildren);
    void EraseClient(HDC DC);
    void PaintForm(TMessage& Message);
    void AnswerBackground(TacBackgroundInfo* Info);

    void CollectRegionRects(TsSkinProvider* Provider);
    HRGN CreateWindowRegion(TsSkinProvider* Provider, int X, int Y);
    void UpdateWindowRegion(bool Flag = false);
    void DropSysMenu(int X, int Y);
    // The non-client messages of a form whose frame the skin draws; true when answered here.
    bool SkinnedFrameMessage(TMessage& Message);
    int StartRestoreAnimation();

    // True while the provider's entry is in the form's WindowProc chain and still works for it.
    bool HooksForm() const;

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void Construct(TComponent* AOwner);
    void Unhook();
    void CallOld(TMessage& Message);
    bool CommandInEveryState(TMessage& Message);
    void DormantMessage(TMessage& Message);
    void SkinnedCommand(TMessage& Message);
    void SkinnedMessage(TMessage& Message);
    bool BecomeSkinned(); // false when this provider went in the meantime
    void SkinRemoved(TMessage& Message);
    void WMEraseBkgnd(TMessage& Message);
    void WMPaint(TMessage& Message);
    void WMPrint(TMessage& Message);
    void WMSize(TMessage& Message);
    void InvalidateSizeCorners(const TRect& NewClient);
    void WMActivate(TMessage& Message);
    void WMClose(TMessage& Message);
    void WMStyleChanged(TMessage& Message);
    // The frame drawn again at once when it shows, else when it next paints.
    void FrameLookChanged();
    void ApplyGlobalColor();
    void PaintGraphicChildren(HDC DC);

    bool FUseGlobalColor = true;
    String FTitleSkin;
    std::shared_ptr<TacMethodLink<TsSkinProvider>> FLink;
};

// Set by each provider made at run time: the program was started as a skin preview.
extern bool PreviewRequested;
// A form animation of the skin engine is playing (a show, hide or skin-change animation).
bool SkinAnimationRunning();
// Waits while one plays, handling the thread's messages, for at most LimitMs; true when it ended.
bool WaitForSkinAnimation(DWORD LimitMs);
// How long a provider waits for its form's hide animation before hiding the form itself (5 s).
extern DWORD ProviderHideWaitLimitMs;

// One control adopted by a form's control adapter: its skin state and the window adapter in front of it.
class TacAdapterItem : public TPersistent {
public:
    TacAdapterItem();
    ~TacAdapterItem() override;
    virtual void DoHook(TWinControl* Control);
    // No window adapter, or one whose window went away.
    bool Stale() const;

    TWinControl* WinCtrl = nullptr;
    TsCommonData* SkinData = nullptr; // owned
    TObject* Adapter = nullptr;       // the TacCtrlAdapter holding the item
    TacMainWnd* ScrollWnd = nullptr;  // owned
};

// One speed button adopted by a form's control adapter: its skin state and the handler painting it.
class TacGraphItem : public TPersistent {
public:
    TacGraphItem();
    ~TacGraphItem() override;
    virtual void DoHook(TControl* Control);
    // No handler, or one that gave the button back.
    bool Stale() const;

    TControl* Ctrl = nullptr;
    TsCommonData* SkinData = nullptr;         // owned
    TObject* Adapter = nullptr;               // the TacCtrlAdapter holding the item
    TacSpeedButtonHandler* Handler = nullptr; // owned
};

// The control adapter of a form: adopts the form's controls whose class names stand in the skin
// manager's class lists (a window adapter each), frames (a frame adapter) and labels (made transparent).
class TacCtrlAdapter : public TPersistent {
public:
    explicit TacCtrlAdapter(TsSkinProvider* AProvider);
    ~TacCtrlAdapter() override;

    virtual bool IsControlSupported(TComponent* Control);
    virtual TacAdapterItem* GetItem(int Index);
    virtual TsCommonData* GetCommonData(int) { return nullptr; }
    virtual void AddNewItem(TSpeedButton* Ctrl);
    virtual void AddNewItem(TWinControl* Ctrl);
    virtual void AddNewItem(TWinControl* Ctrl, const String& SkinSection);
    virtual void RemoveItem(int Index);
    // Sends the message to every adopted control that still has its window adapter.
    virtual void WndProc(TMessage& Message);

    // Adopts every supported control owned by or placed on OwnerCtrl (nullptr: the form), recursively.
    // A call made while a walk runs (from a message handled during adoption) returns at once. OnSkinItem
    // may free controls (they are passed over), this adapter, the provider or the form (the walk ends):
    // false when the provider or its form went, and then the caller touches nothing of either.
    bool AddAllItems(TWinControl* OwnerCtrl = nullptr);
    void RemoveAllItems();
    void CleanItems();
    int Count() const { return int(Items.size()); }
    int IndexOf(TWinControl* Ctrl) const;

    String DefaultSection;
    std::vector<TacAdapterItem*> Items;
    std::vector<TacGraphItem*> GraphItems;
    TsSkinProvider* Provider;

private:
    class TWalk;
    bool AddItemsOf(TWinControl* OwnerCtrl, const TWalk& Walk);
    void AdoptLabel(TControl* Label);
    bool AskOnSkinItem(TComponent* Item, String& Section);
};

// How deep the walks of AddAllItems are nested right now (0 when none runs); shared by every adapter.
int AddAllItemsDepth();

// The window adapter for a control found in the skin manager's class list ListIndex (nullptr for a list
// that has none): the one place that maps the lists to adapter classes.
TacMainWnd* CreateListAdapter(int ListIndex, TWinControl* Control, TsCommonData* SkinData,
                              TsSkinManager* Manager, const String& SkinSection);

int StartMinimizeAnimation(TsSkinProvider* Provider);
void PaintFormFrame(TsSkinProvider* Provider);
void PaintFormContent(TBitmap* Bitmap, TsSkinProvider* Provider);
int WindowBorderWidth(HWND Wnd, TacBorderForm* BorderForm, bool UseSkin);
int WindowBorderHeight(HWND Wnd, TacBorderForm* BorderForm, bool UseSkin);
int SysCaptionHeight(TCustomForm* Form);
int BorderFormExtraWidth(TacBorderForm* BorderForm);
int IconSizeForHeight(int Height);
bool IsFramedForm(TsSkinProvider* Provider);
TRect TitleIconRect(TsSkinProvider* Provider);
// Where a rectangle of the frame laid out left to right lies in the window image of a form laid out right
// to left (mirrored across the image); the rectangle itself for any other form.
TRect SeenInFrame(TsSkinProvider* Provider, const TRect& R);
int VisibleSystemButtonCount(TsSkinProvider* Provider);
// A caption button was pressed and its release is still to come.
extern bool CaptionButtonPressed;
// An outline move or size of a form runs.
extern bool BorderDragActive;
int SkinExTitleHeight(TacBorderForm* BorderForm);
int SkinExBorderWidth(TacBorderForm* BorderForm);
int BorderFormCaptionOffset(TacBorderForm* BorderForm);
// Makes Wnd layered and shows Bmp (32-bit) in it with per-pixel and constant alpha, at Position when given.
void UpdateLayeredBitmap(HWND Wnd, TBitmap* Bmp, uint8_t Alpha, const POINT* Position);
void SetNearlyTransparent(HWND Wnd, bool Flag);
TForm* MakeCoverForm(HWND Wnd);
bool DwmCompositionActive();
HRESULT SetDwmWindowAttribute(HWND Wnd, DWORD Attribute, const void* Data, DWORD Size);
void InvalidateIconicBitmaps(HWND Wnd);
bool UpdateIconicThumbnail(HWND AppWnd, TsSkinProvider* Provider, int Width, int Height);
bool UpdateLivePreviewBitmap(HWND AppWnd, TsSkinProvider* Provider);
