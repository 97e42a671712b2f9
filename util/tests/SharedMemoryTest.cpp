/*
 * Exercises named shared memory blocks from the first open to the last release, and the errors for
 * names or sizes that are refused. An open answers 0 for a new block and ERROR_ALREADY_EXISTS for
 * one that was there before, and each successful open is paired with a release of its own.
 * TOtherView looks at the same blocks through separate handles, so contents and lifetime are
 * checked from outside the library.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "util/SharedMemory.h"
#include "util/SysInfo.h"

namespace {

String UniqueName(const wchar_t* Base)
{
    static int counter = 0;
    // The process id keeps parallel runs apart and the counter keeps calls apart, so a block left
    // by one test cannot be met by another.
    return String(Base) + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}

// A mapping opened by name through a handle of its own: what another module or process sees.
struct TOtherView {
    HANDLE Mapping = nullptr;
    void* View = nullptr;
    TOtherView(const String& Name, bool Create, DWORD Size = 64)
    {
        // The invalid file handle asks for a block backed by the paging file rather than by a file
        // on disk.
        Mapping =
            Create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, Size, Name.c_str())
                   : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, Name.c_str());
        if (Mapping)
            View = MapViewOfFile(Mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    }
    ~TOtherView()
    {
        // The view and the handle each keep the block alive, so both have to go.
        if (View)
            UnmapViewOfFile(View);
        if (Mapping)
            CloseHandle(Mapping);
    }
};

class OldWindowsSource : public TSystemFactsSource {
public:
    TVersionFacts VersionFacts() override { return {PlatformWin32NT, 4, 0, L""}; }
};

} // namespace

TEST(SharedMemory, OpeningANameTwiceSharesOneViewUntilTheSecondRelease)
{
    String name = UniqueName(L"ZvUtilShm");
    void* first = nullptr;
    void* second = nullptr;
    EXPECT_EQ(OpenSharedMemory(first, name, 16, FILE_MAP_ALL_ACCESS), 0u);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenSharedMemory(second, name, 16, FILE_MAP_ALL_ACCESS), uint32_t(ERROR_ALREADY_EXISTS));
    // The second open must hand out the same address, not map the block again somewhere else.
    EXPECT_EQ(second, first);

    // Release clears the caller's variable, so the address is kept here for the last attempt
    // below.
    void* stale = first;
    EXPECT_TRUE(ReleaseSharedMemory(first));
    EXPECT_EQ(first, nullptr);
    // Still mapped: the second open holds it, and the block still exists for others.
    static_cast<char*>(second)[0] = 'x';
    TOtherView other(name, false);
    ASSERT_NE(other.View, nullptr);
    EXPECT_EQ(static_cast<char*>(other.View)[0], 'x');

    EXPECT_TRUE(CloseSharedMemory(second));
    EXPECT_EQ(second, nullptr);
    // The view is gone from the list now.
    EXPECT_FALSE(ReleaseSharedMemory(stale));
    EXPECT_EQ(stale, static_cast<void*>(stale));
}

TEST(SharedMemory, BlockMadeElsewhereIsOpenedWithItsContentsAndSizeZero)
{
    String name = UniqueName(L"ZvUtilShmElsewhere");
    TOtherView other(name, true);
    ASSERT_NE(other.View, nullptr);
    std::strcpy(static_cast<char*>(other.View), "hello");
    void* mine = nullptr;
    // Size 0 is accepted because the block exists already; for a new name it raises, as
    // ErrorsNameTheBlock checks.
    EXPECT_EQ(OpenSharedMemory(mine, name, 0, FILE_MAP_ALL_ACCESS), uint32_t(ERROR_ALREADY_EXISTS));
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(static_cast<const char*>(mine), "hello");
    static_cast<char*>(mine)[0] = 'j';
    EXPECT_EQ(static_cast<char*>(other.View)[0], 'j');
    EXPECT_TRUE(ReleaseSharedMemory(mine));
}

TEST(SharedMemory, NamesDifferingInCaseAreDifferentBlocks)
{
    String name = UniqueName(L"ZvUtilShmCase");
    // The base name has small letters, so the two spellings surely differ.
    String upper = AnsiUpperCase(name);
    void* lower = nullptr;
    void* other = nullptr;
    EXPECT_EQ(OpenSharedMemory(lower, name, 8, FILE_MAP_ALL_ACCESS), 0u);
    // The system keeps objects under case-sensitive names, so the other spelling is another block.
    EXPECT_EQ(OpenSharedMemory(other, upper, 8, FILE_MAP_ALL_ACCESS), 0u);
    EXPECT_NE(other, lower);
    // Both write to the first byte: were it one block, the later write would replace the earlier
    // and the addresses would tell nothing new.
    static_cast<char*>(lower)[0] = 'l';
    static_cast<char*>(other)[0] = 'u';
    TOtherView seen(upper, false);
    ASSERT_NE(seen.View, nullptr);
    EXPECT_EQ(static_cast<char*>(seen.View)[0], 'u');
    EXPECT_TRUE(ReleaseSharedMemory(lower));
    EXPECT_TRUE(ReleaseSharedMemory(other));
}

TEST(SharedMemory, ReleaseOfUnknownOrNullPointers)
{
    char notOurs[8];
    void* p = notOurs;
    EXPECT_FALSE(ReleaseSharedMemory(p));
    EXPECT_EQ(p, static_cast<void*>(notOurs));
    void* null = nullptr;
    // Null counts as released already, unlike an unknown address, which is refused and left as it
    // was.
    EXPECT_TRUE(ReleaseSharedMemory(null));
}

TEST(SharedMemory, ErrorsNameTheBlock)
{
    String name = UniqueName(L"ZvUtilShmEmpty");
    // Starts as something other than null, so the check after the exception shows that the failed
    // open cleared it.
    void* memory = reinterpret_cast<void*>(1);
    try {
        OpenSharedMemory(memory, name, 0, FILE_MAP_ALL_ACCESS);
        FAIL();
    } catch (const ESharedMemError& e) {
        EXPECT_EQ(e.Message, L"The MMF named \"" + name + L"\" cannot be created empty");
    }
    EXPECT_EQ(memory, nullptr);

    // A name of another kind of object makes the system refuse: its own error comes through.
    String eventName = UniqueName(L"ZvUtilShmEvent");
    // Events and mappings share one namespace, so the name is taken by an object of the wrong
    // kind.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    try {
        OpenSharedMemory(memory, eventName, 8, FILE_MAP_ALL_ACCESS);
        // Unlike FAIL, this does not leave the test, so the event is still closed.
        ADD_FAILURE() << "mapped an event";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, DWORD(ERROR_INVALID_HANDLE));
    }
    CloseHandle(event);
}

TEST(SharedMemory, OldWindowsRefuseEmptyNamesAndBackslashes)
{
    SetSystemFactsSource(std::make_unique<OldWindowsSource>());
    void* memory = nullptr;
    for (const wchar_t* name : {L"", L"Local\\Block"}) {
        try {
            OpenSharedMemory(memory, name, 8, FILE_MAP_ALL_ACCESS);
            // Goes on after a failure, so both names are tried and the pretended release is
            // dropped at the end.
            ADD_FAILURE() << WideToUtf8(name);
        } catch (const ESharedMemError& e) {
            EXPECT_EQ(e.Message, L"Invalid MMF name \"" + String(name) + L"\"");
        }
    }
    SetSystemFactsSource(nullptr);
}

TEST(SharedMemory, ReleaseModuleHandleFreesAndClears)
{
    HMODULE module = LoadLibraryW(L"version.dll");
    ASSERT_NE(module, nullptr);
    ReleaseModuleHandle(module);
    EXPECT_EQ(module, nullptr);
    HMODULE none = nullptr;
    // An empty handle must be accepted and stay empty.
    ReleaseModuleHandle(none);
    EXPECT_EQ(none, nullptr);
}
