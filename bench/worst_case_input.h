// The worst-case inputs of the benchmarks of the benchmarks: random content over a whole 2 MB
// array.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t WORST_CASE_ARRAY_SIZE = 0x200000;  // MCR 0x570
inline constexpr std::uint32_t WORST_CASE_RECORD_BYTES = 32;

// The byte at array offset k of the worst-case content (fixed pseudo-random sequence).
std::uint8_t WorstCaseByte(std::uint32_t offset);

// Writes an S0 header, S3 records of 32 data bytes holding WorstCaseByte at addresses 0 to
// 0x1FFFFF, then extraBytes more random bytes from address 0x10000000 on (far outside any
// array), and an S7 trailer. Returns false when the file cannot be written.
bool WriteWorstCaseSRecords(const char* path, std::uint32_t extraBytes);

// The same 2 MB of content as Intel HEX: an extended linear address record for each 64 KB,
// data records of 32 bytes, an end record. Returns false when the file cannot be written.
bool WriteWorstCaseIntelHex(const char* path);

// The same 2 MB of content as a little-endian ELF32 executable with one loadable segment at
// address 0 and one section, .text, that fills it. Returns false when the file cannot be written.
bool WriteWorstCaseElf(const char* path);
