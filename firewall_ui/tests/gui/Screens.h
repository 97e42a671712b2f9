#pragma once
// Screenshots of the firewall's windows for a person to look at: the screen (or a part of it) saved as a
// PNG under screens/ of the working folder (the build folder under CTest), named with the screen's
// resolution where it is not the usual 96 dpi (a run through scripts/at-dpi).

#include <windows.h>

#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"

inline void PumpFor(int Milliseconds)
{
    DWORD end = GetTickCount() + DWORD(Milliseconds);
    do {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (int(end - GetTickCount()) > 0);
}

// The screen's rectangle R as the display shows it.
inline std::unique_ptr<TBitmap> CaptureScreen(const TRect& R)
{
    auto bmp = std::make_unique<TBitmap>(R.Width(), R.Height(), pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(bmp->Canvas()->Handle(), 0, 0, R.Width(), R.Height(), screen, R.left, R.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return bmp;
}

inline void SaveScreen(const String& Name, const TRect& R)
{
    auto bmp = CaptureScreen(R);
    TPngImage png;
    png.Assign(bmp.get());
    ForceDirectories(L"screens");
    const int dpi = ScreenPixelsPerInch();
    png.SaveToFile(L"screens\\" + Name + (dpi == 96 ? String() : L"_" + IntToStr(dpi) + L"dpi") + L".png");
}
