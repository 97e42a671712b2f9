#pragma once
// AES rounds and SHA-1's compression on the processor's own instructions (AES-NI, SHA) for the archiver's
// counter mode and key derivation, and the check for the carry-less multiplication its CRC folds with; the
// callers fall back to the library where the processor lacks them.

#include <cstddef>
#include <cstdint>

// Whether the processor has the instructions and their use is allowed.
bool ZFProcessorAes();
bool ZFProcessorSha();
bool ZFProcessorClmul();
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
// Counter mode over whole blocks: block K of In, XORed with the encryption of the counter block whose low
// 8 bytes hold First + K (little-endian) and whose high 8 bytes hold High, goes to Out (which may be In).
void ZFAesCounterBlocks(const TZFAesSchedule& Schedule, uint64_t First, uint64_t High, const uint8_t* In,
                        uint8_t* Out, size_t Blocks);

// SHA-1's compression function: State (five words) moves on over one 64-byte block given as its sixteen
// big-endian words. Needs ZFProcessorSha().
void ZFSha1Block(uint32_t State[5], const uint32_t Words[16]);
