// The HTTP client against the loopback server: headers, redirects, errors, time-outs, cut and unanswered
// replies, limits, progress and the multipart POST.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

#include "framework/Http.h"
#include "framework/Streams.h"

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

} // namespace
