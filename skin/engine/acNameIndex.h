#pragma once
// acNameIndex: finds a name among names held elsewhere by position (the sections of an options text, the
// sections of a loaded skin, the section and key names of its images) in constant time, at a few bytes a
// name. Used by sSkinOptions and the skin manager's lookups.

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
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

// Hashes names, each text once: a name that many entries view in one text (the section of thousands of
// images, the parent of thousands of repeated sections) costs its length once, not once per entry, so a
// skin's long names keep its load linear in its size.
class TacNameHasher {
public:
    size_t operator()(std::wstring_view Name)
    {
        if (Name.size() < LongName)
            return Hash(Name);
        auto [it, fresh] = FKnown.try_emplace(Name.data(), Name.size(), 0);
        if (fresh || it->second.first != Name.size())
            it->second = {Name.size(), Hash(Name)};
        return it->second.second;
    }
    size_t operator()(const TacNamePair& Name) { return Combine((*this)(Name.Section), (*this)(Name.Key)); }

    static size_t Hash(std::wstring_view Name) { return std::hash<std::wstring_view>()(Name); }
    static size_t Hash(const TacNamePair& Name) { return Combine(Hash(Name.Section), Hash(Name.Key)); }
    static size_t Combine(size_t Section, size_t Key) { return Section * 31 + Key; }

private:
    // Shorter names are hashed as they come: looking them up would cost more than hashing them.
    static constexpr size_t LongName = 64;
    std::unordered_map<const wchar_t*, std::pair<size_t, size_t>> FKnown; // text -> its length, its hash
};

class TacNameIndex {
public:
    // Indexes the names NameAt(0) to NameAt(Count - 1); of two equal names the first is found. A name is a
    // std::wstring_view or a TacNamePair. Each text is hashed once, however many names view it.
    template <class F> void Build(size_t Count, F NameAt)
    {
        // At most half the slots taken, so a search meets an empty slot soon.
        size_t capacity = 8;
        while (capacity < 2 * Count)
            capacity *= 2;
        FSlots.assign(capacity, TSlot());
        TacNameHasher hasher;
        for (size_t i = 0; i < Count; ++i) {
            const auto name = NameAt(i);
            const size_t hash = hasher(name);
            for (size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
                TSlot& slot = FSlots[at];
                if (slot.Index == 0) {
                    slot = {uint32_t(i + 1), uint32_t(hash)};
                    break;
                }
                if (slot.Hash == uint32_t(hash) && NameAt(slot.Index - 1) == name)
                    break;
            }
        }
    }
    // The position of the first name equal to Name; -1 when there is none. Only names of the same hash are
    // compared, so a search costs Name's length about once whatever names share the slots around it.
    template <class N, class F> int Find(const N& Name, F NameAt) const
    {
        return Find(Name, TacNameHasher::Hash(Name), NameAt);
    }
    // The same with Name's hash (TacNameHasher) given, for callers that ask for one name many times.
    template <class N, class F> int Find(const N& Name, size_t Hash, F NameAt) const
    {
        if (FSlots.empty())
            return -1;
        const size_t mask = FSlots.size() - 1;
        for (size_t at = Hash & mask; FSlots[at].Index != 0; at = (at + 1) & mask)
            if (FSlots[at].Hash == uint32_t(Hash) && NameAt(FSlots[at].Index - 1) == Name)
                return int(FSlots[at].Index - 1);
        return -1;
    }
    void Clear() { FSlots.clear(); }

private:
    struct TSlot {
        uint32_t Index = 0; // a name's position + 1; 0 for an empty slot
        uint32_t Hash = 0;  // the low bits of its hash, compared before the name
    };
    std::vector<TSlot> FSlots;
};
