#pragma once
// Wildcard masks of the archiver: "*" for any run of characters, "?" for one, "*.*" for everything.

#include "framework/Strings.h"

bool WildcardMatch(const String& Text, const String& Pattern, bool IgnoreCase);
