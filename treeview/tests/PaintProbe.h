#pragma once
// A tree that opens its painting steps to the tests, and helpers to make pictures for them.

#include "framework/Graphics.h"
#include "framework/ImageList.h"
#include "treeview/BaseDataTree.h"

class TPaintProbeTree : public TBaseDataTree {
public:
    using TBaseDataTree::BuildLineImage;
    using TBaseDataTree::ComputeNodeAlignment;
    using TBaseDataTree::DrawLineSegment;
    using TBaseDataTree::FFontChanged;
    using TBaseDataTree::GetCellContentMargin;
    using TBaseDataTree::GetCheckImageIndex;
    using TBaseDataTree::GetImageIndex;
    using TBaseDataTree::PaintBorder;
    using TBaseDataTree::PaintCheckImage;
    using TBaseDataTree::PaintImage;
    using TBaseDataTree::PaintNodeButton;
    using TBaseDataTree::PaintTreeLines;
    using TBaseDataTree::PlaceCellImage;
    using TBaseDataTree::PrepareButtonBitmaps;
    using TBaseDataTree::RedirectFontChange;
    using TBaseDataTree::RestoreFontChange;
    using TBaseDataTree::SelectRange;
    using TBaseDataTree::ShiftContentByIndent;
    using TBaseDataTree::ToggleRange;
    using TBaseDataTree::TBaseDataTree;
    // Content width per node for the geometry tests (a base tree has none).
    int ContentWidth = 0;

protected:
    int GetNodeWidth(TCanvas*, PDataNode, TColumnIndex) override { return ContentWidth; }
};

// An image list of Count solid squares of Size pixels, image i filled with Colors[i].
inline void FillSolidImages(TCustomImageList& List, int Size, std::initializer_list<TColor> Colors)
{
    List.SetSize(Size, Size);
    for (TColor c : Colors) {
        // 24 bits: no alpha byte that the list could read as transparency.
        TBitmap image(Size, Size, pf24bit);
        image.Canvas()->Brush()->SetColor(c);
        image.Canvas()->FillRect(TRect(0, 0, Size, Size));
        List.AddMasked(&image, clFuchsia);
    }
}

// A 32-bit picture filled with one colour.
inline void FillBitmap(TBitmap& Bitmap, TColor Color)
{
    Bitmap.Canvas()->Brush()->SetColor(Color);
    Bitmap.Canvas()->FillRect(TRect(0, 0, Bitmap.Width(), Bitmap.Height()));
}
