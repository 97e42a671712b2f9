// The archiver's AES rounds (key schedule, blocks, counter mode) and SHA-1 compression on the processor's
// own instructions, chosen at run time where the processor has them.

#include "zip/ZFHwCrypto.h"

#include <cpuid.h>
#include <immintrin.h>

#include <atomic>
#include <cstring>

namespace {

bool DetectAes()
{
    unsigned A = 0, B = 0, C = 0, D = 0;
    return __get_cpuid(1, &A, &B, &C, &D) && (D & (1u << 26)) && (C & (1u << 25)); // SSE2 and AES-NI
}

bool DetectSha()
{
    unsigned A = 0, B = 0, C = 0, D = 0;
    if (!__get_cpuid(1, &A, &B, &C, &D) || !(C & (1u << 19))) // SSE4.1
        return false;
    return __get_cpuid_count(7, 0, &A, &B, &C, &D) && (B & (1u << 29)); // SHA
}

bool DetectClmul()
{
    unsigned A = 0, B = 0, C = 0, D = 0;
    return __get_cpuid(1, &A, &B, &C, &D) && (D & (1u << 26)) && (C & (1u << 1)); // SSE2 and PCLMULQDQ
}

std::atomic<bool> Allowed{true};

// --- AES -------------------------------------------------------------------------------------------------

__attribute__((target("aes,sse2"))) uint32_t SubWord(uint32_t W)
{
    // The key-generation instruction applies the S-box to the word in lane 1 and leaves it in lane 0.
    return uint32_t(_mm_cvtsi128_si32(_mm_aeskeygenassist_si128(_mm_set_epi32(0, 0, int(W), 0), 0)));
}

__attribute__((target("aes,sse2"))) void EncryptRun(const TZFAesSchedule& S, uint8_t* Data, size_t Blocks)
{
    __m128i K[15];
    for (int R = 0; R <= S.Rounds; ++R)
        K[R] = _mm_load_si128(reinterpret_cast<const __m128i*>(S.RoundKeys[R]));
    const int Last = S.Rounds;
    size_t I = 0;
    // Eight blocks at a time keep the AES unit busy: one round of a block waits for the previous one.
    for (; I + 8 <= Blocks; I += 8) {
        __m128i* P = reinterpret_cast<__m128i*>(Data + I * 16);
        __m128i B0 = _mm_xor_si128(_mm_loadu_si128(P + 0), K[0]);
        __m128i B1 = _mm_xor_si128(_mm_loadu_si128(P + 1), K[0]);
        __m128i B2 = _mm_xor_si128(_mm_loadu_si128(P + 2), K[0]);
        __m128i B3 = _mm_xor_si128(_mm_loadu_si128(P + 3), K[0]);
        __m128i B4 = _mm_xor_si128(_mm_loadu_si128(P + 4), K[0]);
        __m128i B5 = _mm_xor_si128(_mm_loadu_si128(P + 5), K[0]);
        __m128i B6 = _mm_xor_si128(_mm_loadu_si128(P + 6), K[0]);
        __m128i B7 = _mm_xor_si128(_mm_loadu_si128(P + 7), K[0]);
        for (int R = 1; R < Last; ++R) {
            B0 = _mm_aesenc_si128(B0, K[R]);
            B1 = _mm_aesenc_si128(B1, K[R]);
            B2 = _mm_aesenc_si128(B2, K[R]);
            B3 = _mm_aesenc_si128(B3, K[R]);
            B4 = _mm_aesenc_si128(B4, K[R]);
            B5 = _mm_aesenc_si128(B5, K[R]);
            B6 = _mm_aesenc_si128(B6, K[R]);
            B7 = _mm_aesenc_si128(B7, K[R]);
        }
        _mm_storeu_si128(P + 0, _mm_aesenclast_si128(B0, K[Last]));
        _mm_storeu_si128(P + 1, _mm_aesenclast_si128(B1, K[Last]));
        _mm_storeu_si128(P + 2, _mm_aesenclast_si128(B2, K[Last]));
        _mm_storeu_si128(P + 3, _mm_aesenclast_si128(B3, K[Last]));
        _mm_storeu_si128(P + 4, _mm_aesenclast_si128(B4, K[Last]));
        _mm_storeu_si128(P + 5, _mm_aesenclast_si128(B5, K[Last]));
        _mm_storeu_si128(P + 6, _mm_aesenclast_si128(B6, K[Last]));
        _mm_storeu_si128(P + 7, _mm_aesenclast_si128(B7, K[Last]));
    }
    for (; I < Blocks; ++I) {
        __m128i* P = reinterpret_cast<__m128i*>(Data + I * 16);
        __m128i B = _mm_xor_si128(_mm_loadu_si128(P), K[0]);
        for (int R = 1; R < Last; ++R)
            B = _mm_aesenc_si128(B, K[R]);
        _mm_storeu_si128(P, _mm_aesenclast_si128(B, K[Last]));
    }
}

__attribute__((target("aes,sse2"))) void CounterRun(const TZFAesSchedule& S, uint64_t First, uint64_t High,
                                                    const uint8_t* In, uint8_t* Out, size_t Blocks)
{
    __m128i K[15];
    for (int R = 0; R <= S.Rounds; ++R)
        K[R] = _mm_load_si128(reinterpret_cast<const __m128i*>(S.RoundKeys[R]));
    const int Last = S.Rounds;
// A counter block, already XORed with the first round key.
#define ZF_COUNTER(N) _mm_xor_si128(_mm_set_epi64x(int64_t(High), int64_t(N)), K[0])
    size_t I = 0;
    // The counter blocks are made in registers and the key stream never reaches memory: each group of
    // eight is encrypted and XORed into its data at once.
    for (; I + 8 <= Blocks; I += 8) {
        const uint64_t N = First + I;
        __m128i B0 = ZF_COUNTER(N), B1 = ZF_COUNTER(N + 1), B2 = ZF_COUNTER(N + 2), B3 = ZF_COUNTER(N + 3);
        __m128i B4 = ZF_COUNTER(N + 4), B5 = ZF_COUNTER(N + 5), B6 = ZF_COUNTER(N + 6),
                B7 = ZF_COUNTER(N + 7);
        for (int R = 1; R < Last; ++R) {
            B0 = _mm_aesenc_si128(B0, K[R]);
            B1 = _mm_aesenc_si128(B1, K[R]);
            B2 = _mm_aesenc_si128(B2, K[R]);
            B3 = _mm_aesenc_si128(B3, K[R]);
            B4 = _mm_aesenc_si128(B4, K[R]);
            B5 = _mm_aesenc_si128(B5, K[R]);
            B6 = _mm_aesenc_si128(B6, K[R]);
            B7 = _mm_aesenc_si128(B7, K[R]);
        }
        const __m128i* P = reinterpret_cast<const __m128i*>(In + I * 16);
        __m128i* Q = reinterpret_cast<__m128i*>(Out + I * 16);
        _mm_storeu_si128(Q + 0, _mm_xor_si128(_mm_loadu_si128(P + 0), _mm_aesenclast_si128(B0, K[Last])));
        _mm_storeu_si128(Q + 1, _mm_xor_si128(_mm_loadu_si128(P + 1), _mm_aesenclast_si128(B1, K[Last])));
        _mm_storeu_si128(Q + 2, _mm_xor_si128(_mm_loadu_si128(P + 2), _mm_aesenclast_si128(B2, K[Last])));
        _mm_storeu_si128(Q + 3, _mm_xor_si128(_mm_loadu_si128(P + 3), _mm_aesenclast_si128(B3, K[Last])));
        _mm_storeu_si128(Q + 4, _mm_xor_si128(_mm_loadu_si128(P + 4), _mm_aesenclast_si128(B4, K[Last])));
        _mm_storeu_si128(Q + 5, _mm_xor_si128(_mm_loadu_si128(P + 5), _mm_aesenclast_si128(B5, K[Last])));
        _mm_storeu_si128(Q + 6, _mm_xor_si128(_mm_loadu_si128(P + 6), _mm_aesenclast_si128(B6, K[Last])));
        _mm_storeu_si128(Q + 7, _mm_xor_si128(_mm_loadu_si128(P + 7), _mm_aesenclast_si128(B7, K[Last])));
    }
    for (; I < Blocks; ++I) {
        __m128i B = ZF_COUNTER(First + I);
        for (int R = 1; R < Last; ++R)
            B = _mm_aesenc_si128(B, K[R]);
        const __m128i* P = reinterpret_cast<const __m128i*>(In + I * 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I * 16),
                         _mm_xor_si128(_mm_loadu_si128(P), _mm_aesenclast_si128(B, K[Last])));
    }
}

#undef ZF_COUNTER

// --- SHA-1 -----------------------------------------------------------------------------------------------

// Four rounds; the round function and constant are the instruction's immediate, so each has its own call.
__attribute__((target("sha,sse4.1"), always_inline)) inline __m128i FourRounds(__m128i Abcd, __m128i We,
                                                                               int Function)
{
    switch (Function) {
    case 0:
        return _mm_sha1rnds4_epu32(Abcd, We, 0);
    case 1:
        return _mm_sha1rnds4_epu32(Abcd, We, 1);
    case 2:
        return _mm_sha1rnds4_epu32(Abcd, We, 2);
    default:
        return _mm_sha1rnds4_epu32(Abcd, We, 3);
    }
}

__attribute__((target("sha,sse4.1"))) void Sha1Block(uint32_t State[5], const uint32_t Words[16])
{
    // The instructions keep A, and a group's first word, in the highest lane.
    __m128i Abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State)), 0x1B);
    const __m128i AbcdStart = Abcd, EStart = _mm_set_epi32(int(State[4]), 0, 0, 0);
    // The message words of four groups of four rounds, a ring: group G's words replace those of G - 4.
    __m128i M[4];
    for (int K = 0; K < 4; ++K)
        M[K] = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Words + 4 * K)), 0x1B);
    // ABCD before the last group: its A, rotated, is E for the next one.
    __m128i Before = Abcd;
#pragma GCC unroll 20
    for (int G = 0; G < 20; ++G) {
        __m128i& W = M[G % 4];
        if (G >= 4)
            W = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(W, M[(G + 1) % 4]), M[(G + 2) % 4]),
                                   M[(G + 3) % 4]);
        const __m128i We = G == 0 ? _mm_add_epi32(EStart, W) : _mm_sha1nexte_epu32(Before, W);
        Before = Abcd;
        Abcd = FourRounds(Abcd, We, G / 5);
    }
    const __m128i E = _mm_sha1nexte_epu32(Before, EStart);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(State),
                     _mm_shuffle_epi32(_mm_add_epi32(Abcd, AbcdStart), 0x1B));
    State[4] = uint32_t(_mm_extract_epi32(E, 3));
}

} // namespace

bool ZFProcessorAes()
{
    static const bool Present = DetectAes();
    return Present && Allowed.load(std::memory_order_relaxed);
}

bool ZFProcessorSha()
{
    static const bool Present = DetectSha();
    return Present && Allowed.load(std::memory_order_relaxed);
}

bool ZFProcessorClmul()
{
    static const bool Present = DetectClmul();
    return Present && Allowed.load(std::memory_order_relaxed);
}

void ZFAllowProcessorCrypto(bool Allow)
{
    Allowed.store(Allow);
}

void ZFAesExpandKey(const uint8_t* Key, int KeyBytes, TZFAesSchedule& Schedule)
{
    // The key expansion of the standard, on words held as their bytes appear in memory (little-endian), so
    // a word's rotation is a shift right by one byte and the round constant sits in its low byte.
    const int Nk = KeyBytes / 4;
    Schedule.Rounds = Nk + 6;
    const int Words = 4 * (Schedule.Rounds + 1);
    uint32_t W[60];
    std::memcpy(W, Key, size_t(KeyBytes));
    uint32_t Rcon = 1;
    for (int I = Nk; I < Words; ++I) {
        uint32_t T = W[I - 1];
        if (I % Nk == 0) {
            T = SubWord((T >> 8) | (T << 24)) ^ Rcon;
            Rcon = (Rcon << 1) ^ ((Rcon & 0x80) ? 0x11B : 0);
        } else if (Nk > 6 && I % Nk == 4) {
            T = SubWord(T);
        }
        W[I] = W[I - Nk] ^ T;
    }
    std::memcpy(Schedule.RoundKeys, W, size_t(Words) * 4);
    std::memset(W, 0, sizeof(W));
}

void ZFAesEncryptBlocks(const TZFAesSchedule& Schedule, uint8_t* Data, size_t Blocks)
{
    EncryptRun(Schedule, Data, Blocks);
}

void ZFAesCounterBlocks(const TZFAesSchedule& Schedule, uint64_t First, uint64_t High, const uint8_t* In,
                        uint8_t* Out, size_t Blocks)
{
    CounterRun(Schedule, First, High, In, Out, Blocks);
}

void ZFSha1Block(uint32_t State[5], const uint32_t Words[16])
{
    Sha1Block(State, Words);
}
