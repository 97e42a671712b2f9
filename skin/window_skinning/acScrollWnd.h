#pragma once
// The skinned scroll bars: TacScrollWnd takes a window's standard bars over (room, skin painting, hit tests,
// hover, press, auto-repeat, thumb dragging) and sends the scroll messages the window expects; TacScrollBar
// is one bar's state; plus the thumb geometry. Stands on the adapter base and the skin's section painting.

#include <windows.h>

#include "skin/window_skinning/acAdapters.h"

// The thumb of one bar: its length and its offset from the end of the first arrow.
struct TacThumbGeometry {
    int Size = 0;
    int Offset = 0;
};

// BarLength is the whole bar, ArrowLength one arrow button (not skin-sized).
TacThumbGeometry ThumbGeometry(const SCROLLINFO& Info, int BarLength, int ArrowLength, int MinThumbSize);

// The scroll position a thumb dragged to Offset pixels past the start of its track stands for. The result
// lies within the bar's range (it counts from nMin) and no page or range size, however odd, divides by zero.
int ThumbTrackPosition(const SCROLLINFO& Info, int Offset, int TrackLength, int ThumbSize);

class TacScrollWnd;

// Parts of a bar; they double as the scroll codes sent for them.
constexpr int sbpNone = -1;
constexpr int sbpFirstArrow = SB_LINEUP;
constexpr int sbpSecondArrow = SB_LINEDOWN;
constexpr int sbpTrackBefore = SB_PAGEUP;
constexpr int sbpTrackAfter = SB_PAGEDOWN;
constexpr int sbpThumb = SB_THUMBTRACK;

// Timers the adapter runs on its window.
constexpr UINT_PTR HoverTimerId = 0xFFF2;
constexpr UINT_PTR RepeatDelayTimerId = 0xFFFD;
constexpr UINT_PTR RepeatTimerId = 0xFFFE;
constexpr UINT HoverTimerMs = 20, RepeatDelayMs = 300, RepeatMs = 55;

// fScrollFlags bits.
constexpr uint16_t sfFirstArrowDisabled = 0x1;
constexpr uint16_t sfSecondArrowDisabled = 0x2;
constexpr uint16_t sfNeedsValidRange = 0x4;
constexpr uint16_t sfPresent = 0x8;

class TacScrollBar : public TObject {
public:
    uint16_t fScrollFlags = 0;
    bool fScrollVisible = false;
    SCROLLINFO ScrollInfo{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
    // Negative: that many times the system size.
    int nArrowLength = -1;
    int nArrowWidth = -1;
    int nButSizeBefore = 0;
    int nButSizeAfter = 0;
    bool fButVisibleBefore = false;
    bool fButVisibleAfter = false;
    uint16_t nBarType = SB_HORZ;
    uint16_t fFlatScrollbar = 0;
    int nMinThumbSize = 10;
    TacScrollWnd* sw = nullptr;
};

class TacScrollWnd : public TacMainWnd {
public:
    TacScrollWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                 const String& SkinSection, bool Repaint = true);
    ~TacScrollWnd() override;

    uint16_t bars = 0;
    TacScrollBar* sBarHorz = nullptr;
    TacScrollBar* sBarVert = nullptr;
    bool fThumbTracking = false;
    bool fLeftScrollbar = false;
    int cxLeftEdge = 0, cxRightEdge = 0, cyTopEdge = 0, cyBottomEdge = 0;
    bool bPreventStyleChange = false;

    void acWndProc(TMessage& Message) override;

    // A bar's rectangle in screen coordinates (empty when it takes no room), and the corner square.
    TRect BarRect(const TacScrollBar* Bar) const;
    TRect CornerRect() const;
    // The vertical bar stands at the window's left as the window is seen: asked for by the style, or the
    // window is mirrored (not both).
    bool BarOnSeenLeft() const;
    bool GripVisible() const;
    bool ScrollBarEnabled(TacScrollBar* Bar) const;
    // The part of the bar under a screen point.
    int PartAt(TacScrollBar* Bar, POINT P) const;
    // The window's scroll state differs from what the bars last showed.
    bool ScrollStateChanged() const;

protected:
    TacScrollWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                 const String& SkinSection, TacDeferAttach Defer);
    void Attach(bool Repaint) override;
    // Detaches in the destructor of the most derived class that gives colours back.
    void DetachOnDestroy();

    // The pieces of the message handling that descendants reuse.
    void NcCalcSize(TMessage& Message);
    LRESULT NcHitTest(POINT ScreenPoint);
    void NcLButtonDown(TMessage& Message);
    void LButtonUp(TMessage& Message);
    // Ends a press or thumb drag: the repeat stops, a drag is committed where it was left, SB_ENDSCROLL
    // goes out, and the bar shows nothing pressed. ReleaseIt gives the capture back.
    void EndPress(bool ReleaseIt);
    void CaptureLost(TMessage& Message);
    void TimerTick(TMessage& Message);
    void MouseMove(TMessage& Message);
    void NcMouseMove(TMessage& Message);
    void PassOn(TMessage& Message);
    // The drop-down list of a combo box keeps the capture when a press on its bars ends, and keeps the
    // button-up from its own procedure.
    virtual bool KeepsCaptureOnRelease() const { return false; }
    virtual bool SwallowsButtonUp() const { return false; }

private:
    void ThumbTrack(POINT ScreenPoint);
    void PaintBar(TacScrollBar* Bar, int PressedPart);
    friend void AttachScrollWnd(TacScrollWnd* Adapter, HWND Handle, bool Repaint);
    friend int PaintScrollBars(TacScrollWnd* Adapter, HWND Handle, int Region, HDC DC, int ThumbPos);
};

void AttachScrollWnd(TacScrollWnd* Adapter, HWND Handle, bool Repaint);
// Takes the adapter away like DetachWnd (a procedure installed later is never overwritten) and frees its
// bars; with FreeIt the adapter is freed and the variable cleared.
void DetachScrollWnd(HWND Handle, bool FreeIt, bool FullRepaint, TacScrollWnd*& Adapter);
TacScrollBar* ScrollBarOfWindow(HWND Handle, int Bar);
bool SetMinThumbSize(HWND Handle, int Bar, int Size);
void ReloadScrollBars(TacScrollWnd* Adapter, bool Repaint);
// Paints the visible bars and their corner into DC (nullptr: the window's own DC), in window coordinates;
// ThumbPos -1 keeps the thumb where the scroll state puts it.
int PaintScrollBars(TacScrollWnd* Adapter, HWND Handle, int Region, HDC DC, int ThumbPos);
int ScrollMetric(const TacScrollBar* Bar, bool Thickness, bool SkinSized);
// Pos is signed: a range may start below zero, and a negative position reaches WParam's high word as its
// 16 low bits (what the system's bars send), LParam whole.
void SendScrollMessage(HWND Handle, UINT Msg, int Code, int Pos);

// The application-wide pointer state of the skinned bars, for tests and the descendants.
struct TacScrollTracking {
    HWND TrackedWnd = nullptr;
    int PressedBar = -1;
    UINT ScrollMsg = 0;
    int PressedPart = sbpNone;
    int HotPressedPart = sbpNone;
    UINT_PTR RepeatTimer = 0;
    UINT_PTR HoverTimer = 0;
    int HoverBar = -1;
    int HoverPart = sbpNone;
    int PrevHoverPart = sbpNone;
    TRect HoverRect;
    int ThumbSize = 0;
    int ThumbStart = 0;
    TRect TrackRect;
    int GrabOffset = 0;
    int LastTrackPos = -1;
    int LastMovePart = sbpNone;
};
extern TacScrollTracking ScrollTracking;
