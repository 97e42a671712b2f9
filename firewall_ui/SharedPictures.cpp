// The windows' decoded pictures by resource name, shared by the images that show them, and the page image
// that decodes its picture only once it is painted.

#include "firewall_ui/SharedPictures.h"

#include <map>
#include <memory>

#include <windows.h>

#include "framework/ExtCtrls.h"

const TPngImage& SharedPng(const String& Name)
{
    // Only the windows' images use these, and they live as long as the program, so nothing is ever let go.
    static std::map<String, std::unique_ptr<TPngImage>> pictures;
    auto found = pictures.find(Name);
    if (found != pictures.end())
        return *found->second;
    auto png = std::make_unique<TPngImage>();
    LoadPngResource(*png, Name);
    return *pictures.emplace(Name, std::move(png)).first->second;
}

void ShowSharedPng(TImage* Image, const String& Name)
{
    Image->Picture()->SetGraphic(const_cast<TPngImage*>(&SharedPng(Name)));
}

void TSharedPngImage::ShowWhenPainted(const String& Name)
{
    // The pictures are the program's own: a missing one is a fault found at once, not at some painting.
    if (!FindResourceW(nullptr, Name.c_str(), RT_RCDATA) && !FindResourceW(nullptr, Name.c_str(), L"PNG"))
        throw EResNotFound(L"Resource " + Name + L" not found");
    Picture()->SetGraphic(static_cast<TGraphic*>(nullptr));
    FPending = Name;
    // An opaque picture covers its rectangle, as the image's style says once the picture is there: the
    // parent does not paint beneath it even at the painting that brings it.
    if (!Transparent())
        ControlStyle |= csOpaque;
    Invalidate();
}

void TSharedPngImage::Paint()
{
    // A picture given to the image since then wins over the one waiting.
    if (!FPending.empty() && !Picture()->Graphic()) {
        const String name = std::move(FPending);
        FPending.clear();
        // Taken quietly: announced, the new picture would invalidate the image from its own painting.
        TNotifyEvent onChange = std::move(Picture()->OnChange);
        Picture()->OnChange = nullptr;
        try {
            ShowSharedPng(this, name);
        } catch (...) {
            Picture()->OnChange = std::move(onChange);
            throw;
        }
        Picture()->OnChange = std::move(onChange);
    }
    FPending.clear();
    TImage::Paint();
}
