// The windows' decoded pictures by resource name, shared by the images that show them.

#include "firewall_ui/SharedPictures.h"

#include <map>
#include <memory>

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
