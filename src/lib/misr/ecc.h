// Check-bit encoders of the flash array's error correction.
#pragma once

#include <cstdint>

#include "lib/base/check.h"

// Row r lists the data bits of a 64-bit double word whose parity gives check bit r.
extern const std::uint8_t HAMMING_TABLE[8][32];
extern const std::uint8_t HSIAO_TABLE[8][26];

// Column n: the 7 check bits that data bit n of a 32-bit word takes part in.
extern const std::uint8_t ECC32_COLUMNS[32];

// Row parities by byte: bit r of value[p][b] is the parity of row r of a code over the
// data bits of byte position p (data bits 8p to 8p + 7) when they hold b. The parity of a
// row over a whole word is the XOR of one entry per byte. Built from the tables above.
struct sByteParity64 {
  std::uint8_t value[8][256];
};
struct sByteParity32 {
  std::uint8_t value[4][256];
};
extern const sByteParity64 HAMMING_BYTE_PARITY;
extern const sByteParity64 HSIAO_BYTE_PARITY;
extern const sByteParity32 ECC32_BYTE_PARITY;

// The row parities over the 32 data bits that start at byte position of byteParity.
inline unsigned WordRowParity(const std::uint8_t (*byteParity)[256], std::uint32_t word) {
  return static_cast<unsigned>(byteParity[0][word & 0xFF] ^ byteParity[1][(word >> 8) & 0xFF] ^
                               byteParity[2][(word >> 16) & 0xFF] ^ byteParity[3][word >> 24]);
}

// The 8 check bits of a double word. high supplies data bits 32 to 63, low data bits 0 to 31.
// ECC_HM selects HAMMING_TABLE, every other setting HSIAO_TABLE. A check bit is 1 when
// its row has even parity over the data.
inline std::uint8_t Ecc64(std::uint32_t high, std::uint32_t low, std::uint8_t eccAlgorithm) {
  const sByteParity64& parity = eccAlgorithm == ECC_HM ? HAMMING_BYTE_PARITY : HSIAO_BYTE_PARITY;
  return static_cast<std::uint8_t>(
      ~(WordRowParity(parity.value, low) ^ WordRowParity(parity.value + 4, high)));
}

// The 7 check bits of the 32+7 code in bits 0 to 6; bit 7 is 0.
inline std::uint8_t Ecc32(std::uint32_t word) {
  return static_cast<std::uint8_t>(WordRowParity(ECC32_BYTE_PARITY.value, word) ^ 0x7F);
}
