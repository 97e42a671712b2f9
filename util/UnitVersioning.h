#pragma once
// The registry of version records: each source module of the utility library registers a constant record
// (source file, revision, date, folder) under the loaded module that contains it. One registry serves the
// whole process: every loaded module that links this code finds it through a named mutex and a named
// shared block that holds its address, both named after the process id.

#include <memory>
#include <typeinfo>
#include <vector>

#include "framework/Component.h"
#include "framework/DateTime.h"

// All texts may be null. The keyword lines follow the version-control forms "$URL: <address> $" (or
// "$RCSfile: <name>,<more> $"), "$Revision: <n> $" and "$Date: <date> <time> ... $".
struct TUnitVersionInfo {
    const wchar_t* RCSfile = nullptr;
    const wchar_t* Revision = nullptr;
    const wchar_t* Date = nullptr;
    const wchar_t* LogPath = nullptr;
    const wchar_t* Extra = nullptr;
    void* Data = nullptr;
};

class TUnitVersion : public TObject {
public:
    // The record is borrowed: it is a constant that outlives the registry.
    explicit TUnitVersion(const TUnitVersionInfo* Info) : FInfo(Info) {}
    const TUnitVersionInfo* Info() const { return FInfo; }
    String RCSfile() const; // the bare file name with its extension
    String Revision() const;
    String Date() const;
    String Extra() const;
    String LogPath() const;
    void* Data() const { return FInfo->Data; }
    // The date and time of Date(); 0 when it holds no date. Raises EConvertError for a date or time that
    // does not exist.
    TDateTime DateTime() const;
    // LogPath, RCSfile, Revision, Date and, when there is one, Extra, separated by tabs.
    String Summary() const;

private:
    const TUnitVersionInfo* FInfo;
};

class TUnitVersioningModule : public TObject {
public:
    explicit TUnitVersioningModule(void* Instance) : FInstance(Instance) {}
    void* Instance() const { return FInstance; }
    int Count() const { return int(FItems.size()); }
    TUnitVersion* Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    // The first item whose RCSfile is RCSfile and whose trimmed LogPath is LogPath, both compared without
    // regard to case; LogPath "*" matches any folder. -1 when there is none.
    int IndexOf(const String& RCSfile, const String& LogPath = L"*") const;
    TUnitVersion* FindUnit(const String& RCSfile, const String& LogPath = L"*") const;
    // Adds the record unless this very record (by address) is already here.
    void Add(const TUnitVersionInfo* Info);

private:
    void* FInstance;
    std::vector<std::unique_ptr<TUnitVersion>> FItems;
};

// Extends the registry with version information of modules that do not register themselves.
class TCustomUnitVersioningProvider : public TObject {
public:
    virtual void LoadModuleUnitVersioningInfo(void* Instance) {}
    virtual void ReleaseModuleUnitVersioningInfo(void* Instance) {}
};

class TUnitVersioning : public TObject {
public:
    // Other modules of the process reach the registry through these two.
    virtual void AddUnitVersion(void* Instance, const TUnitVersionInfo* Info);
    virtual void RemoveModuleVersions(void* Instance);

    // Adds a provider of class T unless one of exactly that class is registered.
    template <class T> void RegisterProvider()
    {
        for (const auto& provider : FProviders)
            if (typeid(*provider) == typeid(T))
                return;
        FProviders.push_back(std::make_unique<T>());
    }
    void LoadModuleUnitVersioningInfo(void* Instance);

    // Count and ModuleCount first drop the modules that are no longer loaded; the other queries see the
    // modules as they were registered.
    int Count();
    int ModuleCount();
    TUnitVersioningModule* Modules(int Index) const { return FModules.at(size_t(Index)).get(); }
    TUnitVersion* FindUnit(const String& RCSfile, const String& LogPath = L"*") const;
    // The index across all modules, in module order; -1 when there is none.
    int IndexOf(const String& RCSfile, const String& LogPath = L"*") const;

private:
    void ValidateModules();
    std::vector<std::unique_ptr<TUnitVersioningModule>> FModules;
    std::vector<std::unique_ptr<TCustomUnitVersioningProvider>> FProviders;
};

// The process's registry, found or made on first use; null after ReleaseUnitVersioning.
TUnitVersioning* AcquireUnitVersioning();
// Do nothing after ReleaseUnitVersioning.
void RegisterUnitVersionInfo(void* Instance, const TUnitVersionInfo* Info);
void UnregisterUnitVersionInfo(void* Instance);
// Tears the registry down at the end of the program. Errors on the way are swallowed: the program is
// ending and has no one left to tell.
void ReleaseUnitVersioning();
// Makes the registry usable again after ReleaseUnitVersioning, for a library started anew.
void ResumeUnitVersioning();

// The names of the process's registry objects.
String UnitVersioningMutexName();
String UnitVersioningSharedBlockName();
