#include "service_link/TrafficMonitor.h"

#include <windows.h>

#include "framework/Registry.h"
#include "framework/StdCtrls.h"
#include "service_link/DecimalText.h"

namespace {

TTickCountFunc TickCountFunc = nullptr;

// Splits off the text before the next underscore; false when there is no underscore left.
bool TakeField(String& Rest, String& Field)
{
    size_t pos = Rest.find(L'_');
    if (pos == String::npos)
        return false;
    Field = Rest.substr(0, pos);
    Rest.erase(0, pos + 1);
    return true;
}

bool TakeInt32(String& Rest, int32_t& Value)
{
    String field;
    int64_t v;
    if (!TakeField(Rest, field) || !TryDecimalToInt64(field, INT32_MIN, INT32_MAX, v))
        return false;
    Value = int32_t(v);
    return true;
}

String SubKeyPath(const wchar_t* Name)
{
    return ProductKeyPath() + L"\\" + Name;
}

// The names of the sub-keys of a key of the product, empty when the key does not exist.
std::vector<String> ListSubKeys(const wchar_t* Name)
{
    std::vector<String> names;
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(SubKeyPath(Name)))
        reg.GetKeyNames(names);
    return names;
}

} // namespace

void SetTickCountFunc(TTickCountFunc Func)
{
    TickCountFunc = Func;
}

uint32_t CurrentTickCount()
{
    return TickCountFunc ? TickCountFunc() : uint32_t(GetTickCount());
}

String FormatRate(int64_t Value)
{
    if (Value < 10)
        return L"0";
    if (Value < 1000)
        return FormatFloat(L"0.00", double(Value) / 1000, FormatSettings());
    if (Value < 10000)
        return FormatFloat(L"0.0", double(Value) / 1000, FormatSettings());
    return IntToStr(Value / 1000);
}

uint32_t TicksSince(uint32_t Start, uint32_t Fallback)
{
    uint32_t now = CurrentTickCount();
    return now < Start ? Fallback : now - Start;
}

int FindProcValue(const std::vector<TProcValue>& List, const String& Path)
{
    for (size_t i = 0; i < List.size(); ++i)
        if (List[i].FullPath == Path)
            return int(i);
    return -1;
}

bool ParseConnectionValue(const String& Name, const String& Data, TMyConInfo& Con)
{
    TMyConInfo c;
    size_t us = Name.find(L'_');
    int64_t v;
    if (us == String::npos || !TryDecimalToInt64(Name.substr(0, us), 0, UINT32_MAX, v))
        return false;
    c.socket = uint32_t(v);
    String rest = Data, field;
    if (!TakeInt32(rest, c.conType) || !TakeInt32(rest, c.conKind) || !TakeInt32(rest, c.sokType) ||
        !TakeInt32(rest, c.sokProtocol) || !TakeInt32(rest, c.protWithCon) || !TakeField(rest, c.ip) ||
        !TakeInt32(rest, c.port))
        return false;
    // The service's tick count passes 2^31 after 24.8 days of uptime; take it as the unsigned number it is,
    // whether it was written that way or as its signed 32-bit reading.
    if (!TakeField(rest, field) || !TryDecimalToInt64(field, INT32_MIN, UINT32_MAX, v))
        return false;
    c.tickcount = uint32_t(v);
    size_t end = rest.find(L'_');
    if (!TryDecimalToInt64(end == String::npos ? rest : rest.substr(0, end), INT64_MIN, INT64_MAX, c.dtunix))
        return false;
    Con = c;
    return true;
}

void TTrafficMonitor::Timer1Timer(TObject*)
{
    TrafficUpdate();
    ConnectionsUpdate();
}

void TTrafficMonitor::TrafficUpdate()
{
    // The monitor must never stop the timer or bother the user: a pass that fails leaves the chart and
    // labels as they were and the next second tries again.
    try {
        TrafficPass();
    } catch (...) {
    }
}

void TTrafficMonitor::ConnectionsUpdate()
{
    try {
        ConnectionsPass();
    } catch (...) {
    }
}

void TTrafficMonitor::TrafficPass()
{
    int64_t recvTotal = 0, sendTotal = 0;
    std::vector<TProcValue> recvList, sendList;
    for (const String& name : ListSubKeys(TraffDataKeyName)) {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(SubKeyPath(TraffDataKeyName) + L"\\" + name, false))
            continue;
        String path;
        // A counter is a DWORD: 0x80000000 and above are bytes too, not a negative count.
        uint32_t sent = 0, received = 0;
        // What was read before a failure still counts; the rest of this application's values waits for
        // the next tick.
        try {
            path = reg.ReadString(L"path");
            if (reg.ValueExists(L"sendbytes")) {
                sent = uint32_t(reg.ReadInteger(L"sendbytes"));
                if (sent != 0)
                    reg.WriteInteger(L"sendbytes", 0);
                sendTotal += sent;
            }
            if (reg.ValueExists(L"recvbytes")) {
                received = uint32_t(reg.ReadInteger(L"recvbytes"));
                if (received != 0)
                    reg.WriteInteger(L"recvbytes", 0);
                recvTotal += received;
            }
        } catch (const Exception&) {
        }
        if (sent > 0 || received > 0) {
            TProcValue s, r;
            s.ProcName = r.ProcName = ExtractFileName(path);
            s.Value = sent;
            r.Value = received;
            sendList.push_back(s);
            recvList.push_back(r);
        }
    }
    if (FLastTraffVals.size() >= MaxTraffSamples)
        FLastTraffVals.erase(FLastTraffVals.begin());
    FLastTraffVals.push_back({recvTotal, sendTotal, CurrentTickCount()});
    FeedChart(FMain.FTrafficChartFrame(), recvTotal, sendTotal, recvList, sendList, true);
    ShowRate();
}

void TTrafficMonitor::ShowRate()
{
    uint32_t now = CurrentTickCount();
    if (uint32_t(now - FLastRateTicks) < 3000) {
        if (now < FLastRateTicks)
            FLastRateTicks = now;
        return;
    }
    int64_t recvSum = 0, sendSum = 0;
    uint32_t age = 1;
    for (auto it = FLastTraffVals.rbegin(); it != FLastTraffVals.rend(); ++it) {
        recvSum += it->recv;
        sendSum += it->send;
        age = uint32_t(now - it->Ticks) / 1000;
        if (age >= 10)
            break;
    }
    if (age < 1)
        age = 1;
    FMain.LbTrafNum1().SetCaption(FormatRate(recvSum / int64_t(age)));
    FMain.LbTrafNum2().SetCaption(FormatRate(sendSum / int64_t(age)));
    FLastRateTicks = CurrentTickCount();
}

void TTrafficMonitor::ConnectionsPass()
{
    int64_t inTotal = 0, outTotal = 0;
    std::vector<TProcValue> inList, outList;
    NetTable.clear();
    for (const String& name : ListSubKeys(ConnectionsKeyName)) {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(SubKeyPath(ConnectionsKeyName) + L"\\" + name, false))
            continue;
        int inCount = 0, outCount = 0;
        // A key whose "path" is no string (or that vanished meanwhile) is skipped alone: the others, the
        // counters and the charts go on.
        String path;
        std::vector<String> values;
        try {
            path = reg.ReadString(L"path");
            reg.GetValueNames(values);
        } catch (const Exception&) {
            continue;
        }
        NetTable.push_back({ExtractFileName(path), ExcludeTrailingPathDelimiter(ExtractFilePath(path)), {}});
        TNetTableInfo& entry = NetTable.back();
        for (const String& valueName : values) {
            // One malformed or vanished connection must not hide the others.
            try {
                if (LowerCase(valueName) == L"path")
                    continue;
                TMyConInfo con;
                if (!ParseConnectionValue(valueName, reg.ReadString(valueName), con))
                    continue;
                bool open = con.protWithCon == 1;
                bool recentlyClosed =
                    con.protWithCon == 0 && TicksSince(con.tickcount, 1000000000) < ClosedConnectionKeepMs;
                if (open || recentlyClosed) {
                    (con.conType == 0 ? outCount : inCount)++;
                    entry.cons.push_back(con);
                } else if (con.protWithCon == 0) {
                    reg.DeleteValue(valueName);
                }
            } catch (const Exception&) {
            }
        }
        inTotal += inCount;
        outTotal += outCount;
        if (inCount > 0 || outCount > 0) {
            int i = FindProcValue(outList, path);
            if (i < 0) {
                i = int(outList.size());
                outList.emplace_back();
                inList.emplace_back();
                outList[i].ProcName = inList[i].ProcName = ExtractFileName(path);
                outList[i].FullPath = inList[i].FullPath = path;
            }
            // Two keys of one application add up here as they do in the totals.
            outList[i].Value += outCount;
            inList[i].Value += inCount;
        }
    }
    FMain.LbConNum1().SetCaption(IntToStr(inTotal));
    FMain.LbConNum2().SetCaption(IntToStr(outTotal));
    FeedChart(FMain.FTrafficChartFrame2(), inTotal, outTotal, inList, outList, false);
}

void TTrafficMonitor::FeedChart(TTrafficChartFrameLink& Chart, int64_t First, int64_t Second,
                                const std::vector<TProcValue>& FirstList,
                                const std::vector<TProcValue>& SecondList, bool ByteValues)
{
    if (FMain.Form2Open()) {
        Chart.AddBufValue(double(First), double(Second));
        Chart.AddBufHintProcesses(FirstList, SecondList, First, Second, ByteValues);
        return;
    }
    Chart.FlushBuf();
    Chart.AddArrayValues({double(First)}, {double(Second)});
    Chart.DeleteHintValues(hlFirst, 0, 1);
    Chart.DeleteHintValues(hlSecond, 0, 1);
    Chart.AddHintProcesses(FirstList, SecondList, First, Second, ByteValues);
}
