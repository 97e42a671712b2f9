/*
 * Keeps version records grouped by loaded module in a registry and reads the texts of
 * version-control keywords out of them. RegisterUnitVersionInfo gets the registry from
 * AcquireUnitVersioning and passes the record to TUnitVersioning, which hands it to the entry of
 * that module instance. Modules that link this code have their own state but meet at the registry
 * address in a named shared block, read and written under a named mutex. Between
 * ReleaseUnitVersioning and ResumeUnitVersioning the acquiring call returns null and registrations
 * do nothing.
 */
#include "util/UnitVersioning.h"

#include <windows.h>

#include "util/SharedMemory.h"
#include "util/SyncObjects.h"

namespace {

// Modules find one another by these names, so all copies of this code in a process have to agree
// on them and on the block size.
const wchar_t* const MutexPrefix = L"MutexNPA_UnitVersioning_";
const wchar_t* const SharedBlockPrefix = L"ShmNPA_UnitVersioning_";
// The block holds the registry's address, so it is as wide as a pointer of this build.
constexpr uint32_t SharedBlockSize = sizeof(void*);
constexpr DWORD ModuleNameBufferLength = 1024;

// Each loaded module that links this code has its own. Owner is true in the module that created
// the registry, which is the one to delete it.
struct TRegistryState {
    TUnitVersioning* Cached = nullptr;
    bool Owner = false;
    bool Finalized = false;
    std::unique_ptr<TJclMutex> Mutex;
    void* SharedBlock = nullptr;
};

TRegistryState state;

// Needs a mapped SharedBlock and the registry mutex held, since other modules read and replace the
// same pointer.
TUnitVersioning*& BlockValue()
{
    return *static_cast<TUnitVersioning**>(state.SharedBlock);
}

// Holds the registry mutex until it goes; the wait has no limit.
class TMutexHold {
public:
    explicit TMutexHold(TJclMutex& Mutex) : FMutex(Mutex) { FMutex.Acquire(); }
    ~TMutexHold() { FMutex.Release(); }
    // A copy would release the mutex a second time.
    TMutexHold(const TMutexHold&) = delete;
    TMutexHold& operator=(const TMutexHold&) = delete;

private:
    TJclMutex& FMutex;
};

String Text(const wchar_t* P)
{
    return P ? Trim(P) : String();
}

bool BeginsWith(const String& S, const String& Prefix)
{
    return S.size() >= Prefix.size() && S.compare(0, Prefix.size(), Prefix) == 0;
}

// Drops Prefix and the two characters of the closing " $".
String Unwrap(const String& S, const String& Prefix)
{
    // Copy counts from 1. For "$Revision: 123 $" the prefix has 11 characters and the text 16, so
    // 16 - 11 - 2 = 3 characters are taken from position 12: "123".
    return Copy(S, int(Prefix.size()) + 1, int(S.size()) - int(Prefix.size()) - 2);
}

// The digits at the start of S: the seconds of a keyword date are followed by the zone and the date in
// words. Raises EConvertError when S does not start with a digit.
int LeadingNumber(const String& S)
{
    String trimmed = Trim(S);
    size_t digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= L'0' && trimmed[digits] <= L'9')
        ++digits;
    return StrToInt(digits ? trimmed.substr(0, digits) : trimmed);
}

int PartOrZero(const String& S)
{
    return Trim(S).empty() ? 0 : StrToInt(Trim(S));
}

// Splits at colons, or at slashes when there is no colon. "15:08:29 +0200" gives 15, 08 and "29
// +0200", of which LeadingNumber keeps 29. Missing parts count as 0, so an empty text is midnight.
TDateTime ParseTime(const String& S)
{
    wchar_t separator = S.find(L':') != String::npos ? L':' : L'/';
    size_t first = S.find(separator);
    String hour = S.substr(0, first);
    String minute, second;
    if (first != String::npos) {
        size_t next = S.find(separator, first + 1);
        minute = S.substr(first + 1, next == String::npos ? String::npos : next - first - 1);
        if (next != String::npos) {
            size_t last = S.find(separator, next + 1);
            second = S.substr(next + 1, last == String::npos ? String::npos : last - next - 1);
        }
    }
    return EncodeTime(PartOrZero(hour), PartOrZero(minute), Trim(second).empty() ? 0 : LeadingNumber(second),
                      0);
}

} // namespace

// --- TUnitVersion -----------------------------------------------------------------------------------------

String TUnitVersion::RCSfile() const
{
    String s = Text(FInfo->RCSfile);
    const String rcsPrefix = L"$RCSfile: ";
    // "$RCSfile: Foo.pas,v $" unwraps to "Foo.pas,v" and loses the part from the last comma on; a
    // "$URL: " text keeps what follows its last slash. Texts without either prefix pass unchanged.
    if (BeginsWith(s, rcsPrefix)) {
        s = Unwrap(s, rcsPrefix);
        size_t comma = s.rfind(L',');
        if (comma != String::npos)
            s.erase(comma);
    }
    const String urlPrefix = L"$URL: ";
    if (BeginsWith(s, urlPrefix)) {
        s = Unwrap(s, urlPrefix);
        size_t slash = s.rfind(L'/');
        if (slash != String::npos)
            s.erase(0, slash + 1);
    }
    return s;
}

String TUnitVersion::Revision() const
{
    String s = Text(FInfo->Revision);
    const String prefix = L"$Revision: ";
    return BeginsWith(s, prefix) ? Unwrap(s, prefix) : s;
}

String TUnitVersion::Date() const
{
    String s = Text(FInfo->Date);
    const String prefix = L"$Date: ";
    return BeginsWith(s, prefix) ? Unwrap(s, prefix) : s;
}

String TUnitVersion::Extra() const
{
    return Text(FInfo->Extra);
}

String TUnitVersion::LogPath() const
{
    return Text(FInfo->LogPath);
}

TDateTime TUnitVersion::DateTime() const
{
    String s = Date();
    int year = 0, month = 0, day = 0;
    size_t separator = s.find(L'/');
    if (separator == String::npos)
        separator = s.find(L'-');
    // The first separator tells the layout: at offset 4 the year leads, as in 2009-08-09;
    // elsewhere it is month, day, year, as in 08/09/2009. Dotted dates have the day first. The
    // parts are cut at fixed positions, so month and day need two digits.
    if (separator == 4) {
        year = StrToInt(Copy(s, 1, 4));
        month = StrToInt(Copy(s, 6, 2));
        day = StrToInt(Copy(s, 9, 2));
    } else if (separator != String::npos) {
        month = StrToInt(Copy(s, 1, 2));
        day = StrToInt(Copy(s, 4, 2));
        year = StrToInt(Copy(s, 7, 4));
    } else if (s.find(L'.') != String::npos) {
        day = StrToInt(Copy(s, 1, 2));
        month = StrToInt(Copy(s, 4, 2));
        year = StrToInt(Copy(s, 7, 4));
    } else {
        return 0;
    }
    // What follows the first blank is the time; without a blank the result is midnight of that
    // day.
    size_t blank = s.find(L' ');
    String time = blank == String::npos ? String() : Trim(s.substr(blank + 1));
    return EncodeDate(year, month, day) + ParseTime(time);
}

String TUnitVersion::Summary() const
{
    String summary = LogPath() + L"\t" + RCSfile() + L"\t" + Revision() + L"\t" + Date();
    String extra = Extra();
    if (!extra.empty())
        summary += L"\t" + extra;
    return summary;
}

// --- TUnitVersioningModule --------------------------------------------------------------------------------

int TUnitVersioningModule::IndexOf(const String& RCSfile, const String& LogPath) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TUnitVersion& item = *FItems[i];
        // The item's name is already unwrapped here, so the caller has to pass the bare file name,
        // not the keyword line.
        if (AnsiSameText(item.RCSfile(), RCSfile) &&
            (LogPath == L"*" || AnsiSameText(item.LogPath(), LogPath)))
            return int(i);
    }
    return -1;
}

TUnitVersion* TUnitVersioningModule::FindUnit(const String& RCSfile, const String& LogPath) const
{
    int index = IndexOf(RCSfile, LogPath);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

void TUnitVersioningModule::Add(const TUnitVersionInfo* Info)
{
    for (const auto& item : FItems)
        if (item->Info() == Info)
            return;
    // Held by pointer, so a TUnitVersion handed out by FindUnit stays where it is when the vector
    // grows.
    FItems.push_back(std::make_unique<TUnitVersion>(Info));
}

// --- TUnitVersioning
// ----------------------------------------------------------------------------------------

void TUnitVersioning::AddUnitVersion(void* Instance, const TUnitVersionInfo* Info)
{
    for (const auto& module : FModules)
        if (module->Instance() == Instance) {
            module->Add(Info);
            return;
        }
    FModules.push_back(std::make_unique<TUnitVersioningModule>(Instance));
    FModules.back()->Add(Info);
}

void TUnitVersioning::RemoveModuleVersions(void* Instance)
{
    for (size_t i = FModules.size(); i-- > 0;)
        if (FModules[i]->Instance() == Instance) {
            // AddUnitVersion keeps one entry per instance, so there is no second one to look for.
            FModules.erase(FModules.begin() + ptrdiff_t(i));
            break;
        }
    for (const auto& provider : FProviders)
        provider->ReleaseModuleUnitVersioningInfo(Instance);
}

void TUnitVersioning::LoadModuleUnitVersioningInfo(void* Instance)
{
    for (const auto& provider : FProviders)
        provider->LoadModuleUnitVersioningInfo(Instance);
}

// GetModuleFileNameW serves as a test for a loaded module: 0 means the handle is gone, while a cut
// name still gives a nonzero length. The walk goes backwards so that an erase does not shift
// entries yet to be visited. Pointers from Modules or FindUnit into a dropped module die here.
void TUnitVersioning::ValidateModules()
{
    wchar_t buffer[ModuleNameBufferLength];
    for (size_t i = FModules.size(); i-- > 0;)
        if (GetModuleFileNameW(static_cast<HMODULE>(FModules[i]->Instance()), buffer,
                               ModuleNameBufferLength) == 0)
            FModules.erase(FModules.begin() + ptrdiff_t(i));
}

int TUnitVersioning::Count()
{
    ValidateModules();
    int count = 0;
    for (const auto& module : FModules)
        count += module->Count();
    return count;
}

int TUnitVersioning::ModuleCount()
{
    ValidateModules();
    return int(FModules.size());
}

TUnitVersion* TUnitVersioning::FindUnit(const String& RCSfile, const String& LogPath) const
{
    for (const auto& module : FModules)
        if (TUnitVersion* unit = module->FindUnit(RCSfile, LogPath))
            return unit;
    return nullptr;
}

int TUnitVersioning::IndexOf(const String& RCSfile, const String& LogPath) const
{
    int before = 0;
    for (const auto& module : FModules) {
        int index = module->IndexOf(RCSfile, LogPath);
        if (index >= 0)
            return before + index;
        // With modules of 3 and 2 items, a hit at index 1 of the second gives 3 + 1 = 4.
        before += module->Count();
    }
    return -1;
}

// --- the process's registry
// ---------------------------------------------------------------------------------

String UnitVersioningMutexName()
{
    return MutexPrefix + std::to_wstring(GetCurrentProcessId());
}

String UnitVersioningSharedBlockName()
{
    return SharedBlockPrefix + std::to_wstring(GetCurrentProcessId());
}

TUnitVersioning* AcquireUnitVersioning()
{
    if (state.Finalized)
        return nullptr;
    if (!state.Mutex)
        state.Mutex = std::make_unique<TJclMutex>(nullptr, false, UnitVersioningMutexName());
    if (!state.Cached) {
        TMutexHold hold(*state.Mutex);
        if (!state.SharedBlock)
            OpenSharedMemory(state.SharedBlock, UnitVersioningSharedBlockName(), SharedBlockSize,
                             FILE_MAP_ALL_ACCESS);
        if (state.SharedBlock) {
            // Another module may have put its registry here first; then it is shared and Owner
            // stays false.
            state.Cached = BlockValue();
            if (!state.Cached) {
                state.Cached = new TUnitVersioning;
                BlockValue() = state.Cached;
                state.Owner = true;
            }
        } else {
            // Without a shared block the registry serves this module alone.
            state.Cached = new TUnitVersioning;
            state.Owner = true;
        }
    } else if (state.SharedBlock) {
        TMutexHold hold(*state.Mutex);
        // Read afresh on later calls, as another module can have changed the block since. The
        // result can be null, so callers check for it.
        state.Cached = BlockValue();
    }
    return state.Cached;
}

void RegisterUnitVersionInfo(void* Instance, const TUnitVersionInfo* Info)
{
    if (TUnitVersioning* registry = AcquireUnitVersioning())
        registry->AddUnitVersion(Instance, Info);
}

void UnregisterUnitVersionInfo(void* Instance)
{
    if (TUnitVersioning* registry = AcquireUnitVersioning())
        registry->RemoveModuleVersions(Instance);
}

void ReleaseUnitVersioning()
{
    // Set first, so that AcquireUnitVersioning returns null to anything that calls it during the
    // teardown.
    state.Finalized = true;
    try {
        if (state.SharedBlock && state.Mutex) {
            TMutexHold hold(*state.Mutex);
            BlockValue() = nullptr;
            CloseSharedMemory(state.SharedBlock);
        }
        // Comes after the block was cleared, so a module reading the block from then on does not
        // pick up the address of a deleted object.
        if (state.Cached && state.Owner)
            delete state.Cached;
    } catch (...) {
        // Swallowed on purpose: this runs at the program's end, where nobody could act on the error.
    }
    state.Cached = nullptr;
    state.Owner = false;
    // The hold above has to end before this: it refers to the mutex and releases it in its
    // destructor.
    state.Mutex.reset();
}

void ResumeUnitVersioning()
{
    // Clearing the flag is enough: Cached and Mutex were reset on release, so the next
    // AcquireUnitVersioning looks the registry up anew.
    state.Finalized = false;
}
