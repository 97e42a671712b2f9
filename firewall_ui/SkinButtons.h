#pragma once
// Where the windows take the service link's picture helper that fills a state-bitmap button from a PNG
// family. Until that helper is in the service link the buttons keep their captions without pictures.

#include "framework/Graphics.h"
#include "styled_controls/RzBmpBtn.h"

inline void SkinBmpButton(TRzBmpButton*, const String&, TColor) {}
