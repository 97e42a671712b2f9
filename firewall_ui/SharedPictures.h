#pragma once
// The pictures the firewall's windows show in their images, decoded once per resource name and kept for
// the life of the program: every image showing one picture shares its pixels (copies of a decoded picture
// share them until one is written to).

#include "framework/ExtCtrls.h"
#include "framework/Imaging.h"

// The picture of the PNG resource Name; raises EResNotFound when it is missing, and keeps nothing then.
const TPngImage& SharedPng(const String& Name);

// Image shows the picture of the PNG resource Name.
void ShowSharedPng(TImage* Image, const String& Name);

// An image of a page or dialog that decodes its picture when it first paints: the big backgrounds of the
// pages and dialogs a session never opens are then never decoded. Its size never follows the picture.
class TSharedPngImage : public TImage {
public:
    using TImage::TImage;
    // Shows the picture of the PNG resource Name from the next painting on; raises EResNotFound at once
    // when there is no such resource.
    void ShowWhenPainted(const String& Name);

protected:
    void Paint() override;

private:
    String FPending;
};
