// The combo boxes without the display: the text kept across their windows, the search string of an
// editable box following the program, and what a styled one freed on a living form gives back.

#include <gtest/gtest.h>

#include <string>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/HeapCount.h"
#include "framework/tests/HiddenHost.h"
#include "styled_controls/RzComboBox.h"

// Memory is judged by counting heap blocks around a hundred create-and-delete cycles, once for
// each of the two styles. The combo is owned by a form that lives on, so whatever the delete
// leaves behind stays counted.
TEST(RzComboBox, FreeingOneOnALivingFormGivesBackItsMemory)
{
    TForm form(nullptr);
    form.SetBounds(-2000, -2000, 300, 200);
    // The form gets its window first, so that each combo is made as a child of an existing window.
    form.HandleNeeded();
    for (TComboBoxStyle style : {csDropDown, csDropDownList}) {
        auto cycle = [&] {
            auto* combo = new TRzComboBox(&form);
            combo->SetStyle(style);
            combo->SetParent(&form);
            combo->Items()->Add(L"one");
            combo->HandleNeeded();
            delete combo;
        };
        // The first ones make what lives on: class registrations, caches, grown lists.
        for (int i = 0; i < 10; ++i)
            cycle();
        constexpr int Cycles = 100;
        // The count is taken after the ten warming cycles; taken earlier, the one-time allocations
        // would look like a leak.
        long before = ProcessHeapBlocks();
        for (int i = 0; i < Cycles; ++i)
            cycle();
        long grown = ProcessHeapBlocks() - before;
        // One block kept per cycle would give about 100, well over the limit of 25, while a few
        // stray blocks from elsewhere in the process still pass.
        EXPECT_LT(grown, Cycles / 4) << "style " << int(style) << ": " << grown << " blocks kept";
    }
}

namespace {

using THost = THiddenHost;

// A style change remakes the window; changing back remakes it once more.
void Remake(TComboBox* Box)
{
    // The first call must be a real change: csDropDown goes to csSimple, and any other style goes
    // to csDropDown.
    TComboBoxStyle style = Box->Style();
    Box->SetStyle(style == csDropDown ? csSimple : csDropDown);
    Box->SetStyle(style);
}

} // namespace

TEST(ComboBoxText, KeptBeforeTheWindowAndOverItsRemaking)
{
    for (bool styled : {false, true})
        for (TComboBoxStyle style : {csDropDown, csSimple}) {
            SCOPED_TRACE((styled ? "TRzComboBox, style " : "TComboBox, style ") + std::to_string(int(style)));
            THost host;
            TComboBox* box = styled ? new TRzComboBox(&host.Host) : new TComboBox(&host.Host);
            box->SetStyle(style);
            box->Items()->Add(L"one");
            box->Items()->Add(L"two");
            // The text equals neither item, so the index has to stay -1 when the window is made.
            box->SetText(L"typed");
            box->SetParent(&host.Host);
            EXPECT_EQ(box->Text(), L"typed");
            EXPECT_EQ(box->ItemIndex(), -1);
            Remake(box);
            EXPECT_EQ(box->Text(), L"typed") << "over the window's remaking";

            // An item chosen before the window shows its text; a text set after it ends the choice.
            box->SetParent(nullptr);
            box->SetItemIndex(1);
            EXPECT_EQ(box->Text(), L"two");
            box->SetParent(&host.Host);
            EXPECT_EQ(box->Text(), L"two");
            EXPECT_EQ(box->ItemIndex(), 1);
            box->SetParent(nullptr);
            box->SetText(L"three");
            box->SetParent(&host.Host);
            EXPECT_EQ(box->Text(), L"three");
            EXPECT_EQ(box->ItemIndex(), -1);
            // This time the choice is made while the window exists, so remaking has to carry over
            // the index as well as the text.
            box->SetItemIndex(0);
            Remake(box);
            EXPECT_EQ(box->Text(), L"one");
            EXPECT_EQ(box->ItemIndex(), 0);
            delete box;
        }
}

TEST(RzComboBox, SearchStringFollowsTheTextAndChoiceTheProgramSets)
{
    THost host;
    auto* box = new TRzComboBox(&host.Host);
    box->SetParent(&host.Host);
    // Some keys typed below fit no item; the beep is off so that they make no sound.
    box->SetBeepOnInvalidKey(false);
    for (const wchar_t* s : {L"Apple", L"Apricot", L"Banana", L"Kiwi"})
        box->Items()->Add(s);
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless cbSize is filled in beforehand.
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(box->Handle(), &info));
    HWND edit = info.hwndItem;
    auto type = [&](const String& Keys) {
        // SendMessageW returns only when the character has been handled, so the checks after a
        // call to type see its full effect.
        for (wchar_t c : Keys)
            SendMessageW(edit, WM_CHAR, c, 0);
    };
    // Both ends lie past the text, so the selection is empty and the caret sits at the end.
    // Without this, the next character would go in wherever the caret or selection happened to be.
    auto caretToEnd = [&] { SendMessageW(edit, EM_SETSEL, 0x7FFF, 0x7FFF); };

    // "Ap" would still fit Apple, the earlier item; the "r" leaves only Apricot. The box shows the
    // completed text while the search string holds just the three typed letters.
    type(L"Apr");
    EXPECT_EQ(box->Text(), L"Apricot");
    EXPECT_EQ(box->SearchString(), L"Apr");

    box->SetText(L"Kiwi");
    EXPECT_EQ(box->SearchString(), L"Kiwi");
    caretToEnd();
    type(L"s");
    EXPECT_EQ(box->Text(), L"Kiwis") << "typing goes on from the program's text, not from Apr";

    box->SetText(L"");
    EXPECT_EQ(box->SearchString(), L"");
    EXPECT_EQ(box->Text(), L"") << "an empty text completes to nothing";
    type(L"xy");
    EXPECT_EQ(box->Text(), L"xy");

    // Index 2 is Banana, counting from Apple at 0.
    box->SetItemIndex(2);
    EXPECT_EQ(box->SearchString(), L"Banana");
    caretToEnd();
    type(L"s");
    EXPECT_EQ(box->Text(), L"Bananas");

    box->SetText(L"Ba");
    EXPECT_EQ(box->Text(), L"Banana") << "a text change completes as typing does";
    EXPECT_EQ(box->SearchString(), L"Ba");
    // "Ap" would complete to Apple if it were treated like SetText; ForceText keeps it as given.
    box->ForceText(L"Ap");
    EXPECT_EQ(box->Text(), L"Ap");
    EXPECT_EQ(box->SearchString(), L"Ap");
}
