// The dialog host's window: its pages and pictures, opening a page (SetActiveDlg), the texts that depend on
// the dialog type, showing and hiding, dragging, and the re-captioning and re-laying per language.

#include "firewall_ui/uFrmDialogs.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <vector>

#include "firewall_ui/FwBmpEdit.h"
#include "firewall_ui/FwBmpEditIP.h"
#include "firewall_ui/FwProgress.h"
#include "firewall_ui/MainForm.h"
#include "firewall_ui/SharedPictures.h"
#include "firewall_ui/SkinButtons.h"
#include "firewall_ui/uFrmShaddow.h"
#include "framework/Imaging.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "styled_controls/RzEdit.h"
#include "util/OpenDialogEx.h"

TFrmDialogs* FrmDialogs = nullptr;

namespace {

constexpr TColor Rgb(int R, int G, int B)
{
    return TColor(R | (G << 8) | (B << 16));
}

constexpr TColor Hex(unsigned V)
{
    return Rgb(int(V >> 16) & 255, int(V >> 8) & 255, int(V) & 255);
}

constexpr int HeaderHeight = 45;
constexpr int ButtonHeight = 25;
constexpr TColor HeaderBlue = Rgb(30, 90, 150);
constexpr TColor MessageGrey = Rgb(65, 65, 65);

// A wrapped message whose own line breaks leave a line too long for it (as a translation may) flows as one
// paragraph: wrapped where it breaks, that line's last words would stand alone between its own lines.
class TMessageLabel : public TLabel {
public:
    using TLabel::TLabel;

protected:
    void Dispatch(TMessage& M) override
    {
        if (M.Msg == CM_TEXTCHANGED && !FFlowing) {
            const String flowed = Flowed(Caption());
            if (flowed != Caption()) {
                FFlowing = true;
                SetCaption(flowed);
                FFlowing = false;
                return;
            }
        }
        TLabel::Dispatch(M);
    }

private:
    String Flowed(const String& Text) const
    {
        if (!WordWrap() || Text.find_first_of(L"\r\n") == String::npos)
            return Text;
        HDC dc = MeasuringDC();
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        bool tooLong = false;
        for (size_t from = 0; from <= Text.size() && !tooLong;) {
            size_t end = Text.find_first_of(L"\r\n", from);
            if (end == String::npos)
                end = Text.size();
            // Measured as the wrap measures, which is not always as the line is inked.
            SIZE size{};
            GetTextExtentPoint32W(dc, Text.c_str() + from, int(end - from), &size);
            tooLong = size.cx > Width();
            from = end + 1;
        }
        SelectObject(dc, old);
        if (!tooLong)
            return Text;
        // Each break, with the blanks beside it, becomes one blank.
        String flowed;
        for (wchar_t ch : Text) {
            if (ch != L' ' && ch != L'\r' && ch != L'\n')
                flowed += ch;
            else if (!flowed.empty() && flowed.back() != L' ')
                flowed += L' ';
        }
        return flowed;
    }

    bool FFlowing = false;
};

// A path as the label's lines hold it, measured as it is inked (DrawText's measure under Wine is narrower
// than bold ink, and its wrap leaves a name wider than a line running past the label). Lines break after a
// blank or a backslash, and within a name wider than a line. A path that needs more lines than the label
// holds is shortened in its middle, where an ellipsis stands for what is left out: its start (the drive and
// the first folders) and its end (the program's file) stay. The whole path stays the label's hint.
class TPathLabel : public TLabel {
public:
    using TLabel::TLabel;

protected:
    void Dispatch(TMessage& M) override
    {
        if ((M.Msg == CM_TEXTCHANGED || M.Msg == CM_FONTCHANGED) && !FFitting) {
            if (M.Msg == CM_TEXTCHANGED)
                FWhole = Caption();
            const String fitted = Fitted(FWhole);
            if (fitted != Caption()) {
                FFitting = true;
                SetCaption(fitted);
                FFitting = false;
                return;
            }
        }
        TLabel::Dispatch(M);
    }

    void Paint() override
    {
        TCanvas* c = Canvas();
        if (!Transparent()) {
            c->Brush()->SetColor(Color());
            c->Brush()->SetStyle(bsSolid);
            c->FillRect(ClientRect());
        }
        c->Brush()->SetStyle(bsClear);
        c->Font()->Assign(Font());
        c->TextExtent(L"W"); // selects the font into the DC
        HDC dc = c->Handle();
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorToColorRef(Font()->Color()));
        const UINT align = Alignment() == taCenter         ? DT_CENTER
                           : Alignment() == taRightJustify ? DT_RIGHT
                                                           : DT_LEFT;
        const int step = LineHeight(dc);
        int top = 0;
        for (const String& line : Lines(dc, Caption())) {
            DrawTextLine(dc, line, RECT{0, top, Width(), top + step}, DT_SINGLELINE | DT_NOPREFIX | align);
            top += step;
        }
    }

private:
    String Fitted(const String& Whole) const
    {
        if (!WordWrap() || AutoSize())
            return Whole;
        HDC dc = MeasuringDC();
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        const size_t room = size_t(std::max(1, Height() / LineHeight(dc)));
        auto fits = [&](const String& Text) { return Lines(dc, Text).size() <= room; };
        String fitted = Whole;
        if (!fits(Whole)) {
            // The most letters kept that still fit, found by halving: the lines grow with them.
            size_t low = 0, high = Whole.size();
            while (low < high) {
                const size_t keep = (low + high + 1) / 2;
                if (fits(Shortened(Whole, keep)))
                    low = keep;
                else
                    high = keep - 1;
            }
            fitted = Shortened(Whole, low);
        }
        SelectObject(dc, old);
        return fitted;
    }

    // Keep letters of the path: the first half and the last half of them, an ellipsis between.
    static String Shortened(const String& Whole, size_t Keep)
    {
        const size_t head = Keep / 2, tail = Keep - head;
        return Whole.substr(0, head) + L"\x2026" + Whole.substr(Whole.size() - tail);
    }

    static int LineHeight(HDC Dc)
    {
        TEXTMETRICW tm{};
        GetTextMetricsW(Dc, &tm);
        return std::max(1, int(tm.tmHeight));
    }

    // The lines Text takes in the label's width, with the font selected into Dc: each as long as fits,
    // ending after its last blank or backslash that fits, or, where none does, at its last letter that fits.
    std::vector<String> Lines(HDC Dc, const String& Text) const
    {
        std::map<wchar_t, int> advances;
        auto advance = [&](wchar_t Ch) {
            auto [at, added] = advances.try_emplace(Ch, 0);
            if (added)
                at->second = TextLineWidth(Dc, String(1, Ch), DT_NOPREFIX);
            return at->second;
        };
        std::vector<String> lines;
        const size_t n = Text.size();
        size_t from = 0;
        while (true) {
            while (from < n && Text[from] == L' ')
                ++from;
            if (from == n)
                break;
            size_t fit = from;
            for (int width = 0; fit < n && width + advance(Text[fit]) <= Width(); ++fit)
                width += advance(Text[fit]);
            fit = std::max(fit, from + 1); // a letter wider than the label still takes a line
            size_t end = fit;
            if (fit < n) {
                for (size_t i = fit; i > from; --i)
                    if (Text[i] == L' ' || Text[i - 1] == L'\\') {
                        end = i;
                        break;
                    }
            }
            size_t last = end;
            while (last > from && Text[last - 1] == L' ')
                --last;
            lines.push_back(Text.substr(from, last - from));
            from = end;
        }
        return lines;
    }

    String FWhole;
    bool FFitting = false;
};

String RuleText(int N)
{
    return LangStr(LangRuleDlgTexts, N);
}

// A small glyph button face (the close and help buttons), drawn over the colour it stands on.
std::unique_ptr<TBitmap> CornerGlyph(int Size, TColor Back, TColor Ink, bool Help, bool Pressed)
{
    auto bmp = std::make_unique<TBitmap>(Size, Size, pf32bit);
    TCanvas* c = bmp->Canvas();
    c->Brush()->SetColor(Pressed ? TColor(Back ^ 0x202020) : Back);
    c->FillRect(TRect(0, 0, Size, Size));
    c->Pen()->SetColor(Ink);
    c->Pen()->SetWidth(2);
    const int m = Size / 3;
    if (Help) {
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetName(L"Tahoma");
        c->Font()->SetHeight(-13);
        c->Font()->SetStyle(fsBold);
        c->Font()->SetColor(Ink);
        const int w = c->TextWidth(L"?"), h = c->TextHeight(L"?");
        c->TextOut((Size - w) / 2, (Size - h) / 2, L"?");
    } else {
        c->MoveTo(m, m);
        c->LineTo(Size - m, Size - m);
        c->MoveTo(Size - m - 1, m);
        c->LineTo(m - 1, Size - m);
    }
    bmp->SetHandleType(bmDDB); // only ever drawn from
    return bmp;
}

void SkinCorner(TRzBmpButton* B, TColor Back, TColor Ink, bool Help)
{
    // Each face serves the state and its focused variant.
    std::shared_ptr<TBitmap> up = CornerGlyph(B->Width(), Back, Ink, Help, false);
    std::shared_ptr<TBitmap> hot = CornerGlyph(B->Width(), TColor(Back ^ 0x101010), Ink, Help, false);
    std::shared_ptr<TBitmap> down = CornerGlyph(B->Width(), Back, Ink, Help, true);
    TRzButtonBitmaps* b = B->Bitmaps();
    b->Share(TButtonBitmapSlot::Up, up);
    b->Share(TButtonBitmapSlot::UpAndFocused, up);
    b->Share(TButtonBitmapSlot::Hot, hot);
    b->Share(TButtonBitmapSlot::HotAndFocused, hot);
    b->Share(TButtonBitmapSlot::Down, down);
    b->Share(TButtonBitmapSlot::DownAndFocused, down);
}

bool Grow(TRzBmpButton* B)
{
    if (B->Width() < B->CalcAutoSizeWidth(B->Caption())) {
        B->SetAutoSize(true);
        return true;
    }
    return false;
}

// Action and Cancel side by side in the middle of a page of that width, the action at least at x 10.
void Centre(TRzBmpButton* Action, TRzBmpButton* Cancel, int PageWidth, int Gap)
{
    const int left = std::max(10, (PageWidth - Action->Width() - Cancel->Width() - Gap) / 2);
    Action->SetLeft(left);
    Cancel->SetLeft(left + Action->Width() + Gap);
}

} // namespace

TFrmDialogs::TFrmDialogs(TComponent* AOwner) : TForm(AOwner)
{
    SetBorderStyle(bsNone);
    SetColor(clWhite);
    Font()->SetName(L"Tahoma");
    Font()->SetHeight(-11);
    SetFormStyle(fsStayOnTop);
    BuildPages();
    FormCreate();
}

TFrmDialogs::~TFrmDialogs()
{
    WatchOtherWindows(false);
    if (FrmDialogs == this)
        FrmDialogs = nullptr;
}

void TFrmDialogs::CreateParams(TCreateParams& Params)
{
    TForm::CreateParams(Params);
    // No owner window and a tool window: the dialogs get no task-bar button of their own.
    Params.WndParent = nullptr;
    Params.ExStyle |= WS_EX_TOOLWINDOW;
}

// --- building -----------------------------------------------------------------------------------------

TPanel* TFrmDialogs::AddPage(const String& Name, int Width, int Height)
{
    TPage* page = Notebook1->AddPage(Name);
    auto* p = new TPanel(this);
    p->SetParent(page);
    p->SetBounds(0, 0, Width, Height);
    p->SetBevelOuter(bvNone);
    p->SetParentColor(false);
    p->SetColor(clWhite);
    return p;
}

TImage* TFrmDialogs::AddImage(TWinControl* Parent, const String& Name, int L, int T, int W, int H)
{
    // The pictures of the dialogs wait for their page to paint: most sessions open few of them.
    auto* img = new TSharedPngImage(this);
    img->SetName(Name);
    img->SetParent(Parent);
    img->SetBounds(L, T, W, H);
    img->SetStretch(true);
    return img;
}

static TLabel* PlaceLabel(TLabel* Lb, TWinControl* Parent, const String& Name, int L, int T, int W, int H)
{
    Lb->SetName(Name);
    Lb->SetParent(Parent);
    Lb->SetAutoSize(false);
    Lb->SetTransparent(true);
    Lb->SetShowAccelChar(false);
    Lb->SetBounds(L, T, W, H);
    return Lb;
}

TLabel* TFrmDialogs::AddLabel(TWinControl* Parent, const String& Name, int L, int T, int W, int H)
{
    // Any label of the host that wraps its caption wraps a message.
    return PlaceLabel(new TMessageLabel(this), Parent, Name, L, T, W, H);
}

// A message: centred and wrapped inside its rectangle.
static void Message(TLabel* Lb)
{
    Lb->SetWordWrap(true);
    Lb->SetAlignment(taCenter);
    Lb->Font()->SetColor(MessageGrey);
}

TLabel* TFrmDialogs::AddCaption(TWinControl* Parent, const String& Name)
{
    TLabel* lb = AddLabel(Parent, Name, 16, 14, Parent->Width() - 90, 18);
    lb->Font()->SetColor(clWhite);
    lb->Font()->SetHeight(-13);
    lb->Font()->SetStyle(fsBold);
    return lb;
}

TRzBmpButton* TFrmDialogs::AddButton(TWinControl* Parent, const String& Name, int L, int T, int W, int H)
{
    auto* b = new TRzBmpButton(this);
    b->SetName(Name);
    b->SetParent(Parent);
    b->SetBounds(L, T, W, H);
    b->SetCaption(L"");
    return b;
}

TFwBmpEdit* TFrmDialogs::AddEdit(TWinControl* Parent, const String& Name, int L, int T, int W)
{
    auto* e = new TFwBmpEdit(this);
    e->SetName(Name);
    e->SetParent(Parent);
    e->SetBounds(L, T, W, 37);
    e->SetUnFocusMargin(0);
    e->SetTabStop(false);
    return e;
}

TFwBmpEditIP* TFrmDialogs::AddEditIP(TWinControl* Parent, const String& Name, int L, int T)
{
    auto* e = new TFwBmpEditIP(this);
    e->SetName(Name);
    e->SetParent(Parent);
    e->SetBounds(L, T, 140, 37);
    e->SetUnFocusMargin(0);
    e->SetTabStop(false);
    return e;
}

void TFrmDialogs::Header(TPanel* Page, TImage*& Top, TLabel*& Cap, TImage*& Fon, const String& TopName,
                         const String& FonName)
{
    Top = AddImage(Page, TopName, 0, 0, Page->Width(), HeaderHeight);
    Fon = AddImage(Page, FonName, 0, HeaderHeight, Page->Width(), Page->Height() - HeaderHeight);
    Cap = AddCaption(Page, L"");
    MakeDraggable(Top, false);
    MakeDraggable(Cap, false);
}

TImage* TFrmDialogs::Separator(TWinControl* Parent, const String& Name, int T)
{
    return AddImage(Parent, Name, 10, T, Parent->Width() - 20, 2);
}

void TFrmDialogs::BuildPages()
{
    Notebook1 = new TNotebook(this);
    Notebook1->SetParent(this);
    Notebook1->SetAlign(alClient);

    RzBtnClose = AddButton(this, L"RzBtnClose", 434, 12, 22, 22);
    RzBtnHelp = AddButton(this, L"RzBtnHelp", 411, 12, 22, 22);
    RzBtnClose2 = AddButton(this, L"RzBtnClose2", 439, 12, 20, 20);
    BtnCancel1 = new TButton(this);
    BtnCancel1->SetParent(this);
    BtnCancel1->SetBounds(-100, 0, 75, 25);
    BtnCancel1->Cancel = true;
    BtnCancel1->ModalResult = mrCancel;
    // Escape reaches it as the cancel button; as a stop of the Tab key, out of sight, it took the focus
    // mark off the dialog for one press.
    BtnCancel1->SetTabStop(false);
    OD1 = new TOpenDialog(this);
    OD1->Filter = L"exe|*.exe|All files|*.*";
    JvOpenDialog1 = new TJvOpenDialog(this);
    JvOpenDialog1->SetName(L"JvOpenDialog1");
    JvOpenDialog1->Height = 0;
    JvOpenDialog1->Width = 0;
    // The separator pieces the page separators are composed from.
    ImgSplitL = new TImage(this);
    ImgSplitC = new TImage(this);
    ImgSplitR = new TImage(this);

    // "trustedadd"
    PanelTrAdd = AddPage(L"trustedadd", 477, 305);
    Header(PanelTrAdd, ImgTop6, lbCap6, ImgFon6, L"ImgTop6", L"ImgFon6");
    ImgAddRadio6_1 = AddImage(PanelTrAdd, L"ImgAddRadio6_1", 8, 54, 461, 86);
    ImgAddRadio6_2 = AddImage(PanelTrAdd, L"ImgAddRadio6_2", 8, 146, 461, 86);
    RzRadioAdd6_1 = AddButton(PanelTrAdd, L"RzRadioAdd6_1", 20, 62, 300, 18);
    FwEditAdd6_1 = AddEdit(PanelTrAdd, L"FwEditAdd6_1", 38, 90, 285);
    RzBtnBrowse6 = AddButton(PanelTrAdd, L"RzBtnBrowse6", 342, 96, 97, ButtonHeight);
    RzRadioAdd6_2 = AddButton(PanelTrAdd, L"RzRadioAdd6_2", 20, 154, 300, 18);
    FwEditIPAdd6_2 = AddEditIP(PanelTrAdd, L"FwEditIPAdd6_2", 38, 182);
    lbPort6 = AddLabel(PanelTrAdd, L"lbPort6", 240, 194, 28, 14);
    lbPort6->SetAutoSize(true);
    FwEditAdd6_2 = AddEdit(PanelTrAdd, L"FwEditAdd6_2", 285, 182, 70);
    FInputErrorAdd = AddLabel(PanelTrAdd, L"LbInputError6", 20, 233, 437, 14);
    ImgSplit6 = Separator(PanelTrAdd, L"ImgSplit6", 248);
    RzBtnAdd6 = AddButton(PanelTrAdd, L"RzBtnAdd6", 152, 264, 91, ButtonHeight);
    RzBtnCancel6 = AddButton(PanelTrAdd, L"RzBtnCancel6", 245, 264, 73, ButtonHeight);

    // "blockededitapp"
    PanelEditApp = AddPage(L"blockededitapp", 467, 273);
    Header(PanelEditApp, ImgBlTop2, LbCap2, ImgBlFon2, L"ImgBlTop2", L"ImgBlFon2");
    ImgAppIcon1 = AddImage(PanelEditApp, L"ImgAppIcon1", 20, 60, 32, 32);
    lbAppName1 = AddLabel(PanelEditApp, L"lbAppName1", 60, 70, 387, 16);
    lbAppName1->Font()->SetStyle(fsBold);
    lbSelApp1 = AddLabel(PanelEditApp, L"lbSelApp1", 20, 104, 427, 16);
    FwEditApp1 = AddEdit(PanelEditApp, L"FwEditApp1", 18, 124, 328);
    RzBtnBrowse2 = AddButton(PanelEditApp, L"RzBtnBrowse2", 352, 130, 97, ButtonHeight);
    FInputErrorApp = AddLabel(PanelEditApp, L"LbInputError2", 20, 176, 427, 14);
    ImgSplit2 = Separator(PanelEditApp, L"ImgSplit2", 206);
    RzBtnChangeApp2 = AddButton(PanelEditApp, L"RzBtnChangeApp2", 118, 228, 140, ButtonHeight);
    RzBtnCancel2 = AddButton(PanelEditApp, L"RzBtnCancel2", 262, 228, 73, ButtonHeight);

    // "blockededitip"
    PanelEditIP = AddPage(L"blockededitip", 467, 205);
    Header(PanelEditIP, ImgBlTop3, lbCap3, ImgBlFon3, L"ImgBlTop3", L"ImgBlFon3");
    lbIP3 = AddLabel(PanelEditIP, L"lbIP3", 80, 78, 14, 14);
    lbIP3->SetAutoSize(true);
    FwEditIP3 = AddEditIP(PanelEditIP, L"FwEditIP3", 101, 66);
    lbPort3 = AddLabel(PanelEditIP, L"lbPort3", 285, 78, 28, 14);
    lbPort3->SetAutoSize(true);
    FwEditPort3 = AddEdit(PanelEditIP, L"FwEditPort3", 317, 66, 70);
    FInputErrorIP = AddLabel(PanelEditIP, L"LbInputError3", 20, 112, 427, 14);
    ImgSplit3 = Separator(PanelEditIP, L"ImgSplit3", 136);
    RzBtnChangeIP3 = AddButton(PanelEditIP, L"RzBtnChangeIP3", 141, 158, 93, ButtonHeight);
    RzBtnCancel3 = AddButton(PanelEditIP, L"RzBtnCancel3", 240, 158, 73, ButtonHeight);

    // "blockededitreq"
    PanelEditReq = AddPage(L"blockededitreq", 467, 205);
    Header(PanelEditReq, ImgBlTop4, LbCap4, ImgBlFon4, L"ImgBlTop4", L"ImgBlFon4");
    FwEditReq4 = AddEdit(PanelEditReq, L"FwEditReq4", 20, 66, 427);
    FInputErrorReq = AddLabel(PanelEditReq, L"LbInputError4", 20, 112, 427, 14);
    ImgSplit4 = Separator(PanelEditReq, L"ImgSplit4", 136);
    RzBtnChangeReq4 = AddButton(PanelEditReq, L"RzBtnChangeReq4", 127, 158, 123, ButtonHeight);
    RzBtnCancel4 = AddButton(PanelEditReq, L"RzBtnCancel4", 256, 158, 73, ButtonHeight);

    // "blockeddelete"
    PanelDelete = AddPage(L"blockeddelete", 467, 253);
    Header(PanelDelete, ImgBlTop5, lbCap5, ImgBlFon5, L"ImgBlTop5", L"ImgBlFon5");
    ImgAppIcon5 = AddImage(PanelDelete, L"ImgAppIcon5", 20, 60, 32, 32);
    lbAppName5 = AddLabel(PanelDelete, L"lbAppName5", 62, 70, 385, 16);
    lbAppName5->Font()->SetStyle(fsBold);
    lbMsg5 = AddLabel(PanelDelete, L"lbMsg5", 20, 104, 427, 60);
    Message(lbMsg5);
    ImgSplit5 = Separator(PanelDelete, L"ImgSplit5", 184);
    RzBtnUnblock5 = AddButton(PanelDelete, L"RzBtnUnblock5", 105, 206, 159, ButtonHeight);
    RzBtnCancel5 = AddButton(PanelDelete, L"RzBtnCancel5", 269, 206, 73, ButtonHeight);
    RzBtnUnblock5_1 = AddButton(PanelDelete, L"RzBtnUnblock5_1", 146, 206, 118, ButtonHeight);
    RzBtnCancel5_1 = AddButton(PanelDelete, L"RzBtnCancel5_1", 269, 206, 73, ButtonHeight);
    RzBtnUnblock5_2 = AddButton(PanelDelete, L"RzBtnUnblock5_2", 105, 206, 159, ButtonHeight);
    RzBtnCancel5_2 = AddButton(PanelDelete, L"RzBtnCancel5_2", 269, 206, 73, ButtonHeight);
    RzBtnDelete9 = AddButton(PanelDelete, L"RzBtnDelete9", 166, 206, 74, ButtonHeight);
    RzBtnCancel9 = AddButton(PanelDelete, L"RzBtnCancel9", 243, 206, 73, ButtonHeight);

    // "update"
    PanelUpdate = AddPage(L"update", 467, 253);
    Header(PanelUpdate, ImgTop10, lbCap10, ImgFon10, L"ImgTop10", L"ImgFon10");
    ImgUpdate = AddImage(PanelUpdate, L"ImgUpdate", 20, 58, 40, 40);
    lbUpdate10 = AddLabel(PanelUpdate, L"lbUpdate10", 72, 70, 375, 16);
    lbUpdate10->Font()->SetStyle(fsBold);
    lbMsg10 = AddLabel(PanelUpdate, L"lbMsg10", 20, 108, 427, 64);
    Message(lbMsg10);
    ImgSplit10 = Separator(PanelUpdate, L"ImgSplit10", 184);
    RzBtnUpdate10 = AddButton(PanelUpdate, L"RzBtnUpdate10", 107, 206, 167, ButtonHeight);
    RzBtnCancel10 = AddButton(PanelUpdate, L"RzBtnCancel10", 280, 206, 83, ButtonHeight);

    // "access": the connection prompt
    PanelAccess = AddPage(L"access", 467, 323);
    ImgFon14 = AddImage(PanelAccess, L"ImgFon14", 0, 0, 467, 323);
    ImgLogo14 = AddImage(PanelAccess, L"ImgLogo14", 20, 18, 56, 56);
    MakeDraggable(ImgFon14, true);
    MakeDraggable(ImgLogo14, false);
    FLbApp14 = AddLabel(PanelAccess, L"LbApp14", 86, 22, 346, 18);
    FLbApp14->Font()->SetHeight(-13);
    FLbApp14->Font()->SetStyle(fsBold);
    // A program's name wider than the header ends in an ellipsis rather than in half a letter.
    FLbApp14->EndEllipsis = true;
    FlbMsg14_2 = AddLabel(PanelAccess, L"lbMsg14_2", 86, 46, 371, 56);
    FlbMsg14_2->SetWordWrap(true);
    FlbMsg14_2->Font()->SetColor(MessageGrey);
    LbText14_1 = AddLabel(PanelAccess, L"LbText14_1", 32, 126, 93, 14);
    LbText14_2 = AddLabel(PanelAccess, L"LbText14_2", 97, 192, 28, 14);
    LbText14_3 = AddLabel(PanelAccess, L"LbText14_3", 78, 172, 47, 14);
    for (TLabel* lb : {LbText14_1, LbText14_2, LbText14_3}) {
        lb->SetAutoSize(true);
        lb->Font()->SetColor(MessageGrey);
    }
    FLbAppPath14 = PlaceLabel(new TPathLabel(this), PanelAccess, L"LbAppPath14", 133, 126, 314, 42);
    FLbAppPath14->SetWordWrap(true);
    FLbAppPath14->SetShowHint(true);
    FLbIP14 = AddLabel(PanelAccess, L"LbIP14", 133, 172, 314, 14);
    FLbPort14 = AddLabel(PanelAccess, L"LbPort14", 133, 192, 314, 14);
    for (TLabel* lb : {FLbAppPath14, FLbIP14, FLbPort14})
        lb->Font()->SetStyle(fsBold);
    FAnswerError = AddLabel(PanelAccess, L"LbAnswerError", 20, 208, 427, 30);
    FAnswerError->SetWordWrap(true);
    FAnswerError->Font()->SetColor(Rgb(200, 30, 30));
    FAnswerError->SetVisible(false);
    for (TLabel* lb : {FInputErrorAdd, FInputErrorApp, FInputErrorIP, FInputErrorReq}) {
        lb->Font()->SetColor(Rgb(200, 30, 30));
        lb->SetVisible(false);
    }
    RzBtnCheck14 = AddButton(PanelAccess, L"RzBtnCheck14", 20, 240, 250, 18);
    RzBtnAllow14 = AddButton(PanelAccess, L"RzBtnAllow14", 17, 270, 147, 38);
    RzBtnBlock14 = AddButton(PanelAccess, L"RzBtnBlock14", 361, 270, 88, 38);
    // The caption starts right of the glyph. Set with the buttons, not with their pictures: a language's
    // captions are fitted to the margin before the window, and so the pictures, are made.
    for (TRzBmpButton* b : {RzBtnAllow14, RzBtnBlock14})
        b->SetMargin(46);

    // "dialogyesno"
    PanelYesNo = AddPage(L"dialogyesno", 467, 200);
    Header(PanelYesNo, ImgTop16, LbCap16, ImgFon16, L"ImgTop16", L"ImgFon16");
    LbMsg16 = AddLabel(PanelYesNo, L"LbMsg16", 20, 64, 427, 56);
    Message(LbMsg16);
    ImgSplit16 = Separator(PanelYesNo, L"ImgSplit16", 132);
    RzBtnOk16 = AddButton(PanelYesNo, L"RzBtnOk16", 187, 154, 93, ButtonHeight);
    RzBtnCancel16 = AddButton(PanelYesNo, L"RzBtnCancel16", 284, 154, 73, ButtonHeight);
    RzBtnCancel16->SetVisible(false);

    // "progress"
    PanelProgress = AddPage(L"progress", 467, 177);
    Header(PanelProgress, ImgTop17, lbCap17, ImgFon17, L"ImgTop17", L"ImgFon17");
    FwProgress17 = new TFwProgress(this);
    FwProgress17->SetParent(PanelProgress);
    FwProgress17->SetBounds(13, 66, 440, 10);
    lbMsg17 = AddLabel(PanelProgress, L"lbMsg17", 13, 84, 440, 42);
    Message(lbMsg17);
    RzBtnCancel17 = AddButton(PanelProgress, L"RzBtnCancel17", 197, 136, 73, ButtonHeight);

    // The corner buttons stand for a title bar's buttons: the mouse's, not stops of the Tab key, where their
    // pictures show no focus mark and the focus would seem to vanish for a press.
    for (TRzBmpButton* b : {RzBtnClose, RzBtnHelp, RzBtnClose2}) {
        b->BringToFront();
        b->SetTabStop(false);
    }
}

void TFrmDialogs::MakeDraggable(TControl* Control, bool TopOnly)
{
    // The point is kept relative to the window, from screen positions: the header's picture and caption
    // share the drag, and the mouse may cross from one to the other while it moves.
    Control->OnMouseDown = [this, Control, TopOnly](TObject*, TMouseButton, TShiftState, int X, int Y) {
        if (TopOnly && Y >= 40)
            return;
        const TPoint p = Control->ClientToScreen(TPoint(X, Y));
        CurX = p.x - Left();
        CurY = p.y - Top();
        Moving = true;
    };
    Control->OnMouseMove = [this, Control](TObject*, TShiftState, int X, int Y) {
        if (!Moving)
            return;
        const TPoint p = Control->ClientToScreen(TPoint(X, Y));
        SetBounds(p.x - CurX, p.y - CurY, Width(), Height());
    };
    Control->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { Moving = false; };
}

void TFrmDialogs::CreateWnd()
{
    TForm::CreateWnd();
    // Made with the first dialog shown, like every window of the host.
    SetProgramIcon(FHandle);
    // The buttons' state pictures, the progress bar's and the separators are drawn here, before anything of
    // the host can paint: a session that opens no dialog never draws them, and the program's start does not
    // wait for them.
    if (!FPicturesDrawn) {
        FPicturesDrawn = true;
        try {
            SkinButtons();
            DrawProgressPictures();
            ComposeSeparators();
        } catch (const Exception& E) {
            WriteLog(L"Zir err - [TFrmDialogs.FormCreate] [Message=" + E.Message + L"]", GetErrorLogFile(),
                     false, false);
        }
    }
}

void TFrmDialogs::FormCreate()
{
    Moving = false;
    FActiveDlg = dlgNone;
    DoubleBuffered = true;
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* b = dynamic_cast<TRzBmpButton*>(Components(i))) {
            const String name = LowerCase(b->Name());
            const bool toggle = name.find(L"radio") != String::npos || name.find(L"check") != String::npos;
            b->SetButtonSize(toggle ? bszCheckBox : bszSmartScale);
            if (toggle)
                b->SetAutoSize(true);
        } else if (auto* p = dynamic_cast<TPanel*>(Components(i))) {
            p->ParentBackground = false;
            p->DoubleBuffered = true;
        }
    }
    DlgDataType = 0;
    for (TRzBmpButton* b : {RzBtnAdd6, RzBtnDelete9, RzBtnUnblock5, RzBtnUnblock5_1, RzBtnUnblock5_2,
                            RzBtnChangeApp2, RzBtnChangeIP3, RzBtnChangeReq4, RzBtnUpdate10, RzBtnOk16}) {
        b->SetGraveText(true);
        b->SetGraveTextColor(Rgb(52, 142, 189));
        b->Font()->SetColor(clWhite);
    }
    RzBtnCancel17->SetGraveText(true);
    RzBtnCancel17->SetGraveTextColor(Rgb(65, 65, 65));
    RzBtnCancel17->Font()->SetColor(clWhite);
    RzRadioAdd6_1->Tag = 1;
    RzRadioAdd6_2->Tag = 0;
    FollowAddChoice();
    // The prompt remembers answers until the user clears the box.
    RzBtnCheck14->Tag = 1;

    FwEditAdd6_2->SetOnlyDigits(true);
    FwEditPort3->SetOnlyDigits(true);
    for (TFwBmpEdit* e : {FwEditAdd6_2, FwEditPort3})
        e->Edit()->SetMaxLength(5);

    try {
        LoadPictures();
    } catch (const Exception& E) {
        // Without its pictures the host still works; the log says why it looks plain.
        WriteLog(L"Zir err - [TFrmDialogs.FormCreate] [Message=" + E.Message + L"]", GetErrorLogFile(), false,
                 false);
    }

    // Bindings of the answers.
    RzBtnAllow14->OnClick = [this](TObject* S) { RzBtnAllow14Click(S); };
    RzBtnBlock14->OnClick = [this](TObject* S) { RzBtnBlock14Click(S); };
    RzBtnCheck14->OnClick = [this](TObject* S) { RzBtnCheck14Click(S); };
    RzRadioAdd6_1->OnClick = [this](TObject* S) { RzRadioAdd6_1Click(S); };
    RzRadioAdd6_2->OnClick = [this](TObject* S) { RzRadioAdd6_1Click(S); };
    FwEditAdd6_1->Edit()->OnEnter = [this](TObject*) { RzRadioAdd6_1Click(RzRadioAdd6_1); };
    FwEditAdd6_2->Edit()->OnEnter = [this](TObject*) { RzRadioAdd6_1Click(RzRadioAdd6_2); };
    for (int i = 1; i <= 4; ++i)
        FwEditIPAdd6_2->EditIP(i)->OnEnter = [this](TObject*) { RzRadioAdd6_1Click(RzRadioAdd6_2); };
    for (TCustomEdit* e : InputEdits())
        e->OnChange = [this](TObject*) { InputChanged(); };
    RzBtnAdd6->OnClick = [this](TObject* S) { RzBtnAdd6Click(S); };
    RzBtnChangeApp2->OnClick = [this](TObject* S) { RzBtnChangeApp2Click(S); };
    RzBtnChangeIP3->OnClick = [this](TObject* S) { RzBtnChangeIP3Click(S); };
    RzBtnChangeReq4->OnClick = [this](TObject* S) { RzBtnChangeReq4Click(S); };
    for (TRzBmpButton* b : {RzBtnUnblock5, RzBtnUnblock5_1, RzBtnUnblock5_2, RzBtnDelete9})
        b->OnClick = [this](TObject* S) { RzBtnDelete9Click(S); };
    RzBtnBrowse2->OnClick = [this](TObject* S) { RzBtnBrowse2Click(S); };
    RzBtnBrowse6->OnClick = [this](TObject* S) { RzBtnBrowse6Click(S); };
    for (TRzBmpButton* b : {RzBtnCancel2, RzBtnCancel3, RzBtnCancel4, RzBtnCancel5, RzBtnCancel5_1,
                            RzBtnCancel5_2, RzBtnCancel6, RzBtnCancel9, RzBtnCancel10, RzBtnCancel16})
        b->OnClick = [this](TObject* S) { RzBtnCancel1Click(S); };
    RzBtnUpdate10->OnClick = [this](TObject* S) { RzBtnUpdate10Click(S); };
    RzBtnOk16->OnClick = [this](TObject* S) { RzBtnOk15Click(S); };
    RzBtnCancel17->OnClick = [this](TObject* S) { RzBtnCancel17Click(S); };
    for (TRzBmpButton* b : {RzBtnClose, RzBtnClose2}) {
        b->OnClick = [this](TObject* S) { RzBtnCloseClick(S); };
        b->OnDblClick = [this](TObject* S) { RzBtnCloseClick(S); };
    }
    RzBtnHelp->OnDblClick = [this](TObject* S) { RzBtnCloseClick(S); };
    // The Escape key of a modal dialog: a Cancel that writes nothing.
    BtnCancel1->OnClick = [this](TObject*) { Answer(mrCancel); };

    ChangeLanguage(LangIndex);
    frmShad = new TFrmShaddow(this, L"shadow_bt", false, true);
}

void TFrmDialogs::LoadPictures()
{
    auto set = [](TImage* Img, const String& Res) {
        if (auto* waiting = dynamic_cast<TSharedPngImage*>(Img))
            waiting->ShowWhenPainted(Res);
        else
            ShowSharedPng(Img, Res);
    };
    set(ImgTop6, L"dlgbladd_top");
    set(ImgFon6, L"dlgtradd_fon");
    set(ImgAddRadio6_1, L"dlgbladd_radio");
    set(ImgAddRadio6_2, L"dlgbladd_radio");
    for (TImage* top : {ImgBlTop2, ImgBlTop3, ImgBlTop4, ImgBlTop5, ImgTop10, ImgTop16, ImgTop17})
        set(top, L"dlgbleditapp_top");
    set(ImgBlFon2, L"dlgbleditapp_fon");
    set(ImgBlFon3, L"dlgbleditip_fon");
    set(ImgBlFon4, L"dlgbleditip_fon");
    set(ImgBlFon5, L"dlgbldelete_fon");
    set(ImgFon10, L"dlgbldelete_fon");
    set(ImgFon16, L"dlgbldelete_fon");
    set(ImgFon17, L"dlgbldelete_fon");
    set(ImgFon14, L"dlgaccess_fon");
    set(ImgLogo14, L"dlgaccesslogo");
    set(ImgUpdate, L"dlgaccesslogo");
}

// The progress bar's trough and its moving stripes.
void TFrmDialogs::DrawProgressPictures()
{
    TBitmap client(440, 10, pf32bit);
    client.Canvas()->Brush()->SetColor(Rgb(225, 225, 225));
    client.Canvas()->FillRect(TRect(0, 0, 440, 10));
    client.Canvas()->Brush()->SetColor(Rgb(190, 190, 190));
    client.Canvas()->FrameRect(TRect(0, 0, 440, 10));
    FwProgress17->SetBmpClient(&client);
    TBitmap pattern(12, 10, pf32bit);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            pattern.Canvas()->SetPixels(x, y, ((x + y) % 12) < 6 ? Rgb(52, 142, 189) : Rgb(90, 170, 215));
    FwProgress17->SetBmpLinePattern(&pattern);
}

void TFrmDialogs::SkinButtons()
{
    auto skin = [](TRzBmpButton* B, const String& Family, TColor Color) {
        TBmpButtonLink link(B);
        SkinBmpButton(link, Family, Color);
    };
    skin(RzBtnBrowse6, L"btnwhite3", Hex(0xECECEC));
    skin(RzBtnAdd6, L"btnblue1", Hex(0xEDEDED));
    skin(RzBtnCancel6, L"btnwhite3", Hex(0xEDEDED));
    SkinAddOptions();
    skin(RzBtnChangeApp2, L"btnblue1", Hex(0xECECEC));
    skin(RzBtnCancel2, L"btnwhite3", Hex(0xECECEC));
    skin(RzBtnBrowse2, L"btnwhite3", Hex(0xEFEFEF));
    SkinBmpEdit(*FwEditApp1, Hex(0xEFEFEF), Hex(0xEFEFEF), false);
    SkinBmpEditIP(*FwEditIP3, Hex(0xF4F4F4), Hex(0xF4F4F4), false);
    SkinBmpEdit(*FwEditPort3, Hex(0xF4F4F4), Hex(0xF4F4F4), false);
    skin(RzBtnChangeIP3, L"btnblue1", Hex(0xECECEC));
    skin(RzBtnCancel3, L"btnwhite3", Hex(0xECECEC));
    SkinBmpEdit(*FwEditReq4, Hex(0xF4F4F4), Hex(0xF4F4F4), false);
    skin(RzBtnChangeReq4, L"btnblue1", Hex(0xECECEC));
    skin(RzBtnCancel4, L"btnwhite3", Hex(0xECECEC));
    for (TRzBmpButton* b : {RzBtnUnblock5, RzBtnUnblock5_1, RzBtnUnblock5_2, RzBtnDelete9})
        skin(b, L"btnblue1", Hex(0xECECEC));
    for (TRzBmpButton* b : {RzBtnCancel5, RzBtnCancel5_1, RzBtnCancel5_2, RzBtnCancel9})
        skin(b, L"btnwhite3", Hex(0xECECEC));
    skin(RzBtnUpdate10, L"btnblue1", Hex(0xECECEC));
    skin(RzBtnCancel10, L"btnwhite3", Hex(0xECECEC));
    {
        TBmpButtonLink link(RzBtnCheck14);
        SkinCheckButton(link, Hex(0xEEEEEE), Hex(0xEEEEEE));
    }
    for (TRzBmpButton* b : {RzBtnAllow14, RzBtnBlock14})
        skin(b, L"btnwhite3", Hex(0xECECEC));
    RzBtnAllow14->Bitmaps()->SetGlyphUP(PngResource(L"trustedminiicon").get());
    RzBtnBlock14->Bitmaps()->SetGlyphUP(PngResource(L"blockedminiicon").get());
    for (TRzBmpButton* b : {RzBtnAllow14, RzBtnBlock14})
        b->OnAfterDraw = [b](TObject*, TCanvas* C, TRect&, TRect&) {
            TBitmap* glyph = b->Bitmaps()->GlyphUP();
            if (!BitmapPresent(glyph))
                return;
            const bool down = b->State() == bsDown;
            C->Draw(down ? 13 : 12, down ? 12 : 11, glyph);
        };
    skin(RzBtnOk16, L"btnblue1", Hex(0xEFEFEF));
    skin(RzBtnCancel16, L"btnwhite3", Hex(0xEFEFEF));
    skin(RzBtnCancel17, L"btnaboutblack", Hex(0xF9F9F9));

    SkinCorner(RzBtnClose, HeaderBlue, clWhite, false);
    SkinCorner(RzBtnHelp, HeaderBlue, clWhite, true);
    SkinCorner(RzBtnClose2, clWhite, Rgb(120, 120, 120), false);
}

void TFrmDialogs::ComposeSeparators()
{
    auto piece = [](TImage* Img, int W, TColor Top, TColor Bottom) {
        TBitmap b(W, 2, pf32bit);
        for (int x = 0; x < W; ++x) {
            b.Canvas()->SetPixels(x, 0, Top);
            b.Canvas()->SetPixels(x, 1, Bottom);
        }
        b.SetHandleType(bmDDB); // the image's copy stays packed too
        Img->Picture()->SetGraphic(&b);
    };
    piece(ImgSplitL, 20, Rgb(232, 232, 232), Rgb(252, 252, 252));
    piece(ImgSplitC, 4, Rgb(214, 214, 214), clWhite);
    piece(ImgSplitR, 20, Rgb(232, 232, 232), Rgb(252, 252, 252));
    for (TImage* img : {ImgSplit2, ImgSplit3, ImgSplit4, ImgSplit5, ImgSplit6, ImgSplit10, ImgSplit16}) {
        const int w = img->Width(), h = img->Height();
        TBitmap b(w, h, pf32bit);
        TCanvas* c = b.Canvas();
        TGraphic* l = ImgSplitL->Picture()->Graphic();
        TGraphic* m = ImgSplitC->Picture()->Graphic();
        TGraphic* r = ImgSplitR->Picture()->Graphic();
        c->StretchDraw(TRect(l->Width(), 0, w - r->Width(), h), m);
        c->Draw(0, 0, l);
        c->Draw(w - r->Width(), 0, r);
        img->SetStretch(false);
        b.SetHandleType(bmDDB);
        img->Picture()->SetGraphic(&b);
    }
}

void TFrmDialogs::SkinAddOptions()
{
    const bool app = RzRadioAdd6_1->Tag == 1;
    ImgAddRadio6_1->SetVisible(app);
    ImgAddRadio6_2->SetVisible(!app);
    {
        TBmpButtonLink link(RzRadioAdd6_1);
        SkinRadioButton(link, Hex(0xFAFAFA), Hex(0xECECEC));
    }
    {
        TBmpButtonLink link(RzRadioAdd6_2);
        SkinRadioButton(link, Hex(0xF1F1F1), Hex(0xECECEC));
    }
    SkinBmpEdit(*FwEditAdd6_1, Hex(0xF7F7F7), Hex(0xECECEC), app);
    SkinBmpEditIP(*FwEditIPAdd6_2, Hex(0xEFEFEF), Hex(0xECECEC), !app);
    SkinBmpEdit(*FwEditAdd6_2, Hex(0xEFEFEF), Hex(0xECECEC), !app);
    TBmpButtonLink browse(RzBtnBrowse6);
    SkinBmpButton(browse, L"btnwhite3", app ? Hex(0xECECEC) : Hex(0xF7F7F7));
    // The edits stand on the chosen option's band: their own background follows it.
    FwEditAdd6_1->SetParentColor(false);
    FwEditAdd6_1->SetColor(app ? Hex(0xECECEC) : Hex(0xF7F7F7));
    for (TWinControl* e :
         {static_cast<TWinControl*>(FwEditIPAdd6_2), static_cast<TWinControl*>(FwEditAdd6_2)})
        e->SetColor(app ? Hex(0xEFEFEF) : Hex(0xECECEC));
    FwEditAdd6_2->SetParentColor(false);
}

// --- the protocol -------------------------------------------------------------------------------------

void TFrmDialogs::PlaceCorners(TRzBmpButton* Help, int HelpX, TRzBmpButton* Close, int CloseX)
{
    Help->SetLeft(HelpX);
    Close->SetLeft(CloseX);
}

bool TFrmDialogs::SetActiveDlg(TDlgType ADlg)
{
    if (FActiveDlg != dlgNone)
        return false;
    FActiveDlg = ADlg;
    // The corner buttons stand above the notebook. A child window is created below its elder siblings, so
    // the notebook, made first, covered them: they are raised once the windows exist.
    HandleNeeded();
    for (TRzBmpButton* b : {RzBtnClose, RzBtnHelp, RzBtnClose2})
        b->BringToFront();
    RzBtnClose->Show();
    RzBtnHelp->Show();
    RzBtnClose2->Hide();
    FAnswerError->Hide();
    FLastAnswerError.clear();
    for (TLabel* lb : {FInputErrorAdd, FInputErrorApp, FInputErrorIP, FInputErrorReq})
        lb->Hide();
    FInputError = -1;
    TWinControl* focus = nullptr;
    TPanel* page = nullptr;
    auto open = [&](const String& Name, TPanel* Panel) {
        Notebook1->SetActivePage(Name);
        page = Panel;
    };
    // The edit, delete and update pages keep their corner buttons here; the others move them.
    PlaceCorners(RzBtnHelp, 411, RzBtnClose, 434);
    switch (ADlg) {
    case dlgBlockedAdd:
    case dlgTrustedAdd:
        open(L"trustedadd", PanelTrAdd);
        PlaceCorners(RzBtnHelp, 421, RzBtnClose, 444);
        if (RzRadioAdd6_1->Tag == 1)
            focus = FwEditAdd6_1->Edit();
        else if (RzRadioAdd6_2->Tag == 1)
            focus = FwEditIPAdd6_2->EditIP1();
        break;
    case dlgBlockedEditApp:
    case dlgTrustedEditApp:
        open(L"blockededitapp", PanelEditApp);
        ImgAppIcon1->Hide();
        focus = FwEditApp1->Edit();
        break;
    case dlgBlockedEditIP:
    case dlgTrustedEditIP:
        open(L"blockededitip", PanelEditIP);
        focus = FwEditIP3->EditIP1();
        break;
    case dlgBlockedEditReq:
        open(L"blockededitreq", PanelEditReq);
        focus = FwEditReq4->Edit();
        break;
    case dlgBlockedDelete:
    case dlgTrustedDelete: {
        RzBtnHelp->Hide();
        open(L"blockeddelete", PanelDelete);
        for (TRzBmpButton* b : {RzBtnUnblock5, RzBtnCancel5, RzBtnUnblock5_1, RzBtnCancel5_1, RzBtnUnblock5_2,
                                RzBtnCancel5_2, RzBtnDelete9, RzBtnCancel9})
            b->Hide();
        TRzBmpButton *action = nullptr, *cancel = nullptr;
        if (ADlg == dlgTrustedDelete) {
            action = RzBtnDelete9;
            cancel = RzBtnCancel9;
            if (DlgDataType == 0 || DlgDataType == 1)
                ImgAppIcon5->Hide();
        } else if (DlgDataType == 0) {
            action = RzBtnUnblock5;
            cancel = RzBtnCancel5;
        } else if (DlgDataType == 1) {
            action = RzBtnUnblock5_1;
            cancel = RzBtnCancel5_1;
        } else if (DlgDataType == 2) {
            action = RzBtnUnblock5_2;
            cancel = RzBtnCancel5_2;
        }
        if (ADlg == dlgBlockedDelete && DlgDataType >= 0 && DlgDataType <= 2)
            ImgAppIcon5->Hide();
        if (action) {
            action->Show();
            cancel->Show();
            focus = action;
        }
        break;
    }
    case dlgUpdate:
        RzBtnHelp->Hide();
        open(L"update", PanelUpdate);
        focus = RzBtnUpdate10;
        break;
    case dlgAccess:
        RzBtnClose->Hide();
        RzBtnHelp->Hide();
        RzBtnClose2->Show();
        RzBtnClose2->SetLeft(439);
        open(L"access", PanelAccess);
        focus = RzBtnBlock14;
        break;
    case dlgUpdateOk:
    case dlgUpdateNo:
    case dlgRuleGone:
        RzBtnHelp->Hide();
        open(L"dialogyesno", PanelYesNo);
        PlaceCorners(RzBtnHelp, PanelYesNo->Width() - 56, RzBtnClose, PanelYesNo->Width() - 33);
        focus = RzBtnOk16;
        break;
    case dlgUpdateProgress:
        RzBtnHelp->Hide();
        RzBtnClose->Hide();
        open(L"progress", PanelProgress);
        break;
    default:
        break;
    }
    if (page)
        SetClientSize(page->Width(), page->Height());
    FillControlsByData();

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetBounds(work.left + (work.right - work.left - Width()) / 2,
              work.top + (work.bottom - work.top - Height()) / 2, Width(), Height());
    SetWindowRgn(Handle(), CreateRoundRectRgn(0, 0, Width() + 1, Height() + 1, 10, 10), TRUE);
    SetActiveControl(focus);
    FShowFocus = focus;

    if (frmShad) {
        frmShad->UpdatePos();
        frmShad->Init2(ADlg == dlgAccess ? L"shadow" : L"shadow_bt");
        frmShad->ClearBitmap();
        frmShad->UpdateWindow(255);
    }
    return true;
}

void TFrmDialogs::SetDeleteTexts()
{
    if (FActiveDlg == dlgBlockedDelete) {
        lbCap5->SetCaption(RuleText(18));
        if (DlgDataType >= 0 && DlgDataType <= 2)
            lbMsg5->SetCaption(RuleText(20 + DlgDataType));
    } else {
        lbCap5->SetCaption(RuleText(19));
        if (DlgDataType == 0 || DlgDataType == 1)
            lbMsg5->SetCaption(RuleText(27 + DlgDataType));
    }
}

void TFrmDialogs::FillControlsByData()
{
    switch (FActiveDlg) {
    case dlgBlockedAdd:
    case dlgTrustedAdd:
        lbCap6->SetCaption(RuleText(FActiveDlg == dlgBlockedAdd ? 0 : 29));
        RzRadioAdd6_1->SetCaption(RuleText(FActiveDlg == dlgBlockedAdd ? 1 : 30));
        // Every add starts empty: what the last one typed belongs to another rule, perhaps of the other
        // list, and Add would move that rule.
        FwEditAdd6_1->Edit()->SetText(L"");
        for (int i = 1; i <= 4; ++i)
            FwEditIPAdd6_2->EditIP(i)->SetText(L"");
        FwEditAdd6_2->Edit()->SetText(L"");
        break;
    case dlgBlockedEditApp:
    case dlgTrustedEditApp:
        LbCap2->SetCaption(RuleText(FActiveDlg == dlgBlockedEditApp ? 8 : 9));
        FwEditApp1->Edit()->SetText(L"");
        break;
    case dlgBlockedEditIP:
    case dlgTrustedEditIP:
        lbCap3->SetCaption(RuleText(FActiveDlg == dlgBlockedEditIP ? 12 : 13));
        break;
    case dlgBlockedEditReq:
        FwEditReq4->Edit()->SetText(L"");
        break;
    case dlgBlockedDelete:
    case dlgTrustedDelete:
        lbAppName5->SetCaption(L"");
        SetDeleteTexts();
        break;
    case dlgUpdate:
        lbMsg10->SetCaption(LangStr(LangUpdateTexts, 2));
        break;
    case dlgUpdateOk:
    case dlgUpdateNo:
        LbCap16->SetCaption(LangStr(LangUpdateTexts, 6));
        LbMsg16->SetCaption(LangStr(LangUpdateTexts, FActiveDlg == dlgUpdateOk ? 8 : 9));
        // A failed update says so on the result page, for this one show.
        if (FActiveDlg == dlgUpdateNo && !FResultText.empty()) {
            LbMsg16->SetCaption(FResultText);
            FResultText.clear();
        }
        RzBtnOk16->SetCaption(LangStr(LangUpdateTexts, 10));
        break;
    case dlgRuleGone:
        LbCap16->SetCaption(LangStr(LangRuleGoneTexts, 0));
        LbMsg16->SetCaption(LangStr(LangRuleGoneTexts, 1));
        RzBtnOk16->SetCaption(LangStr(LangUpdateTexts, 10));
        break;
    case dlgUpdateProgress:
        lbCap17->SetCaption(LangStr(LangUpdateTexts, 7));
        RzBtnCancel17->SetCaption(LangStr(LangUpdateTexts, 12));
        break;
    default:
        break;
    }
}

void TFrmDialogs::Show_()
{
    // The prompt comes unasked, over whatever the user was typing into; a prompt shown again over itself
    // keeps the window it came over.
    if (FActiveDlg == dlgAccess) {
        const HWND front = GetForegroundWindow();
        const bool own = HandleAllocated() && front == Handle();
        const bool shadow = frmShad && frmShad->HandleAllocated() && front == frmShad->Handle();
        if (!own && !shadow)
            FReturnTo = front;
    } else {
        FReturnTo = nullptr;
    }
    SetFormStyle(fsNormal);
    Show();
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // The page's own control answers the keys at every showing, whatever held the focus before (the last
    // answer's button, or nothing once the last page hid).
    if (FShowFocus && FShowFocus->CanFocus()) {
        SetActiveControl(FShowFocus);
        ::SetFocus(FShowFocus->Handle());
    }
    WatchOtherWindows(FActiveDlg == dlgAccess);
}

// While the prompt shows, any other window of the thread that takes the focus or is placed or shown may have
// come up over it: this system lifts a window on the display whenever one of its controls takes the focus
// (a tab or mode button clicked, the window activated), and a window shown again comes up where it last
// stood on the display. All those roads pass here, so the prompt is lifted again after each of them.
namespace {

TFrmDialogs* Watcher = nullptr;
HHOOK WatchHook = nullptr;
constexpr UINT WM_KEEPINFRONT = WM_APP + 0x56;

LRESULT CALLBACK WatchOthers(int Code, WPARAM W, LPARAM L)
{
    if (Code == HC_ACTION && Watcher)
        Watcher->OtherWindowMessage(*reinterpret_cast<const CWPRETSTRUCT*>(L));
    return CallNextHookEx(WatchHook, Code, W, L);
}

} // namespace

void TFrmDialogs::WatchOtherWindows(bool On)
{
    if (On && !WatchHook) {
        WatchHook = SetWindowsHookExW(WH_CALLWNDPROCRET, WatchOthers, nullptr, GetCurrentThreadId());
        Watcher = WatchHook ? this : nullptr;
    } else if (!On && WatchHook && Watcher == this) {
        UnhookWindowsHookEx(WatchHook);
        WatchHook = nullptr;
        Watcher = nullptr;
    }
}

void TFrmDialogs::OtherWindowMessage(const CWPRETSTRUCT& M)
{
    if (M.message != WM_SETFOCUS && M.message != WM_WINDOWPOSCHANGED)
        return;
    const HWND root = GetAncestor(M.hwnd, GA_ROOT);
    // Top-most windows (hints, menus) may stand over the prompt; the prompt and its shadow are its own.
    if (!root || root == Handle() || (frmShad && frmShad->HandleAllocated() && root == frmShad->Handle()) ||
        (GetWindowLongW(root, GWL_EXSTYLE) & WS_EX_TOPMOST) || FKeepPosted)
        return;
    // Lifted once the message that raised the other window is done with: the display lifts it only then.
    FKeepPosted = PostMessageW(Handle(), WM_KEEPINFRONT, 0, 0) != FALSE;
}

void TFrmDialogs::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_KEEPINFRONT:
        FKeepPosted = false;
        KeepInFront();
        return;
    case WM_SETFOCUS:
        // The form itself never keeps the focus: its page's control takes it, so Enter and the arrows
        // reach a button.
        TForm::Dispatch(M);
        if (ActiveControl() && ActiveControl() != this && ActiveControl()->CanFocus() &&
            GetFocus() == Handle())
            ::SetFocus(ActiveControl()->Handle());
        return;
    default:
        TForm::Dispatch(M);
    }
}

void TFrmDialogs::KeepInFront()
{
    if (FActiveDlg != dlgAccess || !HandleAllocated() || !IsWindowVisible(Handle()))
        return;
    // Being top-most in the system's order is not enough: Wine lifts a window on the display only when it
    // comes to the very top of that order, so the prompt leaves the top-most band for a moment and comes
    // back to its top. The shadow comes up first and so stays right under it.
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (frmShad && frmShad->HandleAllocated() && frmShad->Visible())
        SetWindowPos(frmShad->Handle(), HWND_TOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, flags);
}

void TFrmDialogs::Hide_()
{
    // Only a prompt that has the keys hands them on: one the user already left keeps them where they went.
    const bool prompt = FActiveDlg == dlgAccess;
    const bool had =
        HandleAllocated() && (GetActiveWindow() == Handle() || GetForegroundWindow() == Handle());
    Hide();
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
    SetFormStyle(fsStayOnTop);
    if (prompt && had)
        GiveActivationBack();
    FReturnTo = nullptr;
}

void TFrmDialogs::GiveActivationBack()
{
    // A modal dialog's loop hands the activation back when it ends; the prompt is modeless, and hiding the
    // active window leaves the thread with no active window and the keys with nobody. The window must
    // still be there to be used: shown and taking input.
    const HWND to = FReturnTo;
    if (!to || !IsWindow(to) || !IsWindowVisible(to) || !IsWindowEnabled(to))
        return;
    DWORD pid = 0;
    if (GetWindowThreadProcessId(to, &pid) == GetCurrentThreadId()) {
        // A window of this thread: activating it gives the focus back to the control that had it (the
        // form's activation does that), and the display's keyboard with it.
        SetActiveWindow(to);
        SetForegroundWindow(to);
        if (const HWND focus = GetFocus(); focus && GetAncestor(focus, GA_ROOT) == to)
            ::SetFocus(focus);
    } else {
        SetForegroundWindow(to);
    }
}

void TFrmDialogs::DoHide()
{
    TForm::DoHide();
    WatchOtherWindows(false);
    FActiveDlg = dlgNone;
    Moving = false;
    if (frmShad)
        frmShad->Hide();
    // Hidden between dialogs: the backgrounds are decoded again when a dialog next paints.
    LetPicturesGo(this);
}

// --- language -----------------------------------------------------------------------------------------

void TFrmDialogs::AdjustOriginSizes()
{
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TRzBmpButton*>(Components(i)))
            if (LowerCase(b->Name()).find(L"radio") == String::npos)
                b->SetAutoSize(false);
    // The design widths and positions, so a language with longer captions never leaves a button wider than
    // the next language needs.
    auto at = [](TControl* C, int Left, int Width = 0) {
        C->SetBounds(Left, C->Top(), Width > 0 ? Width : C->Width(), C->Height());
    };
    auto width = [](TControl* C, int Width) { C->SetWidth(Width); };
    at(RzBtnBrowse2, 352, 97);
    width(FwEditApp1, 328);
    at(RzBtnChangeApp2, 118, 140);
    at(RzBtnCancel2, 262, 73);
    at(FwEditIP3, 101);
    at(lbPort3, 285);
    at(FwEditPort3, 317);
    at(RzBtnChangeIP3, 141, 93);
    at(RzBtnCancel3, 240, 73);
    at(RzBtnChangeReq4, 127, 123);
    at(RzBtnCancel4, 256, 73);
    at(RzBtnUnblock5, 105, 159);
    at(RzBtnUnblock5_1, 146, 118);
    at(RzBtnUnblock5_2, 105, 159);
    for (TRzBmpButton* b : {RzBtnCancel5, RzBtnCancel5_1, RzBtnCancel5_2})
        at(b, 269, 73);
    at(RzBtnDelete9, 166, 74);
    at(RzBtnCancel9, 243, 73);
    at(RzBtnBrowse6, 342, 97);
    width(FwEditAdd6_1, 285);
    at(FwEditAdd6_2, 285, 70);
    at(RzBtnAdd6, 152, 91);
    at(RzBtnCancel6, 245, 73);
    at(RzBtnUpdate10, 107, 167);
    at(RzBtnCancel10, 280, 83);
    at(LbText14_1, 32);
    at(LbText14_2, 97);
    at(LbText14_3, 78);
    at(RzBtnAllow14, 17, 147);
    at(RzBtnBlock14, 361, 88);
    // Also the two the language tables give no place of their own: the box's caption and the progress
    // page's Cancel must never be cut.
    at(RzBtnCheck14, 20, 160);
    at(RzBtnCancel17, 197, 73);
}

void TFrmDialogs::ChangeLanguage(int Idx)
{
    if (Idx < 0 || Idx > 2)
        return;
    // The texts are read for Idx whatever the current language is; the current one is put back after.
    struct TLangScope {
        int Saved = LangIndex;
        ~TLangScope() { LangIndex = Saved; }
    } scope;
    LangIndex = Idx;
    AdjustOriginSizes();

    lbSelApp1->SetCaption(RuleText(10));
    RzBtnBrowse2->SetCaption(RuleText(4));
    RzBtnBrowse6->SetCaption(RuleText(4));
    RzBtnChangeApp2->SetCaption(RuleText(11));
    lbIP3->SetCaption(RuleText(14));
    lbPort3->SetCaption(RuleText(7));
    lbPort6->SetCaption(RuleText(7));
    RzBtnChangeIP3->SetCaption(RuleText(15));
    LbCap4->SetCaption(RuleText(16));
    RzBtnChangeReq4->SetCaption(RuleText(17));
    RzBtnUnblock5->SetCaption(RuleText(23));
    RzBtnUnblock5_1->SetCaption(RuleText(24));
    RzBtnUnblock5_2->SetCaption(RuleText(25));
    RzBtnDelete9->SetCaption(RuleText(26));
    for (TRzBmpButton* b : {RzBtnCancel2, RzBtnCancel3, RzBtnCancel4, RzBtnCancel5, RzBtnCancel5_1,
                            RzBtnCancel5_2, RzBtnCancel6, RzBtnCancel9, RzBtnCancel16})
        b->SetCaption(RuleText(6));
    const bool blockedAdd = FActiveDlg == dlgBlockedAdd;
    lbCap6->SetCaption(RuleText(blockedAdd ? 0 : 29));
    RzRadioAdd6_1->SetCaption(RuleText(blockedAdd ? 1 : 30));
    RzRadioAdd6_2->SetCaption(RuleText(2));
    RzBtnAdd6->SetCaption(RuleText(5));
    lbCap10->SetCaption(LangStr(LangUpdateTexts, 0));
    lbMsg10->SetCaption(LangStr(LangUpdateTexts, 2));
    RzBtnUpdate10->SetCaption(LangStr(LangUpdateTexts, 4));
    RzBtnCancel10->SetCaption(LangStr(LangUpdateTexts, 5));
    LbCap16->SetCaption(LangStr(LangUpdateTexts, 6));
    RzBtnOk16->SetCaption(LangStr(LangUpdateTexts, 10));
    lbCap17->SetCaption(LangStr(LangUpdateTexts, 7));
    RzBtnCancel17->SetCaption(LangStr(LangUpdateTexts, 12));
    FlbMsg14_2->SetCaption(LangStr(LangAccessMsg, FAccept == L"1" ? 1 : 0));
    LbText14_1->SetCaption(LangStr(LangAccessLabels, 0));
    LbText14_2->SetCaption(LangStr(LangAccessLabels, 1));
    LbText14_3->SetCaption(LangStr(LangAccessLabels, 2));
    RzBtnCheck14->SetCaption(LangStr(LangAccessLabels, 3));
    RzBtnAllow14->SetCaption(LangStr(LangAccessLabels, 4));
    RzBtnBlock14->SetCaption(LangStr(LangAccessLabels, 5));
    LbCap2->SetCaption(RuleText(FActiveDlg == dlgBlockedEditApp ? 8 : 9));
    lbCap3->SetCaption(RuleText(FActiveDlg == dlgBlockedEditIP ? 12 : 13));
    SetDeleteTexts();
    if (!FLastAnswerError.empty())
        FAnswerError->SetCaption(LangStr(LangAnswerFailed));
    if (FInputError >= 0)
        InputErrorLabel()->SetCaption(LangStr(LangInputErrors, FInputError));

    ReLay(LangIsEnglish);
}

void TFrmDialogs::ReLay(bool English)
{
    // "trustedadd"
    if (Grow(RzBtnBrowse6)) {
        RzBtnBrowse6->SetLeft(477 - RzBtnBrowse6->Width() - 38);
        FwEditAdd6_1->SetWidth(std::max(30, RzBtnBrowse6->Left() - 4 - FwEditAdd6_1->Left()));
    }
    Grow(RzBtnAdd6);
    Grow(RzBtnCancel6);
    if (RzBtnAdd6->Width() != 91 || RzBtnCancel6->Width() != 73)
        Centre(RzBtnAdd6, RzBtnCancel6, 477, 4);
    else
        RzBtnCancel6->SetLeft(RzBtnAdd6->Left() + RzBtnAdd6->Width() + 4);
    FwEditAdd6_2->SetLeft(lbPort6->Left() + lbPort6->Width() + 17);

    // "blockededitapp"
    const int appWidth = PanelEditApp->Width();
    if (Grow(RzBtnBrowse2)) {
        RzBtnBrowse2->SetLeft(appWidth - RzBtnBrowse2->Width() - 18);
        FwEditApp1->SetWidth(std::max(50, RzBtnBrowse2->Left() - 3 - FwEditApp1->Left()));
    }
    Grow(RzBtnChangeApp2);
    Grow(RzBtnCancel2);
    if (RzBtnChangeApp2->Width() != 140)
        Centre(RzBtnChangeApp2, RzBtnCancel2, appWidth, 4);
    else
        RzBtnCancel2->SetLeft(RzBtnChangeApp2->Left() + RzBtnChangeApp2->Width() + 4);

    // "blockededitip"
    if (lbIP3->Width() > 15)
        FwEditIP3->SetLeft(std::min(lbIP3->Left() + lbIP3->Width() + 10, 278 - FwEditIP3->Width()));
    if (lbPort3->Width() > 25)
        FwEditPort3->SetLeft(std::min(lbPort3->Left() + lbPort3->Width() + 10, 462 - FwEditPort3->Width()));
    Grow(RzBtnChangeIP3);
    Grow(RzBtnCancel3);
    if (RzBtnChangeIP3->Width() != 93 || RzBtnCancel3->Width() != 73)
        Centre(RzBtnChangeIP3, RzBtnCancel3, PanelEditIP->Width(), 6);
    else
        RzBtnCancel3->SetLeft(RzBtnChangeIP3->Left() + RzBtnChangeIP3->Width() + 6);

    // "blockededitreq"
    Grow(RzBtnChangeReq4);
    Grow(RzBtnCancel4);
    if (RzBtnChangeReq4->Width() != 123 || RzBtnCancel4->Width() != 73)
        Centre(RzBtnChangeReq4, RzBtnCancel4, PanelEditReq->Width(), 6);
    else
        RzBtnCancel4->SetLeft(RzBtnChangeReq4->Left() + RzBtnChangeReq4->Width() + 6);

    // "blockeddelete"
    if (!English) {
        struct {
            TRzBmpButton *Action, *Cancel;
            int Width;
            bool Always;
        } pairs[] = {{RzBtnUnblock5, RzBtnCancel5, 159, false},
                     {RzBtnUnblock5_1, RzBtnCancel5_1, 118, true},
                     {RzBtnUnblock5_2, RzBtnCancel5_2, 159, false},
                     {RzBtnDelete9, RzBtnCancel9, 74, false}};
        for (auto& p : pairs) {
            Grow(p.Action);
            Grow(p.Cancel);
            if (p.Always || p.Action->Width() != p.Width || p.Cancel->Width() != 73)
                Centre(p.Action, p.Cancel, PanelDelete->Width(), 6);
            p.Action->SetLeft(std::max(10, p.Action->Left()));
            p.Cancel->SetLeft(p.Action->Left() + p.Action->Width() + 6);
        }
    }

    // "update"
    Grow(RzBtnUpdate10);
    Grow(RzBtnCancel10);
    Centre(RzBtnUpdate10, RzBtnCancel10, PanelUpdate->Width(), 6);

    // "progress"
    if (Grow(RzBtnCancel17))
        RzBtnCancel17->SetLeft((PanelProgress->Width() - RzBtnCancel17->Width()) / 2);

    // "access"
    for (TLabel* lb : {LbText14_1, LbText14_2, LbText14_3})
        lb->SetLeft(125 - lb->Width());
    if (!English) {
        Grow(RzBtnAllow14);
        Grow(RzBtnBlock14);
        RzBtnBlock14->SetLeft(467 - RzBtnBlock14->Width() - 18);
        RzBtnCheck14->SetAutoSize(true);
    }
}

// --- the rule lists' and the update's fields ----------------------------------------------------------

bool TFrmDialogs::AddAppChosen()
{
    return RzRadioAdd6_1->Tag == 1;
}

String TFrmDialogs::AddPath()
{
    return Trim(FwEditAdd6_1->Edit()->Text());
}

static String JoinOctets(TFwBmpEditIP* E)
{
    String ip;
    for (int i = 1; i <= 4; ++i) {
        int v = 0;
        if (!TryStrToInt(Trim(E->EditIP(i)->Text()), v))
            v = 0;
        ip += (i > 1 ? L"." : L"") + IntToStr(v);
    }
    return ip;
}

String TFrmDialogs::AddIp()
{
    return JoinOctets(FwEditIPAdd6_2);
}

String TFrmDialogs::AddPort()
{
    return Trim(FwEditAdd6_2->Edit()->Text());
}

void TFrmDialogs::SetEditApp(const String& Name, const String& Path, HICON Icon)
{
    lbAppName1->SetCaption(Name);
    FwEditApp1->Edit()->SetText(Path);
    if (Icon) {
        auto icon = std::make_unique<TIcon>();
        icon->SetHandle(CopyIcon(Icon));
        ImgAppIcon1->Picture()->SetGraphic(std::move(icon));
        ImgAppIcon1->Show();
    }
}

String TFrmDialogs::EditAppPath()
{
    return Trim(FwEditApp1->Edit()->Text());
}

void TFrmDialogs::SetEditIP(const String& P1, const String& P2, const String& P3, const String& P4,
                            const String& Port)
{
    const String parts[] = {P1, P2, P3, P4};
    for (int i = 1; i <= 4; ++i)
        FwEditIP3->EditIP(i)->SetText(parts[i - 1]);
    FwEditPort3->Edit()->SetText(Port);
}

String TFrmDialogs::EditIp()
{
    return JoinOctets(FwEditIP3);
}

String TFrmDialogs::EditPort()
{
    return Trim(FwEditPort3->Edit()->Text());
}

void TFrmDialogs::SetEditReq(const String& Text)
{
    FwEditReq4->Edit()->SetText(Text);
}

String TFrmDialogs::EditReq()
{
    return Trim(FwEditReq4->Edit()->Text());
}

void TFrmDialogs::SetDeleteItem(const String& Name, HICON Icon)
{
    lbAppName5->SetCaption(Name);
    if (Icon) {
        auto icon = std::make_unique<TIcon>();
        icon->SetHandle(CopyIcon(Icon));
        ImgAppIcon5->Picture()->SetGraphic(std::move(icon));
        ImgAppIcon5->Show();
    }
}

void TFrmDialogs::SetUpdateText(const String& Text)
{
    lbUpdate10->SetCaption(Text);
}

void TFrmDialogs::SetProgressText(const String& Text)
{
    lbMsg17->SetCaption(Text);
}

void TFrmDialogs::SetProgressPos(int Pos)
{
    FwProgress17->SetPos(Pos);
}
