#pragma once
// Archives on disk in the archiver's tests: a folder of the test's own, a file's bytes, every entry an
// archive holds, and the native error a failed call reports. Stands on TestUtil.h beside it.

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/tests/TestUtil.h"

// A folder under the temporary one, named by Tag and the process, emptied before the test and removed
// with everything in it afterwards.
class TScratchFolder {
public:
    explicit TScratchFolder(const String& Tag)
    {
        Path = SystemTempFolder() + Tag + std::to_wstring(GetCurrentProcessId()) + L"\\";
        RemoveTree(Path);
        ForceDirectories(Path);
    }
    ~TScratchFolder() { RemoveTree(Path); }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // Writes Bytes to the file Name in the folder; returns its full name.
    String Write(const String& Name, const std::string& Bytes) const
    {
        TFileStream F(Path + Name, fmCreate);
        if (!Bytes.empty())
            F.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
        return Path + Name;
    }
    // The names of the files in the folder (not in folders below it), sorted.
    std::vector<String> Files() const
    {
        std::vector<String> Out;
        WIN32_FIND_DATAW D;
        HANDLE H = FindFirstFileW((Path + L"*").c_str(), &D);
        if (H != INVALID_HANDLE_VALUE) {
            do
                if (!(D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    Out.push_back(D.cFileName);
            while (FindNextFileW(H, &D));
            FindClose(H);
        }
        std::sort(Out.begin(), Out.end());
        return Out;
    }

    String Path; // with its trailing backslash
};

// The whole content of a file, read while others may have it open.
inline std::string ReadBytes(const String& File)
{
    TFileStream F(File, fmOpenRead | fmShareDenyNone);
    std::string Out(size_t(F.GetSize()), '\0');
    if (!Out.empty())
        F.ReadBuffer(Out.data(), int32_t(Out.size()));
    return Out;
}

// Every entry's name and data, extracted by an archiver that has the archive open.
inline std::map<std::string, std::string> Contents(TZFBaseArchiver& Zip)
{
    std::map<std::string, std::string> Out;
    TZFArchiveItem F;
    for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F)) {
        TMemoryStream Data;
        Zip.ExtractToStream(F.StoredPath + F.FileName, Data);
        Out[WideToAnsi(F.StoredPath + F.FileName)] =
            std::string(reinterpret_cast<const char*>(Data.Memory()), size_t(Data.GetSize()));
    }
    return Out;
}

// Every entry of the archive File, tested and read back by a fresh archiver.
inline std::map<std::string, std::string> Contents(const String& File)
{
    TZipArchiver Zip(nullptr);
    Zip.FileName = File;
    Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    Zip.TestFiles(L"*.*");
    return Contents(Zip);
}

// The native error of the archiver's exception that Work raises, its message in Message; 0 when Work
// raises none.
inline int32_t NativeOf(const std::function<void()>& Work, String* Message = nullptr)
{
    try {
        Work();
    } catch (const EZFException& E) {
        if (Message)
            *Message = E.Message;
        return E.NativeError;
    }
    return 0;
}
