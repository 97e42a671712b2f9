#pragma once
// Byte streams with 64-bit positions. Read/Write move what they can and return the count; ReadBuffer and
// WriteBuffer move everything or raise EReadError/EWriteError.

#include <cstdint>
#include <vector>

#include "framework/Strings.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;
    virtual int32_t Read(void* Buffer, int32_t Count) = 0;
    virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    void ReadBuffer(void* Buffer, int32_t Count);
    void WriteBuffer(const void* Buffer, int32_t Count);
    // Copies Count bytes from Source's position; Count 0 copies the whole of Source from its start.
    // Returns the number of bytes copied; a Source that ends early raises EReadError.
    virtual int64_t CopyFrom(TStream& Source, int64_t Count);

    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    virtual int64_t GetSize();
    virtual void SetSize(int64_t NewSize);
};

// Open modes and share modes of file streams, as the design numbers them. The low two bits choose the
// access, the next nibble what others may do meanwhile; fmCreate creates or truncates and may carry share
// bits in its low byte (fmCreate | fmShareDenyWrite).
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// A stream over a file handle that someone else owns.
class THandleStream : public TStream {
public:
    explicit THandleStream(void* AHandle);
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // One question to the system instead of three seeks; handles without a size fall back to seeking.
    int64_t GetSize() override;
    // Moves the end of the file; raises EStreamError with the system's reason when it cannot.
    void SetSize(int64_t NewSize) override;
    void* Handle() const { return FHandle; }

protected:
    void* FHandle;
};

// A file opened with one of the fm* modes; fmCreate may be combined with share bits. Failures raise
// EFCreateError or EFOpenError naming the file and the system's reason. The stream owns its handle.
class TFileStream : public THandleStream {
public:
    TFileStream(const String& AFileName, uint16_t Mode);
    ~TFileStream() override;
    const String& FileName() const { return FFileName; }

private:
    String FFileName;
};

class TMemoryStream : public TStream {
public:
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Positions past the end are allowed (a later Write fills the gap with zeros); before the start raise
    // EStreamError.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return int64_t(FData.size()); }
    void SetSize(int64_t NewSize) override;
    void Clear();
    // Replaces the content with the whole of Stream (read from its start); the position goes to 0.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const String& FileName);
    // Writes the whole content, whatever the position.
    void SaveToStream(TStream& Stream);
    void SaveToFile(const String& FileName);
    uint8_t* Memory() { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// A memory stream over a string's bytes in a given code page (UTF-8 by default; 1200 holds UTF-16LE).
class TStringStream : public TMemoryStream {
public:
    explicit TStringStream(const String& AString = String(), unsigned CodePage = CP_UTF8_PAGE);
    // The whole content decoded from the stream's code page.
    String DataString();
    // Writes S, encoded, at the position.
    void WriteString(const String& S);
    // Reads Count bytes from the position (fewer at the end) and decodes them.
    String ReadString(int32_t Count);
    unsigned CodePage() const { return FCodePage; }

private:
    std::vector<uint8_t> Encode(const String& S) const;
    String Decode(const uint8_t* Data, size_t Size) const;
    unsigned FCodePage;
};
