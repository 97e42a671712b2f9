#include "zip/ZFHashLib.h"

#include <windows.h>

#include <ntsecapi.h>

#include <gcrypt.h>

#include <algorithm>
#include <cstring>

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

namespace {

constexpr uint32_t Sha1Start[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

// The last blocks of a SHA-1 message: the pending bytes, the 0x80 mark, zeros and the length in bits.
void Sha1Finish(uint32_t State[5], const uint8_t* Pending, size_t PendingSize, uint64_t Length,
                uint8_t (&Digest)[20])
{
    uint8_t Tail[128] = {};
    std::memcpy(Tail, Pending, PendingSize);
    Tail[PendingSize] = 0x80;
    const size_t TailSize = PendingSize + 9 <= 64 ? 64 : 128;
    const uint64_t Bits = Length * 8;
    for (int I = 0; I < 8; ++I)
        Tail[TailSize - 1 - size_t(I)] = uint8_t(Bits >> (8 * I));
    ZFSha1Blocks(State, Tail, TailSize / 64);
    for (int I = 0; I < 5; ++I)
        for (int K = 0; K < 4; ++K)
            Digest[4 * I + K] = uint8_t(State[I] >> (24 - 8 * K));
}

} // namespace

THMAC_SHA1::THMAC_SHA1(const void* Key, size_t KeySize)
{
    if (ZFProcessorSha1()) {
        // The code of a long key is that of its digest; a short one is padded with zeros to a block.
        uint8_t Block[64] = {};
        if (KeySize > sizeof(Block)) {
            std::vector<uint8_t> Digest = SHA1Digest(Key, KeySize);
            std::memcpy(Block, Digest.data(), Digest.size());
        } else if (KeySize > 0) {
            std::memcpy(Block, Key, KeySize);
        }
        uint8_t Pad[64];
        std::memcpy(FInner, Sha1Start, sizeof(FInner));
        std::memcpy(FOuter, Sha1Start, sizeof(FOuter));
        for (size_t I = 0; I < 64; ++I)
            Pad[I] = Block[I] ^ 0x36;
        ZFSha1Blocks(FInner, Pad, 1);
        for (size_t I = 0; I < 64; ++I)
            Pad[I] = Block[I] ^ 0x5C;
        ZFSha1Blocks(FOuter, Pad, 1);
        std::memset(Block, 0, sizeof(Block));
        std::memset(Pad, 0, sizeof(Pad));
        FLength = 64;
        return;
    }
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
    if (FHandle)
        gcry_md_close(static_cast<gcry_md_hd_t>(FHandle));
    volatile uint32_t* Words[] = {FInner, FOuter};
    for (volatile uint32_t* W : Words)
        for (int I = 0; I < 5; ++I)
            W[I] = 0;
}

void THMAC_SHA1::Update(const void* Data, size_t Size)
{
    if (FHandle) {
        gcry_md_write(static_cast<gcry_md_hd_t>(FHandle), Data, Size);
        return;
    }
    const uint8_t* P = static_cast<const uint8_t*>(Data);
    FLength += Size;
    if (FPendingSize > 0) {
        const size_t Take = std::min(Size, sizeof(FPending) - FPendingSize);
        std::memcpy(FPending + FPendingSize, P, Take);
        FPendingSize += Take;
        P += Take;
        Size -= Take;
        if (FPendingSize < sizeof(FPending))
            return;
        ZFSha1Blocks(FInner, FPending, 1);
        FPendingSize = 0;
    }
    const size_t Whole = Size / 64;
    if (Whole > 0)
        ZFSha1Blocks(FInner, P, Whole);
    std::memcpy(FPending, P + Whole * 64, Size - Whole * 64);
    FPendingSize = Size - Whole * 64;
}

std::vector<uint8_t> THMAC_SHA1::Final()
{
    if (!FHandle) {
        // Both hashes are finished on copies, so the running state may take more data.
        uint32_t State[5];
        uint8_t Inner[20], Mac[20];
        std::memcpy(State, FInner, sizeof(State));
        Sha1Finish(State, FPending, FPendingSize, FLength, Inner);
        std::memcpy(State, FOuter, sizeof(State));
        Sha1Finish(State, Inner, sizeof(Inner), 64 + sizeof(Inner), Mac);
        return std::vector<uint8_t>(Mac, Mac + DigestSize);
    }
    // Finish a copy so the caller may keep feeding the original.
    gcry_md_hd_t Copy = nullptr;
    CheckGcrypt(gcry_md_copy(&Copy, static_cast<gcry_md_hd_t>(FHandle)), L"HMAC-SHA1");
    const unsigned char* Mac = gcry_md_read(Copy, GCRY_MD_SHA1);
    std::vector<uint8_t> Result(Mac, Mac + DigestSize);
    gcry_md_close(Copy);
    return Result;
}

std::vector<uint8_t> PBKDF2_HMAC_SHA1(const RawByteString& Password, const void* Salt, size_t SaltSize,
                                      unsigned Iterations, size_t KeySize)
{
    EnsureZFGcrypt();
    std::vector<uint8_t> Key(KeySize);
    CheckGcrypt(gcry_kdf_derive(Password.data(), Password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA1, Salt,
                                SaltSize, Iterations, KeySize, Key.data()),
                L"PBKDF2");
    return Key;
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
