#pragma once
// The plain parts the firewall's pages are built of, and the sort order their lists' headers cycle through.

#include "framework/Strings.h"
#include "treeview/DataTreeTypes.h"

class TComponent;
class TWinControl;
class TPanel;
class TImage;
class TLabel;
class TVTHeader;
class TRzBmpButton;

// A white panel without bevel or caption at (L, T, W, H) in Parent.
TPanel* NewPagePanel(TComponent* Owner, TWinControl* Parent, const String& Name, int L, int T, int W, int H);

// A stretched image at (L, T, W, H) in Parent showing the shared picture of the PNG resource Picture.
TImage* NewPageImage(TComponent* Owner, TWinControl* Parent, const String& Picture, int L, int T, int W, int H);

// A transparent label with a font of its own at (L, T) in Parent.
TLabel* NewPageLabel(TComponent* Owner, TWinControl* Parent, const String& Name, int L, int T);

// A bitmap button at (L, T, W, H) in Parent whose pictures scale to its size.
TRzBmpButton* NewPageButton(TComponent* Owner, TWinControl* Parent, const String& Name, int L, int T, int W,
                            int H);

// The label's font, from Height (in pixels, as fonts take it) down to 8 pixels, made no larger than lets
// its caption fit Width x Height as the label lays it out (wrapped or on one line). Fonts given in points
// grow with the screen's resolution where the room the pictures leave does not.
void FitLabelFont(TLabel* Lb, int FontHeight, int Width, int Height);

// A click on a column's header sorts by it upwards; on the sorting column, upwards turns downwards and
// downwards turns the sort off.
void CycleHeaderSort(TVTHeader& Header, TColumnIndex Column);
