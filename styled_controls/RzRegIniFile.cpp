// The settings storage component: resolving the INI file or registry key, and forwarding reads and writes
// to the framework's INI file or registry INI file.

#include "styled_controls/RzRegIniFile.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/IniFiles.h"
#include "framework/Registry.h"
#include "styled_controls/RzCommon.h"

namespace {

// One name for the whole process, shared by all instances of the component and created on first
// use. The getter and the setter both work on it through the reference; while it is empty there is
// no override.
String& ProgramFileOverride()
{
    static String name;
    return name;
}

// The predefined root handles are consecutive numbers starting at 0x80000000, so the ordinal of
// the enumeration is simply added: ordinal 1 gives 0x80000001, the current user's root. Reordering
// TRzRegKey would therefore silently open another root.
HKEY RootOf(TRzRegKey Key)
{
    return HKEY(ULONG_PTR(0x80000000u + unsigned(Key)));
}

// A value without a folder gives -1. ResolveIniPath asks only when a special folder is set, and
// falls back to its ordinary path rules when the shell finds none.
int CsidlOf(TRzSpecialFolder Folder)
{
    switch (Folder) {
    case sfUserAppDataRoaming:
        return CSIDL_APPDATA;
    case sfUserAppDataLocal:
        return CSIDL_LOCAL_APPDATA;
    case sfUserDocuments:
        return CSIDL_PERSONAL;
    case sfProgramData:
        return CSIDL_COMMON_APPDATA;
    default:
        return -1;
    }
}

// Everything but UTF-8 and Unicode maps to ANSI, feDefault included. For feDefault that is only
// the starting point: SaveIni may still choose another encoding from what was found or written.
TIniEncoding EncodingOf(TRzIniFileEncoding Encoding)
{
    switch (Encoding) {
    case feUTF8:
        return ieUtf8;
    case feUnicode:
        return ieUtf16;
    default:
        return ieAnsi;
    }
}

// Floats and dates are kept as text that reads the same whatever the user's locale.
String FloatText(double Value)
{
    return FloatToStr(Value, TFormatSettings::Invariant());
}

// Text that does not parse gives the default instead of an exception, so damaged numbers and dates
// read like missing ones.
double FloatOf(const String& Text, double Default)
{
    double v;
    return TryStrToFloat(Text, v, TFormatSettings::Invariant()) ? v : Default;
}

// Indexed by half a byte, 0 to 15. Writing uses these capitals; ReadBinaryStream takes small
// letters as well.
const wchar_t HexDigits[] = L"0123456789ABCDEF";

} // namespace

// Bit i of the set selects entry i of the table, and the chosen masks are joined. With bits 1 and
// 2 set the result is 0x2 | 0x4 = 0x6. The table has to stay in the order of the enumeration up to
// keyAllAccess; the read and execute entries share the mask 0x20019.
unsigned long RegAccessMask(TRzRegAccess Access)
{
    static const unsigned long values[] = {0x1,  0x2,     0x4,     0x8,     0x10,
                                           0x20, 0x20019, 0x20006, 0x20019, 0xF003F};
    unsigned long mask = 0;
    for (int i = keyQueryValue; i <= keyAllAccess; ++i)
        if (Access & (1u << i))
            mask |= values[i];
    return mask;
}

String TRzRegIniFile::ProgramFileName()
{
    if (!ProgramFileOverride().empty())
        return ProgramFileOverride();
    // A null module means the executable of the process, even when this code runs inside a DLL. A
    // failed call returns length 0 and so an empty name.
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
    return String(buf, n);
}

// Components that have already resolved their storage are not told: they keep their path until
// they are refreshed. An empty value brings back the executable's own name.
void TRzRegIniFile::SetProgramFileName(const String& Value)
{
    ProgramFileOverride() = Value;
}

TRzRegIniFile::TRzRegIniFile(TComponent* AOwner) : TComponent(AOwner) {}

// Defined here, where the classes behind FIni and FReg are complete, as their smart pointers need
// for deletion.
TRzRegIniFile::~TRzRegIniFile() = default;

void TRzRegIniFile::SetPath(const String& Value)
{
    // Like the setters below, it refreshes only on a real change, so assigning the same value
    // again does not discard the storage in use.
    if (Value != FPath) {
        FPath = Value;
        Refresh();
    }
}

void TRzRegIniFile::SetPathType(TRzPathType Value)
{
    if (Value != FPathType) {
        FPathType = Value;
        Refresh();
    }
}

void TRzRegIniFile::SetRegKey(TRzRegKey Value)
{
    if (Value != FRegKey) {
        FRegKey = Value;
        Refresh();
    }
}

void TRzRegIniFile::SetRegAccess(TRzRegAccess Value)
{
    // The access rights are fixed when NeedStorage builds the registry object, so new rights take
    // effect only with a new object.
    if (Value != FRegAccess) {
        FRegAccess = Value;
        Refresh();
    }
}

void TRzRegIniFile::SetSpecialFolder(TRzSpecialFolder Value)
{
    if (Value != FSpecialFolder) {
        FSpecialFolder = Value;
        Refresh();
    }
}

void TRzRegIniFile::SetFileEncoding(TRzIniFileEncoding Value)
{
    if (Value != FFileEncoding) {
        FFileEncoding = Value;
        Refresh();
    }
}

// --- resolving --------------------------------------------------------------------------------------------

String TRzRegIniFile::ResolveIniPath() const
{
    // The rules are tried in order: special folder, bare file name, empty path, then the path as
    // given. For the program C:\App\Tool.exe, "cfg.txt" becomes C:\App\cfg.ini and an empty path
    // C:\App\Tool.ini. A path with a directory is returned unchanged, extension included.
    String p = FPath;
    String program = ProgramFileName();
    if (FSpecialFolder != sfNone) {
        String dir;
        wchar_t buf[MAX_PATH];
        if (IsWindowsVersionOrLater(4) &&
            SUCCEEDED(SHGetFolderPathW(nullptr, CsidlOf(FSpecialFolder), nullptr, SHGFP_TYPE_CURRENT, buf)))
            dir = IncludeTrailingPathDelimiter(buf) + ExtractFilePath(p);
        // Any directory in the path is kept below the special folder: with the folder D:\Data,
        // "Sub\tool.dat" becomes D:\Data\Sub\tool.ini. If the lookup failed, dir is empty and the
        // rules below apply.
        if (!dir.empty()) {
            dir = IncludeTrailingPathDelimiter(dir);
            // Created while resolving, because SaveIni puts its temporary file into this directory
            // and would fail without it.
            ForceDirectories(dir);
            p = dir + ChangeFileExt(ExtractFileName(p.empty() ? program : p), L".ini");
            return p;
        }
    }
    if (!p.empty() && ExtractFilePath(p).empty())
        return ExtractFilePath(program) + ChangeFileExt(p, L".ini");
    if (p.empty())
        return ChangeFileExt(program, L".ini");
    return p;
}

String TRzRegIniFile::ResolveRegistryPath() const
{
    // A given path is used as it stands. Otherwise the application title names the key, and
    // without a title the program name does: Tool.exe gives \Software\Temp\Tool.
    if (!FPath.empty())
        return FPath;
    String title = Application ? Application->Title() : String();
    if (title.empty())
        title = ChangeFileExt(ExtractFileName(ProgramFileName()), L"");
    return L"\\Software\\Temp\\" + title;
}

// Builds the storage on first use or after a refresh. Afterwards exactly one of FIni and FReg is
// set, and the other methods choose their branch by testing FIni, so they must call this first.
void TRzRegIniFile::NeedStorage()
{
    if (!FRefreshStorage)
        return;
    FIni.reset();
    FReg.reset();
    if (FPathType == ptIniFile) {
        FStoragePath = ResolveIniPath();
        FIni = std::make_unique<TMemIniFile>(FStoragePath, EncodingOf(FFileEncoding));
        // Kept apart because SaveIni overwrites the encoding held by FIni, while its choice
        // depends on what the file had when it was loaded.
        FFoundEncoding = int(FIni->Encoding());
        FNeedsUnicode = false;
    } else {
        FStoragePath = ResolveRegistryPath();
        FReg =
            std::make_unique<TRegIniFile>(RootOf(FRegKey), FStoragePath, REGSAM(RegAccessMask(FRegAccess)));
    }
    // Cleared last: if building the storage throws, the next call tries again.
    FRefreshStorage = false;
}

// Asking for the path can load the file or open the key, and may create the special folder's
// directory.
String TRzRegIniFile::StoragePath()
{
    NeedStorage();
    return FStoragePath;
}

void TRzRegIniFile::SaveIni()
{
    // The default encoding is the ANSI code page, which cannot hold every text: a file found in UTF-8 stays
    // so, and text the code page cannot hold makes the file UTF-8, rather than turning letters into '?'.
    // A file read as ANSI that holds letters beyond ASCII stays ANSI: some of its bytes may be another
    // program's UTF-8, which rewriting the text as UTF-8 would double-encode for good.
    TIniEncoding encoding = EncodingOf(FFileEncoding);
    // An encoding chosen explicitly is kept; only the default adapts. FNeedsUnicode stays set
    // until the storage is rebuilt, so later saves do not fall back to ANSI after the offending
    // text is overwritten.
    if (FFileEncoding == feDefault) {
        if (TIniEncoding(FFoundEncoding) != ieAnsi)
            encoding = TIniEncoding(FFoundEncoding);
        else if (FNeedsUnicode && !FIni->HoldsAnsiText())
            encoding = ieUtf8;
    }
    FIni->SetEncoding(encoding);
    // The temporary file lies beside the target, so the final move is a rename on the same volume,
    // and the old file stays whole until the new one is fully written.
    String dir = ExtractFilePath(FStoragePath);
    wchar_t temp[MAX_PATH];
    if (!GetTempFileNameW(dir.empty() ? L"." : dir.c_str(), L"rzi", 0, temp))
        throw EFCreateError(L"Cannot create file \"" + FStoragePath + L"\". " +
                            SysErrorMessage(GetLastError()));
    try {
        FIni->SaveToFile(temp);
        if (!MoveFileExW(temp, FStoragePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw EWriteError(L"Cannot write file \"" + FStoragePath + L"\". " +
                              SysErrorMessage(GetLastError()));
    } catch (...) {
        // GetTempFileNameW has already created the file, so it must be removed whether saving or
        // moving failed.
        DeleteFileW(temp);
        throw;
    }
}

// --- reading ----------------------------------------------------------------------------------------------

bool TRzRegIniFile::SectionExists(const String& Section)
{
    NeedStorage();
    return FIni ? FIni->SectionExists(Section) : FReg->SectionExists(Section);
}

bool TRzRegIniFile::ValueExists(const String& Section, const String& Name)
{
    NeedStorage();
    return FIni ? FIni->ValueExists(Section, Name) : FReg->ValueExists(Section, Name);
}

bool TRzRegIniFile::ReadBool(const String& Section, const String& Name, bool Default)
{
    NeedStorage();
    return FIni ? FIni->ReadBool(Section, Name, Default) : FReg->ReadBool(Section, Name, Default);
}

int TRzRegIniFile::ReadInteger(const String& Section, const String& Name, int Default)
{
    NeedStorage();
    return FIni ? FIni->ReadInteger(Section, Name, Default) : FReg->ReadInteger(Section, Name, Default);
}

String TRzRegIniFile::ReadString(const String& Section, const String& Name, const String& Default)
{
    NeedStorage();
    return FIni ? FIni->ReadString(Section, Name, Default) : FReg->ReadString(Section, Name, Default);
}

double TRzRegIniFile::ReadFloat(const String& Section, const String& Name, double Default)
{
    // The empty default makes a missing value fail to parse, which yields the caller's default.
    // The date and time readers share this path and cut nothing off: a value stored by
    // WriteDateTime comes back from ReadDate with its time part.
    return FloatOf(ReadString(Section, Name, L""), Default);
}

TDateTime TRzRegIniFile::ReadDate(const String& Section, const String& Name, TDateTime Default)
{
    return ReadFloat(Section, Name, Default);
}

TDateTime TRzRegIniFile::ReadDateTime(const String& Section, const String& Name, TDateTime Default)
{
    return ReadFloat(Section, Name, Default);
}

TDateTime TRzRegIniFile::ReadTime(const String& Section, const String& Name, TDateTime Default)
{
    return ReadFloat(Section, Name, Default);
}

// Writes the bytes at the stream's current position and returns their number, 0 for a missing
// value. Nothing reaches the stream until the whole value is decoded, so an error leaves it
// untouched.
int TRzRegIniFile::ReadBinaryStream(const String& Section, const String& Name, TStream& Stream)
{
    NeedStorage();
    std::vector<uint8_t> bytes;
    if (FIni) {
        String hex = FIni->ReadString(Section, Name, L"");
        // A damaged value is an error, never a shorter stream that passes for the whole.
        if (hex.size() % 2)
            throw EReadError(L"The value of \"" + Name + L"\" is not binary data");
        bytes.reserve(hex.size() / 2);
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            auto nibble = [](wchar_t c) -> int {
                if (c >= L'0' && c <= L'9')
                    return c - L'0';
                if (c >= L'A' && c <= L'F')
                    return c - L'A' + 10;
                if (c >= L'a' && c <= L'f')
                    return c - L'a' + 10;
                return -1;
            };
            // Two digits make one byte, the high half first: "1F" gives 1 * 16 + 15 = 31.
            int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
            if (hi < 0 || lo < 0)
                throw EReadError(L"The value of \"" + Name + L"\" is not binary data");
            bytes.push_back(uint8_t(hi * 16 + lo));
        }
    } else {
        // The raw bytes are read through a registry object of its own, opened for reading only and
        // independent of FRegAccess.
        TRegistry reg(KEY_READ);
        reg.SetRootKey(RootOf(FRegKey));
        if (reg.OpenKeyReadOnly(IncludeTrailingPathDelimiter(FStoragePath) + Section) &&
            reg.ValueExists(Name)) {
            int size = reg.GetDataSize(Name);
            if (size > 0) {
                bytes.resize(size_t(size));
                size = reg.ReadBinaryData(Name, bytes.data(), size);
                // Cut to the count actually read, which may differ from the size asked for
                // beforehand.
                bytes.resize(size_t(size));
            }
        }
    }
    if (!bytes.empty())
        Stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    return int(bytes.size());
}

void TRzRegIniFile::ReadSection(const String& Section, TStrings& Strings)
{
    NeedStorage();
    if (FIni)
        FIni->ReadSection(Section, Strings);
    else
        FReg->ReadSection(Section, Strings);
}

void TRzRegIniFile::ReadSections(TStrings& Strings)
{
    NeedStorage();
    if (FIni)
        FIni->ReadSections(Strings);
    else
        FReg->ReadSections(Strings);
}

void TRzRegIniFile::ReadSectionValues(const String& Section, TStrings& Strings)
{
    NeedStorage();
    if (FIni) {
        FIni->ReadSectionValues(Section, Strings);
        return;
    }
    // Cleared before the key is opened, so a missing key leaves an empty list rather than the
    // caller's old lines.
    Strings.Clear();
    TRegistry reg(KEY_READ);
    reg.SetRootKey(RootOf(FRegKey));
    String key = FStoragePath;
    if (LastChar(key) != L'\\')
        key += L'\\';
    if (!reg.OpenKeyReadOnly(key + Section))
        return;
    std::vector<String> names;
    reg.GetValueNames(names);
    // The registry promises no order of value names; sorting without regard to case gives a stable
    // list.
    std::sort(names.begin(), names.end(),
              [](const String& A, const String& B) { return CompareText(A, B) < 0; });
    for (const String& name : names) {
        // A key's default value has an empty name. Only the displayed text is replaced; the reads
        // below must use the real name.
        String shown = name.empty() ? String(L"Default") : name;
        switch (reg.GetDataType(name)) {
        case rdString:
        case rdExpandString:
            Strings.Add(shown + L"=" + reg.ReadString(name));
            break;
        case rdInteger:
            Strings.Add(shown + L"=" + IntToStr(reg.ReadInteger(name)));
            break;
        case rdBinary: {
            int size = reg.GetDataSize(name);
            // A negative size is raised to 0 first, since converting it to size_t would ask for an
            // enormous buffer.
            std::vector<uint8_t> data(size_t(std::max(size, 0)));
            if (size > 0)
                size = reg.ReadBinaryData(name, data.data(), size);
            String line = shown + L"=";
            // Bytes 1F and 0A are shown as "1F 0A " with a space after each. This is for display:
            // ReadBinaryStream expects digits without spaces.
            for (int i = 0; i < size; ++i) {
                line += HexDigits[data[size_t(i)] >> 4];
                line += HexDigits[data[size_t(i)] & 15];
                line += L' ';
            }
            Strings.Add(line);
            break;
        }
        default:
            Strings.Add(shown + L"=Unknown Data Type");
            break;
        }
    }
}

// --- writing ----------------------------------------------------------------------------------------------

void TRzRegIniFile::WriteString(const String& Section, const String& Name, const String& Value)
{
    NeedStorage();
    if (FIni) {
        // Section, name and value all end up in the file, so all three are tested.
        bool needsUnicode = !CodePageCanHold(Section + Name + Value, CP_SYSTEM_ANSI);
        // Refused before FIni is changed, so neither the copy in memory nor the file takes the
        // value. SaveIni would keep such a file ANSI and lose the letters.
        if (needsUnicode && FFileEncoding == feDefault && TIniEncoding(FFoundEncoding) == ieAnsi &&
            FIni->HoldsAnsiText())
            throw EConvertError(L"The value of \"" + Name + L"\" cannot be stored in the ANSI file \"" +
                                FStoragePath + L"\"");
        FIni->WriteString(Section, Name, Value);
        FNeedsUnicode |= needsUnicode;
        // Each change rewrites the whole file at once; there is no separate flush to call.
        SaveIni();
    } else {
        FReg->WriteString(Section, Name, Value);
    }
}

void TRzRegIniFile::WriteInteger(const String& Section, const String& Name, int Value)
{
    NeedStorage();
    if (FIni) {
        FIni->WriteInteger(Section, Name, Value);
        SaveIni();
    } else {
        FReg->WriteInteger(Section, Name, Value);
    }
}

void TRzRegIniFile::WriteBool(const String& Section, const String& Name, bool Value)
{
    NeedStorage();
    if (FIni) {
        FIni->WriteBool(Section, Name, Value);
        SaveIni();
    } else {
        FReg->WriteBool(Section, Name, Value);
    }
}

void TRzRegIniFile::WriteFloat(const String& Section, const String& Name, double Value)
{
    // Stored as text in the registry too, which is the form ReadFloat expects.
    WriteString(Section, Name, FloatText(Value));
}

void TRzRegIniFile::WriteDate(const String& Section, const String& Name, TDateTime Value)
{
    // Days are the whole part and the time of day the fraction: 45000.75 is stored here as 45000,
    // and by WriteTime as 0.75.
    WriteFloat(Section, Name, std::trunc(Value));
}

void TRzRegIniFile::WriteDateTime(const String& Section, const String& Name, TDateTime Value)
{
    WriteFloat(Section, Name, Value);
}

void TRzRegIniFile::WriteTime(const String& Section, const String& Name, TDateTime Value)
{
    WriteFloat(Section, Name, Frac(Value));
}

void TRzRegIniFile::WriteBinaryStream(const String& Section, const String& Name, TStream& Stream)
{
    NeedStorage();
    // Only the part from the current position to the end is stored; a caller wanting everything
    // must rewind first.
    int64_t size = Stream.GetSize() - Stream.GetPosition();
    // The count is passed on as a 32-bit integer, hence the upper limit. It is negative when the
    // position lies beyond the end.
    if (size < 0 || size > 0x7FFFFFFF)
        throw EWriteError(L"Cannot write a stream of that size");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The data is read completely before any storage is touched, so an exception from the stream
    // leaves the old value in place.
    if (size > 0)
        Stream.ReadBuffer(bytes.data(), int32_t(size));
    if (FIni) {
        String hex;
        for (uint8_t b : bytes) {
            hex += HexDigits[b >> 4];
            hex += HexDigits[b & 15];
        }
        FIni->WriteString(Section, Name, hex);
        SaveIni();
        return;
    }
    // Uses the component's own access rights, which must allow creating keys and setting values;
    // the key is created if it is missing.
    TRegistry reg(REGSAM(RegAccessMask(FRegAccess)));
    reg.SetRootKey(RootOf(FRegKey));
    if (!reg.OpenKey(IncludeTrailingPathDelimiter(FStoragePath) + Section, true))
        throw ERegistryException(L"Failed to create key " + FStoragePath + L"\\" + Section);
    reg.WriteBinaryData(Name, bytes.data(), int(bytes.size()));
}

void TRzRegIniFile::EraseSection(const String& Section)
{
    NeedStorage();
    if (FIni) {
        // Erasing does not reset FNeedsUnicode, so a file that had to become UTF-8 does not turn
        // back to ANSI merely because the text is gone.
        FIni->EraseSection(Section);
        SaveIni();
    } else {
        FReg->EraseSection(Section);
    }
}

void TRzRegIniFile::DeleteKey(const String& Section, const String& Name)
{
    NeedStorage();
    if (FIni) {
        FIni->DeleteKey(Section, Name);
        SaveIni();
    } else {
        FReg->DeleteKey(Section, Name);
    }
}
