#pragma once
// AES rounds and SHA-1 compression on the processor's own instructions (AES-NI, SHA extensions), for the
// archiver's bulk paths; callers fall back to the cryptography library where the processor lacks them.

#include <cstddef>
#include <cstdint>

// Whether the processor has the instructions and their use is allowed.
bool ZFProcessorAes();
bool ZFProcessorSha1();
// On by default; tests switch it off to run the library's path on a processor that has the instructions.
void ZFAllowProcessorCrypto(bool Allow);

// The round keys of an AES key of 16, 24 or 32 bytes, in the order the rounds take them.
struct TZFAesSchedule {
    alignas(16) uint8_t RoundKeys[15][16];
    int Rounds = 0;
};
// Both need ZFProcessorAes().
void ZFAesExpandKey(const uint8_t* Key, int KeyBytes, TZFAesSchedule& Schedule);
// Encrypts whole 16-byte blocks in place, each on its own (electronic code book).
void ZFAesEncryptBlocks(const TZFAesSchedule& Schedule, uint8_t* Data, size_t Blocks);

// SHA-1 compression of whole 64-byte blocks into State (A to E); needs ZFProcessorSha1().
void ZFSha1Blocks(uint32_t State[5], const uint8_t* Data, size_t Blocks);
