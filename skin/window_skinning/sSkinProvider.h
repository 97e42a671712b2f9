#pragma once
// What the firewall's windows and the skin engine use of window skinning: the form skin provider and its
// border window, the window and frame adapters, skinned dialogs, glow windows and skinned menus. Until the
// skinning itself is built, sSkinProvider.cpp answers every call the way an unskinned window would.

#include <windows.h>

#include <vector>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acGlow.h"

class TBitmap;
class TsCommonData;
class TsSkinManager;
class TsSkinProvider;
class TacDialogWnd;

// Which kind of event an animation reports when it ends.
enum TacAnimEvent { aeShowing, aeHiding, aeSkinChanging };
using TacAfterAnimation = std::function<void(TacAnimEvent Event)>;

// The extended-border window of a provider or a skinned dialog.
class TacBorderForm : public TObject {
public:
    TForm* AForm = nullptr; // the layered border window, or nullptr
    WNDPROC OldBorderProc = nullptr;
    HWND ParentHandle = nullptr; // owner to give the border window, 0 for none
    bool ExBorderShowing = false;

    void CreateNewForm();
    void PaintAll();
    int OffsetY();
    // The border window's region (NewWidth and NewHeight 0: its current size); the caller owns it.
    HRGN MakeRgn(int NewWidth = 0, int NewHeight = 0);
    void UpdateExBordersPos(bool Redraw = true, uint8_t Blend = 255);
};

// Attaches skin adapters to the controls of a window.
class TacCtrlAdapter : public TObject {
public:
    explicit TacCtrlAdapter(TsSkinProvider* AProvider) : Provider(AProvider) {}
    void AddAllItems(TWinControl* OwnerCtrl = nullptr);
    TsSkinProvider* Provider;
};

// One per skinned form.
class TsSkinProvider : public TComponent {
public:
    explicit TsSkinProvider(TComponent* AOwner);
    ~TsSkinProvider() override;

    TsCommonData* FCommonData = nullptr;
    TForm* Form = nullptr;
    TacBorderForm* BorderForm = nullptr;
    TForm* CoverForm = nullptr;
    TBitmap* CoverBmp = nullptr;
    bool FInAnimation = false;
    unsigned FormState = 0; // 0x1000 skin change pending, 0x200 minimized by the provider's animation
    int FSysExHeight = 0;
    TacAfterAnimation FOnAfterAnimation;
    bool FDrawNonClientArea = true;
    bool FAllowExtBorders = true;
    bool SkipAnimation = false;

    // The skin section of the form and whether the form keeps its own colour and font.
    String SkinSection = L"FORM";
    bool CustomColor = false;
    bool CustomFont = false;
    bool DrawNonClientArea() const { return FDrawNonClientArea; }
    void SetDrawNonClientArea(bool Value) { FDrawNonClientArea = Value; }

    TacCtrlAdapter* Adapter() { return &FAdapter; }

    void DsgnWndProc(TMessage& Message);
    int OffsetX();
    int OffsetY();
    TRect ShadowSize();
    int CaptionHeight(bool CheckSkin = true);
    void CollectRegionRects(TsSkinProvider* Provider);
    HRGN CreateWindowRegion(TsSkinProvider* Provider, int X, int Y);
    void UpdateWindowRegion(bool Flag = false);
    void DropSysMenu(int X, int Y);
    int StartRestoreAnimation();

private:
    TacCtrlAdapter FAdapter{this};
};

// The frame adapter of a frame (the advert tiles).
class TsFrameAdapter : public TComponent {
public:
    explicit TsFrameAdapter(TComponent* AOwner) : TComponent(AOwner) {}
    String SkinSection = L"UNKNOWN";
};

// The adapter of a skinned system dialog.
class TacDialogWnd : public TObject {
public:
    HWND CtrlHandle = nullptr;
    TsCommonData* SkinData = nullptr;
    TacBorderForm* BorderForm = nullptr;
    TForm* CoverForm = nullptr;
    TObject* Provider = nullptr;

    void PaintAll();
    int OffsetX();
    int OffsetY();
    int CaptionHeight(bool CheckSkin = true);
    TRect ShadowSize();
    void UpdateWindowRegion(bool ForceUpdate = false);
};


class TacProvider : public TObject {
public:
    static bool PrintHwndControls(HWND Wnd, HDC DC);
};

// The skinned-menu object and the menu options of the skin manager.
class TsSkinableMenus : public TObject {
public:
    explicit TsSkinableMenus(TComponent* AOwner) {}
    void UpdateMenus() {}
    int FSkinBorderWidth = -1;
    TBitmap* GetMenuInfo(TMenuItem* Item, int aWidth, int aHeight, HWND aWnd) { return nullptr; }
    void DrawWndBorder(HWND Wnd, TBitmap* MenuBmp) {}
    void HookPopupMenu(TPopupMenu* Menu, bool Active) {}
};

class TacMenuSupport : public TObject {
public:
    TacMenuSupport() = default;
    String IcoLineSkin = L"ICOLINE";
};

int StartMinimizeAnimation(TsSkinProvider* Provider);
void PaintFormFrame(TsSkinProvider* Provider);
void PaintFormContent(TBitmap* Bitmap, TsSkinProvider* Provider);
int WindowBorderWidth(HWND Wnd, TacBorderForm* BorderForm, bool UseSkin);
int SysCaptionHeight(TCustomForm* Form);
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
LRESULT CALLBACK DialogCbtHookProc(int Code, WPARAM WParam, LPARAM LParam);
// The system dialogs the CBT hook attached skinning to.
extern std::vector<TObject*> HookedDialogList;
extern HHOOK CbtHookHandle;
// A message box of the application window: DialogType 0 warning, 1 error, 2 information, 3 confirmation.
int MessageBoxDlg(const String& Text, int DialogType, UINT Buttons, int HelpContext);
