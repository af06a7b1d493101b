// The vector forms of the S-record loader's inner loops, for x86-64. Each one gives exactly
// what its portable form in srecord_loader.cpp gives; which one runs is chosen at run time
// from CpuFeatures().
#pragma once

#include <cstddef>
#include <cstdint>

#include "misr/cpu_features.h"

#if TOLVANE_X86_VECTOR

// Index of the first token separator (blank, tab, line feed, vertical tab, form feed,
// carriage return) at or after i, or size. SSE2.
std::size_t FindSeparatorSse2(const char* data, std::size_t i, std::size_t size);

// Writes into line the 16 bytes that 32 characters give as hex pairs, high nibble first,
// leaving the bytes of value 0xFF unwritten; false, with line untouched, when one of the
// characters is no hex digit. SSE2.
bool StoreHexLineSse2(const char* pairs, std::uint8_t* line);

// The AVX2 forms of the two above.
std::size_t FindSeparatorAvx2(const char* data, std::size_t i, std::size_t size);
bool StoreHexLineAvx2(const char* pairs, std::uint8_t* line);

// The byte count and the address of a record whose 16 characters from position 2 lie in the
// token (addressDigits 4, 6 or 8): false when one of the count and address characters is no
// hex digit. SSE2.
bool DecodeRecordHeaderSse2(const char* token, std::size_t addressDigits, int* byteCount,
                            std::uint32_t* address);

#endif
