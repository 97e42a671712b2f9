// The windows' decoded pictures by resource name, shared by the images that show them, and the page image
// that decodes its picture only once it is painted.

#include "firewall_ui/SharedPictures.h"

#include <map>
#include <vector>

#include <windows.h>

#include "firewall_ui/PackedPicture.h"
#include "framework/ExtCtrls.h"
#include "framework/Streams.h"

namespace {

// The pixels are watched, not held: the images showing a picture hold them, so the picture goes with the
// last of them, and the next one to show it decodes it again.
struct TWatchedPicture {
    int Width = 0;
    int Height = 0;
    std::weak_ptr<std::vector<uint32_t>> Pixels;
};

} // namespace

std::unique_ptr<TPngImage> SharedPng(const String& Name)
{
    // Only the windows' images use these, from the program's one thread of windows.
    static std::map<String, TWatchedPicture> pictures;
    auto png = std::make_unique<TPngImage>();
    auto found = pictures.find(Name);
    if (found != pictures.end() &&
        png->ShareWatched(found->second.Width, found->second.Height, found->second.Pixels))
        return png;
    LoadPngResource(*png, Name);
    pictures[Name] = {png->Width(), png->Height(), png->WatchPixels()};
    return png;
}

std::unique_ptr<TPackedPicture> SharedPackedPng(const String& Name)
{
    // Watched like the decoded pictures: the images showing one hold its rows.
    static std::map<String, std::weak_ptr<const TPackedRows>> packed;
    auto picture = std::make_unique<TPackedPicture>();
    auto found = packed.find(Name);
    if (found != packed.end() && picture->Adopt(found->second))
        return picture;
    std::vector<uint8_t> file;
    try {
        file = LoadResourceBytes(nullptr, Name, RT_RCDATA);
    } catch (const EResNotFound&) {
        file = LoadResourceBytes(nullptr, Name, L"PNG");
    }
    // Packed as it inflates: the decoded pixels of a window-sized picture would otherwise all be in memory
    // for a moment, at the very painting that brings the window up. Any other file is decoded whole for the
    // packing, and freed with this scope.
    if (auto streamed = TPackedPicture::FromPlainPng(file.data(), file.size())) {
        picture = std::move(streamed);
    } else {
        TPngImage decoded;
        TMemoryStream stream;
        stream.WriteBuffer(file.data(), int32_t(file.size()));
        stream.SetPosition(0);
        decoded.LoadFromStream(stream);
        picture->Assign(&decoded);
    }
    packed[Name] = picture->Watch();
    return picture;
}

void ShowSharedPng(TImage* Image, const String& Name)
{
    Image->Picture()->SetGraphic(std::unique_ptr<TGraphic>(SharedPng(Name)));
}

void TSharedPngImage::ShowWhenPainted(const String& Name)
{
    // The pictures are the program's own: a missing one is a fault found at once, not at some painting.
    if (!HasPngResource(Name))
        throw EResNotFound(L"Resource " + Name + L" not found");
    Picture()->SetGraphic(static_cast<TGraphic*>(nullptr));
    FPending = Name;
    FTakenName.clear();
    FTaken.reset();
    // An opaque picture covers its rectangle, as the image's style says once the picture is there: the
    // parent does not paint beneath it even at the painting that brings it.
    if (!Transparent())
        ControlStyle |= csOpaque;
    Invalidate();
}

// Set quietly: announced, the change would invalidate the image from its own painting.
void TSharedPngImage::SetPictureQuietly(std::unique_ptr<TGraphic> Shown)
{
    TNotifyEvent onChange = std::move(Picture()->OnChange);
    Picture()->OnChange = nullptr;
    Picture()->SetGraphic(std::move(Shown));
    Picture()->OnChange = std::move(onChange);
}

void TSharedPngImage::Paint()
{
    // A picture given to the image since then wins over the one waiting.
    if (!FPending.empty() && !Picture()->Graphic()) {
        String name = std::move(FPending);
        FPending.clear();
        auto packed = SharedPackedPng(name);
        FTaken = packed->Watch();
        FTakenName = std::move(name);
        SetPictureQuietly(std::move(packed));
    }
    FPending.clear();
    TImage::Paint();
}

void TSharedPngImage::LetPictureGo()
{
    auto* packed = dynamic_cast<TPackedPicture*>(Picture()->Graphic());
    if (FTakenName.empty() || !packed)
        return;
    // Only the very picture taken: one given since then is someone else's.
    const auto shown = packed->Watch();
    if (shown.owner_before(FTaken) || FTaken.owner_before(shown))
        return;
    SetPictureQuietly(nullptr);
    FPending = std::move(FTakenName);
    FTakenName.clear();
    FTaken.reset();
}

void LetPicturesGo(TWinControl* Root)
{
    for (int i = 0; i < Root->ControlCount(); ++i) {
        TControl* c = Root->Controls(i);
        if (auto* image = dynamic_cast<TSharedPngImage*>(c))
            image->LetPictureGo();
        else if (auto* inner = dynamic_cast<TWinControl*>(c))
            LetPicturesGo(inner);
    }
}
