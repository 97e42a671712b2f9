#pragma once
// A clock and frame sink for animation tests: while a TAnimRecorder lives, the animations' pauses pass no
// real time and every frame pushed to a cover window is recorded (its alpha, window and two probe pixels).

#include <windows.h>

#include <functional>
#include <vector>

#include "skin/engine/sVclUtils.h"
#include "skin/engine/tests/Bitmaps32.h"

class TAnimRecorder {
public:
    TAnimRecorder()
    {
        FOldPause = AnimationPause;
        FOldPush = AnimationPush;
        AnimationPause = [this](DWORD Ms) {
            Waited += Ms;
            ++Pauses;
            if (OnPause)
                OnPause(Pauses);
        };
        AnimationPush = [this](HWND Wnd, TBitmap* Frame, uint8_t Alpha) {
            Alphas.push_back(Alpha);
            Windows.push_back(Wnd);
            if (Frame && Frame->Width() > 1 && Frame->Height() > 1) {
                Centre.push_back(Px(*Frame, Frame->Width() / 2, Frame->Height() / 2));
                Corner.push_back(Px(*Frame, 0, 0));
            }
            if (OnPush)
                OnPush(Wnd, Frame, Alpha);
        };
    }
    ~TAnimRecorder()
    {
        AnimationPause = FOldPause;
        AnimationPush = FOldPush;
    }
    TAnimRecorder(const TAnimRecorder&) = delete;
    TAnimRecorder& operator=(const TAnimRecorder&) = delete;

    DWORD Waited = 0;
    int Pauses = 0;
    std::vector<int> Alphas;
    std::vector<HWND> Windows;
    std::vector<uint32_t> Centre, Corner;
    std::function<void(int)> OnPause;
    std::function<void(HWND, TBitmap*, uint8_t)> OnPush;

private:
    std::function<void(DWORD)> FOldPause;
    std::function<void(HWND, TBitmap*, uint8_t)> FOldPush;
};
