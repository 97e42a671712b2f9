#include "zip/ZFHashLib.h"

#include <windows.h>

#include <ntsecapi.h>

#include <gcrypt.h>

#include <algorithm>

#include "framework/Exceptions.h"
#include "framework/Gcrypt.h"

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
