#pragma once
// A skin for the menu tests, written as a skin folder in code: plain colours for the menu sections, a
// 3 x 3 menu border with key-coloured corners, check and radio marks, and the manager that loads it.

#include <windows.h>

#include <memory>
#include <string>

#include "skin/engine/sSkinManager.h"
#include "skin/engine/tests/SkinTestKit.h"

namespace menuskin {

// Colours as the screen shows them (COLORREF); the options file writes the same layout.
constexpr COLORREF MainMenu = RGB(0x20, 0x40, 0x60);
constexpr COLORREF Item = RGB(0xF0, 0xE0, 0xD0);
constexpr COLORREF HotItem = RGB(0x40, 0x80, 0xC0);
constexpr COLORREF Font = RGB(0x80, 0x00, 0x00);
constexpr COLORREF HotFont = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF Toolbar = RGB(0xC0, 0xC0, 0x00);
constexpr COLORREF IcoLine = RGB(0x00, 0x80, 0x80);
constexpr COLORREF ExtraLine = RGB(0x00, 0x80, 0x00);
constexpr COLORREF BorderLine = RGB(0xFF, 0x00, 0x00);
constexpr COLORREF MenuBorder = RGB(0x10, 0x10, 0x10);
constexpr COLORREF Check = RGB(0x00, 0x00, 0xFF);
constexpr COLORREF Radio = RGB(0x00, 0xFF, 0x00);

inline std::string N(COLORREF C)
{
    return std::to_string(unsigned(C));
}

// The master bitmap: grey, the border image at (0, 0) (its corners and centre key-coloured), the check mark
// at (8, 0), the radio mark at (16, 0); an item frame at (24, 0), key-coloured in its normal state and
// the hot colour in its hot state; a divider at (24, 3), a line in the border colour over key colour.
inline std::vector<uint8_t> Master()
{
    auto rgb = [](COLORREF C) {
        return uint32_t(GetRValue(C)) << 16 | uint32_t(GetGValue(C)) << 8 | GetBValue(C);
    };
    std::vector<TMark> marks;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            marks.push_back({x, y, (x != 1) == (y != 1) ? 0xFF00FFu : rgb(MenuBorder)});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            marks.push_back({8 + x, y, rgb(Check)});
            marks.push_back({16 + x, y, rgb(Radio)});
        }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            marks.push_back({24 + x, y, 0xFF00FFu});
            marks.push_back({27 + x, y, rgb(HotItem)});
            marks.push_back({24 + x, 3 + y, y == 0 ? rgb(BorderLine) : 0xFF00FFu});
        }
    return MasterBmpBytes(32, 8, 0x808080, marks);
}

// With Border the menu window has a border mask (one pixel wide, corners cut away); with Framed the items
// and separators have border masks whose key pixels show the menu behind them.
inline std::string Options(bool Border, const std::string& ItemColour = N(Item), bool Framed = false)
{
    std::string rest;
    rest += "[MAINMENU]\r\nCOLOR=" + N(MainMenu) + "\r\nSTATES=1\r\n";
    if (Border)
        rest += "BORDERSMASK=^0000^0000^0003^0003^0001^0001^0001^0001^1^0^0^1\r\n";
    rest += "[MENUITEM]\r\nCOLOR=" + ItemColour + "\r\nHOTCOLOR=" + N(HotItem) + "\r\nFONTCOLOR=" + N(Font) +
            "\r\nHOTFONTCOLOR=" + N(HotFont) + "\r\nSTATES=2\r\n";
    if (Framed) {
        rest += "BORDERSMASK=^0024^0000^0030^0003^0001^0001^0001^0001^2^0^0^1\r\n";
        rest += "[DIVIDERV]\r\nCOLOR=" + N(MainMenu) + "\r\nSTATES=1\r\n"
                "BORDERSMASK=^0024^0003^0027^0006^0001^0001^0001^0001^1^0^0^1\r\n";
    }
    rest += "[TOOLBAR]\r\nCOLOR=" + N(Toolbar) + "\r\nFONTCOLOR=" + N(Font) + "\r\nSTATES=1\r\n";
    rest += "[ICOLINE]\r\nCOLOR=" + N(IcoLine) + "\r\nSTATES=1\r\n";
    rest += "[EXTRALINE]\r\nCOLOR=" + N(ExtraLine) + "\r\nFONTCOLOR=" + N(HotFont) + "\r\nSTATES=1\r\n";
    rest += "[SPEEDBUTTON_SMALL]\r\nCOLOR=" + N(HotItem) + "\r\nSTATES=3\r\n";
    return SkinOptions("BORDERCOLOR=" + N(BorderLine) +
                           "\r\nCHECK=@0008@0000@0014@0006@1@0\r\nRADIOCHECKED=@0016@0000@0022@0006@1@0",
                       rest);
}

// A skin directory with the skins Menus (bordered), Plain (no border mask), Other (another item colour)
// and, when it is the one asked for, Framed (framed items and separators), and a manager with the named
// skin loaded and its icon column on. Framed stays out of the others' directory, whose skin lists count
// three skins.
struct TMenuSkinFixture {
    TTempSkinDir Skins;
    std::unique_ptr<TsSkinManager> M;
    explicit TMenuSkinFixture(const String& Name = L"Menus")
    {
        Skins.Folder(L"Menus", Options(true), Master());
        Skins.Folder(L"Plain", Options(false), Master());
        Skins.Folder(L"Other", Options(true, N(RGB(0x11, 0x22, 0x33))), Master());
        if (Name == L"Framed")
            Skins.Folder(L"Framed", Options(true, N(Item), true), Master());
        SkinMessageBox = [](const String&) {};
        M = std::make_unique<TsSkinManager>(nullptr);
        M->SetActive(false);
        M->SetSkinDirectory(Skins.Dir);
        M->SetSkinName(Name);
        M->SetActive(true);
        M->MenuSupport()->IcoLineSkin = L"ICOLINE";
    }
    ~TMenuSkinFixture()
    {
        M.reset();
        SkinMessageBox = nullptr;
    }
};

} // namespace menuskin
