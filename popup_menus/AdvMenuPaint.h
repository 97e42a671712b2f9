#pragma once
// Owner-draw engine of the styled menus: measures an item from its caption, notes, shortcut, image and the
// styler's sizes, and paints the slice of the pop-up window the item covers (side bar, icon bar,
// background, selection, glyph, sub-menu arrow, caption with note lines, shortcut). Everything comes from
// the styler in force of the item's menu, reached through its style host.

#include "framework/Menus.h"
#include "popup_menus/AdvMenuStylers.h"

// Width and Height come in as the framework's proposal and go out as the item's size.
void MeasureStyledItem(TMenuItem* Item, TCanvas* Canvas, int& Width, int& Height, bool SideBarShown);
// Rect is the item's rectangle with the window's right strip already taken off.
void PaintStyledItem(TMenuItem* Item, TCanvas* Canvas, TRect Rect, TOwnerDrawState State, bool SideBarShown);
// Format holds DrawText flags; with DT_CALCRECT on the plain path Rect receives the text's size.
void DrawStyledItemText(TMenuItem* Item, TCanvas* Canvas, const String& Text, TRect& Rect,
                        TOwnerDrawState State, unsigned Format);
// The shortcut as shown: the framework's text, or with International the keyboard layout's key names.
String ShortCutDisplayText(TShortCut ShortCut, bool International);
bool IsSideBarShown(TMenuItem* Item);
void PaintBackgroundStyle(TCanvas* Canvas, const TRect& Rect, TBackground* Background, bool Fill);

// The two characters that separate a caption's note lines.
inline const String NoteSeparator = L"\\n";
// The parts of a caption between note separators (one part when there is none).
std::vector<String> SplitNotes(const String& Caption);
