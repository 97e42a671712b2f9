#pragma once
// The window adapter base: TacMainWnd sits in front of one window's procedure (a framework control's
// WindowProc, or a plain window subclassed), answers the skin command message for it and hands the window
// its procedure back when it goes. Also the adapters' shared unit routines and their start-up and shut-down.

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/Controls.h"
#include "skin/engine/sConst.h"

class TsCommonData;
class TsSkinManager;
struct TsMaskData;

// The window property that names the adapter attached to a window last.
inline constexpr const wchar_t* AdapterProp = L"ACSBSC";

struct TacHookLink;
class TacControlWatch;

// A window laid out right to left (WS_EX_LAYOUTRTL) keeps its own coordinates mirrored: x runs from its
// right edge leftwards, and the control reports its items there. The adapters paint their caches the way
// the window is seen (x from the left edge, texts reading as they should), so every place taken from the
// control goes through SeenRect, and a device context the adapters paint into is laid out as seen while a
// TacDrawnAsSeen lives on it.
bool MirroredLayout(HWND Wnd);
// Where the rectangle R of the window's own coordinates lies as the window is seen, in a picture Width
// wide: mirrored in a window laid out right to left, R itself otherwise.
TRect SeenRect(HWND Wnd, const TRect& R, int Width);
// Where a child's place R, in the window's client coordinates, lands in a device context painting that
// client area (Width wide): a mirrored context maps the window's coordinates itself, one laid out as the
// window is seen (a TacDrawnAsSeen's, a picture's) takes the place seen.
TRect PlaceInDC(HDC DC, HWND Wnd, const TRect& R, int Width);
// A screen point in the window's client area as it is seen, from the client's top-left corner (a mirrored
// window's own client origin lies at its right edge).
POINT SeenClientPoint(HWND Wnd, POINT Screen);

// Left-right (Columns) or top-bottom mirror of a 32-bit bitmap in place.
void Mirror32(TBitmap* Bmp, bool Columns);
// Cache information over a bitmap of one's own, its picture at X, Y.
TCacheInfo CacheOver(TBitmap* Bmp, int X = 0, int Y = 0);
// Text written into the rectangle R of a picture that a right-to-left device context shows turned left for
// right (Turned): written turned, so that it reads as written where it is shown, and standing where the
// picture's left-to-right twin has it, mirrored. Write writes into the bitmap it gets, within the rectangle
// and with the alignment flags it gets; the bitmap carries Bmp's font and brush.
void WriteShownTurned(TBitmap* Bmp, const TRect& R, UINT Flags, bool Turned,
                      const std::function<void(TBitmap*, const TRect&, UINT)>& Write);
// The skin's size grip image drawn into the bottom corner of Area in Bmp that the grip sizes: the right
// one, or, for a window laid out right to left, the left one with the image facing that way.
void DrawGripImage(TBitmap* Bmp, const TRect& Area, const TsMaskData& Grip, bool Mirrored);

// While it lives, a right-to-left device context is laid out left to right: the adapters' pictures, their
// copies and whatever they draw straight into it land where the window is seen, the bitmaps keep their
// orientation and no column is lost to the mirrored mapping's one-pixel shift.
class TacDrawnAsSeen {
public:
    explicit TacDrawnAsSeen(HDC DC);
    ~TacDrawnAsSeen();
    TacDrawnAsSeen(const TacDrawnAsSeen&) = delete;
    TacDrawnAsSeen& operator=(const TacDrawnAsSeen&) = delete;

private:
    HDC FDC = nullptr;
    DWORD FLayout = 0;
};

// While it lives, the area R of a picture is turned left for right (when On), so that a skin image painted
// into it meanwhile comes out as its left-to-right twin's, mirrored: a mirrored window's frame and title,
// whose corners the system cuts with the window's mirrored region.
class TacTurnedArea {
public:
    TacTurnedArea(TBitmap* Bmp, const TRect& R, bool On);
    ~TacTurnedArea() { Turn(); }
    TacTurnedArea(const TacTurnedArea&) = delete;
    TacTurnedArea& operator=(const TacTurnedArea&) = delete;

private:
    void Turn();
    TBitmap* FBmp;
    TRect FR;
    bool FOn;
};

class TacMainWnd : public TObject {
public:
    TacMainWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               bool Repaint = true);
    ~TacMainWnd() override;

    bool DlgMode = false;
    String Caption;
    TRect WndRect;
    SIZE WndSize{0, 0};
    POINT WndPos{0, 0};
    TRect ParentRect;
    HWND ParentWnd = nullptr;
    // The framework window method replaced (attachment through a framework control), else empty.
    TWndMethod OldWndProc;
    // The window procedure replaced (attachment by subclassing), else nullptr.
    WNDPROC OldProc = nullptr;
    HWND CtrlHandle = nullptr;
    TsSkinManager* SkinManager = nullptr;
    TsCommonData* SkinData = nullptr;
    bool DontRepaint = false;
    bool ParamsChanged = false;
    TColor StdColor = clNone;
    TColor StdFontColor = clNone;
    bool Destroyed = false;
    bool OwnSkinData = false;
    // The entry point installed by subclassing, else nullptr.
    WNDPROC NewWndProcInstance = nullptr;
    int Tag = 0;

    virtual void SaveStdParams() {}
    virtual void RestoreStdParams() {}
    virtual void SetSkinParams() { ParamsChanged = true; }
    virtual void acWndProc(TMessage& Message);
    LRESULT CallPrevWndProc(HWND Handle, UINT Msg, WPARAM WParam, LPARAM& LParam);
    // The framework control the adapter stands in front of, or nullptr for a plain window.
    TControl* HostControl() const;

protected:
    // Descendants are built in two steps, so that the most derived class's SaveStdParams and its way of
    // attaching run: the protected constructor sets up the skin state only, Start does the rest.
    struct TacDeferAttach {
        bool ThemeOff = true; // visual styles off for the window (unless the section is "DIALOG")
    };
    TacMainWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               TacDeferAttach Defer);
    // Saves the control's own colours, reads the caption and attaches (Attach); an adapter made for no
    // window is left attached to nothing.
    void Start(bool Repaint);
    virtual void Attach(bool Repaint);
    // Moves the adapter over to a framework control's re-created window.
    void FollowWindow() { FollowRecreatedWindow(); }

private:
    void FollowRecreatedWindow();
    void ControlGone();
    std::shared_ptr<TacHookLink> FLink;
    TacControlWatch* FWatch = nullptr;
    friend void AttachWnd(TacMainWnd* Adapter, HWND Handle);
    friend void DetachWnd(HWND Handle, bool FreeIt, bool FullRepaint, TacMainWnd*& Adapter);
    friend class TacControlWatch;
};

void AttachWnd(TacMainWnd* Adapter, HWND Handle);
// Takes the adapter away from its window. When another procedure was installed in front of the adapter's
// it is not overwritten: the adapter's entry stays, forwards every message to what it replaced, and steps
// out of the chain by itself once whatever was installed after it has gone.
void DetachWnd(HWND Handle, bool FreeIt, bool FullRepaint, TacMainWnd*& Adapter);
TacMainWnd* AdapterOfWindow(HWND Handle);
void RepaintFrame(HWND Handle, bool Full);
void NotifyTopControlAdded(HWND Handle);
void PassToChildren(TControl* Control, HWND Handle, TMessage& Message);
bool HasHotState(const TsCommonData* SkinData);
void SetIntegerProperty(TControl* Control, const String& Name, int Value);
TColor GetColorProperty(TControl* Control, const String& Name);
void ReadWindowGeometry(HWND Handle, HWND& ParentWnd, TRect& WndRect, TRect& ParentRect, SIZE& WndSize,
                        POINT& WndPos);
// The window's skinned background (section over what lies behind it) painted into its cache bitmap, or
// with PlainFrame a window-coloured box framed in the skin's border colour; only while BGChanged.
void PaintWindowCache(TsCommonData* SkinData, HWND Handle, bool PlainFrame);
// The key-coloured pixels around the border image's corners in the cache take what lies behind the window.
void FillBorderCorners(TsCommonData* SkinData, int State, TacMainWnd* Adapter);

// Set while the dialog hook attaches adapters to a dialog's controls.
extern bool AdapterDialogMode;
// Subclassed windows that still carry an adapter entry (live or only forwarding); for leak checks.
int AdapterEntriesInUse();

// System functions the adapters bind when the program starts; each is nullptr where the system lacks it.
using TGetScrollBarInfoFn = BOOL(WINAPI*)(HWND, LONG, PSCROLLBARINFO);
using TFlatSBFn = BOOL(WINAPI*)(HWND);
using TFlatSBVoidFn = HRESULT(WINAPI*)(HWND);
using TSetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
struct TacAdapterFunctions {
    HMODULE User32 = nullptr;
    HMODULE ComCtl32 = nullptr;
    HMODULE UxTheme = nullptr;
    TGetScrollBarInfoFn GetScrollBarInfo = nullptr;
    TFlatSBVoidFn UninitializeFlatSB = nullptr;
    TFlatSBFn InitializeFlatSB = nullptr;
    TSetWindowThemeFn SetWindowTheme = nullptr;
    bool Started = false;
};
extern TacAdapterFunctions AdapterFunctions;
// Binds the functions once (a second call does nothing); the library names are parameters so a test can
// stand in a library that lacks them.
void InitAdapters(const wchar_t* User32Name = L"user32.dll", const wchar_t* ComCtl32Name = L"comctl32.dll");
// Releases the libraries and the unit's lists; the dialog providers in the hook's list are not freed.
void DoneAdapters();
