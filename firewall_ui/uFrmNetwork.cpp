// The network activity page: its tree of applications and connections, the in-place refresh from the
// connection table, the order of its columns, the expand glyph the page draws itself and the header.

#include "firewall_ui/uFrmNetwork.h"

#include <unordered_map>

#include "firewall_ui/MainForm.h"
#include "firewall_ui/PageParts.h"
#include "service_link/uLang.h"

// Shows a two-level tree, applications at the top and their connections beneath, and keeps it in
// step with NetTable without rebuilding it. SetupTree hangs the text, sorting, painting and mouse
// handlers on the tree, and they read the TNetGridData that FillNetworkGrid constructs in the
// nodes. A refresh marks the rows still present in NetTable, adds new ones, deletes the unmarked
// ones and then sorts again by the header's column. CompareRows serves both the column sorts and
// the insertion order, which rests on each row's order number. Pictures must be loaded in
// CreateWnd before the first paint, as the paint handlers use them unchecked.
TfrmNetwork* frmNetwork = nullptr;

namespace {

// Compares instead of subtracting, so two values far apart cannot overflow and turn the sign
// round.
int Sign(int A, int B)
{
    return A < B ? -1 : A > B ? 1 : 0;
}

} // namespace

// Joins protocol and direction: sokProtocol 6 with conType 2 gives "TCP (listen)". An unlisted
// protocol gives an empty text whatever the conType, while an unlisted conType leaves the bare
// protocol name. 1 and 58 are the ICMP numbers of IPv4 and IPv6 and share one text.
String ProtocolText(const TMyConInfo& Con)
{
    String text;
    switch (Con.sokProtocol) {
    case 1:
    case 58:
        text = L"ICMP";
        break;
    case 2:
        text = L"IGMP";
        break;
    case 6:
        text = L"TCP";
        break;
    case 17:
        text = L"UDP";
        break;
    case 255:
        text = L"RAW";
        break;
    default:
        return String();
    }
    switch (Con.conType) {
    case 0:
        return text + L" OUT";
    case 1:
        return text + L" IN";
    case 2:
        return text + L" (listen)";
    default:
        return text;
    }
}

// Splits dotted text into numbers for CompareRows. The outputs are zeroed first, so missing or
// unreadable parts count as 0: "10.0.5" gives 10, 0, 5, 0, and an empty text gives four zeros.
// Values are not limited to 255 here.
void OctetsOf(const String& IpText, int& O1, int& O2, int& O3, int& O4)
{
    int* out[] = {&O1, &O2, &O3, &O4};
    for (int* o : out)
        *o = 0;
    if (IpText.empty())
        return;
    size_t start = 0;
    // start may equal the length after a trailing dot, where substr still returns an empty part;
    // beyond the length it would throw.
    for (int i = 0; i < 4 && start <= IpText.size(); ++i) {
        const size_t dot = IpText.find(L'.', start);
        const String part = IpText.substr(start, dot == String::npos ? String::npos : dot - start);
        int v = 0;
        *out[i] = TryStrToInt(part, v) ? v : 0;
        if (dot == String::npos)
            break;
        start = dot + 1;
    }
}

// Creates the controls from the outside in, since each needs its parent first. The form's own
// FormCreate and FormShow run through the events set at the end, once the whole page exists.
TfrmNetwork::TfrmNetwork(TComponent* AOwner) : TForm(AOwner)
{
    SetName(L"frmNetwork");
    SetBorderStyle(bsNone);
    SetColor(clWhite);
    Font()->SetName(L"Tahoma");
    Font()->SetHeight(-11);
    SetClientSize(727, 490);
    PanelNetwork = new TPanel(this);
    PanelNetwork->SetName(L"PanelNetwork");
    PanelNetwork->SetParent(this);
    PanelNetwork->SetBevelOuter(bvNone);
    PanelNetwork->SetCaption(L"");
    PanelNetwork->SetColor(clWhite);
    PanelNetwork->SetBounds(0, 0, 727, 490);
    ImgTop = NewPageImage(this, PanelNetwork, L"tabtop_set", 0, 0, 727, 82);
    LbNetCap = new TLabel(this);
    LbNetCap->SetParent(PanelNetwork);
    LbNetCap->SetTransparent(true);
    LbNetCap->SetParentFont(false);
    LbNetCap->Font()->SetColor(clWhite);
    LbNetCap->Font()->SetStyle(fsBold);
    LbNetCap->Font()->SetHeight(-25);
    LbNetCap->SetBounds(20, 24, 300, 30);
    ImgBody = NewPageImage(this, PanelNetwork, L"bodybevel_set", 0, 82, 727, 408);
    PanelGrid = new TPanel(this);
    PanelGrid->SetName(L"PanelGrid");
    PanelGrid->SetParent(PanelNetwork);
    PanelGrid->SetBevelOuter(bvNone);
    PanelGrid->SetCaption(L"");
    PanelGrid->SetColor(clWhite);
    PanelGrid->SetBounds(20, 102, 687, 367);
    Image8 = NewPageImage(this, PanelGrid, L"gridbevelnet", 0, 0, 687, 367);
    VST3 = new TDataStringTree(this);
    VST3->SetName(L"VST3");
    VST3->SetParent(PanelGrid);
    // One pixel in on each side of the 687 by 367 panel, so the frame picture beneath stays
    // visible round the list.
    VST3->SetBounds(1, 1, 685, 365);
    SetupTree();
    TimerCon = new TTimer(this);
    TimerCon->SetInterval(5000);
    TimerCon->SetOnTimer([this](TObject* Sender) { TimerConTimer(Sender); });
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
}

// The global is cleared only when it points at this page, so destroying another instance leaves it
// alone. The components go here in the body because their handlers use members such as FHeader and
// FRow, which the language destroys only after the body ends.
TfrmNetwork::~TfrmNetwork()
{
    if (frmNetwork == this)
        frmNetwork = nullptr;
    DestroyComponents();
}

void TfrmNetwork::SetupTree()
{
    VST3->SetDefaultNodeHeight(29);
    TVTHeader& h = VST3->Header();
    h.SetHeight(38);
    h.SetStyle(hsFlatButtons);
    h.SetOptions(hoColumnResize | hoHotTrack | hoOwnerDraw | hoShowSortGlyphs | hoVisible);
    h.FontStyle = fsBold;
    h.FontColor = TColumnColor(RGB(96, 96, 96));
    VST3->SetParentFont(false);
    VST3->Font()->SetName(L"Tahoma");
    VST3->Font()->SetHeight(-11);
    VST3->Font()->SetColor(TColor(RGB(73, 73, 73)));
    // Focused and unfocused selection share one colour, so the selected row looks the same when
    // the list loses the focus.
    for (auto index :
         {TVTColors::FocusedSelectionColorIndex, TVTColors::UnfocusedSelectionColorIndex,
          TVTColors::FocusedSelectionBorderColorIndex, TVTColors::UnfocusedSelectionBorderColorIndex})
        VST3->Colors().Set(index, TColor(0xDBDBDB));
    VST3->TreeOptions().SetSelectionOptions(toFullRowSelect | toExtendedFocus);
    // The tree's own lines and buttons are switched off because column 0 shows the expand glyph,
    // painted in OnAfterCellPaint.
    VST3->TreeOptions().SetPaintOptions((VST3->TreeOptions().PaintOptions() | toHideFocusRect | toHotTrack) &
                                        ~(toShowTreeLines | toShowButtons | toShowRoot));
    // A press on column 0 toggles an application row (VST3MouseDown); were the tree to toggle on a double
    // click as well, a second quick press would undo its own toggle and the row would not move. Nothing is
    // dropped on the list: no drop target (its registration starts a thread of about 1 MiB under Wine).
    VST3->TreeOptions().SetMiscOptions(VST3->TreeOptions().MiscOptions() &
                                       ~(toToggleOnDblClick | toAcceptOLEDrop));
    VST3->SetTabStop(false);
    // No border: the frame picture round the list is its border, and the columns fill the list's width.
    VST3->SetBorderStyle(bsNone);
    // Columns in order: glyph, time, name, address, port, folder. CellText, CompareRows and
    // ChangeLanguage rely on these positions, so a moved column must be changed there too.
    const int widths[] = {24, 80, 150, 113, 70, 246};
    for (int w : widths) {
        TDataTreeColumn* col = h.Columns().Add();
        col->SetWidth(w);
        col->SetMargin(10);
    }
    h.Columns()[0].SetAlignment(taCenter);
    h.SetMainColumn(1);
    // The columns fill the list exactly; once expanded rows bring the vertical scroll bar, the folder column
    // gives up its room instead of a horizontal scroll bar appearing for the last few pixels.
    h.SetAutoSizeIndex(5);
    h.SetOptions(h.Options() | hoAutoResize);

    // The tree reserves raw bytes per node. FillNetworkGrid constructs the TNetGridData in them
    // and OnFreeNode destroys it, which releases its strings; a node added without that
    // construction would break this pairing.
    VST3->OnGetNodeDataSize = [](TBaseDataTree*, int& Size) { Size = int(sizeof(TNetGridData)); };
    VST3->OnFreeNode = [](TBaseDataTree* T, PDataNode Node) { DestroyNodeData<TNetGridData>(*T, Node); };
    VST3->OnGetText = [this](TBaseDataTree*, PDataNode Node, TColumnIndex Column, TVSTTextType,
                             String& Text) { Text = CellText(Node, Column); };
    // Sets colour and style for every cell, so the text of a selected row keeps the list's normal
    // look.
    VST3->OnPaintText = [](TBaseDataTree* T, TCanvas* C, PDataNode, TColumnIndex, TVSTTextType) {
        C->Font()->SetColor(T->Font()->Color());
        C->Font()->SetStyle(0);
    };
    VST3->OnCompareNodes = [this](TBaseDataTree*, PDataNode A, PDataNode B, TColumnIndex Column,
                                  int& Result) { Result = CompareRows(A, B, Column); };
    // The parts named here are the ones the tree leaves to OnAdvancedHeaderDraw.
    VST3->OnHeaderDrawQueryElements = [](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements& Elements) {
        Elements = hpeBackground | hpeSortGlyph | hpeText;
    };
    VST3->OnAdvancedHeaderDraw = [this](TVTHeader*, THeaderPaintInfo& PI, THeaderPaintElements Elements) {
        DrawListHeader(FHeader, PI, Elements, NoColumn, 1);
    };
    VST3->OnBeforeCellPaint = [this](TBaseDataTree*, TCanvas* C, PDataNode, TColumnIndex,
                                     TVTCellPaintMode Mode, TRect CellRect, TRect&) {
        if (Mode != cpmPaint)
            return;
        // The edge picture is copied to a 2 by 1 bitmap and stretched down the cell, so it fits
        // whatever height the row has.
        TBitmap edge;
        edge.SetPixelFormat(pf32bit);
        edge.SetSize(2, 1);
        edge.Canvas()->Draw(0, 0, FRowEdge.get());
        C->StretchDraw(TRect(CellRect.left, CellRect.top, CellRect.left + 2, CellRect.bottom), &edge);
    };
    VST3->OnAfterCellPaint = [this](TBaseDataTree*, TCanvas* C, PDataNode Node, TColumnIndex Column,
                                    TRect CellRect) {
        // A white line along the top of the cell separates the rows. The glyph below is drawn one
        // pixel lower to leave it visible.
        C->Pen()->SetColor(clWhite);
        C->MoveTo(CellRect.left, CellRect.top);
        C->LineTo(CellRect.right, CellRect.top);
        if (Column != 0)
            return;
        const TNetGridData* r = Row(Node);
        if (r && r->level == 0) {
            // The hot state is not stored but worked out at each paint from the cursor's position,
            // converted to the tree's coordinates and tested against this row's column 0 cell.
            POINT p;
            GetCursorPos(&p);
            p = VST3->ScreenToClient(TPoint(p.x, p.y));
            const TRect row = VST3->GetDisplayRect(Node, 0, false);
            const bool hot = row.Contains(TPoint(p.x, p.y));
            C->Draw(CellRect.left, CellRect.top + 1, RowPicture(VST3->GetNodeExpanded(Node), hot));
        } else {
            C->Brush()->SetColor(TColor(0xD7D7D7));
            C->FillRect(CellRect);
        }
        // Drawn after the picture or grey fill, which would otherwise cover this line at the right
        // edge.
        C->MoveTo(CellRect.right - 1, CellRect.top);
        C->LineTo(CellRect.right - 1, CellRect.bottom);
    };
    VST3->OnHeaderClick = [this](TVTHeader*, TColumnIndex Column, TMouseButton Button, TShiftState, int,
                                 int) { VST3HeaderClick(Column, Button); };
    VST3->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
        VST3MouseDown(Button, X, Y);
    };
    // Carries the focused row's white top line on from the end of column 5 to the tree's right
    // edge, a strip the cell painting does not reach.
    VST3->OnAfterPaint = [this](TBaseDataTree*, TCanvas* C) {
        PDataNode node = VST3->FocusedNode();
        if (!node)
            return;
        const TRect row = VST3->GetDisplayRect(node, NoColumn, false);
        int left = 0, right = 0;
        VST3->Header().Columns().GetColumnBounds(5, left, right);
        C->Pen()->SetColor(clWhite);
        C->MoveTo(right, row.top);
        C->LineTo(VST3->Width() + 1, row.top);
    };
}

void TfrmNetwork::CreateWnd()
{
    TForm::CreateWnd();
    // The header's and rows' pictures are decoded with the page's window, before its tree can paint: the
    // page is made at the program's start but first shown when the user opens the main window.
    FHeader.Load();
    // A window can be created more than once in a form's life; FRow stands for all five pictures,
    // so they are decoded just once.
    if (!FRow) {
        FRowEdge = PngResource(L"imgrowedge");
        FRow = PngResource(L"imgrow");
        FRow_k = PngResource(L"imgrow_k");
        FRow_fk = PngResource(L"imgrow_fk");
        FRow_k_fk = PngResource(L"imgrow_k_fk");
    }
}

// Publishes the page through the global and prepares the controls made by the constructor. Only
// the page caption is set here; the column headings get their texts in ChangeLanguage.
void TfrmNetwork::FormCreate(TObject*)
{
    frmNetwork = this;
    DoubleBuffered = true;
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* p = dynamic_cast<TPanel*>(Components(i))) {
            p->DoubleBuffered = true;
            p->ParentBackground = false;
        } else if (auto* lb = dynamic_cast<TLabel*>(Components(i))) {
            lb->Tag = 98;
        }
    }
    LbNetCap->SetCaption(LangStr(LangNetworkTexts, 0));
}

// Fills the list on showing, so it reflects NetTable as soon as the page opens.
void TfrmNetwork::FormShow(TObject*)
{
    if (MainFrm)
        MainFrm->SkinPageControls(this);
    FillNetworkGrid();
}

// An index outside the languages is ignored, which keeps the table lookups below in bounds.
void TfrmNetwork::ChangeLanguage(int Idx)
{
    if (Idx < 0 || Idx >= LangCount)
        return;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TRzBmpButton*>(Components(i)))
            b->SetAutoSize(false);
    LbNetCap->SetCaption(LangNetworkTexts[size_t(Idx)]);
    // The table is flat, with LangCount entries per text: text 0 is the caption and 1 to 5 are the
    // columns. Were LangCount 3, column 2 in language 1 would be entry 2 * 3 + 1 = 7.
    for (int c = 1; c <= 5; ++c)
        VST3->Header().Columns()[c].SetText(LangNetworkTexts[size_t(c) * LangCount + size_t(Idx)]);
    VST3->Invalidate();
}

TPngImage* TfrmNetwork::RowPicture(bool Expanded, bool Hot) const
{
    return Expanded ? (Hot ? FRow_k_fk.get() : FRow_fk.get()) : (Hot ? FRow_k.get() : FRow.get());
}

// Gives null for a null node. The refresh and CompareRows use the result unchecked, so they must
// be given nodes whose data is constructed.
TNetGridData* TfrmNetwork::Row(PDataNode Node) const
{
    return Node ? VST3->GetNodeData<TNetGridData>(Node) : nullptr;
}

// Column 0 falls to the default and stays empty, as its glyph is painted. Application rows show no
// port, since a port belongs to a connection.
String TfrmNetwork::CellText(PDataNode Node, TColumnIndex Column)
{
    const TNetGridData* r = Row(Node);
    if (!r)
        return String();
    switch (Column) {
    case 1:
        return r->timeText;
    case 2:
        return r->name;
    case 3:
        return r->ipText;
    case 4:
        return r->level != 0 ? IntToStr(r->port) : String();
    case 5:
        return r->folder;
    default:
        return String();
    }
}

// Column -1 means unsorted and follows the order numbers. Columns 1, 2 and 5 compare the shown
// text; the fixed-width hh:nn:ss makes that the order of the time of day.
int TfrmNetwork::CompareRows(PDataNode Node1, PDataNode Node2, TColumnIndex Column)
{
    const TNetGridData* a = Row(Node1);
    const TNetGridData* b = Row(Node2);
    switch (Column) {
    case -1:
        return a->order > b->order ? 1 : -1;
    case 3: {
        // Application rows have no address, so they tie here.
        if (a->level == 0 || b->level == 0)
            return 0;
        const int oa[] = {a->octet1, a->octet2, a->octet3, a->octet4};
        const int ob[] = {b->octet1, b->octet2, b->octet3, b->octet4};
        for (int i = 0; i < 4; ++i)
            if (oa[i] != ob[i])
                return oa[i] > ob[i] ? 1 : -1;
        return 0;
    }
    case 4:
        return Sign(a->port, b->port);
    case 1:
    case 2:
    case 5:
        return AnsiCompareStr(CellText(Node1, Column), CellText(Node2, Column));
    default:
        return 0;
    }
}

namespace {

// The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" give different keys.
String AppKey(const String& Name, const String& Folder)
{
    return Name + L'\n' + Folder;
}

String ConKey(uint32_t Socket, const String& Ip)
{
    return std::to_wstring(Socket) + L'\n' + Ip;
}

} // namespace

// Existing nodes are updated rather than replaced, so application rows stay expanded or collapsed
// as the user left them. The update bracket holds back repainting until the final sort is done.
void TfrmNetwork::FillNetworkGrid()
{
    VST3->BeginUpdate();
    try {
        // Back to insertion order before the renumbering; otherwise the rows would be numbered in
        // the order of the sorted column, and the insertion order would be lost.
        VST3->SortTree(-1, sdAscending, false);
        int n = 0;
        for (PDataNode node = VST3->GetFirst(); node; node = VST3->GetNext(node)) {
            TNetGridData* r = Row(node);
            r->seen = false;
            r->order = ++n;
        }
        // Rows are found through indexes built once per refresh, so a refresh grows with the number of
        // connections rather than with its square; the first row of a name (or socket) wins, as a search
        // from the top would find it.
        std::unordered_map<String, PDataNode> apps;
        for (PDataNode node = VST3->GetFirstChild(nullptr); node; node = VST3->GetNextSibling(node)) {
            const TNetGridData* r = Row(node);
            apps.emplace(AppKey(r->name, r->folder), node);
        }
        std::unordered_map<PDataNode, std::unordered_map<String, PDataNode>> children;
        for (const TNetTableInfo& app : NetTable) {
            // An application without connections is passed over, so a row it had stays unseen and
            // is deleted below.
            if (app.cons.empty())
                continue;
            // The lookup inserts a null node for an unknown key, and the reference writes the new
            // node straight into the index. A second entry with the same name and folder then
            // finds this row.
            PDataNode& appNode = apps[AppKey(app.procname, app.folder)];
            if (!appNode) {
                appNode = VST3->AddChild(nullptr);
                TNetGridData* r = ConstructNodeData<TNetGridData>(*VST3, appNode);
                r->level = 0;
                ++FSortIdx;
                // A new application goes after every row numbered so far, so the unsorted order (the order
                // of insertion) keeps it last instead of mixing it into the older rows.
                r->order = ++n;
                // An application's time is when its row was added and is not touched by later
                // refreshes; a connection's time is taken from con.dtunix each time.
                r->time = Clock();
                r->timeText = FormatDateTime(L"hh:nn:ss", r->time);
                r->name = app.procname;
                r->folder = app.folder;
            }
            TNetGridData* ar = Row(appNode);
            ar->seen = true;
            ar->wasSelected = (appNode->States & vsSelected) != 0;
            // The index of an application's connections is built at its first entry in this
            // refresh and reused by a later entry for the same row.
            auto [known, fresh] = children.try_emplace(appNode);
            std::unordered_map<String, PDataNode>& cons = known->second;
            if (fresh)
                for (PDataNode c = VST3->GetFirstChild(appNode); c; c = VST3->GetNextSibling(c))
                    cons.emplace(ConKey(Row(c)->con.socket, Row(c)->con.ip), c);
            for (const TMyConInfo& con : app.cons) {
                PDataNode& conNode = cons[ConKey(con.socket, con.ip)];
                if (!conNode) {
                    conNode = VST3->AddChild(appNode);
                    TNetGridData* r = ConstructNodeData<TNetGridData>(*VST3, conNode);
                    r->level = 1;
                    // Rows added to an unsorted list go after every row numbered so far.
                    r->order = ++n;
                }
                TNetGridData* r = Row(conNode);
                r->con = con;
                r->time = UnixLocalToDateTime(con.dtunix);
                r->timeText = FormatDateTime(L"hh:nn:ss", r->time);
                r->folder.clear();
                r->ipText = con.conType == 2 ? String() : con.ip;
                r->port = con.port;
                OctetsOf(r->ipText, r->octet1, r->octet2, r->octet3, r->octet4);
                r->seen = true;
                r->name = ProtocolText(con);
                r->wasSelected = (conNode->States & vsSelected) != 0;
            }
        }
        // Walks backwards and fetches the neighbour before deleting. Children are thus visited
        // before their application; going forwards, the next node after an application would be
        // its first child, which is freed along with it.
        for (PDataNode node = VST3->GetLast(); node;) {
            PDataNode prev = VST3->GetPrevious(node);
            TNetGridData* r = Row(node);
            if (!r->seen) {
                VST3->DeleteNode(node);
            } else if (r->wasSelected) {
                VST3->SetSelected(node, true);
                VST3->SetFocusedNode(node);
            }
            node = prev;
        }
    } catch (...) {
        // A broken row must not keep the tree in its update bracket: sort and end it below.
    }
    // With no sort column chosen, SortColumn is -1 and the rows return to their insertion order.
    VST3->SortTree(VST3->Header().SortColumn(), VST3->Header().SortDirection(), false);
    VST3->EndUpdate();
}

// The glyph column and clicks outside the columns do not sort. CycleHeaderSort changes the header
// first, and the sort reads the new column and direction back from it.
void TfrmNetwork::VST3HeaderClick(TColumnIndex Column, TMouseButton Button)
{
    if (Button != mbLeft || Column <= 0)
        return;
    TVTHeader& h = VST3->Header();
    CycleHeaderSort(h, Column);
    VST3->SortTree(h.SortColumn(), h.SortDirection(), false);
    VST3->Invalidate();
}

// A press on the glyph column selects the row and toggles it; presses on other columns do nothing
// here.
void TfrmNetwork::VST3MouseDown(TMouseButton Button, int X, int Y)
{
    if (Button != mbLeft)
        return;
    THitInfo hit;
    VST3->GetHitTestInfoAt(X, Y, true, hit);
    if (PDataNode node = hit.HitNode; node && hit.HitColumn == 0) {
        PDataNode old = VST3->FocusedNode();
        // The previously focused row is deselected by hand, because the selection is set directly
        // here and two rows could otherwise stay marked.
        if (old && old != node)
            VST3->SetSelected(old, false);
        VST3->SetFocusedNode(node);
        VST3->SetSelected(node, true);
        // Connection rows have no children, so a press on one just selects it.
        if (VST3->GetNodeHasChildren(node) || node->ChildCount > 0)
            VST3->SetNodeExpanded(node, !VST3->GetNodeExpanded(node));
    }
}
