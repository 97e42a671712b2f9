/*
 * Matches a text against a wildcard mask by walking both in step and recursing at each star that
 * has more pattern after it; case folding covers only A to Z.
 */
#include "zip/ZFStrFunc.h"

namespace {

wchar_t LowerAscii(wchar_t Ch)
{
    return (Ch >= L'A' && Ch <= L'Z') ? wchar_t(Ch + (L'a' - L'A')) : Ch;
}

bool MatchFrom(const String& Text, size_t T, const String& Pattern, size_t P, bool IgnoreCase)
{
    for (;;) {
        // Must come before the end-of-text test, so that "a*" matches "a".
        if (Pattern.size() - P == 1 && Pattern[P] == L'*')
            return true;
        // Leftover pattern fails here: "a**" does not match "a".
        if (T == Text.size())
            return P == Pattern.size();
        if (P == Pattern.size())
            return false;
        wchar_t Pc = Pattern[P];
        if (Pc == L'*') {
            // A star followed by more pattern needs at least one character of text to try against.
            for (size_t Start = T; Start < Text.size(); ++Start)
                if (MatchFrom(Text, Start, Pattern, P + 1, IgnoreCase))
                    return true;
            return false;
        }
        if (Pc != L'?') {
            wchar_t Tc = Text[T];
            if (IgnoreCase ? LowerAscii(Pc) != LowerAscii(Tc) : Pc != Tc)
                return false;
        }
        ++T;
        ++P;
    }
}

} // namespace

bool WildcardMatch(const String& Text, const String& Pattern, bool IgnoreCase)
{
    // Without this shortcut a name with no dot, such as "readme", would fail.
    if (Pattern == L"*.*")
        return true;
    return MatchFrom(Text, 0, Pattern, 0, IgnoreCase);
}
