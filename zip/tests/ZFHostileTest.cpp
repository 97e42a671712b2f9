// Damaged and hostile archives: entries that lie about their sizes, offsets outside the archive, entries
// sharing data, names Windows cannot hold or would take for devices, rebuilt directories.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/tests/ArchiveFiles.h"

namespace {

void Set16(std::string& S, size_t At, uint16_t V)
{
    S[At] = char(V & 0xFF);
    S[At + 1] = char(V >> 8);
}

void Set32(std::string& S, size_t At, uint32_t V)
{
    Set16(S, At, uint16_t(V & 0xFFFF));
    Set16(S, At + 2, uint16_t(V >> 16));
}

// One stored entry of a hand-made archive; Offset, when set, is what the directory claims.
struct RawEntry {
    std::string Name;
    std::string Data;
    int64_t Offset = -1;
};

// A stored archive written byte by byte, so that names and places can be anything.
std::string BuildArchive(const std::vector<RawEntry>& Entries)
{
    std::string Out, Dir;
    std::vector<uint32_t> Places;
    for (const RawEntry& E : Entries) {
        uint32_t Crc = crc32(0, reinterpret_cast<const Bytef*>(E.Data.data()), uInt(E.Data.size()));
        Places.push_back(uint32_t(Out.size()));
        Put32(Out, 0x04034B50);
        Put16(Out, 20), Put16(Out, 0), Put16(Out, 0), Put16(Out, 0), Put16(Out, 0x5421);
        Put32(Out, Crc), Put32(Out, uint32_t(E.Data.size())), Put32(Out, uint32_t(E.Data.size()));
        Put16(Out, uint16_t(E.Name.size())), Put16(Out, 0);
        Out += E.Name + E.Data;
    }
    for (size_t I = 0; I < Entries.size(); ++I) {
        const RawEntry& E = Entries[I];
        uint32_t Crc = crc32(0, reinterpret_cast<const Bytef*>(E.Data.data()), uInt(E.Data.size()));
        Put32(Dir, 0x02014B50);
        Put16(Dir, 20), Put16(Dir, 20), Put16(Dir, 0), Put16(Dir, 0), Put16(Dir, 0), Put16(Dir, 0x5421);
        Put32(Dir, Crc), Put32(Dir, uint32_t(E.Data.size())), Put32(Dir, uint32_t(E.Data.size()));
        Put16(Dir, uint16_t(E.Name.size())), Put16(Dir, 0), Put16(Dir, 0), Put16(Dir, 0), Put16(Dir, 0);
        Put32(Dir, 0x20);
        Put32(Dir, E.Offset >= 0 ? uint32_t(E.Offset) : Places[I]);
        Dir += E.Name;
    }
    uint32_t DirStart = uint32_t(Out.size());
    Out += Dir;
    Put32(Out, 0x06054B50);
    Put16(Out, 0), Put16(Out, 0), Put16(Out, uint16_t(Entries.size())), Put16(Out, uint16_t(Entries.size()));
    Put32(Out, uint32_t(Dir.size())), Put32(Out, DirStart), Put16(Out, 0);
    return Out;
}

// Where the n-th record with the signature starts.
size_t Find(const std::string& S, uint32_t Signature, int N = 0)
{
    std::string Sig;
    Put32(Sig, Signature);
    size_t At = S.find(Sig);
    while (N-- > 0 && At != std::string::npos)
        At = S.find(Sig, At + 1);
    return At;
}

// The test's folder, with an empty "out" folder in it to extract to.
class Scratch : public TScratchFolder {
public:
    Scratch() : TScratchFolder(L"zfhostile") { CreateDirectoryW((Path + L"out").c_str(), nullptr); }
    // Every file and folder below Folder, as relative names.
    std::vector<String> Listing(const String& Folder)
    {
        std::vector<String> Out;
        WIN32_FIND_DATAW D;
        HANDLE H = FindFirstFileW((Folder + L"*").c_str(), &D);
        if (H == INVALID_HANDLE_VALUE)
            return Out;
        do {
            String Name = D.cFileName;
            if (Name == L"." || Name == L"..")
                continue;
            Out.push_back(Name);
            if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                for (const String& Inner : Listing(Folder + Name + L"\\"))
                    Out.push_back(Name + L"\\" + Inner);
        } while (FindNextFileW(H, &D));
        FindClose(H);
        return Out;
    }
};

// An archiver on Bytes in memory that counts failures instead of prompting.
struct Opened {
    TMemoryStream Stream;
    TZipArchiver Zip{nullptr};
    std::vector<std::pair<String, int32_t>> Failures;
    explicit Opened(const std::string& Bytes)
    {
        Stream.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
        Zip.OnProcessFileFailure = [this](TObject*, const String& Name, TZFProcessOperation, int32_t Native,
                                          int32_t, const String&, TZFAction& Action) {
            Failures.push_back({Name, Native});
            Action = fxaIgnore;
        };
        Zip.OpenArchive(Stream, false);
    }
};

// An archive made by us in memory, as bytes.
std::string Made(const std::function<void(TZipArchiver&)>& Fill)
{
    TMemoryStream S;
    {
        TZipArchiver Zip(nullptr);
        Zip.OpenArchive(S, true);
        Fill(Zip);
        Zip.CloseArchive();
    }
    return std::string(reinterpret_cast<const char*>(S.Memory()), size_t(S.GetSize()));
}

} // namespace

TEST(ZFHostile, EntryThatInflatesPastItsDeclaredSizeStopsThere)
{
    for (bool Encrypted : {false, true}) {
        std::string Bytes = Made([&](TZipArchiver& Zip) {
            Zip.SetCompressionMode(9);
            if (Encrypted)
                Zip.SetPassword("pw");
            std::string Zeros(4 << 20, '\0');
            Zip.AddFromBuffer(L"bomb.bin", Zeros.data(), int32_t(Zeros.size()));
        });
        // The directory and the local header now claim 100 bytes.
        Set32(Bytes, Find(Bytes, 0x04034B50) + 22, 100);
        Set32(Bytes, Find(Bytes, 0x02014B50) + 24, 100);
        Opened A(Bytes);
        A.Zip.SetPassword("pw");
        TMemoryStream Out;
        EXPECT_EQ(NativeOf([&] { A.Zip.ExtractToStream(L"bomb.bin", Out); }), 8) << Encrypted;
        EXPECT_LE(Out.GetSize(), 100) << Encrypted;

        Scratch Dir;
        A.Zip.BaseDir = Dir.Path + L"out";
        A.Zip.ExtractFiles(L"*.*");
        EXPECT_EQ(A.Failures.size(), 1u);
        EXPECT_TRUE(Dir.Listing(Dir.Path + L"out\\").empty());
    }
}

TEST(ZFHostile, DamagedDataIsCaughtWhateverTheVersionField)
{
    // A stored entry under the traditional cipher, with the version field other tools leave at 0x4114 or
    // above, and one data byte flipped.
    std::string Bytes = Made([](TZipArchiver& Zip) {
        Zip.SetCompressionMode(0);
        Zip.SetPassword("pw");
        Zip.AddFromString(L"data.txt", L"some text that is long enough to flip a byte of");
    });
    size_t Local = Find(Bytes, 0x04034B50), Central = Find(Bytes, 0x02014B50);
    Set16(Bytes, Local + 4, 0x4114);
    Set16(Bytes, Central + 6, 0x4114);
    size_t Data = Local + 30 + uint8_t(Bytes[Local + 26]) + uint8_t(Bytes[Local + 28]) + 12 + 5;
    Bytes[Data] = char(Bytes[Data] ^ 0x20);
    Opened A(Bytes);
    A.Zip.SetPassword("pw");
    A.Zip.TestFiles(L"*.*");
    ASSERT_EQ(A.Failures.size(), 1u);
    EXPECT_EQ(A.Failures[0].second, 8);
}

TEST(ZFHostile, AesEntriesOfTheFirstKindAreCheckedAgainstTheirCrc)
{
    // An AES entry whose code checks out but whose recorded CRC differs from its data: an AE-1 entry
    // (which carries its CRC) fails, an AE-2 entry (whose format leaves the CRC out) does not.
    std::string Bytes = Made([](TZipArchiver& Zip) {
        Zip.SetCompressionMode(6);
        Zip.SetPassword("pw");
        Zip.SetEncryptionMethod(caAES_256);
        Zip.AddFromString(L"data.txt", L"text under AES, long enough to be deflated at all");
    });
    size_t Local = Find(Bytes, 0x04034B50), Central = Find(Bytes, 0x02014B50);
    Set32(Bytes, Local + 14, 0x12345678);
    Set32(Bytes, Central + 16, 0x12345678);
    for (uint16_t Version : {uint16_t(1), uint16_t(2)}) {
        // The AES field's first two bytes after its header are the vendor version, in both records.
        for (size_t Record : {Local, Central}) {
            size_t Field = Bytes.find("\x01\x99", Record);
            ASSERT_NE(Field, std::string::npos);
            Set16(Bytes, Field + 4, Version);
        }
        Opened A(Bytes);
        A.Zip.SetPassword("pw");
        String Text;
        EXPECT_EQ(NativeOf([&] { A.Zip.ExtractToString(L"data.txt", Text); }), Version == 1 ? 8 : 0)
            << "AE-" << Version;
    }
}

TEST(ZFHostile, LargeAesEntriesAreCheckedLikeSmallOnes)
{
    // Entries of several MB are read ahead, their code and cipher worked on other threads: a flipped byte
    // deep inside still fails the entry, an AE-1 entry still fails on a wrong CRC, and intact data comes
    // out whole, stored and deflated, into memory and onto disk.
    std::string Data(9 * 1048576 + 123, '\0');
    uint32_t Seed = 7;
    for (size_t I = 0; I < Data.size(); ++I) {
        Seed = Seed * 1103515245u + 12345u;
        // Half random, half text, so that deflating has something to do.
        Data[I] = (I / 4096) % 2 ? char(Seed >> 24) : char('a' + (Seed >> 28));
    }
    Scratch Dir;
    for (int Mode : {0, 6}) {
        const std::string Intact = Made([&](TZipArchiver& Zip) {
            Zip.SetCompressionMode(uint8_t(Mode));
            Zip.SetPassword("pw");
            Zip.SetEncryptionMethod(caAES_256);
            Zip.AddFromBuffer(L"big.bin", Data.data(), int32_t(Data.size()));
        });
        const size_t Local = Find(Intact, 0x04034B50), Central = Find(Intact, 0x02014B50);
        {
            Opened A(Intact);
            A.Zip.SetPassword("pw");
            TMemoryStream Out;
            A.Zip.ExtractToStream(L"big.bin", Out);
            ASSERT_EQ(Out.GetSize(), int64_t(Data.size())) << "mode " << Mode;
            EXPECT_EQ(std::memcmp(Out.Memory(), Data.data(), Data.size()), 0) << "mode " << Mode;
            A.Zip.BaseDir = Dir.Path + L"out";
            A.Zip.ExtractFiles(L"*.*");
            EXPECT_TRUE(A.Failures.empty());
            TFileStream File(Dir.Path + L"out\\big.bin", fmOpenRead);
            std::string Back(size_t(File.GetSize()), '\0');
            File.ReadBuffer(Back.data(), int32_t(Back.size()));
            EXPECT_TRUE(Back == Data) << "mode " << Mode;
        }
        // One byte of the stored data, in the sixth MB: the code no longer fits.
        std::string Flipped = Intact;
        const size_t DataStart = Local + 30 + uint8_t(Intact[Local + 26]) + uint8_t(Intact[Local + 28]) + 18;
        Flipped[DataStart + 5 * 1048576 + 77] ^= 0x20;
        {
            Opened A(Flipped);
            A.Zip.SetPassword("pw");
            TMemoryStream Out;
            EXPECT_EQ(NativeOf([&] { A.Zip.ExtractToStream(L"big.bin", Out); }), 8) << "mode " << Mode;
            DeleteFileW((Dir.Path + L"out\\big.bin").c_str());
            A.Zip.BaseDir = Dir.Path + L"out";
            A.Zip.ExtractFiles(L"*.*");
            ASSERT_EQ(A.Failures.size(), 1u);
            EXPECT_EQ(A.Failures[0].second, 8);
            EXPECT_TRUE(Dir.Listing(Dir.Path + L"out\\").empty()) << "mode " << Mode;
        }
        // AE-1 with a CRC that does not match: the code fits, the CRC does not.
        std::string WrongCrc = Intact;
        Set32(WrongCrc, Local + 14, 0x12345678);
        Set32(WrongCrc, Central + 16, 0x12345678);
        for (size_t Record : {Local, Central})
            Set16(WrongCrc, WrongCrc.find("\x01\x99", Record) + 4, 1);
        {
            Opened A(WrongCrc);
            A.Zip.SetPassword("pw");
            TMemoryStream Out;
            EXPECT_EQ(NativeOf([&] { A.Zip.ExtractToStream(L"big.bin", Out); }), 8) << "mode " << Mode;
        }
    }
}

TEST(ZFHostile, LargeAesEntrySplitOverVolumesIsCheckedToo)
{
    // Across volumes the pieces are read on the caller's thread (a volume may have to be asked for) and
    // only the cipher and the code move: whole data comes out whole, a flipped byte in a middle volume
    // fails the entry.
    std::string Data(6 * 1048576 + 5, '\0');
    uint32_t Seed = 11;
    for (char& C : Data) {
        Seed = Seed * 1103515245u + 12345u;
        C = char(Seed >> 24);
    }
    Scratch Dir;
    const String Name = Dir.Path + L"split.zip";
    {
        TZipArchiver Zip(nullptr);
        Zip.FileName = Name;
        Zip.SetSpanningMode(smSplitting);
        Zip.SpanningOptions().VolumeSize = vsCustom;
        Zip.SpanningOptions().SetCustomVolumeSize(1 << 20);
        Zip.SetCompressionMode(0);
        Zip.SetPassword("pw");
        Zip.SetEncryptionMethod(caAES_256);
        Zip.OpenArchive(fmCreate);
        Zip.AddFromBuffer(L"big.bin", Data.data(), int32_t(Data.size()));
        Zip.CloseArchive();
    }
    auto Extract = [&](std::string& Out) {
        TZipArchiver Zip(nullptr);
        Zip.FileName = Name;
        Zip.SetPassword("pw");
        Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
        TMemoryStream Stream;
        const int32_t Native = NativeOf([&] { Zip.ExtractToStream(L"big.bin", Stream); });
        Out.assign(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.GetSize()));
        return Native;
    };
    std::string Back;
    ASSERT_EQ(Extract(Back), 0);
    EXPECT_TRUE(Back == Data);
    {
        TFileStream Volume(Dir.Path + L"split.z03", fmOpenReadWrite);
        uint8_t B = 0;
        Volume.SetPosition(500000);
        Volume.ReadBuffer(&B, 1);
        B ^= 0x08;
        Volume.SetPosition(500000);
        Volume.WriteBuffer(&B, 1);
    }
    EXPECT_EQ(Extract(Back), 8);
}

TEST(ZFHostile, EntryWithHeaderOutsideTheArchiveFailsAloneAndMarksTheArchiveDamaged)
{
    std::string Bytes =
        BuildArchive({{"one.txt", "first"}, {"two.txt", "second", 0x7FFFFFF0}, {"three.txt", "third"}});
    Opened A(Bytes);
    Scratch Dir;
    A.Zip.BaseDir = Dir.Path + L"out";
    A.Zip.ExtractFiles(L"*.*");
    ASSERT_EQ(A.Failures.size(), 1u);
    EXPECT_EQ(A.Failures[0].first, L"two.txt");
    EXPECT_EQ(A.Failures[0].second, 35);
    EXPECT_EQ(Dir.Listing(Dir.Path + L"out\\"), (std::vector<String>{L"one.txt", L"three.txt"}));
    A.Failures.clear();
    EXPECT_EQ(NativeOf([&] { A.Zip.TestFiles(L"*.*"); }), 35);
    EXPECT_EQ(A.Failures.size(), 1u);
    // An update would keep only what could be read: refused, naming the entry to blame, the bytes stay as
    // they were.
    int64_t Size = A.Stream.GetSize();
    String Message;
    EXPECT_EQ(NativeOf([&] { A.Zip.AddFromString(L"new.txt", L"x"); }, &Message), 70);
    EXPECT_NE(Message.find(L"\"two.txt\""), String::npos) << Message;
    EXPECT_EQ(NativeOf([&] { A.Zip.SetComment("note"); }), 70);
    EXPECT_EQ(A.Stream.GetSize(), Size);
}

TEST(ZFHostile, Zip64LocatorPointingPastTheEndIsError40)
{
    // 2^63 and more reads as negative; a positive offset far past the end is one a file cannot even seek
    // to. Both are the archiver's error, from memory and from a file alike.
    Scratch Dir;
    for (uint32_t High : {0x80000000u, 0x4C000000u}) {
        std::string Bytes = BuildArchive({{"a.txt", std::string(200, 'a')}});
        std::string Locator;
        Put32(Locator, 0x07064B50), Put32(Locator, 0), Put32(Locator, 0x1038), Put32(Locator, High);
        Put32(Locator, 1);
        Bytes.insert(Find(Bytes, 0x06054B50), Locator);
        TMemoryStream S;
        S.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
        TZipArchiver Zip(nullptr);
        EXPECT_EQ(NativeOf([&] { Zip.OpenArchive(S, false); }), 40) << std::hex << High;
        Zip.FileName = Dir.Write(L"locator.zip", Bytes);
        EXPECT_EQ(NativeOf([&] { Zip.OpenArchive(fmOpenRead | fmShareDenyNone); }), 40) << std::hex << High;
    }
}

TEST(ZFHostile, EntriesSharingOneHeaderAreDamageAndExtractedOnce)
{
    std::string Bytes = BuildArchive({{"one.txt", "shared data"}, {"two.txt", "other", 0}});
    Opened A(Bytes);
    Scratch Dir;
    A.Zip.BaseDir = Dir.Path + L"out";
    String Message;
    A.Zip.OnProcessFileFailure = [&](TObject*, const String& Name, TZFProcessOperation, int32_t Native,
                                     int32_t, const String& Text, TZFAction& Action) {
        A.Failures.push_back({Name, Native});
        Message = Text;
        Action = fxaIgnore;
    };
    A.Zip.ExtractFiles(L"*.*");
    EXPECT_EQ(Dir.Listing(Dir.Path + L"out\\"), std::vector<String>{L"one.txt"});
    ASSERT_EQ(A.Failures.size(), 1u);
    EXPECT_EQ(A.Failures[0].first, L"two.txt");
    // The data is intact: the message names the overlap, not a bad size or check sum.
    EXPECT_EQ(A.Failures[0].second, 68);
    EXPECT_NE(Message.find(L"\"two.txt\" lies inside another entry"), String::npos) << Message;
    EXPECT_EQ(NativeOf([&] { A.Zip.TestFiles(L"*.*"); }), 35);

    TZipArchiver Check(nullptr);
    // The check looks for an end record only: whether entries overlap is for a test to find.
    Check.FileName = Dir.Write(L"shared.zip", Bytes);
    EXPECT_TRUE(Check.IsValidArchiveFile());
    Check.FileName = Dir.Write(L"good.zip", BuildArchive({{"one.txt", "a"}, {"two.txt", "b"}}));
    EXPECT_TRUE(Check.IsValidArchiveFile());
}

TEST(ZFHostile, TruncatedArchiveIsReportedDamagedAndNeverShrunkByAnUpdate)
{
    std::string Whole = BuildArchive({{"one.txt", "first"}, {"two.txt", "second"}});
    std::string Cut = Whole.substr(0, Find(Whole, 0x02014B50) + 10);
    Scratch Dir;
    String Name = Dir.Write(L"cut.zip", Cut);
    TZipArchiver Zip(nullptr);
    Zip.FileName = Name;
    // Both entries are whole, so the file checks out as an archive whose directory can be rebuilt...
    EXPECT_TRUE(Zip.IsValidArchiveFile());
    Zip.OpenArchive();
    // ...the entries are still there to be read...
    EXPECT_EQ(Zip.FileCount(), 2);
    String Text;
    Zip.ExtractToString(L"two.txt", Text);
    EXPECT_EQ(Text, L"second");
    // ...but a test says the archive is damaged, and an update is refused.
    EXPECT_EQ(NativeOf([&] { Zip.TestFiles(L"*.*"); }), 35);
    String Message;
    EXPECT_EQ(NativeOf([&] { Zip.DeleteFiles(L"one.txt"); }, &Message), 72);
    EXPECT_NE(Message.find(Name), String::npos) << Message;
    EXPECT_NE(Message.find(L"damaged"), String::npos) << Message;
    Zip.CloseArchive();
    EXPECT_EQ(FileSize(Name), int64_t(Cut.size()));
}

TEST(ZFHostile, RebuiltStreamedEntryTakesOnlyTheDescriptorThatFitsItsData)
{
    // A streamed, stored entry (sizes in a descriptor after the data) without a directory, whose data
    // holds a descriptor signature claiming an empty entry. The rebuilt directory must take the descriptor
    // that ends the data, not extract nothing as good; one with no fitting descriptor is left out.
    const std::string Fake = std::string("PK\x07\x08") + std::string(12, '\0');
    const std::string Data = "before " + Fake + " after";
    auto Streamed = [&](const std::string& Name, bool WithDescriptor) {
        std::string Out;
        uint32_t Crc = crc32(0, reinterpret_cast<const Bytef*>(Data.data()), uInt(Data.size()));
        Put32(Out, 0x04034B50);
        Put16(Out, 20), Put16(Out, 0x0008), Put16(Out, 0), Put16(Out, 0), Put16(Out, 0x5421);
        Put32(Out, 0), Put32(Out, 0), Put32(Out, 0);
        Put16(Out, uint16_t(Name.size())), Put16(Out, 0);
        Out += Name + Data;
        if (WithDescriptor) {
            Put32(Out, 0x08074B50), Put32(Out, Crc), Put32(Out, uint32_t(Data.size()));
            Put32(Out, uint32_t(Data.size()));
        }
        return Out;
    };
    Opened A(Streamed("good.bin", true) + Streamed("lost.bin", false));
    String Text;
    A.Zip.ExtractToString(L"good.bin", Text);
    EXPECT_EQ(WideToAnsi(Text), Data);
    // The entry without a descriptor is not taken with wrong sizes, nor dropped without a word.
    EXPECT_EQ(NativeOf([&] { A.Zip.ExtractToString(L"lost.bin", Text); }), 35);
    Scratch Dir;
    A.Zip.BaseDir = Dir.Path + L"out";
    // The directory was rebuilt: extracting everything ends as a test does.
    EXPECT_EQ(NativeOf([&] { A.Zip.ExtractFiles(L"*.*"); }), 35);
    EXPECT_EQ(A.Failures, (std::vector<std::pair<String, int32_t>>{{L"lost.bin", 35}}));
    EXPECT_EQ(Dir.Listing(Dir.Path + L"out\\"), std::vector<String>{L"good.bin"});
}

TEST(ZFHostile, ExtractingACutArchiveReportsEveryEntryItCannotWrite)
{
    // The directory is gone and the second entry's data cut off, so short that its stored size lies past
    // the end of the file. The first entry still comes out; the second is reported by name, by extracting
    // and by testing alike, and the test says the archive is damaged.
    std::string Whole = BuildArchive({{"one.txt", "first"}, {"two.txt", std::string(1000, 'x')}});
    std::string Cut = Whole.substr(0, Find(Whole, 0x04034B50, 1) + 30 + 7 + 10);
    for (bool OnDisk : {false, true}) {
        Scratch Dir;
        std::vector<std::pair<String, int32_t>> Failures;
        TMemoryStream Memory;
        TZipArchiver Zip(nullptr);
        Zip.OnProcessFileFailure = [&](TObject*, const String& Name, TZFProcessOperation, int32_t Native,
                                       int32_t, const String&, TZFAction& Action) {
            Failures.push_back({Name, Native});
            Action = fxaIgnore;
        };
        if (OnDisk) {
            Zip.FileName = Dir.Write(L"cut.zip", Cut);
            Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
        } else {
            Memory.WriteBuffer(Cut.data(), int32_t(Cut.size()));
            Zip.OpenArchive(Memory, false);
        }
        Zip.BaseDir = Dir.Path + L"out";
        EXPECT_EQ(NativeOf([&] { Zip.ExtractFiles(L"*.*"); }), 35) << OnDisk;
        EXPECT_EQ(Failures, (std::vector<std::pair<String, int32_t>>{{L"two.txt", 35}})) << OnDisk;
        EXPECT_EQ(Dir.Listing(Dir.Path + L"out\\"), std::vector<String>{L"one.txt"}) << OnDisk;
        Failures.clear();
        EXPECT_EQ(NativeOf([&] { Zip.TestFiles(L"*.*"); }), 35) << OnDisk;
        EXPECT_EQ(Failures, (std::vector<std::pair<String, int32_t>>{{L"two.txt", 35}})) << OnDisk;
    }
}

TEST(ZFHostile, SignaturesThatAreNoHeadersAreNotTakenForLostEntries)
{
    // A run of local-header signatures in front of an archive without its directory reads as headers of
    // a version no tool writes: nothing is reported for them, and the entry behind them comes out.
    std::string Whole = BuildArchive({{"one.txt", "first"}});
    std::string Flood;
    for (int I = 0; I < 5000; ++I)
        Put32(Flood, 0x04034B50);
    Opened A(Flood + Whole.substr(0, Find(Whole, 0x02014B50)));
    Scratch Dir;
    A.Zip.BaseDir = Dir.Path + L"out";
    // The directory was rebuilt: that alone is reported, at the end.
    EXPECT_EQ(NativeOf([&] { A.Zip.ExtractFiles(L"*.*"); }), 35);
    EXPECT_TRUE(A.Failures.empty());
    EXPECT_EQ(Dir.Listing(Dir.Path + L"out\\"), std::vector<String>{L"one.txt"});
}

TEST(ZFHostile, ArchiveBehindAFloodOfSignaturesOpensWithItsStub)
{
    // Every signature of the stub is looked at as a possible first header: the one that matches the
    // directory's first entry decides the stub's size, wherever it lies.
    std::string Whole = BuildArchive({{"one.txt", "first"}, {"two.txt", "second"}});
    std::string Flood = "MZ";
    for (int I = 0; I < 100000; ++I)
        Put32(Flood, 0x04034B50);
    Scratch Dir;
    for (bool OnDisk : {false, true}) {
        TMemoryStream Memory;
        TZipArchiver Zip(nullptr);
        if (OnDisk) {
            Zip.FileName = Dir.Write(L"flood.zip", Flood + Whole);
            Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
        } else {
            Memory.WriteBuffer(Flood.data(), int32_t(Flood.size()));
            Memory.WriteBuffer(Whole.data(), int32_t(Whole.size()));
            Zip.OpenArchive(Memory, false);
        }
        String Text;
        Zip.ExtractToString(L"two.txt", Text);
        EXPECT_EQ(Text, L"second") << OnDisk;
        Zip.TestFiles(L"*.*");
    }
}

TEST(ZFHostile, FolderAttributeMakesAFolderOfAnEntryWithoutData)
{
    // Tools that keep folders by their attribute store them without a trailing separator: "parent" before
    // its own file, and "lonely" alone, are folders. An entry with data stays a file whatever its
    // attribute; a trailing separator always makes a folder.
    std::string Bytes = BuildArchive({{"parent", ""},
                                      {"parent/child.txt", "child"},
                                      {"lonely", ""},
                                      {"data.txt", "payload"},
                                      {"dir/", ""}});
    for (int N : {0, 2, 3, 4})
        Set32(Bytes, Find(Bytes, 0x02014B50, N) + 38, 0x10);
    Opened A(Bytes);
    Scratch Dir;
    A.Zip.BaseDir = Dir.Path + L"out";
    A.Zip.ExtractFiles(L"*.*");
    EXPECT_TRUE(A.Failures.empty());
    std::vector<String> Listing = Dir.Listing(Dir.Path + L"out\\");
    std::sort(Listing.begin(), Listing.end());
    EXPECT_EQ(Listing,
              (std::vector<String>{L"data.txt", L"dir", L"lonely", L"parent", L"parent\\child.txt"}));
    for (const wchar_t* Folder : {L"parent", L"lonely", L"dir"})
        EXPECT_TRUE(DirectoryExists(Dir.Path + L"out\\" + Folder)) << Folder;
    TFileStream File(Dir.Path + L"out\\data.txt", fmOpenRead);
    std::string Back(size_t(File.GetSize()), '\0');
    File.ReadBuffer(Back.data(), int32_t(Back.size()));
    EXPECT_EQ(Back, "payload");
    // Its data is checked by a test like any file's.
    Bytes[Find(Bytes, 0x04034B50, 3) + 30 + 8] ^= 1;
    Opened B(Bytes);
    B.Zip.TestFiles(L"*.*");
    EXPECT_EQ(B.Failures, (std::vector<std::pair<String, int32_t>>{{L"data.txt", 8}}));
}

TEST(ZFHostile, UnsafeNamesAreRefusedBeforeTheDiskIsTouched)
{
    static const char* const Names[] = {
        "..\0/x.txt",
        "a\x01"
        "b.txt",
        "dir./x.txt",
        "dir /x.txt",
        "x.txt.",
        "x.txt ",
        "NUL",
        "nul.txt",
        "sub/CON",
        "Com1.log",
        "lpt9",
        "aux .txt",
        "a*b",
        "a?b",
        "a<b",
        "a|b",
    };
    std::vector<RawEntry> Entries;
    for (const char* Name : Names)
        Entries.push_back({std::string(Name, Name[0] == '.' ? 9 : std::strlen(Name)), "data"});
    Scratch Dir;
    CreateDirectoryW((Dir.Path + L"out\\inner").c_str(), nullptr);
    Opened A(BuildArchive(Entries));
    A.Zip.BaseDir = Dir.Path + L"out\\inner";
    A.Zip.ExtractFiles(L"*.*");
    ASSERT_EQ(A.Failures.size(), std::size(Names));
    for (const auto& [Name, Native] : A.Failures)
        EXPECT_EQ(Native, 19) << Name;
    // Nothing was written, neither in the target folder nor beside it (a temporary file included).
    EXPECT_EQ(Dir.Listing(Dir.Path + L"out\\"), std::vector<String>{L"inner"});

    // A message shows the name with its NUL written out.
    String Message;
    A.Zip.OnProcessFileFailure = [&](TObject*, const String&, TZFProcessOperation, int32_t, int32_t,
                                     const String& Text, TZFAction& Action) {
        if (Message.empty())
            Message = Text;
        Action = fxaIgnore;
    };
    A.Zip.ExtractFiles(L"*.*");
    EXPECT_NE(Message.find(L"..\\x00\\x.txt"), String::npos) << Message;
}

TEST(ZFHostile, DeepFolderNamesAreCreatedIterativelyAndOverlongPathsRefused)
{
    std::string Deep, TooDeep;
    for (int I = 0; I < 40; ++I)
        Deep += "d/";
    for (int I = 0; I < 32000; ++I)
        TooDeep += "a/";
    Scratch Dir;
    Opened A(BuildArchive({{Deep + "f.txt", "deep"}, {TooDeep + "f.txt", "too deep"}}));
    A.Zip.BaseDir = Dir.Path + L"out";
    A.Zip.ExtractFiles(L"*.*");
    ASSERT_EQ(A.Failures.size(), 1u);
    EXPECT_EQ(A.Failures[0].second, 61);
    String Path = Dir.Path + L"out\\";
    for (int I = 0; I < 40; ++I)
        Path += L"d\\";
    EXPECT_TRUE(FileExists(Path + L"f.txt"));
    EXPECT_FALSE(DirectoryExists(Dir.Path + L"out\\a"));
}

TEST(ZFHostile, NamesDifferingInCaseFindTheFirstEntry)
{
    Opened A(BuildArchive({{"Read.txt", "first"}, {"READ.TXT", "second"}, {"other.txt", "x"}}));
    String Text;
    A.Zip.ExtractToString(L"read.txt", Text);
    EXPECT_EQ(Text, L"first");
    TZFArchiveItem F;
    ASSERT_TRUE(A.Zip.FindFirst(L"READ.txt", F));
    EXPECT_EQ(F.FileName, L"Read.txt");
    // Renaming the second of the pair keeps the index in step with the entries.
    A.Zip.RenameFile(L"other.txt", L"renamed.txt");
    A.Zip.ExtractToString(L"renamed.txt", Text);
    EXPECT_EQ(Text, L"x");
}

TEST(ZFHostile, EndRecordCountsThatDisagreeWithTheDirectoryAreDamageNotDroppedEntries)
{
    // The directory holds five records whatever the end records count: every entry is listed and comes
    // out, and a test says the archive is damaged instead of passing with entries left out.
    std::vector<RawEntry> Entries;
    for (int I = 0; I < 5; ++I)
        Entries.push_back({"file" + std::to_string(I) + ".txt", std::string(size_t(I) * 7, char('a' + I))});
    const std::string Whole = BuildArchive(Entries);
    const size_t End = Find(Whole, 0x06054B50);
    auto WithCounts = [&](uint16_t Count) {
        std::string S = Whole;
        Set16(S, End + 8, Count), Set16(S, End + 10, Count);
        return S;
    };
    // A Zip64 end record and its locator in front of the end record, whose counts then say "see there".
    auto WithZip64Total = [&](uint64_t Total) {
        std::string Z;
        Put32(Z, 0x06064B50), Put32(Z, 44), Put32(Z, 0), Put16(Z, 45), Put16(Z, 45), Put32(Z, 0), Put32(Z, 0);
        Put32(Z, uint32_t(Total)), Put32(Z, uint32_t(Total >> 32)), Put32(Z, uint32_t(Total));
        Put32(Z, uint32_t(Total >> 32));
        Put32(Z, uint32_t(End - Find(Whole, 0x02014B50))), Put32(Z, 0);
        Put32(Z, uint32_t(Find(Whole, 0x02014B50))), Put32(Z, 0);
        Put32(Z, 0x07064B50), Put32(Z, 0), Put32(Z, uint32_t(End)), Put32(Z, 0), Put32(Z, 1);
        std::string S = Whole.substr(0, End) + Z + Whole.substr(End);
        Set16(S, End + Z.size() + 8, 0xFFFF), Set16(S, End + Z.size() + 10, 0xFFFF);
        return S;
    };
    // Counts above the records found make the directory one cut short, rebuilt from the local headers:
    // extracting then ends with the error a test gives, as entries may have gone with their headers.
    struct Case {
        std::string Bytes;
        const char* Shape;
        int32_t Extraction;
    } Cases[] = {{WithCounts(0), "counts 0", 0},
                 {WithCounts(1), "counts 1", 0},
                 {WithCounts(6), "counts 6", 35},
                 {WithZip64Total(0), "Zip64 total 0", 0},
                 {WithZip64Total(1ULL << 63), "Zip64 total 2^63", 0},
                 {WithZip64Total(1ULL << 62), "Zip64 total 2^62", 35},
                 {WithZip64Total(0xFFFFFFFF), "Zip64 total 0xFFFFFFFF", 35}};
    Opened Right(WithZip64Total(5));
    EXPECT_EQ(Right.Zip.FileCount(), 5);
    Right.Zip.TestFiles(L"*.*");
    for (const Case& C : Cases) {
        Opened A(C.Bytes);
        ASSERT_EQ(A.Zip.FileCount(), 5) << C.Shape;
        EXPECT_EQ(NativeOf([&] { A.Zip.TestFiles(L"*.*"); }), 35) << C.Shape;
        EXPECT_TRUE(A.Failures.empty()) << C.Shape;
        Scratch Dir;
        A.Zip.BaseDir = Dir.Path + L"out";
        EXPECT_EQ(NativeOf([&] { A.Zip.ExtractFiles(L"*.*"); }), C.Extraction) << C.Shape;
        EXPECT_EQ(Dir.Listing(Dir.Path + L"out\\").size(), 5u) << C.Shape;
        String Text;
        A.Zip.ExtractToString(L"file4.txt", Text);
        EXPECT_EQ(Text, String(28, L'e')) << C.Shape;
        // An update would write the directory as read, and is refused like any on a damaged archive.
        EXPECT_EQ(NativeOf([&] { A.Zip.AddFromString(L"new.txt", L"x"); }), 72) << C.Shape;
    }
}

TEST(ZFHostile, DirectoryItsEndRecordMisplacesIsRebuiltOrRefusedNeverOpenedShort)
{
    // Eleven records that the end record does not find where it says: its count 0 and its size 6 bytes
    // short or long of them, or the record past its count without a signature. The archive is never
    // opened with entries missing: rebuilt from the local headers, every entry comes out and extraction
    // and test end with the archive's error; where damaged archives are not opened, it is refused.
    std::vector<RawEntry> Entries;
    for (int I = 0; I < 11; ++I)
        Entries.push_back({"f" + std::to_string(I) + ".txt", std::string(size_t(I) + 1, char('a' + I))});
    const std::string Whole = BuildArchive(Entries);
    const size_t End = Find(Whole, 0x06054B50);
    const uint32_t DirSize = uint32_t(End - Find(Whole, 0x02014B50));
    auto With = [&](uint16_t Count, uint32_t Size, int Unsigned) {
        std::string S = Whole;
        Set16(S, End + 8, Count), Set16(S, End + 10, Count), Set32(S, End + 12, Size);
        if (Unsigned >= 0)
            S[Find(Whole, 0x02014B50, Unsigned)] = 'X';
        return S;
    };
    struct Case {
        std::string Bytes;
        const char* Shape;
    } Cases[] = {{With(0, DirSize - 6, -1), "count 0, size 6 short"},
                 {With(0, DirSize + 6, -1), "count 0, size 6 long"},
                 {With(10, DirSize, 10), "the record past the count without its signature"}};
    for (const Case& C : Cases) {
        Opened A(C.Bytes);
        EXPECT_EQ(A.Zip.FileCount(), 11) << C.Shape;
        Scratch Dir;
        A.Zip.BaseDir = Dir.Path + L"out";
        EXPECT_EQ(NativeOf([&] { A.Zip.ExtractFiles(L"*.*"); }), 35) << C.Shape;
        EXPECT_EQ(Dir.Listing(Dir.Path + L"out\\").size(), 11u) << C.Shape;
        EXPECT_EQ(NativeOf([&] { A.Zip.TestFiles(L"*.*"); }), 35) << C.Shape;
        EXPECT_TRUE(A.Failures.empty()) << C.Shape;
        TMemoryStream S;
        S.WriteBuffer(C.Bytes.data(), int32_t(C.Bytes.size()));
        TZipArchiver Strict(nullptr);
        Strict.OpenCorruptedArchives = false;
        EXPECT_EQ(NativeOf([&] { Strict.OpenArchive(S, false); }), 35) << C.Shape;
    }
}

TEST(ZFHostile, FileWithoutAUsableLocalHeaderIsNoArchive)
{
    // Signatures with nothing behind them that reads as an entry: opening fails, so listing, testing and
    // extracting all fail alike instead of showing an empty archive.
    std::mt19937 Random(50);
    std::string Noise = "PK\x03\x04";
    for (int I = 0; I < 200; ++I)
        Noise += char(Random());
    std::string Flood;
    for (int I = 0; I < (1 << 20); ++I)
        Put32(Flood, 0x04034B50);
    // A header that reads well but whose data would lie past the end: no entry can be had from it.
    std::string Lost = BuildArchive({{"lost.txt", std::string(100, 'x')}});
    Lost = Lost.substr(0, Find(Lost, 0x04034B50) + 30 + 8 + 10);
    Scratch Dir;
    for (const std::string& Bytes : {Noise, Flood, Lost}) {
        TMemoryStream S;
        S.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
        TZipArchiver Memory(nullptr);
        EXPECT_EQ(NativeOf([&] { Memory.OpenArchive(S, false); }), 35) << Bytes.size();
        TZipArchiver File(nullptr);
        File.FileName = Dir.Write(L"sigs.zip", Bytes);
        EXPECT_EQ(NativeOf([&] { File.OpenArchive(fmOpenRead | fmShareDenyNone); }), 35) << Bytes.size();
    }
}

TEST(ZFHostile, RepeatedRecordsAreReportedWhateverTheirKind)
{
    // 3,000 records of one entry, pointing at one local header: each repeat is reported by name when
    // extracting and testing, for a folder as for a file, and nothing is written for it.
    for (const std::string& Name : {std::string("d/sub/"), std::string("f.txt")}) {
        std::vector<RawEntry> Entries(3000, RawEntry{Name, "", 0});
        Entries[0].Offset = -1;
        Opened A(BuildArchive(Entries));
        Scratch Dir;
        A.Zip.BaseDir = Dir.Path + L"out";
        A.Zip.ExtractFiles(L"*.*");
        const String Reported = Name == "f.txt" ? L"f.txt" : L"d\\sub\\";
        const std::vector<std::pair<String, int32_t>> Repeats(2999, {Reported, 68});
        EXPECT_EQ(A.Failures, Repeats) << Name;
        A.Failures.clear();
        EXPECT_EQ(NativeOf([&] { A.Zip.TestFiles(L"*.*"); }), 35) << Name;
        EXPECT_EQ(A.Failures, Repeats) << Name;
    }
}

TEST(ZFHostile, NamesRebuiltFromLocalHeadersAreDecodedAsTheDirectoryDecodesThem)
{
    // Our own archives cut at every length: whatever the rebuilt directory holds carries the names as
    // they were stored, in the OEM page or in UTF-8, never garbled through another code page.
    const std::vector<String> Names = {L"d/Grüße/Straße.txt", L"日本/名前.txt", L"plain.txt"};
    for (bool Unicode : {false, true}) {
        std::string Whole = Made([&](TZipArchiver& Zip) {
            Zip.SetUnicodeFilenames(Unicode);
            Zip.BeginUpdate();
            for (const String& Name : Names)
                Zip.AddFromString(Name, L"text of " + Name);
            Zip.EndUpdate();
        });
        const size_t DirStart = Find(Whole, 0x02014B50);
        for (size_t Length = 0; Length <= Whole.size(); ++Length) {
            TMemoryStream S;
            S.WriteBuffer(Whole.data(), int32_t(Length));
            TZipArchiver Zip(nullptr);
            if (NativeOf([&] { Zip.OpenArchive(S, false); }) != 0)
                continue;
            std::vector<String> Got;
            TZFArchiveItem F;
            for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
                Got.push_back(F.StoredPath + F.FileName);
            for (const String& Name : Got) {
                String Slashed = Name;
                std::replace(Slashed.begin(), Slashed.end(), L'\\', L'/');
                EXPECT_NE(std::find(Names.begin(), Names.end(), Slashed), Names.end())
                    << Unicode << " cut at " << Length << ": " << WideToUtf8(Name);
            }
            // Cut just before the directory, every entry is whole and is found by its name.
            if (Length == DirStart) {
                EXPECT_EQ(Got.size(), Names.size()) << Unicode;
                String Text;
                Zip.ExtractToString(L"d/Grüße/Straße.txt", Text);
                EXPECT_EQ(Text, L"text of d/Grüße/Straße.txt") << Unicode;
            }
        }
    }
}

// Counts what is read, to show what an open looks at.
class TCountingStream : public TMemoryStream {
public:
    int32_t Read(void* Buffer, int32_t Count) override
    {
        int32_t Got = TMemoryStream::Read(Buffer, Count);
        BytesRead += Got;
        return Got;
    }
    int64_t BytesRead = 0;
};

TEST(ZFHostile, ArchiveBehindAFloodOfSignaturesOpensWithoutReadingTheFlood)
{
    // The directory stands as far from where it says as the stub is long: the archive is found there,
    // however many signatures lie in front of it, and the stub is not read.
    std::string Whole = BuildArchive({{"one.txt", "first"}});
    TCountingStream S;
    S.WriteBuffer("M", 1);
    for (int I = 0; I < (4 << 20); ++I)
        S.WriteBuffer("PK\x03\x04", 4);
    S.WriteBuffer(Whole.data(), int32_t(Whole.size()));
    TZipArchiver Zip(nullptr);
    Zip.OpenArchive(S, false);
    EXPECT_EQ(Zip.FileCount(), 1);
    EXPECT_LT(S.BytesRead, 1 << 20);
    String Text;
    Zip.ExtractToString(L"one.txt", Text);
    EXPECT_EQ(Text, L"first");
}

TEST(ZFHostile, RecordWithAWrongOffsetIsTheOneBlamedAndItsNeighboursStayReadable)
{
    // One record's offset points 5 bytes into entry data (its own or another's) or into a stub in front:
    // the span it claims covers innocent entries' headers, or lies in front of the first one. An update
    // is refused naming that record's entry; the others still extract.
    const std::vector<std::string> Names = {"alpha.txt", "beta.txt", "gamma/delta.txt", "epse.txt"};
    std::vector<RawEntry> Entries;
    for (const std::string& Name : Names) {
        std::string Data;
        while (Data.size() < 3000)
            Data += Name;
        Entries.push_back({Name, Data});
    }
    const std::string Plain = BuildArchive(Entries);
    constexpr uint32_t StubLength = 5000;
    for (bool Stub : {false, true})
        for (size_t Wrong = 0; Wrong < Names.size(); ++Wrong)
            for (int Into = -1; Into < int(Names.size()); ++Into) {
                if (Into < 0 && !Stub)
                    continue;
                std::string Bytes = Plain;
                const uint32_t Shift = Stub ? StubLength : 0;
                if (Stub) {
                    // Offsets that count the stub, as a self-extracting archive's do.
                    for (size_t I = 0; I < Names.size(); ++I) {
                        size_t At = Find(Bytes, 0x02014B50, int(I)) + 42;
                        Set32(Bytes, At, uint32_t(Find(Bytes, 0x04034B50, int(I))) + Shift);
                    }
                    const size_t End = Find(Bytes, 0x06054B50);
                    Set32(Bytes, End + 16, uint32_t(Find(Bytes, 0x02014B50)) + Shift);
                    Bytes.insert(0, std::string(StubLength, '\x5A'));
                }
                const uint32_t Claimed =
                    Into < 0 ? 5
                             : uint32_t(Find(Bytes, 0x04034B50, Into) + 30 + Names[size_t(Into)].size() + 5);
                Set32(Bytes, Find(Bytes, 0x02014B50, int(Wrong)) + 42, Claimed);
                const std::string Case = std::string(Stub ? "stub, " : "") + Names[Wrong] + " into " +
                                         (Into < 0 ? std::string("the stub") : Names[size_t(Into)]);

                Opened A(Bytes);
                Scratch Dir;
                A.Zip.BaseDir = Dir.Path + L"out";
                A.Zip.ExtractFiles(L"*.*");
                String Blamed = AnsiToWide(Names[Wrong]);
                std::replace(Blamed.begin(), Blamed.end(), L'/', L'\\');
                ASSERT_EQ(A.Failures.size(), 1u) << Case;
                EXPECT_EQ(A.Failures[0].first, Blamed) << Case;
                const size_t Deleted = Wrong == 0 ? 1 : 0;
                String Message;
                EXPECT_EQ(NativeOf([&] { A.Zip.DeleteFiles(AnsiToWide(Names[Deleted])); }, &Message), 70)
                    << Case;
                EXPECT_NE(Message.find(L"\"" + Blamed + L"\""), String::npos)
                    << Case << ": " << WideToUtf8(Message);
                EXPECT_EQ(
                    std::string(reinterpret_cast<const char*>(A.Stream.Memory()), size_t(A.Stream.GetSize())),
                    Bytes)
                    << Case;
            }
}

TEST(ZFHostile, AesRecordWithoutItsEncryptionFieldTakesTheLocalOneAndTwoFieldsThatDifferAreRefused)
{
    // The directory stands 189 bytes past where its end record says (readers that notice go by the local
    // headers), and the central record of the AES entry lost its encryption field: a comment change must
    // not leave a sound-looking directory whose record nobody can decrypt by.
    const String Secret = L"under AES, deflated and kept in a folder";
    std::string Good = Made([&](TZipArchiver& Zip) {
        Zip.SetCompressionMode(6);
        Zip.AddFromString(L"a.txt", L"plain first");
        Zip.SetPassword("pw");
        Zip.SetEncryptionMethod(caAES_256);
        Zip.AddFromString(L"d/sub/small.txt", Secret);
        Zip.SetPassword("");
        Zip.AddFromString(L"z.txt", L"plain last");
    });
    const size_t Central = Find(Good, 0x02014B50, 1);
    const size_t Field = Good.find("\x01\x99", Central);
    ASSERT_NE(Field, std::string::npos);
    struct Damage {
        const char* What;
        std::function<void(std::string&)> Apply;
        bool Refused;
    };
    const std::vector<Damage> Cases = {
        {"field data zeroed", [&](std::string& B) { B.replace(Field + 4, 7, 7, '\0'); }, false},
        {"whole field zeroed", [&](std::string& B) { B.replace(Field, 11, 11, '\0'); }, false},
        {"another key strength", [&](std::string& B) { B[Field + 8] = 1; }, true},
        {"another vendor version", [&](std::string& B) { Set16(B, Field + 4, 1); }, true},
        {"encryption flag cleared", [&](std::string& B) { B[Central + 8] &= ~1; }, true},
        // Zeroed whole behind another field that fills the record's extra area: no room to mend it in.
        {"whole field zeroed in a full extra area",
         [&](std::string& B) {
             B.replace(Field, 11, 11, '\0');
             const size_t Room = 0xFFFF - (uint8_t(B[Central + 30]) | uint8_t(B[Central + 31]) << 8);
             std::string Filler;
             Put16(Filler, 0xCAFE), Put16(Filler, uint16_t(Room - 4));
             Filler.append(Room - 4, 'f');
             B.insert(Field, Filler);
             Set16(B, Central + 30, 0xFFFF);
             const size_t End = Find(B, 0x06054B50);
             Set32(B, End + 12, uint32_t(End - Find(B, 0x02014B50)));
         },
         true},
    };
    for (const Damage& D : Cases) {
        std::string Bytes = Good;
        D.Apply(Bytes);
        Bytes.insert(Find(Bytes, 0x02014B50), std::string(189, '\0'));
        Opened A(Bytes);
        String Message;
        const int32_t Native = NativeOf([&] { A.Zip.SetComment("a note"); }, &Message);
        const std::string After(reinterpret_cast<const char*>(A.Stream.Memory()), size_t(A.Stream.GetSize()));
        if (D.Refused) {
            EXPECT_EQ(Native, 71) << D.What;
            EXPECT_NE(Message.find(L"\"d\\sub\\small.txt\""), String::npos)
                << D.What << ": " << WideToUtf8(Message);
            EXPECT_EQ(After, Bytes) << D.What;
            continue;
        }
        ASSERT_EQ(Native, 0) << D.What << ": " << WideToUtf8(Message);
        // The record now carries the local header's field, and the entry reads by it.
        const size_t NewCentral = Find(After, 0x02014B50, 1);
        const size_t NewField = After.find("\x01\x99\x07\x00", NewCentral);
        ASSERT_NE(NewField, std::string::npos) << D.What;
        EXPECT_EQ(After.substr(NewField, 11), Good.substr(Field, 11)) << D.What;
        Opened B(After);
        B.Zip.SetPassword("pw");
        String Text;
        EXPECT_EQ(NativeOf([&] { B.Zip.ExtractToString(L"d/sub/small.txt", Text); }), 0) << D.What;
        EXPECT_EQ(Text, Secret) << D.What;
        EXPECT_EQ(B.Zip.Comment(), "a note") << D.What;
    }
}
