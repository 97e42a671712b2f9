// Entry names through every update: stored whole, kept byte for byte with their flag by updates that leave
// the entry alone, renamed with a local header that stays valid, and tested against the local header.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/ZFTypes.h"
#include "zip/tests/TestUtil.h"

namespace {

void Put64(std::string& S, uint64_t V)
{
    Put32(S, uint32_t(V));
    Put32(S, uint32_t(V >> 32));
}

uint16_t Get16(const std::string& S, size_t At)
{
    return uint16_t(uint8_t(S[At]) | uint8_t(S[At + 1]) << 8);
}

uint32_t Get32(const std::string& S, size_t At)
{
    return Get16(S, At) | uint32_t(Get16(S, At + 2)) << 16;
}

uint64_t Get64(const std::string& S, size_t At)
{
    return Get32(S, At) | uint64_t(Get32(S, At + 4)) << 32;
}

// One stored entry of a hand-made archive. Its local header repeats the central name and flags unless
// told otherwise; with LocalZip64 the local header keeps its sizes in a Zip64 field only, as Python's
// force_zip64 writes them, while the central record has them plain.
struct TRawEntry {
    std::string Name;
    std::string Data;
    uint16_t Flags = 0;
    std::optional<std::string> LocalName;
    std::optional<uint16_t> LocalFlags;
    bool LocalZip64 = false;
};

std::string BuildRaw(const std::vector<TRawEntry>& Entries)
{
    std::string Out, Dir;
    for (const TRawEntry& E : Entries) {
        const uint32_t Crc = crc32(0, reinterpret_cast<const Bytef*>(E.Data.data()), uInt(E.Data.size()));
        const uint32_t Size = uint32_t(E.Data.size());
        const bool Folder = !E.Name.empty() && E.Name.back() == '/';
        const uint32_t Offset = uint32_t(Out.size());
        const std::string LocalName = E.LocalName.value_or(E.Name);
        Put32(Out, 0x04034B50);
        Put16(Out, E.LocalZip64 ? 45 : 20), Put16(Out, E.LocalFlags.value_or(E.Flags)), Put16(Out, 0);
        Put16(Out, 0), Put16(Out, 0x5421), Put32(Out, Crc);
        Put32(Out, E.LocalZip64 ? Zip64Marker32 : Size), Put32(Out, E.LocalZip64 ? Zip64Marker32 : Size);
        Put16(Out, uint16_t(LocalName.size())), Put16(Out, E.LocalZip64 ? 20 : 0);
        Out += LocalName;
        if (E.LocalZip64) {
            Put16(Out, 1), Put16(Out, 16), Put64(Out, Size), Put64(Out, Size);
        }
        Out += E.Data;
        Put32(Dir, 0x02014B50);
        Put16(Dir, 0x031E), Put16(Dir, E.LocalZip64 ? 45 : 20), Put16(Dir, E.Flags), Put16(Dir, 0);
        Put16(Dir, 0), Put16(Dir, 0x5421), Put32(Dir, Crc), Put32(Dir, Size), Put32(Dir, Size);
        Put16(Dir, uint16_t(E.Name.size())), Put16(Dir, 0), Put16(Dir, 0), Put16(Dir, 0), Put16(Dir, 0);
        Put32(Dir, Folder ? 0x10 : 0x20), Put32(Dir, Offset);
        Dir += E.Name;
    }
    const uint32_t DirStart = uint32_t(Out.size());
    Out += Dir;
    Put32(Out, 0x06054B50);
    Put16(Out, 0), Put16(Out, 0), Put16(Out, uint16_t(Entries.size())), Put16(Out, uint16_t(Entries.size()));
    Put32(Out, uint32_t(Dir.size())), Put32(Out, DirStart), Put16(Out, 0);
    return Out;
}

// What one header of an entry says.
struct THeader {
    std::string Name;
    uint16_t Flags = 0;
    uint32_t CompSize = 0, UncompSize = 0;
    std::string Extra;
};

THeader LocalAt(const std::string& Archive, size_t At)
{
    EXPECT_EQ(Get32(Archive, At), 0x04034B50u);
    THeader H;
    H.Flags = Get16(Archive, At + 6);
    H.CompSize = Get32(Archive, At + 18);
    H.UncompSize = Get32(Archive, At + 22);
    const size_t NameLength = Get16(Archive, At + 26);
    H.Name = Archive.substr(At + 30, NameLength);
    H.Extra = Archive.substr(At + 30 + NameLength, Get16(Archive, At + 28));
    return H;
}

// Every entry's central and local header, by central name (the archive has no Zip64 end records).
std::map<std::string, std::pair<THeader, THeader>> Headers(const std::string& Archive)
{
    std::map<std::string, std::pair<THeader, THeader>> Out;
    const size_t End = Archive.rfind(std::string("PK\x05\x06", 4));
    const size_t Count = Get16(Archive, End + 10);
    size_t At = Get32(Archive, End + 16);
    for (size_t I = 0; I < Count; ++I) {
        EXPECT_EQ(Get32(Archive, At), 0x02014B50u);
        THeader C;
        C.Flags = Get16(Archive, At + 8);
        C.CompSize = Get32(Archive, At + 20);
        C.UncompSize = Get32(Archive, At + 24);
        const size_t NameLength = Get16(Archive, At + 28), ExtraLength = Get16(Archive, At + 30);
        C.Name = Archive.substr(At + 46, NameLength);
        C.Extra = Archive.substr(At + 46 + NameLength, ExtraLength);
        Out[C.Name] = {C, LocalAt(Archive, Get32(Archive, At + 42))};
        At += 46 + NameLength + ExtraLength + Get16(Archive, At + 32);
    }
    return Out;
}

std::string Bytes(TMemoryStream& S)
{
    return std::string(reinterpret_cast<const char*>(S.Memory()), size_t(S.GetSize()));
}

// An archiver on an archive in memory that collects failures instead of prompting.
struct TOpened {
    TMemoryStream Stream;
    TZipArchiver Zip{nullptr};
    std::vector<std::pair<String, int32_t>> Failures;
    String LastMessage;

    explicit TOpened(const std::string& Archive = std::string())
    {
        if (!Archive.empty())
            Stream.WriteBuffer(Archive.data(), int32_t(Archive.size()));
        Zip.OnProcessFileFailure = [this](TObject*, const String& Name, TZFProcessOperation, int32_t Native,
                                          int32_t, const String& Message, TZFAction& Action) {
            Failures.push_back({Name, Native});
            LastMessage = Message;
            Action = fxaIgnore;
        };
        Zip.OpenArchive(Stream, Archive.empty());
    }
    std::string Closed()
    {
        Zip.CloseArchive();
        return Bytes(Stream);
    }
    std::vector<String> Names()
    {
        std::vector<String> Out;
        TZFArchiveItem F;
        for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
            Out.push_back(F.StoredPath + F.FileName);
        return Out;
    }
    String Read(const String& Name)
    {
        String Text;
        Zip.ExtractToString(Name, Text);
        return Text;
    }
};

} // namespace

TEST(ZFNames, LongUtf8NamesAreStoredWholeSoTheyNeverCollide)
{
    // Two files in a folder of 100 "Ж" whose names differ only past 254 bytes of UTF-8.
    const String Folder(100, L'\u0416');
    const String First = Folder + L"\\" + String(60, L'\u0416') + L"1.txt";
    const String Second = Folder + L"\\" + String(60, L'\u0416') + L"2.txt";
    std::string Archive;
    {
        TOpened A;
        A.Zip.AddFromString(First, L"one");
        A.Zip.AddFromString(Second, L"two");
        EXPECT_TRUE(A.Failures.empty());
        Archive = A.Closed();
    }
    TOpened B(Archive);
    EXPECT_EQ(B.Names(), (std::vector<String>{First, Second}));
    EXPECT_EQ(B.Read(First), L"one");
    EXPECT_EQ(B.Read(Second), L"two");
    for (const auto& [Name, Pair] : Headers(Archive)) {
        EXPECT_EQ(Name.size(), 200u + 1 + 120 + 5);
        EXPECT_EQ(Pair.second.Name, Name);
        EXPECT_EQ(Pair.first.Flags & ZipFlagUtf8, ZipFlagUtf8);
    }
}

TEST(ZFNames, NamesPastTheHeadersLengthFieldAreRefusedByName)
{
    struct TCase {
        String Name;
        bool Fits;
    };
    const TCase Cases[] = {
        {String(0xFFFF, L'a'), true},
        {String(0x10000, L'a'), false},
        {String(0xFFFF / 3, L'\u65e5'), true}, // 3 bytes each in UTF-8
        {String(0xFFFF / 3 + 1, L'\u65e5'), false},
    };
    for (const TCase& C : Cases) {
        TOpened A;
        A.Zip.AddFromString(L"kept.txt", L"k");
        A.Zip.AddFromString(C.Name, L"long");
        if (C.Fits) {
            EXPECT_TRUE(A.Failures.empty());
            EXPECT_EQ(A.Read(C.Name), L"long");
        } else {
            ASSERT_EQ(A.Failures.size(), 1u);
            EXPECT_EQ(A.Failures[0].second, 61);
            EXPECT_NE(A.LastMessage.find(C.Name), String::npos);
            EXPECT_EQ(A.Names(), std::vector<String>{L"kept.txt"});
            // A rename to such a name is refused before anything changes.
            try {
                A.Zip.RenameFile(L"kept.txt", C.Name);
                ADD_FAILURE() << "rename to an overlong name accepted";
            } catch (const EZFException& E) {
                EXPECT_EQ(E.NativeError, 61);
            }
            EXPECT_EQ(A.Names(), std::vector<String>{L"kept.txt"});
        }
        std::string Archive = A.Closed();
        TOpened B(Archive);
        EXPECT_EQ(B.Names().size(), C.Fits ? 2u : 1u);
    }
}

TEST(ZFNames, RenamingKeepsTheZip64FieldThatHoldsTheLocalSizes)
{
    const std::string Data(5000, 'z');
    TOpened A(BuildRaw({{"forced.bin", Data, 0, {}, {}, true}, {"plain.txt", "p"}}));
    A.Zip.RenameFile(L"forced.bin", L"renamed.bin");
    const std::string Archive = A.Closed();
    const THeader Local = Headers(Archive).at("renamed.bin").second;
    EXPECT_EQ(Local.Name, "renamed.bin");
    // Sizes marked as living in the Zip64 field must find it there, else a reader of local headers alone
    // takes 0xFFFFFFFF for the size.
    ASSERT_EQ(Local.CompSize, Zip64Marker32);
    ASSERT_EQ(Local.UncompSize, Zip64Marker32);
    ASSERT_GE(Local.Extra.size(), 20u);
    EXPECT_EQ(Get16(Local.Extra, 0), Zip64ExtraFieldID);
    EXPECT_EQ(Get64(Local.Extra, 4), Data.size());
    EXPECT_EQ(Get64(Local.Extra, 12), Data.size());
    TOpened B(Archive);
    B.Zip.TestFiles(L"*.*");
    EXPECT_TRUE(B.Failures.empty());
    String Text;
    B.Zip.ExtractToString(L"renamed.bin", Text);
    EXPECT_EQ(Text.size(), Data.size());
}

TEST(ZFNames, UpdatesKeepTheNameBytesAndFlagOfEveryEntryTheyLeaveAlone)
{
    // Names as other tools store them: UTF-8 without the flag (Info-ZIP), UTF-8 with it (Python, 7-Zip,
    // bsdtar), the flag on a plain name, and OEM bytes of an old archive.
    const std::vector<TRawEntry> Kept = {
        {WideToUtf8(L"Gr\u00FC\u00DFe/Stra\u00DFe.txt"), "infozip", 0},
        {WideToUtf8(L"\u00DCn\u00EFc\u00F6d\u00E9.txt"), "python", ZipFlagUtf8},
        {"plain.txt", "bsdtar", ZipFlagUtf8},
        {"caf\x82.txt", "dos", 0},
        {"to-rename.txt", "renamed", 0},
    };
    TOpened A(BuildRaw(Kept));
    A.Zip.AddFromString(L"new.txt", L"new");
    A.Zip.RenameFile(L"to-rename.txt", L"\u0416.txt");
    const std::string Archive = A.Closed();
    const auto All = Headers(Archive);
    ASSERT_EQ(All.size(), Kept.size() + 1);
    for (const TRawEntry& E : Kept) {
        if (E.Name == "to-rename.txt")
            continue;
        SCOPED_TRACE(E.Data);
        ASSERT_EQ(All.count(E.Name), 1u);
        const auto& [Central, Local] = All.at(E.Name);
        EXPECT_EQ(Central.Flags & ZipFlagUtf8, E.Flags & ZipFlagUtf8);
        EXPECT_EQ(Local.Name, E.Name);
        EXPECT_EQ(Local.Flags & ZipFlagUtf8, E.Flags & ZipFlagUtf8);
    }
    // Added and renamed entries get our encoding, the same in both headers.
    for (const std::string& Name : {std::string("new.txt"), WideToUtf8(L"\u0416.txt")}) {
        ASSERT_EQ(All.count(Name), 1u) << Name;
        const auto& [Central, Local] = All.at(Name);
        EXPECT_EQ(Local.Name, Name);
        EXPECT_EQ(Local.Flags & ZipFlagUtf8, Central.Flags & ZipFlagUtf8);
    }
    TOpened B(Archive);
    B.Zip.TestFiles(L"*.*");
    EXPECT_TRUE(B.Failures.empty());
}

TEST(ZFNames, TestReportsEntriesWhoseLocalHeaderGivesAnotherName)
{
    const std::string Utf8 = WideToUtf8(L"\u00DCn\u00EF.txt");
    TOpened A(BuildRaw({
        {"shown.txt", "data", 0, std::string("hidden.exe")},
        {Utf8, "flag", ZipFlagUtf8, {}, uint16_t(0)},
        {"dir/", "", 0, std::string("dor/")},
        {"ascii.txt", "flag on plain bytes reads the same", ZipFlagUtf8, {}, uint16_t(0)},
        {"same.txt", "agrees"},
    }));
    A.Zip.TestFiles(L"*.*");
    EXPECT_EQ(A.Failures, (std::vector<std::pair<String, int32_t>>{
                              {L"shown.txt", 69}, {L"\u00DCn\u00EF.txt", 69}, {L"dir\\", 69}}));
    // Extraction goes by the directory's name, as the listing shows it.
    A.Failures.clear();
    EXPECT_EQ(A.Read(L"shown.txt"), L"data");
    EXPECT_TRUE(A.Failures.empty());
}

TEST(ZFNames, AnEntryWithoutANameLeavesTheOthersFoundAndAddsWorking)
{
    // A valid archive may hold an entry stored without a name (bit 11 set); unzip and 7zz test it clean.
    TOpened A(BuildRaw({{"a.txt", "first"}, {"", "", ZipFlagUtf8}, {"c.txt", "third"}}));
    A.Zip.AddFromString(L"new.txt", L"added");
    A.Zip.AddFromString(L"c.txt", L"replaced");
    A.Zip.RenameFile(L"a.txt", L"renamed.txt");
    EXPECT_TRUE(A.Failures.empty());
    const std::vector<String> Want = {L"renamed.txt", L"", L"c.txt", L"new.txt"};
    EXPECT_EQ(A.Names(), Want);
    const std::string Archive = A.Closed();
    const auto All = Headers(Archive);
    ASSERT_EQ(All.count(""), 1u);
    EXPECT_EQ(All.at("").first.Flags & ZipFlagUtf8, ZipFlagUtf8);
    TOpened B(Archive);
    EXPECT_EQ(B.Names(), Want);
    EXPECT_EQ(B.Read(L"renamed.txt"), L"first");
    EXPECT_EQ(B.Read(L"c.txt"), L"replaced");
    EXPECT_EQ(B.Read(L"new.txt"), L"added");
    B.Zip.TestFiles(L"*.*");
    EXPECT_TRUE(B.Failures.empty());
}

TEST(ZFNames, NamesWithAColonOrADriveAreFoundRenamedAndDeletedAsStored)
{
    // Valid stored names of other tools; beside each, the name that cutting a drive from it would leave.
    const std::vector<TRawEntry> Raw = {
        {"x:y.txt", "colon"}, {"C:drel.txt", "drive"}, {"y.txt", "plain y"}, {"drel.txt", "plain drel"}};
    auto NativeOf = [](const std::function<void()>& Work) {
        try {
            Work();
        } catch (const EZFException& E) {
            return E.NativeError;
        }
        return 0;
    };
    for (bool Recurse : {true, false})
        for (const String& Name : {String(L"x:y.txt"), String(L"C:drel.txt")}) {
            SCOPED_TRACE(WideToAnsi(Name) + (Recurse ? " recursing" : ""));
            TOpened A(BuildRaw(Raw));
            auto All = [&] {
                A.Zip.Options().Recurse = true;
                std::vector<String> Out = A.Names();
                A.Zip.Options().Recurse = Recurse;
                std::sort(Out.begin(), Out.end());
                return Out;
            };
            A.Zip.Options().Recurse = Recurse;
            const String Data = A.Read(Name);
            TZFArchiveItem F;
            ASSERT_TRUE(A.Zip.FindFirst(Name, F));
            EXPECT_EQ(F.FileName, Name);
            A.Zip.RenameFile(Name, L"renamed.txt");
            EXPECT_EQ(A.Read(L"renamed.txt"), Data);
            A.Zip.RenameFile(L"renamed.txt", Name);
            std::vector<String> Left = All();
            Left.erase(std::find(Left.begin(), Left.end(), Name));
            A.Zip.DeleteFiles(Name);
            EXPECT_EQ(All(), Left);
            EXPECT_EQ(A.Read(L"y.txt"), L"plain y");
            EXPECT_EQ(A.Read(L"drel.txt"), L"plain drel");
            // A name that no entry bears (nor the name a drive cut from it leaves) is reported, never
            // done as nothing; a mask may select nothing.
            EXPECT_EQ(NativeOf([&] { A.Zip.DeleteFiles(L"q:none.txt"); }), 31);
            EXPECT_EQ(NativeOf([&] { A.Zip.ExtractFiles(L"q:none.txt"); }), 15);
            EXPECT_EQ(NativeOf([&] { A.Zip.TestFiles(L"none.txt"); }), 15);
            EXPECT_EQ(NativeOf([&] { A.Zip.DeleteFiles(L"*.none"); }), 0);
            EXPECT_EQ(All(), Left);
        }
}
