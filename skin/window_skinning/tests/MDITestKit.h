#pragma once
// What the MDI and menu-line tests share: a skinned MDI parent form off screen with its MDI client filling
// its client area (the framework's forms make none) and plain MDI children made through the client.

#include <windows.h>

#include <memory>
#include <vector>

#include "skin/engine/sCommonData.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

inline const wchar_t* MDIChildClass()
{
    static const wchar_t* name = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefMDIChildProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
        wc.lpszClassName = L"ZvMDITestChild";
        RegisterClassExW(&wc);
        return L"ZvMDITestChild";
    }();
    return name;
}

struct TMDIParent {
    std::unique_ptr<TForm> Form;
    HWND Client = nullptr;
    TsSkinProvider* Provider = nullptr;

    // ClientEx: the client's extended style; Section: the form's skin section; FormEx: the form's extended
    // style (WS_EX_LAYOUTRTL for a mirrored parent, whose client inherits the layout).
    TMDIParent(TFormSkin& Skin, DWORD ClientEx, const String& Section, int W = 300, int H = 220,
               DWORD FormEx = 0)
    {
        Form = OffScreenForm(bsSizeable, W, H, FormEx);
        Form->SetFormStyle(fsMDIForm);
        Form->HandleNeeded();
        CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
        RECT c{};
        GetClientRect(Form->Handle(), &c);
        Client = CreateWindowExW(
            ClientEx, L"MDICLIENT", nullptr,
            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_HSCROLL | WS_VSCROLL, 0, 0,
            c.right, c.bottom, Form->Handle(), nullptr, GetModuleHandleW(nullptr), &ccs);
        Provider = new TsSkinProvider(Form.get());
        Provider->FCommonData->SetSkinSection(Section);
        AnnounceSkin(Form.get(), Skin.M.get());
    }
    ~TMDIParent()
    {
        for (HWND c : MDIChildrenOf(Form.get()))
            SendMessageW(Client, WM_MDIDESTROY, WPARAM(c), 0);
        delete Provider;
        Form.reset();
    }
    HWND AddChild(const wchar_t* Caption, int X = 0, int Y = 0, int W = 80, int H = 60)
    {
        MDICREATESTRUCTW mcs{};
        mcs.szClass = MDIChildClass();
        mcs.szTitle = Caption;
        mcs.hOwner = GetModuleHandleW(nullptr);
        mcs.x = X;
        mcs.y = Y;
        mcs.cx = W;
        mcs.cy = H;
        mcs.style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
        return HWND(SendMessageW(Client, WM_MDICREATE, 0, LPARAM(&mcs)));
    }
};

// Writes a pattern into the form's cache that tells every pixel's place: red = x, green = y.
inline void MarkCache(TsSkinProvider* P)
{
    PaintFormFrame(P);
    TBitmap* c = P->FCommonData->FCacheBmp;
    for (int y = 0; y < c->Height(); ++y)
        for (int x = 0; x < c->Width(); ++x)
            Px(*c, x, y) = 0xFF000000u | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | 0x40;
    P->FCommonData->BGChanged = false;
}

inline uint32_t CacheMark(int X, int Y)
{
    return (uint32_t(X & 0xFF) << 16) | (uint32_t(Y & 0xFF) << 8) | 0x40;
}
