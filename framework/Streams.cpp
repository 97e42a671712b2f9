// Byte streams over memory, handles and files: the positions, sizes and copies every reader and writer
// of the program stands on.
#include "framework/Streams.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/Exceptions.h"

namespace {

// Encode and Decode handle this page themselves, two bytes per character with the low byte first.
// Other pages go through WideToCodePage and CodePageToWide.
constexpr unsigned CodePageUtf16LE = 1200;

String WithReason(const String& Text, DWORD Error)
{
    return Text + L". " + SysErrorMessage(Error);
}

} // namespace

// --- TStream
// ------------------------------------------------------------------------------------------------

void TStream::ReadBuffer(void* Buffer, int32_t Count)
{
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError(L"Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError(L"Stream write error");
}

// A Count of 0 means the whole source from its start; any other count copies from the source's
// current position. Data lands at this stream's own position, and the result is the number of
// bytes copied.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.GetSize();
    }
    if (Count < 0)
        throw EStreamError(L"Invalid stream copy count");
    constexpr int32_t chunk = 1 << 16;
    // The buffer never exceeds one chunk: 150000 bytes go as 65536, 65536 and 18928. An empty
    // source gives an empty buffer and the loop does not run.
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(Count, chunk)));
    int64_t left = Count;
    while (left > 0) {
        int32_t n = int32_t(std::min<int64_t>(left, chunk));
        Source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return Count;
}

// Measures by seeking to the end and back, so it works only on a stream that can seek, and the
// position is briefly elsewhere.
int64_t TStream::GetSize()
{
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    throw EStreamError(L"Stream size cannot be changed");
}

// --- THandleStream ----------------------------------------------------------------------------------------

THandleStream::THandleStream(void* AHandle) : FHandle(AHandle) {}

int32_t THandleStream::Read(void* Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    DWORD done = 0;
    if (!ReadFile(FHandle, Buffer, DWORD(Count), &done, nullptr))
        return 0;
    return int32_t(done);
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    DWORD done = 0;
    if (!WriteFile(FHandle, Buffer, DWORD(Count), &done, nullptr))
        return 0;
    return int32_t(done);
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    LARGE_INTEGER distance;
    distance.QuadPart = Offset;
    LARGE_INTEGER result{};
    // Indexed by the origin, so the order here must match the values of TSeekOrigin.
    static const DWORD methods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (!SetFilePointerEx(FHandle, distance, &result, methods[Origin]))
        throw EStreamError(WithReason(L"Cannot move the stream position", GetLastError()));
    return result.QuadPart;
}

int64_t THandleStream::GetSize()
{
    LARGE_INTEGER size{};
    if (GetFileSizeEx(FHandle, &size))
        return size.QuadPart;
    // A handle GetFileSizeEx refuses is measured by seeking, which throws if that fails too.
    return TStream::GetSize();
}

void THandleStream::SetSize(int64_t NewSize)
{
    int64_t keep = GetPosition();
    // SetEndOfFile cuts or extends at the current position, so the position has to be moved there
    // first.
    Seek(NewSize, soBeginning);
    if (!SetEndOfFile(FHandle)) {
        // The code is taken before seeking back, as that call may overwrite it.
        DWORD error = GetLastError();
        Seek(keep, soBeginning);
        throw EStreamError(WithReason(L"Cannot change the stream size", error));
    }
    // After shrinking below the old position, the stream stays at its new end: from position 100,
    // a size of 40 leaves it at 40.
    if (keep < NewSize)
        Seek(keep, soBeginning);
}

// --- TFileStream ------------------------------------------------------------------------------------------

namespace {

// What others may do while the file is open, by the share nibble. Compatibility mode has no meaning on
// Win32 and behaves as exclusive.
bool ShareFlags(uint16_t Mode, DWORD& Share)
{
    static const DWORD shares[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE};
    // The nibble is the table's index: 0x20 gives 2, shared reading; 0x50 gives 5, past the table,
    // and is refused.
    unsigned index = (Mode & 0xF0) >> 4;
    if (index >= std::size(shares))
        return false;
    Share = shares[index];
    return true;
}

} // namespace

TFileStream::TFileStream(const String& AFileName, uint16_t Mode)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(AFileName)
{
    bool create = (Mode & fmCreate) == fmCreate;
    DWORD share = 0;
    // The share nibble is checked in both cases. Opening also demands an empty high byte and an
    // access nibble of 0 to 2, which keeps the index into the access table below in range.
    bool valid = ShareFlags(Mode, share) && (create || ((Mode & 0xFF00) == 0 && (Mode & 0x0F) <= 2));
    if (!valid) {
        String text = create ? L"Cannot create file \"" : L"Cannot open file \"";
        text += AFileName + L"\". " + SysErrorMessage(ERROR_INVALID_PARAMETER);
        if (create)
            throw EFCreateError(text);
        throw EFOpenError(text);
    }
    if (create) {
        FHandle = CreateFileW(AFileName.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (FHandle == INVALID_HANDLE_VALUE)
            throw EFCreateError(WithReason(L"Cannot create file \"" + AFileName + L"\"", GetLastError()));
        return;
    }
    static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    FHandle = CreateFileW(AFileName.c_str(), access[Mode & 3], share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE)
        throw EFOpenError(WithReason(L"Cannot open file \"" + AFileName + L"\"", GetLastError()));
}

TFileStream::~TFileStream()
{
    if (FHandle != INVALID_HANDLE_VALUE)
        CloseHandle(FHandle);
}

// --- TMemoryStream ----------------------------------------------------------------------------------------

int32_t TMemoryStream::Read(void* Buffer, int32_t Count)
{
    int64_t size = GetSize();
    // Seek may leave the position past the end; reading there yields 0 bytes.
    if (Count <= 0 || FPosition >= size)
        return 0;
    int32_t n = int32_t(std::min<int64_t>(Count, size - FPosition));
    std::memcpy(Buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    int64_t end = FPosition + Count;
    // Grows only when the write passes the end. With 4 bytes held and the position at 6, writing 3
    // makes the size 9, and the skipped bytes 4 and 5 are zero.
    if (end > GetSize())
        SetSize(end);
    std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
    FPosition = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : GetSize();
    int64_t target = base + Offset;
    // Only a negative target is refused, and the position is then unchanged. A target beyond the
    // end is kept without growing the data; the next Write does that.
    if (target < 0)
        throw EStreamError(L"Invalid stream position");
    FPosition = target;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    // Checking against max_size first leaves lack of memory as the failure to catch below; the old
    // contents survive it.
    if (NewSize < 0 || uint64_t(NewSize) > FData.max_size())
        throw EStreamError(L"Invalid stream size");
    try {
        FData.resize(size_t(NewSize));
    } catch (const std::bad_alloc&) {
        throw EStreamError(L"Out of memory while expanding memory stream");
    }
    // Shrinking pulls the position back to the new end.
    if (FPosition > NewSize)
        FPosition = NewSize;
}

void TMemoryStream::Clear()
{
    FData.clear();
    FData.shrink_to_fit();
    FPosition = 0;
}

// Replaces the contents with the whole of the source, wherever its position was, and leaves this
// stream at its start.
void TMemoryStream::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    int64_t size = Stream.GetSize();
    SetSize(size);
    FPosition = 0;
    uint8_t* p = FData.data();
    for (int64_t left = size; left > 0;) {
        // ReadBuffer counts in 32 bits, so larger data goes in parts: 3000000000 bytes are read as
        // 2147483647 and then 852516353.
        int32_t n = int32_t(std::min<int64_t>(left, std::numeric_limits<int32_t>::max()));
        Stream.ReadBuffer(p, n);
        p += n;
        left -= n;
    }
}

void TMemoryStream::LoadFromFile(const String& FileName)
{
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

// Writes all the data at the target's current position; this stream's own position is neither used
// nor moved.
void TMemoryStream::SaveToStream(TStream& Stream)
{
    const uint8_t* p = FData.data();
    for (int64_t left = GetSize(); left > 0;) {
        int32_t n = int32_t(std::min<int64_t>(left, std::numeric_limits<int32_t>::max()));
        Stream.WriteBuffer(p, n);
        p += n;
        left -= n;
    }
}

void TMemoryStream::SaveToFile(const String& FileName)
{
    // Creating empties a file that already exists, so no old bytes remain after shorter data.
    TFileStream file(FileName, fmCreate);
    SaveToStream(file);
}

// --- TStringStream ----------------------------------------------------------------------------------------

TStringStream::TStringStream(const String& AString, unsigned CodePage) : FCodePage(CodePage)
{
    WriteString(AString);
    // Writing left the position after the text; reading is to begin at its start.
    SetPosition(0);
}

std::vector<uint8_t> TStringStream::Encode(const String& S) const
{
    if (FCodePage == CodePageUtf16LE) {
        std::vector<uint8_t> bytes(S.size() * 2);
        for (size_t i = 0; i < S.size(); ++i) {
            // U+20AC becomes the bytes AC 20.
            bytes[2 * i] = uint8_t(S[i] & 0xFF);
            bytes[2 * i + 1] = uint8_t(S[i] >> 8);
        }
        return bytes;
    }
    AnsiString bytes = WideToCodePage(S, FCodePage);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

String TStringStream::Decode(const uint8_t* Data, size_t Size) const
{
    if (FCodePage == CodePageUtf16LE) {
        // An odd last byte is dropped: 5 bytes give 2 characters.
        String text(Size / 2, L'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = wchar_t(Data[2 * i] | (Data[2 * i + 1] << 8));
        return text;
    }
    return CodePageToWide(AnsiString(reinterpret_cast<const char*>(Data), Size), FCodePage);
}

String TStringStream::DataString()
{
    return Decode(Bytes().data(), Bytes().size());
}

void TStringStream::WriteString(const String& S)
{
    std::vector<uint8_t> bytes = Encode(S);
    if (!bytes.empty())
        WriteBuffer(bytes.data(), int32_t(bytes.size()));
}

// Count is in bytes, not characters: in UTF-16, 6 bytes give 3 characters. A negative count reads
// nothing.
String TStringStream::ReadString(int32_t Count)
{
    std::vector<uint8_t> bytes(size_t(std::max(Count, 0)));
    // Near the end fewer bytes arrive, and the buffer is cut to those so that its unused zeros are
    // not decoded.
    bytes.resize(size_t(Read(bytes.data(), int32_t(bytes.size()))));
    return Decode(bytes.data(), bytes.size());
}
