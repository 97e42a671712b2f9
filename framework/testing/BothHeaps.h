#pragma once
// Test support for re-entrancy tests: a test body run twice, first with freed memory filled and held back
// (FreedFill.h), where a use after free faults at once, then on the ordinary heap, where freed blocks are
// reused as in the program. For GoogleTest programs: each run is traced with its heap.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "framework/testing/FreedFill.h"

inline void OnBothHeaps(const std::function<void()>& Body)
{
    for (bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "freed memory filled" : "ordinary heap");
        std::optional<TFreedFillScope> fill;
        if (filled)
            fill.emplace();
        Body();
    }
}
