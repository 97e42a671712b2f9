// The tree's hints: answering the hint machinery's requests with a column's hint over the header, a node's
// hint over a row or a cut-off cell's full text, and the tree's own hint window, which measures the text,
// keeps itself on the desktop and fades or slides in over a saved copy of the screen. Part of
// TBaseDataTree (the window class in DataTreeHintWindow).

#include <windows.h>

#include <algorithm>

#include "framework/StdCtrls.h"
#include "treeview/AlphaBlend.h"
#include "treeview/BaseDataTreeExchange.h"
#include "treeview/DataDrawTree.h"
#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

// Shared by all hint windows and kept outside them, so the flag can be read when no window exists.
// The destructor sets it; the constructor and hiding a window clear it.
bool HintWindowDestroyed = false;

// The part of a hint text before the first vertical bar.
String ShortHint(const String& Hint)
{
    size_t bar = Hint.find(L'|');
    // A text without a bar is returned whole. "Save|Writes the file" gives "Save", and a text that
    // starts with a bar gives an empty hint.
    return bar == String::npos ? Hint : Hint.substr(0, bar);
}

} // namespace

bool TreeHintWindowDestroyed()
{
    return HintWindowDestroyed;
}

// ================================================================================================= tree

bool TBaseDataTree::WantsHint() const
{
    // ShowHint is a must; beyond it one source is enough: a hint mode of the tree's own, a hint
    // text, or header hints.
    return ShowHint() && (HintMode != hmDefault || !Hint.empty() || (FHeader->Options() & hoShowHint));
}

// Client rectangle the last granted hint was for, empty when there is none. CalcHintRect takes the
// size of a single-line tooltip from it, so CMHintShow must have stored it first.
TRect TBaseDataTree::LastHintRect() const
{
    return FExchange->LastHintRect;
}

THintWindowClass TBaseDataTree::GetHintWindowClass()
{
    return [](TComponent* Owner) -> THintWindow* { return new TDataTreeHintWindow(Owner); };
}

// An explicit setting wins; hatSystemDefault is resolved from the system settings at each call.
// Both flags start as FALSE, so a failed query reads as no animation, or as slide for the second
// one.
THintAnimationType TBaseDataTree::EffectiveHintAnimation() const
{
    if (HintAnimation != hatSystemDefault)
        return HintAnimation;
    BOOL animation = FALSE, fade = FALSE;
    SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
    if (!animation)
        return hatNone;
    SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
    return fade ? hatFade : hatSlide;
}

// The base answer is the tree's own hint for any node. LineBreakStyle is purely an output:
// hlbDefault leaves the choice to CalcHintRect, which makes it for tooltips from the node's
// vsMultiline state.
String TBaseDataTree::NodeHintText(PDataNode Node, TColumnIndex, TVTTooltipLineBreakStyle& LineBreakStyle)
{
    CheckOwnNode(Node);
    LineBreakStyle = hlbDefault;
    return Hint;
}

String TBaseDataTree::NodeTooltipText(PDataNode Node, TColumnIndex, TVTTooltipLineBreakStyle& LineBreakStyle)
{
    CheckOwnNode(Node);
    LineBreakStyle = hlbDefault;
    return Hint;
}

void TBaseDataTree::CMHintShowPause(TMessage& Message)
{
    auto* pause = reinterpret_cast<int*>(Message.LParam);
    if (!pause)
        return;
    // The cursor is asked for here and turned into client coordinates, which InHeader expects.
    POINT p{};
    GetCursorPos(&p);
    TPoint client = ScreenToClient(TPoint(p.x, p.y));
    // Over a header with hints the pause is dropped just while HintWindowDestroyed is set; once a
    // window is created or hidden again, the normal pause applies.
    bool overHeader =
        FHeader->Columns().Count() > 0 && (FHeader->Options() & hoShowHint) && FHeader->InHeader(client);
    // A tooltip belongs to the cell under the cursor: it shows at once.
    if ((HintWindowDestroyed && overHeader) || HintMode == hmTooltip)
        *pause = 0;
}

// Message.Result is the answer: 1 refuses the hint, 0 grants it. LParam must point to a THintInfo,
// as it is used without a check. The tests run from the cheapest refusal to the header, the node
// under the cursor and last the tree's own hint.
void TBaseDataTree::CMHintShow(TMessage& Message)
{
    auto& info = *reinterpret_cast<THintInfo*>(Message.LParam);
    TExchangeData& x = *FExchange;
    Message.Result = 1;
    TPoint cursor = info.CursorPos;
    // Every way out goes through here, so that LastHintRect and tsHint agree with the answer. Show
    // false with Result 0 is the hmDefault case: the hint is granted, but the window class and
    // data in info stay as they came.
    auto finish = [&](bool Show) {
        if (!Show || Message.Result == 1)
            x.LastHintRect = TRect();
        else {
            info.HintWindowClass = GetHintWindowClass();
            info.HintData = &x.HintData;
        }
        if (Message.Result == 1)
            DoStateChange(0, TS(tsHint));
        else
            DoStateChange(TS(tsHint));
    };
    // The cursor is still where the last hint was given, so the request is refused. Refusing also
    // empties the rectangle, and the next request is worked out in full.
    if (!x.LastHintRect.IsEmpty() && PtInRect(&x.LastHintRect, cursor)) {
        finish(false);
        return;
    }
    THitInfo hit;
    GetHitTestInfoAt(cursor.x, cursor.y, true, hit);
    bool active;
    // During an edit the edited node, which is the focused one, gets no hint because the editor
    // covers its cell; other nodes still do.
    if (HasState(tsEditing))
        active = hit.HitNode != FFocusedNode;
    else {
        TCustomForm* form = GetParentForm(this);
        active = Focused() || (form && (form->Focused() || (Application && Application->Active())));
    }
    if (GetCapture() || !ShowHint() || Dragging() || IsMouseSelecting() || HasState(tsScrolling) ||
        FHeader->States() || !active) {
        finish(false);
        return;
    }
    // From here on the hint counts as granted, and each branch that finds nothing to show sets the
    // result back to 1.
    Message.Result = 0;
    // A mere placeholder: CalcHintRect ignores the string it is given and takes the text from
    // HintData.
    info.HintStr = L" ";
    bool show = false;
    TRect cursorRect;
    // Starts from empty data, so no node, column or text of an earlier hint carries over.
    x.HintData = TVTHintData();
    TDataTreeColumns& columns = FHeader->Columns();
    // The header is tested before HintMode, so column hints appear even in hmDefault. A pressed
    // left button suppresses them.
    if (columns.Count() > 0 && (FHeader->Options() & hoShowHint) && FHeader->InHeader(cursor)) {
        TColumnIndex column = FHeader->ColumnAtClientPoint(cursor);
        if (column <= NoColumn || GetKeyState(VK_LBUTTON) < 0)
            Message.Result = 1;
        else {
            int left = 0, right = 0;
            columns.GetColumnBounds(column, left, right);
            // The header lies above the client area, hence the negative top: a column from 50 to
            // 130 under a 20 pixel header gives (50, -20, 130, 0).
            cursorRect = TRect(left, -FHeader->Height(), right, 0);
            x.HintData.DefaultHint = columns[column].Hint;
            x.HintData.Column = column;
            show = !x.HintData.DefaultHint.empty();
            if (!show)
                Message.Result = 1;
            TPoint bottom = ClientToScreen(TPoint(0, 0));
            // Keeps the hint from starting above the client area's top edge, where it would cover
            // the header.
            info.HintPos.y = std::max<int>(info.HintPos.y, bottom.y);
        }
    } else if (HintMode == hmDefault)
        info.HintStr = ShortHint(Hint);
    else if (hit.HitNode && hit.HitColumn >= NoColumn) {
        PDataNode node = hit.HitNode;
        TColumnIndex column = hit.HitColumn;
        show = true;
        // A draw tree sizes its hints itself; an empty size means none.
        if (auto* drawTree = dynamic_cast<TCustomDataDrawTree*>(this)) {
            TRect size;
            drawTree->DoGetHintSize(node, column, size);
            x.HintData.HintRect = size;
            show = !size.IsEmpty();
        }
        // Without a column the cell spans the whole client width.
        int left = 0, right = ClientWidth();
        if (column > NoColumn) {
            columns.GetColumnBounds(column, left, right);
            if (FOptions->AutoOptions() & toAutoSpanColumns) {
                // The text runs on over the following empty cells, and so does its hint.
                for (TColumnIndex next = columns.GetNextVisibleColumn(column);
                     next > NoColumn && ColumnIsEmpty(node, next);
                     next = columns.GetNextVisibleColumn(next)) {
                    int l = 0, r = 0;
                    columns.GetColumnBounds(next, l, r);
                    // Just the right edge moves: a cell from 100 to 180 followed by an empty
                    // column up to 240 ends at 240, and the test for cut-off text below uses that
                    // edge.
                    right = r;
                }
            }
        }
        if (!show)
            Message.Result = 1;
        else if (HintMode == hmTooltip) {
            TRect r;
            if (!(node->States & vsMultiline)) {
                r = GetDisplayRect(node, column, true, true, true);
                TCellMargin m = GetCellContentMargin(node, column, ccmtBottomRightOnly);
                // Text counts as cut when it passes the cell or the client area on some side. With
                // a client width of 300, right at 200 and a margin of 4, text ending at 195 still
                // fits (199 is not below 199), while 196 is cut.
                bool cut = std::min(ClientWidth(), right - 1) < r.right + m.X || r.left < std::max(left, 0) ||
                           ClientHeight() < r.bottom + m.Y || r.top < 0;
                show = column > InvalidColumn && PtInRect(&r, cursor) && cursor.x >= left &&
                       cursor.x < right && cut;
            } else {
                // For multiline nodes nothing is measured yet: CalcHintRect does that and returns
                // an empty rectangle if the text fits, upon which ActivateHint cancels the hint.
                r = GetDisplayRect(node, column, true, false);
                show = hit.Has(hiOnItemLabel);
            }
            if (show) {
                // The tooltip goes right over the text it completes.
                info.HintPos = ClientToScreen(TPoint(r.left, r.top));
                cursorRect = r;
            } else
                Message.Result = 1;
        } else {
            cursorRect = GetDisplayRect(node, column, false);
            cursorRect.left = left;
            cursorRect.right = right;
            TPoint bottom = ClientToScreen(TPoint(0, cursorRect.bottom));
            // Places the hint at least 2 pixels below the row: with the row's bottom at 400, a
            // proposed 395 becomes 402 and a proposed 410 becomes 412.
            info.HintPos.y = std::max<int>(info.HintPos.y, bottom.y) + 2;
        }
        x.HintData.Node = node;
        x.HintData.Column = column;
    } else if (HintMode == hmHintAndDefault) {
        // Below the last node the tree's own hint stands in, with the whole client area as its
        // rectangle.
        x.HintData.DefaultHint = ShortHint(Hint);
        show = !x.HintData.DefaultHint.empty();
        if (show)
            cursorRect = ClientRect();
        else
            Message.Result = 1;
    } else
        Message.Result = 1;
    if (show && Message.Result == 0) {
        // CalcHintRect gives up on data without a tree, so the link is set just for a hint that
        // will be shown.
        x.HintData.Tree = this;
        x.LastHintRect = cursorRect;
        info.CursorRect = cursorRect;
    }
    finish(show);
}

// ====================================================================================== string tree side

String TCustomDataStringTree::NodeHintText(PDataNode Node, TColumnIndex Column,
                                           TVTTooltipLineBreakStyle& LineBreakStyle)
{
    // The inherited text is the handler's starting value and stands if the handler leaves it
    // alone.
    String result = TBaseDataTree::NodeHintText(Node, Column, LineBreakStyle);
    if (OnGetHint)
        Fire(OnGetHint, this, Node, Column, LineBreakStyle, result);
    return result;
}

String TCustomDataStringTree::NodeTooltipText(PDataNode Node, TColumnIndex Column,
                                              TVTTooltipLineBreakStyle& LineBreakStyle)
{
    String result = TBaseDataTree::NodeTooltipText(Node, Column, LineBreakStyle);
    // The cell's text is the fallback for a missing handler only. A handler that leaves the result
    // untouched yields the tree's hint, not the cell's text.
    if (OnGetHint)
        Fire(OnGetHint, this, Node, Column, LineBreakStyle, result);
    else
        result = Text(Node, Column);
    return result;
}

// ========================================================================================== hint window

TDataTreeHintWindow::TDataTreeHintWindow(TComponent* AOwner) : THintWindow(AOwner)
{
    HintWindowDestroyed = false;
}

TDataTreeHintWindow::~TDataTreeHintWindow()
{
    HintWindowDestroyed = true;
}

void TDataTreeHintWindow::CreateParams(TCreateParams& Params)
{
    THintWindow::CreateParams(Params);
    // Replaces the style the base class has just set, so it must follow the inherited call. The
    // window needs no border of its own: PaintHintText draws the frame inside the client area.
    Params.Style = WS_POPUP;
    Params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

bool TDataTreeHintWindow::IsHintMsg(const MSG& Msg)
{
    if (!HandleAllocated() || !IsWindowVisible(FHandle))
        return false;
    // Typing does not close a hint.
    if (Msg.message == WM_NCMOUSEMOVE || (Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST))
        return false;
    return THintWindow::IsHintMsg(Msg);
}

// Used for both measuring and painting, so the two agree. A tooltip takes the font GetTextInfo
// reports for its cell, to match the text it covers; the rectangle and text that come back are not
// needed.
void TDataTreeHintWindow::SelectHintFont(TCanvas* Canvas)
{
    TBaseDataTree* tree = FHintData.Tree;
    if (tree && FHintData.Node && tree->HintMode == hmTooltip) {
        TFont font;
        font.Assign(tree->Font());
        TRect r;
        String text;
        tree->GetTextInfo(FHintData.Node, FHintData.Column, &font, r, text);
        Canvas->Font()->Assign(&font);
    } else
        Canvas->Font()->Assign(Screen->HintFont());
}

// Copies the data into the window, settles alignment, text and line breaking there for PaintHint,
// and returns the size. An empty rectangle means no hint.
TRect TDataTreeHintWindow::CalcHintRect(int MaxWidth, const String&, void* AData)
{
    if (!AData)
        return TRect();
    FHintData = *static_cast<const TVTHintData*>(AData);
    TBaseDataTree* tree = FHintData.Tree;
    if (!tree)
        return TRect();
    // A draw tree's size was already fetched in CMHintShow; its hint has no text to measure.
    if (FHintData.Node && dynamic_cast<TCustomDataDrawTree*>(tree))
        return FHintData.HintRect;
    TDataTreeColumns& columns = tree->Header().Columns();
    if (columns.IsValidColumn(FHintData.Column)) {
        FHintData.BidiMode = columns[FHintData.Column].BiDiMode();
        FHintData.Alignment = columns[FHintData.Column].Alignment();
    } else
        FHintData.Alignment = tree->Alignment();
    // Right-to-left reading swaps left and right alignment; centred text stays centred.
    if (FHintData.BidiMode != bdLeftToRight && FHintData.Alignment != taCenter)
        FHintData.Alignment = FHintData.Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    bool tooltip = FHintData.Node && tree->HintMode == hmTooltip;
    // One pixel is enough, as the bitmap merely supplies a device context to measure with.
    TBitmap scratch(1, 1, pf32bit);
    TCanvas* canvas = scratch.Canvas();
    SelectHintFont(canvas);
    HDC dc = canvas->Handle();
    SelectObject(dc, canvas->Font()->Handle());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    FTextHeight = metrics.tmHeight;
    FHintData.LineBreakStyle = hlbDefault;
    // A column's or the tree's own hint in DefaultHint goes before anything asked of the node.
    if (!FHintData.DefaultHint.empty())
        FHintData.HintText = FHintData.DefaultHint;
    else if (tooltip)
        FHintData.HintText =
            tree->NodeTooltipText(FHintData.Node, FHintData.Column, FHintData.LineBreakStyle);
    else if (FHintData.Node)
        FHintData.HintText = tree->NodeHintText(FHintData.Node, FHintData.Column, FHintData.LineBreakStyle);
    const String& text = FHintData.HintText;
    if (text.empty())
        return TRect();
    if (!tooltip) {
        RECT r{0, 0, MaxWidth, FTextHeight};
        DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
        // One line is as wide as PaintHint inks it.
        if (text.find_first_of(L"\t\r\n") == String::npos)
            r.right = r.left + TextLineWidth(dc, text, DT_NOPREFIX);
        // Adds the text margins and the frame: text of 100 by 16 with a margin of 4 gives 110 by
        // 22.
        return TRect(0, 0, r.right + 2 * tree->TextMargin() + 2, r.bottom + 6);
    }
    bool multiline = FHintData.Node->States & vsMultiline;
    if (FHintData.LineBreakStyle == hlbDefault)
        FHintData.LineBreakStyle = multiline ? hlbForceMultiLine : hlbForceSingleLine;
    TRect r;
    if (FHintData.LineBreakStyle == hlbForceMultiLine) {
        // The wrapped text is measured at the cell's present width and may grow downwards; the
        // reading direction decides which side is adjusted.
        r = tree->GetDisplayRect(FHintData.Node, FHintData.Column, true);
        RECT measured = r;
        DrawTextW(dc, text.c_str(), int(text.size()), &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        if (FHintData.BidiMode != bdLeftToRight)
            r.left = measured.left - tree->TextMargin() + 1;
        else
            r.right = measured.right + tree->TextMargin();
        r.bottom = measured.bottom;
        r.right += 1;
        // A tooltip is dropped if the cell already shows everything, with a few pixels of
        // tolerance: a node 36 high passes text of 38, but not of 39. A part outside the client
        // area counts as not fitting.
        bool fits = int(tree->GetNodeHeight(FHintData.Node)) + 2 >= r.Height() &&
                    (!columns.IsValidColumn(FHintData.Column) ||
                     columns[FHintData.Column].Width() + 2 >= r.Width()) &&
                    r.left >= 0 && tree->ClientWidth() + 3 >= r.right && r.top >= 0 &&
                    tree->ClientHeight() + 3 >= r.bottom;
        if (fits)
            return TRect();
    } else {
        r = tree->LastHintRect();
        if (tree->TreeOptions().PaintOptions() & toShowHorzGridLines)
            --r.bottom;
    }
    InflateRect(&r, 1, 1);
    // Leaves the corner at (-1, -1), so the frame falls one pixel outside the text's position:
    // (50, 20, 150, 36) becomes (-1, -1, 101, 17).
    OffsetRect(&r, -1 - r.left, -1 - r.top);
    return r;
}

void TDataTreeHintWindow::ActivateHint(TRect Rect, const String&)
{
    TBaseDataTree* tree = FHintData.Tree;
    if (Rect.IsEmpty() || !tree) {
        if (Application)
            Application->CancelHint();
        return;
    }
    // HintAnimationStep handles messages, so this method can be entered again while an earlier
    // animation still runs further up the stack. That is remembered here, to stop the earlier loop
    // at the end.
    bool stopLastAnimation = tree->HasState(tsInAnimation);
    tree->DoStateChange(0, TS(tsInAnimation));
    HWND wnd = Handle();
    int width = Rect.Width(), height = Rect.Height();
    // On the desktop, which may start at negative coordinates.
    TRect desktop = Screen->DesktopRect();
    // Pulls the hint back from the far edges: on a desktop starting at -1920 and 3840 wide, a 200
    // pixel hint at 1800 moves to 1720.
    if (Rect.top - desktop.top + height > desktop.Height())
        Rect.top = desktop.top + desktop.Height() - height;
    if (Rect.left - desktop.left + width > desktop.Width())
        Rect.left = desktop.left + desktop.Width() - width;
    // Comes after the far edges, so a hint larger than the desktop keeps its top left corner
    // visible.
    Rect.top = std::max<int>(Rect.top, desktop.top);
    Rect.left = std::max<int>(Rect.left, desktop.left);
    Rect.right = Rect.left + width;
    Rect.bottom = Rect.top + height;
    // The window is moved while hidden, or the screen copy below would contain the hint itself.
    SetWindowPos(wnd, nullptr, Rect.left, Rect.top, width, height,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    SetBoundsRect(Rect);
    FBackground = std::make_unique<TBitmap>(width, height, pf32bit);
    FDrawBuffer = std::make_unique<TBitmap>(width, height, pf32bit);
    FTarget = std::make_unique<TBitmap>(width, height, pf32bit);
    // Pending painting of the tree is done first, so the saved background is up to date.
    tree->Update();
    HDC screen = GetDC(nullptr);
    BitBlt(FBackground->Canvas()->Handle(), 0, 0, width, height, screen, Rect.left, Rect.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    SetWindowPos(wnd, HWND_TOPMOST, Rect.left, Rect.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    FVisible = true;
    THintAnimationType animation = tree->EffectiveHintAnimation();
    if (animation == hatNone)
        InvalidateRect(wnd, nullptr, FALSE);
    else {
        // A pending paint would put up the finished picture at once through Paint and spoil the
        // animation.
        ValidateRect(wnd, nullptr);
        // A fade has 255 levels and takes twice the animation duration; a slide has one step for
        // each pixel row.
        int steps = animation == hatFade ? 255 : height;
        DWORD duration = animation == hatFade ? 2 * tree->AnimationDuration() : tree->AnimationDuration();
        // Clears a leftover cancel request, which would stop the new animation at its first step.
        tree->DoStateChange(TS(tsInAnimation), TS(tsCancelHintAnimation));
        DWORD start = GetTickCount();
        bool running = true;
        while (running) {
            DWORD elapsed = GetTickCount() - start;
            if (elapsed >= duration)
                break;
            // The step follows the time passed, so slow painting skips steps instead of lasting
            // longer: 50 of 200 ms into a 40 pixel slide gives step 10. The 64-bit product cannot
            // overflow, and step 0 is raised to 1.
            int step = std::max(1, int(uint64_t(elapsed) * unsigned(steps) / std::max<DWORD>(duration, 1)));
            running = HintAnimationStep(step, 1);
            // Waits up to 10 ms, less if a message arrives.
            if (running)
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        // The loop ends short of the last step; a step size of 0 copies the finished picture.
        if (running && HandleAllocated() && IsWindowVisible(wnd))
            PaintHint(steps, 0);
        tree->DoStateChange(0, TS(tsInAnimation));
    }
    if (!HintWindowDestroyed && stopLastAnimation)
        tree->DoStateChange(TS(tsCancelHintAnimation));
}

// A false result ends the loop in ActivateHint. Hiding the window clears its data, so a missing
// tree stops the animation too.
bool TDataTreeHintWindow::HintAnimationStep(int Step, int StepSize)
{
    TBaseDataTree* tree = FHintData.Tree;
    if (HintWindowDestroyed || !HandleAllocated() || !IsWindowVisible(FHandle) || !tree ||
        tree->HasState(tsCancelHintAnimation))
        return false;
    PaintHint(Step, StepSize);
    // Lets a hide, a cancel or a new hint take effect between two steps.
    if (Application)
        Application->ProcessMessages();
    return true;
}

void TDataTreeHintWindow::Paint()
{
    PaintHint(0, 0);
}

// Draws the whole hint into FDrawBuffer at each call, then brings it to the window: complete for a
// step size below 1, otherwise blended or slid in as far as Step says.
void TDataTreeHintWindow::PaintHint(int Step, int StepSize)
{
    // The buffers exist only from the first ActivateHint on.
    if (!FDrawBuffer || !HandleAllocated())
        return;
    TBaseDataTree* tree = FHintData.Tree;
    int width = FDrawBuffer->Width(), height = FDrawBuffer->Height();
    TCanvas* canvas = FDrawBuffer->Canvas();
    bool tooltip = tree && FHintData.Node && tree->HintMode == hmTooltip;
    int y = 2;
    SelectHintFont(canvas);
    if (tooltip) {
        TRect r;
        String text;
        TFont font;
        tree->GetTextInfo(FHintData.Node, FHintData.Column, &font, r, text);
        // Centres a single line in the window: text 16 high in a window of 20 starts at 2.
        y = FHintData.LineBreakStyle == hlbForceMultiLine ? 1 : (r.top - r.bottom + height) / 2;
    }
    HDC dc = canvas->Handle();
    auto* drawTree = dynamic_cast<TCustomDataDrawTree*>(tree);
    if (drawTree && FHintData.Node)
        drawTree->DoDrawHint(canvas, FHintData.Node, TRect(0, 0, width, height), FHintData.Column);
    else
        PaintHintText(canvas, tooltip, y);
    GdiFlush();
    THintAnimationType animation = tree ? tree->EffectiveHintAnimation() : hatNone;
    HDC window = GetDC(FHandle);
    if (StepSize < 1) {
        BitBlt(window, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    } else if (animation == hatFade) {
        HDC target = FTarget->Canvas()->Handle();
        // Each fade step starts from the untouched background; blending over the previous result
        // would add up.
        BitBlt(target, 0, 0, width, height, FBackground->Canvas()->Handle(), 0, 0, SRCCOPY);
        // GDI may batch its calls, so the copy is completed before the blend works on the pixels.
        GdiFlush();
        RECT all{0, 0, width, height};
        // Scales the step to 256ths: step 51 gives 51, and 254 gives 255.
        AlphaBlendRect(dc, target, all, POINT{0, 0}, abmConstantAlpha, MulDiv(Step, 256, 255), 0);
        BitBlt(window, 0, 0, width, height, target, 0, 0, SRCCOPY);
    } else {
        // Slide: the bottom rows of the picture come in from the top over the background.
        int rows = std::min(Step, height);
        // At step 10 of a 40 pixel hint, picture rows 30 to 39 fill the window's top 10 rows, and
        // background rows 10 to 39 fill the rest.
        BitBlt(window, 0, 0, width, rows, dc, 0, height - rows, SRCCOPY);
        BitBlt(window, 0, rows, width, height - rows, FBackground->Canvas()->Handle(), 0, std::max(rows, 0),
               SRCCOPY);
    }
    ReleaseDC(FHandle, window);
}

void TDataTreeHintWindow::PaintHintText(TCanvas* Canvas, bool Tooltip, int Y)
{
    TBaseDataTree* tree = FHintData.Tree;
    int width = FDrawBuffer->Width(), height = FDrawBuffer->Height();
    TCanvas* canvas = Canvas;
    HDC dc = canvas->Handle();
    canvas->Pen()->SetColor(clBlack);
    canvas->Brush()->SetColor(clInfoBk);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Rectangle(0, 0, width, height);
    // Keeps the text inside the one pixel frame just drawn.
    RECT r{1, 1, width - 1, height - 1};
    UINT format = DT_TOP | DT_NOPREFIX;
    if (FHintData.BidiMode != bdLeftToRight) {
        format |= DT_RIGHT | DT_RTLREADING;
        r.right -= (tree ? tree->TextMargin() : 4) - 1;
    } else
        r.left += tree ? tree->TextMargin() : 4;
    // Must match the wrapping CalcHintRect measured with, or the text would not fit the window.
    if (Tooltip && FHintData.LineBreakStyle == hlbForceMultiLine)
        format |= DT_WORDBREAK;
    r.top = Y;
    SelectObject(dc, canvas->Font()->Handle());
    SetTextColor(dc, ColorToColorRef(clInfoText));
    SetBkMode(dc, TRANSPARENT);
    // Text with line breaks must not get the single-line flag, which would run its lines together.
    if (!(format & DT_WORDBREAK) && FHintData.HintText.find_first_of(L"\r\n") == String::npos)
        format |= DT_SINGLELINE;
    DrawTreeTextLine(dc, FHintData.HintText, r, format);
}

void TDataTreeHintWindow::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_ERASEBKGND:
        // Claims the erasing as done: PaintHint covers the whole window, and clearing it first
        // would flicker.
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        Message.Result = 0;
        return;
    case CM_TEXTCHANGED:
        return;
    case WM_NCHITTEST:
        // The hint lies over the cell it belongs to: the mouse goes on to the tree below.
        Message.Result = HTTRANSPARENT;
        return;
    case WM_SHOWWINDOW:
        if (!Message.WParam) {
            // A hidden window forgets its tree and node, which also ends an animation still
            // running.
            FHintData = TVTHintData();
            HintWindowDestroyed = false;
        }
        break;
    }
    THintWindow::Dispatch(Message);
}
