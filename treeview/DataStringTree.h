#pragma once
// The tree with a text per cell, as the firewall's windows place it on their forms. It keeps no text of
// its own: every cell's text is asked from the application whenever it is painted, measured or searched,
// and a text the user enters goes back through OnNewText. Single-line cells too narrow for their text
// are shortened with "..."; multi-line nodes wrap their text over the row.

#include <functional>
#include <string>

#include "treeview/BaseDataTree.h"

enum TVSTTextType {
    ttNormal, // the cell's text
    ttStatic  // an optional second text drawn after it
};

// DrawText formats of the cells' texts.
constexpr unsigned SingleLineTextFormat = 0x824;   // no prefix, vertically centred, single line
constexpr unsigned MultiLineTextFormat = 0xA810;   // no prefix, word break, edit control, end ellipsis
constexpr unsigned MultiLineMeasureFormat = 0xC10; // calculate, no prefix, word break

// Which nodes an export writes.
enum TVSTTextSourceType { tstAll, tstInitialized, tstSelected, tstCutCopySet, tstVisible };
// The kind of export the export events are fired for.
enum TVTExportType { etRTF, etHTML, etText, etExcel, etWord, etCustom };

class TCustomDataStringTree : public TBaseDataTree {
public:
    using TVSTGetTextEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column,
                                       TVSTTextType TextType, String& CellText)>;
    using TVSTNewTextEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node,
                                                            TColumnIndex Column, const String& NewText)>;
    using TVTPaintText = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas, PDataNode Node,
                                                        TColumnIndex Column, TVSTTextType TextType)>;
    using TVSTShortenStringEvent =
        TEventOf<TTreeHandlerKey,
                 void(TBaseDataTree*, TCanvas* TargetCanvas, PDataNode Node, TColumnIndex Column,
                      const String& S, int TextSpace, String& Result, bool& Done)>;
    using TVTMeasureTextWidthEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas, PDataNode Node,
                                       TColumnIndex Column, const String& Text, int& Width)>;
    using TVTDrawTextEvent =
        TEventOf<TTreeHandlerKey,
                 void(TBaseDataTree*, TCanvas* TargetCanvas, PDataNode Node, TColumnIndex Column,
                      const String& Text, const TRect& CellRect, bool& DefaultDraw)>;

    explicit TCustomDataStringTree(TComponent* AOwner);
    ~TCustomDataStringTree() override;

    TVSTGetTextEvent OnGetText;
    TVSTNewTextEvent OnNewText;
    TVTPaintText OnPaintText;
    TVSTShortenStringEvent OnShortenString;
    TVTMeasureTextWidthEvent OnMeasureTextWidth;
    TVTDrawTextEvent OnDrawText;
    using TVSTGetHintEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column,
                                       TVTTooltipLineBreakStyle& LineBreakStyle, String& HintText)>;
    TVSTGetHintEvent OnGetHint;
    String NodeHintText(PDataNode Node, TColumnIndex Column,
                        TVTTooltipLineBreakStyle& LineBreakStyle) override;
    // Without OnGetHint the cell's own text.
    String NodeTooltipText(PDataNode Node, TColumnIndex Column,
                           TVTTooltipLineBreakStyle& LineBreakStyle) override;

    // --- content export ---
    using TVTTreeExportEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TVTExportType)>;
    using TVTColumnExportEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TVTExportType, TDataTreeColumn* Column)>;
    using TVTNodeExportEvent = TEventOf<TTreeHandlerKey, bool(TBaseDataTree*, TVTExportType, PDataNode Node)>;
    TVTTreeExportEvent OnBeforeTreeExport, OnAfterTreeExport, OnBeforeHeaderExport, OnAfterHeaderExport;
    TVTColumnExportEvent OnBeforeColumnExport, OnColumnExport, OnAfterColumnExport;
    TVTNodeExportEvent OnBeforeNodeExport, OnNodeExport, OnAfterNodeExport;
    // An HTML table in UTF-8.
    std::string ContentToHTML(TVSTTextSourceType Source, const String& Caption = {});
    std::string ContentToRTF(TVSTTextSourceType Source);
    // Separated text in the system's 8-bit code page; a field holding the separator, a quote or a line
    // break is quoted, inner quotes doubled.
    std::string ContentToText(TVSTTextSourceType Source, const std::string& Separator);
    // The same in UTF-16.
    String ContentToUnicode(TVSTTextSourceType Source, const String& Separator);
    // Only fires the export events, for the application's own format.
    void ContentToCustom(TVSTTextSourceType Source);
    // One clipboard format's data in new movable global memory (0 for a format the tree does not write).
    HGLOBAL ContentToClipboard(CLIPFORMAT Format, TVSTTextSourceType Source);
    HRESULT RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard) override;

    TCustomStringTreeOptions& TreeOptions() const
    {
        return static_cast<TCustomStringTreeOptions&>(*FOptions);
    }
    // Offset of the 32-bit internal value every node carries: the measured width of its main-column text.
    uint32_t InternalDataOffset() const { return FInternalDataOffset; }

    // The cell's text as the application gives it (DefaultText when it gives none).
    String Text(PDataNode Node, TColumnIndex Column);
    // Hands a new text to the application and repaints the node.
    void SetText(PDataNode Node, TColumnIndex Column, const String& Value);
    const String& DefaultText() const { return FDefaultText; }
    void SetDefaultText(const String& Value);
    // The tree font's height and the width of "..." in it, known from the first font the window gets.
    int TextHeight() const { return FTextHeight; }
    int EllipsisWidth() const { return FEllipsisWidth; }

    // The height a multi-line node needs for S (the cell's text when empty) in Column, measured with the
    // canvas's current font; applications call it from OnMeasureItem.
    virtual int ComputeNodeHeight(TCanvas* Canvas, PDataNode Node, TColumnIndex Column, String S = {});
    void GetTextInfo(PDataNode Node, TColumnIndex Column, TFont* AFont, TRect& R, String& Text) override;
    TRect InvalidateNode(PDataNode Node) override;
    void ReinitNode(PDataNode Node, bool Recursive) override;
    // The texts from the top-level ancestor down to Node, each followed by Delimiter.
    String Path(PDataNode Node, TColumnIndex Column, TVSTTextType TextType, wchar_t Delimiter);

protected:
    virtual void DoGetText(PDataNode Node, TColumnIndex Column, TVSTTextType TextType, String& Text);
    // Without a handler a node matches when its text in the focused column starts with Text.
    int DoIncrementalSearch(PDataNode Node, const String& Text) override;
    virtual void DoNewText(PDataNode Node, TColumnIndex Column, const String& Text);
    // Without an OnCreateEditor handler the string tree edits with its own EDIT window.
    IVTEditLink* DoCreateEditor(PDataNode Node, TColumnIndex Column) override;
    virtual void DoPaintText(PDataNode Node, TCanvas* Canvas, TColumnIndex Column, TVSTTextType TextType);
    virtual String DoShortenString(TCanvas* Canvas, PDataNode Node, TColumnIndex Column, const String& S,
                                   int Width, int EllipsisWidth = 0);
    virtual void DoDrawText(TVTPaintInfo& PaintInfo, const String& Text, TRect CellRect, unsigned DrawFormat);
    virtual int DoMeasureTextWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column, const String& Text);
    virtual int CalculateTextWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column, const String& Text);

    // export
    bool PassesExportFilter(PDataNode Node);
    bool DoBeforeNodeExport(TVTExportType ExportType, PDataNode Node);
    void DoAfterNodeExport(TVTExportType ExportType, PDataNode Node);

    void PaintNode(TVTPaintInfo& PaintInfo) override;
    int GetNodeWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column) override;
    void AdjustPaintCellRect(TVTPaintInfo& PaintInfo, TColumnIndex& NextNonEmpty) override;
    bool ColumnIsEmpty(PDataNode Node, TColumnIndex Column) override;
    void MainColumnChanged() override;
    void Dispatch(TMessage& Message) override;
    // Tree streams carry each initialized node's main-column text in a caption chunk.
    void WriteChunksAfterChildren(TStream& Stream, PDataNode Node) override;
    bool ReadChunk(TStream& Stream, int Version, PDataNode Node, int ChunkType, int ChunkSize) override;
    // Takes the text height and the ellipsis width of a new font and forgets every measured width.
    virtual void HandleSetFont(HFONT Font);

private:
    uint32_t& CachedTextWidth(PDataNode Node) const
    {
        return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(Node) + FInternalDataOffset);
    }
    void ClearCachedWidths();
    void PaintNormalText(TVTPaintInfo& PaintInfo, String Text);
    void PaintStaticText(TVTPaintInfo& PaintInfo, const String& Text);

    uint32_t FInternalDataOffset;
    String FDefaultText = L"Node";
    int FTextHeight = 0;
    int FEllipsisWidth = 0;
};

class TDataStringTree : public TCustomDataStringTree {
public:
    using TCustomDataStringTree::TCustomDataStringTree;

protected:
    const wchar_t* WindowClassName() const override { return L"TDataStringTree"; }
};
