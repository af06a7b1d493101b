// Check-bit encoders of the flash array's error correction.
#pragma once

#include <cstdint>

// Row r lists the data bits of a 64-bit double word whose parity gives check bit r.
extern const std::uint8_t HAMMING_TABLE[8][32];
extern const std::uint8_t HSIAO_TABLE[8][26];

// Column n: the 7 check bits that data bit n of a 32-bit word takes part in.
extern const std::uint8_t ECC32_COLUMNS[32];

// The 8 check bits of a double word. high supplies data bits 32 to 63, low data bits 0 to 31.
// ECC_HM selects HAMMING_TABLE, every other setting HSIAO_TABLE.
std::uint8_t Ecc64(std::uint32_t high, std::uint32_t low, std::uint8_t eccAlgorithm);

// The 7 check bits of the 32+7 code in bits 0 to 6; bit 7 is 0.
std::uint8_t Ecc32(std::uint32_t word);
