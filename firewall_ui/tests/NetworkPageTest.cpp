// The network page's refresh from the connection table: rows per application and connection updated in
// place, removed when gone, selection kept, protocol texts, numeric address order and the header's cycle.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "firewall_ui/uFrmNetwork.h"
#include "framework/Imaging.h"
#include "service_link/FirewallUnit.h"

namespace {

TDateTime FixedNow()
{
    return 44000.5;
}

TMyConInfo Con(uint32_t Socket, const wchar_t* Ip, int Port, int Type = 0, int Protocol = 6)
{
    TMyConInfo c;
    c.socket = Socket;
    c.ip = Ip;
    c.port = Port;
    c.conType = Type;
    c.sokProtocol = Protocol;
    c.dtunix = 1300000000;
    return c;
}

class NetworkPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Page = new TfrmNetwork(nullptr);
        Page->AfterConstruction();
        Page->TimerCon->SetEnabled(false);
        Page->Clock = FixedNow;
        NetTable.clear();
    }
    void TearDown() override
    {
        NetTable.clear();
        delete Page;
    }
    // The tree as "name/ip:port" lines in tree order, connection rows indented.
    std::vector<String> Rows()
    {
        std::vector<String> rows;
        for (PDataNode n = Page->VST3->GetFirst(); n; n = Page->VST3->GetNext(n)) {
            const TNetGridData* r = Page->Row(n);
            rows.push_back(r->level == 0 ? r->name
                                         : L"  " + r->name + L" " + r->ipText + L":" + Page->CellText(n, 4));
        }
        return rows;
    }
    PDataNode FindRow(const String& Name, const String& Ip = L"")
    {
        for (PDataNode n = Page->VST3->GetFirst(); n; n = Page->VST3->GetNext(n))
            if (Page->Row(n)->name == Name && Page->Row(n)->ipText == Ip)
                return n;
        return nullptr;
    }
    TfrmNetwork* Page = nullptr;
};

TEST(NetworkTexts, ProtocolNamesCarryTheDirection)
{
    struct {
        int Protocol, Type;
        const wchar_t* Text;
    } cases[] = {{6, 0, L"TCP OUT"}, {17, 1, L"UDP IN"},  {6, 2, L"TCP (listen)"}, {58, 0, L"ICMP OUT"},
                 {1, 1, L"ICMP IN"}, {2, 0, L"IGMP OUT"}, {255, 0, L"RAW OUT"},    {47, 0, L""}};
    for (const auto& c : cases)
        EXPECT_EQ(ProtocolText(Con(1, L"", 0, c.Type, c.Protocol)), c.Text) << c.Protocol << " " << c.Type;
    int a, b, c, d;
    OctetsOf(L"10.20.x.4", a, b, c, d);
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({10, 20, 0, 4}));
    OctetsOf(L"", a, b, c, d);
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 0, 0, 0}));
}

TEST_F(NetworkPage, RefreshAddsUpdatesAndRemovesRowsInPlace)
{
    NetTable = {{L"browser.exe", L"C:\\Apps", {Con(1, L"10.0.0.1", 80), Con(1, L"10.0.0.2", 443)}},
                {L"server.exe", L"C:\\Srv", {Con(7, L"0.0.0.0", 8080, 2)}},
                {L"idle.exe", L"C:\\Idle", {}}};
    Page->FillNetworkGrid();
    // The same socket with two addresses gives two rows; a listening socket shows no address.
    EXPECT_EQ(Rows(),
              std::vector<String>({L"browser.exe", L"  TCP OUT 10.0.0.1:80", L"  TCP OUT 10.0.0.2:443",
                                   L"server.exe", L"  TCP (listen) :8080"}));
    PDataNode app = FindRow(L"browser.exe");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(Page->CellText(app, 5), L"C:\\Apps");
    EXPECT_EQ(Page->CellText(app, 4), L"");
    EXPECT_EQ(Page->CellText(app, 1), L"12:00:00");
    // The list has no border of its own, so its columns fit it without a horizontal scroll bar.
    EXPECT_GE(Page->VST3->ClientWidth(), Page->VST3->Header().Columns().TotalWidth());

    // The same socket and address keep their row and take the new values; the server's row goes.
    Page->VST3->SetSelected(FindRow(L"TCP OUT", L"10.0.0.2"), true);
    Page->VST3->SetFocusedNode(FindRow(L"TCP OUT", L"10.0.0.2"));
    PDataNode kept = FindRow(L"TCP OUT", L"10.0.0.2");
    NetTable = {{L"browser.exe", L"C:\\Apps", {Con(1, L"10.0.0.2", 8443, 1, 17)}}};
    Page->FillNetworkGrid();
    EXPECT_EQ(Rows(), std::vector<String>({L"browser.exe", L"  UDP IN 10.0.0.2:8443"}));
    EXPECT_EQ(FindRow(L"UDP IN", L"10.0.0.2"), kept);
    EXPECT_EQ(Page->VST3->FocusedNode(), kept);
    EXPECT_TRUE(kept->States & vsSelected);

    // A deleted selected row leaves no selection behind.
    NetTable = {{L"mail.exe", L"C:\\Mail", {Con(3, L"10.0.0.9", 25)}}};
    Page->FillNetworkGrid();
    EXPECT_EQ(Rows(), std::vector<String>({L"mail.exe", L"  TCP OUT 10.0.0.9:25"}));
    EXPECT_EQ(Page->VST3->SelectedCount(), 0u);
}

TEST_F(NetworkPage, AddressesSortByTheirNumbersAndTheHeaderCyclesBackToInsertionOrder)
{
    NetTable = {{L"b.exe", L"C:\\B", {Con(1, L"10.0.0.1", 1), Con(2, L"9.0.0.1", 2), Con(3, L"9.0.0.10", 3)}},
                {L"a.exe", L"C:\\A", {Con(4, L"1.1.1.1", 4)}}};
    Page->FillNetworkGrid();
    const std::vector<String> inserted = {
        L"b.exe", L"  TCP OUT 10.0.0.1:1", L"  TCP OUT 9.0.0.1:2", L"  TCP OUT 9.0.0.10:3",
        L"a.exe", L"  TCP OUT 1.1.1.1:4"};
    ASSERT_EQ(Rows(), inserted);

    Page->VST3HeaderClick(3, mbLeft);
    // Application rows keep their order; their connections sort by number, not by text.
    EXPECT_EQ(Rows(), std::vector<String>({L"b.exe", L"  TCP OUT 9.0.0.1:2", L"  TCP OUT 9.0.0.10:3",
                                           L"  TCP OUT 10.0.0.1:1", L"a.exe", L"  TCP OUT 1.1.1.1:4"}));
    Page->VST3HeaderClick(3, mbLeft);
    EXPECT_EQ(Page->VST3->Header().SortDirection(), sdDescending);
    Page->VST3HeaderClick(3, mbLeft);
    EXPECT_EQ(Page->VST3->Header().SortColumn(), -1);
    EXPECT_EQ(Rows(), inserted);

    // Sorted by application name, a refresh keeps the order; column 0 does nothing.
    Page->VST3HeaderClick(2, mbLeft);
    Page->VST3HeaderClick(0, mbLeft);
    Page->FillNetworkGrid();
    EXPECT_EQ(Rows().front(), L"a.exe");
}

// What the mouse does to the tree window: header clicks sort every column each way with the third click
// back to the order of insertion, and a press on an application's expand glyph toggles its connections.
TEST_F(NetworkPage, HeaderClicksSortAndAPressOnTheGlyphExpandsThroughTheTreeWindow)
{
    NetTable = {{L"b.exe", L"C:\\B", {Con(1, L"10.0.0.1", 1), Con(2, L"9.0.0.1", 2)}},
                {L"a.exe", L"C:\\A", {Con(4, L"1.1.1.1", 4)}}};
    Page->SetBounds(-3000, -3000, 727, 490);
    Page->VST3->HandleNeeded();
    Page->FillNetworkGrid();
    TDataStringTree* vst = Page->VST3;
    auto send = [&](UINT Msg, WPARAM W, int X, int Y) {
        SendMessageW(vst->Handle(), Msg, W, MAKELPARAM(X, Y));
    };
    auto clickHeader = [&](int Column) {
        int left = 0, right = 0;
        vst->Header().Columns().GetColumnBounds(Column, left, right);
        const TPoint p = vst->ClientToScreen(TPoint((left + right) / 2, -5));
        send(WM_NCLBUTTONDOWN, HTBORDER, p.x, p.y);
        send(WM_NCLBUTTONUP, HTBORDER, p.x, p.y);
    };
    for (int col = 1; col <= 5; ++col) {
        clickHeader(col);
        EXPECT_EQ(vst->Header().SortColumn(), col);
        EXPECT_EQ(vst->Header().SortDirection(), sdAscending);
        clickHeader(col);
        EXPECT_EQ(vst->Header().SortDirection(), sdDescending);
        clickHeader(col);
        EXPECT_EQ(vst->Header().SortColumn(), NoColumn);
    }
    clickHeader(2);
    EXPECT_EQ(Rows().front(), L"a.exe");
    clickHeader(0); // the glyph column sorts nothing
    EXPECT_EQ(vst->Header().SortColumn(), 2);

    PDataNode app = FindRow(L"b.exe");
    ASSERT_NE(app, nullptr);
    ASSERT_FALSE(vst->GetNodeExpanded(app));
    const TRect cell = vst->GetDisplayRect(app, 0, false);
    const int x = (cell.left + cell.right) / 2, y = (cell.top + cell.bottom) / 2;
    send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    send(WM_LBUTTONUP, 0, x, y);
    EXPECT_TRUE(vst->GetNodeExpanded(app));
    EXPECT_EQ(vst->FocusedNode(), app);
    EXPECT_TRUE(app->States & vsSelected);
    // A press elsewhere in the row selects without toggling; the glyph again collapses.
    const TRect name = vst->GetDisplayRect(app, 2, false);
    send(WM_LBUTTONDOWN, MK_LBUTTON, name.left + 5, y);
    send(WM_LBUTTONUP, 0, name.left + 5, y);
    EXPECT_TRUE(vst->GetNodeExpanded(app));
    send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    send(WM_LBUTTONUP, 0, x, y);
    EXPECT_FALSE(vst->GetNodeExpanded(app));
}

TEST_F(NetworkPage, RowPicturesComeWithThePagesWindow)
{
    // The page is made at the program's start, before anyone opens it: its rows' pictures wait for its
    // window.
    ASSERT_FALSE(Page->HandleAllocated());
    const struct {
        bool Expanded, Hot;
        const wchar_t* Picture;
    } cases[] = {{false, false, L"imgrow"},
                 {false, true, L"imgrow_k"},
                 {true, false, L"imgrow_fk"},
                 {true, true, L"imgrow_k_fk"}};
    for (const auto& c : cases)
        EXPECT_EQ(Page->RowPicture(c.Expanded, c.Hot), nullptr) << c.Picture;

    Page->SetBounds(-3000, -3000, 727, 490);
    Page->HandleNeeded();
    for (const auto& c : cases) {
        const TPngImage* shown = Page->RowPicture(c.Expanded, c.Hot);
        ASSERT_NE(shown, nullptr) << c.Picture;
        const std::unique_ptr<TPngImage> alike = PngResource(c.Picture);
        EXPECT_EQ(shown->Width(), alike->Width()) << c.Picture;
        EXPECT_EQ(shown->Height(), alike->Height()) << c.Picture;
    }
}

TEST_F(NetworkPage, RowsAddedToTheUnsortedTreeGoAfterTheOldOnes)
{
    NetTable = {{L"first.exe", L"C:\\F", {Con(1, L"10.0.0.1", 1), Con(2, L"10.0.0.2", 2)}}};
    Page->FillNetworkGrid();
    NetTable = {
        {L"first.exe", L"C:\\F", {Con(1, L"10.0.0.1", 1), Con(2, L"10.0.0.2", 2), Con(3, L"10.0.0.3", 3)}},
        {L"second.exe", L"C:\\S", {Con(4, L"10.0.0.4", 4)}}};
    Page->FillNetworkGrid();
    Page->FillNetworkGrid(); // a refresh renumbers and must keep that order
    EXPECT_EQ(Rows(), std::vector<String>({L"first.exe", L"  TCP OUT 10.0.0.1:1", L"  TCP OUT 10.0.0.2:2",
                                           L"  TCP OUT 10.0.0.3:3", L"second.exe", L"  TCP OUT 10.0.0.4:4"}));
    EXPECT_EQ(Page->FSortIdx, 2);
}

TEST_F(NetworkPage, LanguageSwitchRecaptionsTheColumnsAndIgnoresOtherIndexes)
{
    Page->ChangeLanguage(2);
    const String german = Page->VST3->Header().Columns()[1].Text();
    const String title = Page->LbNetCap->Caption();
    Page->ChangeLanguage(-1);
    Page->ChangeLanguage(3);
    EXPECT_EQ(Page->VST3->Header().Columns()[1].Text(), german);
    EXPECT_EQ(Page->LbNetCap->Caption(), title);
    Page->ChangeLanguage(0);
    EXPECT_EQ(Page->VST3->Header().Columns()[1].Text(), L"Time");
    EXPECT_EQ(Page->LbNetCap->Caption(), L"Network Activity");
}

} // namespace
