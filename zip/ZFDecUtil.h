#pragma once
// The base of the archiver's small cipher library: chainable coding objects, text formats for binary data
// and a few byte helpers. Only the path the archiver needs is complete; the rest keeps its shape and says
// "Not implemented" when used.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Component.h"
#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "framework/Strings.h"

ZV_DECLARE_EXCEPTION(EProtection, Exception)
ZV_DECLARE_EXCEPTION(EStringFormat, Exception)

enum TPAction { paEncode, paDecode, paScramble, paCalc, paWipe };
using TPActions = unsigned;
constexpr TPActions PActionBit(TPAction A)
{
    return 1u << unsigned(A);
}
constexpr TPActions AllPActions = 0x1F;

// Reports (done, total) while streams are coded; (0, 0) when a run ends. Nothing in the program sets it.
extern std::function<void(int64_t Done, int64_t Total)> ZFProgressCallback;

class TProtection : public TObject, public std::enable_shared_from_this<TProtection> {
public:
    explicit TProtection(std::shared_ptr<TProtection> AProtection = nullptr);
    ~TProtection() override = default;

    std::shared_ptr<TProtection> Protection() const { return FProtection; }
    // Raises EProtection when the new chain leads back to this object.
    void SetProtection(std::shared_ptr<TProtection> Value);
    TPActions Actions() const { return FActions; }
    void SetActions(TPActions Value) { FActions = Value; }

    virtual void BeginCoding(TPAction Action);
    virtual void EndCoding(TPAction Action);
    virtual void CodeBlock(void* Buffer, int32_t Size, TPAction Action);
    // Size below 0: the whole source from position 0. Dest nil: code Source in place.
    virtual void CodeStream(TStream* Source, TStream* Dest, TPAction Action, int32_t Size);
    virtual void CodeFile(const String& Source, const String& Dest, TPAction Action);
    virtual RawByteString CodeString(const RawByteString& Source, TPAction Action, int32_t Format);
    virtual int32_t CodeBuffer(void* Buffer, int32_t Size, TPAction Action);
    int32_t Identity();

protected:
    std::shared_ptr<TProtection> FProtection;
    TPActions FActions = AllPActions;
};

// Text formats are used as classes: one shared instance per format, looked up by code.
class TStringFormat {
public:
    virtual ~TStringFormat() = default;
    virtual RawByteString ToStr(const char* Value, int32_t Len) const; // text -> binary
    virtual RawByteString StrTo(const char* Value, int32_t Len) const; // binary -> text
    virtual String Name() const { return L"copy Input to Output"; }
    virtual int32_t Format() const { return 1; }
    virtual bool IsValid(const char* Value, int32_t Len, bool ToStr) const { return true; }
    virtual const char* CharTable() const { return nullptr; }
    virtual String ClassName() const { return L"TStringFormat"; }
};

class TStringFormat_HEX : public TStringFormat {
public:
    RawByteString ToStr(const char* Value, int32_t Len) const override;
    RawByteString StrTo(const char* Value, int32_t Len) const override;
    String Name() const override { return L"Hexadecimal"; }
    int32_t Format() const override { return 16; }
    bool IsValid(const char* Value, int32_t Len, bool ToStr) const override;
    const char* CharTable() const override;
    String ClassName() const override { return L"TStringFormat_HEX"; }
};

class TStringFormat_HEXL : public TStringFormat_HEX {
public:
    String Name() const override { return L"Hexadecimal lowercase"; }
    int32_t Format() const override { return 1016; }
    const char* CharTable() const override;
    String ClassName() const override { return L"TStringFormat_HEXL"; }
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
public:
    RawByteString ToStr(const char* Value, int32_t Len) const override;
    RawByteString StrTo(const char* Value, int32_t Len) const override;
    String Name() const override { return L"MIME Base 64"; }
    int32_t Format() const override { return 4196; }
    const char* CharTable() const override;
    String ClassName() const override { return L"TStringFormat_MIME64"; }
};

class TStringFormat_UU : public TStringFormat {
public:
    RawByteString ToStr(const char* Value, int32_t Len) const override;
    RawByteString StrTo(const char* Value, int32_t Len) const override;
    String Name() const override { return L"UU Coding"; }
    int32_t Format() const override { return 21845; }
    bool IsValid(const char* Value, int32_t Len, bool ToStr) const override;
    const char* CharTable() const override;
    String ClassName() const override { return L"TStringFormat_UU"; }
};

class TStringFormat_XX : public TStringFormat_UU {
public:
    String Name() const override { return L"XX Coding"; }
    int32_t Format() const override { return 22616; }
    const char* CharTable() const override;
    String ClassName() const override { return L"TStringFormat_XX"; }
};

constexpr int32_t DefaultStringFormat = 4196;

const TStringFormat* FindTextFormat(int32_t Format);
RawByteString EncodeToTextFormat(const void* Value, int32_t Len, int32_t Format);
RawByteString DecodeFromTextFormat(const void* Value, int32_t Len, int32_t Format);
void RegisterTextFormats(std::initializer_list<const TStringFormat*> Formats);
String TextFormatShortName(const TStringFormat* Format);

// Byte helpers.
inline uint32_t ROL(uint32_t Value, unsigned Shift)
{
    return (Value << (Shift & 31)) | (Value >> ((32 - Shift) & 31));
}
// The difference of the first differing bytes, 0 when equal.
int CompareBytes(const void* A, const void* B, size_t Size);
void XORBuffers(const void* A, const void* B, size_t Size, void* Dest);
// Raises EProtection with the given text: the library's unfinished corners.
[[noreturn]] void RaiseNotImplemented(const String& Text);
