// The HTTP client over WinINet: one request with its time-outs and failures, and the multipart body.
#include "framework/Http.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// The smallest status a reply's status line can carry.
constexpr DWORD MinStatusCode = 100;
// Winsock's "timed out" (WSAETIMEDOUT): Wine's WinINet passes it on as it is from a wait for more of a body.
constexpr DWORD SocketTimedOut = 10060;

// Closes a WinINet handle (session, connection or request).
class TInetHandle {
public:
    explicit TInetHandle(HINTERNET AHandle = nullptr) : FHandle(AHandle) {}
    ~TInetHandle()
    {
        if (FHandle)
            InternetCloseHandle(FHandle);
    }
    TInetHandle(const TInetHandle&) = delete;
    TInetHandle& operator=(const TInetHandle&) = delete;
    HINTERNET Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    HINTERNET FHandle;
};

[[noreturn]] void RaiseInetError(const String& What)
{
    DWORD error = GetLastError();
    throw EIdException(What + L" failed (WinINet error " + IntToStr(int64_t(error)) + L")", error);
}

void SetTimeout(HINTERNET Handle, DWORD Option, uint32_t Ms)
{
    DWORD value = Ms;
    InternetSetOptionW(Handle, Option, &value, sizeof(value));
}

String QueryString(HINTERNET Request, DWORD Info)
{
    DWORD size = 0;
    HttpQueryInfoW(Request, Info, nullptr, &size, nullptr);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return String();
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
    if (!HttpQueryInfoW(Request, Info, buffer.data(), &size, nullptr))
        return String();
    return String(buffer.data());
}

std::string RandomBoundary()
{
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::mt19937 generator(device());
    std::string result = "----------ZvBoundary";
    for (int i = 0; i < 24; ++i)
        result += digits[generator() % 16];
    return result;
}

// Quotation marks and line breaks would end the header parameter early.
std::string HeaderParam(const String& S)
{
    std::string text = WideToUtf8(S);
    for (char& c : text)
        if (c == '"' || c == '\r' || c == '\n')
            c = '_';
    return text;
}

bool Contains(const std::vector<uint8_t>& Data, const std::string& Needle)
{
    return std::search(Data.begin(), Data.end(), Needle.begin(), Needle.end()) != Data.end();
}

} // namespace

TIdMultiPartFormDataStream::TIdMultiPartFormDataStream() : FBoundary(RandomBoundary()) {}

void TIdMultiPartFormDataStream::AddFormField(const String& FieldName, const String& FieldValue)
{
    FParts.push_back({FieldName, FieldValue, String(), String()});
}

void TIdMultiPartFormDataStream::AddFile(const String& FieldName, const String& FileName,
                                         const String& ContentType)
{
    FParts.push_back({FieldName, String(), FileName, ContentType});
}

std::vector<uint8_t> TIdMultiPartFormDataStream::Build()
{
    struct TRawPart {
        std::string Head;
        std::vector<uint8_t> Data;
    };
    std::vector<TRawPart> raw;
    for (const TPart& part : FParts) {
        TRawPart r;
        r.Head = "Content-Disposition: form-data; name=\"" + HeaderParam(part.Name) + "\"";
        if (part.FileName.empty()) {
            std::string value = WideToUtf8(part.Value);
            r.Data.assign(value.begin(), value.end());
        } else {
            r.Head += "; filename=\"" + HeaderParam(ExtractFileName(part.FileName)) + "\"";
            r.Head += "\r\nContent-Type: " + HeaderParam(part.ContentType);
            TFileStream file(part.FileName, fmOpenRead | fmShareDenyNone);
            r.Data.resize(size_t(file.GetSize()));
            if (!r.Data.empty())
                file.ReadBuffer(r.Data.data(), int32_t(r.Data.size()));
        }
        raw.push_back(std::move(r));
    }
    // A boundary inside a part would cut it short on the server.
    for (bool clash = true; clash;) {
        clash = false;
        for (const TRawPart& r : raw)
            if (Contains(r.Data, FBoundary)) {
                FBoundary = RandomBoundary();
                clash = true;
                break;
            }
    }
    std::vector<uint8_t> body;
    auto append = [&body](const std::string& S) { body.insert(body.end(), S.begin(), S.end()); };
    for (const TRawPart& r : raw) {
        append("--" + FBoundary + "\r\n" + r.Head + "\r\n\r\n");
        body.insert(body.end(), r.Data.begin(), r.Data.end());
        append("\r\n");
    }
    append("--" + FBoundary + "--\r\n");
    return body;
}

String TIdMultiPartFormDataStream::RequestContentType() const
{
    return L"multipart/form-data; boundary=" + Utf8ToWide(FBoundary);
}

String TIdHTTP::DecodeText(const std::vector<uint8_t>& Bytes) const
{
    std::string raw(Bytes.begin(), Bytes.end());
    if (Pos(L"utf-8", LowerCase(FContentType)) > 0)
        return Utf8ToWide(raw);
    return AnsiToWide(AnsiString(raw.begin(), raw.end()));
}

String TIdHTTP::Get(const String& URL)
{
    TMemoryStream data;
    Get(URL, data);
    return DecodeText(data.Bytes());
}

void TIdHTTP::Get(const String& URL, TStream& Dest)
{
    Request(L"GET", URL, String(), nullptr, Dest);
}

String TIdHTTP::Post(const String& URL, TIdMultiPartFormDataStream& Body)
{
    std::vector<uint8_t> bytes = Body.Build();
    TMemoryStream reply;
    Request(L"POST", URL, L"Content-Type: " + Body.RequestContentType() + L"\r\n", &bytes, reply);
    return DecodeText(reply.Bytes());
}

namespace {

constexpr DWORD NoTimeLimit = 0xFFFFFFFF;

bool IsRedirect(DWORD Status)
{
    return Status == HTTP_STATUS_MOVED || Status == HTTP_STATUS_REDIRECT ||
           Status == HTTP_STATUS_REDIRECT_METHOD || Status == HTTP_STATUS_REDIRECT_KEEP_VERB ||
           Status == HTTP_STATUS_PERMANENT_REDIRECT;
}

// Location resolved against the address that answered with it: servers send relative ones too.
String ResolveLocation(const String& Base, const String& Location)
{
    DWORD size = 2048;
    std::vector<wchar_t> buffer(size);
    if (!InternetCombineUrlW(Base.c_str(), Location.c_str(), buffer.data(), &size, 0)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return String();
        buffer.resize(size + 1);
        if (!InternetCombineUrlW(Base.c_str(), Location.c_str(), buffer.data(), &size, 0))
            return String();
    }
    return String(buffer.data());
}

} // namespace

void TIdHTTP::Request(const wchar_t* Verb, const String& URL, const String& ExtraHeaders,
                      const std::vector<uint8_t>* Body, TStream& Dest)
{
    FAborted = false;
    FResponseCode = 0;
    FContentLength = -1;
    FFinalURL = URL;
    FContentType.clear();
    const uint64_t deadline = TotalTimeout ? GetTickCount64() + TotalTimeout : 0;

    TInetHandle session(InternetOpenW(UserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session)
        RaiseInetError(L"Opening the Internet session");

    String verb = Verb, url = URL, extraHeaders = ExtraHeaders;
    const std::vector<uint8_t>* body = Body;
    for (int redirects = 0;; ++redirects) {
        String location;
        if (!Exchange(session.Get(), verb, url, extraHeaders, body, Dest, deadline, location))
            return;
        if (redirects >= RedirectLimit)
            throw EIdTooManyRedirects(L"The server redirected the request for " + URL + L" more than " +
                                      IntToStr(int64_t(RedirectLimit)) + L" times (last to " + location +
                                      L")");
        // As browsers do: a form moved by 301, 302 or 303 is fetched as a page; 307 and 308 keep the
        // method and its body.
        if (FResponseCode != HTTP_STATUS_REDIRECT_KEEP_VERB &&
            FResponseCode != HTTP_STATUS_PERMANENT_REDIRECT && verb != L"GET") {
            verb = L"GET";
            body = nullptr;
            extraHeaders.clear();
        }
        url = location;
        FFinalURL = url;
    }
}

bool TIdHTTP::Exchange(void* Session, const String& Verb, const String& URL, const String& ExtraHeaders,
                       const std::vector<uint8_t>* Body, TStream& Dest, uint64_t Deadline, String& Location)
{
    FResponseCode = 0;
    FContentLength = -1;
    FContentType.clear();
    // The time left of the whole request's bound; every wait of this exchange is cut to it.
    auto timeLeft = [Deadline]() -> uint64_t {
        if (!Deadline)
            return NoTimeLimit;
        const uint64_t now = GetTickCount64();
        return now >= Deadline ? 0 : Deadline - now;
    };
    auto timeLimitError = [this, &URL] {
        return EIdTimeLimit(L"The request for " + URL + L" did not end within " +
                            IntToStr(int64_t(TotalTimeout)) + L" ms");
    };
    auto bounded = [&timeLeft](uint32_t Ms) {
        return DWORD(std::max<uint64_t>(1, std::min<uint64_t>(Ms, timeLeft())));
    };
    if (timeLeft() == 0)
        throw timeLimitError();

    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    wchar_t host[256] = {}, path[2048] = {}, extra[2048] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 2048;
    if (!InternetCrackUrlW(URL.c_str(), 0, 0, &parts))
        RaiseInetError(L"Reading the address \"" + URL + L"\"");
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        throw EIdException(L"Not an HTTP address: \"" + URL + L"\"");

    HINTERNET session = HINTERNET(Session);
    const DWORD readTimeout = bounded(ReadTimeout);
    SetTimeout(session, INTERNET_OPTION_CONNECT_TIMEOUT, bounded(ConnectTimeout));
    SetTimeout(session, INTERNET_OPTION_RECEIVE_TIMEOUT, readTimeout);
    SetTimeout(session, INTERNET_OPTION_SEND_TIMEOUT, readTimeout);

    TInetHandle connection(
        InternetConnectW(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection)
        RaiseInetError(L"Connecting to " + String(host));

    // Redirects are followed here, never by the system, which sets them no limit.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (!AllowCookies)
        flags |= INTERNET_FLAG_NO_COOKIES;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS)
        flags |= INTERNET_FLAG_SECURE;
    String object = String(path) + String(extra);
    if (object.empty())
        object = L"/";
    HINTERNET requestHandle =
        HttpOpenRequestW(connection.Get(), Verb.c_str(), object.c_str(), nullptr, nullptr, nullptr, flags, 0);
    if (!requestHandle)
        RaiseInetError(L"Opening the request");
    // The request takes its own time-outs: set on the session alone they do not reach a request under Wine.
    SetTimeout(requestHandle, INTERNET_OPTION_CONNECT_TIMEOUT, bounded(ConnectTimeout));
    SetTimeout(requestHandle, INTERNET_OPTION_RECEIVE_TIMEOUT, readTimeout);
    SetTimeout(requestHandle, INTERNET_OPTION_SEND_TIMEOUT, readTimeout);
    TInetHandle request(requestHandle);
    // WinINet under Wine reports its own receive time-out as an aborted connection (or, waiting for more of a
    // body, as the socket's time-out); a connection that failed after waiting the whole time-out since the
    // last byte (give or take the tick) is taken for the time-out.
    uint64_t lastActivity = GetTickCount64();
    auto raise = [&](const String& What) {
        const DWORD error = GetLastError();
        const bool waitedOut = error == ERROR_INTERNET_TIMEOUT || error == SocketTimedOut ||
                               (error == ERROR_INTERNET_CONNECTION_ABORTED &&
                                GetTickCount64() - lastActivity + 100 >= readTimeout);
        if (Deadline && timeLeft() == 0)
            throw timeLimitError();
        if (waitedOut)
            throw EIdReadTimeout(What + L": no reply within the read time-out");
        SetLastError(error);
        RaiseInetError(What);
    };

    String headers =
        L"Accept: " + Accept + L"\r\nAccept-Language: " + AcceptLanguage + L"\r\n" + ExtraHeaders;
    BOOL sent = HttpSendRequestW(request.Get(), headers.c_str(), DWORD(headers.size()),
                                 Body && !Body->empty() ? const_cast<uint8_t*>(Body->data()) : nullptr,
                                 Body ? DWORD(Body->size()) : 0);
    if (!sent)
        raise(L"Sending the request to " + URL);
    lastActivity = GetTickCount64();
    if (timeLeft() == 0)
        throw timeLimitError();

    DWORD status = 0, size = sizeof(status);
    if (!HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr))
        raise(L"Reading the reply's status");
    // A connection that the server closed before any reply comes back as a success with status 0 (and an
    // empty body under Wine): no status line is no answer.
    if (status < MinStatusCode)
        throw EIdConnClosedGracefully(L"The server closed the connection to " + URL + L" without a reply");
    FResponseCode = int(status);
    FContentType = QueryString(request.Get(), HTTP_QUERY_CONTENT_TYPE);
    String length = QueryString(request.Get(), HTTP_QUERY_CONTENT_LENGTH);
    if (!length.empty())
        FContentLength = StrToInt64Def(Trim(length), -1);

    if (HandleRedirects && IsRedirect(status)) {
        const String location = Trim(QueryString(request.Get(), HTTP_QUERY_LOCATION));
        // A redirect that names no usable address is an answer of its own: the caller gets it as it came.
        if (!location.empty()) {
            Location = ResolveLocation(URL, location);
            if (Location.empty())
                throw EIdException(L"The server at " + URL + L" redirected to an unusable address: \"" +
                                   location + L"\"");
            return true;
        }
    }

    if (status >= 400)
        throw EIdHTTPProtocolException(int(status), L"HTTP/1.1 " + IntToStr(int64_t(status)) + L" " +
                                                        QueryString(request.Get(), HTTP_QUERY_STATUS_TEXT));

    auto tooLarge = [this](int64_t Size) {
        return EIdReplyTooLarge(L"The reply of " + IntToStr(Size) + L" bytes or more exceeds the limit of " +
                                IntToStr(MaxContentLength) + L" bytes");
    };
    if (MaxContentLength >= 0 && FContentLength > MaxContentLength)
        throw tooLarge(FContentLength);

    int64_t total = 0;
    uint8_t buffer[16384];
    for (;;) {
        if (FAborted)
            throw EIdAborted(L"The transfer was aborted");
        // A read asks for no more than has come: a full buffer's read waits until the buffer is full, which
        // a reply that keeps coming a byte at a time takes ages to do, and the bound below would come late.
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request.Get(), &available, 0, 0))
            raise(L"Reading the reply from " + URL);
        // Under Wine a wait that ran out tells "nothing more", as the end of the reply does: after waiting
        // the whole time-out it is the time-out, or a reply that stalls would pass for complete.
        if (available == 0 && GetTickCount64() - lastActivity + 100 >= readTimeout)
            throw EIdReadTimeout(L"Reading the reply from " + URL +
                                 L": nothing came within the read time-out");
        lastActivity = GetTickCount64();
        // Such a reply never lets the read time-out fire.
        if (timeLeft() == 0)
            throw timeLimitError();
        if (available == 0)
            break;
        DWORD read = 0;
        if (!InternetReadFile(request.Get(), buffer, std::min<DWORD>(available, sizeof(buffer)), &read))
            raise(L"Reading the reply from " + URL);
        lastActivity = GetTickCount64();
        if (read == 0)
            break;
        if (MaxContentLength >= 0 && total + read > MaxContentLength)
            throw tooLarge(total + read);
        Dest.WriteBuffer(buffer, int32_t(read));
        total += read;
        THandlerEntry::Call(OnWork, int64_t(read));
    }
    // A connection that closed early looks like a normal end to the reader: only the announced length tells.
    if (FContentLength >= 0 && total < FContentLength)
        throw EIdConnClosedGracefully(L"The reply ended after " + IntToStr(total) + L" of " +
                                      IntToStr(FContentLength) + L" bytes");
    return false;
}
