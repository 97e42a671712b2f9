// The settings page itself: its panels and pictures, the panel switch, the rule counts and last-update
// line, the manual update check and the language switch that re-captions every window.

#include "firewall_ui/uFrmSettings.h"

#include "firewall_ui/MainForm.h"
#include "firewall_ui/PageParts.h"
#include "firewall_ui/SkinButtons.h"
#include "firewall_ui/uFrmNetwork.h"
#include "framework/DateTime.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "service_link/uThreadUpdate.h"

#include <algorithm>

TfrmSettings* frmSettings = nullptr;

namespace {

const TColor ToolTitleColor = TColor(RGB(81, 87, 121));
const TColor RowButtonBack = TColor(RGB(0xD3, 0xEB, 0xFD));

// The settings' own panels are double-buffered: their pictures and labels repaint without flicker.
TPanel* NewPanel(TComponent* Owner, TWinControl* Parent, const String& Name, int L, int T, int W, int H)
{
    TPanel* p = NewPagePanel(Owner, Parent, Name, L, T, W, H);
    p->DoubleBuffered = true;
    return p;
}

String SettingsText(int Idx, int N)
{
    return LangSettingsTexts[size_t(N) * LangCount + size_t(Idx)];
}

} // namespace

TfrmSettings::TfrmSettings(TComponent* AOwner) : TForm(AOwner)
{
    Build();
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
}

TfrmSettings::~TfrmSettings()
{
    if (frmSettings == this)
        frmSettings = nullptr;
    // The lists free their rows while they go; the rows' strings belong to the page's records.
    DestroyComponents();
}

void TfrmSettings::Build()
{
    SetName(L"frmSettings");
    SetBorderStyle(bsNone);
    SetColor(clWhite);
    Font()->SetName(L"Tahoma");
    Font()->SetHeight(-11);
    SetClientSize(727, 490);

    // --- overview ---
    PanelMain = NewPanel(this, this, L"PanelMain", 0, 0, 727, 490);
    PanelMainTop = NewPanel(this, PanelMain, L"PanelMainTop", 0, 0, 727, 82);
    ImgMainTop = NewPageImage(this, PanelMainTop, L"tabtop_set", 0, 0, 727, 82);
    LbMain1 = NewPageLabel(this, PanelMainTop, L"LbMain1", 20, 26);
    LbMain1->Font()->SetColor(clWhite);
    LbMain1->Font()->SetStyle(fsBold);
    LbMain1->Font()->SetHeight(-24);
    PanelMainBody = NewPanel(this, PanelMain, L"PanelMainBody", 0, 82, 727, 408);
    ImgMainBody = NewPageImage(this, PanelMainBody, L"bodybevel_set", 0, 0, 727, 408);

    struct TBox {
        TPanel** Panel;
        const wchar_t* Name;
        TImage** Img;
        TLabel** Title;
        const wchar_t* TitleName;
        TLabel** Line;
        const wchar_t* LineName;
    };
    TBox boxes[] = {
        {&PanelToolTrusted, L"PanelToolTrusted", &ImgPanel1, &Label5, L"Label5", &LbMain4, L"LbMain4"},
        {&PanelToolBlocked, L"PanelToolBlocked", &ImgPanel2, &LbMain2, L"LbMain2", &LbMain3, L"LbMain3"},
        {&PanelToolUpdate, L"PanelToolUpdate", &ImgPanel3, &Label1, L"Label1", &LbMain5, L"LbMain5"},
        {&PanelToolLang, L"PanelToolLang", &ImgPanel4, &Label3, L"Label3", &LbMain6, L"LbMain6"}};
    for (int i = 0; i < 4; ++i) {
        TBox& b = boxes[i];
        *b.Panel = NewPanel(this, PanelMainBody, b.Name, 20, 14 + i * 97, 687, 73);
        *b.Img = NewPageImage(this, *b.Panel, L"panelbevel_set", 0, 0, 687, 73);
        NewPageImage(this, *b.Panel, i == 1 ? L"blockedminiicon" : L"trustedminiicon", 14, 14, 23, 23);
        *b.Title = NewPageLabel(this, *b.Panel, b.TitleName, 46, 16);
        (*b.Title)->Font()->SetStyle(fsBold);
        (*b.Title)->Font()->SetHeight(-13);
        (*b.Title)->Font()->SetColor(ToolTitleColor);
        (*b.Title)->SetTransparent(false);
        (*b.Title)->SetColor(clWhite);
        *b.Line = NewPageLabel(this, *b.Panel, b.LineName, 46, 42);
        (*b.Line)->Font()->SetColor(TColor(RGB(128, 128, 128)));
    }
    BtnViewList1 = NewPageButton(this, PanelToolTrusted, L"BtnViewList1", 0, 24, 81, 25);
    BtnAddEntry1 = NewPageButton(this, PanelToolTrusted, L"BtnAddEntry1", 0, 24, 93, 25);
    btnViewList2 = NewPageButton(this, PanelToolBlocked, L"btnViewList2", 0, 24, 81, 25);
    BtnAddEntry2 = NewPageButton(this, PanelToolBlocked, L"BtnAddEntry2", 0, 24, 93, 25);
    BtnUpdates = NewPageButton(this, PanelToolUpdate, L"BtnUpdates", 0, 24, 140, 25);
    CBLang = new TRzComboBox(this);
    CBLang->SetName(L"CBLang");
    CBLang->SetParent(PanelToolLang);
    CBLang->SetStyle(csDropDownList);
    CBLang->SetBounds(167, 38, 140, 22);
    CBLang->OnChange = [this](TObject* Sender) { CBLangChange(Sender); };
    BtnViewList1->OnClick = [this](TObject* S) { BtnViewList1Click(S); };
    btnViewList2->OnClick = [this](TObject* S) { btnViewList2Click(S); };
    BtnAddEntry1->OnClick = [this](TObject* S) { BtnAdd2Click(S); };
    BtnAddEntry2->OnClick = [this](TObject* S) { BtnAdd1Click(S); };
    BtnUpdates->OnClick = [this](TObject* S) { BtnUpdatesClick(S); };

    // Filled with the page's window, like the buttons' pictures.
    ImageList1 = new TImageList(this, 24, 24);

    PanelTrusted = BuildListPanel(true);
    PanelBlocked = BuildListPanel(false);
    PanelTrusted->SetVisible(false);
    PanelBlocked->SetVisible(false);
}

void TfrmSettings::FormCreate(TObject*)
{
    frmSettings = this;
    ActiveTool = stNone;
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* p = dynamic_cast<TPanel*>(Components(i))) {
            p->DoubleBuffered = true;
            p->ParentBackground = false;
        } else if (auto* b = dynamic_cast<TRzBmpButton*>(Components(i))) {
            b->SetButtonSize(bszSmartScale);
        } else if (auto* lb = dynamic_cast<TLabel*>(Components(i))) {
            lb->Tag = 98;
            // Titles such as "Trusted Applications & IPs" show their ampersand.
            lb->SetShowAccelChar(false);
        }
    }
    try {
        CBLang->Items()->Clear();
        for (const wchar_t* name : LangNames)
            CBLang->Items()->Add(name);
        CBLang->SetItemIndex(LangIndex);
    } catch (...) {
        // The box stays as far as it got; the language stays what it was.
    }
    FitLanguageBox();
    for (TRzBmpButton* b : {BtnAdd1, BtnAdd2}) {
        b->SetParentFont(false);
        b->Font()->SetColor(clWhite);
        b->SetGraveText(true);
        b->SetGraveTextColor(TColor(RGB(53, 142, 188)));
    }
    BlockedAppCount = BlockedIPCount = BlockedReqCount = 0;
    TrustedAppCount = TrustedIPCount = TrustedReqCount = 0;
    ::UpdateLabelsText = [this] { UpdateLabelsText(); };
    FillRuleGrid(VST1, 2, L"");
    FillRuleGrid(VST2, 1, L"");
}

// The box writes its line 4 pixels below its top and clips it 3 above its bottom: its font grows with the
// screen's resolution, so the box grows with it (at 22 pixels, 120 dpi cut the tails of its letters and 144
// dpi their lower half).
void TfrmSettings::FitLanguageBox()
{
    HDC dc = MeasuringDC();
    HGDIOBJ old = SelectObject(dc, CBLang->Font()->Handle());
    TEXTMETRICW tm{};
    const bool measured = GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    if (measured)
        CBLang->SetHeight(std::max<int>(22, tm.tmHeight + 8));
}

void TfrmSettings::CreateWnd()
{
    TForm::CreateWnd();
    // The pictures of the buttons, the language box and the lists' headers and rows are drawn with the page's
    // window, before anything of it paints: the program's start does not wait for a page no one has opened yet.
    if (FPicturesDrawn)
        return;
    FPicturesDrawn = true;
    FHeader.Load();
    TRzButtonBitmaps* box = CBLang->Bitmaps();
    // Each picture drawn over the box's white, so its translucent edges blend as they would on screen.
    auto picture = [](const wchar_t* Name) {
        TPngImage png;
        LoadPngResource(png, Name);
        auto bmp = std::make_unique<TBitmap>(png.Width(), png.Height(), pf24bit);
        bmp->Canvas()->Brush()->SetColor(clWhite);
        bmp->Canvas()->FillRect(TRect(0, 0, png.Width(), png.Height()));
        bmp->Canvas()->Draw(0, 0, &png);
        return bmp;
    };
    // The box keeps each picture itself instead of a copy.
    box->Share(TButtonBitmapSlot::Up, picture(L"cb_btn"));
    box->Share(TButtonBitmapSlot::Hot, picture(L"cb_btn_k"));
    box->Share(TButtonBitmapSlot::Down, picture(L"cb_btn_n"));
    box->Share(TButtonBitmapSlot::GlyphUp, picture(L"cb_arrow"));
    box->Share(TButtonBitmapSlot::GlyphHot, picture(L"cb_arrow_k"));
    box->Share(TButtonBitmapSlot::GlyphDown, picture(L"cb_arrow_n"));
    box->Share(TButtonBitmapSlot::BevelUp, picture(L"cb_bevel"));
    for (const wchar_t* name : {L"listicon_app", L"listicon_ip", L"listicon_req"}) {
        TPngImage png;
        LoadPngResource(png, name);
        TBitmap bmp;
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSize(24, 24);
        bmp.Canvas()->Brush()->SetColor(clFuchsia);
        bmp.Canvas()->FillRect(TRect(0, 0, 24, 24));
        bmp.Canvas()->Draw(0, 0, &png);
        ImageList1->AddMasked(&bmp, clFuchsia);
    }
    for (TRzBmpButton* b : {BtnViewList1, BtnAddEntry1, btnViewList2, BtnAddEntry2, BtnUpdates})
        SkinBmpButton(b, L"btnwhite3", clWhite);
    for (TRzBmpButton* b : {BtnEdit1, BtnDelete1, BtnEdit2, BtnDelete2})
        SkinBmpButton(b, L"btnwhite3", RowButtonBack);
    for (TRzBmpButton* b : {BtnAdd1, BtnAdd2})
        SkinBmpButton(b, L"btnblue1", clWhite);
}

void TfrmSettings::FormShow(TObject*)
{
    // The windows of both lists exist from the first show on, so the skin takes them at once.
    VST1->HandleNeeded();
    VST2->HandleNeeded();
    if (MainFrm)
        MainFrm->SkinPageControls(this);
}

void TfrmSettings::SetActiveTool(TSettingsTools AActiveTool)
{
    if (AActiveTool == ActiveTool)
        return;
    InitTabs();
    TPanel* panels[] = {PanelMain, PanelTrusted, PanelBlocked};
    TPanel* shown = AActiveTool == stMain      ? PanelMain
                    : AActiveTool == stTrusted ? PanelTrusted
                                               : PanelBlocked;
    if (AActiveTool != stNone) {
        if (shown->Parent() != this)
            shown->SetParent(this);
        shown->SetBounds(0, 0, shown->Width(), shown->Height());
        shown->Show();
        for (TPanel* p : panels)
            if (p != shown)
                p->Hide();
        try {
            if (AActiveTool == stTrusted && EdFilter2->CanFocus())
                EdFilter2->SetFocus();
            else if (AActiveTool == stBlocked && EdFilter1->CanFocus())
                EdFilter1->SetFocus();
        } catch (...) {
            // A filter edit that cannot take the focus yet keeps the page usable.
        }
    }
    UpdateSkinControls();
    ActiveTool = AActiveTool;
}

void TfrmSettings::InitTabs()
{
    StFilter2->SetVisible(EdFilter2->Text().empty());
    StFilter1->SetVisible(EdFilter1->Text().empty());
    try {
        if (ActiveTool == stTrusted && EdFilter2->HandleAllocated() && IsWindowVisible(EdFilter2->Handle()))
            EdFilter2->SetFocus();
        else if (ActiveTool == stBlocked && EdFilter1->HandleAllocated() &&
                 IsWindowVisible(EdFilter1->Handle()))
            EdFilter1->SetFocus();
    } catch (...) {
        // Focus is a convenience here.
    }
}

void TfrmSettings::UpdateSkinControls()
{
    // Skinned forms refresh themselves from the skin manager; without an active skin there is nothing to
    // ask them.
}

void TfrmSettings::UpdateLabelsText()
{
    const int idx = LangIndex;
    LbMain4->SetCaption(StringReplace(
        StringReplace(SettingsText(idx, 2), L"%1", CountText(TrustedAppCount, CountApplications, idx), {}),
        L"%2", CountText(TrustedIPCount, CountIps, idx), {}));
    LbMain3->SetCaption(
        StringReplace(StringReplace(StringReplace(SettingsText(idx, 4), L"%1",
                                                  CountText(BlockedAppCount, CountApplications, idx), {}),
                                    L"%2", CountText(BlockedIPCount, CountIps, idx), {}),
                      L"%3", CountText(BlockedReqCount, CountRequests, idx), {}));
    const TDateTime t = MyUpdater ? TDateTime(MyUpdater->LastUpdateTime) : Now();
    int year, month, day, hour, minute, sec, msec;
    DecodeDateTime(t, year, month, day, hour, minute, sec, msec);
    String line = SettingsText(idx, 6);
    line = StringReplace(line, L"%1", IntToStr(day), {});
    line = StringReplace(line, L"%2", MonthNames[size_t((month - 1) * LangCount + idx)], {});
    line = StringReplace(line, L"%3", IntToStr(year), {});
    line =
        StringReplace(line, L"%4", IntToStr(hour) + L":" + (minute < 10 ? L"0" : L"") + IntToStr(minute), {});
    LbMain5->SetCaption(line);
}

void TfrmSettings::BtnUpdatesClick(TObject*)
{
    if (!MyUpdater || MyUpdater->UpdateFlag)
        return;
    StartUpdateCheck(false);
}

// --- language -----------------------------------------------------------------------------------------

bool TfrmSettings::ChosenByUser(TObject* Sender) const
{
    // The program applies the language it read (at the splash's close, at each show of the main window)
    // through the same handler, and such a call also comes when the system closes the program: a close
    // sent to every window tears the box's drop-down list down first, and the box then reads as its first
    // item. Only the user's own change in the box, while the program runs on, is a choice worth keeping.
    return Sender == CBLang && !(ComponentState() & csDestroying) &&
           !(Application && Application->Terminated());
}

void TfrmSettings::CBLangChange(TObject* Sender)
{
    try {
        const int idx = CBLang->ItemIndex();
        // Nothing chosen leaves every window in the language it shows.
        if (idx < 0 || idx >= LangCount)
            return;
        LangIndex = idx;
        LangIsEnglish = LowerCase(CBLang->Items()->Get(idx)) == DefaultLangName;
        ChangeLanguage(idx);
        if (MainFrm)
            MainFrm->ChangeLanguage(idx);
        if (frmNetwork)
            frmNetwork->ChangeLanguage(idx);
        if (MainFrm && MainFrm->Dialogs)
            MainFrm->Dialogs->ChangeLanguage(idx);
        if (ChosenByUser(Sender))
            SetSetingsRegistry(L"lang", CBLang->Items()->Get(idx), L"");
    } catch (const Exception& E) {
        WriteLog(L"Zir err - [CBLangChange] [Message=" + E.Message + L"]", GetErrorLogFile(), false, false);
    } catch (const std::exception& E) {
        WriteLog(
            L"Zir err - [CBLangChange] [Message=" +
                [&] {
                    std::string m = E.what();
                    return String(m.begin(), m.end());
                }() +
                L"]",
            GetErrorLogFile(), false, false);
    }
}

void TfrmSettings::PlaceToolButtons()
{
    BtnAddEntry1->SetLeft(ImgPanel1->Left() + ImgPanel1->Width() - BtnAddEntry1->Width() - 12);
    BtnViewList1->SetLeft(BtnAddEntry1->Left() - 2 - BtnViewList1->Width());
    BtnAddEntry2->SetLeft(PanelToolBlocked->Width() - BtnAddEntry2->Width() - 12);
    btnViewList2->SetLeft(BtnAddEntry2->Left() - 2 - btnViewList2->Width());
    BtnUpdates->SetLeft(PanelToolUpdate->Width() - BtnUpdates->Width() - 12);
}

void TfrmSettings::AdjustOriginSizes()
{
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TRzBmpButton*>(Components(i)))
            b->SetAutoSize(false);
    BtnViewList1->SetWidth(81);
    btnViewList2->SetWidth(81);
    BtnAddEntry1->SetWidth(93);
    BtnAddEntry2->SetWidth(93);
    BtnUpdates->SetWidth(140);
    BtnEdit1->SetWidth(46);
    BtnEdit2->SetWidth(46);
    BtnDelete1->SetWidth(54);
    BtnDelete2->SetWidth(54);
    BtnAdd1->SetWidth(93);
    BtnAdd2->SetWidth(93);
    for (TDataStringTree* vst : {VST1, VST2}) {
        vst->Header().Columns()[1].SetWidth(373);
        vst->Header().Columns()[2].SetWidth(119);
        vst->Header().Columns()[3].SetWidth(146);
    }
    CBLang->SetLeft(167);
    PlaceToolButtons();
}

namespace {

void GrowToCaption(TRzBmpButton* B, const String& Caption)
{
    B->SetCaption(Caption);
    if (B->Width() < B->CalcAutoSizeWidth(Caption))
        B->SetAutoSize(true);
}

// The title's font shrinks in steps of 2 while it does not fit its bar, never below 8 points.
void FitTitle(TLabel* Title, TPanel* Bar, int StartSize)
{
    Title->Font()->SetSize(StartSize);
    auto width = [Title] {
        HDC dc = MeasuringDC();
        HGDIOBJ old = SelectObject(dc, Title->Font()->Handle());
        // The width the label inks its caption at.
        const int w = TextLineWidth(dc, Title->Caption(), Title->DrawTextFlags());
        SelectObject(dc, old);
        return w;
    };
    while (Title->Font()->Size() >= 10 && width() + Title->Left() + 5 > Bar->Width())
        Title->Font()->SetSize(Title->Font()->Size() - 2);
}

} // namespace

void TfrmSettings::MakeRoomForRowButtons(TDataStringTree* VST, TRzBmpButton* BtnEdit, TRzBmpButton* BtnDelete)
{
    TDataTreeColumns& cols = VST->Header().Columns();
    const int need = BtnEdit->Width() + BtnDelete->Width() + 14;
    if (cols[3].Width() >= need)
        return;
    if (cols[2].Width() > 119)
        cols[2].SetWidth(119);
    if (cols[1].Width() > 373)
        cols[1].SetWidth(373);
    while (cols[3].Width() < need && cols[1].Width() >= 101) {
        cols[1].SetWidth(cols[1].Width() - 5);
        cols[3].SetWidth(cols[3].Width() + 5);
    }
}

void TfrmSettings::ChangeLanguage(int Idx)
{
    if (Idx < 0 || Idx >= LangCount)
        return;
    AdjustOriginSizes();
    LbMain1->SetCaption(SettingsText(Idx, 0));
    Label5->SetCaption(SettingsText(Idx, 1) + L"  ");
    LbMain2->SetCaption(SettingsText(Idx, 3) + L"  ");
    Label1->SetCaption(SettingsText(Idx, 5) + L"  ");
    Label3->SetCaption(SettingsText(Idx, 7) + L"  ");
    const int saved = LangIndex;
    LangIndex = Idx;
    UpdateLabelsText();
    LangIndex = saved;
    LbMain6->SetCaption(SettingsText(Idx, 8));
    if (CBLang->Left() < LbMain6->Left() + LbMain6->Width() + 2)
        CBLang->SetLeft(LbMain6->Left() + LbMain6->Width() + 6);

    GrowToCaption(BtnViewList1, SettingsText(Idx, 9));
    GrowToCaption(btnViewList2, SettingsText(Idx, 9));
    GrowToCaption(BtnAddEntry1, SettingsText(Idx, 10));
    GrowToCaption(BtnAddEntry2, SettingsText(Idx, 10));
    GrowToCaption(BtnUpdates, SettingsText(Idx, 11));
    PlaceToolButtons();

    LbTrusted1->SetCaption(SettingsText(Idx, 12));
    FitTitle(LbTrusted1, PanelTrustedTop, 18);
    LbBlocked1->SetCaption(SettingsText(Idx, 13));
    FitTitle(LbBlocked1, PanelBlockedTop, LbTrusted1->Font()->Size());
    const int size = std::min(LbTrusted1->Font()->Size(), LbBlocked1->Font()->Size());
    LbTrusted1->Font()->SetSize(size);
    LbBlocked1->Font()->SetSize(size);

    VST2->Header().Columns()[0].SetText(SettingsText(Idx, 14));
    VST2->Header().Columns()[1].SetText(SettingsText(Idx, 15));
    VST2->Header().Columns()[2].SetText(SettingsText(Idx, 16));
    VST1->Header().Columns()[0].SetText(SettingsText(Idx, 14));
    VST1->Header().Columns()[1].SetText(SettingsText(Idx, 17));
    VST1->Header().Columns()[2].SetText(SettingsText(Idx, 16));
    GrowToCaption(BtnAdd2, SettingsText(Idx, 20));
    GrowToCaption(BtnAdd1, SettingsText(Idx, 20));
    StFilter2->SetCaption(SettingsText(Idx, 21));
    StFilter1->SetCaption(SettingsText(Idx, 21));

    for (auto [edit, del] : {std::pair{BtnEdit2, BtnDelete2}, std::pair{BtnEdit1, BtnDelete1}}) {
        GrowToCaption(edit, SettingsText(Idx, 18));
        GrowToCaption(del, SettingsText(Idx, 19));
        del->SetLeft(edit->Left() + edit->Width() + 1);
    }
    MakeRoomForRowButtons(VST2, BtnEdit2, BtnDelete2);
    MakeRoomForRowButtons(VST1, BtnEdit1, BtnDelete1);
    Invalidate();
}
