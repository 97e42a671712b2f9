#pragma once
// SHA-1, HMAC-SHA1 and PBKDF2 for the archiver, from libgcrypt (PBKDF2 on the processor's SHA
// instructions where it has them), and random bytes from the system.

#include <cstdint>
#include <vector>

#include "framework/Strings.h"

// Initialises libgcrypt once for the archiver (version check, quiet log handler).
void EnsureZFGcrypt();

std::vector<uint8_t> SHA1Digest(const void* Data, size_t Size);
std::vector<uint8_t> MD4Digest(const void* Data, size_t Size);

// A running HMAC-SHA1 over data fed piece by piece.
class THMAC_SHA1 {
public:
    static constexpr size_t DigestSize = 20;
    THMAC_SHA1(const void* Key, size_t KeySize);
    ~THMAC_SHA1();
    THMAC_SHA1(const THMAC_SHA1&) = delete;
    THMAC_SHA1& operator=(const THMAC_SHA1&) = delete;
    void Update(const void* Data, size_t Size);
    // The MAC of everything fed so far; the state is not changed.
    std::vector<uint8_t> Final();

private:
    void* FHandle = nullptr;
};

// PBKDF2 (RFC 2898) with HMAC-SHA1; no iterations, an empty salt or an empty key raise Exception.
std::vector<uint8_t> PBKDF2_HMAC_SHA1(const RawByteString& Password, const void* Salt, size_t SaltSize,
                                      unsigned Iterations, size_t KeySize);

// Bytes from the library's strong generator.
void ZFRandomBytes(void* Buffer, size_t Size);
