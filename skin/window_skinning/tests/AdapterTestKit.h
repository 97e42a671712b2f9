#pragma once
// What the control adapters' tests share: a test skin made default for the test, a parent window that
// answers the background question with a bitmap or a colour, printing a window into a 32-bit bitmap, and
// reading what an adapter left behind on its window.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/engine/tests/TestSkin.h"
#include "skin/window_skinning/acAdapters.h"

// Pixel values (0x00RRGGBB) of the colours the test sections use.
constexpr uint32_t PxRed = 0xFF0000, PxBlue = 0x0000FF, PxWhite = 0xFFFFFF, PxGreen = 0x00FF00,
                   PxBlack = 0x000000;

// A test skin made the program's default manager while it lives.
struct TAdapterSkin : TTestSkin {
    TsSkinManager* Old = DefaultSkinManager;
    int NextX = 8; // where the next image goes on the master bitmap
    TAdapterSkin()
    {
        DefaultSkinManager = M.get();
        // Room for more images right of the small skin's own.
        auto big = Bitmap32(512, 64, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                Px(*big, x, y) = Px(*M->MasterBitmap, x, y);
        M->MasterBitmap = std::move(big);
    }
    // An image of Section made of frames W x H side by side, frame i filled with Frames[i] (a pixel value;
    // 0x00FF00FF is the transparent key).
    int Strip(const String& SectionName, const String& Name, std::initializer_list<uint32_t> Frames, int W,
              int H)
    {
        int x = NextX;
        for (uint32_t f : Frames) {
            for (int y = 0; y < H; ++y)
                for (int i = 0; i < W; ++i)
                    Px(*M->MasterBitmap, x + i, y) = f;
            x += W;
        }
        const int index = AddImage(SectionName, Name, TRect(NextX, 0, x, H), 0);
        M->ma[size_t(index)].ImageCount = int16_t(Frames.size());
        NextX = x;
        return index;
    }
    ~TAdapterSkin()
    {
        if (DefaultSkinManager == M.get())
            DefaultSkinManager = Old;
    }
    // A section red when normal, blue when hot, with white text.
    TsGeneralData& TwoState(const String& Name)
    {
        TsGeneralData& g = Section(Name, 0x0000FF, 0);
        g.States = 2;
        g.Props[1].Color = 0xFF0000;
        g.HotColor = 0xFF0000;
        g.Props[0].FontColor.Color = g.Props[1].FontColor.Color = 0xFFFFFF;
        g.FontColor.Color = g.HotFontColor.Color = 0xFFFFFF;
        return g;
    }
};

// A hidden top-level window that tells its children what lies behind them: a bitmap when Bmp is set,
// otherwise the colour Fill (a TColor).
class TBackgroundParent {
public:
    TBackgroundParent(int W = 300, int H = 200)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZvAdapterTestParent";
        wc.cbWndExtra = sizeof(void*);
        RegisterClassExW(&wc);
        Wnd = CreateWindowExW(0, L"ZvAdapterTestParent", L"", WS_POPUP | WS_CLIPCHILDREN, -3000, -3000, W, H,
                              nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(Wnd, 0, LONG_PTR(this));
    }
    ~TBackgroundParent() { DestroyWindow(Wnd); }
    TBackgroundParent(const TBackgroundParent&) = delete;
    TBackgroundParent& operator=(const TBackgroundParent&) = delete;

    HWND Child(const wchar_t* Class, const wchar_t* Text, DWORD Style, int X, int Y, int W, int H,
               DWORD Ex = 0)
    {
        return CreateWindowExW(Ex, Class, Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, Wnd, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }

    HWND Wnd = nullptr;
    TBitmap* Bmp = nullptr;
    TColor Fill = 0xFFFFFF;

private:
    static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
    {
        auto* self = reinterpret_cast<TBackgroundParent*>(GetWindowLongPtrW(Wnd, 0));
        if (self && Msg == SM_ALPHACMD && SkinCommandOf(WParam) == scGetBackground && LParam) {
            auto* info = reinterpret_cast<TacBackgroundInfo*>(LParam);
            if (self->Bmp) {
                info->Bmp = self->Bmp;
                info->Offset = {0, 0};
                info->BgType = btCache;
            } else {
                info->Color = self->Fill;
                info->BgType = btFill;
            }
            return 1;
        }
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    }
};

// The window painted through WM_PRINT into a new 32-bit bitmap of its size (black before painting).
inline std::unique_ptr<TBitmap> PrintWindowImage(HWND Wnd, LPARAM Flags = PRF_CLIENT | PRF_NONCLIENT)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    auto b = Bitmap32(r.right - r.left, r.bottom - r.top, 0);
    SendMessageW(Wnd, WM_PRINT, WPARAM(b->Canvas()->Handle()), Flags);
    GdiFlush();
    return b;
}

inline uint32_t Rgb(TBitmap& B, int X, int Y)
{
    return Px(B, X, Y) & 0xFFFFFF;
}

// Every channel within Tolerance.
inline bool Near(uint32_t A, uint32_t B, int Tolerance = 2)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((A >> s) & 0xFF) - int((B >> s) & 0xFF)) > Tolerance)
            return false;
    return true;
}

// The box around the pixels that are nearer to Color than to anything else the test paints: the text.
inline TRect InkBox(TBitmap& B, uint32_t Color, int Tolerance = 60)
{
    TRect box(B.Width(), B.Height(), -1, -1);
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            if (Near(Rgb(B, x, y), Color, Tolerance)) {
                box.left = std::min(int(box.left), x);
                box.top = std::min(int(box.top), y);
                box.right = std::max(int(box.right), x + 1);
                box.bottom = std::max(int(box.bottom), y + 1);
            }
    return box;
}

inline WNDPROC ProcOf(HWND Wnd)
{
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC));
}
