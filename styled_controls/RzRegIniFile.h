#pragma once
// The settings storage component: named values in sections, kept either in an INI file (beside the
// program, in a special folder, or at a given path) or under a registry key, behind one set of read and
// write operations. The frame controller loads and saves its settings through it.

#include <memory>

#include "framework/Component.h"
#include "framework/DateTime.h"
#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "framework/StringList.h"

class TMemIniFile;
class TRegIniFile;

enum TRzPathType { ptIniFile, ptRegistry };
enum TRzRegKey {
    hkeyClassesRoot,
    hkeyCurrentUser,
    hkeyLocalMachine,
    hkeyUsers,
    hkeyPerformanceData,
    hkeyCurrentConfig,
    hkeyDynData
};
enum TRzRegAccessKey {
    keyQueryValue,
    keySetValue,
    keyCreateSubKey,
    keyEnumerateSubKeys,
    keyNotify,
    keyCreateLink,
    keyRead,
    keyWrite,
    keyExecute,
    keyAllAccess
};
// A set of TRzRegAccessKey: bit n stands for member n.
using TRzRegAccess = unsigned;
constexpr TRzRegAccess RegAccessOf(TRzRegAccessKey Key)
{
    return 1u << Key;
}
enum TRzSpecialFolder { sfNone, sfUserAppDataRoaming, sfUserAppDataLocal, sfUserDocuments, sfProgramData };
enum TRzIniFileEncoding { feDefault, feUTF8, feUnicode };

// The access mask of a set of access rights (the OR of the members' values).
unsigned long RegAccessMask(TRzRegAccess Access);

class TRzRegIniFile : public TComponent {
public:
    explicit TRzRegIniFile(TComponent* AOwner);
    ~TRzRegIniFile() override;

    // The path as set: an INI file name or path, or a registry key path; empty for the default.
    String Path() const { return FPath; }
    void SetPath(const String& Value);
    TRzPathType PathType() const { return FPathType; }
    void SetPathType(TRzPathType Value);
    TRzRegKey RegKey() const { return FRegKey; }
    void SetRegKey(TRzRegKey Value);
    TRzRegAccess RegAccess() const { return FRegAccess; }
    void SetRegAccess(TRzRegAccess Value);
    TRzSpecialFolder SpecialFolder() const { return FSpecialFolder; }
    void SetSpecialFolder(TRzSpecialFolder Value);
    TRzIniFileEncoding FileEncoding() const { return FFileEncoding; }
    void SetFileEncoding(TRzIniFileEncoding Value);
    // Where the values live now: the INI file's full name or the registry key path, resolved from the
    // properties as they are (each property change resolves it afresh from the path as set).
    String StoragePath();

    bool SectionExists(const String& Section);
    bool ValueExists(const String& Section, const String& Name);
    bool ReadBool(const String& Section, const String& Name, bool Default);
    TDateTime ReadDate(const String& Section, const String& Name, TDateTime Default);
    TDateTime ReadDateTime(const String& Section, const String& Name, TDateTime Default);
    double ReadFloat(const String& Section, const String& Name, double Default);
    int ReadInteger(const String& Section, const String& Name, int Default);
    String ReadString(const String& Section, const String& Name, const String& Default);
    TDateTime ReadTime(const String& Section, const String& Name, TDateTime Default);
    // The bytes read into Stream.
    int ReadBinaryStream(const String& Section, const String& Name, TStream& Stream);
    void WriteBool(const String& Section, const String& Name, bool Value);
    void WriteDate(const String& Section, const String& Name, TDateTime Value);
    void WriteDateTime(const String& Section, const String& Name, TDateTime Value);
    void WriteFloat(const String& Section, const String& Name, double Value);
    void WriteInteger(const String& Section, const String& Name, int Value);
    void WriteString(const String& Section, const String& Name, const String& Value);
    void WriteTime(const String& Section, const String& Name, TDateTime Value);
    void WriteBinaryStream(const String& Section, const String& Name, TStream& Stream);
    void ReadSection(const String& Section, TStrings& Strings);
    void ReadSections(TStrings& Strings);
    void ReadSectionValues(const String& Section, TStrings& Strings);
    void EraseSection(const String& Section);
    void DeleteKey(const String& Section, const String& Name);

    // The program's file, which decides the default file and key names (tests give their own).
    static String ProgramFileName();
    static void SetProgramFileName(const String& Value);

private:
    void NeedStorage();
    void Refresh() { FRefreshStorage = true; }
    // An INI file is written whole after each change, into a new file that then replaces the old one, so
    // a failure part-way leaves the previous file as it was.
    void SaveIni();
    String ResolveIniPath() const;
    String ResolveRegistryPath() const;

    String FPath;
    TRzPathType FPathType = ptIniFile;
    TRzRegKey FRegKey = hkeyCurrentUser;
    TRzRegAccess FRegAccess = RegAccessOf(keyAllAccess);
    TRzSpecialFolder FSpecialFolder = sfNone;
    TRzIniFileEncoding FFileEncoding = feDefault;
    bool FRefreshStorage = true;
    String FStoragePath;
    int FFoundEncoding = 0; // the TIniEncoding the file was found in
    bool FNeedsUnicode = false;
    std::unique_ptr<TMemIniFile> FIni;
    std::unique_ptr<TRegIniFile> FReg;
};

ZV_DECLARE_EXCEPTION(ENoRegIniFile, Exception)
