#pragma once
// Running a test's step inside the styled pop-up's own loop, once its window shows.

#include <windows.h>

#include <functional>
#include <utility>

#include "framework/tests/OwnWindows.h"

namespace popupopenstep {

// The pop-up's window while it shows, else nullptr.
inline HWND OpenPopupWindow()
{
    HWND w = ownwindows::Find(L"TRzPopup");
    return w && IsWindowVisible(w) ? w : nullptr;
}

// The step to run; a thread timer with RunOpenStep runs it once the pop-up's window shows.
inline std::function<void()> OpenStep;

inline void CALLBACK RunOpenStep(HWND, UINT, UINT_PTR Id, DWORD)
{
    if (!OpenPopupWindow())
        return;
    KillTimer(nullptr, Id);
    auto step = std::move(OpenStep);
    OpenStep = nullptr;
    if (step)
        step();
}

} // namespace popupopenstep
