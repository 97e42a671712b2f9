#pragma once
// Block ciphers with chaining modes and hashes on top of the coding chain. The archiver uses one path:
// TCipher_Rijndael keyed with a binary key in counter mode (little-endian counter).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Component.h"
#include "zip/ZFDecUtil.h"
#include "zip/ZFHwCrypto.h"

class ECipherException : public Exception {
public:
    ECipherException(const String& AMessage, int32_t AErrorCode) : Exception(AMessage), ErrorCode(AErrorCode)
    {
    }
    int32_t ErrorCode = 0;
};

enum TCipherMode { cmCTS, cmCBC, cmCFB, cmOFB, cmCTR, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC };

// --- hashes ----------------------------------------------------------------------------------------------

class THash : public TProtection {
public:
    using TProtection::TProtection;
    ~THash() override = default;

    virtual void TestVector() { RaiseNotImplemented(L"Not implemented 14"); }
    virtual void Init() {}
    virtual void Calc(const void* Data, int32_t Size) {}
    virtual void Done() {}
    virtual const uint8_t* DigestKey() { RaiseNotImplemented(L"Not implemented 14"); }
    virtual int32_t DigestKeySize() const { return 0; }
    virtual String ClassName() const { return L"THash"; }
    // A fresh object of the same class, for the one-shot Calc* helpers.
    virtual std::shared_ptr<THash> NewInstance(std::shared_ptr<TProtection> AProtection) const = 0;

    RawByteString DigestStr(int32_t Format);
    RawByteString CalcBuffer(const void* Buffer, int32_t Size, std::shared_ptr<TProtection> AProtection,
                             int32_t Format);
    RawByteString CalcStream(TStream* Stream, int32_t Size, std::shared_ptr<TProtection> AProtection,
                             int32_t Format);
    RawByteString CalcString(const RawByteString& Data, std::shared_ptr<TProtection> AProtection,
                             int32_t Format);
    RawByteString CalcFile(const String& FileName, std::shared_ptr<TProtection> AProtection, int32_t Format);
    void SelfTest() { RaiseNotImplemented(L"Not implemented 14"); }
    std::vector<uint8_t> Digest();

    void BeginCoding(TPAction Action) override;
    void EndCoding(TPAction Action) override;
    void CodeBlock(void* Buffer, int32_t Size, TPAction Action) override;
};

class THash_MD4 : public THash {
public:
    explicit THash_MD4(std::shared_ptr<TProtection> AProtection = nullptr);
    ~THash_MD4() override;
    void TestVector() override { RaiseNotImplemented(L"Not implemented 28"); }
    void Init() override;
    void Calc(const void* Data, int32_t Size) override;
    void Done() override;
    const uint8_t* DigestKey() override { return FDigest.data(); }
    int32_t DigestKeySize() const override { return 16; }
    String ClassName() const override { return L"THash_MD4"; }
    std::shared_ptr<THash> NewInstance(std::shared_ptr<TProtection> AProtection) const override;

protected:
    std::vector<uint8_t> FDigest;

private:
    void* FContext = nullptr;
};

class THash_RipeMD256 : public THash {
public:
    explicit THash_RipeMD256(std::shared_ptr<TProtection> AProtection = nullptr);
    ~THash_RipeMD256() override;
    void Init() override;
    void Calc(const void* Data, int32_t Size) override;
    void Done() override;
    const uint8_t* DigestKey() override { return reinterpret_cast<const uint8_t*>(FDigest); }
    int32_t DigestKeySize() const override { return 32; }
    String ClassName() const override { return L"THash_RipeMD256"; }
    std::shared_ptr<THash> NewInstance(std::shared_ptr<TProtection> AProtection) const override;

private:
    void Transform(const uint8_t* Block);
    uint32_t FState[8] = {};
    uint32_t FDigest[8] = {}; // little-endian on every target we build for
    uint8_t FBuffer[64] = {};
    uint64_t FCount = 0;
};

using THashClass = std::function<std::shared_ptr<THash>()>;

// --- ciphers ---------------------------------------------------------------------------------------------

class TCipher : public TProtection {
public:
    ~TCipher() override;
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    TCipherMode Mode() const { return FMode; }
    void SetMode(TCipherMode Value) { FMode = Value; }
    int32_t MaxKeySize() const { return FKeySize; }
    int32_t BufSize() const { return FBufSize; }
    bool Initialized() const { return (FFlags & 2) != 0; }
    void SetHashClass(THashClass Value) { FHashClass = std::move(Value); }

    // The key text is hashed first; its digest keys the cipher.
    void InitKey(const RawByteString& Key, const void* IVector);
    // A binary key; Key is replaced by its own encryption in the current mode.
    void InitKey(std::vector<uint8_t>& Key, const void* IVector);

    void EncodeBuffer(const void* Source, void* Dest, int32_t Size);
    void DecodeBuffer(const void* Source, void* Dest, int32_t Size);

    virtual void SetCipherFlag(int Index, bool Value);
    virtual void StartVector(const void* IVector);
    virtual void KnownAnswer() { RaiseNotImplemented(L"Not implemented 14"); }
    virtual void EncryptBlock(void* Data) {}
    // Count whole blocks in place; a cipher whose library takes many blocks at once overrides it.
    virtual void EncryptBlocks(void* Data, int32_t Count);
    // Counter mode over Count whole blocks from In to Out (which may be In), counters First, First + 1 ...
    // in the low 8 bytes and High in the others, done in one pass; false where the cipher has no such path
    // and the caller lays the counter blocks out for EncryptBlocks.
    virtual bool CounterBlocks(const uint8_t* In, uint8_t* Out, int32_t Count, uint64_t First, uint64_t High)
    {
        return false;
    }
    virtual void DecryptBlock(void* Data) {}
    virtual void Init(const void* Key, int32_t Size, const void* IVector) {}
    virtual void Done();
    virtual void Protect();
    virtual String ClassName() const { return L"TCipher"; }
    void SelfTest() { RaiseNotImplemented(L"Not implemented 14"); }

    void BeginCoding(TPAction Action) override;
    void EndCoding(TPAction Action) override;
    void CodeBlock(void* Buffer, int32_t Size, TPAction Action) override;

    // When set, a key longer than the cipher takes is an error instead of being cut.
    static bool StrictKeySize;

protected:
    TCipher(int32_t BlockSize, int32_t KeySize, int32_t UserSize, std::shared_ptr<TProtection> AProtection);
    // Applies the key-size rule; returns the size to use.
    int32_t CheckKeySize(int32_t Size);
    std::shared_ptr<THash> Hash();

    TCipherMode FMode = cmCTS;
    std::shared_ptr<THash> FHash;
    THashClass FHashClass;
    int32_t FKeySize = 0, FBufSize = 0, FUserSize = 0;
    std::vector<uint8_t> FBuffer, FVector, FFeedback, FUser;
    uint32_t FFlags = 0;
    int32_t ctrMode_Position = 0;
    std::vector<uint8_t> ctrMode_EncryptionBlock, ctrMode_Nonce;
    // Counter mode encrypts this many counter blocks per call to the cipher.
    static constexpr int32_t CtrRunBlocks = 4096;
    std::vector<uint8_t> ctrMode_KeyStream;

private:
    void CheckInitialized();
    void NextCounter();
};

class TCipher_Rijndael : public TCipher {
public:
    explicit TCipher_Rijndael(const RawByteString& Password = RawByteString(),
                              std::shared_ptr<TProtection> AProtection = nullptr);
    TCipher_Rijndael(std::vector<uint8_t>& Key, uint16_t KeyLength);
    ~TCipher_Rijndael() override;

    void KnownAnswer() override { RaiseNotImplemented(L"Not implemented 20"); }
    void EncryptBlock(void* Data) override;
    void EncryptBlocks(void* Data, int32_t Count) override;
    bool CounterBlocks(const uint8_t* In, uint8_t* Out, int32_t Count, uint64_t First,
                       uint64_t High) override;
    void DecryptBlock(void* Data) override;
    void Init(const void* Key, int32_t Size, const void* IVector) override;
    void Protect() override;
    String ClassName() const override { return L"TCipher_Rijndael"; }
    int Rounds() const { return FRounds; }

private:
    void ReleaseEngine();
    int FRounds = 0;
    void* FEngine = nullptr; // the library's key schedule
    // The round keys for the processor's AES instructions, when it has them: encryption runs there.
    std::unique_ptr<TZFAesSchedule> FSchedule;
};

// Cipher names and descriptions with a factory per class.
struct TCipherRegistration {
    String Name;
    String Description;
    String ClassName;
    std::function<std::shared_ptr<TCipher>()> Create;
};
std::vector<TCipherRegistration>& CipherRegistry();
// A blank name is made from the class name without "T" and up to its first "_"; registering a class
// again replaces its entry.
void RegisterCipher(const String& ClassName, std::function<std::shared_ptr<TCipher>()> Create,
                    const String& Name, const String& Description);
