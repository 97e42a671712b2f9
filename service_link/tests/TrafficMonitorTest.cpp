#include <gtest/gtest.h>

#include "FakeWindows.h"
#include "service_link/TrafficMonitor.h"

namespace {

uint32_t FakeTicks = 0;
uint32_t ReadFakeTicks()
{
    return FakeTicks;
}

class Monitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeTicks = 100000;
        SetTickCountFunc(ReadFakeTicks);
    }
    void TearDown() override
    {
        SetTickCountFunc(nullptr);
        NetTable.clear();
    }
    void Traffic(const String& App, const String& Path, int32_t Sent, int32_t Received)
    {
        Key.PutString(L"TraffData\\" + App, L"path", Path);
        Key.PutDword(L"TraffData\\" + App, L"sendbytes", Sent);
        Key.PutDword(L"TraffData\\" + App, L"recvbytes", Received);
    }
    // conType_conKind_sokType_sokProtocol_protWithCon_ip_port_tickcount_dtunix
    void Connection(const String& App, const String& Path, const String& Name, int ConType, int Open,
                    const String& Tick)
    {
        Key.PutString(L"Connections\\" + App, L"path", Path);
        Key.PutString(L"Connections\\" + App, Name,
                      IntToStr(ConType) + L"_1_2_6_" + IntToStr(Open) + L"_10.0.0.1_443_" + Tick +
                          L"_1700000000");
    }

    fake::TTestProductKey Key;
    fake::TMain Main;
    TTrafficMonitor Mon{Main};
};

TEST(MonitorFormat, FormatRateBands)
{
    struct {
        int64_t Value;
        const wchar_t* Text;
    } cases[] = {{-5, L"0"},     {9, L"0"},      {10, L"0.01"},           {250, L"0.25"},
                 {999, L"1.00"}, {1000, L"1.0"}, {5000, L"5.0"},          {9999, L"10.0"},
                 {10000, L"10"}, {12345, L"12"}, {5000000000, L"5000000"}};
    TFormatSettings fs = FormatSettings();
    for (auto& c : cases) {
        String expected = c.Text;
        for (auto& ch : expected)
            if (ch == L'.')
                ch = fs.DecimalSeparator;
        EXPECT_EQ(FormatRate(c.Value), expected) << c.Value;
    }
}

TEST(MonitorParse, ConnectionValuesDecodeOrFailAsAWhole)
{
    TMyConInfo c;
    ASSERT_TRUE(ParseConnectionValue(L"4242_x", L"2_3_1_17_1_192.168.1.5_8080_-5_1700000123_extra_tail", c));
    EXPECT_EQ(c.socket, 4242u);
    EXPECT_EQ(c.conType, 2);
    EXPECT_EQ(c.conKind, 3);
    EXPECT_EQ(c.sokType, 1);
    EXPECT_EQ(c.sokProtocol, 17);
    EXPECT_EQ(c.protWithCon, 1);
    EXPECT_EQ(c.ip, L"192.168.1.5");
    EXPECT_EQ(c.port, 8080);
    EXPECT_EQ(c.tickcount, 0xFFFFFFFBu); // a negative 32-bit reading of a large tick count
    EXPECT_EQ(c.dtunix, 1700000123);

    // A tick count past 2^31 written as the unsigned number it is.
    ASSERT_TRUE(ParseConnectionValue(L"1_", L"0_0_0_0_0_1.1.1.1_80_3000000000_5", c));
    EXPECT_EQ(c.tickcount, 3000000000u);

    const wchar_t* bad[][2] = {
        {L"12", L"0_0_0_0_1_1.1.1.1_80_5_5"},           // name without underscore
        {L"x_1", L"0_0_0_0_1_1.1.1.1_80_5_5"},          // socket not a number
        {L"1_a", L"0_0_0_0_1_1.1.1.1_80_5"},            // no underscore after the tick count
        {L"1_a", L"0_0_0_0_1_1.1.1.1_80"},              // fields missing
        {L"1_a", L"0_0_0_0_1_1.1.1.1_8x_5_5"},          // port not decimal
        {L"1_a", L"0_0_0_0_1_1.1.1.1_$50_5_5"},         // hexadecimal is not decimal
        {L"1_a", L"3000000000_0_0_0_1_1.1.1.1_80_5_5"}, // conType beyond 32 bits
        {L"1_a", L"0_0_0_0_1_1.1.1.1_80_5000000000_5"}, // tick count beyond 32 bits
        {L"1_a", L"0_0_0_0_1_1.1.1.1_80_5_"},           // empty time
    };
    for (auto& b : bad)
        EXPECT_FALSE(ParseConnectionValue(b[0], b[1], c)) << b[0] << L" " << b[1];
}

TEST_F(Monitor, TrafficCountersAreConsumedAndListedPerApplication)
{
    Traffic(L"a", L"C:\\Apps\\browser.exe", 300, 1200);
    Traffic(L"b", L"C:\\Apps\\idle.exe", 0, 0);
    Traffic(L"c", L"C:\\Apps\\odd.exe", 0, 0);
    Mon.TrafficUpdate();

    EXPECT_EQ(Key.GetDword(L"TraffData\\a", L"sendbytes"), 0);
    EXPECT_EQ(Key.GetDword(L"TraffData\\a", L"recvbytes"), 0);
    EXPECT_EQ(Key.GetDword(L"TraffData\\c", L"sendbytes"), 0);
    ASSERT_EQ(Mon.LastTraffVals().size(), 1u);
    EXPECT_EQ(Mon.LastTraffVals()[0].recv, 1200);
    EXPECT_EQ(Mon.LastTraffVals()[0].send, 300);
    EXPECT_EQ(Mon.LastTraffVals()[0].Ticks, 100000u);

    auto& calls = Main.Traffic.Calls;
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].Op, L"FlushBuf");
    EXPECT_EQ(calls[1].Op, L"AddArray");
    EXPECT_EQ(calls[1].First, 1200);
    EXPECT_EQ(calls[1].Second, 300);
    EXPECT_EQ(calls[2].Op, L"DeleteHint");
    EXPECT_EQ(calls[3].Op, L"DeleteHint");
    const auto& hint = calls[4];
    EXPECT_EQ(hint.Op, L"AddHint");
    EXPECT_TRUE(hint.ByteValues);
    ASSERT_EQ(hint.FirstList.size(), 1u);
    EXPECT_EQ(hint.FirstList[0].ProcName, L"browser.exe");
    EXPECT_EQ(hint.FirstList[0].Value, 1200);
    EXPECT_EQ(hint.SecondList[0].Value, 300);

    // The counters were consumed: the next tick reads nothing.
    Main.HintOpen = true;
    FakeTicks += 1000;
    Mon.TrafficUpdate();
    EXPECT_EQ(Mon.LastTraffVals().back().recv, 0);
    EXPECT_EQ(calls[calls.size() - 2].Op, L"AddBufValue");
    EXPECT_EQ(calls.back().Op, L"AddBufHint");
}

TEST_F(Monitor, RateAveragesTheLastTenSecondsAndKeepsTwentySamples)
{
    // A single sample half a second old counts as one second.
    Traffic(L"a", L"C:\\a.exe", 2500, 5000);
    Mon.TrafficUpdate();
    EXPECT_EQ(Main.LbTrafNum1().Caption(), FormatRate(5000));
    EXPECT_EQ(Main.LbTrafNum2().Caption(), FormatRate(2500));

    // 25 more samples of 2000 received bytes each, one a second; the display waits 3 seconds between shows.
    for (int i = 0; i < 25; ++i) {
        FakeTicks += 1000;
        Traffic(L"a", L"C:\\a.exe", 0, 2000);
        Mon.TrafficUpdate();
    }
    EXPECT_EQ(Mon.LastTraffVals().size(), MaxTraffSamples);
    // Shown at the 24th extra sample: newest back to the first ten seconds old, 11 samples over 10 s.
    EXPECT_EQ(Main.LbTrafNum1().Caption(), FormatRate(11 * 2000 / 10));
    EXPECT_EQ(Main.LbTrafNum2().Caption(), L"0");
}

TEST_F(Monitor, ClosedConnectionsStayThirtySecondsThenAreDeleted)
{
    const String app = L"C:\\Program Files\\Mail\\mail.exe";
    FakeTicks = 1000000;
    Connection(L"m", app, L"10_open", 0, 1, L"5");
    Connection(L"m", app, L"11_keep", 0, 0, IntToStr(1000000 - 29999));
    Connection(L"m", app, L"12_gone", 1, 0, IntToStr(1000000 - 30000));
    Connection(L"m", app, L"13_future", 1, 0, IntToStr(1000001)); // the counter has wrapped since
    Connection(L"m", app, L"14_other", 1, 2, L"5");               // neither counted nor deleted
    Connection(L"m", app, L"15_bad", 1, 1, L"x");                 // malformed: skipped
    // The service may spell the path value in capitals; it is the path, never a connection.
    Key.PutString(L"Connections\\n", L"PATH", L"C:\\net.exe");
    Key.PutString(L"Connections\\n", L"20_x", L"0_0_0_0_1_1.1.1.1_80_5_5");
    Mon.ConnectionsUpdate();

    ASSERT_EQ(NetTable.size(), 2u);
    EXPECT_EQ(NetTable[1].procname, L"net.exe");
    EXPECT_EQ(NetTable[1].cons.size(), 1u);
    EXPECT_EQ(NetTable[0].procname, L"mail.exe");
    EXPECT_EQ(NetTable[0].folder, L"C:\\Program Files\\Mail");
    ASSERT_EQ(NetTable[0].cons.size(), 2u);
    EXPECT_EQ(Main.LbConNum1().Caption(), L"0");
    EXPECT_EQ(Main.LbConNum2().Caption(), L"3");
    EXPECT_TRUE(Key.HasValue(L"Connections\\m", L"11_keep"));
    EXPECT_FALSE(Key.HasValue(L"Connections\\m", L"12_gone"));
    EXPECT_FALSE(Key.HasValue(L"Connections\\m", L"13_future"));
    EXPECT_TRUE(Key.HasValue(L"Connections\\m", L"14_other"));
    EXPECT_TRUE(Key.HasValue(L"Connections\\m", L"15_bad"));
    EXPECT_TRUE(Key.HasValue(L"Connections\\n", L"PATH"));
    const auto& hint = Main.Connections.Last();
    EXPECT_FALSE(hint.ByteValues);
    ASSERT_EQ(hint.SecondList.size(), 2u);
    EXPECT_EQ(hint.SecondList[0].FullPath, app);
    EXPECT_EQ(hint.SecondList[0].Value, 2);
}

TEST_F(Monitor, TickCountsPastTwoToTheThirtyOneKeepWorking)
{
    // Uptime beyond 24.8 days: our counter and the service's are both above 2^31.
    FakeTicks = 3000000000u;
    Connection(L"u", L"C:\\u.exe", L"1_a", 0, 0, L"2999990000");  // closed 10 s ago, unsigned text
    Connection(L"u", L"C:\\u.exe", L"2_b", 0, 0, L"-1294977296"); // 2999990000 as signed text
    Connection(L"u", L"C:\\u.exe", L"3_c", 0, 0, L"2999960000");  // closed 40 s ago
    Mon.ConnectionsUpdate();
    EXPECT_EQ(Main.LbConNum2().Caption(), L"2");
    EXPECT_TRUE(Key.HasValue(L"Connections\\u", L"1_a"));
    EXPECT_TRUE(Key.HasValue(L"Connections\\u", L"2_b"));
    EXPECT_FALSE(Key.HasValue(L"Connections\\u", L"3_c"));
}

TEST_F(Monitor, KeysOfOneApplicationAddUpAndIdleApplicationsStayInTheTable)
{
    Connection(L"a1", L"C:\\app.exe", L"1_x", 0, 1, L"5");
    Connection(L"a1", L"C:\\app.exe", L"2_x", 2, 1, L"5");
    Connection(L"a2", L"C:\\app.exe", L"3_x", 0, 1, L"5");
    Connection(L"idle", L"C:\\idle.exe", L"4_x", 0, 2, L"5");
    Mon.ConnectionsUpdate();

    ASSERT_EQ(NetTable.size(), 3u);
    EXPECT_TRUE(NetTable[2].cons.empty());
    EXPECT_EQ(Main.LbConNum1().Caption(), L"1");
    EXPECT_EQ(Main.LbConNum2().Caption(), L"2");
    const auto& hint = Main.Connections.Last();
    ASSERT_EQ(hint.FirstList.size(), 1u);
    EXPECT_EQ(hint.FirstList[0].Value, 1);
    EXPECT_EQ(hint.SecondList[0].Value, 2); // both keys, as in the total
    EXPECT_EQ(hint.First, 1);
    EXPECT_EQ(hint.Second, 2);
}

// A counter is a DWORD of bytes: 0x80000000 and above are large counts, not negative ones, and several of
// them add up past 32 bits.
TEST_F(Monitor, CountersFromTwoGigabytesUpCountAsTheBytesTheyAre)
{
    Traffic(L"a", L"C:\\a.exe", int32_t(0x80000000u), int32_t(0xFFFFFFFFu));
    Traffic(L"b", L"C:\\b.exe", int32_t(0x80000000u), 0);
    Mon.TrafficUpdate();
    ASSERT_EQ(Mon.LastTraffVals().size(), 1u);
    EXPECT_EQ(Mon.LastTraffVals()[0].send, 0x100000000LL);
    EXPECT_EQ(Mon.LastTraffVals()[0].recv, 0xFFFFFFFFLL);
    EXPECT_EQ(Main.LbTrafNum2().Caption(), FormatRate(0x100000000LL));
    EXPECT_EQ(Main.LbTrafNum1().Caption(), FormatRate(0xFFFFFFFFLL));
    const auto& hint = Main.Traffic.Last();
    ASSERT_EQ(hint.SecondList.size(), 2u);
    EXPECT_EQ(hint.SecondList[0].Value, double(0x80000000u));
    EXPECT_EQ(hint.FirstList[0].Value, double(0xFFFFFFFFu));
    EXPECT_EQ(hint.Second, double(0x100000000LL));
    EXPECT_EQ(Key.GetDword(L"TraffData\\a", L"sendbytes"), 0);
}

// One key whose values are of the wrong type is skipped alone: the other applications, the counters and
// the connection chart go on.
TEST_F(Monitor, AKeyOrValueOfTheWrongTypeIsSkippedAlone)
{
    Key.PutDword(L"Connections\\a_bad", L"path", 12);
    Key.PutString(L"Connections\\a_bad", L"1_x", L"0_0_0_6_1_1.1.1.1_80_5_5");
    Connection(L"b_good", L"C:\\good.exe", L"2_x", 0, 1, L"5");
    Key.PutDword(L"Connections\\b_good", L"3_x", 5); // a connection that is no string
    Connection(L"c_good", L"C:\\other.exe", L"4_x", 1, 1, L"5");
    Mon.ConnectionsUpdate();

    ASSERT_EQ(NetTable.size(), 2u);
    EXPECT_EQ(NetTable[0].procname, L"good.exe");
    EXPECT_EQ(NetTable[0].cons.size(), 1u);
    EXPECT_EQ(NetTable[1].procname, L"other.exe");
    EXPECT_EQ(Main.LbConNum1().Caption(), L"1");
    EXPECT_EQ(Main.LbConNum2().Caption(), L"1");
    ASSERT_FALSE(Main.Connections.Calls.empty());
    EXPECT_EQ(Main.Connections.Last().Second, 1);

    // A traffic key whose path is no string still hands over its counters.
    Key.PutDword(L"TraffData\\t", L"path", 1);
    Key.PutDword(L"TraffData\\u", L"sendbytes", 10);
    Key.PutString(L"TraffData\\u", L"path", L"C:\\u.exe");
    Mon.TrafficUpdate();
    EXPECT_EQ(Mon.LastTraffVals().back().send, 10);
}

TEST_F(Monitor, MissingKeysGiveAnEmptyPass)
{
    NetTable.push_back({L"stale.exe", L"C:", {}});
    Mon.Timer1Timer(nullptr);
    EXPECT_TRUE(NetTable.empty());
    EXPECT_EQ(Main.LbConNum1().Caption(), L"0");
    EXPECT_EQ(Main.LbTrafNum1().Caption(), L"0");
    ASSERT_EQ(Mon.LastTraffVals().size(), 1u);
    EXPECT_EQ(Mon.LastTraffVals()[0].recv, 0);
    EXPECT_EQ(Main.Connections.Calls.size(), 5u);
}

} // namespace
