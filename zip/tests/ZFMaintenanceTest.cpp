// The archive's upkeep: telling archives from other files, checking a password, making self-extracting
// copies, appending and merging archives, each refused or cancelled without leaving anything half-done.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/tests/TestUtil.h"

namespace {

std::string ReadAll(const String& Name)
{
    TFileStream S(Name, fmOpenRead | fmShareDenyNone);
    std::string Out(size_t(S.GetSize()), '\0');
    if (!Out.empty())
        S.ReadBuffer(Out.data(), int32_t(Out.size()));
    return Out;
}

void WriteAll(const String& Name, const std::string& Data)
{
    TFileStream S(Name, fmCreate);
    if (!Data.empty())
        S.WriteBuffer(Data.data(), int32_t(Data.size()));
}

bool Exists(const String& Name)
{
    return GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder of its own for each test, removed with what the test left in it.
struct Scratch {
    String Dir;
    Scratch()
    {
        Dir = SystemTempFolder() + L"zfmaint" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(Counter()++) + L"\\";
        CreateDirectoryW(Dir.c_str(), nullptr);
    }
    ~Scratch()
    {
        WIN32_FIND_DATAW F;
        HANDLE H = FindFirstFileW((Dir + L"*").c_str(), &F);
        if (H != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((Dir + F.cFileName).c_str());
            while (FindNextFileW(H, &F));
            FindClose(H);
        }
        RemoveDirectoryW(Dir.c_str());
    }
    String operator()(const String& Name) const { return Dir + Name; }
    static int& Counter()
    {
        static int N = 0;
        return N;
    }
};

// A stub that passes for a program: the header letters and some body.
std::string StubBytes(size_t Size = 4096)
{
    std::string S(Size, '\x90');
    S[0] = 'M', S[1] = 'Z';
    return S;
}

void MakeArchive(const String& Name, const std::vector<std::pair<String, String>>& Items,
                 const RawByteString& Password = RawByteString(), const String& Stub = String())
{
    TZipArchiver Zip(nullptr);
    Zip.FileName = Name;
    Zip.SFXStub = Stub;
    Zip.SetCompressionMode(6);
    Zip.SetPassword(Password);
    Zip.OpenArchive(fmCreate);
    Zip.BeginUpdate();
    for (auto& [N, Text] : Items)
        Zip.AddFromString(N, Text);
    Zip.EndUpdate();
    Zip.CloseArchive();
}

std::map<String, String> Contents(const String& Name)
{
    std::map<String, String> Out;
    TZipArchiver Zip(nullptr);
    Zip.FileName = Name;
    Zip.OpenCorruptedArchives = false;
    Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    TZFArchiveItem F;
    std::vector<String> Names;
    for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
        Names.push_back(F.StoredPath + F.FileName);
    for (auto& N : Names) {
        String Text;
        Zip.ExtractToString(N, Text);
        Out[N] = Text;
    }
    Zip.CloseArchive();
    return Out;
}

int NativeOf(const std::function<void()>& F, String* Message = nullptr)
{
    try {
        F();
    } catch (const EZFException& E) {
        if (Message)
            *Message = E.Message;
        return E.NativeError;
    }
    return -1;
}

String Big(int N)
{
    String S;
    for (int I = 0; I < N; ++I)
        S += L"line " + std::to_wstring(I * 7919 % 1000) + L"\r\n";
    return S;
}

} // namespace

TEST(ZFMaintenance, IsValidArchiveFileTellsArchivesFromOtherFiles)
{
    Scratch D;
    MakeArchive(D(L"good.zip"), {{L"a.txt", L"alpha"}, {L"b.txt", Big(200)}});
    WriteAll(D(L"junk.zip"), std::string(5000, 'x'));
    // Without an end record the items decide: valid when the directory rebuilt from the local headers
    // holds items and every one of them tests clean.
    std::string Good = ReadAll(D(L"good.zip"));
    {
        TFileStream S(D(L"good.zip"), fmOpenRead | fmShareDenyNone);
        TZFDirManager DM(&S, false, nullptr);
        DM.LoadDir();
        WriteAll(D(L"nodir.zip"), Good.substr(0, size_t(DM.CentralDirOffset)));
        WriteAll(D(L"noend.zip"), Good.substr(0, Good.size() - 30));
        // Cut inside the last item's data: what remains fails its test.
        WriteAll(D(L"cut.zip"), Good.substr(0, size_t(DM.CentralDirOffset) - 20));
    }
    // With an end record the file is an archive, whatever its directory holds.
    std::string BadData = Good;
    BadData[40] ^= 0x55;
    WriteAll(D(L"baddata.zip"), BadData);
    struct Case {
        const wchar_t* Name;
        bool Valid;
    } Cases[] = {{L"good.zip", true},  {L"junk.zip", false}, {L"missing.zip", false}, {L"nodir.zip", true},
                 {L"noend.zip", true}, {L"cut.zip", false},  {L"baddata.zip", true}};
    for (auto& C : Cases) {
        TZipArchiver Zip(nullptr);
        Zip.FileName = D(C.Name);
        EXPECT_EQ(Zip.IsValidArchiveFile(), C.Valid) << C.Name;
        EXPECT_FALSE(Zip.Active()) << C.Name;
        EXPECT_TRUE(Zip.OpenCorruptedArchives) << C.Name;
    }
    TZipArchiver Open(nullptr);
    Open.FileName = D(L"good.zip");
    Open.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_TRUE(Open.IsValidArchiveFile());
}

TEST(ZFMaintenance, IsFilePasswordValidDecidesByFullTestAndRestoresThePassword)
{
    Scratch D;
    MakeArchive(D(L"p.zip"), {{L"secret.txt", Big(300)}}, "right");
    MakeArchive(D(L"q.zip"), {{L"plain.txt", L"open"}});
    TZipArchiver Zip(nullptr);
    Zip.FileName = D(L"p.zip");
    Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    Zip.SetPassword("kept");
    int Asked = 0;
    Zip.OnPassword = [&](TObject*, const String&, RawByteString&, bool& Skip) { ++Asked, Skip = true; };
    EXPECT_TRUE(Zip.IsFilePasswordValid(L"secret.txt", "right"));
    // Many wrong passwords: some pass the one-byte header check, none passes the CRC.
    for (int I = 0; I < 600; ++I)
        ASSERT_FALSE(Zip.IsFilePasswordValid(L"secret.txt", RawByteString("wrong") + std::to_string(I))) << I;
    EXPECT_EQ(Zip.Password(), RawByteString("kept"));
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(NativeOf([&] { Zip.IsFilePasswordValid(L"none.txt", "x"); }), 42);
    Zip.CloseArchive();

    TZipArchiver Plain(nullptr);
    Plain.FileName = D(L"q.zip");
    Plain.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_TRUE(Plain.IsFilePasswordValid(L"plain.txt", "anything"));
}

TEST(ZFMaintenance, MakeSfxPlacesTheStubAndRecordsTrueOffsets)
{
    Scratch D;
    WriteAll(D(L"stub.exe"), StubBytes());
    MakeArchive(D(L"a.zip"), {{L"one.txt", L"first"}, {L"two.txt", Big(100)}});
    TZipArchiver Zip(nullptr);
    Zip.FileName = D(L"a.zip");
    Zip.SFXStub = D(L"stub.exe");
    Zip.MakeSFX(D(L"a.exe"));

    std::string Out = ReadAll(D(L"a.exe"));
    ASSERT_EQ(Out.substr(0, 4096), StubBytes());
    TFileStream S(D(L"a.exe"), fmOpenRead | fmShareDenyNone);
    TZFDirManager DM(&S, false, nullptr);
    DM.LoadDir();
    EXPECT_EQ(DM.StubSize, 4096);
    ASSERT_EQ(DM.CDir.Count(), 2);
    // Offsets count from the start of the file, as readers expect of a self-extracting archive.
    EXPECT_EQ(DM.CDir.ItemPtr(0)->CentralDir.relOffsetLH, 4096u);
    EXPECT_EQ(DM.CentralDirEnd.offsetStartDir, uint32_t(DM.CentralDirOffset));
    EXPECT_EQ(Contents(D(L"a.exe")), Contents(D(L"a.zip")));
}

TEST(ZFMaintenance, MakeSfxPutsAnyStubFileInFront)
{
    // A stub need not be a program: a script, a few bytes or an empty file go in front as they are.
    Scratch D;
    MakeArchive(D(L"a.zip"), {{L"one.txt", L"first"}, {L"two.txt", Big(100)}});
    for (const std::string& Stub :
         {std::string("#!/bin/sh\nexec unzip \"$0\"\n"), std::string("x"), std::string()}) {
        WriteAll(D(L"stub.bin"), Stub);
        DeleteFileW(D(L"a.exe").c_str());
        TZipArchiver Zip(nullptr);
        Zip.FileName = D(L"a.zip");
        Zip.SFXStub = D(L"stub.bin");
        Zip.MakeSFX(D(L"a.exe"));
        EXPECT_EQ(ReadAll(D(L"a.exe")).substr(0, Stub.size()), Stub);
        TFileStream S(D(L"a.exe"), fmOpenRead | fmShareDenyNone);
        TZFDirManager DM(&S, false, nullptr);
        DM.LoadDir();
        EXPECT_EQ(DM.StubSize, int64_t(Stub.size())) << Stub;
        EXPECT_EQ(DM.CDir.ItemPtr(0)->CentralDir.relOffsetLH, uint32_t(Stub.size())) << Stub;
        EXPECT_EQ(Contents(D(L"a.exe")), Contents(D(L"a.zip"))) << Stub;
    }
}

TEST(ZFMaintenance, MakeSfxRefusesBeforeCreatingAnythingAndRemovesPartialOutput)
{
    Scratch D;
    WriteAll(D(L"stub.exe"), StubBytes());
    MakeArchive(D(L"a.zip"), {{L"one.txt", Big(2000)}});
    MakeArchive(D(L"s.exe"), {{L"one.txt", L"x"}}, RawByteString(), D(L"stub.exe"));
    struct Case {
        const wchar_t* Archive;
        String Stub;
        String Target;
        int Native;
    } Cases[] = {
        {L"a.zip", String(), D(L"o1.exe"), 17},
        {L"a.zip", D(L"nostub.exe"), D(L"o2.exe"), 18},
        {L"a.zip", D(L"stub.exe"), D(L"a.zip"), 36},
        {L"s.exe", D(L"stub.exe"), D(L"o4.exe"), 50},
    };
    std::string Before = ReadAll(D(L"a.zip"));
    for (auto& C : Cases) {
        TZipArchiver Zip(nullptr);
        Zip.FileName = D(C.Archive);
        Zip.SFXStub = C.Stub;
        EXPECT_EQ(NativeOf([&] { Zip.MakeSFX(C.Target); }), C.Native) << C.Target;
        if (C.Target != D(L"a.zip")) {
            EXPECT_FALSE(Exists(C.Target)) << C.Target;
        }
    }
    EXPECT_EQ(ReadAll(D(L"a.zip")), Before);

    // A cancel is no success: the call fails and the half-written file goes.
    TZipArchiver Zip(nullptr);
    Zip.FileName = D(L"a.zip");
    Zip.SFXStub = D(L"stub.exe");
    Zip.OnOverallProgress = [](TObject*, double, TZFProcessOperation, TZFProgressPhase P, bool& Cancel) {
        Cancel = P == ppProcess;
    };
    EXPECT_EQ(NativeOf([&] { Zip.MakeSFX(D(L"c.exe")); }), 56);
    EXPECT_FALSE(Exists(D(L"c.exe")));
}

TEST(ZFMaintenance, FastFileAppendReportsProgressAndCancel)
{
    TZipArchiver Zip(nullptr);
    TMemoryStream Out, In;
    Out.WriteBuffer("head", 4);
    std::string Data(3 * 1048576 + 5, 'd');
    In.WriteBuffer(Data.data(), int32_t(Data.size()));
    std::vector<std::pair<double, TZFProgressPhase>> Seen;
    Zip.OnFileProgress = [&](TObject*, const String& N, double P, TZFProcessOperation Op, TZFProgressPhase Ph,
                             bool&) {
        EXPECT_EQ(N, L"in.bin");
        EXPECT_EQ(Op, poMakeSFX);
        Seen.push_back({P, Ph});
    };
    ASSERT_TRUE(Zip.FastFileAppend(Out, In, L"in.bin"));
    EXPECT_EQ(Out.GetSize(), int64_t(4 + Data.size()));
    ASSERT_EQ(Seen.size(), 6u); // start, four pieces, end
    EXPECT_EQ(Seen.front().second, ppStart);
    EXPECT_EQ(Seen.back(), (std::pair<double, TZFProgressPhase>{100, ppEnd}));

    Zip.OnOverallProgress = [](TObject*, double P, TZFProcessOperation, TZFProgressPhase, bool& Cancel) {
        Cancel = P > 50;
    };
    EXPECT_FALSE(Zip.FastFileAppend(Out, In, L"in.bin"));
}

TEST(ZFMaintenance, MergeWithTakesItemsOfAStubbedSourceAtTheirTrueOffsets)
{
    Scratch D;
    WriteAll(D(L"stub.exe"), StubBytes(3000));
    MakeArchive(D(L"dst.zip"), {{L"mine.txt", Big(50)}, {L"shared.txt", L"ours"}});
    MakeArchive(D(L"src.exe"), {{L"theirs.txt", Big(80)}, {L"shared.txt", L"theirs"}}, RawByteString(),
                D(L"stub.exe"));
    ASSERT_EQ(ReadAll(D(L"src.exe")).substr(0, 3000), StubBytes(3000));
    std::string Original = ReadAll(D(L"dst.zip"));
    WriteAll(D(L"dst2.zip"), Original);

    struct Case {
        const wchar_t* Target;
        TZFOverwriteMode Mode;
        const wchar_t* Shared;
    } Cases[] = {{L"dst.zip", omNever, L"ours"}, {L"dst2.zip", omAlways, L"theirs"}};
    for (auto& C : Cases) {
        TZipArchiver Zip(nullptr);
        Zip.FileName = D(C.Target);
        Zip.Options().OverwriteMode = C.Mode;
        Zip.OpenArchive();
        Zip.MergeWith(D(L"src.exe"));
        Zip.CloseArchive();
        auto Got = Contents(D(C.Target));
        ASSERT_EQ(Got.size(), 3u) << C.Target;
        EXPECT_EQ(Got[L"mine.txt"], Big(50));
        EXPECT_EQ(Got[L"theirs.txt"], Big(80));
        EXPECT_EQ(Got[L"shared.txt"], C.Shared);
        TZipArchiver Check(nullptr);
        Check.FileName = D(C.Target);
        Check.OpenCorruptedArchives = false;
        Check.OpenArchive(fmOpenRead | fmShareDenyNone);
        EXPECT_NO_THROW(Check.TestFiles());
    }
}

TEST(ZFMaintenance, MergeWithCancelLeavesTheArchiveAsItWas)
{
    Scratch D;
    MakeArchive(D(L"dst.zip"), {{L"mine.txt", Big(50)}});
    MakeArchive(D(L"src.zip"), {{L"theirs.txt", Big(3000)}});
    auto Before = Contents(D(L"dst.zip"));
    TZipArchiver Zip(nullptr);
    Zip.FileName = D(L"dst.zip");
    Zip.OpenArchive();
    Zip.OnOverallProgress = [](TObject*, double, TZFProcessOperation, TZFProgressPhase P, bool& Cancel) {
        Cancel = P == ppProcess;
    };
    Zip.MergeWith(D(L"src.zip"));
    Zip.CloseArchive();
    EXPECT_EQ(Contents(D(L"dst.zip")), Before);
}

TEST(ZFMaintenance, RepairKeepsTheOriginalUnlessEverythingWasRecovered)
{
    Scratch D;
    MakeArchive(D(L"a.zip"), {{L"one.txt", Big(40)}, {L"two.txt", Big(60)}, {L"three.txt", Big(90)}});
    std::string Good = ReadAll(D(L"a.zip"));
    int64_t DirAt = 0;
    {
        TFileStream S(D(L"a.zip"), fmOpenRead | fmShareDenyNone);
        TZFDirManager DM(&S, false, nullptr);
        DM.LoadDir();
        DirAt = DM.CentralDirOffset;
    }
    std::string Cut = Good.substr(0, size_t(DirAt) - 30);
    WriteAll(D(L"cut.zip"), Cut);

    // Into a new file: what could be read, and the names of what could not.
    TZipArchiver Zip(nullptr);
    Zip.FileName = D(L"cut.zip");
    EXPECT_FALSE(Zip.RepairArchive(D(L"fixed.zip")));
    ASSERT_EQ(Zip.RepairSkipped(), std::vector<String>{L"three.txt"});
    auto Fixed = Contents(D(L"fixed.zip"));
    EXPECT_EQ(Fixed.size(), 2u);
    EXPECT_EQ(Fixed[L"two.txt"], Big(60));

    // In place with a loss: the damaged original stays for another attempt.
    EXPECT_FALSE(Zip.RepairArchive());
    EXPECT_EQ(ReadAll(D(L"cut.zip")), Cut);

    // In place with every item whole: the rebuilt archive replaces it, with the items' own times.
    WriteAll(D(L"nodir.zip"), Good.substr(0, size_t(DirAt)));
    Zip.FileName = D(L"nodir.zip");
    EXPECT_TRUE(Zip.RepairArchive());
    EXPECT_TRUE(Zip.RepairSkipped().empty());
    EXPECT_EQ(Contents(D(L"nodir.zip")), Contents(D(L"a.zip")));
    TZipArchiver A(nullptr), B(nullptr);
    A.FileName = D(L"a.zip"), B.FileName = D(L"nodir.zip");
    A.OpenArchive(fmOpenRead | fmShareDenyNone), B.OpenArchive(fmOpenRead | fmShareDenyNone);
    TZFArchiveItem Fa, Fb;
    ASSERT_TRUE(A.FindFirst(L"two.txt", Fa));
    ASSERT_TRUE(B.FindFirst(L"two.txt", Fb));
    EXPECT_EQ(Fa.LastModFileDate, Fb.LastModFileDate);
    EXPECT_EQ(Fa.LastModFileTime, Fb.LastModFileTime);

    // The rebuilt archive takes the damaged one's place whole or not at all: a file another program holds
    // open, or one of two names, stays as it was, and nothing is left beside it; once free, it is repaired.
    auto Listing = [&] {
        std::vector<String> Names;
        WIN32_FIND_DATAW F;
        HANDLE H = FindFirstFileW(D(L"*").c_str(), &F);
        do
            if (!(F.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                Names.push_back(F.cFileName);
        while (FindNextFileW(H, &F));
        FindClose(H);
        std::sort(Names.begin(), Names.end());
        return Names;
    };
    const std::vector<String> Files = Listing();
    const std::string NoDir = Good.substr(0, size_t(DirAt));
    WriteAll(D(L"held.zip"), NoDir);
    HANDLE Reader = CreateFileW(D(L"held.zip").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
    Zip.FileName = D(L"held.zip");
    String Message;
    EXPECT_EQ(NativeOf([&] { Zip.RepairArchive(); }, &Message), 77) << Message;
    EXPECT_NE(Message.find(L"Cannot repair \"" + D(L"held.zip") + L"\""), String::npos) << Message;
    EXPECT_NE(Message.find(L"in use by another process"), String::npos) << Message;
    CloseHandle(Reader);
    EXPECT_EQ(ReadAll(D(L"held.zip")), NoDir);
    if (CreateHardLinkW(D(L"twin.zip").c_str(), D(L"held.zip").c_str(), nullptr)) {
        EXPECT_EQ(NativeOf([&] { Zip.RepairArchive(); }, &Message), 72) << Message;
        EXPECT_NE(Message.find(L"hard links"), String::npos) << Message;
        EXPECT_EQ(ReadAll(D(L"held.zip")), NoDir);
        EXPECT_EQ(ReadAll(D(L"twin.zip")), NoDir);
        DeleteFileW(D(L"twin.zip").c_str());
    }
    auto WithHeld = Files;
    WithHeld.push_back(L"held.zip");
    std::sort(WithHeld.begin(), WithHeld.end());
    EXPECT_EQ(Listing(), WithHeld);
    EXPECT_TRUE(Zip.RepairArchive());
    EXPECT_EQ(Contents(D(L"held.zip")), Contents(D(L"a.zip")));
    EXPECT_EQ(Listing(), WithHeld);

    // Refused while open, and never onto the archive itself.
    EXPECT_EQ(NativeOf([&] { A.RepairArchive(D(L"x.zip")); }), 37);
    TZipArchiver C(nullptr);
    C.FileName = D(L"cut.zip");
    EXPECT_EQ(NativeOf([&] { C.RepairArchive(D(L"cut.zip")); }), 36);
    EXPECT_EQ(ReadAll(D(L"cut.zip")), Cut);
}

namespace {

// One entry as the central directory of a file records it, read straight from the bytes.
struct RawEntry {
    std::string Name;
    uint64_t Offset = 0;
    bool Folder = false;
};

// The central directory of a single-volume archive without a comment, as any other reader walks it.
std::vector<RawEntry> RawDirectory(const std::string& File)
{
    std::vector<RawEntry> Out;
    size_t EndAt = File.rfind(std::string("PK\x05\x06", 4));
    if (EndAt == std::string::npos)
        return Out;
    TZFZipCentralDirEnd End;
    std::memcpy(&End, File.data() + EndAt, sizeof(End));
    size_t P = End.offsetStartDir;
    for (int I = 0; I < End.entriesCentralDir && P + sizeof(TZFZipCentralDir) <= File.size(); ++I) {
        TZFZipCentralDir CD;
        std::memcpy(&CD, File.data() + P, sizeof(CD));
        if (CD.signature != ZipCentralDirSignature)
            break;
        RawEntry E;
        E.Name = File.substr(P + sizeof(CD), CD.nameLength);
        E.Offset = CD.relOffsetLH;
        E.Folder = (CD.externalAttr & 0x10) != 0;
        // The Zip64 field holds, in this order, only the values whose 32-bit fields carry the marker.
        for (size_t X = P + sizeof(CD) + CD.nameLength, XEnd = X + CD.extraLength; X + 4 <= XEnd;) {
            uint16_t Id, Len;
            std::memcpy(&Id, File.data() + X, 2);
            std::memcpy(&Len, File.data() + X + 2, 2);
            if (Id == Zip64ExtraFieldID && CD.relOffsetLH == Zip64Marker32) {
                size_t At = X + 4 + 8 * ((CD.unCompSize == Zip64Marker32) + (CD.compSize == Zip64Marker32));
                std::memcpy(&E.Offset, File.data() + At, 8);
            }
            X += 4 + Len;
        }
        Out.push_back(E);
        P += sizeof(CD) + CD.nameLength + CD.extraLength + CD.commentLength;
    }
    return Out;
}

// Empty when a local header with Name stands at Offset, otherwise what is wrong there.
std::string LocalHeaderProblem(const std::string& File, uint64_t Offset, const std::string& Name)
{
    if (Offset + sizeof(TZFZipLocalHeader) > File.size())
        return "offset " + std::to_string(Offset) + " past the end";
    TZFZipLocalHeader LH;
    std::memcpy(&LH, File.data() + Offset, sizeof(LH));
    if (LH.signature != ZipLocalHeaderSignature)
        return "no local header at " + std::to_string(Offset);
    std::string Found = File.substr(size_t(Offset) + sizeof(LH), LH.nameLength);
    return Found == Name ? std::string() : "local header at " + std::to_string(Offset) + " is " + Found;
}

// Names ending in '\' become folder entries; the others hold a text of their own.
struct TreeCase {
    const char* Label;
    std::vector<String> Names;
    TZip64Mode Zip64;
};

String TextOf(const String& Name)
{
    return Name == L"big.txt" ? Big(300) : L"text of " + Name;
}

void MakeTree(const String& Archive, const TreeCase& C)
{
    TZipArchiver Zip(nullptr);
    Zip.FileName = Archive;
    Zip.SetCompressionMode(6);
    Zip.SetZip64Mode(C.Zip64);
    Zip.OpenArchive(fmCreate);
    Zip.BeginUpdate();
    TMemoryStream Empty;
    for (const String& N : C.Names)
        if (N.back() == L'\\')
            Zip.AddFromStream(N, Empty, true, 0, 0, 0x10);
        else
            Zip.AddFromString(N, TextOf(N));
    Zip.EndUpdate();
    Zip.CloseArchive();
}

// Every entry the archiver lists (folders with a trailing '\'), and the data of every file.
std::map<String, String> Listing(TZipArchiver& Zip)
{
    Zip.Options().Recurse = true;
    std::vector<std::pair<String, bool>> Found;
    TZFArchiveItem F;
    for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
        Found.push_back({F.StoredPath + F.FileName, (F.ExternalFileAttributes & 0x10) != 0});
    std::map<String, String> Out;
    for (auto& [N, Folder] : Found)
        if (Folder)
            Out[N + L"\\"] = L"";
        else
            Zip.ExtractToString(N, Out[N]);
    return Out;
}

std::map<String, String> Expected(const TreeCase& C)
{
    std::map<String, String> Out;
    for (const String& N : C.Names)
        Out[N] = N.back() == L'\\' ? L"" : TextOf(N);
    return Out;
}

const TreeCase TreeCases[] = {
    {"folder first",
     {L"docs\\", L"docs\\a.txt", L"big.txt", L"docs\\inner\\", L"docs\\inner\\c.txt"},
     zmAuto},
    {"file first", {L"big.txt", L"docs\\", L"docs\\a.txt", L"empty\\", L"z.txt"}, zmAuto},
    // Every position in the Zip64 field: the correction moves the 64-bit values, folders' too.
    {"zip64 fields", {L"big.txt", L"docs\\", L"docs\\inner\\", L"docs\\inner\\c.txt"}, zmAlways},
};

// A folder written with Zip64 fields always on has 0 as compressed size in its local header but the
// marker in its central record, so the stub search never accepts it as the first entry's header.
const TreeCase Zip64FolderFirst = {
    "zip64 fields, folder first", {L"docs\\", L"big.txt", L"docs\\inner\\", L"docs\\inner\\c.txt"}, zmAlways};

void CheckMakeSfx(const TreeCase& C)
{
    SCOPED_TRACE(C.Label);
    Scratch D;
    WriteAll(D(L"stub.exe"), StubBytes(5000));
    MakeTree(D(L"t.zip"), C);
    TZipArchiver Zip(nullptr);
    Zip.FileName = D(L"t.zip");
    Zip.SFXStub = D(L"stub.exe");
    Zip.MakeSFX(D(L"t.exe"));

    // The stored offsets themselves must be right: other readers apply no correction of ours.
    std::string Sfx = ReadAll(D(L"t.exe"));
    ASSERT_EQ(Sfx.substr(0, 5000), StubBytes(5000));
    auto Raw = RawDirectory(Sfx);
    ASSERT_EQ(Raw.size(), C.Names.size());
    for (const RawEntry& E : Raw)
        EXPECT_EQ(LocalHeaderProblem(Sfx, E.Offset, E.Name), "") << E.Name << (E.Folder ? " (folder)" : "");

    TZipArchiver Back(nullptr);
    Back.FileName = D(L"t.exe");
    Back.OpenCorruptedArchives = false;
    Back.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(Listing(Back), Expected(C));
    EXPECT_NO_THROW(Back.TestFiles());
}

void CheckStubPrepended(const TreeCase& C)
{
    SCOPED_TRACE(C.Label);
    Scratch D;
    MakeTree(D(L"t.zip"), C);
    // Offsets that count from the start of the archive data, as copying a stub in front leaves them.
    std::string Plain = ReadAll(D(L"t.zip"));
    std::string Stubbed = StubBytes(3000) + Plain;
    WriteAll(D(L"t.exe"), Stubbed);

    auto Raw = RawDirectory(Plain);
    ASSERT_EQ(Raw.size(), C.Names.size());
    {
        TFileStream S(D(L"t.exe"), fmOpenRead | fmShareDenyNone);
        TZFDirManager DM(&S, false, nullptr);
        DM.LoadDir();
        EXPECT_EQ(DM.StubSize, 3000);
        ASSERT_EQ(DM.CDir.Count(), int32_t(Raw.size()));
        // Folders have local headers as well: their offsets move with the stub like those of files.
        for (int32_t I = 0; I < DM.CDir.Count(); ++I) {
            uint64_t At = uint64_t(TZFDirManager::LocalHeaderOffset(*DM.CDir.ItemPtr(I)));
            EXPECT_EQ(At, Raw[size_t(I)].Offset + 3000) << Raw[size_t(I)].Name;
            EXPECT_EQ(LocalHeaderProblem(Stubbed, At, Raw[size_t(I)].Name), "") << Raw[size_t(I)].Name;
        }
    }

    TZipArchiver Zip(nullptr);
    Zip.FileName = D(L"t.exe");
    Zip.OpenCorruptedArchives = false;
    Zip.OpenArchive();
    EXPECT_EQ(Listing(Zip), Expected(C));
    // Deleting big.txt makes the commit copy every entry after it from its local header.
    Zip.DeleteFiles(L"big.txt");
    Zip.CloseArchive();

    std::string After = ReadAll(D(L"t.exe"));
    EXPECT_EQ(After.substr(0, 3000), StubBytes(3000));
    auto Rewritten = RawDirectory(After);
    EXPECT_EQ(Rewritten.size(), C.Names.size() - 1);
    for (const RawEntry& E : Rewritten)
        EXPECT_EQ(LocalHeaderProblem(After, E.Offset, E.Name), "") << E.Name;
    auto Want = Expected(C);
    Want.erase(L"big.txt");
    Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(Listing(Zip), Want);
    EXPECT_NO_THROW(Zip.TestFiles());
    Zip.CloseArchive();
}

} // namespace

TEST(ZFMaintenance, MakeSfxPointsEveryEntryFoldersIncludedAtItsLocalHeader)
{
    for (const TreeCase& C : TreeCases)
        CheckMakeSfx(C);
}

TEST(ZFMaintenance, StubPrependedWithoutFixingOffsetsOpensAndUpdatesWithEveryEntryFound)
{
    for (const TreeCase& C : TreeCases)
        CheckStubPrepended(C);
}

// The local header of a folder written with Zip64 forced holds the marker where the central record may
// not: the stub search must accept either form.
TEST(ZFMaintenance, StubIsFoundWhenTheFirstEntryIsAZip64Folder)
{
    CheckMakeSfx(Zip64FolderFirst);
    CheckStubPrepended(Zip64FolderFirst);
}
