// The chart hint window: its layered picture, the texts of the shown point, dragging along the chart and
// the deferred close.

#include "firewall_ui/Unit2.h"

#include <algorithm>

#include "firewall_ui/frTrafficChart.h"
#include "framework/Imaging.h"
#include "framework/StdCtrls.h"
#include "service_link/LayeredBitmap.h"
#include "service_link/uLang.h"

TForm2* Form2 = nullptr;

namespace {

constexpr TColor HintRGB(int R, int G, int B)
{
    return TColor(R | (G << 8) | (B << 16));
}

constexpr int RowTops[5] = {68, 82, 96, 110, 124};
constexpr TColor TextGrey = HintRGB(111, 111, 111);
// The columns as the card's picture lays them out: names from the left, shares and their "%" head
// right-aligned, the value pairs right-aligned to the card's right part.
constexpr int NameLeft = 27;
constexpr int RateRight = 166;
constexpr int PercentLeft = 153;
constexpr int PairRight = 238;
// The least room between two columns' texts.
constexpr int ColumnGap = 6;

} // namespace

TForm2::TForm2(TComponent* AOwner)
    : TForm(AOwner), FHintBitmap(std::make_unique<TBitmap>()), FHintAlphaBitmap(std::make_unique<TBitmap>()),
      FHintBackground(std::make_unique<TBitmap>()), FWork(std::make_unique<TBitmap>())
{
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetClientSize(267, 176);
    Timer2 = new TTimer(this);
    Timer2->SetEnabled(false);
    Timer2->SetInterval(50);
    Timer2->SetOnTimer([this](TObject* S) { Timer2Timer(S); });
    OnActivate = [this](TObject*) { HintValuesChanged(); };
    OnDeactivate = [this](TObject*) { Timer2->SetEnabled(true); };
    FormCreate();
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::FormCreate()
{
    SetWindowLongPtrW(Handle(), GWL_EXSTYLE, WS_EX_LAYERED);
    FTrafficFrame = nullptr;
    TPngImage png;
    int w = ClientWidth(), h = ClientHeight();
    try {
        LoadPngResource(png, L"radio");
        w = png.Width();
        h = png.Height();
    } catch (const Exception&) {
        // Without its picture the window stays transparent; the chart goes on working.
    }
    layered::Clear(*FHintBackground, w, h);
    layered::Clear(*FHintAlphaBitmap, w, h);
    layered::Clear(*FHintBitmap, w, h);
    if (!png.Empty())
        layered::CopyBlock(png, 0, 0, w, h, *FHintBackground, *FHintAlphaBitmap, 0, 0);
    SetClientSize(w, h);
    FWork->Assign(FHintBackground.get());
}

void TForm2::RestoreBackground()
{
    FWork->Assign(FHintBackground.get());
}

void TForm2::HintValuesChanged()
{
    RestoreBackground();
    String date;
    String names[5], rates[5], pairs[5];
    const int i = FTrafficFrame ? FTrafficFrame->HintIdx : -1;
    const bool empty = !FTrafficFrame || i < 0 || i >= int(FTrafficFrame->FirstHintValues.size()) ||
                       i >= int(FTrafficFrame->SecondHintValues.size()) ||
                       FTrafficFrame->FirstHintValues[size_t(i)].ZeroFlag;
    if (empty) {
        names[4] = L"Other";
        for (int k = 0; k < 5; ++k) {
            rates[k] = L"0";
            pairs[k] = L"0 / 0";
        }
    } else {
        const THintValueRec& F = FTrafficFrame->FirstHintValues[size_t(i)];
        const THintValueRec& S = FTrafficFrame->SecondHintValues[size_t(i)];
        int year, month, day;
        DecodeDate(F.Dt, year, month, day);
        date = LangDateText(year, month, day, LangIndex) + L", " + FormatDateTime(L"hh:nn:ss", F.Dt);
        for (int k = 1; k <= 4; ++k) {
            names[k - 1] = F.ProcValue(k).ProcName;
            rates[k - 1] = IntToStr(int64_t(Trunc(F.ProcValue(k).rate)));
            pairs[k - 1] = F.ProcValue(k).ValueS + L" / " + S.ProcValue(k).ValueS;
        }
        names[4] = L"Other";
        rates[4] = IntToStr(int64_t(Trunc(F.RestRate)));
        pairs[4] = F.RestValueS + L" / " + S.RestValueS;
    }
    DrawHint(date, names, rates, pairs);
    UpdateLayered(255);
}

void TForm2::DrawHint(const String& Date, const String (&Names)[5], const String (&Rates)[5],
                      const String (&Pairs)[5])
{
    FLastTexts.assign(1, Date);
    TCanvas* c = FWork->Canvas();
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetName(L"Tahoma");
    c->Font()->SetSize(8);
    c->Font()->SetStyle(0);
    c->Font()->SetColor(HintRGB(76, 143, 192));
    c->TextOut(26, 20, Date);
    c->Font()->SetColor(TextGrey);
    // Right-aligned by the width the text is inked at (TextOut draws at its glyphs' advances).
    auto inked = [c](const String& Text) {
        c->TextExtent(Text); // selects the font into the DC
        return TextLineWidth(c->Handle(), Text, DT_NOPREFIX);
    };
    // Large rates (hundreds of thousands of Kb a second) make pairs wider than the card's design leaves
    // them: the shares and their head then move left to keep a gap, and names give way to the shares.
    int widestPair = 0, widestRate = 0;
    for (int r = 0; r < 5; ++r) {
        widestPair = std::max(widestPair, inked(Trim(Pairs[r])));
        widestRate = std::max(widestRate, inked(Rates[r]));
    }
    const int shift = std::max(0, RateRight - (PairRight - widestPair - ColumnGap));
    const int rateRight = RateRight - shift;
    const int nameRight = rateRight - widestRate - ColumnGap;
    for (int r = 0; r < 5; ++r) {
        FLastTexts.push_back(Names[r]);
        FLastTexts.push_back(Rates[r]);
        FLastTexts.push_back(Pairs[r]);
        c->Font()->SetColor(TextGrey);
        if (inked(Names[r]) <= nameRight - NameLeft) {
            c->TextOut(NameLeft, RowTops[r], Names[r]);
        } else {
            HDC dc = c->Handle();
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, ColorToColorRef(TextGrey));
            DrawTextLine(dc, Names[r], RECT{NameLeft, RowTops[r], nameRight, RowTops[r] + 14},
                         DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        c->TextOut(rateRight - inked(Rates[r]), RowTops[r], Rates[r]);
        // "a / b": a and b in their series' colours, the slash grey, all right-aligned to one edge.
        const String& pair = Pairs[r];
        size_t slash = pair.find(L'/');
        String before = Trim(pair.substr(0, slash));
        String fromSlash = slash == String::npos ? String() : Trim(pair.substr(slash));
        String after = slash == String::npos ? String() : Trim(pair.substr(slash + 1));
        c->Font()->SetColor(FirstColor);
        c->TextOut(PairRight - inked(Trim(pair)), RowTops[r], before);
        c->Font()->SetColor(TextGrey);
        c->TextOut(PairRight - inked(fromSlash), RowTops[r], fromSlash);
        c->Font()->SetColor(SecondColor);
        c->TextOut(PairRight - inked(after), RowTops[r], after);
    }
    c->Font()->SetStyle(fsBold);
    c->Font()->SetColor(TextGrey);
    c->TextOut(NameLeft, 50, LangStr(LangHintHeads, 0));
    c->TextOut(PercentLeft - shift, 50, L"%");
    const bool traffic = !FTrafficFrame || FTrafficFrame->FTrafFlag;
    const String head = LangStr(LangHintHeads, traffic ? 1 : 2);
    // Longer heads of other languages move left rather than run off the card, but not over the "%".
    const int headRight = FHintBitmap->Width() - 12, headLeft = rateRight + 2;
    c->TextExtent(head); // selects the font for the measures below
    HDC dc = c->Handle();
    auto width = [dc](const String& Text) { return TextLineWidth(dc, Text, DT_NOPREFIX); };
    const int x = std::min(traffic ? 182 : 177, headRight - width(head));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToColorRef(c->Font()->Color()));
    if (x >= headLeft) {
        DrawTextLine(dc, head, RECT{x, 50, headRight, 64}, DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    // Too long for one line (a longer translation): two lines, right-aligned, set close and raised so
    // the second ends above the first row; drawn at their measured advances, which keep them on the card.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int step = tm.tmHeight - tm.tmInternalLeading;
    const int secondTop = RowTops[0] - 2 - tm.tmHeight, firstTop = secondTop - step;
    for (size_t cut = head.rfind(L' '); cut != String::npos && cut > 0; cut = head.rfind(L' ', cut - 1)) {
        const String first = TrimRight(head.substr(0, cut)), second = Trim(head.substr(cut));
        if (width(first) > headRight - headLeft || width(second) > headRight - headLeft)
            continue;
        DrawTextLine(dc, first, RECT{headLeft, firstTop, headRight, firstTop + tm.tmHeight},
                     DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
        DrawTextLine(dc, second, RECT{headLeft, secondTop, headRight, secondTop + tm.tmHeight},
                     DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
        return;
    }
    TRect r(headLeft, 50, headRight, 64);
    c->TextRect(r, head, tfRight | tfSingleLine | tfEndEllipsis | tfNoPrefix);
}

void TForm2::UpdateLayered(uint8_t Alpha)
{
    // The picture keeps straight colours until here, so each pixel is multiplied by its alpha once; GDI
    // text cleared the alpha bytes it touched, which come back from the kept copy.
    layered::Premultiply(*FHintBitmap, *FWork, *FHintAlphaBitmap);
    // Pushed where the window stands: a position of its own would come back as a move, which redraws.
    layered::Push(Handle(), *FHintBitmap, nullptr, Alpha);
}

void TForm2::WMMove()
{
    if (!FTrafficFrame)
        return;
    RECT r;
    GetWindowRect(Handle(), &r);
    TPoint p = FTrafficFrame->chMainChart->ScreenToClient(TPoint(r.left + 40, 0));
    int x = p.x, y = p.y;
    FTrafficFrame->CalcHintValues(x, y);
    // With no point under the column the window keeps showing the one it had.
    if (FTrafficFrame->GetHintIdx(p.x) >= 0)
        FTrafficFrame->HintPosChanged(x, y);
    HintValuesChanged();
}

void TForm2::Timer2Timer(TObject*)
{
    Timer2->SetEnabled(false);
    if (FTrafficFrame)
        FTrafficFrame->FormShow_(0, 0, 0, 0);
}

void TForm2::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_NCHITTEST:
        TForm::Dispatch(Message);
        // The whole window drags.
        if (Message.Result == HTCLIENT)
            Message.Result = HTCAPTION;
        return;
    case WM_MOVE:
        TForm::Dispatch(Message);
        WMMove();
        return;
    default:
        TForm::Dispatch(Message);
    }
}
