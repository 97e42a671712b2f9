// Ctrl+A in the firewall's framed fields, typed on the real keyboard through their key filters: a path, a
// port (digits only, at most 65535) and an address octet each take the next key in place of their whole
// text, wherever the caret stood. The selection is photographed under screens/ of the build folder.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "firewall_ui/FwBmpEdit.h"
#include "firewall_ui/FwBmpEditIP.h"
#include "framework/Forms.h"
#include "framework/tests/gui/GuiInput.h"
#include "styled_controls/RzEdit.h"

namespace {

using gui::Chord;
using gui::HoldsFocus;
using gui::PumpUntil;

struct FieldCase {
    const char* Name;
    // Makes the field on the form and returns the edit that takes the typing.
    std::function<TCustomEdit*(TForm*)> Make;
    const wchar_t* Text;
};

void PrintTo(const FieldCase& C, std::ostream* Out)
{
    *Out << C.Name;
}

const FieldCase Fields[] = {
    {"Path",
     [](TForm* F) -> TCustomEdit* {
         auto* e = new TFwBmpEdit(F);
         e->SetParent(F);
         e->SetBounds(10, 10, 240, 37);
         return e->Edit();
     },
     L"C:\\Walk8\\edited.exe"},
    {"Port",
     [](TForm* F) -> TCustomEdit* {
         auto* e = new TFwBmpEdit(F);
         e->SetParent(F);
         e->SetBounds(10, 10, 120, 37);
         e->SetOnlyDigits(true);
         e->SetMaxValue(65535);
         return e->Edit();
     },
     L"8080"},
    {"AddressOctet",
     [](TForm* F) -> TCustomEdit* {
         auto* e = new TFwBmpEditIP(F);
         e->SetParent(F);
         e->SetBounds(10, 10, 160, 37);
         return e->EditIP(2);
     },
     L"168"},
};

struct FieldCtrlA : ::testing::TestWithParam<FieldCase> {};

} // namespace

TEST_P(FieldCtrlA, TheNextKeyReplacesTheWholeText)
{
    std::unique_ptr<TForm> form(new TForm(Application));
    form->SetBorderStyle(bsSingle);
    form->SetBounds(80, 80, 300, 120);
    TCustomEdit* edit = GetParam().Make(form.get());
    edit->SetText(GetParam().Text);
    ASSERT_TRUE(gui::ShowInFront(form.get()));
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(edit); }));
    // The caret at the start, as a dialog that shows a stored value leaves it, then at the end.
    for (WORD caret : {VK_HOME, VK_END}) {
        edit->SetText(GetParam().Text);
        Chord({}, caret);
        Chord({VK_CONTROL}, 'A');
        EXPECT_TRUE(PumpUntil([&] { return edit->SelLength() == int(edit->Text().size()); }))
            << "Ctrl+A left " << edit->SelLength() << " characters selected";
        if (caret == VK_HOME) {
            PumpUntil([&] { return !GetUpdateRect(edit->Handle(), nullptr, FALSE); });
            gui::SaveScreen(L"select-all-" + Utf8ToWide(GetParam().Name), gui::ScreenRectOf(form->Handle()));
        }
        gui::Type(L"7");
        EXPECT_TRUE(PumpUntil([&] { return edit->Text() == L"7"; })) << WideToUtf8(edit->Text());
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldCtrlA, ::testing::ValuesIn(Fields),
                         [](const ::testing::TestParamInfo<FieldCase>& I) { return std::string(I.param.Name); });
