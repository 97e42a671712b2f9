// The skinned scroll bars losing the mouse mid-press with the display's real mouse: another window takes
// the capture and gives it back in the middle of a thumb drag and of an arrow's auto-repeat; the press must
// be over, and the memo must scroll no further while the button stays down.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/window_skinning/acEditWnd.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"

namespace {

bool PumpUntil(const std::function<bool()>& Done, int Rounds = 6000)
{
    for (int i = 0; i < Rounds && !Done(); ++i) {
        Application->ProcessMessages();
        if (!Done())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return Done();
}

void SendMouse(DWORD Flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = Flags;
    SendInput(1, &in, sizeof(in));
}

// A window of the same program that takes the mouse for a moment, as a dialog coming up would, and
// counts the ticks of its own clock so that a test can let time pass by events.
struct TCaptureThief {
    HWND Wnd = nullptr;
    static inline int Ticks = 0;
    static LRESULT CALLBACK Proc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam)
    {
        if (Msg == WM_TIMER) {
            ++Ticks;
            return 0;
        }
        return DefWindowProcW(W, Msg, WParam, LParam);
    }
    TCaptureThief()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZvCaptureThief";
        RegisterClassW(&wc);
        Wnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, -3000, -3000, 10, 10,
                              nullptr, nullptr, wc.hInstance, nullptr);
        SetTimer(Wnd, 1, 55, nullptr);
    }
    ~TCaptureThief() { DestroyWindow(Wnd); }
    void TakeAndGiveBack()
    {
        SetCapture(Wnd);
        Application->ProcessMessages();
        ReleaseCapture();
    }
    // Lets N ticks of the clock pass while messages are handled.
    bool LetTicksPass(int N)
    {
        const int until = Ticks + N;
        return PumpUntil([&] { return Ticks >= until; });
    }
};

struct TSkinnedMemo {
    TScrollTestSkin Skin;
    TForm* Form = new TForm(Application);
    TMemo* Memo = new TMemo(Form);
    std::unique_ptr<TsCommonData> Data;
    TacEditWnd* Adapter = nullptr;

    TSkinnedMemo()
    {
        InitAdapters();
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(60, 60, 320, 320);
        Memo->SetParent(Form);
        Memo->ScrollBars = ssVertical;
        Memo->SetBounds(10, 10, 300, 300);
        for (int i = 0; i < 400; ++i)
            Memo->Lines()->Add(L"connection " + std::to_wstring(i));
        Form->Show();
        SetForegroundWindow(Form->Handle());
        Data = std::make_unique<TsCommonData>(Memo, false);
        Adapter = new TacEditWnd(Memo->Handle(), Data.get(), Skin.M.get(), L"EDIT");
        Adapter->SetSkinParams();
        RedrawWindow(Form->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Application->ProcessMessages();
    }
    ~TSkinnedMemo()
    {
        SendMouse(MOUSEEVENTF_LEFTUP);
        Application->ProcessMessages();
        delete Adapter;
        delete Form;
    }
    int TopLine() const { return int(SendMessageW(Memo->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0)); }
    // A point of the vertical bar, Along pixels from its top (negative: from its bottom), on the screen.
    POINT OnBar(int Along) const
    {
        const TRect r = Adapter->BarRect(Adapter->sBarVert);
        return POINT{(r.left + r.right) / 2, Along >= 0 ? r.top + Along : r.bottom + Along};
    }
    void MoveTo(POINT P)
    {
        SetCursorPos(P.x, P.y);
        Application->ProcessMessages();
    }
};

} // namespace

TEST(ScrollCaptureGui, CaptureTakenMidThumbDragEndsTheDragAndLaterMovesScrollNothing)
{
    TSkinnedMemo w;
    TCaptureThief thief;
    const int A = ScrollMetric(w.Adapter->sBarVert, false, false);
    const POINT grab = w.OnBar(A + 3);
    w.MoveTo(grab);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return w.Adapter->fThumbTracking; })) << "the real press grabs the thumb";
    w.MoveTo(POINT{grab.x, grab.y + 40});
    ASSERT_TRUE(PumpUntil([&] { return w.TopLine() > 0; })) << "the drag scrolls";

    thief.TakeAndGiveBack();
    EXPECT_FALSE(w.Adapter->fThumbTracking);
    EXPECT_EQ(ScrollTracking.PressedPart, sbpNone);
    EXPECT_NE(GetCapture(), w.Memo->Handle());
    const int dropped = w.TopLine();

    // The button is still down: moving the mouse along the bar and over the memo scrolls nothing now.
    for (int dy : {60, 90, 120}) {
        w.MoveTo(POINT{grab.x, grab.y + dy});
        ASSERT_TRUE(thief.LetTicksPass(2));
    }
    POINT inside{40, 100};
    ClientToScreen(w.Memo->Handle(), &inside);
    w.MoveTo(inside);
    ASSERT_TRUE(thief.LetTicksPass(2));
    EXPECT_EQ(w.TopLine(), dropped);
    SendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(thief.LetTicksPass(2));
    EXPECT_EQ(w.TopLine(), dropped);
}

TEST(ScrollCaptureGui, CaptureTakenMidArrowRepeatStopsTheRepeat)
{
    TSkinnedMemo w;
    TCaptureThief thief;
    const POINT down = w.OnBar(-5);
    w.MoveTo(down);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return w.TopLine() >= 4; })) << "the held arrow repeats";

    thief.TakeAndGiveBack();
    EXPECT_EQ(ScrollTracking.PressedPart, sbpNone);
    EXPECT_FALSE(KillTimer(w.Memo->Handle(), RepeatTimerId)) << "the repeat timer is gone";
    const int stopped = w.TopLine();
    // Ten of the clock's ticks are ten repeat periods: the bar would have moved on by as many lines.
    ASSERT_TRUE(thief.LetTicksPass(10));
    EXPECT_EQ(w.TopLine(), stopped) << "the bar scrolls no further with the button still down";
    SendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(thief.LetTicksPass(2));
    EXPECT_EQ(w.TopLine(), stopped);
}
