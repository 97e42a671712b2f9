// The INI side of the settings-file table that tests/ini_interop_test.py holds: answers each case through
// TMemIniFile and through the system's own profile functions, for the script to compare with configparser.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/IniFiles.h"

namespace {

std::string Hex(const std::string& Bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : Bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& Text)
{
    std::string out;
    for (size_t i = 0; i + 1 < Text.size(); i += 2)
        out += char(std::stoi(Text.substr(i, 2), nullptr, 16));
    return out;
}

String Wide(const std::string& Utf8)
{
    String out(Utf8.size(), L'\0');
    out.resize(
        size_t(MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), out.data(), int(out.size()))));
    return out;
}

std::string Utf8(const String& Text)
{
    std::string out(Text.size() * 3, '\0');
    out.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, Text.data(), int(Text.size()), out.data(),
                                          int(out.size()), nullptr, nullptr)));
    return out;
}

void WriteFileBytes(const String& Path, const std::string& Bytes)
{
    HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, Bytes.data(), DWORD(Bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// A missing value answers this default, which no case stores.
const wchar_t Missing[] = L"\x01";

String OursRead(const String& Path, const String& Section, const String& Ident)
{
    return TMemIniFile(Path).ReadString(Section, Ident, Missing);
}

String SystemRead(const String& Path, const String& Section, const String& Ident)
{
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetPrivateProfileStringW(Section.c_str(), Ident.c_str(), Missing, buffer.data(),
                                       DWORD(buffer.size()), Path.c_str());
    return String(buffer.data(), n);
}

} // namespace

// Each input line: id, "read" or "write", the file's bytes, section, ident, value (all hex but the first
// two). A read answers the value through both readers; a write makes one file with each writer and answers
// the value read back from each file through both readers, then the bytes of both files.
TEST(IniInterop, AnswersTheCaseTable)
{
    const char* cases = std::getenv("ZV_INI_CASES");
    const char* dirText = std::getenv("ZV_INI_DIR");
    if (!cases || !dirText)
        GTEST_SKIP() << "run by ini_interop_test.py";
    String dir = Wide(dirText);
    std::ifstream in(cases);
    std::ofstream out(std::string(cases) + ".out", std::ios::binary | std::ios::trunc);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        f.resize(6);
        String section = Wide(Unhex(f[3])), ident = Wide(Unhex(f[4])), value = Wide(Unhex(f[5]));
        String ours = dir + L"\\" + Wide(f[0]) + L".ours.ini";
        String system = dir + L"\\" + Wide(f[0]) + L".system.ini";
        WriteFileBytes(ours, Unhex(f[2]));
        WriteFileBytes(system, Unhex(f[2]));
        out << f[0];
        if (f[1] == "read") {
            out << '\t' << Hex(Utf8(OursRead(ours, section, ident))) << '\t'
                << Hex(Utf8(SystemRead(system, section, ident)));
        } else {
            TMemIniFile ini(ours);
            ini.WriteString(section, ident, value);
            ini.UpdateFile();
            EXPECT_TRUE(
                WritePrivateProfileStringW(section.c_str(), ident.c_str(), value.c_str(), system.c_str()));
            WritePrivateProfileStringW(nullptr, nullptr, nullptr, system.c_str()); // flush the cache
            for (const String& file : {ours, system})
                out << '\t' << Hex(Utf8(OursRead(file, section, ident))) << '\t'
                    << Hex(Utf8(SystemRead(file, section, ident)));
        }
        out << '\n';
    }
}
