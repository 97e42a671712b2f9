#pragma once
// sMaskData: the record of one skin image (a rectangle of the master bitmap or a picture of its own), as
// the skin loading fills it and the painting routines read it, and the shared text its section name is.

#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/Graphics.h"

class TsSkinManager;

// A text that copies share: a value many sections take from one (heirs from their parent, repeats of a
// section name from the first) and the name of a section that many images hold are held once, however many
// take them.
class TsSharedText {
public:
    TsSharedText() = default;
    TsSharedText(std::wstring_view Text)
    {
        if (!Text.empty())
            FText = std::make_shared<const String>(Text);
    }
    TsSharedText(const String& Text) : TsSharedText(std::wstring_view(Text)) {}
    TsSharedText(String&& Text)
    {
        if (!Text.empty())
            FText = std::make_shared<const String>(std::move(Text));
    }
    TsSharedText(const wchar_t* Text) : TsSharedText(std::wstring_view(Text)) {}

    const String& Text() const
    {
        static const String empty;
        return FText ? *FText : empty;
    }
    operator const String&() const { return Text(); }
    size_t size() const { return Text().size(); }
    bool empty() const { return !FText; }
    void clear() { FText.reset(); }
    // Exact overloads for each kind of text, so that none is made into another to be compared.
    friend bool operator==(const TsSharedText& A, const TsSharedText& B)
    {
        return A.FText == B.FText || A.Text() == B.Text();
    }
    friend bool operator==(const TsSharedText& A, const String& B) { return A.Text() == B; }
    friend bool operator==(const TsSharedText& A, std::wstring_view B) { return A.Text() == B; }
    friend bool operator==(const TsSharedText& A, const wchar_t* B) { return A.Text() == B; }

private:
    std::shared_ptr<const String> FText; // null for an empty text
};

enum TacImgType { itisaBorder, itisaTexture, itisaGlyph, itisaGlow, itisaPngGlyph };

struct TsMaskData {
    TBitmap* Bmp = nullptr; // the image's own 32-bit picture; none for a rectangle of the master bitmap
    TsSharedText ClassName; // the section that named it, held once for all its images
    String PropertyName;    // the key that named it
    TRect R;                // the image on the master bitmap or on Bmp
    int16_t ImageCount = 0; // frames side by side
    int16_t MaskType = 0;   // vertical layout of a frame; 0 = the frame is the whole height
    int16_t BorderWidth = 0;
    int16_t DrawMode = 0;
    TacImgType ImgType = itisaBorder;
    TsSkinManager* Manager = nullptr;
    int16_t WL = 0, WT = 0, WR = 0, WB = 0;
};
