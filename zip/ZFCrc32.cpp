// CRC-32 for the archiver: whole 16-byte blocks folded with carry-less multiplication where the processor
// has it (chosen at run time), the deflate library's table code for short buffers, the ends and the rest.

#include "zip/ZFCrc32.h"

#include <zlib.h>

#include "zip/ZFHwCrypto.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZF_FOLDING_CRC 1
#endif

namespace {

// The table code in pieces its 32-bit length takes.
uint32_t TableCrc32(uint32_t Crc, const uint8_t* P, size_t Size)
{
    while (Size > 0) {
        const uInt Piece = Size > 0x40000000u ? 0x40000000u : uInt(Size);
        Crc = uint32_t(crc32(Crc, P, Piece));
        P += Piece;
        Size -= Piece;
    }
    return Crc;
}

#ifdef ZF_FOLDING_CRC

// The arithmetic, in polynomials over GF(2) modulo the CRC's P(x) (0x04C11DB7 with x^32 implied):
// - The register after a message M of L >= 32 bits, started from R0, is (M + R0 x^(L-32)) x^32 mod P: so
//   the start register is XORed into the first four bytes and the rest is M' x^32 mod P.
// - Bits go least significant first, so a 16-byte block loaded into a 128-bit register has bit j as the
//   coefficient of x^(127-j): its low half holds the high powers. Likewise a 64-bit lane's bit j stands for
//   x^(63-j), and the carry-less product of two lanes, read the same way as 128 bits, is x a b (its top bit
//   stays 0).
// - Folding a 128-bit value A over D further bits: A x^D = Alow x^(D+64) + Ahigh x^D, congruent modulo P to
//   x Alow (x^(D+63) mod P) + x Ahigh (x^(D-1) mod P): two carry-less products, each under 96 bits, so the
//   sum stays within 128 bits and only ever congruent, never reduced, until the end.
// - At the end the folded value A is congruent to M', and A x^32 mod P is the register the table code
//   leaves after A's sixteen bytes from a zero register: it finishes the job, and goes on with the tail.
constexpr uint64_t CrcPolynomial = 0x104C11DB7ull;

constexpr uint32_t XPowerModP(unsigned Exponent)
{
    uint64_t R = 1;
    for (unsigned I = 0; I < Exponent; ++I) {
        R <<= 1;
        if (R & (1ull << 32))
            R ^= CrcPolynomial;
    }
    return uint32_t(R);
}

constexpr uint32_t Reflect32(uint32_t V)
{
    uint32_t R = 0;
    for (int I = 0; I < 32; ++I)
        R |= ((V >> I) & 1u) << (31 - I);
    return R;
}

// A remainder of degree under 32 in a 64-bit lane: coefficient d at bit 63 - d.
constexpr uint64_t Lane(uint32_t Remainder)
{
    return uint64_t(Reflect32(Remainder)) << 32;
}

// Low lane for the low half (x^(D+63)), high lane for the high half (x^(D-1)).
constexpr uint64_t Fold512Low = Lane(XPowerModP(512 + 63)), Fold512High = Lane(XPowerModP(512 - 1));
constexpr uint64_t Fold128Low = Lane(XPowerModP(128 + 63)), Fold128High = Lane(XPowerModP(128 - 1));

__attribute__((target("pclmul,sse2"), always_inline)) inline __m128i Fold(__m128i A, __m128i K, __m128i Next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(A, K, 0x00), _mm_clmulepi64_si128(A, K, 0x11)),
                         Next);
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldedCrc32(uint32_t Crc, const uint8_t* P, size_t Size)
{
    const __m128i* Q = reinterpret_cast<const __m128i*>(P);
    const __m128i K512 = _mm_set_epi64x(int64_t(Fold512High), int64_t(Fold512Low));
    const __m128i K128 = _mm_set_epi64x(int64_t(Fold128High), int64_t(Fold128Low));
    // Four running values, 64 bytes apart: each product waits only for its own lane's last one.
    __m128i X0 = _mm_xor_si128(_mm_loadu_si128(Q), _mm_cvtsi32_si128(int(~Crc)));
    __m128i X1 = _mm_loadu_si128(Q + 1), X2 = _mm_loadu_si128(Q + 2), X3 = _mm_loadu_si128(Q + 3);
    Q += 4;
    size_t Blocks = Size / 16 - 4;
    for (; Blocks >= 4; Blocks -= 4, Q += 4) {
        X0 = Fold(X0, K512, _mm_loadu_si128(Q));
        X1 = Fold(X1, K512, _mm_loadu_si128(Q + 1));
        X2 = Fold(X2, K512, _mm_loadu_si128(Q + 2));
        X3 = Fold(X3, K512, _mm_loadu_si128(Q + 3));
    }
    __m128i X = Fold(Fold(Fold(X0, K128, X1), K128, X2), K128, X3);
    for (; Blocks > 0; --Blocks, ++Q)
        X = Fold(X, K128, _mm_loadu_si128(Q));
    alignas(16) uint8_t Folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(Folded), X);
    // The table code takes and returns the register inverted: all ones is a zero register.
    Crc = uint32_t(crc32(0xFFFFFFFFu, Folded, 16));
    return TableCrc32(Crc, reinterpret_cast<const uint8_t*>(Q), Size % 16);
}

#endif

} // namespace

bool ZFProcessorCrc32()
{
#ifdef ZF_FOLDING_CRC
    return ZFProcessorClmul();
#else
    return false;
#endif
}

uint32_t ZFCrc32(uint32_t Crc, const void* Data, size_t Size)
{
    const uint8_t* P = static_cast<const uint8_t*>(Data);
#ifdef ZF_FOLDING_CRC
    // Folding starts from four whole blocks.
    if (Size >= 64 && ZFProcessorCrc32())
        return FoldedCrc32(Crc, P, Size);
#endif
    return TableCrc32(Crc, P, Size);
}
