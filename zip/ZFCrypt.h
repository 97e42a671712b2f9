#pragma once
// Item encryption: the traditional zip cipher with its 12-byte header, and AES items (salt, password
// verifier, PBKDF2-HMAC-SHA1 keys, counter mode with a little-endian counter, 10-byte HMAC-SHA1 code).

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/Component.h"
#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "framework/Strings.h"
#include "zip/ZFDirArray.h"
#include "zip/ZFTypes.h"

class TCipher_Rijndael;
class THMAC_SHA1;

// Raised by an operation a transform class does not provide.
ZV_DECLARE_EXCEPTION(EAbstractError, Exception)

// --- traditional cipher ----------------------------------------------------------------------------------

struct TTraditionalKeys {
    uint32_t Key0 = 0, Key1 = 0, Key2 = 0;
};

constexpr int TraditionalHeaderSize = 12;

void InitTraditionalKeys(const RawByteString& Password, TTraditionalKeys& Keys);
void UpdateTraditionalKeys(uint8_t B, TTraditionalKeys& Keys);
uint8_t TraditionalStreamByte(const TTraditionalKeys& Keys);
// In place, byte by byte; the keys move on with every plain byte.
void TraditionalEncrypt(uint8_t* Buffer, size_t Start, size_t Count, TTraditionalKeys& Keys);
void TraditionalDecrypt(uint8_t* Buffer, size_t Start, size_t Count, TTraditionalKeys& Keys);

// The plain 12-byte header of an item: 10 bytes from the system's strong generator, then bits 16-23 and
// 24-31 of the item's CRC-32.
void MakeTraditionalHeader(uint32_t Crc, uint8_t (&Header)[TraditionalHeaderSize]);

// Reads the 12 header bytes at Stream's position and decrypts them with keys made from Password. The last
// byte must equal the check byte: the high byte of the DOS time when flag bit 3 is set (the CRC was not
// known when the header was made), else the top byte of the CRC. Keys are left ready for the data.
bool CheckTraditionalPassword(TStream& Stream, const RawByteString& Password, uint16_t Flags, uint16_t Time,
                              uint32_t Crc, TTraditionalKeys& Keys);

// --- key derivation --------------------------------------------------------------------------------------

class TPBKDF2 : public TObject {
public:
    // A new random salt of SaltSize bytes, none of them 255.
    TPBKDF2(const RawByteString& Password, int32_t SaltSize, int32_t Iterations);
    TPBKDF2(const RawByteString& Password, const uint8_t* Salt, int32_t SaltLength, int32_t Iterations);

    std::vector<uint8_t> GetKeyBytes(int32_t Cb) const;
    int32_t IterationCount() const { return FIterationNumber; }
    std::vector<uint8_t> GetSaltValue() const { return FSaltValue; }
    void Initialize() {}
    void Reset() {}

private:
    int32_t FIterationNumber;
    std::vector<uint8_t> FSaltValue;
    RawByteString FPassword;
};

// --- transforms ------------------------------------------------------------------------------------------

enum TCryptoTransformMode { Encryption, Decryption };

class TZFCryptoTransform : public TObject {
public:
    ~TZFCryptoTransform() override = default;

    virtual void GenerateKey(const RawByteString& Password);
    virtual bool CheckPassword(const RawByteString& Password, const TDirItem& Item);
    virtual const uint8_t* GetKey();
    virtual RawByteString GetPassword();
    virtual void Initialize(TCryptoTransformMode Mode, TDirItem& Item);
    virtual void Reset();
    virtual int32_t DecryptBuffer(const uint8_t* InputBuffer, int32_t InputOffset, int32_t InputCount,
                                  uint8_t* OutputBuffer, int32_t OutputOffset);
    virtual int32_t EncryptBuffer(const uint8_t* InputBuffer, int32_t InputOffset, int32_t InputCount,
                                  uint8_t* OutputBuffer, int32_t OutputOffset);
    virtual std::vector<uint8_t> GetFileStorageStartBlock();
    virtual void LoadFileStorageStartBlock(TStream& Stream, int64_t Offset);
    virtual int32_t GetFileStorageStartBlockSize();
    virtual std::vector<uint8_t> GetFileStorageEndBlock();
    virtual void LoadFileStorageEndBlock(TStream& Stream, int64_t Offset);
    virtual int32_t GetFileStorageEndBlockSize();
    virtual bool IsDirItemCorrupted(TDirItem& Item, uint32_t Crc32);
    virtual TZFExtraFieldDataBlock GetExtraFieldData();

    TCryptoTransformMode TransformMode() const { return FTransformMode; }

protected:
    TCryptoTransformMode FTransformMode = Encryption;
};

constexpr int32_t AesPasswordVerifierSize = 2;
constexpr int32_t AesAuthenticationCodeSize = 10;
constexpr int32_t AesKeyIterations = 1000;

// Key bits and extra-field strength byte of an AES algorithm; 0 for the traditional cipher.
int32_t AesKeyBits(TZFCryptoAlgorithm Algorithm);
uint8_t AesStrengthByte(TZFCryptoAlgorithm Algorithm);

class TAESCryptoTransform : public TZFCryptoTransform {
public:
    TAESCryptoTransform(int32_t Strength, uint16_t CryptVersion, uint16_t ActualCompMethod);
    ~TAESCryptoTransform() override;

    void GenerateKey(const RawByteString& Password) override;
    bool CheckPassword(const RawByteString& Password, const TDirItem& Item) override;
    const uint8_t* GetKey() override;
    RawByteString GetPassword() override { return FPassword; }
    void Initialize(TCryptoTransformMode Mode, TDirItem& Item) override;
    void Reset() override;
    int32_t DecryptBuffer(const uint8_t* InputBuffer, int32_t InputOffset, int32_t InputCount,
                          uint8_t* OutputBuffer, int32_t OutputOffset) override;
    int32_t EncryptBuffer(const uint8_t* InputBuffer, int32_t InputOffset, int32_t InputCount,
                          uint8_t* OutputBuffer, int32_t OutputOffset) override;
    std::vector<uint8_t> GetFileStorageStartBlock() override;
    void LoadFileStorageStartBlock(TStream& Stream, int64_t Offset) override;
    int32_t GetFileStorageStartBlockSize() override;
    std::vector<uint8_t> GetFileStorageEndBlock() override;
    void LoadFileStorageEndBlock(TStream& Stream, int64_t Offset) override;
    int32_t GetFileStorageEndBlockSize() override;
    bool IsDirItemCorrupted(TDirItem& Item, uint32_t Crc32) override;
    TZFExtraFieldDataBlock GetExtraFieldData() override;

    // The two halves of DecryptBuffer, for a reader that runs them side by side on separate threads: every
    // stored byte goes to Authenticate in order, and Decipher turns stored bytes into plain ones in order.
    // Each touches only its own state, so one call of each may run at the same time.
    void Authenticate(const uint8_t* Stored, int32_t Count);
    void Decipher(const uint8_t* Stored, uint8_t* Plain, int32_t Count);

    // Stores the password for the next start-block load without deriving keys on a salt not yet read.
    void SetPassword(const RawByteString& Password)
    {
        FPassword = Password;
        FDerivedVerifier.clear();
    }
    uint16_t KeyLengthBytes() const { return FKeyLengthBytes; }
    const std::vector<uint8_t>& SaltValue() const { return FSaltValue; }
    const std::vector<uint8_t>& PasswordVerificationValue() const { return FPasswordVerificationValue; }
    const std::vector<uint8_t>& HashKey() const { return FHashKey; }

private:
    void DeriveKeys();
    void RequireKeys() const;
    std::unique_ptr<TPBKDF2> FKeyGenerator;
    std::unique_ptr<THMAC_SHA1> FHMAC_Context;
    std::unique_ptr<TCipher_Rijndael> FCryptor;
    uint16_t FKeyLengthBytes;
    std::vector<uint8_t> FHashKey, FEncryptionKey, FPasswordVerificationValue, FSaltValue,
        FAuthenticationCode;
    // The verifier that the keys now held came with, from FPassword and the salt; empty when they do not
    // stand for FPassword. A check of that password then needs no second derivation.
    std::vector<uint8_t> FDerivedVerifier;
    RawByteString FPassword;
    uint16_t FVersion;
    uint16_t FActualCompressionMethod;
    int32_t FAuthenticationCodeSize = AesAuthenticationCodeSize;
};
