/*
 * Encrypts, decrypts and checks zip item data with two schemes. The traditional one keeps three
 * running words that the password seeds and each plain byte advances, first through the 12-byte
 * header and then through the data. The AES one derives a cipher key, a hash key and a short
 * verifier from password and salt. A writer calls GenerateKey, stores the start block, encrypts,
 * then stores the end block. A reader sets the password, loads the start block, checks the
 * password, decrypts, loads the end block and asks whether the item is corrupted. Cipher and HMAC
 * state carry over between buffers, so data must pass in order.
 */
#include "zip/ZFCrypt.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "zip/ZFCipher.h"
#include "zip/ZFHashLib.h"

// --- traditional cipher ----------------------------------------------------------------------------------

namespace {

// One step of the zip CRC-32 table, without the inversions of a full CRC.
uint32_t CrcStep(uint32_t K, uint8_t B)
{
    // Fetched from zlib on the first call and kept, since this step runs twice for each byte.
    static const z_crc_t* Table = get_crc_table();
    return uint32_t(Table[(K ^ B) & 0xFF]) ^ (K >> 8);
}

} // namespace

// An empty password is accepted and leaves the three starting values as they are.
void InitTraditionalKeys(const RawByteString& Password, TTraditionalKeys& Keys)
{
    Keys.Key0 = 0x12345678;
    Keys.Key1 = 0x23456789;
    Keys.Key2 = 0x34567890;
    for (char C : Password)
        UpdateTraditionalKeys(uint8_t(C), Keys);
}

// The order matters: Key1 takes the low byte of the new Key0, and Key2 the top byte of the new
// Key1. B must be the plain byte on both sides, or the two key streams part. The arithmetic is
// unsigned and wraps at 32 bits, which the cipher relies on.
void UpdateTraditionalKeys(uint8_t B, TTraditionalKeys& Keys)
{
    Keys.Key0 = CrcStep(Keys.Key0, B);
    Keys.Key1 = (Keys.Key1 + (Keys.Key0 & 0xFF)) * 134775813u + 1;
    Keys.Key2 = CrcStep(Keys.Key2, uint8_t(Keys.Key1 >> 24));
}

uint8_t TraditionalStreamByte(const TTraditionalKeys& Keys)
{
    // Only the low 16 bits of the product matter for the result.
    uint32_t T = (Keys.Key2 | 2) & 0xFFFF;
    // With T below 65536 the product fits in 32 bits. For the starting Key2 0x34567890, T is
    // 0x7892, the product 0x7892 * 0x7893 is 952740822, and its bits 8 to 15 give 0xAB.
    return uint8_t(((T * (T ^ 1)) >> 8) & 0xFF);
}

void TraditionalEncrypt(uint8_t* Buffer, size_t Start, size_t Count, TTraditionalKeys& Keys)
{
    for (size_t I = Start; I < Start + Count; ++I) {
        // Saved before the buffer is overwritten, because the keys must advance with the plain
        // byte and not the encrypted one.
        uint8_t P = Buffer[I];
        Buffer[I] = P ^ TraditionalStreamByte(Keys);
        UpdateTraditionalKeys(P, Keys);
    }
}

void TraditionalDecrypt(uint8_t* Buffer, size_t Start, size_t Count, TTraditionalKeys& Keys)
{
    for (size_t I = Start; I < Start + Count; ++I) {
        // The stream byte comes from the keys before this byte is mixed in; only then is the plain
        // byte known that moves them on. The keys carry over, so a long item may be decrypted in
        // consecutive pieces.
        uint8_t P = Buffer[I] ^ TraditionalStreamByte(Keys);
        Buffer[I] = P;
        UpdateTraditionalKeys(P, Keys);
    }
}

void MakeTraditionalHeader(uint32_t Crc, uint8_t (&Header)[TraditionalHeaderSize])
{
    ZFRandomBytes(Header, TraditionalHeaderSize - 2);
    // A CRC of 0xAABBCCDD puts 0xBB here and 0xAA in the last byte, the one
    // CheckTraditionalPassword compares. The header is still plain and has to be encrypted ahead
    // of the data with the same keys.
    Header[10] = uint8_t(Crc >> 16);
    Header[11] = uint8_t(Crc >> 24);
}

// A short read returns false before Keys is touched. One byte is compared, so about one wrong
// password in 256 still passes, and true is no proof that the password is right.
bool CheckTraditionalPassword(TStream& Stream, const RawByteString& Password, uint16_t Flags, uint16_t Time,
                              uint32_t Crc, TTraditionalKeys& Keys)
{
    uint8_t Header[TraditionalHeaderSize];
    if (Stream.Read(Header, TraditionalHeaderSize) != TraditionalHeaderSize)
        return false;
    InitTraditionalKeys(Password, Keys);
    // All twelve bytes are decrypted although just the last is compared: this advances the keys to
    // where the data starts.
    TraditionalDecrypt(Header, 0, TraditionalHeaderSize, Keys);
    const uint8_t Check = (Flags & 0x0008) ? uint8_t(Time >> 8) : uint8_t(Crc >> 24);
    return Header[TraditionalHeaderSize - 1] == Check;
}

// --- key derivation --------------------------------------------------------------------------------------

TPBKDF2::TPBKDF2(const RawByteString& Password, int32_t SaltSize, int32_t Iterations)
    : FIterationNumber(Iterations), FPassword(Password)
{
    // Drawn from the strong generator so no two items share a salt; 255 is left out by rejection, which
    // keeps the other values equally likely.
    FSaltValue.reserve(size_t(std::max(SaltSize, 0)));
    uint8_t Pool[64];
    // A zero or negative SaltSize ends the loop at once with an empty salt. Otherwise a new pool
    // is drawn only when the last one held too few usable bytes; surplus bytes are dropped.
    while (FSaltValue.size() < size_t(std::max(SaltSize, 0))) {
        ZFRandomBytes(Pool, sizeof(Pool));
        for (uint8_t B : Pool)
            if (B != 255 && FSaltValue.size() < size_t(SaltSize))
                FSaltValue.push_back(B);
    }
}

TPBKDF2::TPBKDF2(const RawByteString& Password, const uint8_t* Salt, int32_t SaltLength, int32_t Iterations)
    : FIterationNumber(Iterations), FSaltValue(Salt, Salt + std::max(SaltLength, 0)), FPassword(Password)
{
}

// Runs the whole derivation on each call and keeps no result, so callers should ask once for all
// the bytes they need. Cb must not be negative, as it is converted to an unsigned size.
std::vector<uint8_t> TPBKDF2::GetKeyBytes(int32_t Cb) const
{
    return PBKDF2_HMAC_SHA1(FPassword, FSaltValue.data(), FSaltValue.size(), unsigned(FIterationNumber),
                            size_t(Cb));
}

// --- transform base --------------------------------------------------------------------------------------

namespace {

// Being noreturn lets the base methods that return a value end in this call without a return
// statement.
[[noreturn]] void Abstract()
{
    throw EAbstractError(L"Abstract Error");
}

} // namespace

void TZFCryptoTransform::GenerateKey(const RawByteString&)
{
    Abstract();
}
bool TZFCryptoTransform::CheckPassword(const RawByteString&, const TDirItem&)
{
    Abstract();
}
const uint8_t* TZFCryptoTransform::GetKey()
{
    Abstract();
}
RawByteString TZFCryptoTransform::GetPassword()
{
    Abstract();
}
// The one operation the base class carries out itself; the others throw until a derived class
// overrides them.
void TZFCryptoTransform::Initialize(TCryptoTransformMode Mode, TDirItem&)
{
    FTransformMode = Mode;
}
void TZFCryptoTransform::Reset()
{
    Abstract();
}
int32_t TZFCryptoTransform::DecryptBuffer(const uint8_t*, int32_t, int32_t, uint8_t*, int32_t)
{
    Abstract();
}
int32_t TZFCryptoTransform::EncryptBuffer(const uint8_t*, int32_t, int32_t, uint8_t*, int32_t)
{
    Abstract();
}
std::vector<uint8_t> TZFCryptoTransform::GetFileStorageStartBlock()
{
    Abstract();
}
void TZFCryptoTransform::LoadFileStorageStartBlock(TStream&, int64_t)
{
    Abstract();
}
int32_t TZFCryptoTransform::GetFileStorageStartBlockSize()
{
    Abstract();
}
std::vector<uint8_t> TZFCryptoTransform::GetFileStorageEndBlock()
{
    Abstract();
}
void TZFCryptoTransform::LoadFileStorageEndBlock(TStream&, int64_t)
{
    Abstract();
}
int32_t TZFCryptoTransform::GetFileStorageEndBlockSize()
{
    Abstract();
}
bool TZFCryptoTransform::IsDirItemCorrupted(TDirItem&, uint32_t)
{
    Abstract();
}
TZFExtraFieldDataBlock TZFCryptoTransform::GetExtraFieldData()
{
    Abstract();
}

// --- AES -------------------------------------------------------------------------------------------------

int32_t AesKeyBits(TZFCryptoAlgorithm Algorithm)
{
    switch (Algorithm) {
    case caAES_128:
        return 128;
    case caAES_192:
        return 192;
    case caAES_256:
        return 256;
    default:
        return 0;
    }
}

uint8_t AesStrengthByte(TZFCryptoAlgorithm Algorithm)
{
    switch (Algorithm) {
    case caAES_128:
        return 1;
    case caAES_192:
        return 2;
    case caAES_256:
        return 3;
    default:
        return 0;
    }
}

// Strength is in bits and is rounded to whole bytes: 128 gives 132 / 8 = 16, 256 gives 260 / 8 =
// 32, and 0 gives 0, which is refused below.
TAESCryptoTransform::TAESCryptoTransform(int32_t Strength, uint16_t CryptVersion, uint16_t ActualCompMethod)
    : FKeyLengthBytes(uint16_t((Strength + 4) / 8)), FVersion(CryptVersion),
      FActualCompressionMethod(ActualCompMethod)
{
    if (FKeyLengthBytes != 16 && FKeyLengthBytes != 24 && FKeyLengthBytes != 32)
        throw Exception(Format(L"Invalid AES key strength %d", {Strength}));
}

TAESCryptoTransform::~TAESCryptoTransform() = default;

void TAESCryptoTransform::Initialize(TCryptoTransformMode Mode, TDirItem& Item)
{
    TZFCryptoTransform::Initialize(Mode, Item);
}

void TAESCryptoTransform::GenerateKey(const RawByteString& Password)
{
    FPassword = Password;
    // When decrypting, a salt already loaded must be kept, since another salt would give other
    // keys. In the remaining cases a new random salt is drawn, half as long as the key: 16 bytes
    // for AES-256.
    if (FTransformMode == Decryption && !FSaltValue.empty()) {
        FKeyGenerator = std::make_unique<TPBKDF2>(FPassword, FSaltValue.data(), int32_t(FSaltValue.size()),
                                                  AesKeyIterations);
    } else {
        FKeyGenerator = std::make_unique<TPBKDF2>(FPassword, FKeyLengthBytes / 2, AesKeyIterations);
        FSaltValue = FKeyGenerator->GetSaltValue();
    }
    DeriveKeys();
}

// Replaces all key state for the current password and salt. The new HMAC and cipher objects start
// from the beginning, so this has to run before an item's first byte and not in the middle of its
// data.
void TAESCryptoTransform::DeriveKeys()
{
    FKeyGenerator =
        std::make_unique<TPBKDF2>(FPassword, FSaltValue.data(), int32_t(FSaltValue.size()), AesKeyIterations);
    const size_t N = FKeyLengthBytes;
    // One derivation yields everything, cut in a fixed order. For AES-256 it is 66 bytes: 0 to 31
    // the cipher key, 32 to 63 the hash key, 64 and 65 the verifier.
    std::vector<uint8_t> Derived = FKeyGenerator->GetKeyBytes(int32_t(2 * N + AesPasswordVerifierSize));
    FEncryptionKey.assign(Derived.begin(), Derived.begin() + std::ptrdiff_t(N));
    FHashKey.assign(Derived.begin() + std::ptrdiff_t(N), Derived.begin() + std::ptrdiff_t(2 * N));
    FPasswordVerificationValue.assign(Derived.begin() + std::ptrdiff_t(2 * N), Derived.end());
    // A second copy, because LoadFileStorageStartBlock overwrites the other one with the stored
    // verifier; comparing the two then tells whether the password fits.
    FDerivedVerifier = FPasswordVerificationValue;
    std::fill(Derived.begin(), Derived.end(), 0);
    FHMAC_Context = std::make_unique<THMAC_SHA1>(FHashKey.data(), FHashKey.size());
    FCryptor = std::make_unique<TCipher_Rijndael>(FEncryptionKey, FKeyLengthBytes);
    FCryptor->SetMode(cmCTR);
    FAuthenticationCode.clear();
}

// Guards the users of cipher and HMAC, which are null until keys are derived and again after
// Reset.
void TAESCryptoTransform::RequireKeys() const
{
    if (!FCryptor || !FHMAC_Context)
        throw Exception(L"The AES transform has no key yet");
}

bool TAESCryptoTransform::CheckPassword(const RawByteString& Password, const TDirItem&)
{
    // A thousand iterations per derivation: the keys just made for this password already say.
    if (!FDerivedVerifier.empty() && Password == FPassword)
        return FPasswordVerificationValue == FDerivedVerifier;
    // Another password is tried in a separate generator, leaving the held keys alone, so a match
    // here does not prepare the transform to decrypt with it. The full length must be derived
    // because the verifier is its tail.
    TPBKDF2 Generator(Password, FSaltValue.data(), int32_t(FSaltValue.size()), AesKeyIterations);
    std::vector<uint8_t> Derived = Generator.GetKeyBytes(2 * FKeyLengthBytes + AesPasswordVerifierSize);
    return FPasswordVerificationValue.size() == size_t(AesPasswordVerifierSize) &&
           std::equal(Derived.end() - AesPasswordVerifierSize, Derived.end(),
                      FPasswordVerificationValue.begin());
}

// The pointer leads into this object's own buffer and is good only until the next derivation or
// Reset.
const uint8_t* TAESCryptoTransform::GetKey()
{
    return FEncryptionKey.empty() ? nullptr : FEncryptionKey.data();
}

void TAESCryptoTransform::Reset()
{
    FPassword.clear();
    // Only the constructor sets a key length, so a transform that has been reset cannot serve
    // another item.
    FKeyLengthBytes = 0;
    FKeyGenerator.reset();
    FHMAC_Context.reset();
    FCryptor.reset();
    for (std::vector<uint8_t>* B : {&FHashKey, &FEncryptionKey, &FPasswordVerificationValue, &FSaltValue,
                                    &FAuthenticationCode, &FDerivedVerifier}) {
        // Overwritten before clear, which alone would leave the old key bytes in the vector's
        // memory.
        std::fill(B->begin(), B->end(), 0);
        B->clear();
    }
}

int32_t TAESCryptoTransform::EncryptBuffer(const uint8_t* InputBuffer, int32_t InputOffset,
                                           int32_t InputCount, uint8_t* OutputBuffer, int32_t OutputOffset)
{
    RequireKeys();
    if (InputCount <= 0)
        return 0;
    const uint8_t* In = InputBuffer + InputOffset;
    uint8_t* Out = OutputBuffer + OutputOffset;
    // The code covers what is stored, so a reader can check it before decrypting anything. A large buffer
    // goes by pieces, each authenticated while its cipher text is still in the first-level cache.
    constexpr int32_t Piece = 16384;
    // 40000 bytes go as 16384, 16384 and 7232. The HMAC step must follow the encoding, since Out
    // holds the cipher text only then.
    for (int32_t At = 0; At < InputCount; At += Piece) {
        const int32_t N = std::min(Piece, InputCount - At);
        FCryptor->EncodeBuffer(In + At, Out + At, N);
        FHMAC_Context->Update(Out + At, size_t(N));
    }
    return InputCount;
}

int32_t TAESCryptoTransform::DecryptBuffer(const uint8_t* InputBuffer, int32_t InputOffset,
                                           int32_t InputCount, uint8_t* OutputBuffer, int32_t OutputOffset)
{
    if (InputCount <= 0) {
        RequireKeys();
        return 0;
    }
    // Comes before deciphering, so that if both pointers name the same buffer the HMAC still sees
    // the stored bytes.
    Authenticate(InputBuffer + InputOffset, InputCount);
    Decipher(InputBuffer + InputOffset, OutputBuffer + OutputOffset, InputCount);
    return InputCount;
}

void TAESCryptoTransform::Authenticate(const uint8_t* Stored, int32_t Count)
{
    RequireKeys();
    if (Count > 0)
        FHMAC_Context->Update(Stored, size_t(Count));
}

void TAESCryptoTransform::Decipher(const uint8_t* Stored, uint8_t* Plain, int32_t Count)
{
    RequireKeys();
    if (Count > 0)
        FCryptor->DecodeBuffer(Stored, Plain, Count);
}

// Salt plus verifier: 10, 14 or 18 bytes for 128, 192 or 256-bit keys.
int32_t TAESCryptoTransform::GetFileStorageStartBlockSize()
{
    return FKeyLengthBytes / 2 + AesPasswordVerifierSize;
}

std::vector<uint8_t> TAESCryptoTransform::GetFileStorageStartBlock()
{
    std::vector<uint8_t> Block(FSaltValue);
    Block.insert(Block.end(), FPasswordVerificationValue.begin(), FPasswordVerificationValue.end());
    return Block;
}

// Offset counts from the stream's current position. The password must already be set, because the
// keys are derived here as soon as the salt is read.
void TAESCryptoTransform::LoadFileStorageStartBlock(TStream& Stream, int64_t Offset)
{
    if (Offset != 0)
        Stream.Seek(Offset, soCurrent);
    FSaltValue.assign(FKeyLengthBytes / 2, 0);
    Stream.ReadBuffer(FSaltValue.data(), int32_t(FSaltValue.size()));
    // Has to run before the stored verifier is read: it writes its own result into
    // FPasswordVerificationValue, which would otherwise replace the stored one and make the check
    // meaningless.
    DeriveKeys();
    FPasswordVerificationValue.assign(AesPasswordVerifierSize, 0);
    Stream.ReadBuffer(FPasswordVerificationValue.data(), AesPasswordVerifierSize);
}

int32_t TAESCryptoTransform::GetFileStorageEndBlockSize()
{
    return FVersion == 1 ? 0 : FAuthenticationCodeSize;
}

std::vector<uint8_t> TAESCryptoTransform::GetFileStorageEndBlock()
{
    if (FVersion == 1)
        return {};
    RequireKeys();
    std::vector<uint8_t> Mac = FHMAC_Context->Final();
    // HMAC-SHA1 gives 20 bytes, of which the first 10 are stored. Ask for the block after the last
    // EncryptBuffer call, or the code will not cover all the data.
    FAuthenticationCode.assign(Mac.begin(), Mac.begin() + FAuthenticationCodeSize);
    return FAuthenticationCode;
}

void TAESCryptoTransform::LoadFileStorageEndBlock(TStream& Stream, int64_t Offset)
{
    if (FVersion == 1)
        return;
    if (Offset != 0)
        Stream.Seek(Offset, soCurrent);
    FAuthenticationCode.assign(size_t(FAuthenticationCodeSize), 0);
    Stream.ReadBuffer(FAuthenticationCode.data(), FAuthenticationCodeSize);
}

bool TAESCryptoTransform::IsDirItemCorrupted(TDirItem& Item, uint32_t Crc32)
{
    if (FVersion == 1)
        return Item.CentralDir.crc32 != Crc32;
    RequireKeys();
    // All stored bytes must have gone through Authenticate and the end block must be loaded by
    // now. A code that was not loaded has the wrong size and counts as corruption, and that test
    // also keeps the comparison within bounds.
    std::vector<uint8_t> Mac = FHMAC_Context->Final();
    return FAuthenticationCode.size() != size_t(FAuthenticationCodeSize) ||
           !std::equal(FAuthenticationCode.begin(), FAuthenticationCode.end(), Mac.begin());
}

TZFExtraFieldDataBlock TAESCryptoTransform::GetExtraFieldData()
{
    TZFExtraFieldDataBlock Block;
    Block.headerID = AesExtraFieldID;
    // Two bytes of version, two letters, one strength byte and two bytes of compression method,
    // with the low byte first in both numbers. Version 2 with AES-256 and method 8 gives 02 00 41
    // 45 03 08 00.
    Block.dataSize = 7;
    const uint8_t Strength = FKeyLengthBytes == 16 ? 1 : FKeyLengthBytes == 24 ? 2 : 3;
    Block.pData = {uint8_t(FVersion),
                   uint8_t(FVersion >> 8),
                   'A',
                   'E',
                   Strength,
                   uint8_t(FActualCompressionMethod),
                   uint8_t(FActualCompressionMethod >> 8)};
    return Block;
}
