// The archive's file stream as its callers see it: whatever order reads, writes, size changes and copies
// come in (one after another or anywhere in the file, collected or not, through a small or a large read
// window), the bytes read are the file's and the file ends up holding what was written; a handle taken
// over is read from where it is asked, wherever its own pointer stands.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "zip/ZFArchiveStream.h"
#include "zip/tests/TestUtil.h"

namespace {

class TTempFiles {
public:
    TTempFiles()
    {
        FFolder = SystemTempFolder() + L"zfstream" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                  std::to_wstring(GetTickCount64()) + L"\\";
        CreateDirectoryW(FFolder.c_str(), nullptr);
    }
    ~TTempFiles() { RemoveTree(FFolder); }
    String Path(const wchar_t* Name) const { return FFolder + Name; }

private:
    String FFolder;
};

std::string FileBytes(const String& Path)
{
    std::string Out;
    HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (H == INVALID_HANDLE_VALUE)
        return Out;
    char Piece[65536];
    DWORD Got = 0;
    while (ReadFile(H, Piece, sizeof(Piece), &Got, nullptr) && Got > 0)
        Out.append(Piece, Got);
    CloseHandle(H);
    return Out;
}

std::string Noise(size_t Size, uint32_t& Seed)
{
    std::string Out(Size, '\0');
    for (char& C : Out) {
        Seed = Seed * 1103515245 + 12345;
        C = char(Seed >> 16);
    }
    return Out;
}

struct TMix {
    const char* Name;
    bool WriteBehind;
    int32_t Window; // 0: the default
    uint32_t Seed;
};

void PrintTo(const TMix& Mix, std::ostream* Out)
{
    *Out << Mix.Name;
}

class ZFArchiveStreamMix : public ::testing::TestWithParam<TMix> {};

// Reads, writes and size changes, each where the last one ended or anywhere else, small and large,
// checked against the same changes made to a string.
TEST_P(ZFArchiveStreamMix, ReadsWhatWasWrittenAndLeavesItInTheFile)
{
    const TMix& Mix = GetParam();
    TTempFiles Files;
    const String Path = Files.Path(L"mix.bin");
    std::string Model;
    uint32_t Seed = Mix.Seed;
    auto Next = [&](uint32_t Below) {
        Seed = Seed * 1664525 + 1013904223;
        return Below ? (Seed >> 8) % Below : 0;
    };
    {
        TZFArchiveStream Stream(Path, fmCreate);
        Stream.SetWriteBehind(Mix.WriteBehind);
        if (Mix.Window)
            Stream.SetReadWindow(Mix.Window);
        int64_t Last = 0;
        for (int Step = 0; Step < 400; ++Step) {
            const uint32_t Kind = Next(10);
            // Half of the accesses start where the last one ended, some at either end of the file.
            const int64_t Size = int64_t(Model.size());
            const uint32_t Where = Next(8);
            const int64_t At = Where < 4    ? std::min(Last, Size)
                               : Where == 4 ? 0
                               : Where == 5 ? Size
                                            : int64_t(Next(uint32_t(Size + 1)));
            const uint32_t Length = Next(8) == 0 ? 200000 + Next(1500000) : 1 + Next(3000);
            if (Kind < 5) {
                const std::string Data = Noise(Length, Seed);
                Stream.SetPosition(At);
                Stream.WriteBuffer(Data.data(), int32_t(Data.size()));
                if (Model.size() < size_t(At) + Data.size())
                    Model.resize(size_t(At) + Data.size());
                Model.replace(size_t(At), Data.size(), Data);
                Last = At + int64_t(Data.size());
            } else if (Kind < 9) {
                std::string Got(Length, '\0');
                Stream.SetPosition(At);
                const int32_t N = Stream.Read(Got.data(), int32_t(Length));
                const int32_t Expected = int32_t(std::min<int64_t>(Length, Size - At));
                ASSERT_EQ(N, Expected) << "step " << Step;
                ASSERT_EQ(Got.substr(0, size_t(N)), Model.substr(size_t(At), size_t(N))) << "step " << Step;
                Last = At + N;
            } else {
                const int64_t NewSize = Next(uint32_t(Size + 2000));
                Stream.SetSize(NewSize);
                Model.resize(size_t(NewSize), '\0');
                Last = std::min(Last, NewSize);
            }
            ASSERT_EQ(Stream.GetSize(), int64_t(Model.size())) << "step " << Step;
        }
        Stream.Flush();
    }
    EXPECT_TRUE(FileBytes(Path) == Model);
}

INSTANTIATE_TEST_SUITE_P(ZFArchiveStream, ZFArchiveStreamMix,
                         ::testing::Values(TMix{"Plain", false, 0, 1}, TMix{"Collected", true, 0, 2},
                                           TMix{"CollectedLargeWindow", true, 1 << 20, 3},
                                           TMix{"PlainSmallWindow", false, 4096, 4}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A handle made and written elsewhere stands at its end when it is handed over; the stream reads and
// writes where it is asked all the same.
TEST(ZFArchiveStream, TakenOverHandleIsReadAndWrittenWhereAskedWhereverItsPointerStands)
{
    TTempFiles Files;
    const String Path = Files.Path(L"taken.bin");
    uint32_t Seed = 7;
    const std::string Start = Noise(300000, Seed);
    HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    DWORD Done = 0;
    ASSERT_TRUE(WriteFile(H, Start.data(), DWORD(Start.size()), &Done, nullptr));
    std::string Model = Start;
    {
        TZFArchiveStream Stream(H);
        Stream.SetWriteBehind(true);
        std::string Got(1000, '\0');
        ASSERT_EQ(Stream.Read(Got.data(), 1000), 1000);
        EXPECT_EQ(Got, Start.substr(0, 1000));
        const std::string More = Noise(5000, Seed);
        Stream.SetPosition(int64_t(Start.size()));
        Stream.WriteBuffer(More.data(), int32_t(More.size()));
        Model += More;
        // The handle's pointer is moved behind the stream's back only before it is handed over; from then
        // on the stream's own calls are the only ones.
        Stream.SetPosition(100);
        ASSERT_EQ(Stream.Read(Got.data(), 1000), 1000);
        EXPECT_EQ(Got, Model.substr(100, 1000));
        Stream.Flush();
    }
    EXPECT_TRUE(FileBytes(Path) == Model);
}

// A handle opened for overlapped use has no pointer of its own to follow: every read and write, also one
// that goes on where the last ended, lands where it is asked, and nothing is taken for the file's end.
TEST(ZFArchiveStream, TakenOverOverlappedHandleReadsAndWritesOnWhereTheLastEnded)
{
    TTempFiles Files;
    const String Path = Files.Path(L"overlapped.bin");
    uint32_t Seed = 5;
    const std::string Start = Noise(200000, Seed);
    {
        TFileStream Out(Path, fmCreate);
        Out.WriteBuffer(Start.data(), int32_t(Start.size()));
    }
    HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    std::string Model = Start;
    for (const bool Collected : {false, true}) {
        SCOPED_TRACE(Collected ? "collected" : "plain");
        HANDLE Own = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), H, GetCurrentProcess(), &Own, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        TZFArchiveStream Stream(Own);
        Stream.SetWriteBehind(Collected);
        std::string Got(70000, '\0');
        // Three reads one after another: past the buffer, so each goes to the file.
        for (int64_t At = 0; At < 210000; At += 70000) {
            const int32_t N = Stream.Read(Got.data(), int32_t(Got.size()));
            ASSERT_EQ(N, int32_t(std::min<int64_t>(70000, int64_t(Model.size()) - At))) << At;
            EXPECT_TRUE(Got.substr(0, size_t(N)) == Model.substr(size_t(At), size_t(N))) << At;
        }
        const std::string More = Noise(3000, Seed), Again = Noise(2500, Seed);
        Stream.SetPosition(1000);
        Stream.WriteBuffer(More.data(), int32_t(More.size()));
        Stream.WriteBuffer(Again.data(), int32_t(Again.size()));
        Stream.Flush();
        Model.replace(1000, More.size(), More);
        Model.replace(1000 + More.size(), Again.size(), Again);
    }
    CloseHandle(H);
    EXPECT_TRUE(FileBytes(Path) == Model);
}

// Entries are copied through the read window, in ranges of every size, one after another and with gaps;
// a range that runs past the file's end is refused as a read error.
TEST(ZFArchiveStream, CopyToCopiesRangesThroughTheWindowAndRefusesOnePastTheEnd)
{
    TTempFiles Files;
    const String From = Files.Path(L"from.bin"), To = Files.Path(L"to.bin");
    uint32_t Seed = 11;
    const std::string Source = Noise(3500000, Seed);
    {
        TFileStream Out(From, fmCreate);
        Out.WriteBuffer(Source.data(), int32_t(Source.size()));
    }
    const struct {
        int64_t At, Count;
    } Ranges[] = {{0, 30}, {30, 1048576}, {1048606, 38}, {1048700, 2000000}, {3048700, 1}, {3100000, 400000}};
    std::string Model;
    {
        TZFArchiveStream In(From, fmOpenRead | fmShareDenyNone);
        TZFArchiveStream Out(To, fmCreate);
        Out.SetWriteBehind(true);
        In.SetReadWindow(1 << 20);
        for (const auto& R : Ranges) {
            In.SetPosition(R.At);
            In.CopyTo(Out, R.Count);
            EXPECT_EQ(In.GetPosition(), R.At + R.Count);
            Model += Source.substr(size_t(R.At), size_t(R.Count));
        }
        In.SetPosition(int64_t(Source.size()) - 10);
        EXPECT_THROW(In.CopyTo(Out, 20), EReadError);
        // The window let go, reads are served as before.
        In.SetReadWindow(0);
        std::string Got(5000, '\0');
        In.SetPosition(2000000);
        ASSERT_EQ(In.Read(Got.data(), 5000), 5000);
        EXPECT_EQ(Got, Source.substr(2000000, 5000));
        Out.SetSize(int64_t(Model.size()));
        Out.Flush();
    }
    EXPECT_TRUE(FileBytes(To) == Model);
}

} // namespace
