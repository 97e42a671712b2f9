/*
 * Runs data through a chain of coding objects and converts between binary data and text by numeric
 * format code. CodeStream and CodeBuffer bracket their CodeBlock calls with BeginCoding and
 * EndCoding; in the base class these three just hand the call to the next object in the chain, so
 * bytes change only where a derived class overrides CodeBlock. CodeFile and CodeString prepare
 * streams and leave the work to CodeStream. The text formats sit in one process-wide registry,
 * which FindTextFormat searches and RegisterTextFormats changes.
 */
#include "zip/ZFDecUtil.h"

#include <algorithm>
#include <cstring>

std::function<void(int64_t, int64_t)> ZFProgressCallback;

namespace {

constexpr int32_t CodePieceSize = 4096;

void ReportProgress(int64_t Done, int64_t Total)
{
    // Calling an empty std::function throws std::bad_function_call, so an unset callback has to be
    // skipped here.
    if (ZFProgressCallback)
        ZFProgressCallback(Done, Total);
}

// Function-local statics are built on the first call, so the registry is ready even when another
// file's static initialiser registers formats. It holds plain pointers and owns none of the
// formats.
std::vector<const TStringFormat*>& FormatRegistry()
{
    static const TStringFormat Copy;
    static const TStringFormat_HEX Hex;
    static const TStringFormat_HEXL HexL;
    static const TStringFormat_MIME64 Mime;
    static const TStringFormat_UU UU;
    static const TStringFormat_XX XX;
    static std::vector<const TStringFormat*> Registry = {&Copy, &Hex, &HexL, &Mime, &UU, &XX};
    return Registry;
}

} // namespace

// Being noreturn, it lets functions with a return value end in this call without a return
// statement.
[[noreturn]] void RaiseNotImplemented(const String& Text)
{
    throw EProtection(Text);
}

// --- TProtection ------------------------------------------------------------------------------------------

TProtection::TProtection(std::shared_ptr<TProtection> AProtection)
{
    SetProtection(std::move(AProtection));
}

// Null clears the link. On a circular chain the exception leaves the old link in place.
void TProtection::SetProtection(std::shared_ptr<TProtection> Value)
{
    // Walks the new chain from its head. With A linked to B, B.SetProtection(A) visits A, then B,
    // and throws. A cycle would make the forwarding calls recurse without end and keep its
    // shared_ptr owners alive for good.
    for (TProtection* P = Value.get(); P; P = P->FProtection.get())
        if (P == this)
            throw EProtection(L"Circular Protection detected, Protection Object is invalid.");
    FProtection = std::move(Value);
}

// An override that doesn't call this base method cuts off the rest of the chain; where it places
// the call decides whether its own work comes before or after the next object's.
void TProtection::BeginCoding(TPAction Action)
{
    if (FProtection)
        FProtection->BeginCoding(Action);
}

void TProtection::EndCoding(TPAction Action)
{
    if (FProtection)
        FProtection->EndCoding(Action);
}

void TProtection::CodeBlock(void* Buffer, int32_t Size, TPAction Action)
{
    if (FProtection)
        FProtection->CodeBlock(Buffer, Size, Action);
}

void TProtection::CodeStream(TStream* Source, TStream* Dest, TPAction Action, int32_t Size)
{
    if (!Source)
        return;
    if (!Dest)
        Dest = Source;
    // The rewind must come before the positions are read below: when coding in place, DestPos then
    // starts at 0 too. A separate Dest is not rewound and is written from where it stands.
    if (Size < 0) {
        Source->SetPosition(0);
        Size = int32_t(Source->GetSize());
    }
    // Source and Dest may be one stream with one position, so both offsets are kept here and set
    // again before each read and write.
    int64_t SourcePos = Source->GetPosition();
    int64_t DestPos = Dest->GetPosition();
    std::vector<uint8_t> Piece(CodePieceSize);
    // Outside the try block: if BeginCoding throws, EndCoding is not called. With Size 0 the loop
    // is skipped, but both calls still run.
    BeginCoding(Action);
    try {
        int64_t Done = 0;
        while (Done < Size) {
            // A Size of 10000 is coded as 4096, 4096 and 1808 bytes, so an override of CodeBlock
            // must carry its state from one piece to the next.
            int32_t Len = int32_t(std::min<int64_t>(CodePieceSize, Size - Done));
            Source->SetPosition(SourcePos);
            Source->ReadBuffer(Piece.data(), Len);
            SourcePos += Len;
            CodeBlock(Piece.data(), Len, Action);
            // paCalc only feeds the data through the chain; Dest stays untouched.
            if (Action != paCalc) {
                Dest->SetPosition(DestPos);
                Dest->WriteBuffer(Piece.data(), Len);
                DestPos += Len;
            }
            Done += Len;
            ReportProgress(Done, Size);
        }
    } catch (...) {
        ReportProgress(0, 0);
        EndCoding(Action);
        throw;
    }
    ReportProgress(0, 0);
    EndCoding(Action);
}

void TProtection::CodeFile(const String& Source, const String& Dest, TPAction Action)
{
    // paCalc takes this branch whatever Dest says, as it needs only read access. An empty Dest, or
    // one that matches Source, means coding the file in place.
    if ((!SameText(Source, Dest) && !Dest.empty()) || Action == paCalc) {
        TFileStream In(Source, fmOpenRead | fmShareDenyNone);
        if (Action == paCalc) {
            CodeStream(&In, &In, Action, -1);
            return;
        }
        TFileStream Out(Dest, fmCreate);
        CodeStream(&In, &Out, Action, -1);
        Out.SetSize(Out.GetPosition());
    } else {
        TFileStream Both(Source, fmOpenReadWrite | fmShareExclusive);
        CodeStream(&Both, &Both, Action, -1);
        // CodeStream leaves the position behind the last byte written, which becomes the end of
        // the file.
        Both.SetSize(Both.GetPosition());
    }
}

RawByteString TProtection::CodeString(const RawByteString& Source, TPAction Action, int32_t Format)
{
    // Text is the outer layer: decoding strips it before the bytes are coded, while every other
    // action codes first and converts to text at the end. Format 0 therefore gives an empty result
    // both ways.
    RawByteString Bytes =
        Action == paDecode ? DecodeFromTextFormat(Source.data(), int32_t(Source.size()), Format) : Source;
    TMemoryStream Stream;
    if (!Bytes.empty())
        Stream.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
    CodeStream(&Stream, &Stream, Action, -1);
    RawByteString Result(Stream.Bytes().begin(), Stream.Bytes().end());
    if (Action == paDecode)
        return Result;
    return EncodeToTextFormat(Result.data(), int32_t(Result.size()), Format);
}

// Codes the whole buffer in place with a single CodeBlock call, without progress reports.
int32_t TProtection::CodeBuffer(void* Buffer, int32_t Size, TPAction Action)
{
    BeginCoding(Action);
    try {
        CodeBlock(Buffer, Size, Action);
    } catch (...) {
        EndCoding(Action);
        throw;
    }
    EndCoding(Action);
    return Size;
}

int32_t TProtection::Identity()
{
    RaiseNotImplemented(L"Not implemented 13");
}

// --- text formats -----------------------------------------------------------------------------------------

RawByteString TStringFormat::ToStr(const char* Value, int32_t Len) const
{
    return RawByteString(Value, size_t(Len));
}
RawByteString TStringFormat::StrTo(const char* Value, int32_t Len) const
{
    return RawByteString(Value, size_t(Len));
}

RawByteString TStringFormat_HEX::ToStr(const char* Value, int32_t Len) const
{
    if (Len > 0)
        RaiseNotImplemented(L"Not implemented 1");
    return RawByteString();
}

RawByteString TStringFormat_HEX::StrTo(const char* Value, int32_t Len) const
{
    const char* Table = CharTable();
    RawByteString Result;
    for (int32_t I = 0; I < Len; ++I) {
        // Plain char may be signed; without the cast a byte such as 0xF0 could give a negative
        // table index. The high half goes first: 0x4F becomes Table[4], then Table[15].
        uint8_t B = uint8_t(Value[I]);
        Result += Table[B >> 4];
        Result += Table[B & 15];
    }
    return Result;
}

bool TStringFormat_HEX::IsValid(const char* Value, int32_t Len, bool ToStr) const
{
    if (ToStr && Len > 0)
        RaiseNotImplemented(L"Not implemented 1");
    return true;
}

const char* TStringFormat_HEX::CharTable() const
{
    RaiseNotImplemented(L"Not Implemented 2");
}
const char* TStringFormat_HEXL::CharTable() const
{
    RaiseNotImplemented(L"Not implemented 3");
}

RawByteString TStringFormat_MIME64::ToStr(const char* Value, int32_t Len) const
{
    if (Len > 0)
        RaiseNotImplemented(L"Not implemented 1");
    return RawByteString();
}

RawByteString TStringFormat_MIME64::StrTo(const char* Value, int32_t Len) const
{
    const char* Table = CharTable();
    RawByteString Result;
    for (int32_t I = 0; I < Len; I += 3) {
        uint32_t Triple = 0;
        // The last group may hold one or two bytes; zeros fill it up to 24 bits.
        int32_t Count = std::min(3, Len - I);
        for (int32_t J = 0; J < 3; ++J)
            Triple = (Triple << 8) | (J < Count ? uint8_t(Value[I + J]) : 0);
        // Count bytes fill Count + 1 digits, and Table[64] pads the rest, so the table needs 65
        // entries. The single byte 0x4D gives Table[19], Table[16] and two pads.
        for (int32_t J = 0; J < 4; ++J)
            Result += J <= Count ? Table[(Triple >> (18 - 6 * J)) & 63] : Table[64];
    }
    return Result;
}

const char* TStringFormat_MIME64::CharTable() const
{
    RaiseNotImplemented(L"Not Implemented 4");
}

RawByteString TStringFormat_UU::ToStr(const char* Value, int32_t Len) const
{
    if (Len > 0)
        RaiseNotImplemented(L"Not implemented 1");
    return RawByteString();
}

RawByteString TStringFormat_UU::StrTo(const char* Value, int32_t Len) const
{
    const char* Table = CharTable();
    RawByteString Result;
    // Each line carries up to 45 bytes behind a character for its byte count. For 50 bytes the
    // second line is Table[5] plus two groups, nine characters in all. Short groups are filled
    // with zeros and have no pad character, so only that count tells data from filling.
    for (int32_t Line = 0; Line < Len; Line += 45) {
        int32_t Count = std::min(45, Len - Line);
        Result += Table[Count];
        for (int32_t I = 0; I < Count; I += 3) {
            uint32_t Triple = 0;
            for (int32_t J = 0; J < 3; ++J)
                Triple = (Triple << 8) | (I + J < Count ? uint8_t(Value[Line + I + J]) : 0);
            for (int32_t J = 0; J < 4; ++J)
                Result += Table[(Triple >> (18 - 6 * J)) & 63];
        }
    }
    return Result;
}

bool TStringFormat_UU::IsValid(const char* Value, int32_t Len, bool ToStr) const
{
    if (ToStr && Len > 0)
        RaiseNotImplemented(L"Not implemented 1");
    return true;
}

const char* TStringFormat_UU::CharTable() const
{
    RaiseNotImplemented(L"Not implemented 5");
}
const char* TStringFormat_XX::CharTable() const
{
    RaiseNotImplemented(L"Not implemented 6");
}

const TStringFormat* FindTextFormat(int32_t Format)
{
    // -1 stands for the default format.
    if (Format == -1)
        Format = DefaultStringFormat;
    for (const TStringFormat* F : FormatRegistry())
        if (F->Format() == Format)
            return F;
    return nullptr;
}

namespace {

int32_t InputLength(const void* Value, int32_t Len)
{
    // A negative length means NUL-terminated text, with null counting as empty. Data that may
    // contain zero bytes needs its real length.
    if (Len < 0)
        Len = Value ? int32_t(std::strlen(static_cast<const char*>(Value))) : 0;
    return Len;
}

} // namespace

RawByteString EncodeToTextFormat(const void* Value, int32_t Len, int32_t Format)
{
    Len = InputLength(Value, Len);
    // Format 0 yields an empty string, not an error; code 1 is the one that copies the input
    // unchanged.
    if (Len == 0 || Format == 0)
        return RawByteString();
    const TStringFormat* F = FindTextFormat(Format);
    // The parameter hides the Format function, hence the :: in the call below.
    if (!F)
        throw EStringFormat(::Format(L"String Format \"%d\" not exists.", {Format}));
    const char* Text = static_cast<const char*>(Value);
    if (!F->IsValid(Text, Len, false))
        throw EStringFormat(::Format(L"Input can not be convert to %s Format.", {F->Name()}));
    return F->StrTo(Text, Len);
}

RawByteString DecodeFromTextFormat(const void* Value, int32_t Len, int32_t Format)
{
    Len = InputLength(Value, Len);
    if (Len == 0 || Format == 0)
        return RawByteString();
    const TStringFormat* F = FindTextFormat(Format);
    if (!F)
        throw EStringFormat(::Format(L"String Format \"%d\" not exists.", {Format}));
    const char* Text = static_cast<const char*>(Value);
    if (!F->IsValid(Text, Len, true))
        throw EStringFormat(::Format(L"Input is not an valid %s Format.", {F->Name()}));
    return F->ToStr(Text, Len);
}

// A format whose code is already listed replaces the earlier one in its slot, so each code stays
// unique and the last registration wins. The pointers are stored as they are: the objects must
// outlive every later lookup.
void RegisterTextFormats(std::initializer_list<const TStringFormat*> Formats)
{
    std::vector<const TStringFormat*>& Registry = FormatRegistry();
    for (const TStringFormat* F : Formats) {
        auto Same = std::find_if(Registry.begin(), Registry.end(),
                                 [F](const TStringFormat* R) { return R->Format() == F->Format(); });
        if (Same != Registry.end())
            *Same = F;
        else
            Registry.push_back(F);
    }
}

String TextFormatShortName(const TStringFormat* Format)
{
    // Cuts after the first underscore: TStringFormat_HEX gives HEX, and a name without one is
    // returned whole.
    String Name = Format->ClassName();
    size_t Underscore = Name.find(L'_');
    return Underscore == String::npos ? Name : Name.substr(Underscore + 1);
}

int CompareBytes(const void* A, const void* B, size_t Size)
{
    // Bytes compare as unsigned, so 0x80 against 0x7F gives 1. The result lies between -255 and
    // 255.
    const uint8_t* PA = static_cast<const uint8_t*>(A);
    const uint8_t* PB = static_cast<const uint8_t*>(B);
    for (size_t I = 0; I < Size; ++I)
        if (PA[I] != PB[I])
            return int(PA[I]) - int(PB[I]);
    return 0;
}

void XORBuffers(const void* A, const void* B, size_t Size, void* Dest)
{
    const uint8_t* PA = static_cast<const uint8_t*>(A);
    const uint8_t* PB = static_cast<const uint8_t*>(B);
    uint8_t* PD = static_cast<uint8_t*>(Dest);
    // Each position is read before it is written, so Dest may be the same buffer as A or B.
    for (size_t I = 0; I < Size; ++I)
        PD[I] = PA[I] ^ PB[I];
}
