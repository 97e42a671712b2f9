#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"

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
        wchar_t Tmp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, Tmp);
        Dir = String(Tmp) + L"zfmaint" + std::to_wstring(GetCurrentProcessId()) + L"_" +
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

int NativeOf(const std::function<void()>& F)
{
    try {
        F();
    } catch (const EZFException& E) {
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
    // Without its directory but with every item whole: still an archive worth opening.
    std::string Good = ReadAll(D(L"good.zip"));
    {
        TFileStream S(D(L"good.zip"), fmOpenRead | fmShareDenyNone);
        TZFDirManager DM(&S, false, nullptr);
        DM.LoadDir();
        WriteAll(D(L"nodir.zip"), Good.substr(0, size_t(DM.CentralDirOffset)));
        // Cut inside the last item's data: what remains fails its test.
        WriteAll(D(L"cut.zip"), Good.substr(0, size_t(DM.CentralDirOffset) - 20));
    }
    struct Case {
        const wchar_t* Name;
        bool Valid;
    } Cases[] = {{L"good.zip", true},
                 {L"junk.zip", false},
                 {L"missing.zip", false},
                 {L"nodir.zip", true},
                 {L"cut.zip", false}};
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

TEST(ZFMaintenance, MakeSfxRefusesBeforeCreatingAnythingAndRemovesPartialOutput)
{
    Scratch D;
    WriteAll(D(L"stub.exe"), StubBytes());
    WriteAll(D(L"notexe.bin"), std::string(4096, 'x'));
    MakeArchive(D(L"a.zip"), {{L"one.txt", Big(2000)}});
    MakeArchive(D(L"s.exe"), {{L"one.txt", L"x"}}, RawByteString(), D(L"stub.exe"));
    struct Case {
        const wchar_t* Archive;
        String Stub;
        String Target;
        int Native;
    } Cases[] = {
        {L"a.zip", String(), D(L"o1.exe"), 17},         {L"a.zip", D(L"nostub.exe"), D(L"o2.exe"), 18},
        {L"a.zip", D(L"notexe.bin"), D(L"o3.exe"), 56}, {L"a.zip", D(L"stub.exe"), D(L"a.zip"), 36},
        {L"s.exe", D(L"stub.exe"), D(L"o4.exe"), 50},
    };
    std::string Before = ReadAll(D(L"a.zip"));
    for (auto& C : Cases) {
        TZipArchiver Zip(nullptr);
        Zip.FileName = D(C.Archive);
        Zip.SFXStub = C.Stub;
        EXPECT_EQ(NativeOf([&] { Zip.MakeSFX(C.Target); }), C.Native) << C.Target;
        if (C.Target != D(L"a.zip"))
            EXPECT_FALSE(Exists(C.Target)) << C.Target;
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

    // Refused while open, and never onto the archive itself.
    EXPECT_EQ(NativeOf([&] { A.RepairArchive(D(L"x.zip")); }), 37);
    TZipArchiver C(nullptr);
    C.FileName = D(L"cut.zip");
    EXPECT_EQ(NativeOf([&] { C.RepairArchive(D(L"cut.zip")); }), 36);
    EXPECT_EQ(ReadAll(D(L"cut.zip")), Cut);
}
