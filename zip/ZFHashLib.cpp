// The archiver's hashes, HMAC, key derivation and random bytes over libgcrypt, the processor's SHA
// instructions and the system's generator.

#include "zip/ZFHashLib.h"

#include <windows.h>

#include <ntsecapi.h>

#include <gcrypt.h>

#include <algorithm>

#include "framework/Exceptions.h"
#include "framework/Gcrypt.h"
#include "zip/ZFHwCrypto.h"

namespace {

void CheckGcrypt(gcry_error_t Err, const wchar_t* What)
{
    if (Err)
        throw Exception(String(What) + L": " + Utf8ToWide(gcry_strerror(Err)));
}

} // namespace

void EnsureZFGcrypt()
{
    // One set-up for the whole process, shared with every other user of the library.
    EnsureGcrypt();
}

namespace {

std::vector<uint8_t> DigestOf(int Algo, const void* Data, size_t Size)
{
    EnsureZFGcrypt();
    std::vector<uint8_t> Digest(gcry_md_get_algo_dlen(Algo));
    gcry_md_hash_buffer(Algo, Digest.data(), Data, Size);
    return Digest;
}

} // namespace

std::vector<uint8_t> SHA1Digest(const void* Data, size_t Size)
{
    return DigestOf(GCRY_MD_SHA1, Data, Size);
}
std::vector<uint8_t> MD4Digest(const void* Data, size_t Size)
{
    return DigestOf(GCRY_MD_MD4, Data, Size);
}

THMAC_SHA1::THMAC_SHA1(const void* Key, size_t KeySize)
{
    EnsureZFGcrypt();
    gcry_md_hd_t H = nullptr;
    CheckGcrypt(gcry_md_open(&H, GCRY_MD_SHA1, GCRY_MD_FLAG_HMAC), L"HMAC-SHA1");
    FHandle = H;
    gcry_error_t Err = gcry_md_setkey(H, Key, KeySize);
    if (Err) {
        gcry_md_close(H);
        CheckGcrypt(Err, L"HMAC-SHA1 key");
    }
}

THMAC_SHA1::~THMAC_SHA1()
{
    gcry_md_close(static_cast<gcry_md_hd_t>(FHandle));
}

void THMAC_SHA1::Update(const void* Data, size_t Size)
{
    gcry_md_write(static_cast<gcry_md_hd_t>(FHandle), Data, Size);
}

std::vector<uint8_t> THMAC_SHA1::Final()
{
    // Finish a copy so the caller may keep feeding the original.
    gcry_md_hd_t Copy = nullptr;
    CheckGcrypt(gcry_md_copy(&Copy, static_cast<gcry_md_hd_t>(FHandle)), L"HMAC-SHA1");
    const unsigned char* Mac = gcry_md_read(Copy, GCRY_MD_SHA1);
    std::vector<uint8_t> Result(Mac, Mac + DigestSize);
    gcry_md_close(Copy);
    return Result;
}

namespace {

constexpr size_t Sha1BlockSize = 64;
constexpr uint32_t Sha1Start[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

void WordsOf(const uint8_t* Bytes, uint32_t (&Words)[16])
{
    for (int I = 0; I < 16; ++I)
        Words[I] = uint32_t(Bytes[4 * I]) << 24 | uint32_t(Bytes[4 * I + 1]) << 16 |
                   uint32_t(Bytes[4 * I + 2]) << 8 | Bytes[4 * I + 3];
}

// Ends a hash whose first Before bytes (whole blocks) are in State: Data, then the padding and the length.
void Sha1Finish(uint32_t State[5], const uint8_t* Data, size_t Size, uint64_t Before)
{
    const uint64_t Bits = (Before + Size) * 8;
    uint32_t Words[16];
    for (; Size >= Sha1BlockSize; Data += Sha1BlockSize, Size -= Sha1BlockSize) {
        WordsOf(Data, Words);
        ZFSha1Block(State, Words);
    }
    uint8_t Last[2 * Sha1BlockSize] = {};
    std::copy(Data, Data + Size, Last);
    Last[Size] = 0x80;
    const size_t End = Size < Sha1BlockSize - 8 ? Sha1BlockSize : 2 * Sha1BlockSize;
    for (int I = 0; I < 8; ++I)
        Last[End - 1 - size_t(I)] = uint8_t(Bits >> (8 * I));
    for (size_t Off = 0; Off < End; Off += Sha1BlockSize) {
        WordsOf(Last + Off, Words);
        ZFSha1Block(State, Words);
    }
}

} // namespace

std::vector<uint8_t> PBKDF2_HMAC_SHA1(const RawByteString& Password, const void* Salt, size_t SaltSize,
                                      unsigned Iterations, size_t KeySize)
{
    // Every entry of an AES archive derives its keys with a thousand iterations, so a test of many small
    // entries spends most of its time here. On the processor's SHA instructions each iteration is two
    // compressions on blocks whose padding never changes, from the key's inner and outer states taken once:
    // a third of the library's time, whose general path finishes and restarts a hash object every time.
    // Without them the library's own code is the faster one; the check below refuses what it refuses.
    if (Iterations == 0 || SaltSize == 0 || KeySize == 0)
        throw Exception(L"PBKDF2: Invalid value");
    if (!ZFProcessorSha()) {
        EnsureZFGcrypt();
        std::vector<uint8_t> Key(KeySize);
        CheckGcrypt(gcry_kdf_derive(Password.data(), Password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA1, Salt,
                                    SaltSize, Iterations, KeySize, Key.data()),
                    L"PBKDF2");
        return Key;
    }
    uint8_t Key[Sha1BlockSize] = {};
    if (Password.size() > Sha1BlockSize) {
        const std::vector<uint8_t> Digest = SHA1Digest(Password.data(), Password.size());
        std::copy(Digest.begin(), Digest.end(), Key);
    } else
        std::copy(Password.begin(), Password.end(), Key);
    uint32_t Inner[5], Outer[5], Words[16];
    std::copy(Sha1Start, Sha1Start + 5, Inner);
    std::copy(Sha1Start, Sha1Start + 5, Outer);
    for (uint8_t& B : Key)
        B ^= 0x36;
    WordsOf(Key, Words);
    ZFSha1Block(Inner, Words);
    for (uint8_t& B : Key)
        B ^= 0x36 ^ 0x5C;
    WordsOf(Key, Words);
    ZFSha1Block(Outer, Words);

    // The block that hashes a digest after a key block: the digest's five words, padding, and the length
    // in bits of 64 + 20 bytes.
    uint32_t Chain[16] = {0, 0, 0, 0, 0, 0x80000000u, 0, 0, 0, 0, 0, 0, 0, 0, 0, (64 + 20) * 8};
    std::vector<uint8_t> Message(static_cast<const uint8_t*>(Salt),
                                 static_cast<const uint8_t*>(Salt) + SaltSize);
    Message.resize(SaltSize + 4);
    std::vector<uint8_t> Result;
    Result.reserve(KeySize);
    uint32_t U[5], T[5];
    for (uint32_t Index = 1; Result.size() < KeySize; ++Index) {
        for (int I = 0; I < 4; ++I)
            Message[SaltSize + size_t(I)] = uint8_t(Index >> (24 - 8 * I));
        std::copy(Inner, Inner + 5, U);
        Sha1Finish(U, Message.data(), Message.size(), Sha1BlockSize);
        std::copy(U, U + 5, Chain);
        std::copy(Outer, Outer + 5, U);
        ZFSha1Block(U, Chain);
        std::copy(U, U + 5, T);
        for (unsigned I = 1; I < Iterations; ++I) {
            std::copy(U, U + 5, Chain);
            std::copy(Inner, Inner + 5, U);
            ZFSha1Block(U, Chain);
            std::copy(U, U + 5, Chain);
            std::copy(Outer, Outer + 5, U);
            ZFSha1Block(U, Chain);
            for (int K = 0; K < 5; ++K)
                T[K] ^= U[K];
        }
        for (size_t K = 0; K < 20 && Result.size() < KeySize; ++K)
            Result.push_back(uint8_t(T[K / 4] >> (24 - 8 * (K % 4))));
    }
    // The key block and its states would let the password be tried faster: they go with the call.
    SecureZeroMemory(Key, sizeof(Key));
    SecureZeroMemory(Inner, sizeof(Inner));
    SecureZeroMemory(Outer, sizeof(Outer));
    return Result;
}

void ZFRandomBytes(void* Buffer, size_t Size)
{
    // The system's own generator. The library's would first gather entropy by querying every kind of
    // system information, every process's handle table included: slow on its first use in a process, and
    // enough to bring Wine's server down while other processes start or end.
    auto* Bytes = static_cast<uint8_t*>(Buffer);
    while (Size > 0) {
        const ULONG Chunk = ULONG(std::min<size_t>(Size, 1u << 20));
        if (!RtlGenRandom(Bytes, Chunk))
            throw Exception(L"The system's random number generator failed");
        Bytes += Chunk;
        Size -= Chunk;
    }
}
