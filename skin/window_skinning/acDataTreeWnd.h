#pragma once
// The virtual tree adapter: TacDataTreeViewWnd gives a tree grid skinned bars and the edit adapter's colour
// and hover handling, makes a dragged skinned thumb scroll the tree continuously and offers header handlers
// painting columns from the skin. It reaches the tree only through published properties by name.

#include "skin/window_skinning/acEditWnd.h"

// Header elements, as the tree's header events name them.
constexpr unsigned hpeBackgroundBit = 0x1, hpeDropMarkBit = 0x2, hpeHeaderGlyphBit = 0x4,
                   hpeSortGlyphBit = 0x8, hpeTextBit = 0x10;

// What the header painting reads of the tree's description of one column to paint.
struct TacHeaderColumnPaint {
    TCanvas* TargetCanvas = nullptr;
    TObject* Column = nullptr; // nullptr: the area right of the last column
    TRect PaintRectangle;
    TRect TextRectangle;
    bool IsHoverIndex = false;
    bool IsDownIndex = false;
    bool ShowSortGlyph = false;
    TPoint SortGlyphPos;
};

class TacDataTreeViewWnd : public TacEditWnd {
public:
    TacDataTreeViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, bool Repaint = true);
    ~TacDataTreeViewWnd() override;

    TColor CompressedTextColor = 0;
    TColor FileTextColor = 0;
    TColor FolderTextColor = 0;
    bool OwnerDraw = false;
    void* PropInfo = nullptr;

    void SaveStdParams() override;
    void acWndProc(TMessage& Message) override;
    // The window's own border widths, negative.
    SIZE GetBorderDimensions();

    // Handlers with the signatures of the tree's header events (any record with the tree's paint-info
    // fields and any element set type): the query asks for everything but the header glyph.
    template <class TPaintInfo, class TElements>
    void HeaderDrawQueryElements(TPersistent* Sender, TPaintInfo& PaintInfo, TElements& Elements)
    {
        (void)Sender;
        (void)PaintInfo;
        Elements = TElements(hpeBackgroundBit | hpeDropMarkBit | hpeSortGlyphBit | hpeTextBit);
    }
    template <class TPaintInfo, class TElements>
    void AdvancedHeaderDraw(TPersistent* Sender, TPaintInfo& PaintInfo, TElements Elements)
    {
        TacHeaderColumnPaint p;
        p.TargetCanvas = PaintInfo.TargetCanvas;
        p.Column = PaintInfo.Column;
        p.PaintRectangle = PaintInfo.PaintRectangle;
        p.TextRectangle = PaintInfo.TextRectangle;
        p.IsHoverIndex = PaintInfo.IsHoverIndex;
        p.IsDownIndex = PaintInfo.IsDownIndex;
        p.ShowSortGlyph = PaintInfo.ShowSortGlyph;
        p.SortGlyphPos = PaintInfo.SortGlyphPos;
        PaintHeaderColumn(Sender, p, unsigned(Elements));
    }
    void PaintHeaderColumn(TPersistent* Sender, const TacHeaderColumnPaint& PaintInfo, unsigned Elements);

protected:
    TacDataTreeViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, TacDeferAttach Defer);
};
