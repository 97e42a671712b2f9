// Updates of archives whose directory lists the entries in another order than the file holds them, or
// says they stand where they do not; records of entries an update leaves alone; very long names.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/tests/ArchiveFiles.h"

namespace {

struct Entry {
    std::string Name;
    std::string Data;
    uint16_t Flags = 0;
    int Form = 0;
};

constexpr uint16_t Streamed = 8;
// How a streamed entry's descriptor is written: writers leave out its signature, and some give 8-byte
// sizes without any Zip64 field.
constexpr int Unsigned = 1, WideSizes = 2;

// A stored archive whose directory lists the entries in Order (indices into Entries); Tweak may change
// each central record (its bytes, name included) before it is written. A streamed entry's local header
// leaves its check sum and sizes to a data descriptor behind its data (signed with 4-byte sizes, unless
// its Form says otherwise).
std::string Build(const std::vector<Entry>& Entries, const std::vector<size_t>& Order,
                  const std::function<void(size_t, std::string&)>& Tweak = nullptr)
{
    std::string Out, Dir;
    std::vector<uint32_t> Places;
    for (const Entry& E : Entries) {
        const uint32_t Crc = crc32(0, reinterpret_cast<const Bytef*>(E.Data.data()), uInt(E.Data.size()));
        Places.push_back(uint32_t(Out.size()));
        Put32(Out, 0x04034B50);
        Put16(Out, 20), Put16(Out, E.Flags), Put16(Out, 0), Put16(Out, 0), Put16(Out, 0x5421);
        const uint32_t Size = E.Flags & Streamed ? 0 : uint32_t(E.Data.size());
        Put32(Out, E.Flags & Streamed ? 0 : Crc), Put32(Out, Size), Put32(Out, Size);
        Put16(Out, uint16_t(E.Name.size())), Put16(Out, 0);
        Out += E.Name + E.Data;
        if (E.Flags & Streamed) {
            if (!(E.Form & Unsigned))
                Put32(Out, 0x08074B50);
            Put32(Out, Crc);
            for (int Size = 0; Size < 2; ++Size) {
                Put32(Out, uint32_t(E.Data.size()));
                if (E.Form & WideSizes)
                    Put32(Out, 0);
            }
        }
    }
    for (size_t I : Order) {
        const Entry& E = Entries[I];
        const uint32_t Crc = crc32(0, reinterpret_cast<const Bytef*>(E.Data.data()), uInt(E.Data.size()));
        std::string R;
        Put32(R, 0x02014B50);
        Put16(R, 20), Put16(R, 20), Put16(R, E.Flags), Put16(R, 0), Put16(R, 0), Put16(R, 0x5421);
        Put32(R, Crc), Put32(R, uint32_t(E.Data.size())), Put32(R, uint32_t(E.Data.size()));
        Put16(R, uint16_t(E.Name.size())), Put16(R, 0), Put16(R, 0), Put16(R, 0), Put16(R, 0);
        Put32(R, 0x20), Put32(R, Places[I]);
        R += E.Name;
        if (Tweak)
            Tweak(I, R);
        Dir += R;
    }
    const uint32_t DirStart = uint32_t(Out.size());
    Out += Dir;
    Put32(Out, 0x06054B50);
    Put16(Out, 0), Put16(Out, 0), Put16(Out, uint16_t(Order.size())), Put16(Out, uint16_t(Order.size()));
    Put32(Out, uint32_t(Dir.size())), Put32(Out, DirStart), Put16(Out, 0);
    return Out;
}

// Entries a-d of 1000 bytes each; the one named Which gets Flags and Form.
std::vector<Entry> Four(uint16_t Flags = 0, int Form = 0, char Which = 'c')
{
    std::vector<Entry> Out;
    for (char C : std::string("abcd"))
        Out.push_back({std::string(1, C) + ".txt", std::string(1000, C), uint16_t(C == Which ? Flags : 0),
                       C == Which ? Form : 0});
    return Out;
}

struct Operation {
    const char* Name;
    std::function<void(TZipArchiver&)> Run;
    // What the four entries a-d become.
    std::function<void(std::map<std::string, std::string>&)> Expect;
};

const std::vector<Operation>& Operations()
{
    static const std::vector<Operation> List = {
        {"delete b", [](TZipArchiver& Z) { Z.DeleteFiles(L"b.txt"); }, [](auto& M) { M.erase("b.txt"); }},
        {"rename b", [](TZipArchiver& Z) { Z.RenameFile(L"b.txt", L"renamed.txt"); },
         [](auto& M) {
             M["renamed.txt"] = M["b.txt"];
             M.erase("b.txt");
         }},
        {"replace b", [](TZipArchiver& Z) { Z.AddFromString(L"b.txt", L"new b"); },
         [](auto& M) { M["b.txt"] = "new b"; }},
        {"add e", [](TZipArchiver& Z) { Z.AddFromString(L"e.txt", L"new e"); },
         [](auto& M) { M["e.txt"] = "new e"; }},
        {"delete a and c",
         [](TZipArchiver& Z) {
             Z.BeginUpdate();
             Z.DeleteFiles(L"a.txt");
             Z.DeleteFiles(L"c.txt");
             Z.EndUpdate();
         },
         [](auto& M) {
             M.erase("a.txt");
             M.erase("c.txt");
         }},
        {"comment", [](TZipArchiver& Z) { Z.SetComment("a comment"); }, [](auto&) {}},
    };
    return List;
}

// Every operation on the damaged archive Bytes fails with Native, names the archive and Named in its
// message, and leaves the file as it was.
void ExpectEveryOperationRefused(const TScratchFolder& Dir, const char* Shape, const std::string& Bytes,
                                 int32_t Native, const wchar_t* Named)
{
    for (const Operation& Op : Operations()) {
        const String File = Dir.Write(L"damaged.zip", Bytes);
        TZipArchiver Zip(nullptr);
        Zip.FileName = File;
        Zip.OpenArchive();
        String Message;
        EXPECT_EQ(NativeOf([&] { Op.Run(Zip); }, &Message), Native) << Shape << ", " << Op.Name;
        EXPECT_NE(Message.find(File), String::npos) << Message;
        EXPECT_NE(Message.find(Named), String::npos) << Message;
        Zip.CloseArchive();
        EXPECT_EQ(ReadBytes(File), Bytes) << Shape << ", " << Op.Name;
    }
}

} // namespace

TEST(ZFUpdatePlaces, UpdatesKeepEveryEntryTheyDoNotTouchWhateverTheDirectorysOrder)
{
    const std::vector<std::vector<size_t>> Orders = {{0, 1, 2, 3}, {2, 0, 1, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}};
    TScratchFolder Dir(L"zfplaces");
    // c plain or streamed, with each form of descriptor; d streamed, its descriptor right in front of the
    // directory.
    const struct {
        const char* Shape;
        uint16_t Flags;
        int Form;
        char Which;
    } Shapes[] = {{"", 0, 0, 'c'},
                  {", c streamed", Streamed, 0, 'c'},
                  {", c streamed, descriptor unsigned", Streamed, Unsigned, 'c'},
                  {", c streamed, descriptor with 8-byte sizes", Streamed, WideSizes, 'c'},
                  {", c streamed, descriptor unsigned with 8-byte sizes", Streamed, Unsigned | WideSizes, 'c'},
                  {", d streamed", Streamed, 0, 'd'},
                  {", d streamed, descriptor unsigned", Streamed, Unsigned, 'd'}};
    for (const auto& Shape : Shapes)
        for (const auto& Order : Orders)
            for (const Operation& Op : Operations()) {
                const std::string Label = std::string(Op.Name) + " in directory order " +
                                          std::to_string(Order[0]) + std::to_string(Order[1]) +
                                          std::to_string(Order[2]) + std::to_string(Order[3]) + Shape.Shape;
                const String File =
                    Dir.Write(L"order.zip", Build(Four(Shape.Flags, Shape.Form, Shape.Which), Order));
                std::map<std::string, std::string> Want = Contents(File);
                {
                    TZipArchiver Zip(nullptr);
                    Zip.FileName = File;
                    Zip.OpenArchive();
                    Op.Run(Zip);
                    Zip.CloseArchive();
                }
                Op.Expect(Want);
                std::map<std::string, std::string> Got;
                EXPECT_EQ(NativeOf([&] { Got = Contents(File); }), 0) << Label;
                EXPECT_EQ(Got, Want) << Label;
            }
}

TEST(ZFUpdatePlaces, StubEndsAtTheFirstEntryInTheFileWhateverTheDirectorysOrder)
{
    // Without a stub, and behind one that the offsets leave out: the directory's first entry (c, then d)
    // lies far inside the file.
    for (size_t Stub : {size_t(0), size_t(777)})
        for (const std::vector<size_t>& Order :
             {std::vector<size_t>{2, 0, 1, 3}, std::vector<size_t>{3, 2, 1, 0}}) {
            const std::string Bytes = std::string(Stub, 'S') + Build(Four(), Order);
            TMemoryStream S;
            S.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
            TZFDirManager DM(&S, false, nullptr);
            DM.LoadDir();
            EXPECT_EQ(DM.StubSize, int64_t(Stub)) << Order[0];
            for (int32_t I = 0; I < DM.CDir.Count(); ++I) {
                const TDirItem& Item = *DM.CDir.ItemPtr(I);
                const size_t Index = size_t(Item.Name[0] - L'a');
                EXPECT_EQ(TZFDirManager::LocalHeaderOffset(Item), int64_t(Stub + Index * (30 + 5 + 1000)))
                    << Stub << ", " << Order[0];
            }
        }
}

TEST(ZFUpdatePlaces, UpdatesRefuseEntriesThatDoNotStandWhereTheDirectorySaysAndLeaveTheFileWhole)
{
    const std::string Whole = Build(Four(), {0, 1, 2, 3});
    const size_t InB = Whole.find(std::string(1000, 'b')) + 500;
    // The first entry's place one byte off, as the directory stores it.
    const std::string OffByOne = Build(Four(), {0, 1, 2, 3}, [](size_t I, std::string& R) {
        if (I == 0)
            R[42] = 1;
    });
    // c's central record tells another story than its local header, which other tools read it by: an
    // update would write that record into a directory that looks sound, and they would lose c.
    auto CentralOfC = [](const std::function<void(std::string&)>& Damage) {
        return Build(Four(), {0, 1, 2, 3}, [&](size_t I, std::string& R) {
            if (I == 2)
                Damage(R);
        });
    };
    // c is streamed: its descriptor, not its local header, gives what its central record must.
    auto CentralOfStreamedC = [](const std::function<void(std::string&)>& Damage) {
        return Build(Four(Streamed), {0, 1, 2, 3}, [&](size_t I, std::string& R) {
            if (I == 2)
                Damage(R);
        });
    };
    // Both central sizes marked, their values in a Zip64 field: the compressed one Compressed.
    auto Zip64Sizes = [](uint64_t Compressed) {
        return [Compressed](std::string& R) {
            R.replace(20, 8, std::string(8, '\xFF'));
            R[30] = 20;
            Put16(R, 1), Put16(R, 16), Put32(R, 1000), Put32(R, 0);
            Put32(R, uint32_t(Compressed)), Put32(R, uint32_t(Compressed >> 32));
        };
    };
    // b's central record marks its sizes as living in its Zip64 field, which lacks them, while its local
    // header leaves them to a data descriptor: nothing says where b ends.
    std::string Unsized = Build(Four(), {0, 1, 2, 3}, [](size_t I, std::string& R) {
        if (I != 1)
            return;
        R.replace(20, 8, std::string(8, '\xFF'));
        R[30] = 4;
        R += std::string("\x01\x00\x00\x00", 4);
    });
    const size_t LocalB = Unsized.find("b.txt") - 30;
    Unsized[LocalB + 6] = 8;
    Unsized.replace(LocalB + 18, 8, std::string(8, '\0'));
    struct Damage {
        const char* Shape;
        std::string Bytes;
        const wchar_t* Entry;
        int32_t Native = 70;
    } Cases[] = {
        {"bytes inserted into b's data", Whole.substr(0, InB) + "1234567" + Whole.substr(InB), L"c.txt"},
        {"bytes cut out of b's data", Whole.substr(0, InB) + Whole.substr(InB + 7), L"c.txt"},
        {"first entry's place off by one", OffByOne, L"a.txt"},
        {"c's central method", CentralOfC([](std::string& R) { R[10] = 8; }), L"c.txt", 71},
        {"c's central check sum", CentralOfC([](std::string& R) { R[16] ^= 1; }), L"c.txt", 71},
        {"c's central sizes", CentralOfC([](std::string& R) { R[20] = R[24] = char(0xE7); }), L"c.txt", 71},
        {"c's central name", CentralOfC([](std::string& R) { R[46] = 'x'; }), L"x.txt", 71},
        {"b's size in neither header", Unsized, L"b.txt", 71},
        {"c's central Zip64 sizes", CentralOfC(Zip64Sizes(1)), L"c.txt", 71},
        {"streamed c's central Zip64 sizes", CentralOfStreamedC(Zip64Sizes(1)), L"c.txt", 71},
        {"streamed c's central check sum", CentralOfStreamedC([](std::string& R) { R[16] ^= 1; }), L"c.txt",
         71},
        {"streamed c's central size past d", CentralOfStreamedC(Zip64Sizes(5000)), L"c.txt"},
        {"streamed d's central size past the file's end",
         Build(Four(Streamed, 0, 'd'), {0, 1, 2, 3},
               [&](size_t I, std::string& R) {
                   if (I == 3)
                       Zip64Sizes(5000)(R);
               }),
         L"d.txt", 71},
    };
    TScratchFolder Dir(L"zfplaces");
    for (const Damage& D : Cases)
        ExpectEveryOperationRefused(Dir, D.Shape, D.Bytes, D.Native, D.Entry);
}

namespace {

// An archive in memory whose reads fail, once armed, inside one range of bytes: a disk that gives up.
class TFailingStream : public TMemoryStream {
public:
    int64_t From = -1, To = -1;
    int32_t Read(void* Buffer, int32_t Count) override
    {
        const int64_t At = GetPosition();
        if (From >= 0 && At < To && At + Count > From)
            return 0;
        return TMemoryStream::Read(Buffer, Count);
    }
};

} // namespace

TEST(ZFUpdatePlaces, UpdateThatCannotReadAnEntryNamesArchiveAndEntryAndPutsTheBytesBack)
{
    const std::string Bytes = Build(Four(), {0, 1, 2, 3});
    TFailingStream S;
    S.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
    TZipArchiver Zip(nullptr);
    Zip.FileName = L"in-memory.zip";
    Zip.OpenArchive(S, false);
    Zip.BeginUpdate();
    Zip.DeleteFiles(L"a.txt");
    // c's data cannot be read: the commit copies b, then fails on c.
    S.From = int64_t(Bytes.find(std::string(1000, 'c')));
    S.To = S.From + 1000;
    String Message;
    EXPECT_EQ(NativeOf([&] { Zip.EndUpdate(); }, &Message), 71);
    EXPECT_NE(Message.find(L"in-memory.zip"), String::npos) << Message;
    EXPECT_NE(Message.find(L"\"c.txt\""), String::npos) << Message;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(S.Memory()), size_t(S.GetSize())), Bytes);
}

TEST(ZFUpdatePlaces, RecordsOfEntriesAnUpdateLeavesAloneAreWrittenBackAsRead)
{
    // b's central record has an empty name with bit 11; c's sizes hold the Zip64 marker while its Zip64
    // field holds one value of the two (a), or none (b). Deleting d leaves them alone: their records come
    // back byte for byte but for nothing.
    std::vector<Entry> Entries = Four();
    Entries[1].Name.clear();
    Entries[1].Flags = 0x0800;
    for (int ShortBy : {8, 16}) {
        std::map<size_t, std::string> Records;
        const std::string Bytes = Build(Entries, {0, 1, 2, 3}, [&](size_t I, std::string& R) {
            if (I == 2) {
                R.replace(20, 8, std::string(8, '\xFF'));
                std::string Zip64;
                Put16(Zip64, 1), Put16(Zip64, uint16_t(16 - ShortBy));
                for (int K = 0; K < 16 - ShortBy; ++K)
                    Zip64 += char(K < 8 ? (K == 1 ? 0x03 : K == 0 ? 0xE8 : 0) : 0);
                R[30] = char(Zip64.size());
                R += Zip64;
            }
            Records[I] = R;
        });
        TScratchFolder Dir(L"zfplaces");
        const String File = Dir.Write(L"records.zip", Bytes);
        {
            TZipArchiver Zip(nullptr);
            Zip.FileName = File;
            Zip.OpenArchive();
            Zip.DeleteFiles(L"d.txt");
            Zip.CloseArchive();
        }
        const std::string After = ReadBytes(File);
        // The first three entries stay where they are, so even their places are unchanged.
        for (size_t I : {size_t(1), size_t(2)})
            EXPECT_NE(After.find(Records[I]), std::string::npos)
                << "record " << I << ", short by " << ShortBy;
    }
}

namespace {

uint32_t Get32(const std::string& S, size_t At)
{
    return uint32_t(uint8_t(S[At])) | uint32_t(uint8_t(S[At + 1])) << 8 | uint32_t(uint8_t(S[At + 2])) << 16 |
           uint32_t(uint8_t(S[At + 3])) << 24;
}

uint16_t Get16(const std::string& S, size_t At)
{
    return uint16_t(uint8_t(S[At]) | uint8_t(S[At + 1]) << 8);
}

// What a reader of local headers alone finds (stored entries with plain sizes): each header followed by its
// data and then the next header, up to the central directory, whose records must each lead to the header
// of their name. Empty when the chain breaks.
std::map<std::string, std::string> ByLocalHeaders(const std::string& Archive)
{
    std::map<std::string, std::string> Out;
    std::map<uint32_t, std::string> Names;
    size_t At = 0;
    for (; At + 30 <= Archive.size() && Get32(Archive, At) == 0x04034B50;) {
        const size_t NameLength = Get16(Archive, At + 26),
                     Data = At + 30 + NameLength + Get16(Archive, At + 28);
        const size_t Size = Get32(Archive, At + 18);
        if (Data + Size > Archive.size())
            return {};
        Names[uint32_t(At)] = Archive.substr(At + 30, NameLength);
        Out[Names[uint32_t(At)]] = Archive.substr(Data, Size);
        At = Data + Size;
    }
    if (At + 4 > Archive.size() || Get32(Archive, At) != 0x02014B50)
        return {};
    for (; At + 46 <= Archive.size() && Get32(Archive, At) == 0x02014B50;) {
        const size_t NameLength = Get16(Archive, At + 28);
        const auto Local = Names.find(Get32(Archive, At + 42));
        if (Local == Names.end() || Local->second != Archive.substr(At + 46, NameLength))
            return {};
        At += 46 + NameLength + Get16(Archive, At + 30) + Get16(Archive, At + 32);
    }
    return Out;
}

} // namespace

TEST(ZFUpdatePlaces, UpdatesMoveAnEntryWhoseZip64FieldLacksItsSizesWhole)
{
    // b's central record marks its sizes as living in its Zip64 field, which holds one of them (8 bytes) or
    // none (4 bytes); its local header has them, and readers find b's data by it. An update that moves b
    // moves all of its data, and what follows starts where b ends.
    for (size_t FieldSize : {size_t(4), size_t(8)}) {
        const std::string Bytes = Build(Four(), {0, 1, 2, 3}, [&](size_t I, std::string& R) {
            if (I != 1)
                return;
            R.replace(20, 8, std::string(8, '\xFF'));
            std::string Field, Size;
            Put16(Field, 1), Put16(Field, uint16_t(FieldSize));
            Put32(Size, 1000), Put32(Size, 0);
            Field += Size.substr(0, FieldSize);
            R[30] = char(Field.size());
            R += Field;
        });
        TScratchFolder Dir(L"zfplaces");
        for (const Operation& Op : Operations()) {
            const String File = Dir.Write(L"short.zip", Bytes);
            std::map<std::string, std::string> Want = ByLocalHeaders(Bytes);
            ASSERT_EQ(Want.size(), 4u);
            {
                TZipArchiver Zip(nullptr);
                Zip.FileName = File;
                // New data stored, so that it reads as it was given.
                Zip.SetCompressionMode(0);
                Zip.OpenArchive();
                Op.Run(Zip);
                Zip.CloseArchive();
            }
            Op.Expect(Want);
            EXPECT_EQ(ByLocalHeaders(ReadBytes(File)), Want) << Op.Name << ", field of " << FieldSize;
        }
    }
}

TEST(ZFUpdatePlaces, NamesOfAnyLengthAreDeletedRenamedAndFoundByThemselves)
{
    for (size_t Length : {size_t(259), size_t(260), size_t(300), size_t(1000), size_t(20000)}) {
        const String Long = String(Length - 4, L'n') + L".txt";
        const String Longer = Long + L"x";
        TMemoryStream S;
        TZipArchiver Zip(nullptr);
        Zip.OpenArchive(S, true);
        // A name that shares the long one's first 259 characters must not be taken for it.
        Zip.AddFromString(Long, L"long");
        Zip.AddFromString(Longer, L"longer");
        TZFArchiveItem F;
        ASSERT_TRUE(Zip.FindFirst(Long, F)) << Length;
        EXPECT_EQ(F.FileName, Long) << Length;
        EXPECT_FALSE(Zip.FindNext(F)) << Length;
        Zip.RenameFile(Long, L"short.txt");
        EXPECT_FALSE(Zip.FindFirst(Long, F)) << Length;
        Zip.RenameFile(L"short.txt", Long);
        Zip.DeleteFiles(Long);
        EXPECT_FALSE(Zip.FindFirst(Long, F)) << Length;
        ASSERT_TRUE(Zip.FindFirst(Longer, F)) << Length;
        String Text;
        Zip.ExtractToString(Longer, Text);
        EXPECT_EQ(Text, L"longer") << Length;
        // A mask as long as the name matches it too.
        Zip.DeleteFiles(String(Length - 4, L'n') + L".tx?x");
        EXPECT_FALSE(Zip.FindFirst(Longer, F)) << Length;
    }
}

TEST(ZFUpdatePlaces, UpdatesOfDamagedArchivesNameTheArchiveAndTheEntryToBlame)
{
    // b's place lies past the end of the file; c's inside b's data; a directory shorter than its end
    // record counts, which is rebuilt from the local headers and has no one entry to blame.
    const std::string Outside = Build(Four(), {0, 1, 2, 3}, [](size_t I, std::string& R) {
        if (I == 1)
            R[44] = 0x7F;
    });
    const size_t B = Build(Four(), {0, 1, 2, 3}).find(std::string(1000, 'b'));
    const std::string Inside = Build(Four(), {0, 1, 2, 3}, [&](size_t I, std::string& R) {
        if (I == 2) {
            R[42] = char((B + 100) & 0xFF);
            R[43] = char((B + 100) >> 8);
        }
    });
    std::string Counted = Build(Four(), {0, 1, 2, 3});
    Counted[Counted.size() - 14] = Counted[Counted.size() - 12] = 9;
    struct Damage {
        const char* Shape;
        std::string Bytes;
        int32_t Native;
        const wchar_t* Named;
    } Cases[] = {
        {"an entry past the end", Outside, 70, L"\"b.txt\""},
        {"an entry inside another", Inside, 70, L"\"c.txt\""},
        {"a directory shorter than counted", Counted, 72, L"damaged"},
    };
    TScratchFolder Dir(L"zfplaces");
    for (const Damage& D : Cases)
        ExpectEveryOperationRefused(Dir, D.Shape, D.Bytes, D.Native, D.Named);
}
