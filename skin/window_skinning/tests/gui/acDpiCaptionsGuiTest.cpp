// Skinned captions read from the screen beside what the system shows, at the screen's resolution (the test
// set runs at 96 dpi, and again at 120 and 144 through scripts/at-dpi): check box and radio button captions
// of dialogs, left to right and mirrored, as large as their unskinned twins' and whole; a framework status
// bar's panel texts whole as the twin's; a form's title whole, and mirrored, Latin or Arabic, as far from its
// icon as left to right. Screenshots: screens/dpi_boxes_twin*.png, screens/dpi_boxes_skinned*.png,
// screens/dpi_status_twin*.png, screens/dpi_status_skinned*.png, screens/dpi_title_ltr*.png,
// screens/dpi_title_rtl*.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/ComCtrlsBars.h"
#include "framework/Strings.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/sDialogs.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/DialogTemplate.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"
#include "skin/window_skinning/tests/ScreenProbe.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

using namespace probe;

namespace {

constexpr int DialogX = 120, DialogY = 100;

// Plain light sections with black texts, as the system's dialog shows them, and black glyphs.
struct TBoxesSkin : TAdapterSkin {
    TBoxesSkin()
    {
        Section(L"DIALOG", 0xE0E0E0, 0);
        auto& box = Section(L"CHECKBOX", 0xE0E0E0, 0);
        box.FontColor.Color = box.Props[0].FontColor.Color = 0x000000;
        auto& title = Section(L"FORMTITLE", 0x802020, 0);
        title.FontColor.Color = title.Props[0].FontColor.Color = 0xFFFFFF;
        Section(L"GLOBALINFO", 0x000000, 0);
        for (const wchar_t* name : {L"BOXUNCHECKED", L"BOXCHECKED", L"RADIOUNCHECKED", L"RADIOCHECKED"})
            Strip(L"GLOBALINFO", name, {0xFF000000, 0xFF000000, 0xFF000000}, 13, 13);
        M->InitConstantIndexes();
        M->SetSkinningRules(srStdDialogs);
        M->InstallHook();
    }
    ~TBoxesSkin()
    {
        FreeDestroyedProviders();
        M->UnInstallHook();
    }
};

struct TBoxCase {
    const wchar_t* Caption;
    DWORD Style;
    short Width; // in dialog units: room for the twin's box and caption with a little to spare
};

const TBoxCase BoxCases[] = {{L"Check", BS_AUTOCHECKBOX, 40},
                             {L"Radio 1", BS_AUTORADIOBUTTON, 44},
                             {L"Check box caption", BS_AUTOCHECKBOX, 110}};
constexpr WORD FirstBoxId = 101;

HWND ShowBoxes(bool Mirrored, bool Skinned)
{
    TDialogTemplate t(WS_POPUP | WS_CAPTION, L"Boxes", Mirrored ? WS_EX_LAYOUTRTL : 0);
    // The focus, with its frame round the caption, goes to a button of its own.
    t.Add(0x80, nullptr, L"OK", BS_PUSHBUTTON | WS_TABSTOP, 130, 90, 50, 14, IDOK);
    short y = 8;
    WORD id = FirstBoxId;
    for (const TBoxCase& c : BoxCases) {
        t.Add(0x80, nullptr, c.Caption, c.Style, 10, y, c.Width, 10, id++);
        y += 16;
    }
    HWND d = t.Create();
    if (Skinned)
        EXPECT_TRUE(guiwait::PumpUntil([&] { return GetPropW(d, AdapterProp) != nullptr; }));
    SetWindowPos(d, HWND_TOP, DialogX, DialogY, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(d, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return d;
}

// A box's caption on the screen: its inked columns and rows, from the control's edges; the box itself, the
// run of ink at its side, left out.
struct TCaptionInk {
    int First = -1, Last = -1, Top = -1, Bottom = -1;
    int Width() const { return First < 0 ? 0 : Last - First + 1; }
    int Height() const { return Top < 0 ? 0 : Bottom - Top + 1; }
    bool operator==(const TCaptionInk&) const = default;
};

TCaptionInk CaptionInk(TBitmap& Screen, const TRect& R, bool BoxAtRight)
{
    std::vector<int> c = InkColumns(Screen, R);
    const int n = int(c.size());
    // The box: the first run of ink from its side, up to a gap of two blank columns.
    auto at = [&](int I) -> int& { return c[size_t(BoxAtRight ? n - 1 - I : I)]; };
    int i = 0;
    while (i < n && !at(i))
        ++i;
    while (i < n && (at(i) || (i + 1 < n && at(i + 1))))
        at(i++) = 0;
    TCaptionInk ink;
    for (int x = 0; x < n; ++x)
        if (c[size_t(x)]) {
            if (ink.First < 0)
                ink.First = x;
            ink.Last = x;
        }
    if (ink.First < 0)
        return ink;
    // Its rows: ink by the same rule as the columns', across the caption's columns.
    const uint32_t back = CommonestColour(Screen, R);
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left + ink.First; x <= R.left + ink.Last; ++x)
            if (std::abs(Luma(Rgb(Screen, x, y)) - Luma(back)) > 60) {
                if (ink.Top < 0)
                    ink.Top = y - R.top;
                ink.Bottom = y - R.top;
                break;
            }
    return ink;
}

// Every case's caption as the dialog shows it, once each has ink and the screen shows the same twice.
std::vector<TCaptionInk> BoxCaptions(HWND D, bool Mirrored, const wchar_t* Shot)
{
    const auto inks = guiwait::PumpUntilSteady(
        [&] {
            auto screen = WholeScreen();
            std::vector<TCaptionInk> read;
            for (WORD id = FirstBoxId; id < FirstBoxId + std::size(BoxCases); ++id)
                read.push_back(CaptionInk(*screen, WindowOnScreen(GetDlgItem(D, id)), Mirrored));
            return read;
        },
        [](const std::vector<TCaptionInk>& Read) {
            return std::all_of(Read.begin(), Read.end(), [](const TCaptionInk& I) { return I.First >= 0; });
        });
    SaveScreen(Shot, WindowOnScreen(D));
    return inks;
}

} // namespace

// A skinned check box's or radio button's caption shows whole and in the face its unskinned twin shows at
// the screen's resolution, left to right and mirrored: measured and drawn with the font the control is
// drawn with, not a font of another resolution.
TEST(DpiCaptionsGui, SkinnedCheckAndRadioCaptionsShowWholeAndAsLargeAsTheirTwins)
{
    InitAdapters();
    gui::MoveTo(POINT{5, 5});
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "left to right");
        HWND twin = ShowBoxes(mirrored, false);
        const auto system = BoxCaptions(twin, mirrored, mirrored ? L"dpi_boxes_twin_rtl" : L"dpi_boxes_twin");
        std::vector<int> widths;
        for (WORD id = FirstBoxId; id < FirstBoxId + std::size(BoxCases); ++id)
            widths.push_back(WindowOnScreen(GetDlgItem(twin, id)).Width());
        DestroyWindow(twin);
        TBoxesSkin skin;
        HWND d = ShowBoxes(mirrored, true);
        const auto seen =
            BoxCaptions(d, mirrored, mirrored ? L"dpi_boxes_skinned_rtl" : L"dpi_boxes_skinned");
        for (size_t i = 0; i < std::size(BoxCases); ++i) {
            SCOPED_TRACE(WideToUtf8(BoxCases[i].Caption));
            ASSERT_GT(system[i].Width(), 0) << "the twin shows no caption";
            EXPECT_NEAR(seen[i].Width(), system[i].Width(), 1)
                << "inks " << seen[i].Width() << " px wide, the twin " << system[i].Width();
            EXPECT_NEAR(seen[i].Height(), system[i].Height(), 1)
                << "inks " << seen[i].Height() << " px high, the twin " << system[i].Height();
            // Whole: clear of the control's far edge.
            EXPECT_GT(seen[i].First, 0);
            EXPECT_LT(seen[i].Last, widths[i] - 1);
        }
        DestroyWindow(d);
    }
}

namespace {

// Other captioned controls the adapters draw: the caption's ink is read inside the control, clear of its
// frame by Inset pixels.
struct TSiblingCase {
    const wchar_t* Caption;
    WORD ClassAtom;
    DWORD Style;
    short Width, Height; // dialog units
    int Inset;
};

const TSiblingCase SiblingCases[] = {{L"Label caption", 0x82, SS_LEFT, 60, 10, 0},
                                     {L"Push caption", 0x80, BS_PUSHBUTTON, 66, 14, 3}};
constexpr WORD FirstSiblingId = 201;

HWND ShowSiblings(bool Mirrored, bool Skinned)
{
    TDialogTemplate t(WS_POPUP | WS_CAPTION, L"Siblings", Mirrored ? WS_EX_LAYOUTRTL : 0);
    t.Add(0x80, nullptr, L"OK", BS_PUSHBUTTON | WS_TABSTOP, 130, 90, 50, 14, IDOK);
    short y = 8;
    WORD id = FirstSiblingId;
    for (const TSiblingCase& c : SiblingCases) {
        t.Add(c.ClassAtom, nullptr, c.Caption, c.Style, 10, y, c.Width, c.Height, id++);
        y += short(c.Height + 8);
    }
    HWND d = t.Create();
    if (Skinned)
        EXPECT_TRUE(guiwait::PumpUntil([&] { return GetPropW(d, AdapterProp) != nullptr; }));
    SetWindowPos(d, HWND_TOP, DialogX, DialogY, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(d, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return d;
}

std::vector<std::pair<int, int>> SiblingCaptionSpans(HWND D, const wchar_t* Shot)
{
    const auto spans = guiwait::PumpUntilSteady(
        [&] {
            auto screen = WholeScreen();
            std::vector<std::pair<int, int>> read;
            for (size_t i = 0; i < std::size(SiblingCases); ++i) {
                TRect r = WindowOnScreen(GetDlgItem(D, WORD(FirstSiblingId + i)));
                InflateRect(&r, -SiblingCases[i].Inset, -SiblingCases[i].Inset);
                read.push_back(InkSpan(*screen, r));
            }
            return read;
        },
        [](const std::vector<std::pair<int, int>>& Read) {
            return std::all_of(Read.begin(), Read.end(), [](const auto& S) { return S.first >= 0; });
        });
    SaveScreen(Shot, WindowOnScreen(D));
    return spans;
}

} // namespace

// A skinned label's and push button's captions ink as wide as their unskinned twins', left to right and
// mirrored: the adapters write them with the window's font at the screen's resolution.
TEST(DpiCaptionsGui, SkinnedLabelAndButtonCaptionsAreAsWideAsTheirTwins)
{
    InitAdapters();
    gui::MoveTo(POINT{5, 5});
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "left to right");
        HWND twin = ShowSiblings(mirrored, false);
        const auto system =
            SiblingCaptionSpans(twin, mirrored ? L"dpi_siblings_twin_rtl" : L"dpi_siblings_twin");
        DestroyWindow(twin);
        TBoxesSkin skin;
        skin.TwoState(L"BUTTON");
        HWND d = ShowSiblings(mirrored, true);
        const auto seen =
            SiblingCaptionSpans(d, mirrored ? L"dpi_siblings_skinned_rtl" : L"dpi_siblings_skinned");
        for (size_t i = 0; i < std::size(SiblingCases); ++i) {
            SCOPED_TRACE(WideToUtf8(SiblingCases[i].Caption));
            ASSERT_GE(system[i].first, 0) << "the twin shows no caption";
            const int want = system[i].second - system[i].first + 1, got = seen[i].second - seen[i].first + 1;
            EXPECT_NEAR(got, want, 1) << "inks " << got << " px wide, the twin " << want;
        }
        DestroyWindow(d);
    }
}

namespace {

const wchar_t TitleText[] = L"Settings of the mirrored window";

// Where a skinned form's title stands: the blank columns between its icon and its ink, on the side the title
// stands (right of the icon left to right, left of it mirrored), and how wide it inks.
struct TTitleInk {
    int Gap = -1, Width = -1;
};

TTitleInk TitleInk(bool Mirrored, const wchar_t* Shot, const wchar_t* Text = TitleText)
{
    TFrameSkin skin;
    skin.M->SetAllowGlowing(false);
    auto f = std::make_unique<TExStyleForm>(Mirrored ? WS_EX_LAYOUTRTL : 0);
    f->SetBorderStyle(bsSizeable);
    f->SetBounds(200, 150, 420, 160);
    f->SetCaption(Text);
    TsSkinProvider* p = ShowFrameSkinned(f.get(), skin.M.get());
    const TRect w = WindowOnScreen(f->Handle());
    TRect icon = TitleIconRect(p);
    icon.Offset(w.left, w.top);
    // The title's band beside the icon, clear of the caption buttons.
    const TRect band = Mirrored ? TRect(w.left + w.Width() / 4, icon.top, icon.left, icon.bottom)
                                : TRect(icon.right, icon.top, w.right - w.Width() / 4, icon.bottom);
    const std::pair<int, int> ink = guiwait::PumpUntilSteady(
        [&] { return InkSpan(*WholeScreen(), band); },
        [&](const std::pair<int, int>& I) {
            return I.first >= 0 && (Mirrored ? I.second < band.right - 1 : I.first > band.left);
        });
    SaveScreen(Shot, w);
    f->Hide();
    delete p;
    TTitleInk t;
    if (ink.first >= 0) {
        t.Gap = Mirrored ? icon.left - 1 - ink.second : ink.first - icon.right;
        t.Width = ink.second - ink.first + 1;
    }
    return t;
}

// How wide the title inks drawn whole by the system in the caption font, white on the title's colour.
int WholeTitleWidth(const wchar_t* Text = TitleText, UINT Flags = 0)
{
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    const HFONT font = CreateFontIndirectW(&ncm.lfCaptionFont);
    TBitmap b(800, 60, pf32bit);
    const HDC dc = b.Canvas()->Handle();
    const HBRUSH back = CreateSolidBrush(RGB(0x30, 0x60, 0xA0));
    const RECT all{0, 0, 800, 60};
    FillRect(dc, &all, back);
    DeleteObject(back);
    const HGDIOBJ was = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
    RECT r{20, 10, 780, 50};
    DrawTextW(dc, Text, -1, &r, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | Flags);
    SelectObject(dc, was);
    DeleteObject(font);
    GdiFlush();
    const auto ink = InkSpan(b, TRect(0, 0, 800, 60));
    return ink.first >= 0 ? ink.second - ink.first + 1 : -1;
}

} // namespace

// A skinned form's title shows whole, as wide as the system inks it in the caption font at the screen's
// resolution, and mirrored it ends as far from its icon as a left-to-right one starts: the title is laid out
// with the width it inks, not another measure.
TEST(DpiCaptionsGui, FormsTitleShowsWholeAndMirroredKeepsTheGapToItsIconOfALeftToRightOne)
{
    const TTitleInk ltr = TitleInk(false, L"dpi_title_ltr"), rtl = TitleInk(true, L"dpi_title_rtl");
    const int whole = WholeTitleWidth();
    ASSERT_GE(ltr.Gap, 1) << "the title stands clear of the icon left to right";
    EXPECT_NEAR(rtl.Gap, ltr.Gap, 1) << "mirrored " << rtl.Gap << " px, left to right " << ltr.Gap << " px";
    // Drawn at its glyphs' advances, an anti-aliased title may ink a pixel or two wider than DrawText does.
    for (const auto& [name, seen] : {std::pair{"left to right", ltr}, std::pair{"mirrored", rtl}}) {
        EXPECT_GE(seen.Width, whole - 1) << name << ": cut, " << seen.Width << " px of " << whole;
        EXPECT_LE(seen.Width, whole + 3) << name << ": " << seen.Width << " px against " << whole;
    }
}

namespace {

// Panel texts with strokes below the line (g, p, q, y), whose ink a panel cut short loses first.
const wchar_t* const PanelTexts[] = {L"Rules 12, quietly", L"Typing query"};

// A form with a framework status bar of two text panels, mirrored or not, skinned or its unskinned twin.
struct TStatusForm {
    std::unique_ptr<TForm> Form;
    TStatusBar* Bar = nullptr;
    TsSkinProvider* Provider = nullptr;

    TStatusForm(bool Mirrored, TsSkinManager* Skin)
    {
        Form = std::make_unique<TExStyleForm>(Mirrored ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(DialogX, DialogY, 480, 120);
        Bar = new TStatusBar(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetAlign(alBottom);
        for (const wchar_t* text : PanelTexts) {
            TStatusPanel* p = Bar->Panels()->Add();
            p->SetWidth(220);
            p->SetText(text);
        }
        if (Skin) {
            Provider = new TsSkinProvider(Form.get());
            Provider->FCommonData->SetSkinSection(L"PLAINFORM");
        }
        Form->HandleNeeded();
        if (Skin)
            AnnounceSkin(Form.get(), Skin);
        Form->Show();
        RedrawWindow(Form->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    ~TStatusForm()
    {
        Form->Hide();
        delete Provider;
    }
};

// Each panel's text as the bar shows it, read inside the panel clear of its edges, once every panel shows
// ink and the screen shows the same twice.
std::vector<TInkBox> PanelInks(TStatusForm& F, const wchar_t* Shot)
{
    const HWND bar = F.Bar->Handle();
    const auto inks = guiwait::PumpUntilSteady(
        [&] {
            auto screen = WholeScreen();
            std::vector<TInkBox> read;
            for (int i = 0; i < int(std::size(PanelTexts)); ++i) {
                RECT r{};
                SendMessageW(bar, SB_GETRECT, WPARAM(i), LPARAM(&r));
                // Clear of the part's sides; its top and bottom lines are told from text by InkBoxOf.
                TRect area = ScreenRect(bar, r);
                InflateRect(&area, -2, 0);
                read.push_back(InkBoxOf(*screen, area));
            }
            return read;
        },
        [](const std::vector<TInkBox>& Read) {
            return std::all_of(Read.begin(), Read.end(), [](const TInkBox& I) { return I.Width() > 0; });
        });
    SaveScreen(Shot, WindowOnScreen(F.Form->Handle()));
    return inks;
}

// Light sections with black texts, as the system's status bar shows them.
struct TStatusSkin : TAdapterSkin {
    TStatusSkin()
    {
        Section(L"PLAINFORM", 0xE0E0E0, 0);
        auto& bar = Section(L"STATUSBAR", 0xE0E0E0, 0);
        bar.FontColor.Color = bar.Props[0].FontColor.Color = 0x000000;
        for (auto& l : M->ThirdLists)
            l->SetText(L" ");
        M->ThirdLists[tpStatusBar]->SetText(L" \r\nTStatusBar");
        M->InitConstantIndexes();
        M->SkinData->Active = true;
    }
};

} // namespace

// A framework status bar's panel texts on a skinned form show whole, as high and as wide as on the unskinned
// twin, left to right and mirrored: the panel's text has the room its font needs at the screen's resolution.
TEST(DpiCaptionsGui, SkinnedStatusBarPanelTextsShowWholeAsTheTwinsDo)
{
    InitAdapters();
    gui::MoveTo(POINT{5, 5});
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "left to right");
        std::vector<TInkBox> system;
        {
            TStatusForm twin(mirrored, nullptr);
            system = PanelInks(twin, mirrored ? L"dpi_status_twin_rtl" : L"dpi_status_twin");
        }
        TStatusSkin skin;
        TStatusForm skinned(mirrored, skin.M.get());
        const auto seen = PanelInks(skinned, mirrored ? L"dpi_status_skinned_rtl" : L"dpi_status_skinned");
        for (size_t i = 0; i < std::size(PanelTexts); ++i) {
            SCOPED_TRACE(WideToUtf8(PanelTexts[i]));
            ASSERT_GT(system[i].Height(), 0) << "the twin shows no text";
            EXPECT_NEAR(seen[i].Top, system[i].Top, 1);
            EXPECT_EQ(seen[i].Height(), system[i].Height())
                << "inks rows " << seen[i].Top << "-" << seen[i].Bottom << ", the twin " << system[i].Top
                << "-" << system[i].Bottom;
            EXPECT_NEAR(seen[i].Width(), system[i].Width(), 1)
                << "inks " << seen[i].Width() << " px wide, the twin " << system[i].Width();
        }
    }
}

namespace {

// "Settings of the mirrored window" in Arabic: letters joined into words, which draw narrower than the same
// letters standing alone.
const wchar_t ArabicTitleText[] = L"\u0625\u0639\u062F\u0627\u062F\u0627\u062A \u0627\u0644\u0646\u0627\u0641"
                                  L"\u0630\u0629 \u0627\u0644\u0645\u0639\u0643\u0648\u0633\u0629";

} // namespace

// A mirrored form's Arabic title ends as far from its icon as a Latin title starts from it left to right,
// and shows whole: the title is laid out by the width its joined letters ink.
TEST(DpiCaptionsGui, MirroredArabicTitleStandsByItsIconAsALatinOneDoes)
{
    const TTitleInk ltr = TitleInk(false, L"dpi_title_ltr"),
                    arabic = TitleInk(true, L"dpi_title_rtl_arabic", ArabicTitleText);
    const int whole = WholeTitleWidth(ArabicTitleText, DT_RTLREADING);
    ASSERT_GE(ltr.Gap, 1) << "the title stands clear of the icon left to right";
    ASSERT_GT(whole, 0) << "the system inks no Arabic title";
    EXPECT_NEAR(arabic.Gap, ltr.Gap, 1) << "Arabic " << arabic.Gap << " px, Latin " << ltr.Gap << " px";
    EXPECT_GE(arabic.Width, whole - 1) << "cut, " << arabic.Width << " px of " << whole;
    EXPECT_LE(arabic.Width, whole + 3) << arabic.Width << " px against " << whole;
}
