/*
 * Checks unit version records, the registry that groups them by module, and the process-wide
 * instance of that registry. A record holds raw keyword lines, which TUnitVersion turns into file
 * name, revision, date and folder; the registry then finds units by these names. The later tests
 * share one registry for the process, published by address in a named memory block so that other
 * modules can find it. Those tests end and resume it, so their fixture returns it to a usable
 * state before and after each one.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/Forms.h"
#include "util/SharedMemory.h"
#include "util/UnitVersioning.h"
#include "util/UtilStartup.h"

namespace {

// The stray blanks around the URL and the folder are there to be trimmed.
const TUnitVersionInfo UrlRecord = {L"  $URL: https://example.org/repo/trunk/source/common/Mutexes.cpp $ ",
                                    L"$Revision: 3594 $",
                                    L"$Date: 2011-09-03 00:07:50 +0200 (Sat, 03 Sep 2011) $",
                                    L" source\\common ",
                                    L"",
                                    nullptr};
const TUnitVersionInfo RcsRecord = {L"$RCSfile: Shared.cpp,v 1.12 2004/05/01 $",
                                    L"1.12",
                                    L"05/01/2004 12:30:45",
                                    L"source/windows",
                                    L"beta",
                                    reinterpret_cast<void*>(0x42)};
// All pointers are null; the readers must treat them like empty text.
const TUnitVersionInfo NullRecord = {};

void* Exe()
{
    return GetModuleHandleW(nullptr);
}

void* Kernel32()
{
    return GetModuleHandleW(L"kernel32.dll");
}

} // namespace

TEST(UnitVersion, ReadsTheKeywordLines)
{
    TUnitVersion url(&UrlRecord);
    EXPECT_EQ(url.RCSfile(), L"Mutexes.cpp");
    EXPECT_EQ(url.Revision(), L"3594");
    EXPECT_EQ(url.Date(), L"2011-09-03 00:07:50 +0200 (Sat, 03 Sep 2011)");
    EXPECT_EQ(url.LogPath(), L"source\\common");
    EXPECT_EQ(url.Extra(), L"");
    // The parts are joined by tabs. An empty extra text adds neither a part nor a tab, whereas
    // "beta" in the next record follows a fifth part's tab.
    EXPECT_EQ(url.Summary(),
              L"source\\common\tMutexes.cpp\t3594\t2011-09-03 00:07:50 +0200 (Sat, 03 Sep 2011)");

    TUnitVersion rcs(&RcsRecord);
    EXPECT_EQ(rcs.RCSfile(), L"Shared.cpp");
    EXPECT_EQ(rcs.Revision(), L"1.12");
    EXPECT_EQ(rcs.Date(), L"05/01/2004 12:30:45");
    EXPECT_EQ(rcs.Data(), reinterpret_cast<void*>(0x42));
    EXPECT_EQ(rcs.Summary(), L"source/windows\tShared.cpp\t1.12\t05/01/2004 12:30:45\tbeta");

    TUnitVersion empty(&NullRecord);
    EXPECT_EQ(empty.RCSfile(), L"");
    EXPECT_EQ(empty.Revision(), L"");
    // Four empty parts with three tabs between them.
    EXPECT_EQ(empty.Summary(), L"\t\t\t");
    EXPECT_EQ(empty.DateTime(), 0);
}

TEST(UnitVersion, DateTimeOfTheDateForms)
{
    // The separators and the place of the year decide the order: a leading year means year, month,
    // day; slashes or dashes with the year last put the month first; dots put the day first.
    // Missing seconds or a missing time count as 0. The +0200 is not applied: 00:07:50 stays as
    // written.
    const struct {
        const wchar_t* Date;
        int Year, Month, Day, Hour, Minute, Second;
    } cases[] = {
        {L"$Date: 2011-09-03 00:07:50 +0200 (Sat, 03 Sep 2011) $", 2011, 9, 3, 0, 7, 50},
        {L"$Date: 2006/01/02 03:04:05 $", 2006, 1, 2, 3, 4, 5},
        {L"12/25/2026 23:59:58", 2026, 12, 25, 23, 59, 58},
        {L"12-25-2026 08:05", 2026, 12, 25, 8, 5, 0},
        {L"25.12.2026 10:20:30", 2026, 12, 25, 10, 20, 30},
        {L"2026/12/25 10/20/30", 2026, 12, 25, 10, 20, 30},
        {L"2026-12-25", 2026, 12, 25, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TUnitVersionInfo info{L"", L"", c.Date, L"", L"", nullptr};
        TDateTime expected = EncodeDate(c.Year, c.Month, c.Day) + EncodeTime(c.Hour, c.Minute, c.Second, 0);
        EXPECT_DOUBLE_EQ(TUnitVersion(&info).DateTime(), expected) << WideToUtf8(c.Date);
    }
    // Text without a date gives 0, while a date that has begun but is impossible, such as 30
    // February or month "xx", raises.
    TUnitVersionInfo noDate{L"", L"", L"yesterday", L"", L"", nullptr};
    EXPECT_EQ(TUnitVersion(&noDate).DateTime(), 0);
    for (const wchar_t* invalid :
         {L"2026-13-01 00:00:00", L"2026-02-30", L"2026-01-01 25:00:00", L"2026-xx-01"}) {
        TUnitVersionInfo info{L"", L"", invalid, L"", L"", nullptr};
        EXPECT_THROW(TUnitVersion(&info).DateTime(), EConvertError) << WideToUtf8(invalid);
    }
}

TEST(UnitVersioningRegistry, KeepsOneItemPerRecordAndGroupsByModule)
{
    TUnitVersioning registry;
    registry.AddUnitVersion(Exe(), &UrlRecord);
    // The same record for the same module is ignored, but RcsRecord counts under both modules.
    // That makes 2 items for the program and 1 for kernel32, 3 in all.
    registry.AddUnitVersion(Exe(), &UrlRecord);
    registry.AddUnitVersion(Kernel32(), &RcsRecord);
    registry.AddUnitVersion(Exe(), &RcsRecord);
    ASSERT_EQ(registry.ModuleCount(), 2);
    EXPECT_EQ(registry.Modules(0)->Instance(), Exe());
    EXPECT_EQ(registry.Modules(0)->Count(), 2);
    EXPECT_EQ(registry.Modules(1)->Count(), 1);
    EXPECT_EQ(registry.Count(), 3);

    // Indexes run through the modules in the order they registered: the program's records are 0
    // and 1, kernel32's is 2. Names and folders ignore case, and the first match wins.
    EXPECT_EQ(registry.IndexOf(L"MUTEXES.CPP"), 0);
    EXPECT_EQ(registry.IndexOf(L"shared.cpp", L"*"), 1);
    EXPECT_EQ(registry.IndexOf(L"Shared.cpp", L"SOURCE/Windows"), 1);
    EXPECT_EQ(registry.IndexOf(L"Mutexes.cpp", L"source\\common"), 0); // the record's folder is trimmed
    // The folder must match as a whole; the beginning of "source\common" is not enough.
    EXPECT_EQ(registry.IndexOf(L"Mutexes.cpp", L"source"), -1);
    EXPECT_EQ(registry.IndexOf(L"Other.cpp"), -1);
    EXPECT_EQ(registry.FindUnit(L"shared.cpp")->Info(), &RcsRecord);
    EXPECT_EQ(registry.FindUnit(L"none.cpp"), nullptr);
    EXPECT_EQ(registry.Modules(1)->FindUnit(L"Shared.cpp")->Info(), &RcsRecord);

    registry.RemoveModuleVersions(Exe());
    EXPECT_EQ(registry.ModuleCount(), 1);
    // With the program's two records gone, the one of kernel32 moves from index 2 to 0.
    EXPECT_EQ(registry.IndexOf(L"Shared.cpp"), 0);
}

TEST(UnitVersioningRegistry, DropsModulesUnloadedSinceTheyRegistered)
{
    // If something else already holds the library, FreeLibrary below would not unload it and there
    // would be nothing to drop.
    if (GetModuleHandleW(L"msacm32.dll"))
        GTEST_SKIP() << "msacm32 is loaded for good";
    HMODULE library = LoadLibraryW(L"msacm32.dll");
    ASSERT_NE(library, nullptr);
    TUnitVersioning registry;
    registry.AddUnitVersion(Exe(), &UrlRecord);
    registry.AddUnitVersion(library, &RcsRecord);
    FreeLibrary(library);
    if (GetModuleHandleW(L"msacm32.dll"))
        GTEST_SKIP() << "msacm32 stayed loaded";
    // Until counted the unloaded module is still seen.
    EXPECT_EQ(registry.IndexOf(L"Shared.cpp"), 1);
    // Counting removes the records of modules that are no longer loaded, so only the program's
    // record is left and the lookup below finds nothing.
    EXPECT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry.ModuleCount(), 1);
    EXPECT_EQ(registry.FindUnit(L"Shared.cpp"), nullptr);
}

namespace {

// One entry per provider call: 'L' for load or 'R' for release, with the module. It outlives a
// test, so the test clears it first.
std::vector<std::pair<char, void*>> providerCalls;

class TRecordingProvider : public TCustomUnitVersioningProvider {
public:
    void LoadModuleUnitVersioningInfo(void* Instance) override { providerCalls.emplace_back('L', Instance); }
    void ReleaseModuleUnitVersioningInfo(void* Instance) override
    {
        providerCalls.emplace_back('R', Instance);
    }
};

// Adds nothing but a type of its own, which is enough to be registered beside its base.
class TOtherProvider : public TRecordingProvider {};

} // namespace

TEST(UnitVersioningRegistry, ProvidersOfEachClassAreRegisteredOnceAndCalledInOrder)
{
    providerCalls.clear();
    TUnitVersioning registry;
    registry.RegisterProvider<TRecordingProvider>();
    registry.RegisterProvider<TRecordingProvider>();
    registry.RegisterProvider<TOtherProvider>();
    registry.LoadModuleUnitVersioningInfo(Exe());
    registry.RemoveModuleVersions(Kernel32());
    // Two entries of each kind, not three, show that the repeated registration was ignored.
    // Kernel32 has no records here, yet its removal still reaches the providers.
    const std::vector<std::pair<char, void*>> expected = {
        {'L', Exe()}, {'L', Exe()}, {'R', Kernel32()}, {'R', Kernel32()}};
    EXPECT_EQ(providerCalls, expected);
}

// The process-wide registry: these tests start the library and end it again, as the program does.
class ProcessRegistry : public ::testing::Test {
protected:
    // An ended registry stays ended until it is resumed, and an earlier test may have left it so.
    void SetUp() override { ResumeUnitVersioning(); }
    void TearDown() override
    {
        // Takes out the records the tests put under kernel32, so that the next test does not find
        // them.
        UnregisterUnitVersionInfo(Kernel32());
        ResumeUnitVersioning();
    }
};

TEST_F(ProcessRegistry, IsFoundThroughTheNamedBlockOfTheProcess)
{
    RegisterUnitVersionInfo(Kernel32(), &UrlRecord);
    TUnitVersioning* registry = AcquireUnitVersioning();
    ASSERT_NE(registry, nullptr);
    EXPECT_NE(registry->FindUnit(L"Mutexes.cpp"), nullptr);

    String pid = std::to_wstring(GetCurrentProcessId());
    EXPECT_EQ(UnitVersioningMutexName(), L"MutexNPA_UnitVersioning_" + pid);
    EXPECT_EQ(UnitVersioningSharedBlockName(), L"ShmNPA_UnitVersioning_" + pid);
    // Another module of the process finds the registry's address in the block, under the mutex.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, UnitVersioningMutexName().c_str());
    ASSERT_NE(mutex, nullptr);
    HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, UnitVersioningSharedBlockName().c_str());
    ASSERT_NE(block, nullptr);
    void* view = MapViewOfFile(block, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    // The block holds a bare pointer, which means something only inside this process; the process
    // id in the names keeps other processes away.
    EXPECT_EQ(*static_cast<TUnitVersioning**>(view), registry);
    UnmapViewOfFile(view);
    // Open handles would keep the named objects alive after the registry ends, and the next test
    // expects the names to be gone.
    CloseHandle(block);
    CloseHandle(mutex);
}

TEST_F(ProcessRegistry, StartAndEndOfTheLibrary)
{
    InitUtilityLibrary();
    TUnitVersioning* registry = AcquireUnitVersioning();
    ASSERT_NE(registry, nullptr);
    // Searches for the program's module, since its place depends on who registered before.
    int exeModule = -1;
    for (int i = 0; i < registry->ModuleCount(); ++i)
        if (registry->Modules(i)->Instance() == Exe())
            exeModule = i;
    ASSERT_GE(exeModule, 0);
    EXPECT_EQ(registry->Modules(exeModule)->Count(), UtilityUnitVersionCount());
    EXPECT_NE(registry->FindUnit(L"UnitVersioning.cpp", L"util"), nullptr);
    // The extra drag cursors are there for any control that asks the screen for them.
    for (int cursor : {crExtraDrag1, crExtraDrag2, crExtraDrag3, crExtraDrag4})
        EXPECT_NE(Screen->Cursors(cursor), nullptr) << cursor;

    FinishUtilityLibrary();
    EXPECT_EQ(AcquireUnitVersioning(), nullptr);
    // The block and the mutex went with the registry.
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, UnitVersioningSharedBlockName().c_str()), nullptr);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, UnitVersioningMutexName().c_str()), nullptr);
    // Late unregistrations after the end do nothing and raise nothing.
    EXPECT_NO_THROW(UnregisterUnitVersionInfo(Exe()));
    // Registering after the end must not bring the registry back, as the null pointer below shows.
    EXPECT_NO_THROW(RegisterUnitVersionInfo(Exe(), &UrlRecord));
    EXPECT_EQ(AcquireUnitVersioning(), nullptr);
    // The fixture resumes only the registry; shared memory is started again here for the tests
    // that follow.
    InitSharedMemory();
}

TEST_F(ProcessRegistry, RegistryMadeByAnotherModuleIsUsedButNotFreed)
{
    // Stands for another module of the process that made the registry first and published it.
    TUnitVersioning theirs;
    ReleaseUnitVersioning(); // start from no registry of our own
    ResumeUnitVersioning();
    // The block must exist, with the address in it, before the first registration, because that is
    // when the registry looks for one made elsewhere. Name and size have to match what it expects:
    // one pointer.
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(void*),
                                      UnitVersioningSharedBlockName().c_str());
    ASSERT_NE(block, nullptr);
    void* view = MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    *static_cast<TUnitVersioning**>(view) = &theirs;

    RegisterUnitVersionInfo(Kernel32(), &RcsRecord);
    EXPECT_EQ(AcquireUnitVersioning(), &theirs);
    EXPECT_EQ(theirs.IndexOf(L"Shared.cpp"), 0);

    // The tear-down withdraws the address and leaves the other module's registry alone.
    ReleaseUnitVersioning();
    // The view opened by this test keeps the block alive, so the cleared address can still be
    // read. It has to be cleared, as the registry it pointed to is a local of this test.
    EXPECT_EQ(*static_cast<TUnitVersioning**>(view), nullptr);
    EXPECT_EQ(theirs.Count(), 1);
    UnmapViewOfFile(view);
    CloseHandle(block);
}
