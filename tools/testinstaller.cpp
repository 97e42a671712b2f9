// A stand-in for the update installer. It appends its command line to the file named by ZV_INSTALLER_LOG,
// downloads the address in ZV_INSTALLER_SERVICE_URL (when set) as "ZorvaneFirewallSvc.exe" into the folder
// given by "/updatepath=", waits ZV_INSTALLER_DELAY_MS and ends with the exit code in ZV_INSTALLER_EXIT
// (0 when unset).
#include <windows.h>

#include <cstdlib>

#include "framework/Files.h"
#include "framework/Http.h"
#include "framework/Streams.h"

namespace {

String Env(const wchar_t* Name)
{
    wchar_t buffer[2048];
    DWORD n = GetEnvironmentVariableW(Name, buffer, 2048);
    return n > 0 && n < 2048 ? String(buffer, n) : String();
}

// The value of "/updatepath=" with its quotation marks removed.
String UpdatePath(const String& CommandLine)
{
    const String key = L"/updatepath=";
    size_t at = CommandLine.find(key);
    if (at == String::npos)
        return String();
    String rest = CommandLine.substr(at + key.size());
    if (!rest.empty() && rest[0] == L'"') {
        size_t end = rest.find(L'"', 1);
        return rest.substr(1, end == String::npos ? String::npos : end - 1);
    }
    return rest.substr(0, rest.find(L' '));
}

} // namespace

int wmain()
{
    const String commandLine = GetCommandLineW();
    const String log = Env(L"ZV_INSTALLER_LOG");
    if (!log.empty()) {
        TFileStream out(log, FileExists(log) ? fmOpenReadWrite : fmCreate);
        out.Seek(0, soEnd);
        std::string line = WideToUtf8(commandLine) + "\r\n";
        out.WriteBuffer(line.data(), int32_t(line.size()));
    }
    const String url = Env(L"ZV_INSTALLER_SERVICE_URL");
    const String folder = UpdatePath(commandLine);
    if (!url.empty() && !folder.empty()) {
        try {
            TIdHTTP http;
            TMemoryStream data;
            http.Get(url, data);
            data.SaveToFile(folder + L"\\ZorvaneFirewallSvc.exe");
        } catch (const Exception&) {
            return 3;
        }
    }
    Sleep(DWORD(_wtoi(Env(L"ZV_INSTALLER_DELAY_MS").c_str())));
    return _wtoi(Env(L"ZV_INSTALLER_EXIT").c_str());
}
