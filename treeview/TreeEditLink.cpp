// The string tree's in-place editor: a system EDIT window laid over the cell with the cell's font and text
// placement, ended by Enter, Escape or losing the focus, and freed from the message loop once its link
// lets go. Stands on the framework's edit control and the string tree's text events.

#include "treeview/TreeEditLink.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "framework/Messages.h"
#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"

// =================================================================================================== edit

TVTEdit::TVTEdit(TStringEditLink* Link) : TCustomEdit(nullptr), FLink(Link), FCreator(Link)
{
    FRefLink = TComPtr<IVTEditLink>(Link, true);
    BorderStyleSingle = false;
    SetShowHint(false);
    SetParentShowHint(false);
    SetVisible(false);
}

TVTEdit::~TVTEdit()
{
    if (FCreator && FCreator->FEdit == this)
        FCreator->FEdit = nullptr;
}

void TVTEdit::Unlink()
{
    FLink = nullptr;
    // Last: the link may go away with this reference.
    FRefLink.Reset();
}

void TVTEdit::Release()
{
    if (HandleAllocated()) {
        FReleasing = true;
        PostMessageW(Handle(), CM_RELEASE, 0, 0);
    } else
        delete this;
}

void TVTEdit::CreateWnd()
{
    TCustomEdit::CreateWnd();
    // Released while the tree's window went away, the message went with the window: the window the
    // tree's new one gives this control asks again.
    if (FReleasing)
        PostMessageW(Handle(), CM_RELEASE, 0, 0);
}

void TVTEdit::CreateParams(TCreateParams& Params)
{
    TCustomEdit::CreateParams(Params);
    // Multi-line even for one line of text: only such an edit takes a formatting rectangle.
    Params.Style |= ES_MULTILINE;
    if (FLink && FLink->FNode && (FLink->FNode->States & vsMultiline)) {
        Params.Style &= ~(ES_AUTOHSCROLL | WS_HSCROLL);
        Params.Style |= WS_VSCROLL | ES_AUTOVSCROLL;
    }
    if (FLink && FLink->FTree && FLink->FTree->HasState(tsUseThemes)) {
        Params.Style &= ~WS_BORDER;
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    } else {
        Params.Style |= WS_BORDER;
        Params.ExStyle &= ~WS_EX_CLIENTEDGE;
    }
}

void TVTEdit::AutoAdjustSize()
{
    TStringEditLink* link = FLink;
    if (!link || !link->FNode || (link->FNode->States & vsMultiline) || !HandleAllocated())
        return;
    HWND wnd = Handle();
    SendMessageW(wnd, WM_SETREDRAW, FALSE, 0);
    String text = Text();
    HDC dc = GetDC(wnd);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    TRect bounds = BoundsRect();
    RECT client{};
    GetClientRect(wnd, &client);
    // The frame takes its share of the width too, or the first letters scroll out of sight.
    int width = size.cx + 2 * link->FTree->TextMargin() + (bounds.Width() - client.right);
    // The part the edit gives up shows the cell again.
    if (width < bounds.Width())
        link->FTree->InvalidateNode(link->FNode);
    if (link->FAlignment == taRightJustify)
        bounds.left = bounds.right - width;
    else
        bounds.right = bounds.left + width;
    link->SetBounds(bounds);
    SendMessageW(wnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(wnd, nullptr, TRUE);
}

void TVTEdit::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case CM_RELEASE:
        delete this;
        return;
    case WM_GETDLGCODE:
        TCustomEdit::Dispatch(Message);
        Message.Result |= DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTARROWS;
        return;
    case WM_CHAR:
        // Tab and Escape have done their work as keys; as characters they would only beep.
        if (Message.WParam == VK_TAB || Message.WParam == VK_ESCAPE)
            return;
        break;
    case WM_KEYDOWN: {
        if (!FLink)
            break;
        TStringEditLink* link = FLink;
        TCustomDataStringTree* tree = link->FTree;
        bool multiline = link->FNode && (link->FNode->States & vsMultiline);
        switch (Message.WParam) {
        case VK_RETURN:
            if (!multiline || GetKeyState(VK_CONTROL) < 0) {
                // Keep the link until the edit has ended: the edit unlinks itself on the way.
                TComPtr<IVTEditLink> keep(link, true);
                tree->InvalidateNode(link->FNode);
                tree->DoEdited();
                tree->SetFocus();
                return;
            }
            if (multiline)
                return; // the Enter character that follows breaks the line
            break;
        case VK_ESCAPE: {
            TComPtr<IVTEditLink> keep(link, true);
            tree->DoEditCancelled();
            tree->SetFocus();
            return;
        }
        case VK_UP:
            if (!multiline)
                Message.WParam = VK_LEFT;
            break;
        case VK_DOWN:
            if (!multiline)
                Message.WParam = VK_RIGHT;
            break;
        }
        break;
    }
    case CM_EXIT:
        if (FLink && !FLink->FStopping) {
            TComPtr<IVTEditLink> keep(FLink, true);
            TCustomDataStringTree* tree = FLink->FTree;
            if (tree->TreeOptions().StringOptions() & toAutoAcceptEditChange)
                tree->DoEdited();
            else
                tree->DoEditCancelled();
        }
        break;
    case WM_DESTROY:
        if (FLink && !FLink->FStopping) {
            TStringEditLink* link = FLink;
            if ((link->FTree->TreeOptions().StringOptions() & toAutoAcceptEditChange) &&
                SendMessageW(Handle(), EM_GETMODIFY, 0, 0))
                link->FTree->SetText(link->FNode, link->FColumn, Text());
            Unlink();
        }
        break;
    case CN_COMMAND:
        if (HIWORD(Message.WParam) == EN_UPDATE && FLink &&
            !(FLink->FTree->TreeOptions().MiscOptions() & toGridExtensions))
            AutoAdjustSize();
        break;
    case WM_VTEDITAUTOSIZE:
        AutoAdjustSize();
        return;
    }
    TCustomEdit::Dispatch(Message);
}

// =================================================================================================== link

TStringEditLink::TStringEditLink()
{
    // The edit holds the first reference while the two are linked.
    FEdit = new TVTEdit(this);
}

TStringEditLink::~TStringEditLink()
{
    if (FEdit) {
        FEdit->FCreator = nullptr;
        FEdit->Release();
    }
}

unsigned long TStringEditLink::Release()
{
    unsigned long count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

void TStringEditLink::SetEdit(TVTEdit* Value)
{
    if (FEdit == Value)
        return;
    if (FEdit) {
        FEdit->FCreator = nullptr;
        delete FEdit;
    }
    FEdit = Value;
    if (FEdit)
        FEdit->FCreator = this;
}

bool TStringEditLink::PrepareEdit(TBaseDataTree* Tree, PDataNode Node, TColumnIndex Column)
{
    auto* tree = dynamic_cast<TCustomDataStringTree*>(Tree);
    if (!tree || !FEdit)
        return false;
    FTree = tree;
    FNode = Node;
    FColumn = Column;
    String text;
    FEdit->Font()->Assign(tree->Font());
    tree->GetTextInfo(Node, Column, FEdit->Font(), FTextBounds, text);
    FEdit->Font()->SetColor(clWindowText);
    FEdit->SetParent(tree);
    // The styles depend on the node (multi-line or not): the window is made for this cell.
    FEdit->RecreateWnd();
    FEdit->HandleNeeded();
    FEdit->SetText(text);
    SendMessageW(FEdit->Handle(), EM_SETMODIFY, FALSE, 0);
    // The formatting rectangle alone places the text: no margins of the font's own on top of it.
    SendMessageW(FEdit->Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    TDataTreeColumns& columns = tree->Header().Columns();
    TBiDiMode bidi = bdLeftToRight;
    FAlignment = tree->Alignment();
    if (columns.IsValidColumn(Column)) {
        bidi = columns[Column].BiDiMode();
        FAlignment = columns[Column].Alignment();
    }
    if (bidi != bdLeftToRight && FAlignment != taCenter)
        FAlignment = FAlignment == taLeftJustify ? taRightJustify : taLeftJustify;
    return true;
}

bool TStringEditLink::BeginEdit()
{
    bool result = !FStopping;
    if (result && FEdit) {
        FEdit->Show();
        FEdit->SelectAll();
        FEdit->SetFocus();
    }
    return result;
}

bool TStringEditLink::EndEdit()
{
    bool result = !FStopping;
    if (!result)
        return result;
    // Held until the end: unlinking below may drop the last other reference.
    AddRef();
    struct TDrop {
        TStringEditLink* Link;
        ~TDrop() { Link->Release(); }
    } drop{this};
    FStopping = true;
    if (FEdit && FEdit->HandleAllocated() && SendMessageW(FEdit->Handle(), EM_GETMODIFY, 0, 0)) {
        try {
            FTree->SetText(FNode, FColumn, FEdit->Text());
        } catch (...) {
            FStopping = false;
            throw;
        }
    }
    if (FEdit) {
        FEdit->Hide();
        FEdit->Unlink();
    }
    return result;
}

bool TStringEditLink::CancelEdit()
{
    bool result = !FStopping;
    if (!result)
        return result;
    AddRef();
    struct TDrop {
        TStringEditLink* Link;
        ~TDrop() { Link->Release(); }
    } drop{this};
    FStopping = true;
    if (FEdit)
        FEdit->Hide();
    // Cancelled before it was prepared (its node went on the way), the link knows no tree yet.
    if (FTree)
        FTree->CancelEditNode();
    if (FEdit)
        FEdit->Unlink();
    return result;
}

TRect TStringEditLink::GetBounds()
{
    return FEdit ? FEdit->BoundsRect() : TRect();
}

void TStringEditLink::ProcessMessage(TMessage& Message)
{
    if (FEdit)
        FEdit->WindowProc(Message);
}

void TStringEditLink::SetBounds(TRect R)
{
    if (FStopping || !FEdit || !FTree)
        return;
    constexpr int MinimumWidth = 30;
    if (R.left < 0)
        R.left = 0;
    if (R.Width() < MinimumWidth) {
        if (FAlignment == taRightJustify)
            R.left = R.right - MinimumWidth;
        else
            R.right = R.left + MinimumWidth;
    }
    R.right = std::min<int>(R.right, FTree->ClientWidth());
    FEdit->SetBoundsRect(R);
    if (!FEdit->HandleAllocated())
        return;
    // The text inside the edit stands where the cell drew it.
    int offset = 2 + (FTree->HasState(tsUseThemes) ? 1 : 0);
    RECT format{};
    GetClientRect(FEdit->Handle(), &format);
    InflateRect(&format, offset - FTree->TextMargin(), offset);
    if (!(FNode->States & vsMultiline))
        OffsetRect(&format, 0, FTextBounds.top - FEdit->BoundsRect().top);
    SendMessageW(FEdit->Handle(), EM_SETRECTNP, 0, LPARAM(&format));
}

// ===================================================================================== string tree side

IVTEditLink* TCustomDataStringTree::DoCreateEditor(PDataNode Node, TColumnIndex Column)
{
    IVTEditLink* result = TBaseDataTree::DoCreateEditor(Node, Column);
    if (!result) {
        result = new TStringEditLink;
        result->AddRef();
    }
    return result;
}
