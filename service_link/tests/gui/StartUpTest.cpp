// Start-up: mutex names, the single-instance rule with real processes of the program, the refusal without
// "-srvstart", and the splash's pixels (in its bitmap and on the screen; the capture is saved as
// splash_screen.bmp in the working folder, the build folder under CTest).

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "service_link/StartUp.h"
#include "service_link/tests/FakeWindows.h"
#include "service_link/uLang.h"
#include "util/SystemBinding.h"

namespace {

TEST(StartUp, MutexNameCarriesTheServiceNumberInDecimal)
{
    const String base = L"{0300C696-93C5-411E-BE46-0F890988507D}";
    struct {
        const wchar_t* Arg;
        String Name;
    } cases[] = {{L"3", base + L"_3"},   {L"03", base + L"_3"},   {L"abc", base + L"_0"},        {L"", base},
                 {L"-2", base + L"_-2"}, {L"0x10", base + L"_0"}, {L"99999999999", base + L"_0"}};
    for (auto& c : cases)
        EXPECT_EQ(InstanceMutexName(c.Arg), c.Name) << c.Arg;
}

TEST(StartUp, SecondLookAtTheSameMutexFindsItRunning)
{
    String name = L"ZvTestInstance_" + IntToStr(GetCurrentProcessId());
    EXPECT_FALSE(IsAlreadyRunning(name));
    EXPECT_TRUE(IsAlreadyRunning(name));
    EXPECT_FALSE(IsAlreadyRunning(name + L"_other"));
    ReleaseInstanceMutex();
}

// Another start creates the mutex between our failed open and our create.
HANDLE RacingCreate = nullptr;
HANDLE WINAPI CreateAfterRival(LPSECURITY_ATTRIBUTES Sa, BOOL Owner, LPCWSTR Name)
{
    RacingCreate = ::CreateMutexW(nullptr, FALSE, Name);
    return ::CreateMutexW(Sa, Owner, Name);
}

TEST(StartUp, MutexThatAppearsDuringTheCreateCountsAsRunning)
{
    void* saved = bound::CreateMutexWCell();
    bound::CreateMutexWCell() = reinterpret_cast<void*>(&CreateAfterRival);
    bool running = IsAlreadyRunning(L"ZvTestRace_" + IntToStr(GetCurrentProcessId()));
    bound::CreateMutexWCell() = saved;
    EXPECT_TRUE(running);
    ReleaseInstanceMutex();
    CloseHandle(RacingCreate);
}

// --- real processes -------------------------------------------------------------------------------

struct TProcess {
    PROCESS_INFORMATION Info{};
    bool Start(const String& CommandLine)
    {
        STARTUPINFOW si{sizeof(si)};
        String cmd = CommandLine;
        return CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &Info);
    }
    bool EndsWithin(DWORD Ms) const { return WaitForSingleObject(Info.hProcess, Ms) == WAIT_OBJECT_0; }
    void End()
    {
        if (Info.hProcess) {
            if (!EndsWithin(0)) {
                TerminateProcess(Info.hProcess, 1);
                WaitForSingleObject(Info.hProcess, 5000);
            }
            CloseHandle(Info.hProcess);
            CloseHandle(Info.hThread);
            Info = {};
        }
    }
    ~TProcess() { End(); }
};

// A visible top-level window of the process, once it shows one (waits at most 60 s: a loaded machine can
// take that long to start a program).
HWND WaitForWindowOf(const TProcess& P, const wchar_t* ClassName = nullptr)
{
    struct TFind {
        DWORD Pid;
        const wchar_t* Class;
        HWND Found = nullptr;
    } find{P.Info.dwProcessId, ClassName};
    for (int i = 0; i < 600 && !find.Found; ++i) {
        EnumWindows(
            [](HWND W, LPARAM L) CALLBACK -> BOOL {
                auto* f = reinterpret_cast<TFind*>(L);
                DWORD pid = 0;
                GetWindowThreadProcessId(W, &pid);
                wchar_t cls[64] = {};
                GetClassNameW(W, cls, 64);
                if (pid == f->Pid && IsWindowVisible(W) && (!f->Class || String(cls) == f->Class)) {
                    f->Found = W;
                    return FALSE;
                }
                return TRUE;
            },
            LPARAM(&find));
        if (!find.Found && P.EndsWithin(100))
            break;
    }
    return find.Found;
}

class Instances : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetFileAttributesW(Program) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "app\\zorvane.exe is not built beside the tests";
        // Wine now and then ends a program at once, before it runs a line of its own: a stand-in shell that
        // ended without making its window is started again.
        for (int start = 0; start < 3 && !ShellWindowExists(); ++start) {
            Shell.End();
            ASSERT_TRUE(Shell.Start(L"tools\\shellstub.exe"));
            for (int i = 0; i < 1200 && !ShellWindowExists() && !Shell.EndsWithin(50); ++i) {
            }
        }
        ASSERT_TRUE(ShellWindowExists()) << "the stand-in shell never made its window";
    }
    static constexpr const wchar_t* Program = L"app\\zorvane.exe";
    TProcess Shell;
};

TEST_F(Instances, SameNumberEndsAnotherNumberRuns)
{
    TProcess first, same, sameWritten, other;
    ASSERT_TRUE(first.Start(String(Program) + L" -srvstart 7301"));
    ASSERT_NE(WaitForWindowOf(first), nullptr);

    ASSERT_TRUE(same.Start(String(Program) + L" -srvstart 7301"));
    EXPECT_TRUE(same.EndsWithin(60000));
    ASSERT_TRUE(sameWritten.Start(String(Program) + L" whatever 07301")); // the number decides, not the flag
    EXPECT_TRUE(sameWritten.EndsWithin(60000));

    ASSERT_TRUE(other.Start(String(Program) + L" -srvstart 7302"));
    EXPECT_NE(WaitForWindowOf(other), nullptr);
    EXPECT_FALSE(other.EndsWithin(0));
    EXPECT_FALSE(first.EndsWithin(0));
}

TEST_F(Instances, StartWithoutTheServiceFlagIsRefusedWithAMessage)
{
    for (const wchar_t* args : {L"", L" -SRVSTART 7303"}) {
        TProcess p;
        ASSERT_TRUE(p.Start(String(Program) + args));
        HWND box = WaitForWindowOf(p, L"#32770");
        ASSERT_NE(box, nullptr) << args;
        String text;
        EnumChildWindows(
            box,
            [](HWND W, LPARAM L) CALLBACK -> BOOL {
                wchar_t buf[512] = {};
                GetWindowTextW(W, buf, 512);
                *reinterpret_cast<String*>(L) += buf;
                return TRUE;
            },
            LPARAM(&text));
        EXPECT_NE(text.find(L"To start the interface need to restart the service ZorvaneFirewallSvc"),
                  String::npos)
            << text;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(p.EndsWithin(60000));
    }
}

// --- splash -------------------------------------------------------------------------------------

constexpr uint32_t Opaque = 0xFF0A141E;     // red 10, green 20, blue 30
constexpr uint32_t HalfOrange = 0x80C86432; // alpha 128, red 200, green 100, blue 50

// A picture of the splash's size: transparent, a half-transparent corner, an opaque band under the
// first text; the band under the third text stays transparent.
void TestPicture(TPngImage& Png, const String&)
{
    Png.SetSize(527, 434);
    for (int y = 0; y < 434; ++y)
        for (int x = 0; x < 527; ++x) {
            uint32_t p = 0;
            if (x < 30 && y < 30)
                p = HalfOrange;
            else if (y >= 200 && y < 290)
                p = Opaque;
            Png.ScanLine(y)[x] = p;
        }
}

class Splash : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedLoader = TFrmStart::PngLoader;
        SavedFound = TFrmStart::PngFound;
        TFrmStart::PngLoader = TestPicture;
        TFrmStart::PngFound = [](const String&) { return true; };
    }
    void TearDown() override
    {
        TFrmStart::PngLoader = SavedLoader;
        TFrmStart::PngFound = SavedFound;
    }
    static void Pump(int Rounds)
    {
        for (int i = 0; i < Rounds; ++i) {
            Application->ProcessMessages();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    static uint32_t At(TBitmap& B, int X, int Y) { return static_cast<uint32_t*>(B.ScanLine(Y))[X]; }
    TFrmStart::TPngLoader SavedLoader;
    std::function<bool(const String&)> SavedFound;
};

TEST_F(Splash, PictureIsPremultipliedOnceAndTextsShowTheirColours)
{
    auto form = std::make_unique<TFrmStart>(nullptr);
    form->AfterConstruction();
    Pump(20);
    form->FormActivate(nullptr);
    ASSERT_TRUE(form->Showing());
    EXPECT_NE(GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    EXPECT_EQ(form->ClientWidth(), 527);
    EXPECT_EQ(form->ClientHeight(), 434);
    TBitmap& shown = *form->FWorkBMP;

    // Half-transparent colours are multiplied by their alpha once: 200*128/255 = 100, not 50.
    EXPECT_EQ(At(shown, 5, 5), 0x80643219u);
    // The opaque band keeps its colour where no text is, and shows the white of the first text under it.
    EXPECT_EQ(At(shown, 500, 210), Opaque);
    int white = 0, transparentUnderText = 0, notTransparent = 0;
    for (int y = 222; y < 279; ++y)
        for (int x = 40; x < 325; ++x)
            white += At(shown, x, y) == 0xFFFFFFFFu;
    for (int y = 388; y < 406; ++y)
        for (int x = 40; x < 497; ++x) {
            transparentUnderText += At(shown, x, y) == 0;
            notTransparent += At(shown, x, y) != 0;
        }
    EXPECT_GT(white, 20);
    EXPECT_EQ(notTransparent, 0); // the third text falls on transparent picture and stays invisible
    EXPECT_GT(transparentUnderText, 0);

    // On the screen: the opaque band and the white text are where the window is.
    RECT wr;
    GetWindowRect(form->Handle(), &wr);
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    TBitmap shot(w, h, pf24bit);
    HDC screen = GetDC(nullptr);
    BitBlt(shot.Canvas()->Handle(), 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    shot.SaveToFile(L"splash_screen.bmp");
    EXPECT_EQ(GetPixel(shot.Canvas()->Handle(), wr.left + 500, wr.top + 210) & 0xFFFFFF, RGB(10, 20, 30));
    int screenWhite = 0;
    for (int y = 222; y < 279; ++y)
        for (int x = 40; x < 325; ++x)
            screenWhite +=
                (GetPixel(shot.Canvas()->Handle(), wr.left + x, wr.top + y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(screenWhite, 20);
    // The test display runs a compositor, so a transparent part of the splash shows what lies beneath it.
    HDC shotDc = shot.Canvas()->Handle();
    EXPECT_EQ(GetPixel(shotDc, wr.left + 400, wr.top + 100), GetPixel(shotDc, wr.left - 3, wr.top + 100));
}

// Each activation draws the texts on the clean picture again, in the bitmap the window already shows: the
// same pixels, premultiplied once, and no window-sized bitmap made anew.
TEST_F(Splash, ActivatingAgainRedrawsTheSamePictureInTheBitmapItShows)
{
    auto form = std::make_unique<TFrmStart>(nullptr);
    form->AfterConstruction();
    Pump(20);
    auto pixels = [](TBitmap& B) {
        std::vector<uint32_t> all;
        for (int y = 0; y < B.Height(); ++y) {
            const auto* row = static_cast<const uint32_t*>(B.ScanLine(y));
            all.insert(all.end(), row, row + B.Width());
        }
        return all;
    };
    form->FormActivate(nullptr);
    TBitmap& shown = *form->FWorkBMP;
    const HBITMAP handle = shown.Handle();
    const std::vector<uint32_t> first = pixels(shown);
    form->FormActivate(nullptr);
    ASSERT_EQ(form->FWorkBMP.get(), &shown);
    EXPECT_EQ(shown.Handle(), handle);
    EXPECT_EQ(pixels(shown), first);
    EXPECT_EQ(At(shown, 5, 5), 0x80643219u);
}

// The decoded picture itself is the clean copy every activation starts from, its alpha included: no
// window-sized copy of it is made.
TEST_F(Splash, TheDecodedPictureIsTheCleanCopyAndItsAlphaTheMaskOfWhatShows)
{
    const TPngImage* decoded = nullptr;
    TFrmStart::PngLoader = [&decoded](TPngImage& Png, const String& Name) {
        TestPicture(Png, Name);
        if (Name == L"startwnd_transp")
            decoded = &Png;
    };
    auto form = std::make_unique<TFrmStart>(nullptr);
    form->AfterConstruction();
    Pump(20);
    EXPECT_EQ(form->FWorkBMP2.get(), decoded);
    static_cast<uint32_t*>(form->FWorkBMP2->ScanLine(5))[5] = 0xFFC86432;
    static_cast<uint32_t*>(form->FWorkBMP2->ScanLine(6))[5] = 0x00C86432;
    form->FormActivate(nullptr);
    EXPECT_EQ(At(*form->FWorkBMP, 5, 5), 0xFFC86432u);
    EXPECT_EQ(At(*form->FWorkBMP, 5, 6), 0u);
    EXPECT_EQ(At(*form->FWorkBMP, 6, 5), 0x80643219u);
}

TEST_F(Splash, ClosingStartsTheMainWindowsTimersAndAppliesTheLanguage)
{
    struct TSettings : TFrmSettingsLink {
        int Calls = 0;
        void CBLangChange(TObject* Sender) override { Calls += Sender == nullptr; }
    } settings;
    fake::TMain main;
    auto form = std::make_unique<TFrmStart>(nullptr);
    form->MainFrm = &main;
    form->FrmSettings = &settings;
    form->AfterConstruction();
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 5000u);
    EXPECT_FALSE(main.Timer1().Enabled());

    form->Timer1Timer(nullptr);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(main.FrontRequests, 1);
    EXPECT_EQ(main.HandleRequests, 1);
    EXPECT_EQ(settings.Calls, 1);
    EXPECT_TRUE(main.Timer1().Enabled());
    EXPECT_TRUE(main.Pravilo().Enabled());
    EXPECT_TRUE(main.TimerUpdate().Enabled());
    EXPECT_FALSE(main.TimerLogs().Enabled()); // started by the main window itself
}

// The layered window shows only what is pushed to it: the background under it is decoded only when it is
// painted after all, and none of the window-sized pictures outlives the splash.
TEST_F(Splash, TheBackgroundIsDecodedOnlyWhenPaintedAndClosingLetsGoOfEveryPicture)
{
    std::vector<String> decoded;
    TFrmStart::PngLoader = [&decoded](TPngImage& Png, const String& Name) {
        TestPicture(Png, Name);
        decoded.push_back(Name);
    };
    auto form = std::make_unique<TFrmStart>(nullptr);
    form->AfterConstruction();
    Pump(20);
    ASSERT_TRUE(form->FWorkBMP);
    EXPECT_EQ(decoded, std::vector<String>{L"startwnd_transp"});
    EXPECT_EQ(form->ImgFon->Picture()->Graphic(), nullptr);
    TBitmap canvas(527, 434, pf32bit);
    form->PaintTo(canvas.Canvas()->Handle(), 0, 0);
    EXPECT_EQ(decoded, (std::vector<String>{L"startwnd_transp", L"startwnd"}));
    ASSERT_NE(form->ImgFon->Picture()->Graphic(), nullptr);
    EXPECT_EQ(form->ImgFon->Picture()->Width(), 527);

    form->Timer1Timer(nullptr);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->FWorkBMP || form->FWorkBMP2);
    EXPECT_EQ(form->ImgFon->Picture()->Graphic(), nullptr);
    form->PaintTo(canvas.Canvas()->Handle(), 0, 0);
    EXPECT_EQ(form->ImgFon->Picture()->Graphic(), nullptr); // nor is it decoded again by a later painting
    EXPECT_EQ(decoded.size(), 2u);
    // Nor is the system left holding a copy of the last picture pushed: the window keeps one clear pixel.
    RECT r;
    GetWindowRect(form->Handle(), &r);
    EXPECT_EQ(r.right - r.left, 1);
    EXPECT_EQ(r.bottom - r.top, 1);
    form->FormActivate(nullptr); // a late activation finds nothing to draw and does not fail
}

TEST_F(Splash, MissingPictureIsAnError)
{
    // The test program carries no splash resources: the background is missed at once, not at a painting.
    TFrmStart::PngFound = SavedFound;
    auto form = std::make_unique<TFrmStart>(nullptr);
    EXPECT_THROW(form->AfterConstruction(), EResNotFound);
    TFrmStart::PngLoader = SavedLoader;
    TFrmStart::PngFound = [](const String&) { return true; };
    form = std::make_unique<TFrmStart>(nullptr);
    EXPECT_THROW(form->AfterConstruction(), EResNotFound);
}

} // namespace
