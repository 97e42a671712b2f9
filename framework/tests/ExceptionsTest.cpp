/*
 * Checks that an operating system error carries its code and message text, and that what() returns
 * a message converted to UTF-8.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "framework/Exceptions.h"

TEST(Exceptions, OSErrorCarriesCodeAndSystemText)
{
    try {
        RaiseLastOSError(ERROR_FILE_NOT_FOUND);
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, unsigned(ERROR_FILE_NOT_FOUND));
        EXPECT_NE(e.Message.find(L"Code: 2."), String::npos);
        // Longer than the code part alone, so the system's own text must be there too.
        EXPECT_GT(e.Message.size(), 20u);
    }
}

TEST(Exceptions, WhatGivesMessageInUtf8)
{
    EConvertError e(L"Gr\u00fc\u00dfe");
    // The literal is split because a hex escape would take the following e as another digit.
    EXPECT_STREQ(e.what(), "Gr\xc3\xbc\xc3\x9f" "e");
}
