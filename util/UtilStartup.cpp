#include "util/UtilStartup.h"

#include <windows.h>

#include <iterator>

#include "framework/Forms.h"
#include "util/CharTables.h"
#include "util/OpenDialogEx.h"
#include "util/SharedMemory.h"
#include "util/SysInfo.h"
#include "util/UnitVersioning.h"

namespace {

// The screen's drag cursors.
constexpr TCursor crDrag = -12;
constexpr TCursor crMultiDrag = -16;

const wchar_t* const LibraryRevision = L"$Revision: 1 $";
const wchar_t* const LibraryDate = L"$Date: 2026-12-12 10:00:00 +0000 (Sat, 12 Dec 2026) $";

#define ZV_UNIT_VERSION(File)                                                                                \
    {                                                                                                        \
        L"$URL: zorvane/util/" File L" $", LibraryRevision, LibraryDate, L"util", L"", nullptr               \
    }

// One record per unit of the library, in the order the units start.
const TUnitVersionInfo UnitVersions[] = {
    ZV_UNIT_VERSION(L"UtilErrors.cpp"),    ZV_UNIT_VERSION(L"SysInfo.cpp"),
    ZV_UNIT_VERSION(L"CharTables.cpp"),    ZV_UNIT_VERSION(L"SyncObjects.cpp"),
    ZV_UNIT_VERSION(L"SharedMemory.cpp"),  ZV_UNIT_VERSION(L"UnitVersioning.cpp"),
    ZV_UNIT_VERSION(L"SystemBinding.cpp"), ZV_UNIT_VERSION(L"OpenDialogEx.cpp"),
};

void* ProgramModule()
{
    return GetModuleHandleW(nullptr);
}

HCURSOR CursorOrArrow(TCursor Cursor)
{
    // The framework draws drags with the arrow where it has no cursor of its own, so the copies do too;
    // an empty cursor would hide the mouse during a drag.
    HCURSOR handle = Screen->Cursors(Cursor);
    return handle ? handle : LoadCursorW(nullptr, IDC_ARROW);
}

} // namespace

void RegisterExtraDragCursors()
{
    try {
        if (!Screen)
            return;
        HCURSOR multiDrag = CursorOrArrow(crMultiDrag);
        Screen->SetCursors(crExtraDrag1, multiDrag);
        Screen->SetCursors(crExtraDrag2, CursorOrArrow(crDrag));
        Screen->SetCursors(crExtraDrag3, multiDrag);
        Screen->SetCursors(crExtraDrag4, multiDrag);
    } catch (...) {
        // Extra cursors are a nicety: without them drags show the standard cursor, so start-up goes on.
    }
}

int UtilityUnitVersionCount()
{
    return int(std::size(UnitVersions));
}

void InitUtilityLibrary()
{
    InitSharedMemory();
    ResumeUnitVersioning();
    LoadReplacementChar();
    LoadCharTypeTable();
    LoadCaseMapTable();
    SelectCharNextW();
    RegisterExtraDragCursors();
    InitSystemInformation();
    for (const TUnitVersionInfo& info : UnitVersions)
        RegisterUnitVersionInfo(ProgramModule(), &info);
}

void FinishUtilityLibrary()
{
    // Every unit unregisters the program's module; after the first the registry no longer knows it.
    for (size_t i = std::size(UnitVersions); i-- > 0;)
        UnregisterUnitVersionInfo(ProgramModule());
    ReleaseUnitVersioning();
    FinishOpenDialogEx();
    FinalizeSharedMemory();
}
