#pragma once
// Adapters of small system controls painted wholly from the skin: the track bar (TacTrackWnd: body,
// channel, thumb and ticks from the "TRACKBAR" images), the up-down control as two skinned buttons with
// arrows (TacSpinWnd), and the size grip (TacSizerWnd).

#include <windows.h>

#include <vector>

#include "skin/window_skinning/acAdapters.h"

enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TacTrackWnd : public TacMainWnd {
public:
    using TacMainWnd::TacMainWnd;
    void acWndProc(TMessage& Message) override;
    virtual bool IsVertical();

    bool bMousePressed = false;
    int TrackBarNdx = -1;
    int TickHeight = 4;
    double iStep = 0;

    void AC_WMPaint(TMessage& Message);
    void PrepareCache();
    void PaintBody();
    void PaintBar();
    void PaintThumb(int i);
    void PaintTicksHor();
    void PaintTicksVer();
    void PaintTick(POINT P, bool Horz);
    TTickMark TickMarks();
    TTickStyle TickStyle();
    int TickCount();
    // Evenly spaced over the channel; one tick or none never divides by zero.
    std::vector<POINT> TicksArray();
    int TickPos(int i);
    TRect ThumbRect();
    TRect ChannelRect();
    int Mode() const { return bMousePressed ? 1 : 0; }

private:
    int Mask(const wchar_t* Name);
};

class TacSpinWnd : public TacMainWnd {
public:
    using TacMainWnd::TacMainWnd;
    void acWndProc(TMessage& Message) override;
    virtual bool IsVertical();

    int lOffset = 0;
    bool bMousePressed = false;
    int Btn1State = 0;
    int Btn2State = 0;

    void AC_WMPaint(TMessage& Message);
    void PrepareCache();

private:
    void RedrawNow();
};

class TacSizerWnd : public TacMainWnd {
public:
    using TacMainWnd::TacMainWnd;
    void acWndProc(TMessage& Message) override;
    void AC_WMPaint(TMessage& Message);
};
