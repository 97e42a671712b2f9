#pragma once
// The records and value sets of the tree's painting: the paint-info record every cell operation receives,
// the image slots of a cell, tree-line pieces, button and line styles, and the tree's colour table.

#include <array>
#include <cstdint>
#include <vector>

#include "framework/ExtCtrls.h"
#include "framework/Graphics.h"
#include "framework/ImageList.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/DataTreeTypes.h"

class TBaseDataTree;

enum TCellImageSlot { cisNormal, cisState, cisCheck, cisOverlay };
enum TVTImageKind { ikNormal, ikSelected, ikState, ikOverlay };
enum TVTNodeAlignment { naFromBottom, naFromTop, naProportional };
enum TCheckImageKind {
    ckLightCheck,
    ckDarkCheck,
    ckLightTick,
    ckDarkTick,
    ckFlat,
    ckXP,
    ckCustom,
    ckSystemFlat,
    ckSystemDefault
};
enum TVTLineType {
    ltNone,
    ltBottomRight,
    ltTopDown,
    ltTopDownRight,
    ltRight,
    ltTopRight,
    ltLeft,
    ltLeftBottom
};
// One entry per indentation level of a row, the outermost first.
using TLineImage = std::vector<TVTLineType>;
enum TVTLineStyle { lsCustomStyle, lsDotted, lsSolid };
enum TVTLineMode { lmNormal, lmBands };
enum TVTButtonStyle { bsRectangle, bsTriangle };
enum TVTButtonFillMode { fmTreeColor, fmWindowColor, fmShaded, fmTransparent };
enum TVTCellContentMarginType { ccmtAllSides, ccmtTopLeftOnly, ccmtBottomRightOnly };
enum TVTCellPaintMode { cpmPaint, cpmGetContentMargin };
enum TItemEraseAction { eaColor, eaDefault, eaNone };
enum TVTDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };
enum TVTDrawSelectionMode { smDottedRectangle, smBlendedRectangle };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
using TBevelEdges = unsigned;
enum TBevelEdge : unsigned { beLeft = 1u << 0, beTop = 1u << 1, beRight = 1u << 2, beBottom = 1u << 3 };
constexpr TBevelEdges AllBevelEdges = beLeft | beTop | beRight | beBottom;

// Options of one paint call (bit = ordinal).
using TVTInternalPaintOptions = uint8_t;
enum TVTInternalPaintOption : uint8_t {
    poBackground = 1u << 0,
    poColumnColor = 1u << 1,
    poDrawFocusRect = 1u << 2,
    poDrawSelection = 1u << 3,
    poDrawDropMark = 1u << 4,
    poGridLines = 1u << 5,
    poMainOnly = 1u << 6,
    poSelectedOnly = 1u << 7,
};

struct TCellImageInfo {
    int ImageIndex = -1;
    int Left = 0; // row coordinates
    int Top = 0;
    bool Ghosted = false;
    TCustomImageList* ImageList = nullptr;
};

struct TVTPaintInfo {
    TCanvas* Canvas = nullptr; // the row buffer's canvas: all cell drawing goes there
    TVTInternalPaintOptions PaintOptions = 0;
    PDataNode Node = nullptr;
    TColumnIndex Column = 0;
    unsigned Position = 0;
    TRect CellRect;
    TRect ContentRect;
    int NodeWidth = 0;
    TAlignment Alignment = taLeftJustify;
    TAlignment CaptionAlignment = taLeftJustify;
    TBiDiMode BidiMode = bdLeftToRight;
    TPoint BrushOrigin;
    std::array<TCellImageInfo, 4> ImageInfo{};
};

// The check image of a node (or of a header check box) in the 25-image layout of every check list.
int CheckImageIndexFor(TCheckType Type, TCheckState State, bool Enabled, bool Hot);

// An image-list colour for a framework colour: clNone and clDefault become the list's markers.
COLORREF ToImageListColor(TColor Color);
// A column colour (system colours as $FF0000nn) as a framework colour.
TColor ColumnColorToColor(TColumnColor Color);

// The tree's colour table; every change repaints the tree (the tree-line colour also rebuilds the buttons,
// the border colour redraws the frame).
class TVTColors : public TPersistent {
public:
    enum TIndex {
        DisabledColorIndex,
        DropMarkColorIndex,
        DropTargetColorIndex,
        FocusedSelectionColorIndex,
        GridLineColorIndex,
        TreeLineColorIndex,
        UnfocusedSelectionColorIndex,
        BorderColorIndex,
        HotColorIndex,
        FocusedSelectionBorderColorIndex,
        UnfocusedSelectionBorderColorIndex,
        DropTargetBorderColorIndex,
        SelectionRectangleBlendColorIndex,
        SelectionRectangleBorderColorIndex,
        HeaderHotColorIndex,
        ColorCount
    };
    explicit TVTColors(TBaseDataTree* AOwner);
    void Assign(TPersistent* Source) override;
    TColor Get(TIndex Index) const { return FColors[Index]; }
    void Set(TIndex Index, TColor Value);

    TColor DisabledColor() const { return Get(DisabledColorIndex); }
    TColor DropMarkColor() const { return Get(DropMarkColorIndex); }
    TColor DropTargetColor() const { return Get(DropTargetColorIndex); }
    TColor FocusedSelectionColor() const { return Get(FocusedSelectionColorIndex); }
    TColor GridLineColor() const { return Get(GridLineColorIndex); }
    TColor TreeLineColor() const { return Get(TreeLineColorIndex); }
    TColor UnfocusedSelectionColor() const { return Get(UnfocusedSelectionColorIndex); }
    TColor BorderColor() const { return Get(BorderColorIndex); }
    TColor HotColor() const { return Get(HotColorIndex); }
    TColor FocusedSelectionBorderColor() const { return Get(FocusedSelectionBorderColorIndex); }
    TColor UnfocusedSelectionBorderColor() const { return Get(UnfocusedSelectionBorderColorIndex); }
    TColor DropTargetBorderColor() const { return Get(DropTargetBorderColorIndex); }
    TColor SelectionRectangleBlendColor() const { return Get(SelectionRectangleBlendColorIndex); }
    TColor SelectionRectangleBorderColor() const { return Get(SelectionRectangleBorderColorIndex); }
    TColor HeaderHotColor() const { return Get(HeaderHotColorIndex); }

protected:
    String ClassNameForErrors() const override { return L"TVTColors"; }

private:
    TBaseDataTree* FOwner;
    std::array<TColor, ColorCount> FColors;
};

// The longest prefix of S that fits Width pixels on DC together with "..." (measured when EllipsisWidth is
// 0), followed by "..."; empty when not even "..." fits. The last character is never kept: callers shorten
// only texts that do not fit whole.
String ShortenText(HDC DC, const String& S, int Width, int EllipsisWidth = 0);

// A cell's or a header's text: one line is drawn at the advances TextLineWidth measures, so the widths
// that shorten and place it are those it is inked at; right-to-left reading, line breaks and wrapping are
// left to DrawText.
void DrawTreeTextLine(HDC DC, const String& S, RECT& R, unsigned Format);

// Gives a paint buffer the reading layout of the device context it will be copied to. A mirrored window's
// context turns every picture copied into it left for right: a buffer laid out the same way is drawn in
// mirrored coordinates, its texts written readable, and the copy between the two keeps them so. Call it
// after the buffer's bitmap is sized and before setting its origin.
void LayOutLike(HDC Buffer, HDC Target);

// The process-wide check image lists (nil for ckCustom), made on first use and freed with the tree code.
TCustomImageList* GlobalCheckImageList(TCheckImageKind Kind);
void FreeCheckImageLists();
// The header's 16 x 16 glyphs, made on first use and freed with the check lists: 0 and 1 drop marks before
// and after a cell, 2 and 3 sort arrows descending and ascending (4 and 5 for themed headers), 6 to 8 the
// left end, middle and right end of the hot underline of the XP-like style.
TCustomImageList* UtilityGlyphs();
// Fills a list with the 25 check images drawn by the system's frame controls.
void CreateFrameControlCheckImages(TCustomImageList& ImageList, bool Flat);
// Loads a strip of square images from a bitmap resource; ColorMapped maps the classic grey picture
// colours onto the system colours.
void LoadCheckImageStrip(TCustomImageList& ImageList, const String& ResourceName, bool ColorMapped);
