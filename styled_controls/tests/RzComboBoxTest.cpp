// The styled combo box freed on a living form: what each one took comes back, in every style.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/tests/HeapCount.h"
#include "styled_controls/RzComboBox.h"

TEST(RzComboBox, FreeingOneOnALivingFormGivesBackItsMemory)
{
    TForm form(nullptr);
    form.SetBounds(-2000, -2000, 300, 200);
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
        long before = ProcessHeapBlocks();
        for (int i = 0; i < Cycles; ++i)
            cycle();
        long grown = ProcessHeapBlocks() - before;
        EXPECT_LT(grown, Cycles / 4) << "style " << int(style) << ": " << grown << " blocks kept";
    }
}
