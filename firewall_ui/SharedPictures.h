#pragma once
// The pictures the firewall's windows show in their images, decoded once per resource name while any image
// shows them: every image showing one picture shares its pixels (copies of a decoded picture share them
// until one is written to), and a picture no image shows any longer is freed. The big backgrounds are kept
// packed (firewall_ui/PackedPicture.h): their decoded pixels go as soon as they are packed.

#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/Imaging.h"

class TPackedPicture;
struct TPackedRows;

// The picture of the PNG resource Name, sharing the pixels of any copy of it still alive; raises
// EResNotFound when it is missing.
std::unique_ptr<TPngImage> SharedPng(const String& Name);

// Image shows the picture of the PNG resource Name.
void ShowSharedPng(TImage* Image, const String& Name);

// The picture of the PNG resource Name packed, sharing its rows with any packed copy of it still alive;
// raises EResNotFound when it is missing.
std::unique_ptr<TPackedPicture> SharedPackedPng(const String& Name);

// An image of a page or dialog that decodes its picture when it first paints: the big backgrounds of the
// pages and dialogs a session never opens are then never decoded. What it keeps is the packed picture,
// drawn as the decoded one would be. Its size never follows the picture.
class TSharedPngImage : public TImage {
public:
    using TImage::TImage;
    // Shows the picture of the PNG resource Name from the next painting on; raises EResNotFound at once
    // when there is no such resource.
    void ShowWhenPainted(const String& Name);
    // For a window that hides for long (to the tray): the picture taken at a painting is let go, and the
    // next painting takes it again. A picture given to the image otherwise stays.
    void LetPictureGo();

protected:
    void Paint() override;

private:
    void SetPictureQuietly(std::unique_ptr<TGraphic> Picture);
    String FPending;
    String FTakenName; // the picture the last painting took, while the image shows it
    std::weak_ptr<const TPackedRows> FTaken;
};

// Every TSharedPngImage on Root lets its picture go (see TSharedPngImage::LetPictureGo).
void LetPicturesGo(TWinControl* Root);
