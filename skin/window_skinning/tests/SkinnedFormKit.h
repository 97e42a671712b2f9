#pragma once
// What the window skinning's tests share: the painting test skin with form sections added (a textured
// one painted through the form's cache, a plain one filled), made active, and forms off screen, mirrored
// ones among them.

#include <memory>

#include "framework/Forms.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/tests/TestSkin.h"

struct TFormSkin : TTestSkin {
    TFormSkin()
    {
        const int tex = AddImage(L"FORM", L"PATTERN", TRect(0, 0, 2, 2), 0);
        M->ma[size_t(tex)].ImgType = itisaTexture;
        Section(L"FORM", 0x00FF00, 0).ImagePercent = 100;
        Section(L"PLAINFORM", 0x0000FF, 0);
        M->SkinData->Active = true;
    }
};

// A form whose window is made with extended styles of a test's choice (WS_EX_LAYOUTRTL: laid out right to
// left), which the framework sets only at creation.
class TExStyleForm : public TForm {
public:
    explicit TExStyleForm(DWORD ExStyle) : TForm(nullptr), FExStyle(ExStyle) {}

protected:
    void CreateParams(TCreateParams& Params) override
    {
        TForm::CreateParams(Params);
        Params.ExStyle |= FExStyle;
    }

private:
    DWORD FExStyle;
};

inline std::unique_ptr<TForm> OffScreenForm(TFormBorderStyle Border, int W = 60, int H = 40,
                                            DWORD ExStyle = 0)
{
    std::unique_ptr<TForm> f = std::make_unique<TExStyleForm>(ExStyle);
    f->SetBorderStyle(Border);
    f->SetBounds(-3000, -3000, W, H);
    return f;
}

// What a skin manager tells its forms when a skin is loaded: the new skin while it is not yet marked
// active, then a refresh once it is.
inline void AnnounceSkin(TCustomForm* F, TsSkinManager* M)
{
    M->SkinData->Active = false;
    SendMessageW(F->Handle(), SM_ALPHACMD, MakeSkinWParam(scSkinChanged), LPARAM(M));
    M->SkinData->Active = true;
    SendMessageW(F->Handle(), SM_ALPHACMD, MakeSkinWParam(scRefresh), LPARAM(M));
}

// A windowless control that fills itself with one colour, to be found in a picture.
class TSwatch : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;

protected:
    void Paint() override
    {
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        RECT r{0, 0, Width(), Height()};
        FillRect(Canvas()->Handle(), &r, b);
        DeleteObject(b);
    }
};

inline uint32_t Rgb(uint32_t Pixel)
{
    return Pixel & 0xFFFFFF;
}
