// Framework controls of a skinned right-to-left form read from the screen beside their left-to-right twins:
// a speed button, a tool bar, a combo box, a panel and a page control, each skinned through the form's
// control adapters. Screenshots: screens/rtl_form_controls.png and its twin screens/ltr_form_controls.png,
// and one of each mirrored control: screens/rtl_form_tool_bar.png, rtl_form_speed_button.png,
// rtl_form_combo_box.png, rtl_form_panel.png, rtl_form_page_control.png; panels painted all around their
// windowed children: screens/rtl_panels_skinned.png beside screens/rtl_panels_twin.png and
// screens/ltr_panels_skinned.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Buttons.h"
#include "framework/ComCtrls.h"
#include "framework/ComCtrlsBars.h"
#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/ScreenProbe.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

using namespace probe;

namespace {

// The skin the form's control adapters paint with: plain sections the controls' texts stand out of.
struct TControlsSkin : TAdapterSkin {
    TControlsSkin()
    {
        Section(L"PLAINFORM", 0x308030, 0);
        Section(L"TOOLBAR", 0x308030, 0);
        TwoState(L"TOOLBUTTON");
        TwoState(L"SPEEDBUTTON");
        TwoState(L"COMBOBOX");
        TwoState(L"PANEL");
        Section(L"EDIT", 0xFFFFFF, 0);
        Section(L"PAGECONTROL", 0x0000FF, 0);
        // Inactive tabs in the page control's colours, their captions white.
        TsGeneralData& tab = TwoState(L"TABTOP");
        tab.Props[0].Color = 0x00A000;
        for (auto& l : M->ThirdLists)
            l->SetText(L" ");
        M->ThirdLists[tpToolBar]->SetText(L" \r\nTToolBar");
        M->ThirdLists[tpSpeedButton]->SetText(L" \r\nTSpeedButton");
        M->ThirdLists[tpComboBox]->SetText(L" \r\nTComboBox");
        M->ThirdLists[tpPanel]->SetText(L" \r\nTPanel");
        M->ThirdLists[tpPageControl]->SetText(L" \r\nTPageControl");
        M->InitConstantIndexes();
        M->SkinData->Active = true;
    }
};

// A click at a screen point: the desktop's client area is the screen.
void ClickAt(POINT P)
{
    gui::Click(GetDesktopWindow(), P.x, P.y);
}

// A skinned form with one of each control, mirrored or not.
struct TControlsForm {
    std::unique_ptr<TForm> Form;
    TsSkinProvider* Provider = nullptr;
    TSpeedButton* Speed = nullptr;
    TToolBar* Bar = nullptr;
    std::vector<TToolButton*> Tools;
    TComboBox* Combo = nullptr;
    TPanel* Panel = nullptr;
    TPageControl* Pages = nullptr;

    TControlsForm(bool Mirrored, TsSkinManager* Skin)
    {
        Form = std::make_unique<TExStyleForm>(Mirrored ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(100, 100, 400, 260);
        Provider = new TsSkinProvider(Form.get());
        Provider->FCommonData->SetSkinSection(L"PLAINFORM");
        Bar = new TToolBar(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetBounds(0, 0, 400, 30);
        Bar->SetList(true);
        Bar->SetShowCaptions(true);
        Bar->SetButtonSize(60, 24);
        for (const wchar_t* c : {L"One", L"Twoo", L"Three"}) {
            auto* b = new TToolButton(Form.get());
            b->SetCaption(c);
            b->SetToolBar(Bar);
            Tools.push_back(b);
        }
        Speed = new TSpeedButton(Form.get());
        Speed->SetParent(Form.get());
        Speed->SetBounds(10, 40, 110, 28);
        Speed->SetCaption(L"Speedy");
        Combo = new TComboBox(Form.get());
        Combo->SetParent(Form.get());
        Combo->SetBounds(10, 80, 150, 24);
        Combo->Items()->Add(L"Combo text");
        Combo->Items()->Add(L"Second");
        Combo->SetItemIndex(0);
        Panel = new TPanel(Form.get());
        Panel->SetParent(Form.get());
        Panel->SetBounds(10, 120, 150, 40);
        Panel->SetAlignment(taLeftJustify);
        Panel->SetCaption(L"Panel text");
        Pages = new TPageControl(Form.get());
        Pages->SetParent(Form.get());
        Pages->SetBounds(180, 40, 200, 120);
        for (const wchar_t* c : {L"Tab 0", L"Tab 1", L"Tab 2"}) {
            auto* sheet = new TTabSheet(Form.get());
            sheet->SetPageControl(Pages);
            sheet->SetCaption(c);
        }
        Pages->SetActivePageIndex(0);
        Form->HandleNeeded();
        AnnounceSkin(Form.get(), Skin);
        Form->Show();
        // Shown, the form gives the focus to its first control, the combo box, which then shows its text
        // selected: the texts are compared with no control focused.
        ::SetFocus(Form->Handle());
        RedrawWindow(Form->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    ~TControlsForm()
    {
        Form->Hide();
        delete Provider;
    }
};

// Where a text stands in an item's area and how it reads: its ink column by column, and its first and last
// inked columns from the area's left edge.
struct TTextInk {
    std::vector<double> Profile;
    int First = -1, Last = -1;
    bool operator==(const TTextInk&) const = default;
};

TTextInk TextInk(TBitmap& Screen, const TRect& Area)
{
    TTextInk ink;
    ink.Profile = InkProfile(Screen, Area);
    const auto span = InkSpan(Screen, Area);
    if (span.first >= 0)
        ink.First = span.first - Area.left, ink.Last = span.second - Area.left;
    return ink;
}

// One text a control draws: the screen area it stands in, and what a click there does to the control.
struct TTextCase {
    const char* Name;
    std::function<TRect(TControlsForm&)> Area;
    // Whether a click at the point reached the item; empty where a click is not checked.
    std::function<bool(TControlsForm&, POINT)> Clicked;
};

TRect Inset(TRect R, int D)
{
    InflateRect(&R, -D, -D);
    return R;
}

TRect ToolButtonArea(TControlsForm& F, int I)
{
    RECT r{};
    SendMessageW(F.Bar->Handle(), TB_GETITEMRECT, WPARAM(I), LPARAM(&r));
    return Inset(ScreenRect(F.Bar->Handle(), r), 2);
}

TRect TabArea(TControlsForm& F, int I)
{
    RECT r{};
    SendMessageW(F.Pages->Handle(), TCM_GETITEMRECT, WPARAM(I), LPARAM(&r));
    return Inset(ScreenRect(F.Pages->Handle(), r), 3);
}

bool ToolButtonClicked(TControlsForm& F, int I, POINT At)
{
    int clicks = 0;
    F.Tools[size_t(I)]->OnClick = [&](TObject*) { ++clicks; };
    ClickAt(At);
    const bool reached = guiwait::PumpUntil([&] { return clicks == 1; });
    F.Tools[size_t(I)]->OnClick = nullptr;
    return reached;
}

const TTextCase TextCases[] = {
    {"tool button One", [](TControlsForm& F) { return ToolButtonArea(F, 0); },
     [](TControlsForm& F, POINT At) { return ToolButtonClicked(F, 0, At); }},
    {"tool button Twoo", [](TControlsForm& F) { return ToolButtonArea(F, 1); },
     [](TControlsForm& F, POINT At) { return ToolButtonClicked(F, 1, At); }},
    {"tool button Three", [](TControlsForm& F) { return ToolButtonArea(F, 2); },
     [](TControlsForm& F, POINT At) { return ToolButtonClicked(F, 2, At); }},
    {"speed button",
     [](TControlsForm& F) { return Inset(ScreenRect(F.Form->Handle(), F.Speed->BoundsRect()), 2); },
     [](TControlsForm& F, POINT At) {
         int clicks = 0;
         F.Speed->OnClick = [&](TObject*) { ++clicks; };
         ClickAt(At);
         const bool reached = guiwait::PumpUntil([&] { return clicks == 1; });
         F.Speed->OnClick = nullptr;
         return reached;
     }},
    {"combo box text",
     [](TControlsForm& F) {
         return WindowOnScreen(FindWindowExW(F.Combo->Handle(), nullptr, L"Edit", nullptr));
     },
     nullptr},
    {"left-justified panel caption", [](TControlsForm& F) { return WindowOnScreen(F.Panel->Handle()); },
     nullptr},
    {"tab 1", [](TControlsForm& F) { return TabArea(F, 1); },
     [](TControlsForm& F, POINT At) {
         ClickAt(At);
         return guiwait::PumpUntil([&] { return F.Pages->ActivePageIndex() == 1; });
     }},
    {"tab 2", [](TControlsForm& F) { return TabArea(F, 2); },
     [](TControlsForm& F, POINT At) {
         ClickAt(At);
         return guiwait::PumpUntil([&] { return F.Pages->ActivePageIndex() == 2; });
     }},
};

// Every case's text as the form shows it, once each shows ink and the screen shows the same twice.
std::vector<TTextInk> TextsOf(TControlsForm& F)
{
    return guiwait::PumpUntilSteady(
        [&] {
            auto screen = WholeScreen();
            std::vector<TTextInk> texts;
            for (const TTextCase& c : TextCases)
                texts.push_back(TextInk(*screen, c.Area(F)));
            return texts;
        },
        [](const std::vector<TTextInk>& Texts) {
            return std::all_of(Texts.begin(), Texts.end(), [](const TTextInk& T) { return T.First >= 0; });
        });
}

} // namespace

// Each control's texts read as written in a skinned mirrored form and stand where the left-to-right twin
// has them, mirrored; a click where an item is drawn reaches that item.
TEST(RightToLeftFormControlsGui,
     SkinnedMirroredFormControlsShowTheirTextsAsTheirTwinsMirroredAndTakeClicksThere)
{
    InitAdapters();
    gui::MoveTo(POINT{5, 5}); // nothing hot
    TControlsSkin skin;
    std::vector<TTextInk> twin;
    {
        TControlsForm f(false, skin.M.get());
        twin = TextsOf(f);
        SaveScreen(L"ltr_form_controls", WindowOnScreen(f.Form->Handle()));
    }
    TControlsForm f(true, skin.M.get());
    const std::vector<TTextInk> seen = TextsOf(f);
    SaveScreen(L"rtl_form_controls", WindowOnScreen(f.Form->Handle()));
    const std::pair<const wchar_t*, TRect> kinds[] = {
        {L"rtl_form_tool_bar", WindowOnScreen(f.Bar->Handle())},
        {L"rtl_form_speed_button", ScreenRect(f.Form->Handle(), f.Speed->BoundsRect())},
        {L"rtl_form_combo_box", WindowOnScreen(f.Combo->Handle())},
        {L"rtl_form_panel", WindowOnScreen(f.Panel->Handle())},
        {L"rtl_form_page_control", WindowOnScreen(f.Pages->Handle())}};
    for (const auto& [name, at] : kinds)
        SaveScreen(name, at);
    SetForegroundWindow(f.Form->Handle());
    for (size_t i = 0; i < std::size(TextCases); ++i) {
        const TTextCase& c = TextCases[i];
        SCOPED_TRACE(c.Name);
        ASSERT_GE(twin[i].First, 0) << "the twin shows no text";
        const TRect area = c.Area(f);
        const int w = area.Width();
        EXPECT_EQ(seen[i].Profile, twin[i].Profile) << "reads as the twin's";
        // Mirrored within a few pixels: a centred text drawn as seen keeps the bias of Wine's text measure
        // (a little narrower than it inks), which a turned one shows on the other side.
        EXPECT_NEAR(seen[i].First, w - 1 - twin[i].Last, 6) << "starts where the twin's ends, mirrored";
        EXPECT_NEAR(seen[i].Last, w - 1 - twin[i].First, 6);
        if (c.Clicked && seen[i].First >= 0)
            EXPECT_TRUE(c.Clicked(
                f, POINT{area.left + (seen[i].First + seen[i].Last) / 2, (area.top + area.bottom) / 2}))
                << "a click on the drawn text";
    }
    gui::MoveTo(POINT{5, 5});
}

namespace {

// A framed form whose panels hold windowed children: a panel with an edit on each sheet of a page control,
// and a panel with a memo on the form. Every control skinned through the form's control adapters.
struct TPanelsForm {
    std::unique_ptr<TForm> Form;
    TsSkinProvider* Provider = nullptr;
    TPageControl* Pages = nullptr;
    std::vector<TPanel*> Panels; // one per sheet, then the memo's
    std::vector<TWinControl*> Children;

    TPanelsForm(bool Mirrored, TsSkinManager* Skin)
    {
        Form = std::make_unique<TExStyleForm>(Mirrored ? WS_EX_LAYOUTRTL | WS_EX_RTLREADING : 0);
        Form->SetBorderStyle(bsSingle);
        Form->SetBounds(100, 100, 420, 320);
        Form->SetCaption(L"Panels");
        if (Skin) {
            Provider = new TsSkinProvider(Form.get());
            Provider->FCommonData->SetSkinSection(L"PLAINFORM");
        }
        Pages = new TPageControl(Form.get());
        Pages->SetParent(Form.get());
        Pages->SetBounds(10, 10, 360, 130);
        for (const wchar_t* c : {L"Tab 0", L"Tab 1"}) {
            auto* sheet = new TTabSheet(Form.get());
            sheet->SetPageControl(Pages);
            sheet->SetCaption(c);
            Panels.push_back(AddPanel(sheet, TRect(10, 10, 310, 80), new TEdit(Form.get()), 68, 20));
        }
        Panels.push_back(AddPanel(Form.get(), TRect(10, 150, 360, 240), new TMemo(Form.get()), 90, 40));
        Pages->SetActivePageIndex(0);
        Form->HandleNeeded();
        if (Skin)
            AnnounceSkin(Form.get(), Skin);
        Form->Show();
        RedrawWindow(Form->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    ~TPanelsForm()
    {
        Form->Hide();
        delete Provider;
    }

    TPanel* AddPanel(TWinControl* Parent, const TRect& At, TWinControl* Child, int W, int H)
    {
        auto* panel = new TPanel(Form.get());
        panel->SetParent(Parent);
        panel->SetBounds(At.left, At.top, At.Width(), At.Height());
        panel->SetCaption(L"");
        Child->SetParent(panel);
        Child->SetBounds(12, 12, W, H);
        Children.push_back(Child);
        return panel;
    }
};

// Black pixels of a panel's screen area outside its child's: the panel left them unpainted.
int BlackBesideChild(TPanelsForm& F, size_t I)
{
    const TRect panel = WindowOnScreen(F.Panels[I]->Handle());
    TRect child = WindowOnScreen(F.Children[I]->Handle());
    auto shot = CaptureScreen(panel);
    int n = 0;
    for (int y = panel.top; y < panel.bottom; ++y)
        for (int x = panel.left; x < panel.right; ++x) {
            const POINT p{x, y};
            n += !PtInRect(&child, p) && Rgb(*shot, x - panel.left, y - panel.top) == 0;
        }
    return n;
}

// Each panel's black pixels, sheet by sheet, once the form shows no more of them or the wait ends.
std::vector<int> BlackOfPanels(TPanelsForm& F)
{
    std::vector<int> black(F.Panels.size(), -1);
    for (int sheet = 0; sheet < 2; ++sheet) {
        F.Pages->SetActivePageIndex(sheet);
        guiwait::PumpUntil([&] {
            black[size_t(sheet)] = BlackBesideChild(F, size_t(sheet));
            black.back() = BlackBesideChild(F, F.Panels.size() - 1);
            return black[size_t(sheet)] == 0 && black.back() == 0;
        });
    }
    return black;
}

} // namespace

// A skinned mirrored form's panels paint all of themselves around their windowed children, on every sheet
// of a page control, as the unskinned twin and the left-to-right skinned form do: no part of a panel stays
// unpainted where the mirror image of a child's place would be.
TEST(RightToLeftFormControlsGui, PanelsOfASkinnedMirroredFormPaintAllAroundTheirChildren)
{
    InitAdapters();
    gui::MoveTo(POINT{5, 5});
    TControlsSkin skin;
    skin.M->ThirdLists[tpEdit]->SetText(L" \r\nTEdit\r\nTMemo");
    skin.M->InitConstantIndexes();
    struct TCase {
        const char* Name;
        bool Mirrored, Skinned;
        const wchar_t* Shot;
    } cases[] = {{"unskinned mirrored twin", true, false, L"rtl_panels_twin"},
                 {"skinned left to right", false, true, L"ltr_panels_skinned"},
                 {"skinned mirrored", true, true, L"rtl_panels_skinned"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPanelsForm f(c.Mirrored, c.Skinned ? skin.M.get() : nullptr);
        const std::vector<int> black = BlackOfPanels(f);
        f.Pages->SetActivePageIndex(1);
        gui::PumpFor(50);
        SaveScreen(c.Shot, WindowOnScreen(f.Form->Handle()));
        EXPECT_EQ(black, std::vector<int>(black.size(), 0)) << "black pixels beside each panel's child";
    }
}
