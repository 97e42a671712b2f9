// The HTTP client against the loopback server: headers, redirects and their limit, errors, time-outs and the
// bound on a whole request, cut and unanswered replies, limits, progress and the multipart POST.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

#include "framework/Http.h"
#include "framework/Streams.h"
#include "framework/tests/LoopbackReceived.h"

// These run against tools/testserver.py, started by tools/loopback_test.py; without it they skip.
namespace {

String Env(const wchar_t* Name)
{
    wchar_t buffer[1024];
    DWORD n = GetEnvironmentVariableW(Name, buffer, 1024);
    return n > 0 && n < 1024 ? String(buffer, n) : String();
}

class HttpLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env(L"ZV_HTTP_PORT").empty())
            GTEST_SKIP() << "needs the loopback server (tools/loopback_test.py)";
        Base = L"http://127.0.0.1:" + Env(L"ZV_HTTP_PORT");
        Root = Env(L"ZV_HTTP_ROOT");
    }
    String Base, Root;
};

std::string ReadFile(const String& Path)
{
    std::ifstream in(Path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(HttpLoopback, SendsUserAgentAcceptAndLanguageHeaders)
{
    TIdHTTP http;
    String text = http.Get(Base + L"/echo");
    EXPECT_NE(text.find(L"User-Agent: Zorvane\n"), String::npos) << text;
    EXPECT_NE(text.find(L"Accept: text/html, */*\n"), String::npos) << text;
    EXPECT_NE(text.find(L"Accept-Language: ru\n"), String::npos) << text;
    EXPECT_EQ(text.find(L"Cookie"), String::npos) << text;
    EXPECT_EQ(http.ResponseCode(), 200);
}

TEST_F(HttpLoopback, FollowsRedirectsOnlyWhenAsked)
{
    TIdHTTP http;
    String text = http.Get(Base + L"/redirect?to=/echo");
    EXPECT_NE(text.find(L"User-Agent: Zorvane\n"), String::npos) << text;
    EXPECT_EQ(http.ResponseCode(), 200);
    EXPECT_NE(http.FinalURL().find(L"/echo"), String::npos);

    http.HandleRedirects = false;
    TMemoryStream body;
    http.Get(Base + L"/redirect?to=/echo", body);
    EXPECT_EQ(http.ResponseCode(), 302);
}

TEST_F(HttpLoopback, ErrorStatusRaisesWithItsCode)
{
    TIdHTTP http;
    try {
        http.Get(Base + L"/no/such/file");
        FAIL() << "no exception";
    } catch (const EIdHTTPProtocolException& e) {
        EXPECT_EQ(e.ErrorCode, 404);
    }
}

TEST_F(HttpLoopback, SlowReplyHitsTheReadTimeout)
{
    TIdHTTP http;
    http.ReadTimeout = 500;
    EXPECT_THROW(http.Get(Base + L"/slow?sec=2"), EIdReadTimeout);
}

// A body that stops coming half-way is the read time-out, not a reply cut short, nor a complete one.
TEST_F(HttpLoopback, ReplyThatStallsMidwayHitsTheReadTimeout)
{
    TIdHTTP http;
    http.ReadTimeout = 1000;
    TMemoryStream body;
    const DWORD start = GetTickCount();
    EXPECT_THROW(http.Get(Base + L"/drip?bytes=20000&chunks=2&delay=5", body), EIdReadTimeout);
    EXPECT_LT(GetTickCount() - start, 4500u);
    // Pieces that come within the time-out are a reply like any other.
    TMemoryStream whole;
    http.Get(Base + L"/drip?bytes=20000&chunks=4&delay=0.3", whole);
    EXPECT_EQ(whole.GetSize(), 20000);
}

TEST_F(HttpLoopback, ReplyShorterThanAnnouncedRaises)
{
    TIdHTTP http;
    TMemoryStream body;
    EXPECT_THROW(http.Get(Base + L"/truncated?announce=5000&send=100", body), EIdConnClosedGracefully);
}

// A server that takes the request and then closes or resets the connection has not answered: neither a
// GET nor a POST may come back as an empty success.
TEST_F(HttpLoopback, ConnectionEndedWithoutAReplyRaises)
{
    for (const wchar_t* how : {L"/close", L"/reset"}) {
        SCOPED_TRACE(WideToUtf8(how));
        TIdHTTP http;
        TMemoryStream body;
        EXPECT_THROW(http.Get(Base + how + L"/echo", body), EIdException);
        EXPECT_EQ(body.GetSize(), 0);
        TIdMultiPartFormDataStream form;
        form.AddFormField(L"product", L"Zorvane Firewall");
        EXPECT_THROW(http.Post(Base + how + L"/bugreport.php", form), EIdException);
    }
}

TEST_F(HttpLoopback, ReplyLargerThanTheLimitIsRefused)
{
    TIdHTTP http;
    http.MaxContentLength = 49999;
    TMemoryStream body;
    EXPECT_THROW(http.Get(Base + L"/drip?bytes=50000&chunks=5&delay=0.01", body), EIdReplyTooLarge);
    EXPECT_EQ(body.GetSize(), 0);
    http.MaxContentLength = 50000;
    http.Get(Base + L"/drip?bytes=50000&chunks=5&delay=0.01", body);
    EXPECT_EQ(body.GetSize(), 50000);
}

TEST_F(HttpLoopback, ProgressCountsEveryByte)
{
    TIdHTTP http;
    int64_t total = 0;
    http.OnWork = [&total](int64_t Count) { total += Count; };
    TMemoryStream body;
    http.Get(Base + L"/drip?bytes=50000&chunks=5&delay=0.01", body);
    EXPECT_EQ(total, 50000);
    EXPECT_EQ(body.GetSize(), 50000);
}

TEST_F(HttpLoopback, MultipartPostCarriesPartsInOrderWithNames)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const String file = String(temp) + L"zv_http_part.zip";
    {
        TFileStream out(file, fmCreate);
        out.WriteBuffer("PK\x05\x06 binary\r\n--", 17);
    }
    TIdMultiPartFormDataStream body;
    body.AddFormField(L"product", L"Zorvane Firewall");
    body.AddFormField(L"error", L"error=\x00e9t\x00e9");
    body.AddFile(L"zipfile", file, L"application/zip");
    TIdHTTP http;
    http.Post(Base + L"/bugreport.php", body);
    EXPECT_EQ(http.ResponseCode(), 200);
    DeleteFileW(file.c_str());

    const String folder = Root + L"\\received\\1\\";
    EXPECT_EQ(ReadFile(folder + L"parts.txt"),
              "product|||16\nerror|||11\nzipfile|zv_http_part.zip|application/zip|17\n");
    EXPECT_EQ(ReadFile(folder + L"part1.bin"), "error=\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(ReadFile(folder + L"part2.bin"), std::string("PK\x05\x06 binary\r\n--", 17));
    EXPECT_NE(ReadFile(folder + L"headers.txt").find("User-Agent: Zorvane"), std::string::npos);
}

// How many requests the server's log holds for addresses containing Part.
int RequestsFor(const String& Root, const std::string& Part)
{
    std::istringstream log(ReadFile(Root + L"\\requests.log"));
    int n = 0;
    for (std::string line; std::getline(log, line);)
        n += line.find(Part) != std::string::npos;
    return n;
}

// A server that redirects to itself or in a ring is followed only as far as the limit, then the request
// fails with its own exception; a chain within the limit, with absolute, rooted or relative addresses, is
// followed to its answer.
TEST_F(HttpLoopback, RedirectsAreFollowedUpToTheLimitAndNoFurther)
{
    const struct {
        String Path;
        bool Answered;
        const char* Final; // the address the answer came from
    } cases[] = {
        {L"/loop/update/version_fw.xml", false, ""},
        {L"/ring/a/update/version_fw.xml", false, ""},
        {L"/chain/6/echo", false, ""},
        {L"/chain/5/echo", true, "/echo"},
        {L"/chain/2/echo", true, "/echo"},
        {L"/redirect?to=echo", true, "/echo"},
        {L"/redirect?to=chain/1/echo&code=301", true, "/echo"},
        {L"/redirect?to=/echo&code=303", true, "/echo"},
        {L"/redirect?to=/echo&code=308", true, "/echo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Path));
        TIdHTTP http;
        ASSERT_EQ(http.RedirectLimit, 5);
        const std::string tag = WideToUtf8(c.Path.substr(1, c.Path.find(L'/', 1) - 1));
        const int before = RequestsFor(Root, tag);
        const DWORD start = GetTickCount();
        if (c.Answered) {
            const String text = http.Get(Base + c.Path);
            EXPECT_NE(text.find(L"User-Agent: Zorvane\n"), String::npos) << WideToUtf8(text);
            EXPECT_EQ(http.ResponseCode(), 200);
            EXPECT_EQ(WideToUtf8(http.FinalURL()), WideToUtf8(Base) + c.Final);
        } else {
            EXPECT_THROW(http.Get(Base + c.Path), EIdTooManyRedirects);
            // The first request and five redirects followed, no more.
            EXPECT_EQ(RequestsFor(Root, tag) - before, 6);
        }
        EXPECT_LT(GetTickCount() - start, 30000u);
    }
    // The limit is the caller's.
    TIdHTTP http;
    http.RedirectLimit = 1;
    EXPECT_THROW(http.Get(Base + L"/chain/2/echo"), EIdTooManyRedirects);
    EXPECT_NE(http.Get(Base + L"/chain/1/echo").find(L"User-Agent"), String::npos);
}

// A form redirected with 307 goes on to its new address with its body; one that loops fails as a GET does.
TEST_F(HttpLoopback, PostFollowsAChainWithItsBodyAndGivesUpOnALoop)
{
    TIdMultiPartFormDataStream form;
    form.AddFormField(L"product", L"Zorvane Firewall");
    TIdHTTP http;
    const int before = ReportsReceived(Root);
    EXPECT_EQ(http.Post(Base + L"/chain/2/bugreport.php", form), L"OK");
    EXPECT_EQ(ReportsReceived(Root), before + 1);
    EXPECT_EQ(ReadFile(Root + L"\\received\\" + std::to_wstring(before + 1) + L"\\parts.txt"),
              "product|||16\n");
    for (const wchar_t* path : {L"/loop/bugreport.php", L"/ring/a/bugreport.php"}) {
        SCOPED_TRACE(WideToUtf8(path));
        EXPECT_THROW(http.Post(Base + path, form), EIdTooManyRedirects);
    }
    EXPECT_EQ(ReportsReceived(Root), before + 1);
}

// A server that sends its answer a byte at a time never lets the read time-out fire: the bound on the whole
// request ends it, and the same client is good for the next request.
TEST_F(HttpLoopback, ATrickledAnswerEndsAtTheBoundOfTheWholeRequest)
{
    TIdHTTP http;
    http.ReadTimeout = 1000;
    http.TotalTimeout = 2500;
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "POST" : "GET");
        const DWORD start = GetTickCount();
        if (post) {
            TIdMultiPartFormDataStream form;
            form.AddFormField(L"product", L"Zorvane Firewall");
            EXPECT_THROW(http.Post(Base + L"/trickle/bugreport.php", form), EIdTimeLimit);
        } else {
            TMemoryStream body;
            EXPECT_THROW(http.Get(Base + L"/trickle/update/version_fw.xml", body), EIdTimeLimit);
        }
        const DWORD took = GetTickCount() - start;
        EXPECT_GE(took, 2400u);
        EXPECT_LT(took, 2500u + 5000u);
    }
    // Answers that come within the bound are untouched by it.
    EXPECT_NE(http.Get(Base + L"/chain/2/echo").find(L"User-Agent"), String::npos);
    TMemoryStream body;
    http.Get(Base + L"/drip?bytes=5000&chunks=5&delay=0.2", body);
    EXPECT_EQ(body.GetSize(), 5000);
}

} // namespace
