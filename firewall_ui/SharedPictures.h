#pragma once
// The pictures the firewall's windows show in their images, decoded once per resource name and kept for
// the life of the program: every image showing one picture shares its pixels (copies of a decoded picture
// share them until one is written to).

#include "framework/Imaging.h"

class TImage;

// The picture of the PNG resource Name; raises EResNotFound when it is missing, and keeps nothing then.
const TPngImage& SharedPng(const String& Name);

// Image shows the picture of the PNG resource Name.
void ShowSharedPng(TImage* Image, const String& Name);
