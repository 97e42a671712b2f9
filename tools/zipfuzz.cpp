// A mutation fuzzer of the archiver, run in one process: each input is a seed archive with a few random
// changes, opened from a file and from memory, listed, tested, extracted into a scratch folder, and
// updated in a copy by one operation (delete, rename, replace, add, comment).
//   zipfuzz <scratch folder> <source folder> <count> <random seed> <seed.zip>...
// (ZIPFUZZ_SECONDS=n stops the run after n seconds. ZIPFUZZ_RECORD=file writes every input of up to 1 MiB
// to file with the test's verdict on each of its entries, for tools/zipfuzz_names.py to compare with
// Python's zipfile. ZIPFUZZ_ZIP64=1 makes every input a Zip64 mutant: sizes of an entry's central record
// or local header moved into Zip64 fields, with values right or wrong, in a first or a later field.)
// The source folder holds the files the seeds were made from: an entry extracted without a reported
// failure must equal the source file of its name. Fails (exit 1) on damaged data extracted as good, on
// anything written outside the scratch folder's target, on an input that runs over two seconds, or on
// an exception other than the archiver's own, on an update that failed but changed the copy, and on one
// that succeeded but lost an entry it did not touch that read well before, or carried one over otherwise
// than whole (the data either of its records leads to changed). Prints the counts and the peak memory at
// the end.

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/ZFPrompts.h"

#include <zlib.h>

namespace {

// The archiver's native error for an entry whose local header names it otherwise than the directory.
constexpr int32_t LocalNameDiffers = 69;
// Larger inputs (floods of signatures) are left out of the record: they hold no names to compare.
constexpr size_t MaxRecordedInput = 1 << 20;

std::string ReadFileBytes(const String& Name)
{
    TFileStream F(Name, fmOpenRead | fmShareDenyNone);
    std::string Bytes(size_t(F.GetSize()), '\0');
    if (!Bytes.empty())
        F.ReadBuffer(Bytes.data(), int32_t(Bytes.size()));
    return Bytes;
}

void WriteFileBytes(const String& Name, const std::string& Bytes)
{
    TFileStream F(Name, fmCreate);
    if (!Bytes.empty())
        F.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
}

// Every file below Folder (relative names with '/') and, in Folders, every folder.
void Walk(const String& Folder, const String& Rel, std::map<String, String>& Files, std::set<String>* Folders)
{
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((Folder + Rel + L"*").c_str(), &D);
    if (H == INVALID_HANDLE_VALUE)
        return;
    do {
        String Name = D.cFileName;
        if (Name == L"." || Name == L"..")
            continue;
        if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (Folders)
                Folders->insert(Rel + Name);
            Walk(Folder, Rel + Name + L"\\", Files, Folders);
        } else {
            String Key = Rel + Name;
            for (wchar_t& C : Key)
                if (C == L'\\')
                    C = L'/';
            Files[Key] = Folder + Rel + Name;
        }
    } while (FindNextFileW(H, &D));
    FindClose(H);
}

// Removes everything below Folder (which stays).
void Empty(const String& Folder)
{
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((Folder + L"*").c_str(), &D);
    if (H == INVALID_HANDLE_VALUE)
        return;
    do {
        String Name = D.cFileName;
        if (Name == L"." || Name == L"..")
            continue;
        String Path = Folder + Name;
        SetFileAttributesW(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Empty(Path + L"\\");
            RemoveDirectoryW(Path.c_str());
        } else
            DeleteFileW(Path.c_str());
    } while (FindNextFileW(H, &D));
    FindClose(H);
}

std::vector<String> Names(const String& Folder)
{
    std::vector<String> Out;
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((Folder + L"*").c_str(), &D);
    if (H == INVALID_HANDLE_VALUE)
        return Out;
    do {
        String Name = D.cFileName;
        if (Name != L"." && Name != L"..")
            Out.push_back(Name);
    } while (FindNextFileW(H, &D));
    FindClose(H);
    return Out;
}

// The changes a mutation makes: mostly few and small, aimed at the records as often as at the data.
class TMutator {
public:
    explicit TMutator(uint32_t Seed) : FRandom(Seed) {}

    std::string Mutate(const std::string& Seed)
    {
        std::string S = Seed;
        // One input in eight also gets a change of whole records, of the shapes damaged or hostile
        // archives take: counts that lie, repeated records, floods of signatures, a bare header.
        if (Pick(8) == 0)
            Reshape(S);
        std::vector<size_t> Records;
        for (size_t I = 0; I + 4 <= S.size(); ++I)
            if (S[I] == 'P' && S[I + 1] == 'K' && S[I + 2] >= 1 && S[I + 2] <= 8)
                Records.push_back(I);
        int Count = 1 + int(Pick(4)) + (Pick(8) == 0 ? int(Pick(16)) : 0);
        for (int N = 0; N < Count && !S.empty(); ++N) {
            // Half of the changes land in the first 60 bytes of a record: sizes, offsets, counts, lengths.
            size_t At =
                !Records.empty() && Pick(2) ? Records[Pick(Records.size())] + Pick(60) : Pick(S.size());
            At = std::min(At, S.size() - 1);
            switch (Pick(9)) {
            case 0:
                S[At] = char(S[At] ^ (1 << Pick(8)));
                break;
            case 1:
                S[At] = char(Pick(256));
                break;
            case 2:
            case 3: {
                static const uint32_t Values[] = {
                    0,          1,          0x7F,       0x80,       0xFF,    0xFFFF, 0x8000,
                    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x10000, 0x4114, uint32_t(S.size())};
                uint32_t V = Values[Pick(std::size(Values))];
                size_t Width = Pick(2) ? 4 : 2;
                for (size_t K = 0; K < Width && At + K < S.size(); ++K)
                    S[At + K] = char(V >> (8 * K));
                break;
            }
            case 4:
                S.resize(Pick(S.size()) + 1);
                break;
            case 5: {
                size_t Len = std::min<size_t>(Pick(64) + 1, S.size() - At);
                S.erase(At, Len);
                break;
            }
            case 6: {
                size_t From = Pick(S.size());
                size_t Len = std::min<size_t>(Pick(256) + 1, S.size() - From);
                S.insert(At, S.substr(From, Len));
                break;
            }
            case 7: {
                static const char* const Signatures[] = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06",
                                                         "PK\x06\x06", "PK\x06\x07", "PK\x07\x08"};
                S.insert(At, Signatures[Pick(std::size(Signatures))], 4);
                break;
            }
            default: {
                // Names: separators, dots, control and reserved characters, device names.
                static const char* const Bits[] = {"../", "..\\", "/",    "\\",   ".", " ", "\0",  "\x01",
                                                   ":",   "NUL",  "con.", "a/b/", "*", "?", "COM1"};
                const char* Bit = Bits[Pick(std::size(Bits))];
                size_t Len = Bit[0] ? std::strlen(Bit) : 1;
                for (size_t K = 0; K < Len && At + K < S.size(); ++K)
                    S[At + K] = Bit[K];
                break;
            }
            }
        }
        return S;
    }

    // Moves one or both sizes of one entry's central record or local header into a Zip64 field (or
    // changes a value in one already there), the value right or not, sometimes followed or preceded by a
    // second field that says otherwise. The records that locate what moved are kept in step, so that the
    // archive stays sound except where the sizes now disagree.
    std::string MutateZip64(const std::string& Seed)
    {
        std::string S = Seed;
        for (int N = 1 + int(Pick(2)); N > 0; --N)
            Zip64Sizes(S);
        if (Pick(4) == 0)
            S = Mutate(S);
        return S;
    }

private:
    size_t Pick(size_t N) { return N ? size_t(FRandom() % N) : 0; }

    static uint64_t Get(const std::string& S, size_t At, size_t Width)
    {
        uint64_t V = 0;
        for (size_t K = 0; K < Width && At + K < S.size(); ++K)
            V |= uint64_t(uint8_t(S[At + K])) << (8 * K);
        return V;
    }

    uint64_t SizeValue(uint64_t Right, uint64_t Other)
    {
        static const uint64_t Fixed[] = {0, 1, 0xFFFFFFFF, 0x100000000, 1ULL << 62, ~0ULL};
        switch (Pick(6)) {
        case 0:
        case 1:
            return Right;
        case 2:
            return Right + 1;
        case 3:
            return Right ? Right - 1 : 1;
        case 4:
            return Other;
        default:
            return Fixed[Pick(std::size(Fixed))];
        }
    }

    void Zip64Sizes(std::string& S)
    {
        const size_t End = FindLast(S, "PK\x05\x06");
        if (End == S.npos || End + 22 > S.size())
            return;
        const size_t Locator = End >= 20 && Get(S, End - 20, 4) == 0x07064B50 ? End - 20 : S.npos;
        const uint64_t Zip64End = Locator != S.npos ? Get(S, Locator + 8, 8) : ~0ULL;
        const bool HasZip64End = Zip64End < S.size() && S.size() - Zip64End >= 56;
        const bool DirMarked = Get(S, End + 16, 4) == 0xFFFFFFFF;
        if (DirMarked && !HasZip64End)
            return;
        const uint64_t Dir = DirMarked ? Get(S, size_t(Zip64End) + 48, 8) : Get(S, End + 16, 4);
        std::vector<size_t> Central;
        bool OffsetMarked = false;
        for (uint64_t At = Dir; At + 46 <= End && Get(S, size_t(At), 4) == 0x02014B50;
             At +=
             46 + Get(S, size_t(At) + 28, 2) + Get(S, size_t(At) + 30, 2) + Get(S, size_t(At) + 32, 2)) {
            Central.push_back(size_t(At));
            OffsetMarked = OffsetMarked || Get(S, size_t(At) + 42, 4) == 0xFFFFFFFF;
        }
        if (Central.empty())
            return;
        const size_t Rec = Central[Pick(Central.size())];
        const uint64_t Comp = Get(S, Rec + 20, 4), Uncomp = Get(S, Rec + 24, 4);
        const uint64_t Other = Get(S, Central[Pick(Central.size())] + 20, 4);
        const size_t Local = size_t(Get(S, Rec + 42, 4));
        // Only where every entry's place is a plain field can the entries behind a grown header be moved.
        const bool InLocal =
            Pick(3) == 0 && !OffsetMarked && Local + 30 <= Dir && Get(S, Local, 4) == 0x04034B50;
        // The record whose sizes move: 20 is where a central record's sizes stand, 18 a local header's.
        const size_t Head = InLocal ? Local : Rec;
        const size_t Sizes = Head + (InLocal ? 18 : 20);
        const size_t ExtraAt = Head + (InLocal ? 30 + Get(S, Local + 26, 2) : 46 + Get(S, Rec + 28, 2));
        const size_t ExtraLengthAt = Head + (InLocal ? 28 : 30);
        // An existing Zip64 field of the record gets a value changed instead, one time in three.
        if (Pick(3) == 0) {
            const size_t ExtraEnd = ExtraAt + Get(S, ExtraLengthAt, 2);
            for (size_t F = ExtraAt; F + 4 <= ExtraEnd && F + 4 <= S.size(); F += 4 + Get(S, F + 2, 2))
                if (Get(S, F, 2) == 1 && Get(S, F + 2, 2) >= 8) {
                    const size_t Slot = F + 4 + 8 * Pick(size_t(Get(S, F + 2, 2)) / 8);
                    Put(S, Slot, SizeValue(Get(S, Slot, 8), Other), 8);
                    return;
                }
        }
        // Both sizes marked (readers then take both from the field), or one of them.
        const int Which = int(Pick(3)); // 0 both, 1 uncompressed only, 2 compressed only
        auto Block = [&](bool Right) {
            std::string B = std::string("\x01\x00", 2);
            std::string Values;
            auto Value = [&](uint64_t V) {
                for (int K = 0; K < 8; ++K)
                    Values += char(V >> (8 * K));
            };
            if (Which != 2)
                Value(Right ? Uncomp : SizeValue(Uncomp, Other));
            if (Which != 1)
                Value(Right ? Comp : SizeValue(Comp, Other));
            B += char(Values.size()) + std::string(1, '\0') + Values;
            return B;
        };
        std::string Field;
        switch (Pick(4)) {
        case 0: // a right field, then a wrong one
            Field = Block(true) + Block(false);
            break;
        case 1: // a wrong field, then a right one
            Field = Block(false) + Block(true);
            break;
        default:
            Field = Block(false);
            break;
        }
        if (Get(S, ExtraLengthAt, 2) + Field.size() > 0xFFFF)
            return;
        if (Which != 2)
            Put(S, Sizes + 4, 0xFFFFFFFF, 4);
        if (Which != 1)
            Put(S, Sizes, 0xFFFFFFFF, 4);
        // The new field goes first among the record's fields: readers take the first Zip64 field.
        Put(S, ExtraLengthAt, Get(S, ExtraLengthAt, 2) + Field.size(), 2);
        S.insert(ExtraAt, Field);
        const size_t Grown = Field.size();
        auto Moved = [&](uint64_t Offset) { return Offset >= ExtraAt && Offset != 0xFFFFFFFF; };
        size_t NewEnd = End + Grown;
        if (InLocal) {
            // Everything behind the header moved: the places of later entries and of the directory.
            for (size_t At : Central) {
                At += Grown;
                if (Moved(Get(S, At + 42, 4)))
                    Put(S, At + 42, Get(S, At + 42, 4) + Grown, 4);
            }
            if (!DirMarked)
                Put(S, NewEnd + 16, Dir + Grown, 4);
        } else if (Get(S, NewEnd + 12, 4) != 0xFFFFFFFF)
            Put(S, NewEnd + 12, Get(S, NewEnd + 12, 4) + Grown, 4);
        // A Zip64 end record and its locator stand between the directory and the end record.
        if (HasZip64End && Zip64End >= ExtraAt) {
            Put(S, Locator + Grown + 8, Zip64End + Grown, 8);
            const size_t E = size_t(Zip64End + Grown);
            if (InLocal)
                Put(S, E + 48, Get(S, E + 48, 8) + Grown, 8);
            else
                Put(S, E + 40, Get(S, E + 40, 8) + Grown, 8);
        }
    }

    static size_t FindLast(const std::string& S, const char* Signature)
    {
        return S.rfind(Signature, S.npos, 4);
    }
    static void Put(std::string& S, size_t At, uint64_t V, size_t Width)
    {
        for (size_t K = 0; K < Width && At + K < S.size(); ++K)
            S[At + K] = char(V >> (8 * K));
    }

    void Reshape(std::string& S)
    {
        static const uint64_t Counts[] = {0, 1, 2, 0xFFFF, 0xFFFFFFFF, 1ULL << 62, 1ULL << 63, ~0ULL};
        switch (Pick(7)) {
        case 6: { // the end record's directory size a few bytes off, its counts 0 or kept
            size_t End = FindLast(S, "PK\x05\x06");
            if (End != S.npos && End + 16 <= S.size()) {
                uint32_t Size = uint32_t(uint8_t(S[End + 12])) | uint32_t(uint8_t(S[End + 13])) << 8 |
                                uint32_t(uint8_t(S[End + 14])) << 16 | uint32_t(uint8_t(S[End + 15])) << 24;
                Put(S, End + 12, Size + uint32_t(Pick(17)) - 8, 4);
                if (Pick(2))
                    Put(S, End + 8, 0, 4);
            }
            break;
        }
        case 0: { // the end record's counts
            size_t End = FindLast(S, "PK\x05\x06");
            if (End != S.npos) {
                uint64_t V = Counts[Pick(4)];
                Put(S, End + 8, V, 2);
                Put(S, End + 10, Pick(2) ? V : Counts[Pick(4)], 2);
            }
            break;
        }
        case 1: { // the Zip64 end record's counts
            size_t End = FindLast(S, "PK\x06\x06");
            if (End != S.npos) {
                uint64_t V = Counts[Pick(std::size(Counts))];
                Put(S, End + 24, V, 8);
                Put(S, End + 32, V, 8);
            }
            break;
        }
        case 2: { // a central record repeated, the end record's counts and size following or not
            size_t Start = S.find("PK\x01\x02", 0, 4);
            size_t End = FindLast(S, "PK\x05\x06");
            if (Start == S.npos || End == S.npos || End < Start)
                break;
            std::vector<size_t> Records;
            for (size_t At = Start; At < End && At != S.npos; At = S.find("PK\x01\x02", At + 4, 4))
                Records.push_back(At);
            size_t Which = Pick(Records.size());
            size_t From = Records[Which], To = Which + 1 < Records.size() ? Records[Which + 1] : End;
            static const size_t Times[] = {1, 2, 100, 3000};
            size_t N = Times[Pick(std::size(Times))];
            std::string Copies;
            for (size_t K = 0; K < N; ++K)
                Copies += S.substr(From, To - From);
            S.insert(To, Copies);
            End += Copies.size();
            if (Pick(2)) {
                uint64_t Count = uint64_t(Records.size() + N);
                Put(S, End + 8, Count > 0xFFFF ? 0xFFFF : Count, 2);
                Put(S, End + 10, Count > 0xFFFF ? 0xFFFF : Count, 2);
                Put(S, End + 12, uint64_t(End - Start), 4);
            }
            break;
        }
        case 3: { // a flood of local header signatures in front, after a byte that is none
            std::string Flood = "M";
            for (size_t K = Pick(1 << 18) + 1; K > 0; --K)
                Flood += "PK\x03\x04";
            S.insert(0, Flood);
            break;
        }
        case 4: // a local header signature with nothing usable behind it
            S = "PK\x03\x04";
            for (size_t K = Pick(300); K > 0; --K)
                S += char(Pick(256));
            break;
        default: // only signatures
            S.clear();
            for (size_t K = Pick(1 << 16) + 1; K > 0; --K)
                S += "PK\x03\x04";
            break;
        }
    }
    std::mt19937 FRandom;
};

uint64_t Le(const std::string& S, uint64_t At, size_t Width)
{
    uint64_t V = 0;
    for (size_t K = 0; K < Width && At + K < S.size(); ++K)
        V |= uint64_t(uint8_t(S[size_t(At + K)])) << (8 * K);
    return V;
}

// The values a record's Zip64 field gives for its marked fields, read as readers read it: the first Zip64
// field only, in the fixed order. A marked value the field lacks stays ~0.
void ResolveZip64(const std::string& S, uint64_t Extra, uint64_t Length,
                  std::vector<std::pair<uint64_t*, size_t>> Marked)
{
    for (uint64_t F = Extra; F + 4 <= Extra + Length && F + 4 <= S.size(); F += 4 + Le(S, F + 2, 2)) {
        if (Le(S, F, 2) != 1)
            continue;
        uint64_t Pos = F + 4;
        const uint64_t FieldEnd = std::min(F + 4 + Le(S, F + 2, 2), Extra + Length);
        for (auto [Value, Width] : Marked) {
            *Value = ~0ULL;
            if (Pos + Width <= FieldEnd && Pos + Width <= S.size()) {
                *Value = Le(S, Pos, Width);
                Pos += Width;
            }
        }
        return;
    }
    for (auto& M : Marked)
        *M.first = ~0ULL;
}

// What each entry's records lead to, by its stored name: the data its central record's size and place
// give, and the data its local header's size gives (empty when a record does not lead anywhere). An
// update keeps an entry whole when both stay as they were. Names given twice are left out.
std::map<std::string, std::pair<std::string, std::string>> EntrySpans(const std::string& S)
{
    std::map<std::string, std::pair<std::string, std::string>> Out;
    const size_t End = S.rfind("PK\x05\x06", S.npos, 4);
    if (End == S.npos || End + 22 > S.size())
        return Out;
    uint64_t Dir = Le(S, End + 16, 4);
    if (Dir == 0xFFFFFFFF && End >= 20 && Le(S, End - 20, 4) == 0x07064B50)
        Dir = Le(S, Le(S, End - 20 + 8, 8) + 48, 8);
    std::set<std::string> Twice;
    auto Span = [&](uint64_t From, uint64_t Size) {
        return From <= S.size() && Size != ~0ULL && Size <= S.size() - From
                   ? "+" + S.substr(size_t(From), size_t(Size))
                   : std::string();
    };
    for (uint64_t At = Dir; At + 46 <= End && Le(S, At, 4) == 0x02014B50;
         At += 46 + Le(S, At + 28, 2) + Le(S, At + 30, 2) + Le(S, At + 32, 2)) {
        const std::string Name = S.substr(size_t(At + 46), size_t(Le(S, At + 28, 2)));
        uint64_t Comp = Le(S, At + 20, 4), Uncomp = Le(S, At + 24, 4), Offset = Le(S, At + 42, 4);
        std::vector<std::pair<uint64_t*, size_t>> Marked;
        if (Uncomp == 0xFFFFFFFF)
            Marked.push_back({&Uncomp, 8});
        if (Comp == 0xFFFFFFFF)
            Marked.push_back({&Comp, 8});
        if (Offset == 0xFFFFFFFF)
            Marked.push_back({&Offset, 8});
        if (!Marked.empty())
            ResolveZip64(S, At + 46 + Le(S, At + 28, 2), Le(S, At + 30, 2), Marked);
        std::pair<std::string, std::string> Spans;
        if (Offset != ~0ULL && Offset + 30 <= S.size() && Le(S, Offset, 4) == 0x04034B50) {
            const uint64_t Data = Offset + 30 + Le(S, Offset + 26, 2) + Le(S, Offset + 28, 2);
            Spans.first = Span(Data, Comp);
            uint64_t LComp = Le(S, Offset + 18, 4), LUncomp = Le(S, Offset + 22, 4);
            std::vector<std::pair<uint64_t*, size_t>> LMarked;
            if (LUncomp == 0xFFFFFFFF)
                LMarked.push_back({&LUncomp, 8});
            if (LComp == 0xFFFFFFFF)
                LMarked.push_back({&LComp, 8});
            if (!LMarked.empty())
                ResolveZip64(S, Offset + 30 + Le(S, Offset + 26, 2), Le(S, Offset + 28, 2), LMarked);
            if (!(Le(S, Offset + 6, 2) & 8))
                Spans.second = Span(Data, LComp);
            else
                // A streamed entry ends, for a reader that walks the headers, at the first signed
                // descriptor that gives its distance from the data's start as the size.
                for (size_t D = S.find("PK\x07\x08", size_t(Data), 4); D != S.npos && D < Dir;
                     D = S.find("PK\x07\x08", D + 1, 4))
                    if (Le(S, D + 8, 4) == D - Data || Le(S, D + 8, 8) == D - Data) {
                        Spans.second = Span(Data, D - Data);
                        break;
                    }
        }
        if (!Out.emplace(Name, Spans).second)
            Twice.insert(Name);
    }
    for (const std::string& Name : Twice)
        Out.erase(Name);
    return Out;
}

struct TCounts {
    long Inputs = 0, Opened = 0, OpenedFromMemory = 0, Listed = 0, Entries = 0, Extracted = 0, Compared = 0,
         EntryFailures = 0, ArchiverErrors = 0, ForeignErrors = 0, Mismatches = 0, Escapes = 0, Slow = 0,
         Unreported = 0, Rewritten = 0, LocalNameInputs = 0, LocalNameEntries = 0, Updated = 0,
         UpdatesRefused = 0, DestroyedByFailure = 0, LostAfterSuccess = 0, CutAfterSuccess = 0;
    double SlowestSeconds = 0;
};

// Every entry of the archive, by its unique name, whose data comes out without a reported failure.
std::map<String, std::string> ReadableEntries(const String& File)
{
    std::map<String, std::string> Out;
    std::map<String, int> Seen;
    TZipArchiver Zip(nullptr);
    Zip.FileName = File;
    Zip.SetPassword("secret");
    bool Failed = false;
    Zip.OnProcessFileFailure = [&](TObject*, const String&, TZFProcessOperation, int32_t, int32_t,
                                   const String&, TZFAction& Action) {
        Failed = true;
        Action = fxaIgnore;
    };
    Zip.OnPassword = [&](TObject*, const String&, RawByteString&, bool& Skip) {
        Failed = true;
        Skip = true;
    };
    try {
        Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
        std::vector<String> Names;
        TZFArchiveItem F;
        for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
            if (!(F.ExternalFileAttributes & 0x10) && ++Seen[F.StoredPath + F.FileName] == 1)
                Names.push_back(F.StoredPath + F.FileName);
        for (const String& Name : Names) {
            if (Seen[Name] != 1)
                continue;
            Failed = false;
            try {
                TMemoryStream Data;
                Zip.ExtractToStream(Name, Data);
                if (!Failed)
                    Out[Name] =
                        std::string(reinterpret_cast<const char*>(Data.Memory()), size_t(Data.GetSize()));
            } catch (const EZFException&) {
            }
        }
    } catch (const EZFException&) {
    }
    return Out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 6)
        return 2;
    SetZFMessagePrompt([](const String&, TZFMsgDlgButtons) { return zrNo; });
    String Scratch = argv[1];
    if (Scratch.back() != L'\\')
        Scratch += L'\\';
    String Source = argv[2];
    if (Source.back() != L'\\')
        Source += L'\\';
    const long Total = _wtol(argv[3]);
    const uint32_t RandomSeed = uint32_t(_wtol(argv[4]));
    std::vector<std::string> Seeds;
    for (int I = 5; I < argc; ++I)
        Seeds.push_back(ReadFileBytes(argv[I]));
    std::map<String, String> SourceFiles;
    Walk(Source, String(), SourceFiles, nullptr);
    std::map<String, std::string> Expected;
    for (const auto& [Name, Path] : SourceFiles)
        Expected[Name] = ReadFileBytes(Path);

    // Layout: in.zip (the input), tmp\ (the archiver's temporary files), out\inner\ (the target). Only
    // inner\ may receive anything; the rest is checked after every input.
    CreateDirectoryW(Scratch.c_str(), nullptr);
    const String Target = Scratch + L"out\\inner\\";
    CreateDirectoryW((Scratch + L"out").c_str(), nullptr);
    CreateDirectoryW(Target.c_str(), nullptr);
    CreateDirectoryW((Scratch + L"tmp").c_str(), nullptr);
    // The system's temporary folder, as this process sees it, is one of its own: programs run beside it
    // (a parallel test run) write into the shared one, which would count as the archiver's leftovers.
    const String SystemTemp = Scratch + L"systemp\\";
    CreateDirectoryW(SystemTemp.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", SystemTemp.c_str());
    SetEnvironmentVariableW(L"TEMP", SystemTemp.c_str());
    const size_t TempBefore = Names(SystemTemp).size();

    // A watchdog: an input that does not end within a minute is a hang; its bytes stay in in.zip.
    std::atomic<long> Current{-1};
    std::atomic<ULONGLONG> Started{0};
    std::atomic<bool> Done{false};
    std::thread Watchdog([&] {
        while (!Done.load()) {
            Sleep(500);
            if (Current.load() >= 0 && GetTickCount64() - Started.load() > 60000) {
                std::printf("HANG at input %ld (left in in.zip)\n", Current.load());
                std::fflush(stdout);
                ExitProcess(3);
            }
        }
    });

    TCounts C;
    TMutator Mutator(RandomSeed);
    std::string Bytes;
    // An exception that is not the archiver's own is a fault: the input is kept beside the others.
    auto Foreign = [&](long Input, const char* Where, const char* What) {
        ++C.ForeignErrors;
        if (C.ForeignErrors <= 20) {
            std::printf("foreign exception at input %ld in %s: %s\n", Input, Where, What);
            WriteFileBytes(Scratch + L"foreign" + std::to_wstring(Input) + L".zip", Bytes);
        }
    };
    // ZIPFUZZ_SECONDS, when set, ends the run early at that age with its figures so far.
    const wchar_t* Budget = _wgetenv(L"ZIPFUZZ_SECONDS");
    const ULONGLONG Deadline = Budget ? GetTickCount64() + ULONGLONG(_wtol(Budget)) * 1000 : 0;
    const wchar_t* Zip64Setting = _wgetenv(L"ZIPFUZZ_ZIP64");
    const bool Zip64Mutants = Zip64Setting && _wtol(Zip64Setting) != 0;
    std::unique_ptr<TFileStream> Record;
    if (const wchar_t* RecordName = _wgetenv(L"ZIPFUZZ_RECORD"))
        Record = std::make_unique<TFileStream>(RecordName, fmCreate);
    for (long Input = 0; Input < Total && (!Deadline || GetTickCount64() < Deadline); ++Input) {
        Bytes = Zip64Mutants ? Mutator.MutateZip64(Seeds[size_t(Input) % Seeds.size()])
                             : Mutator.Mutate(Seeds[size_t(Input) % Seeds.size()]);
        WriteFileBytes(Scratch + L"in.zip", Bytes);
        Current = Input;
        Started = GetTickCount64();
        ++C.Inputs;

        // From memory: open and list.
        try {
            TMemoryStream Memory;
            if (!Bytes.empty())
                Memory.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
            TZipArchiver Zip(nullptr);
            Zip.SetPassword("secret");
            Zip.OnProcessFileFailure = [](TObject*, const String&, TZFProcessOperation, int32_t, int32_t,
                                          const String&, TZFAction& Action) { Action = fxaIgnore; };
            Zip.OnPassword = [](TObject*, const String&, RawByteString&, bool& Skip) { Skip = true; };
            Zip.OpenArchive(Memory, false);
            ++C.OpenedFromMemory;
            TZFArchiveItem F;
            for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F)) {
            }
            try {
                Zip.TestFiles(L"*.*");
            } catch (const EZFException&) {
            }
        } catch (const EZFException&) {
            ++C.ArchiverErrors;
        } catch (const Exception& E) {
            Foreign(Input, "memory", WideToCodePage(E.Message, CP_UTF8_PAGE).c_str());
        } catch (const std::exception& E) {
            Foreign(Input, "memory", E.what());
        }

        // From the file: list, test, extract, and compare what came out.
        std::set<String> Failed, TestFailed;
        std::set<String>* Failing = &TestFailed;
        // Entries whose local header names them otherwise: the test reports them, extraction goes by the
        // directory's name and has nothing to report.
        long LocalNames = 0;
        bool OpenedFromFile = false;
        // The test's verdict on every entry, in the directory's order: 0 passed, else the native error.
        std::vector<int32_t> Verdicts;
        bool Testing = false;
        try {
            TZipArchiver Zip(nullptr);
            Zip.FileName = Scratch + L"in.zip";
            Zip.TempDir = Scratch + L"tmp";
            Zip.SetPassword("secret");
            Zip.Options().OverwriteMode = omAlways;
            Zip.OnProcessFileFailure = [&](TObject*, const String& Name, TZFProcessOperation, int32_t Native,
                                           int32_t, const String&, TZFAction& Action) {
                Action = fxaIgnore;
                if (Testing && !Verdicts.empty())
                    Verdicts.back() = Native;
                if (Native == LocalNameDiffers) {
                    ++LocalNames;
                    return;
                }
                ++C.EntryFailures;
                String Key = Name;
                for (wchar_t& Ch : Key)
                    if (Ch == L'\\')
                        Ch = L'/';
                Failing->insert(Key);
            };
            Zip.OnFileProgress = [&](TObject*, const String&, double, TZFProcessOperation,
                                     TZFProgressPhase Phase, bool& Cancel) {
                Cancel = false;
                if (Testing && Phase == ppStart)
                    Verdicts.push_back(0);
            };
            Zip.OnPassword = [](TObject*, const String&, RawByteString&, bool& Skip) { Skip = true; };
            Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
            ++C.Opened;
            OpenedFromFile = true;
            TZFArchiveItem F;
            std::map<String, int> Seen;
            // What each entry's own record says of its data: size and check sum.
            std::map<String, std::pair<int64_t, uint32_t>> Claimed;
            for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F)) {
                String Key = F.StoredPath + F.FileName;
                for (wchar_t& Ch : Key)
                    if (Ch == L'\\')
                        Ch = L'/';
                ++Seen[Key];
                Claimed[Key] = {F.UncompressedSize, F.CRC};
                ++C.Entries;
            }
            ++C.Listed;
            Testing = true;
            try {
                Zip.TestFiles(L"*.*");
            } catch (const EZFException&) {
            }
            Testing = false;
            Zip.BaseDir = Target;
            Failing = &Failed;
            // A directory rebuilt from local headers ends the extraction with the archiver's error, after
            // every entry it holds was tried: what came out is compared all the same.
            try {
                Zip.ExtractFiles(L"*.*");
            } catch (const EZFException&) {
            }
            // What the test rejects, extraction reports too: a user who extracts learns of every loss.
            for (const String& Name : TestFailed)
                if (!Failed.count(Name)) {
                    ++C.Unreported;
                    if (C.Unreported <= 20) {
                        std::printf("UNREPORTED at input %ld: %ls\n", Input, Name.c_str());
                        WriteFileBytes(Scratch + L"mismatch-unreported" + std::to_wstring(Input) + L".zip",
                                       Bytes);
                    }
                }
            // Names that occur twice may fail once and succeed once: only single names are compared.
            std::map<String, String> Out;
            Walk(Target, String(), Out, nullptr);
            for (const auto& [Name, Path] : Out) {
                ++C.Extracted;
                auto Want = Expected.find(Name);
                if (Want == Expected.end() || Failed.count(Name) || Seen[Name] != 1)
                    continue;
                ++C.Compared;
                const std::string Got = ReadFileBytes(Path);
                // Changes that leave a record consistent with itself (a header rewritten to say "empty
                // file" with its empty check sum) make another archive, not damage to be caught.
                const auto Claim = Claimed[Name];
                const bool AsRecorded =
                    int64_t(Got.size()) == Claim.first &&
                    crc32(0, reinterpret_cast<const Bytef*>(Got.data()), uInt(Got.size())) == Claim.second;
                if (Got != Want->second && AsRecorded)
                    ++C.Rewritten;
                else if (Got != Want->second) {
                    ++C.Mismatches;
                    std::printf("MISMATCH at input %ld: %ls\n", Input, Name.c_str());
                    WriteFileBytes(Scratch + L"mismatch" + std::to_wstring(Input) + L".zip", Bytes);
                }
            }
        } catch (const EZFException&) {
            ++C.ArchiverErrors;
        } catch (const Exception& E) {
            Foreign(Input, "file", WideToCodePage(E.Message, CP_UTF8_PAGE).c_str());
        } catch (const std::exception& E) {
            Foreign(Input, "file", E.what());
        }
        // An update of a copy: refused or failed, the copy keeps its bytes; done, every entry it did not
        // touch that read well before still reads, with the same data.
        if (OpenedFromFile) {
            const String Copy = Scratch + L"upd.zip";
            WriteFileBytes(Copy, Bytes);
            const std::map<String, std::string> Before = ReadableEntries(Copy);
            const int Kind = int(Input % 5);
            String Touched;
            try {
                TZipArchiver Zip(nullptr);
                Zip.FileName = Copy;
                Zip.TempDir = Scratch + L"tmp";
                Zip.SetPassword("secret");
                Zip.SetZip64Mode(zmAuto);
                Zip.OnProcessFileFailure = [](TObject*, const String&, TZFProcessOperation, int32_t, int32_t,
                                              const String&, TZFAction& Action) { Action = fxaAbort; };
                Zip.OnPassword = [](TObject*, const String&, RawByteString&, bool& Skip) { Skip = true; };
                Zip.OpenArchive();
                std::vector<String> Names;
                TZFArchiveItem F;
                for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
                    Names.push_back(F.StoredPath + F.FileName);
                Touched =
                    Names.empty() ? String(L"added-by-fuzz.txt") : Names[(size_t(Input) / 5) % Names.size()];
                switch (Kind) {
                case 0:
                    Zip.DeleteFiles(Touched);
                    break;
                case 1:
                    Zip.RenameFile(Touched, L"renamed-by-fuzz.txt");
                    break;
                case 2:
                    Zip.AddFromString(Touched, L"replaced by the fuzzer");
                    break;
                case 3:
                    Touched = L"added-by-fuzz.txt";
                    Zip.AddFromString(Touched, L"added by the fuzzer");
                    break;
                default:
                    Zip.SetComment("a comment of the fuzzer");
                    break;
                }
                Zip.CloseArchive();
                ++C.Updated;
                // A name is also a mask: it touches entries whose last part it matches, and a folder's
                // entries with the folder. Those are left out, and all when the name holds wildcards.
                auto Lower = [](String N) {
                    for (wchar_t& Ch : N)
                        Ch = wchar_t(towlower(Ch));
                    return N;
                };
                auto Last = [](const String& N) { return N.substr(N.find_last_of(L"\\/") + 1); };
                const String T = Lower(Touched);
                const bool Wild = Touched.find_first_of(L"*?") != String::npos;
                auto Untouched = [&](const String& Name) {
                    auto Slashed = [](String N) {
                        for (wchar_t& Ch : N)
                            if (Ch == L'\\')
                                Ch = L'/';
                        return N;
                    };
                    const String N = Slashed(Lower(Name)), Tn = Slashed(T);
                    return !Wild && N.compare(0, Tn.size(), Tn) != 0 && Last(N) != Last(Tn);
                };
                // Every entry it did not touch is carried over whole: what either of its records led
                // to before, the same record leads to now.
                const auto SpansAfter = EntrySpans(ReadFileBytes(Copy));
                for (const auto& [Stored, Was] : EntrySpans(Bytes)) {
                    auto Now = SpansAfter.find(Stored);
                    // Names beyond ASCII are left out: which entry was touched is judged by decoded names.
                    const bool Plain = std::all_of(Stored.begin(), Stored.end(),
                                                   [](char Ch) { return Ch >= 0x20 && Ch < 0x7F; });
                    if (Now == SpansAfter.end() || !Plain || !Untouched(String(Stored.begin(), Stored.end())))
                        continue;
                    if ((!Was.first.empty() && Now->second.first != Was.first) ||
                        (!Was.second.empty() && Now->second.second != Was.second)) {
                        ++C.CutAfterSuccess;
                        if (C.CutAfterSuccess <= 20) {
                            std::printf("CARRIED OVER CHANGED at input %ld (update %d): %s\n", Input, Kind,
                                        Stored.c_str());
                            WriteFileBytes(Scratch + L"mismatch-cut" + std::to_wstring(Input) + L".zip",
                                           Bytes);
                        }
                        break;
                    }
                }
                const std::map<String, std::string> After = ReadableEntries(Copy);
                for (const auto& [Name, Data] : Before) {
                    const String N = Lower(Name);
                    if (Wild || N.compare(0, T.size(), T) == 0 || Last(N) == Last(T))
                        continue;
                    auto Now = After.find(Name);
                    if (Now == After.end() || Now->second != Data) {
                        ++C.LostAfterSuccess;
                        if (C.LostAfterSuccess <= 20) {
                            std::printf("LOST AFTER SUCCESS at input %ld (update %d): %ls\n", Input, Kind,
                                        Name.c_str());
                            WriteFileBytes(Scratch + L"mismatch-update" + std::to_wstring(Input) + L".zip",
                                           Bytes);
                        }
                        break;
                    }
                }
            } catch (const EZFException&) {
                ++C.UpdatesRefused;
                if (ReadFileBytes(Copy) != Bytes) {
                    ++C.DestroyedByFailure;
                    if (C.DestroyedByFailure <= 20) {
                        std::printf("CHANGED BY A FAILED UPDATE at input %ld (update %d)\n", Input, Kind);
                        WriteFileBytes(Scratch + L"mismatch-failed" + std::to_wstring(Input) + L".zip",
                                       Bytes);
                    }
                }
            } catch (const Exception& E) {
                Foreign(Input, "update", WideToCodePage(E.Message, CP_UTF8_PAGE).c_str());
            } catch (const std::exception& E) {
                Foreign(Input, "update", E.what());
            }
            DeleteFileW(Copy.c_str());
        }
        C.LocalNameInputs += LocalNames ? 1 : 0;
        C.LocalNameEntries += LocalNames;
        if (Record && Bytes.size() <= MaxRecordedInput) {
            const uint32_t Head[3] = {uint32_t(Input), uint32_t(Bytes.size()),
                                      OpenedFromFile ? uint32_t(Verdicts.size()) : 0xFFFFFFFFu};
            Record->WriteBuffer(Head, sizeof(Head));
            if (OpenedFromFile && !Verdicts.empty())
                Record->WriteBuffer(Verdicts.data(), int32_t(Verdicts.size() * sizeof(int32_t)));
            if (!Bytes.empty())
                Record->WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
        }
        double Seconds = double(GetTickCount64() - Started.load()) / 1000.0;
        Current = -1;
        C.SlowestSeconds = std::max(C.SlowestSeconds, Seconds);
        if (Seconds > 2) {
            ++C.Slow;
            std::printf("SLOW input %ld: %.1f s\n", Input, Seconds);
            WriteFileBytes(Scratch + L"slow" + std::to_wstring(Input) + L".zip", Bytes);
        }

        // Nothing may appear beside the target or the input, and the temporary folder must be empty.
        std::vector<String> Top = Names(Scratch), OutNames = Names(Scratch + L"out\\"),
                            Temps = Names(Scratch + L"tmp\\");
        bool Escaped = OutNames != std::vector<String>{L"inner"} || !Temps.empty();
        for (const String& Name : Top)
            if (Name != L"in.zip" && Name != L"upd.zip" && Name != L"out" && Name != L"tmp" &&
                Name != L"systemp" && Name.rfind(L"mismatch", 0) != 0 && Name.rfind(L"slow", 0) != 0 &&
                Name.rfind(L"foreign", 0) != 0)
                Escaped = true;
        if (Escaped) {
            ++C.Escapes;
            std::printf("ESCAPE at input %ld\n", Input);
            WriteFileBytes(Scratch + L"mismatch-escape" + std::to_wstring(Input) + L".zip", Bytes);
            for (const String& Name : OutNames)
                if (Name != L"inner") {
                    Empty(Scratch + L"out\\" + Name + L"\\");
                    RemoveDirectoryW((Scratch + L"out\\" + Name).c_str());
                    DeleteFileW((Scratch + L"out\\" + Name).c_str());
                }
        }
        Empty(Target);
        Empty(Scratch + L"tmp\\");
        if ((Input + 1) % 10000 == 0) {
            std::printf("%ld inputs\n", Input + 1);
            std::fflush(stdout);
        }
    }
    Done = true;
    Watchdog.join();
    const size_t TempAfter = Names(SystemTemp).size();

    PROCESS_MEMORY_COUNTERS Memory{};
    Memory.cb = sizeof(Memory);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &Memory, sizeof(Memory));
    std::printf("inputs %ld, opened from memory %ld, opened from file %ld, listed %ld, entries %ld\n",
                C.Inputs, C.OpenedFromMemory, C.Opened, C.Listed, C.Entries);
    std::printf("extracted %ld, compared with the source %ld, entry failures reported %ld, archives refused "
                "with the archiver's error %ld, entries whose records were rewritten consistently %ld\n",
                C.Extracted, C.Compared, C.EntryFailures, C.ArchiverErrors, C.Rewritten);
    std::printf("foreign exceptions %ld, damaged data extracted as good %ld, losses the test reports and "
                "extraction does not %ld, writes outside the target %ld, new files in the system's temporary "
                "folder %ld\n",
                C.ForeignErrors, C.Mismatches, C.Unreported, C.Escapes, long(TempAfter) - long(TempBefore));
    std::printf("entries whose local header names them otherwise, reported by the test %ld (in %ld inputs)\n",
                C.LocalNameEntries, C.LocalNameInputs);
    std::printf(
        "updates done %ld, refused or failed %ld, failed ones that changed the archive %ld, done ones "
        "that lost an entry they did not touch %ld, done ones that carried such an entry over otherwise "
        "than whole %ld\n",
        C.Updated, C.UpdatesRefused, C.DestroyedByFailure, C.LostAfterSuccess, C.CutAfterSuccess);
    std::printf("inputs over 2 s %ld, slowest input %.2f s, peak working set %.1f MB, peak commit %.1f MB\n",
                C.Slow, C.SlowestSeconds, double(Memory.PeakWorkingSetSize) / 1048576.0,
                double(Memory.PeakPagefileUsage) / 1048576.0);
    bool Bad = C.ForeignErrors || C.Mismatches || C.Unreported || C.Escapes || C.Slow ||
               TempAfter > TempBefore || C.DestroyedByFailure || C.LostAfterSuccess || C.CutAfterSuccess;
    std::printf("result: %s\n", Bad ? "FAILED" : "ok");
    return Bad ? 1 : 0;
}
