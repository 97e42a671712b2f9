// The virtual tree adapter (TacDataTreeViewWnd): the dragged thumb's position handed to the tree through
// its window's scroll state, the tree's colours saved by property name, and column headers painted from the
// skin's "COLHEADER" section.

#include "skin/window_skinning/acDataTreeWnd.h"

#include "framework/TypInfo.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/window_skinning/acAdapters.h"

// Adapts a virtual tree window to the skin on top of the edit adapter, reaching the tree through
// window messages and properties looked up by name. While a thumb is dragged, acWndProc writes the
// drag position into the window's scroll state before the message travels on. The header handlers
// copy the tree's paint record into a TacHeaderColumnPaint and end in PaintHeaderColumn. That
// method expects the background in one call and the caption and sort glyph in a later one, drawn
// over what the first left on the target.
TacDataTreeViewWnd::TacDataTreeViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                       const String& SkinSection, bool Repaint)
    : TacDataTreeViewWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{})
{
    Start(Repaint);
}

TacDataTreeViewWnd::TacDataTreeViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                       const String& SkinSection, TacDeferAttach Defer)
    : TacEditWnd(AHandle, ASkinData, ASkinManager, SkinSection, Defer)
{
}

// Detaching happens here, while virtual calls still reach this class; in the base destructor they
// no longer would.
TacDataTreeViewWnd::~TacDataTreeViewWnd()
{
    DetachOnDestroy();
}

// Adds the tree's own text colours and its header option to what the edit adapter saves. Without
// an owner control, or where a property is missing, the fields keep their previous values.
void TacDataTreeViewWnd::SaveStdParams()
{
    TacEditWnd::SaveStdParams();
    TControl* c = SkinData ? SkinData->FOwnerControl : nullptr;
    if (!c)
        return;
    if (TObject* colors = ReadObjectProperty(c, L"VETColors")) {
        CompressedTextColor = TColor(ReadOrdProperty(colors, L"CompressedTextColor"));
        FileTextColor = TColor(ReadOrdProperty(colors, L"FileTextColor"));
        FolderTextColor = TColor(ReadOrdProperty(colors, L"FolderTextColor"));
    }
    if (TObject* header = ReadObjectProperty(c, L"Header"))
        OwnerDraw = SetPropertyContains(header, L"Options", L"hoOwnerDraw");
}

void TacDataTreeViewWnd::acWndProc(TMessage& Message)
{
    if ((Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL) && LOWORD(Message.WParam) == SB_THUMBTRACK &&
        SkinData && !Destroyed && SkinData->Skinned()) {
        // The tree reads a dragged thumb's position from its window, not from the message.
        TacScrollBar* bar = Message.Msg == WM_HSCROLL ? sBarHorz : sBarVert;
        if (bar) {
            SCROLLINFO si = bar->ScrollInfo;
            si.cbSize = sizeof si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
            // SetScrollInfo ignores nTrackPos, so the drag position has to travel as nPos: with
            // the thumb dragged to 120, both the window and the bar's own record say 120 before
            // the tree handles the message.
            si.nPos = si.nTrackPos;
            bar->ScrollInfo.nPos = si.nTrackPos;
            // FALSE keeps the system from redrawing its own bar over the skinned one.
            SetScrollInfo(CtrlHandle, Message.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, &si, FALSE);
        }
    }
    TacEditWnd::acWndProc(Message);
}

// The styles add up: a window with WS_BORDER and a client edge two pixels wide gives -1 - 2 = -3
// in each direction. A window with none of these styles gives zero.
SIZE TacDataTreeViewWnd::GetBorderDimensions()
{
    SIZE s{0, 0};
    const LONG style = GetWindowLongW(CtrlHandle, GWL_STYLE);
    const LONG ex = GetWindowLongW(CtrlHandle, GWL_EXSTYLE);
    if (style & WS_BORDER) {
        s.cx -= 1;
        s.cy -= 1;
    }
    if (style & WS_THICKFRAME) {
        s.cx -= GetSystemMetrics(SM_CXDLGFRAME);
        s.cy -= GetSystemMetrics(SM_CYDLGFRAME);
    }
    if (ex & WS_EX_CLIENTEDGE) {
        s.cx -= GetSystemMetrics(SM_CXEDGE);
        s.cy -= GetSystemMetrics(SM_CYEDGE);
    }
    return s;
}

// Paints one header cell in a buffer and copies it to the tree's canvas in one step. The manager
// is DefaultSkinManager, so without a default skin manager nothing is painted.
void TacDataTreeViewWnd::PaintHeaderColumn(TPersistent*, const TacHeaderColumnPaint& P, unsigned Elements)
{
    TsSkinManager* m = DefaultSkinManager;
    if (DontRepaint || !SkinData || !SkinData->Skinned() || !m || !P.TargetCanvas)
        return;
    const TRect& pr = P.PaintRectangle;
    const int w = pr.Width(), h = pr.Height();
    // The area beyond the last column has no caption or state, so a fill in the tree's section
    // colour is enough.
    if (!P.Column) {
        if (SkinData->SkinIndex != -1 && m->IsValidSkinIndex(SkinData->SkinIndex)) {
            P.TargetCanvas->Brush()->SetStyle(bsSolid);
            P.TargetCanvas->Brush()->SetColor(m->gd[size_t(SkinData->SkinIndex)].Color);
            P.TargetCanvas->FillRect(pr);
        }
        return;
    }
    if (w <= 0 || h <= 0)
        return;
    String section = L"COLHEADER";
    int index = m->GetSkinIndex(section);
    // A skin without a header section gets its columns drawn as buttons; index and name are
    // changed together because both are used below.
    if (index < 0) {
        section = L"BUTTON";
        index = m->GetSkinIndex(section);
    }
    const int state = P.IsDownIndex ? 2 : P.IsHoverIndex ? 1 : 0;
    auto bmp = NewBitmap32(w, h);
    HDC target = P.TargetCanvas->Handle();
    // The background is a pass of its own: when this bit is set the other bits of the same call
    // are not looked at.
    if (Elements & hpeBackgroundBit) {
        TCacheInfo ci;
        if (SkinData->FCacheBmp && !SkinData->FCacheBmp->Empty())
            MakeCacheInfo(SkinData->FCacheBmp, pr.left, pr.top, ci);
        PaintSectionItem(index, section, ci, -1, -1, m, bmp.get(), TPoint(0, 0), TRect(0, 0, w, h), state);
        BitBlt(target, pr.left, pr.top, w, h, bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
        return;
    }
    // Starts from what is already on the target, so the caption and glyph blend with the
    // background painted earlier.
    BitBlt(bmp->Canvas()->Handle(), 0, 0, w, h, target, pr.left, pr.top, SRCCOPY);
    auto writeText = [&](UINT Flags) {
        if (!PropertyExists(P.Column, L"Text"))
            return;
        const String text = GetStrProp(P.Column, L"Text");
        if (text.empty())
            return;
        TRect r = P.TextRectangle;
        // The tree gives header coordinates while the buffer starts at the column: a caption at
        // 306 in a column at 300 is written at 6.
        r.Offset(-pr.left, -pr.top);
        TControl* tree = SkinData->FOwnerControl;
        if (TObject* header = tree ? ReadObjectProperty(tree, L"Header") : nullptr)
            if (auto* font = dynamic_cast<TFont*>(ReadObjectProperty(header, L"Font")))
                bmp->Canvas()->Font()->Assign(font);
        // A mirrored tree paints its header into a mirrored buffer, which shows this left-to-right picture
        // turned: the caption goes in turned so that it reads as written.
        WriteShownTurned(bmp.get(), r, Flags, MirroredDC(target), [&](TBitmap* B, const TRect& In, UINT F) {
            WriteSectionText(B->Canvas(), text, true, m, state != 0 ? 1 : 0, index, F, In);
        });
    };
    // With the drop mark bit also set, the caption is left to the branch further down, which
    // writes it with an ellipsis; otherwise it would be written twice.
    if ((Elements & hpeTextBit) && !(Elements & hpeDropMarkBit))
        writeText(0);
    if ((Elements & hpeSortGlyphBit) && P.ShowSortGlyph) {
        TControl* tree = SkinData->FOwnerControl;
        TObject* header = tree ? ReadObjectProperty(tree, L"Header") : nullptr;
        const bool descending = header && ReadOrdProperty(header, L"SortDirection") > 0;
        // The arrows are borrowed from the scroll bar buttons: the top one for a SortDirection
        // above zero, the bottom one otherwise, also when the header cannot be read.
        const int glyph =
            descending ? m->GetMaskIndex(m->ConstData.IndexScrollTop, L"SCROLLBTNTOP", L"GLYPHMASK")
                       : m->GetMaskIndex(m->ConstData.IndexScrollBottom, L"SCROLLBTNBOTTOM", L"GLYPHMASK");
        if (m->IsValidImgIndex(glyph)) {
            const TsMaskData& g = m->ma[size_t(glyph)];
            TCacheInfo self;
            MakeCacheInfo(bmp.get(), 0, 0, self);
            // Across, the tree's position is used, made relative to the column; down, the glyph is
            // centred, so 8 pixels in a header 24 high start at 8.
            DrawMaskImage(bmp.get(), TPoint(P.SortGlyphPos.x - pr.left, (h - MaskFrameHeight(g)) / 2), state,
                          1, g, self);
        }
    }
    // Wrapping follows the column's own coWrapCaption option; without it the caption stays on one
    // line and is cut with an ellipsis.
    if (Elements & hpeDropMarkBit)
        writeText(SetPropertyContains(P.Column, L"Options", L"coWrapCaption")
                      ? DT_END_ELLIPSIS | DT_WORDBREAK | DT_VCENTER
                      : DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
    BitBlt(target, pr.left, pr.top, w, h, bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
}
