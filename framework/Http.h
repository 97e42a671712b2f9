#pragma once
// A small HTTP client over WinINet: GET (as text or into a stream, with progress) and POST of a
// multipart/form-data body. One object serves one thread at a time; Abort may be called from any thread.
//
// Errors raise: EIdHTTPProtocolException for a reply with status 400 or above (ErrorCode holds the status),
// EIdConnClosedGracefully for a connection closed without a reply or a body shorter than its announced
// Content-Length, EIdAborted when Abort was
// called during a transfer, and EIdException for everything the system reports (the message carries the
// WinINet error code). A reply that stalls longer than ReadTimeout raises EIdReadTimeout; one whose body is
// larger than MaxContentLength raises EIdReplyTooLarge; more redirects than RedirectLimit raise
// EIdTooManyRedirects, and a request that is not done within TotalTimeout raises EIdTimeLimit.

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/Component.h"
#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "framework/Strings.h"

class EIdException : public Exception {
public:
    using Exception::Exception;
    EIdException(const String& Msg, unsigned long SysError) : Exception(Msg), SystemError(SysError) {}
    unsigned long SystemError = 0;
};

class EIdHTTPProtocolException : public EIdException {
public:
    EIdHTTPProtocolException(int AErrorCode, const String& Msg) : EIdException(Msg), ErrorCode(AErrorCode) {}
    int ErrorCode;
};

class EIdConnClosedGracefully : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdReadTimeout : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdReplyTooLarge : public EIdException {
public:
    using EIdException::EIdException;
};

// The server redirected more often than RedirectLimit allows (a loop, or a chain too long to trust).
class EIdTooManyRedirects : public EIdException {
public:
    using EIdException::EIdException;
};

// The request as a whole (redirects, reply and body) took longer than TotalTimeout: a server that sends its
// answer a byte at a time never lets a read time-out fire.
class EIdTimeLimit : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdAborted : public EIdException {
public:
    using EIdException::EIdException;
};

// A multipart/form-data body: text fields and files, sent in the order they were added.
class TIdMultiPartFormDataStream {
public:
    TIdMultiPartFormDataStream();

    // Text fields go out as UTF-8.
    void AddFormField(const String& FieldName, const String& FieldValue);
    // The file is read when the body is built (at the POST); a file that cannot be read raises then.
    void AddFile(const String& FieldName, const String& FileName, const String& ContentType);
    void Clear() { FParts.clear(); }

    // The body's bytes with a boundary that occurs in none of the parts.
    std::vector<uint8_t> Build();
    // "multipart/form-data; boundary=..." for the body last built.
    String RequestContentType() const;
    const std::string& Boundary() const { return FBoundary; }

private:
    struct TPart {
        String Name;
        String Value;    // a field's value
        String FileName; // a file's full name; empty for fields
        String ContentType;
    };
    std::vector<TPart> FParts;
    std::string FBoundary;
};

class TIdHTTP {
public:
    TIdHTTP() = default;
    ~TIdHTTP() = default;
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    String UserAgent = L"Zorvane";
    String Accept = L"text/html, */*";
    String AcceptLanguage = L"ru";
    bool AllowCookies = false;
    bool HandleRedirects = true;
    // Redirects followed before the request gives up. The system's own following knows no limit, so a server
    // that redirects to itself would keep the request going for good: the client follows them itself.
    int RedirectLimit = 5;
    uint32_t ConnectTimeout = 10000;
    uint32_t ReadTimeout = 600000;
    // The longest a request may take from its first connection to its last byte, in ms; 0 sets no bound.
    uint32_t TotalTimeout = 0;
    // The largest reply body taken, in bytes; -1 takes any. A larger one is refused before it is stored.
    int64_t MaxContentLength = -1;

    // Called on the transferring thread with the number of body bytes just received. Its exception (a
    // cancel) belongs to the transfer, which it ends.
    TFrameworkEvent<void(int64_t Count)> OnWork;

    // The text of the reply (UTF-8 when the reply says so, else the ANSI code page).
    String Get(const String& URL);
    // The reply's body appended to Dest.
    void Get(const String& URL, TStream& Dest);
    // Posts the body; returns the reply's text.
    String Post(const String& URL, TIdMultiPartFormDataStream& Body);

    // Ends a running transfer from another thread; the transferring call raises EIdAborted.
    void Abort() { FAborted = true; }

    // Of the last request: the final status code (after redirects), the announced length (-1 when none)
    // and the final address.
    int ResponseCode() const { return FResponseCode; }
    int64_t ContentLength() const { return FContentLength; }
    const String& FinalURL() const { return FFinalURL; }
    const String& ContentType() const { return FContentType; }

private:
    void Request(const wchar_t* Verb, const String& URL, const String& ExtraHeaders,
                 const std::vector<uint8_t>* Body, TStream& Dest);
    // One exchange with the server, through Session; true, with Location the absolute address to ask next,
    // when the reply is a redirect to follow (its body is not read). Deadline: the tick count the whole
    // request must end by, or 0.
    bool Exchange(void* Session, const String& Verb, const String& URL, const String& ExtraHeaders,
                  const std::vector<uint8_t>* Body, TStream& Dest, uint64_t Deadline, String& Location);
    String DecodeText(const std::vector<uint8_t>& Bytes) const;

    std::atomic<bool> FAborted{false};
    int FResponseCode = 0;
    int64_t FContentLength = -1;
    String FFinalURL;
    String FContentType;
};
