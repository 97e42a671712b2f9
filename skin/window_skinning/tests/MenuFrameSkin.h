#pragma once
// The framed test skin with a menu line: the frame skin plus a menu-line strip and menu items, each look a
// plain colour, so the strip, the items over it and their looks tell apart on a picture or the screen.

#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace menuframe {

// Colours as the window image shows them (0xRRGGBB).
constexpr uint32_t OwnLineColour = 0x60A020, GlyphColour = 0x00FF00;
constexpr uint32_t LineColour = 0x2050A0, ItemColour = 0xE0D0C0, HotItemColour = 0x40C080,
                   ItemFont = 0x800000, HotItemFont = 0xFFFFFF;

inline uint32_t ToTColor(uint32_t Rgb)
{
    return ((Rgb & 0xFF) << 16) | (Rgb & 0xFF00) | ((Rgb >> 16) & 0xFF);
}

struct TMenuFrameSkin : TFrameSkin {
    TMenuFrameSkin()
    {
        auto& line = Section(L"MENULINE", TColor(ToTColor(LineColour)), 0);
        line.States = 2;
        line.Props[0].FontColor.Color = TColor(ToTColor(ItemFont));
        line.Props[1].FontColor.Color = TColor(ToTColor(HotItemFont));
        auto& item = Section(L"MENUITEM", TColor(ToTColor(ItemColour)), 0);
        item.States = 2;
        item.HotColor = TColor(ToTColor(HotItemColour));
        item.Props[1].Color = item.HotColor;
        Section(L"OWNLINE", TColor(ToTColor(OwnLineColour)), 0);
    }
};

} // namespace menuframe
