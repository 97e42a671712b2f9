// A test service that stands in for the firewall service during update tests. It registers as
// "ZorvaneFirewallSvc", runs until it is stopped, and at every start appends a line to "testservice.log"
// beside its executable: "start <marker> <stage>", where marker is the last 8 bytes of its own file (the
// tests append a marker to tell a replaced executable from the original) and stage is the value
// "updatestage" under the HKEY_LOCAL_MACHINE key named in "testservice.key" beside it (when present).
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const wchar_t ServiceName[] = L"ZorvaneFirewallSvc";
SERVICE_STATUS_HANDLE StatusHandle = nullptr;
HANDLE StopEvent = nullptr;

std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

std::string ReadAll(const std::wstring& Path)
{
    std::ifstream in(Path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Marker()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string data = ReadAll(path);
    std::string tail = data.size() >= 8 ? data.substr(data.size() - 8) : data;
    for (char& c : tail)
        if (c < 'A' || c > 'Z')
            c = '.';
    return tail;
}

std::string UpdateStage()
{
    std::string key = ReadAll(ExeFolder() + L"testservice.key");
    while (!key.empty() && (key.back() == '\r' || key.back() == '\n'))
        key.pop_back();
    if (key.empty())
        return "-";
    char value[64] = {};
    DWORD size = sizeof(value) - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, (key + "\\Update").c_str(), "updatestage", RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS)
        return "-";
    return value;
}

void SetState(DWORD State)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = State;
    status.dwControlsAccepted = State == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(StatusHandle, &status);
}

DWORD WINAPI Handler(DWORD Control, DWORD, void*, void*)
{
    if (Control == SERVICE_CONTROL_STOP) {
        SetState(SERVICE_STOP_PENDING);
        SetEvent(StopEvent);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    StatusHandle = RegisterServiceCtrlHandlerExW(ServiceName, Handler, nullptr);
    if (!StatusHandle)
        return;
    StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        std::ofstream log((ExeFolder() + L"testservice.log").c_str(), std::ios::app | std::ios::binary);
        log << "start " << Marker() << " " << UpdateStage() << "\r\n";
    }
    SetState(SERVICE_RUNNING);
    WaitForSingleObject(StopEvent, INFINITE);
    CloseHandle(StopEvent);
    SetState(SERVICE_STOPPED);
}

} // namespace

int wmain()
{
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(ServiceName), ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
