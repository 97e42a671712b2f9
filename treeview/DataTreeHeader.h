#pragma once
// The tree's header and its columns. A column holds presentation only; the collection keeps the display
// order as a permutation (position -> index) and every column's running left edge.

#include <memory>
#include <vector>

#include "framework/Component.h"
#include "framework/ComponentRef.h"
#include "framework/Graphics.h"
#include "framework/ImageList.h"
#include "framework/StdCtrls.h"
#include "framework/Streams.h"
#include "treeview/DataTreeTypes.h"

class TBaseDataTree;
class TCustomImageList;
class TDataTreeColumn;
class TDataTreeColumns;
class TVTHeader;
class TVTDragImage;
class TPopupMenu;

// Where a dragged column would be dropped, seen from the cell under the mouse.
enum TVTDropMarkMode { dmmNone, dmmLeft, dmmRight };

// The elements of a header cell an owner can draw itself.
using THeaderPaintElements = uint8_t;
enum THeaderPaintElement : uint8_t {
    hpeBackground = 1u << 0,
    hpeDropMark = 1u << 1,
    hpeHeaderGlyph = 1u << 2,
    hpeSortGlyph = 1u << 3,
    hpeText = 1u << 4,
};

// What an owner-drawn header cell looks like. One record serves a whole paint: fields a step does not
// set keep the previous cell's values.
struct THeaderPaintInfo {
    TCanvas* TargetCanvas = nullptr;   // the off-screen header picture
    TDataTreeColumn* Column = nullptr; // nil while the whole header's background is drawn
    TRect PaintRectangle;
    TRect TextRectangle;
    bool IsHoverIndex = false;
    bool IsDownIndex = false;
    bool IsEnabled = false;
    bool ShowHeaderGlyph = false;
    bool ShowSortGlyph = false;
    bool ShowRightBorder = false;
    TVTDropMarkMode DropMark = dmmNone;
    TPoint GlyphPos;
    TPoint SortGlyphPos;
};

using TVTColumnOptions = uint16_t;
enum TVTColumnOption : uint16_t {
    coAllowClick = 1u << 0,
    coDraggable = 1u << 1,
    coEnabled = 1u << 2,
    coParentBidiMode = 1u << 3,
    coParentColor = 1u << 4,
    coResizable = 1u << 5,
    coShowDropMark = 1u << 6,
    coVisible = 1u << 7,
    coAutoSpring = 1u << 8,
    coFixed = 1u << 9,
    coSmartResize = 1u << 10,
    coAllowFocus = 1u << 11,
    coDisableAnimatedResize = 1u << 12,
    coWrapCaption = 1u << 13,
    coUseCaptionAlignment = 1u << 14,
};
constexpr TVTColumnOptions DefaultColumnOptions = 0x8FF;

using TVTHeaderOptions = uint16_t;
enum TVTHeaderOption : uint16_t {
    hoAutoResize = 1u << 0,
    hoColumnResize = 1u << 1,
    hoDblClickResize = 1u << 2,
    hoDrag = 1u << 3,
    hoHotTrack = 1u << 4,
    hoOwnerDraw = 1u << 5,
    hoRestrictDrag = 1u << 6,
    hoShowHint = 1u << 7,
    hoShowImages = 1u << 8,
    hoShowSortGlyphs = 1u << 9,
    hoVisible = 1u << 10,
    hoAutoSpring = 1u << 11,
    hoFullRepaintOnResize = 1u << 12,
    hoDisableAnimatedResize = 1u << 13,
    hoHeightResize = 1u << 14,
    hoHeightDblClickResize = 1u << 15,
};
constexpr TVTHeaderOptions DefaultHeaderOptions = 0x20A;

using THeaderStates = uint16_t;
enum THeaderState : uint16_t {
    hsAutoSizing = 1u << 0,
    hsDragging = 1u << 1,
    hsDragPending = 1u << 2,
    hsLoading = 1u << 3,
    hsColumnWidthTracking = 1u << 4,
    hsColumnWidthTrackPending = 1u << 5,
    hsHeightTracking = 1u << 6,
    hsHeightTrackPending = 1u << 7,
    hsResizing = 1u << 8,
    hsScaling = 1u << 9,
    hsNeedScaling = 1u << 10,
};

enum TDataTreeColumnStyle { vsText, vsOwnerDraw };
enum TVTHeaderColumnLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TVTHeaderStyle { hsThickButtons, hsFlatButtons, hsPlates, hsXPStyle };
using TColumnColor = uint32_t;
constexpr TColumnColor ColorWindow = 0xFF000005;  // the system's window colour
constexpr TColumnColor ColorBtnFace = 0xFF00000F; // the system's button face colour

class TDataTreeColumn : public TPersistent {
public:
    explicit TDataTreeColumn(TDataTreeColumns* Collection);
    ~TDataTreeColumn() override;

    int Index() const;
    TDataTreeColumns& Owner() const { return *FOwner; }
    const String& Text() const { return FText; }
    void SetText(const String& Value);
    String Hint;
    int Left() const; // client x of the left edge
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int Value);
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int Value);
    unsigned Position() const { return FPosition; }
    void SetPosition(unsigned Value);
    TVTColumnOptions Options() const { return FOptions; }
    void SetOptions(TVTColumnOptions Value);
    TDataTreeColumnStyle Style() const { return FStyle; }
    void SetStyle(TDataTreeColumnStyle Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode Value);
    TVTHeaderColumnLayout Layout() const { return FLayout; }
    void SetLayout(TVTHeaderColumnLayout Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TAlignment CaptionAlignment() const
    {
        return (FOptions & coUseCaptionAlignment) ? FCaptionAlignment : FAlignment;
    }
    void SetCaptionAlignment(TAlignment Value);
    TColumnColor Color() const { return FColor; }
    void SetColor(TColumnColor Value);
    // With coParentBidiMode (coParentColor) the column takes the tree's reading order (colour).
    void ParentBiDiModeChanged();
    void ParentColorChanged();
    int LastWidth() const { return FLastWidth; }
    intptr_t Tag = 0;
    bool CheckBox = false;
    TCheckType CheckType = ctCheckBox;
    TCheckState CheckState = csUncheckedNormal;

    void GetUnscrolledBounds(int& ALeft, int& ARight) const
    {
        ALeft = FLeft;
        ARight = FLeft + FWidth;
    }
    void RestoreLastWidth();
    String GetDisplayName() const;
    bool Equals(const TDataTreeColumn& Other) const;
    void Assign(TPersistent* Source) override;
    void LoadFromStream(TStream& Stream, int Version);
    void SaveToStream(TStream& Stream) const;

    // The cell layout: places the header glyph, the sort glyph and the caption in Client (the cell less
    // its frame). With coWrapCaption the caption's wrapped lines become CaptionText.
    void PlaceCaptionAndGlyphs(HDC DC, TRect Client, bool UseHeaderGlyph, bool UseSortGlyph,
                               TPoint& HeaderGlyphPos, TPoint& SortGlyphPos, TRect& TextBounds,
                               unsigned DrawFormat);
    // The caption as painted: the text, or its wrapped lines.
    const String& CaptionText() const { return FCaptionText; }
    // Whether the last paint drew the header glyph, and where (for the header's mouse handling).
    bool HasImage() const { return FHasImage; }
    const TRect& ImageRect() const { return FImageRect; }

    friend class TDataTreeColumns;
    friend class TVTHeader;

protected:
    String ClassNameForErrors() const override { return L"TDataTreeColumn"; }

private:
    void Changed();
    bool IsFixed() const { return (FOptions & (coVisible | coFixed)) == (coVisible | coFixed); }

    TDataTreeColumns* FOwner;
    String FText;
    int FLeft = 0;
    int FWidth = 50;
    unsigned FPosition = 0;
    int FMinWidth = 10;
    int FMaxWidth = 10000;
    TDataTreeColumnStyle FStyle = vsText;
    int FImageIndex = -1;
    TBiDiMode FBiDiMode = bdLeftToRight;
    TVTHeaderColumnLayout FLayout = blGlyphLeft;
    int FMargin = 4;
    int FSpacing = 4;
    TVTColumnOptions FOptions = DefaultColumnOptions;
    TAlignment FAlignment = taLeftJustify;
    TAlignment FCaptionAlignment = taLeftJustify;
    int FLastWidth = 50;
    TColumnColor FColor = ColorWindow;
    bool FBonusPixel = false;
    float FSpringRest = 0;
    String FCaptionText;
    bool FHasImage = false;
    TRect FImageRect;
};

class TDataTreeColumns : public TPersistent {
public:
    explicit TDataTreeColumns(TVTHeader* AOwner);
    ~TDataTreeColumns() override;

    TVTHeader& Header() const { return *FHeader; }
    TDataTreeColumn* Add();
    void Delete(int Index);
    void Clear();
    int Count() const { return int(FItems.size()); }
    TDataTreeColumn& operator[](TColumnIndex Index) const;
    bool IsValidColumn(TColumnIndex Column) const { return Column >= 0 && Column < Count(); }
    const std::vector<int>& PositionToIndex() const { return FPositionToIndex; }
    int DefaultWidth = 50;

    TColumnIndex ColumnFromPosition(int X, int Y, bool Relative = true) const;
    TColumnIndex ColumnFromPosition(unsigned PositionIndex) const;
    TColumnIndex FindColumnAndBounds(int X, int& ColumnLeft, int& ColumnRight, bool Relative = true) const;
    void GetColumnBounds(TColumnIndex Column, int& Left, int& Right) const;
    // How far right to left alignment moves the columns right in the client area (0 left to right).
    int RightToLeftShift() const;
    TColumnIndex GetFirstVisibleColumn(bool ConsiderAllowFocus = false) const;
    TColumnIndex GetLastVisibleColumn(bool ConsiderAllowFocus = false) const;
    TColumnIndex GetNextColumn(TColumnIndex Column) const;
    TColumnIndex GetPreviousColumn(TColumnIndex Column) const;
    TColumnIndex GetNextVisibleColumn(TColumnIndex Column, bool ConsiderAllowFocus = false) const;
    TColumnIndex GetPreviousVisibleColumn(TColumnIndex Column, bool ConsiderAllowFocus = false) const;
    std::vector<TDataTreeColumn*> GetVisibleColumns() const;
    int GetVisibleFixedWidth() const;
    int GetScrollWidth() const;
    int TotalWidth() const;
    void AnimatedResize(TColumnIndex Column, int NewWidth);
    void AdjustAutoSizeColumn(bool Force);
    void ResetColumnOrder(bool RightToLeft);
    void RebuildPositions();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool Equals(const TDataTreeColumns& Other) const;
    void Assign(TPersistent* Source) override;
    void LoadFromStream(TStream& Stream, int Version);
    void SaveToStream(TStream& Stream) const;

    TColumnIndex HoverIndex = -1, DownIndex = -1, TrackIndex = -1, ClickIndex = -1;
    // A column drag as the header's mouse handling keeps it: the dragged column, the column under the
    // mouse and whether the drop goes before it.
    TColumnIndex DragIndex = -1, DropTarget = -1;
    bool DropBefore = false;
    bool NeedPositionsFix = false;

    // Paints the part R (window coordinates of the tree) of the header onto DC in one block; HOffset
    // shifts the columns that are not fixed.
    void PaintHeader(HDC DC, const TRect& R, int HOffset);
    // A caption in its bounds: shortened with "..." unless wrapped, hot, or embossed when disabled.
    void DrawHeaderCaption(HDC DC, const String& Caption, TRect Bounds, bool Enabled, bool Hot,
                           unsigned DrawFormat, bool WrapCaption);
    // A cell in the XP-like style drawn without theme services.
    void PaintXPStyleCell(HDC DC, const TRect& R, bool DrawSplitter, bool Down, bool Hover);
    // Breaks Caption into lines (joined by line feeds) no wider than Bounds.
    static void WrapHeaderCaption(HDC DC, const String& Caption, const TRect& Bounds, String& Result,
                                  unsigned DrawFormat, bool RightToLeft);
    // Measures Caption from Bounds' top-left corner.
    static void MeasureCaptionRect(HDC DC, const String& Caption, TRect& Bounds, unsigned DrawFormat);

    friend class TDataTreeColumn;
    friend class TVTHeader;

protected:
    String ClassNameForErrors() const override { return L"TDataTreeColumns"; }

private:
    void Update(TDataTreeColumn* Item);
    void SyncPositionsLength();
    void RemoveFromPositions(int Index);
    void MovePositionEntry(TDataTreeColumn& Column, unsigned NewPosition);
    void RecalculatePositions(bool Force);
    bool TreeLoading() const;

    TVTHeader* FHeader;
    std::vector<std::unique_ptr<TDataTreeColumn>> FItems;
    std::vector<int> FPositionToIndex;
    bool FClearing = false;
    int FUpdateCount = 0;
    std::unique_ptr<TBitmap> FHeaderBitmap;
};

class TVTHeader : public TPersistent {
public:
    explicit TVTHeader(TBaseDataTree* AOwner);
    ~TVTHeader() override;

    TBaseDataTree& Tree() const { return *FOwner; }
    TDataTreeColumns& Columns() const { return *FColumns; }
    bool HasColumns() const { return FColumns->Count() > 0; }
    bool AllowFocus(TColumnIndex Column) const
    {
        return FColumns->IsValidColumn(Column) && ((*FColumns)[Column].Options() & coAllowFocus);
    }
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int DefaultHeight() const { return FDefaultHeight; }
    void SetDefaultHeight(int Value);
    int MinHeight() const { return FMinHeight; }
    void SetMinHeight(int Value);
    int MaxHeight() const { return FMaxHeight; }
    void SetMaxHeight(int Value);
    TVTHeaderOptions Options() const { return FOptions; }
    void SetOptions(TVTHeaderOptions Value);
    THeaderStates States() const { return FStates; }
    TColumnIndex SortColumn() const { return FSortColumn; }
    void SetSortColumn(TColumnIndex Value);
    TSortDirection SortDirection() const { return FSortDirection; }
    void SetSortDirection(TSortDirection Value);
    TColumnIndex MainColumn() const { return HasColumns() ? FMainColumn : NoColumn; }
    void SetMainColumn(TColumnIndex Value);
    TColumnIndex AutoSizeIndex() const { return FAutoSizeIndex; }
    void SetAutoSizeIndex(TColumnIndex Value);
    TVTHeaderStyle Style() const { return FStyle; }
    void SetStyle(TVTHeaderStyle Value) { FStyle = Value; }
    TColumnColor Background = ColorBtnFace;
    // The columns' header glyphs; the tree forgets the list when it is freed.
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    // The header font as the header stream carries it; the painting code turns it into a GDI font.
    TColumnColor FontColor = 0xFF000012;
    int FontHeight = -11;
    String FontName = L"Tahoma";
    int FontPitch = 0;
    uint8_t FontStyle = 0;
    bool ParentFont = false;
    uint8_t MaxHeightPercent = 0, MaxWidthPercent = 0, MinHeightPercent = 0, MinWidthPercent = 0;

    int ResizeColumns(int ChangeBy, TColumnIndex RangeStartCol, TColumnIndex RangeEndCol,
                      TVTColumnOptions Options);
    // Fits the columns shown at display positions RangeStartCol..RangeEndCol (-1: from the first, to the
    // last) to their widest content.
    void AutoFitColumns(bool Animated = true, TSmartAutoFitType SmartAutoFitType = smaUseColumnOption,
                        int RangeStartCol = NoColumn, int RangeEndCol = NoColumn);
    // Hands a change of the tree's width out to the spring columns, carrying fractions over.
    void DistributeSpringWidth();
    // Keeps the fixed columns' share of the client width within the percent constraints.
    void ApplyFixedAreaConstraints();
    void RestoreColumns();
    // The header font (the tree's with ParentFont) as a framework font.
    void GetFont(TFont& Font) const;
    // Takes the description of Font as the header's own font (ParentFont ends) and repaints the header.
    void SetFont(const TFont& Font);
    void Assign(TPersistent* Source) override;
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;

    // The header's share of the tree window's messages (the header lives in the non-client area); True
    // when the header consumed the message.
    virtual bool DispatchHeaderMessage(TMessage& Message);
    // Whether a client point (the header spans -Height..-1) lies in the header.
    bool InHeader(TPoint P) const;
    // Whether P (client) lies on a column's resize splitter; sets the tracked column and point.
    virtual bool FindSplitterColumn(TPoint P);
    bool IsInColumnSplitter(TPoint P);
    // Whether P (client) lies on the splitter at the header's lower edge (two rows either side).
    bool InHeaderSplitterArea(TPoint P) const;
    // The cursor over a client point of the header and its splitters, as the handler leaves it.
    HCURSOR CursorAt(TPoint P);
    void SetStates(THeaderStates Value) { FStates = Value; }
    // The header's own pop-up menu; without one the tree's OnGetPopupMenu is asked for the column. It reads
    // as none once the menu is freed.
    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* Value);
    // Shift, Alt and Ctrl as the keyboard holds them now.
    static TShiftState CurrentShiftState();
    // The image of a dragged column (nil before the first column drag).
    TVTDragImage* DragImage() const { return FDragImage.get(); }

    friend class TDataTreeColumns;
    friend class TDataTreeColumn;
    friend class TBaseDataTree;

protected:
    String ClassNameForErrors() const override { return L"TVTHeader"; }
    bool HeaderMouseMove(TMessage& Message);
    void ProcessHeaderClick(TPoint P, TMouseButton Button, bool Force, bool DblClick);
    bool UpdateHoverIndex(TPoint P);
    TColumnIndex UpdateDownIndex(TPoint P);
    TColumnIndex ColumnAtClientPoint(TPoint P) const;
    void RepaintColumn(TColumnIndex Column);
    void RepaintHeader();
    bool CanSplitterResize(TPoint P, TColumnIndex Column);
    virtual TPopupMenu* DoGetHeaderPopupMenu(TColumnIndex Column, TPoint P);
    // Column drag and drop; points in screen coordinates.
    void BeginColumnDrag(TPoint P, TPoint DragStart);
    void DragColumnTo(TPoint P);
    void DropColumn(TPoint P);
    void EndColumnDragImage();
    TPoint TrackPoint;
    TPoint TrackStart;
    TPoint DragStart; // screen point of the last press in the header

private:
    TBaseDataTree* FOwner;
    std::unique_ptr<TDataTreeColumns> FColumns;
    int FHeight = 17;
    int FDefaultHeight = 17;
    int FMinHeight = 10;
    int FMaxHeight = 10000;
    TVTHeaderOptions FOptions = DefaultHeaderOptions;
    THeaderStates FStates = 0;
    TColumnIndex FSortColumn = NoColumn;
    TSortDirection FSortDirection = sdAscending;
    TColumnIndex FMainColumn = NoColumn;
    TColumnIndex FAutoSizeIndex = NoColumn;
    TVTHeaderStyle FStyle = hsThickButtons;
    int FLastWidth = 0; // the header width at the last spring distribution
    std::unique_ptr<TVTDragImage> FDragImage;
    TCustomImageList* FImages = nullptr;
    TChangeLink FImageChangeLink;
    // Read after the tree's OnHeaderMouseUp, which may free the menu.
    TComponentRef<TPopupMenu> FPopupMenu;
};
