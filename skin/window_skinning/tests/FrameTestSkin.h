#pragma once
// The form test skin with a skinned frame: a form section with a one-pixel border whose corners are
// key-coloured, a title section, and caption button images whose frames (normal, hot, pressed, disabled)
// are each one plain colour, so probes tell the look of every part apart.

#include "skin/engine/sCommonData.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

struct TFrameSkin : TFormSkin {
    static constexpr uint32_t TitleActive = 0x3060A0, TitleInactive = 0x808080, FormColour = 0x40C040;
    // Frame colours of each button image: the button's base plus 0x10 per state.
    static constexpr uint32_t CloseBase = 0xC00000, MaxBase = 0x00C000, MinBase = 0x0000C0,
                              TitleBase = 0xA0A000, GripBase = 0x600060;
    static constexpr int ButtonW = 16, ButtonH = 14;

    TFrameSkin()
    {
        auto& form = Section(L"FRAMEFORM", TColor(SwapRB(FormColour)), 0);
        form.BorderIndex = Border;
        auto& title = Section(L"FORMTITLE", TColor(SwapRB(TitleInactive)), 0);
        title.States = 2;
        title.HotColor = TColor(SwapRB(TitleActive));
        title.Props[1].Color = title.HotColor;
        title.Props[0].FontColor.Color = 0x000000;
        title.Props[1].FontColor.Color = 0xFFFFFF;
        Section(L"GLOBALINFO", 0, 0);
        AddButton(L"BICONCLOSE", CloseBase);
        AddButton(L"BICONMAX", MaxBase);
        AddButton(L"BICONMIN", MinBase);
        AddButton(L"TITLEBUTTON", TitleBase);
        AddButton(L"GRIPIMAGE", GripBase);
        M->SkinData->Active = true;
    }

    // The colour of a button's frame for a state (0 normal, 1 hot, 2 pressed, 3 disabled).
    static uint32_t Look(uint32_t Base, int State) { return Base + 0x10u * uint32_t(State); }

private:
    static uint32_t SwapRB(uint32_t Rgb)
    {
        return ((Rgb & 0xFF) << 16) | (Rgb & 0xFF00) | ((Rgb >> 16) & 0xFF);
    }

    void AddButton(const String& Name, uint32_t Base)
    {
        auto bmp = Bitmap32(ButtonW * 4, ButtonH, 0);
        for (int s = 0; s < 4; ++s)
            for (int y = 0; y < ButtonH; ++y)
                for (int x = 0; x < ButtonW; ++x)
                    Px(*bmp, s * ButtonW + x, y) = 0xFF000000u | Look(Base, s);
        const int i = AddImage(L"GLOBALINFO", Name, TRect(0, 0, ButtonW * 4, ButtonH), 0);
        M->ma[size_t(i)].ImageCount = 4;
        M->ma[size_t(i)].ImgType = itisaGlyph;
        M->ma[size_t(i)].Bmp = bmp.release(); // the manager frees its images
    }
};

// Shows Form skinned with M's "FRAMEFORM" section, in front; the provider returned is the form's component.
inline TsSkinProvider* ShowFrameSkinned(TForm* Form, TsSkinManager* M)
{
    auto* provider = new TsSkinProvider(Form);
    provider->FCommonData->SetSkinSection(L"FRAMEFORM");
    Form->HandleNeeded();
    AnnounceSkin(Form, M);
    Form->Show();
    SetForegroundWindow(Form->Handle());
    return provider;
}
