// The settings page's two rule lists: built on string trees whose rows carry a TRuleGridData, filled from
// the Rules key, counted, filtered by prefix, sorted by header clicks, with owner-drawn headers, the Edit
// and Delete buttons floating on the focused row, and the add, edit and delete operations through the
// dialog host.

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "firewall_ui/uFrmSettings.h"

#include "firewall_ui/PageParts.h"
#include "firewall_ui/SharedPictures.h"
#include "firewall_ui/SkinButtons.h"
#include "framework/DateTime.h"
#include "framework/Registry.h"
#include "framework/StdCtrls.h"
#include "service_link/DecimalText.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"

int BlockedAppCount = 0, BlockedIPCount = 0, BlockedReqCount = 0;
int TrustedAppCount = 0, TrustedIPCount = 0, TrustedReqCount = 0;

namespace {

const TColor HeaderFontColor = TColor(RGB(96, 96, 96));
const TColor ListFontColor = TColor(RGB(73, 73, 73));

int* Counter(int AllowType, int PType)
{
    int* blocked[] = {&BlockedAppCount, &BlockedIPCount, &BlockedReqCount};
    int* trusted[] = {&TrustedAppCount, &TrustedIPCount, &TrustedReqCount};
    if (PType < 0 || PType > 2)
        return nullptr;
    if (AllowType == 1)
        return trusted[PType];
    if (AllowType == 2)
        return blocked[PType];
    return nullptr;
}

// The large icon of the file's type, without touching the file (0 when the shell has none).
HICON ShellIcon(const String& Path)
{
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(Path.c_str(), 0, &info, sizeof info,
                        SHGFI_ICON | SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        return nullptr;
    return info.hIcon;
}

struct TIconHolder {
    HICON Icon;
    ~TIconHolder()
    {
        if (Icon)
            DestroyIcon(Icon);
    }
};

} // namespace

void UdateRuleNumbers(int AllowType, int PType, int IncType)
{
    int* c = Counter(AllowType, PType);
    if (!c)
        return;
    if (IncType == 0)
        ++*c;
    else if (*c > 0)
        --*c;
}

String RuleAddedText(double AddedDate)
{
    return FormatDateTime(L"dd.mm.yyyy hh:nn", AddedDate);
}

void TListHeaderPictures::Load()
{
    if (ColLast)
        return;
    Col = PngResource(L"imgcol");
    Col_k = PngResource(L"imgcol_k");
    Col_n = PngResource(L"imgcol_n");
    Col_fk = PngResource(L"imgcol_fk");
    Col_k_fk = PngResource(L"imgcol_k_fk");
    Col_n_fk = PngResource(L"imgcol_n_fk");
    ColFirst = PngResource(L"imgcolfirst");
    ColLast = PngResource(L"imgcollast");
}

void DrawListHeader(TListHeaderPictures& P, THeaderPaintInfo& PI, THeaderPaintElements Elements,
                    TColumnIndex NoEdgeColumn, int CaptionShift)
{
    P.Load();
    TCanvas* c = PI.TargetCanvas;
    const TRect r = PI.PaintRectangle;
    const int height = r.Height();
    auto stretchColumn = [&](TPngImage* Pic, const TRect& Dest, int SrcX) {
        // One pixel column of the picture stretched over Dest.
        TBitmap one;
        one.SetPixelFormat(pf32bit);
        one.SetSize(1, Pic->Height());
        one.Canvas()->Draw(-SrcX, 0, Pic);
        c->StretchDraw(Dest, &one);
    };
    if (Elements & hpeBackground) {
        c->Brush()->SetColor(clWhite);
        c->FillRect(r);
        if (!PI.Column) {
            stretchColumn(P.ColLast.get(), r, 0);
        } else {
            const TColumnIndex idx = PI.Column->Index();
            const bool sorted = idx == PI.Column->Owner().Header().SortColumn();
            TPngImage* pic;
            if (idx == NoEdgeColumn)
                pic = P.Col.get();
            else if (sorted)
                pic = PI.IsDownIndex ? P.Col_n_fk.get() : PI.IsHoverIndex ? P.Col_k_fk.get() : P.Col_fk.get();
            else
                pic = PI.IsDownIndex ? P.Col_n.get() : PI.IsHoverIndex ? P.Col_k.get() : P.Col.get();
            if (idx == NoEdgeColumn) {
                stretchColumn(pic, r, 0);
            } else {
                stretchColumn(pic, TRect(r.left, r.top, r.right - 1, r.bottom), 0);
                c->Pen()->SetColor(clWhite);
                c->MoveTo(r.right - 1, r.top);
                c->LineTo(r.right - 1, r.bottom);
            }
            if (idx == 0) {
                c->CopyRect(TRect(r.left, r.top, r.left + 2, r.top + 2), nullptr, TRect());
                c->Draw(r.left, r.top, P.ColFirst.get());
                TBitmap edge;
                edge.SetPixelFormat(pf32bit);
                edge.SetSize(2, 1);
                edge.Canvas()->Draw(0, -2, P.ColFirst.get());
                c->StretchDraw(TRect(r.left, r.top + 2, r.left + 2, r.top + height), &edge);
            }
        }
    }
    if (!PI.Column)
        return;
    TFont font;
    PI.Column->Owner().Header().GetFont(font);
    c->SetFont(&font);
    c->Brush()->SetStyle(bsClear);
    const String caption = PI.Column->Text();
    int x = PI.TextRectangle.left;
    int y = PI.TextRectangle.top + CaptionShift;
    if (PI.Column->Index() == 0) {
        c->TextExtent(caption); // selects the font into the DC
        x = r.left + (r.Width() - TextLineWidth(c->Handle(), caption, DT_NOPREFIX)) / 2;
        y = r.top + (height - c->TextHeight(caption)) / 2 + 3 + CaptionShift;
    }
    if (Elements & hpeText) {
        // Measured and drawn at the same advances and ending before the column's edge: measured with
        // GetTextExtentPoint, Wine's bold captions ran up against the next column (Russian
        // "Application/Protocol").
        // A caption wider than the column less its margin moves into the margin.
        c->TextExtent(caption); // selects the font into the DC
        if (PI.Column->Index() != 0)
            x = std::max<int>(
                r.left + 3, std::min<int>(x, r.right - 3 - TextLineWidth(c->Handle(), caption, DT_NOPREFIX)));
        auto text = [&](int X, int Y, TColor Color) {
            c->Font()->SetColor(Color);
            c->TextExtent(caption); // selects the font into the DC
            HDC dc = c->Handle();
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, ColorToColorRef(Color));
            const RECT box{X, Y, std::max<int>(X, r.right - 3), r.bottom};
            if (!DrawTextLine(dc, caption, box, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS))
                c->TextOut(X, Y, caption);
        };
        text(x + 1, y + 1, clWhite);
        text(x, y, HeaderFontColor);
    }
    if ((Elements & hpeSortGlyph) && PI.ShowSortGlyph &&
        PI.Column->Index() == PI.Column->Owner().Header().SortColumn()) {
        const bool ascending = PI.Column->Owner().Header().SortDirection() == sdAscending;
        c->TextExtent(caption); // selects the font into the DC
        const int gx = PI.Column->Index() == 0 ? x + TextLineWidth(c->Handle(), caption, DT_NOPREFIX) + 15
                                               : PI.SortGlyphPos.x;
        TBitmap glyph;
        glyph.SetPixelFormat(pf24bit);
        glyph.SetSize(9, 5);
        glyph.Canvas()->Brush()->SetColor(clWhite);
        glyph.Canvas()->FillRect(TRect(0, 0, 9, 5));
        glyph.Canvas()->Draw(-(ascending ? 52 : 64), -17, P.Col_fk.get());
        c->BrushCopy(TRect(gx, 17, gx + 9, 22), &glyph, TRect(0, 0, 9, 5), clWhite);
    }
}

// --- building the lists -------------------------------------------------------------------------------

TRuleGridData* TfrmSettings::Row(TBaseDataTree* VST, PDataNode Node)
{
    return Node ? VST->GetNodeData<TRuleGridData>(Node) : nullptr;
}

TPanel* TfrmSettings::BuildListPanel(bool Trusted)
{
    TPanel* panel = NewPagePanel(this, this, Trusted ? L"PanelTrusted" : L"PanelBlocked", 0, 0, 727, 490);

    TPanel* top = NewPagePanel(this, panel, Trusted ? L"PanelTrustedTop" : L"PanelBlockedTop", 0, 0, 727, 82);
    TImage* topImg = NewPageImage(this, top, L"tabtop_set", 0, 0, 727, 82);
    NewPageImage(this, top, Trusted ? L"trustedminiicon" : L"blockedminiicon", 64, 22, 37, 37);
    TLabel* title = NewPageLabel(this, top, Trusted ? L"LbTrusted1" : L"LbBlocked1", 112, 26);
    title->Font()->SetColor(clWhite);
    title->Font()->SetStyle(fsBold);
    title->Font()->SetSize(18);
    TRzBmpButton* back =
        NewPageButton(this, top, Trusted ? L"RzBtnTrusted1" : L"RzBtnBlocked1", 20, 25, 32, 32);
    back->SetCaption(L"<");
    back->OnClick = [this](TObject* S) { RzBtnBlocked1Click(S); };

    TPanel* body =
        NewPagePanel(this, panel, Trusted ? L"PanelTrustedBody" : L"PanelBlockedBody", 0, 82, 727, 408);
    TImage* bodyImg = NewPageImage(this, body, L"bodybevel_set", 0, 0, 727, 408);
    TPanel* filterBox = NewPagePanel(this, body, Trusted ? L"Panel5" : L"PanelSer", 20, 14, 687, 30);
    TImage* frame = NewPageImage(this, filterBox, L"editsearch_bevel", 0, 0, 687, 30);
    // The hint is a window over the edit's window (a label would be painted under it and never be seen):
    // made before the edit, since a child window made later lies below those made before.
    auto* hint = new TPanel(this);
    hint->SetName(Trusted ? L"StFilter2" : L"StFilter1");
    hint->SetParent(filterBox);
    hint->SetBevelOuter(bvNone);
    hint->SetAlignment(taLeftJustify);
    hint->SetColor(clWhite);
    hint->SetParentFont(false);
    hint->Font()->SetName(L"Tahoma");
    hint->Font()->SetHeight(-11);
    hint->Font()->SetColor(TColor(RGB(175, 175, 175)));
    hint->SetBounds(14, 8, 661, 16);
    auto* edit = new TEdit(this);
    edit->SetName(Trusted ? L"EdFilter2" : L"EdFilter1");
    edit->SetParent(filterBox);
    edit->BorderStyleSingle = false;
    edit->SetBounds(12, 8, 663, 16);
    TPanel* grid = NewPagePanel(this, body, Trusted ? L"PanelGrid2" : L"PanelGrid", 20, 54, 687, 300);
    TImage* gridImg = NewPageImage(this, grid, L"gridbevel", 0, 0, 687, 300);
    auto* vst = new TDataStringTree(this);
    vst->SetName(Trusted ? L"VST2" : L"VST1");
    vst->SetParent(grid);
    vst->SetBounds(1, 1, 685, 298);
    TRzBmpButton* add = NewPageButton(this, body, Trusted ? L"BtnAdd2" : L"BtnAdd1", 614, 366, 93, 30);
    TRzBmpButton* rowEdit = NewPageButton(this, vst, Trusted ? L"BtnEdit2" : L"BtnEdit1", 0, 0, 46, 25);
    TRzBmpButton* rowDelete =
        NewPageButton(this, vst, Trusted ? L"BtnDelete2" : L"BtnDelete1", 47, 0, 54, 25);
    rowEdit->SetVisible(false);
    rowDelete->SetVisible(false);

    if (Trusted) {
        PanelTrustedTop = top, ImgTrustedTop = topImg, LbTrusted1 = title, RzBtnTrusted1 = back;
        PanelTrustedBody = body, ImgTrustedBody = bodyImg, Panel5 = filterBox, Image11 = frame;
        EdFilter2 = edit, StFilter2 = hint, PanelGrid2 = grid, Image9 = gridImg, VST2 = vst;
        BtnAdd2 = add, BtnEdit2 = rowEdit, BtnDelete2 = rowDelete;
        add->OnClick = [this](TObject* S) { BtnAdd2Click(S); };
        rowEdit->OnClick = [this](TObject* S) { BtnEdit2Click(S); };
        rowDelete->OnClick = [this](TObject* S) { BtnDelete2Click(S); };
    } else {
        PanelBlockedTop = top, ImgBlockedTop = topImg, LbBlocked1 = title, RzBtnBlocked1 = back;
        PanelBlockedBody = body, ImgBlockedBody = bodyImg, PanelSer = filterBox, Image4 = frame;
        EdFilter1 = edit, StFilter1 = hint, PanelGrid = grid, Image8 = gridImg, VST1 = vst;
        BtnAdd1 = add, BtnEdit1 = rowEdit, BtnDelete1 = rowDelete;
        add->OnClick = [this](TObject* S) { BtnAdd1Click(S); };
        rowEdit->OnClick = [this](TObject* S) { BtnEdit1Click(S); };
        rowDelete->OnClick = [this](TObject* S) { BtnDelete1Click(S); };
    }
    SetupList(vst, Trusted);
    SetupFilter(edit, hint, frame, vst);
    return panel;
}

void TfrmSettings::SetupList(TDataStringTree* VST, bool Trusted)
{
    VST->SetDefaultNodeHeight(29);
    TVTHeader& h = VST->Header();
    h.SetHeight(38);
    h.SetStyle(hsFlatButtons);
    h.SetOptions(hoColumnResize | hoHotTrack | hoOwnerDraw | hoShowSortGlyphs | hoVisible);
    h.FontStyle = fsBold;
    h.FontColor = TColumnColor(RGB(96, 96, 96));
    h.FontName = L"Tahoma";
    VST->SetParentFont(false);
    VST->Font()->SetName(L"Tahoma");
    VST->Font()->SetHeight(-11);
    VST->Font()->SetColor(ListFontColor);
    VST->Colors().Set(TVTColors::FocusedSelectionColorIndex, TColor(0xFDEBD3));
    VST->Colors().Set(TVTColors::UnfocusedSelectionColorIndex, TColor(0xFDEAD9));
    VST->Colors().Set(TVTColors::FocusedSelectionBorderColorIndex, TColor(0xFDEBD3));
    VST->Colors().Set(TVTColors::UnfocusedSelectionBorderColorIndex, TColor(0xFDEAD9));
    VST->TreeOptions().SetSelectionOptions(toFullRowSelect | toExtendedFocus);
    VST->TreeOptions().SetPaintOptions((VST->TreeOptions().PaintOptions() | toHideFocusRect) &
                                       ~(toShowTreeLines | toShowRoot | toShowButtons));
    // Rules come from the dialogs, never from a drop: no drop target (its registration starts a thread of
    // about 1 MiB under Wine).
    VST->TreeOptions().SetMiscOptions(VST->TreeOptions().MiscOptions() & ~toAcceptOLEDrop);
    VST->SetTabStop(false);
    // No border: the frame picture round the list is its border, and the columns fill the list's width.
    VST->SetBorderStyle(bsNone);
    VST->SetImages(ImageList1);
    const struct {
        int Width;
        bool Centred;
    } cols[] = {{45, true}, {373, false}, {119, false}, {146, false}};
    for (const auto& c : cols) {
        TDataTreeColumn* col = h.Columns().Add();
        col->SetWidth(c.Width);
        col->SetMargin(10);
        if (c.Centred)
            col->SetAlignment(taCenter);
    }
    h.Columns()[0].SetText(L"#");
    h.Columns()[1].SetText(Trusted ? L"Trusted items" : L"Blocked items");
    h.Columns()[2].SetText(L"Added on");
    h.SetMainColumn(1);
    // The columns fill the list exactly; once the vertical scroll bar takes its room, the item column
    // gives it up instead of a horizontal scroll bar appearing for the last few pixels.
    h.SetAutoSizeIndex(1);
    h.SetOptions(h.Options() | hoAutoResize);

    VST->OnGetNodeDataSize = [](TBaseDataTree*, int& Size) { Size = int(sizeof(TRuleGridData)); };
    VST->OnFreeNode = [](TBaseDataTree* T, PDataNode Node) { DestroyNodeData<TRuleGridData>(*T, Node); };
    VST->OnGetText = [this, VST](TBaseDataTree*, PDataNode Node, TColumnIndex Column, TVSTTextType,
                                 String& Text) { Text = CellText(VST, Node, Column); };
    VST->OnGetImageIndex = [](TBaseDataTree* T, PDataNode Node, TVTImageKind Kind, TColumnIndex Column, bool&,
                              int& Index) {
        if (Column == 1 && (Kind == ikNormal || Kind == ikSelected))
            Index = Row(T, Node)->imageIndex;
    };
    VST->OnPaintText = [](TBaseDataTree* T, TCanvas* C, PDataNode, TColumnIndex, TVSTTextType) {
        C->Font()->SetColor(T->Font()->Color());
    };
    VST->OnCompareNodes = [this, VST](TBaseDataTree*, PDataNode A, PDataNode B, TColumnIndex Column,
                                      int& Result) { Result = CompareRows(VST, A, B, Column); };
    VST->OnHeaderDrawQueryElements = [](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements& Elements) {
        Elements = hpeBackground | hpeSortGlyph | hpeText;
    };
    VST->OnAdvancedHeaderDraw = [this](TVTHeader*, THeaderPaintInfo& PI, THeaderPaintElements Elements) {
        DrawListHeader(FHeader, PI, Elements, 3, 0);
    };
    VST->OnHeaderClick = [this, VST](TVTHeader*, TColumnIndex Column, TMouseButton Button, TShiftState, int,
                                     int) { VSTHeaderClick(VST, Column, Button); };
    VST->OnBeforePaint = [this, VST, Trusted](TBaseDataTree*, TCanvas*) {
        SetGridButtons(VST, Trusted ? BtnEdit2 : BtnEdit1, Trusted ? BtnDelete2 : BtnDelete1);
    };
}

void TfrmSettings::SetupFilter(TEdit* Edit, TPanel* Hint, TImage* Frame, TDataStringTree* VST)
{
    Edit->OnChange = [this, Edit, Hint, VST](TObject*) {
        FilterGrid(VST, Edit->Text());
        if (!Edit->Text().empty())
            Hint->SetVisible(false);
    };
    Edit->OnExit = [Edit, Hint](TObject*) { Hint->SetVisible(Edit->Text().empty()); };
    auto focus = [Edit, Hint](TObject*) {
        Hint->SetVisible(false);
        if (Edit->CanFocus())
            Edit->SetFocus();
    };
    Edit->OnClick = focus;
    Frame->OnClick = focus;
    Hint->OnClick = focus;
}

// --- cells, order, filter -----------------------------------------------------------------------------

String TfrmSettings::CellText(TDataStringTree* VST, PDataNode Node, TColumnIndex Column)
{
    const TRuleGridData* r = Row(VST, Node);
    if (!r)
        return String();
    switch (Column) {
    case 0:
        return IntToStr(int64_t(Node->Index) + 1);
    case 1:
        return r->itemText;
    case 2:
        return r->addedText;
    default:
        return String();
    }
}

int TfrmSettings::CompareRows(TDataStringTree* VST, PDataNode Node1, PDataNode Node2, TColumnIndex Column)
{
    const TRuleGridData* a = Row(VST, Node1);
    const TRuleGridData* b = Row(VST, Node2);
    switch (Column) {
    case -1:
        return a->addedUnix > b->addedUnix ? 1 : -1;
    case 0:
        return a->num < b->num ? -1 : a->num > b->num ? 1 : 0;
    case 1:
        return AnsiCompareStr(a->itemText, b->itemText);
    case 2:
        return AnsiCompareStr(a->addedText, b->addedText);
    default:
        return 0;
    }
}

void TfrmSettings::SortByHeader(TDataStringTree* VST)
{
    VST->SortTree(VST->Header().SortColumn(), VST->Header().SortDirection(), false);
}

void TfrmSettings::ReindexNumColumn(TDataStringTree* VST)
{
    try {
        VST->SortTree(-1, sdAscending, false);
        int n = 0;
        for (PDataNode node = VST->GetFirstChild(nullptr); node; node = VST->GetNextSibling(node))
            Row(VST, node)->num = ++n;
    } catch (...) {
        // The numbers are only a view of the order; the rows themselves stay as they are.
    }
}

void TfrmSettings::VSTHeaderClick(TDataStringTree* VST, TColumnIndex Column, TMouseButton Button)
{
    if (Button != mbLeft || Column < 0 || Column > 2)
        return;
    TVTHeader& h = VST->Header();
    CycleHeaderSort(h, Column);
    SortByHeader(VST);
    VST->Invalidate();
}

void TfrmSettings::FilterGrid(TDataStringTree* VST, const String& ATxt)
{
    if (VST->RootNodeCount() == 0)
        return;
    const String f = AnsiLowerCase(ATxt);
    VST->BeginUpdate();
    for (PDataNode node = VST->GetFirstChild(nullptr); node; node = VST->GetNextSibling(node)) {
        const TRuleGridData* r = Row(VST, node);
        String t = r->itemText;
        if (r->ptype == 0)
            t = ExtractFileName(t);
        const bool show = f.empty() || AnsiLowerCase(t).starts_with(f);
        VST->SetNodeVisible(node, show);
    }
    VST->EndUpdate();
    VST->Invalidate();
}

void TfrmSettings::SetGridButtons(TDataStringTree* VST, TRzBmpButton* BtnEdit, TRzBmpButton* BtnDelete)
{
    PDataNode node = VST->FocusedNode();
    if (!node || !(node->States & vsVisible)) {
        BtnEdit->SetVisible(false);
        BtnDelete->SetVisible(false);
        return;
    }
    if (BtnEdit->Parent() != VST)
        BtnEdit->SetParent(VST);
    if (BtnDelete->Parent() != VST)
        BtnDelete->SetParent(VST);
    const TRect rect = VST->GetDisplayRect(node, 3, false, true);
    int colLeft = 0, colRight = 0;
    VST->Header().Columns().GetColumnBounds(3, colLeft, colRight);
    const int left = colLeft + 8;
    const int top = rect.top + (rect.Height() - BtnEdit->Height()) / 2;
    if (BtnEdit->Left() != left || BtnEdit->Top() != top || !BtnEdit->Visible()) {
        BtnEdit->SetBounds(left, top, BtnEdit->Width(), BtnEdit->Height());
        BtnEdit->Show();
    }
    const int delLeft = left + BtnEdit->Width() + 1;
    if (BtnDelete->Left() != delLeft || BtnDelete->Top() != top || !BtnDelete->Visible()) {
        BtnDelete->SetBounds(delLeft, top, BtnDelete->Width(), BtnDelete->Height());
        BtnDelete->Show();
    }
}

// --- filling ------------------------------------------------------------------------------------------

namespace {

// The rule's value names, made once: a name built per read would be an allocation per value per rule.
const String EnableValue = L"enable", PTypeValue = L"ptype", PathValue = L"path", IpValue = L"ip",
             PortValue = L"port", TextValue = L"text", DateTimeValue = L"datetime";

// Reads the rule open in Reg and adds its row when the rule belongs to the list of AllowType; nullptr when
// it belongs to another list. A value missing or of the wrong type raises, and a row added before that
// stays as far as it was read, uncounted.
PDataNode AddRuleRow(TRegistry& Reg, TDataStringTree* VST, String&& Key, int AllowType, int64_t Now)
{
    const String enable = Reg.ReadString(EnableValue);
    const int allow = enable == L"1" ? 1 : enable == L"2" ? 2 : 0;
    if (allow != AllowType)
        return nullptr;
    const int ptype = Reg.ReadInteger(PTypeValue);
    PDataNode node = VST->AddChild(nullptr);
    TRuleGridData* r = ConstructNodeData<TRuleGridData>(*VST, node);
    r->key = std::move(Key);
    r->itemText = Reg.ReadString(PathValue);
    r->ip = Reg.ReadString(IpValue);
    r->port = Reg.ReadInteger(PortValue);
    r->reqText = Reg.ReadString(TextValue);
    r->addedUnix = Now;
    int64_t added = 0;
    if (TryDecimalToInt64(Reg.ReadString(DateTimeValue), INT64_MIN, INT64_MAX, added)) {
        r->addedUnix = added;
        r->addedDate = UnixLocalToDateTime(added);
        r->addedText = RuleAddedText(r->addedDate);
    }
    if (ptype == 1) {
        r->ptype = 1;
        r->imageIndex = 1;
        r->itemText = r->port < 1 ? r->ip : r->ip + L":" + IntToStr(r->port);
    } else if (ptype == 2) {
        r->ptype = 2;
        r->imageIndex = 2;
        r->itemText = r->reqText;
    }
    UdateRuleNumbers(AllowType, ptype, 0);
    return node;
}

// Whether the rule under Key is still there to be listed: a key the list could not open would not be listed
// by a reload either.
bool RuleStored(const String& Key)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return !Key.empty() && reg.OpenKeyReadOnly(ProductKeyPath() + L"\\" + RulesKeyName + L"\\" + Key);
}

} // namespace

void TfrmSettings::FillRuleGrid(TDataStringTree* VST, int AllowType, const String& AFocusKey)
{
    VST->BeginUpdate();
    for (int p = 0; p < 3; ++p)
        if (int* c = Counter(AllowType, p))
            *c = 0;
    VST->SetRootNodeCount(0);

    // Every registry call is a round trip to the registry's server under Wine, and a list may hold ten
    // thousand rules: the Rules key is opened once, each rule below it by its bare name, and every value
    // is read in one call into the reader's one buffer.
    PDataNode focus = nullptr;
    std::vector<String> names;
    TRegistry rules(KEY_READ);
    rules.SetRootKey(HKEY_LOCAL_MACHINE);
    if (rules.OpenKeyReadOnly(ProductKeyPath() + L"\\" + RulesKeyName))
        rules.GetKeyNames(names);
    TRegistry reg(KEY_READ);
    reg.SetRootKey(rules.CurrentKey());
    const int64_t now = DateTimeToUnixLocal(Now());
    for (String& name : names) {
        // Relative to the Rules key, the root, since no rule's key is open here.
        if (!reg.OpenKeyReadOnly(name))
            continue;
        try {
            if (PDataNode node = AddRuleRow(reg, VST, std::move(name), AllowType, now))
                if (!AFocusKey.empty() && AFocusKey == Row(VST, node)->key)
                    focus = node;
        } catch (const Exception& E) {
            WriteLog(L"Zir err (en: try4) - [FillRuleGrid allowtype=" + IntToStr(AllowType) +
                         L"] [] [Message=" + E.Message + L"]",
                     GetErrorLogFile(), false, false);
        }
        reg.CloseKey();
    }
    ReindexNumColumn(VST);
    // Numbering leaves the rows in their unsorted order: the header's sort is needed only when one is chosen.
    if (VST->Header().SortColumn() != NoColumn || VST->Header().SortDirection() != sdAscending)
        SortByHeader(VST);
    if (focus) {
        VST->SetSelected(focus, true);
        VST->SetFocusedNode(focus);
        VST->ScrollIntoView(focus, true);
    }
    // The filter box still shows its text after a reload (an edit, an add, the prompt's answer): the rows
    // it hides stay hidden.
    if (TEdit* filter = VST == VST2   ? EdFilter2
                        : VST == VST1 ? EdFilter1
                                      : nullptr;
        filter && !filter->Text().empty())
        FilterGrid(VST, filter->Text());
    VST->EndUpdate();
    for (TRzBmpButton* b : {BtnEdit1, BtnDelete1, BtnEdit2, BtnDelete2})
        if (b->Visible())
            b->Invalidate();
    UpdateLabelsText();
}

// --- add, edit, delete --------------------------------------------------------------------------------

void TfrmSettings::AddRule(bool Trusted)
{
    TRuleDialogsLink* d = RuleDialogs;
    if (!d || !d->SetActiveDlg(Trusted ? dlgTrustedAdd : dlgBlockedAdd))
        return;
    if (d->ShowModal() != mrOk)
        return;
    bool written = false;
    const bool app = d->AddAppChosen();
    if (app) {
        const String path = d->AddPath();
        if (!path.empty())
            written = SetRegistryRules(path, true, ptApplication, L"", 0, path, L"",
                                       DateTimeToUnixLocal(Now()), Trusted);
    } else {
        const String ip = d->AddIp();
        int port = 0;
        if (!TryStrToInt(d->AddPort(), port))
            port = 0;
        written = SetRegistryRules(ip + L":" + IntToStr(port), true, ptAddress, ip, port, L"", L"",
                                   DateTimeToUnixLocal(Now()), Trusted);
    }
    // A rule of the same key may have moved from the other list.
    FillRuleGrid(Trusted ? VST2 : VST1, Trusted ? 1 : 2, L"");
    FillRuleGrid(Trusted ? VST1 : VST2, Trusted ? 2 : 1, L"");
    if (!written)
        WriteLog(String(L"Zir err - [Add ") + (Trusted ? L"Trusted" : L"Blocked") +
                     L" rules to table failed] [ptype=" + (app ? L"0" : L"1") + L"]",
                 GetErrorLogFile(), false, false);
}

void TfrmSettings::EditRule(bool Trusted)
{
    TDataStringTree* vst = Trusted ? VST2 : VST1;
    TRuleDialogsLink* d = RuleDialogs;
    const TRuleGridData* row = Row(vst, vst->FocusedNode());
    if (!d || !row)
        return;
    const String oldKey = row->key;
    int ptype = 0, port = 0;
    String ip, path, text;
    int64_t datetime = 0;
    bool enabled = false;
    if (!GetRegistryRules(oldKey, ptype, ip, port, path, text, datetime, enabled)) {
        // A rule removed since the list was read (the service removes rules too) cannot be edited: the
        // user is told so, and the row goes. One still stored but unreadable stays as it is.
        if (!RuleStored(oldKey)) {
            DropRuleRow(vst, Trusted, oldKey);
            if (d->SetActiveDlg(dlgRuleGone))
                d->ShowModal();
        }
        return;
    }
    if (ptype == 0) {
        if (!d->SetActiveDlg(Trusted ? dlgTrustedEditApp : dlgBlockedEditApp))
            return;
        TIconHolder icon{ShellIcon(row->itemText)};
        d->SetEditApp(ExtractFileName(path), path, icon.Icon);
    } else if (ptype == 1) {
        if (!d->SetActiveDlg(Trusted ? dlgTrustedEditIP : dlgBlockedEditIP))
            return;
        String p1, p2, p3, p4;
        SplitIPAddress(ip, p1, p2, p3, p4);
        d->SetEditIP(p1, p2, p3, p4, port >= 1 ? IntToStr(port) : String());
    } else if (ptype == 2 && !Trusted) {
        if (!d->SetActiveDlg(dlgBlockedEditReq))
            return;
        d->SetEditReq(text);
    } else {
        return;
    }
    if (d->ShowModal() != mrOk)
        return;
    String source;
    if (ptype == 0) {
        path = d->EditAppPath();
        source = path;
    } else if (ptype == 1) {
        ip = d->EditIp();
        if (!TryStrToInt(d->EditPort(), port))
            port = 0;
        source = ip + L":" + IntToStr(port);
    } else {
        text = d->EditReq();
        source = text;
    }
    // The new rule is written first: a failed write leaves the old rule where it was, so an edit never
    // loses a rule. The old key goes only once the new one is complete (and not when both are the same).
    const String newKey = GetRuleKey(source);
    if (newKey.empty() || !SetRegistryRules(newKey, false, ptype, ip, port, path, text, datetime, Trusted))
        return;
    if (newKey != oldKey && !DeleteRegistryRules(oldKey, false)) {
        // Two rules for one item would be worse than the old one unchanged: take the new one back.
        DeleteRegistryRules(newKey, false);
        WriteLog(L"Zir err - [Edit rule] the old rule could not be removed [key=" + oldKey + L"]",
                 GetErrorLogFile(), false, false);
        return;
    }
    FillRuleGrid(vst, Trusted ? 1 : 2, newKey);
    FillRuleGrid(Trusted ? VST1 : VST2, Trusted ? 2 : 1, L"");
}

void TfrmSettings::DeleteRule(bool Trusted)
{
    TDataStringTree* vst = Trusted ? VST2 : VST1;
    TRuleDialogsLink* d = RuleDialogs;
    const TRuleGridData* row = Row(vst, vst->FocusedNode());
    if (!d || !row)
        return;
    // The row may be reloaded while the dialog shows: what is deleted is named by its key, not its node.
    const String key = row->key;
    const int ptype = row->ptype;
    const String item = row->itemText;
    d->SetDlgDataType(ptype);
    if (!d->SetActiveDlg(Trusted ? dlgTrustedDelete : dlgBlockedDelete))
        return;
    {
        TIconHolder icon{ptype == 0 ? ShellIcon(item) : nullptr};
        // An application is named by its file; an address ("1.0.0.0:80") or a request text is named whole,
        // as the path rules would cut it at its last colon or backslash.
        d->SetDeleteItem(ptype == 0 ? ExtractFileName(item) : item, icon.Icon);
    }
    if (d->ShowModal() != mrOk)
        return;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(ProductKeyPath() + L"\\" + RulesKeyName, false))
            reg.DeleteKey(key);
    } catch (...) {
        // Whether the rule went is read back below.
    }
    // The list shows what is stored: a rule removed here, or by the service before the user confirmed,
    // leaves the list; one the removal could not take stays.
    if (!RuleStored(key))
        DropRuleRow(vst, Trusted, key);
}

void TfrmSettings::DropRuleRow(TDataStringTree* VST, bool Trusted, const String& Key)
{
    PDataNode node = VST->GetFirstChild(nullptr);
    while (node && Row(VST, node)->key != Key)
        node = VST->GetNextSibling(node);
    if (!node)
        return;
    const int ptype = Row(VST, node)->ptype;
    VST->DeleteNode(node);
    UdateRuleNumbers(Trusted ? 1 : 2, ptype, 1);
    UpdateLabelsText();
    VST->BeginUpdate();
    ReindexNumColumn(VST);
    SortByHeader(VST);
    VST->EndUpdate();
}
