#pragma once
// acNameIndex: finds a name among names held elsewhere by position (the sections of an options text, the
// sections of a loaded skin, the section and key names of its images) in constant time, at a few bytes a
// name. Used by sSkinOptions and the skin manager's lookups.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// A name in two parts, a section and a key. A section name that many records hold as one text is told
// equal by its place before its characters are compared.
struct TacNamePair {
    std::wstring_view Section, Key;
    friend bool operator==(const TacNamePair& A, const TacNamePair& B)
    {
        return Same(A.Section, B.Section) && Same(A.Key, B.Key);
    }

private:
    static bool Same(std::wstring_view A, std::wstring_view B)
    {
        return A.size() == B.size() && (A.data() == B.data() || A == B);
    }
};

class TacNameIndex {
public:
    // Indexes the names NameAt(0) to NameAt(Count - 1); of two equal names the first is found. A name is a
    // std::wstring_view or a TacNamePair.
    template <class F> void Build(size_t Count, F NameAt)
    {
        // At most half the slots taken, so a search meets an empty slot soon.
        size_t capacity = 8;
        while (capacity < 2 * Count)
            capacity *= 2;
        FSlots.assign(capacity, 0);
        for (size_t i = 0; i < Count; ++i)
            for (size_t at = Hash(NameAt(i)) & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
                if (FSlots[at] == 0) {
                    FSlots[at] = uint32_t(i + 1);
                    break;
                }
                if (NameAt(FSlots[at] - 1) == NameAt(i))
                    break;
            }
    }
    // The position of the first name equal to Name; -1 when there is none.
    template <class N, class F> int Find(const N& Name, F NameAt) const
    {
        if (FSlots.empty())
            return -1;
        const size_t mask = FSlots.size() - 1;
        for (size_t at = Hash(Name) & mask; FSlots[at] != 0; at = (at + 1) & mask)
            if (NameAt(FSlots[at] - 1) == Name)
                return int(FSlots[at] - 1);
        return -1;
    }
    void Clear() { FSlots.clear(); }

private:
    static size_t Hash(std::wstring_view Name) { return std::hash<std::wstring_view>()(Name); }
    static size_t Hash(const TacNamePair& Name) { return Hash(Name.Section) * 31 + Hash(Name.Key); }
    std::vector<uint32_t> FSlots; // a name's position + 1; 0 for an empty slot
};
