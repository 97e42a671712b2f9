#pragma once
// CRC-32 as zip records carry it, for every checksum the archiver takes: folded with the processor's
// carry-less multiplication where it has it, the deflate library's table code otherwise.

#include <cstddef>
#include <cstdint>

// Crc is the running value (0 to start), as the deflate library's crc32 takes and returns it.
uint32_t ZFCrc32(uint32_t Crc, const void* Data, size_t Size);

// Whether ZFCrc32 folds on the processor (carry-less multiplication present and processor code allowed,
// see ZFAllowProcessorCrypto).
bool ZFProcessorCrc32();
