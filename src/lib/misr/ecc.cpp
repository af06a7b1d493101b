#include "lib/misr/ecc.h"

#include <cstddef>

#include "lib/base/check.h"

constexpr std::uint8_t HAMMING_TABLE[8][32] = {
    {1,  2,  3,  5,  8,  9,  11, 14, 17, 18, 19, 21, 24, 25, 27, 30,
     32, 36, 38, 39, 42, 44, 45, 47, 48, 52, 54, 55, 58, 60, 61, 63},
    {0,  1,  2,  4,  6,  8,  10, 12, 16, 17, 18, 20, 22, 24, 26, 28,
     32, 33, 34, 36, 38, 40, 42, 44, 48, 49, 50, 52, 54, 56, 58, 60},
    {0,  3,  4,  7,  9,  10, 13, 15, 16, 19, 20, 23, 25, 26, 29, 31,
     32, 35, 36, 39, 41, 42, 45, 47, 48, 51, 52, 55, 57, 58, 61, 63},
    {0,  1,  5,  6,  7,  11, 12, 13, 16, 17, 21, 22, 23, 27, 28, 29,
     32, 33, 37, 38, 39, 43, 44, 45, 48, 49, 53, 54, 55, 59, 60, 61},
    {2,  3,  4,  5,  6,  7,  14, 15, 18, 19, 20, 21, 22, 23, 30, 31,
     34, 35, 36, 37, 38, 39, 46, 47, 50, 51, 52, 53, 54, 55, 62, 63},
    {8,  9,  10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31,
     40, 41, 42, 43, 44, 45, 46, 47, 56, 57, 58, 59, 60, 61, 62, 63},
    {0,  1,  2,  3,  4,  5,  6,  7,  24, 25, 26, 27, 28, 29, 30, 31,
     32, 33, 34, 35, 36, 37, 38, 39, 56, 57, 58, 59, 60, 61, 62, 63},
    {0,  1,  2,  3,  4,  5,  6,  7,  24, 25, 26, 27, 28, 29, 30, 31,
     40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55},
};

constexpr std::uint8_t HSIAO_TABLE[8][26] = {
    {0,  1,  3,  4,  8,  9,  10, 13, 16, 20, 24, 26, 28,
     30, 33, 35, 36, 38, 42, 46, 49, 50, 51, 54, 56, 60},
    {1,  2,  3,  6,  12, 13, 14, 15, 17, 18, 19, 22, 24,
     30, 32, 34, 40, 42, 44, 46, 48, 50, 52, 54, 58, 62},
    {2,  4,  5,  7,  10, 12, 18, 21, 22, 23, 24, 25, 26,
     27, 28, 30, 32, 34, 41, 42, 46, 47, 49, 51, 57, 61},
    {2,  5,  6,  7,  9,  11, 12, 13, 14, 15, 16, 17, 19,
     20, 26, 29, 30, 31, 36, 37, 38, 39, 43, 45, 57, 61},
    {2,  4,  9,  11, 16, 17, 21, 22, 24, 28, 29, 31, 33,
     37, 40, 41, 44, 47, 48, 50, 53, 55, 56, 57, 60, 63},
    {8,  10, 11, 15, 18, 19, 20, 23, 24, 25, 28, 29, 35,
     39, 40, 41, 45, 46, 52, 53, 54, 55, 56, 58, 59, 61},
    {0,  1,  5,  6,  9,  11, 19, 23, 27, 28, 30, 31, 32,
     35, 36, 39, 43, 47, 48, 49, 52, 53, 59, 60, 62, 63},
    {0,  2,  3,  7,  8,  9,  11, 14, 19, 21, 25, 27, 33,
     34, 37, 38, 43, 44, 45, 46, 51, 55, 58, 59, 62, 63},
};

constexpr std::uint8_t ECC32_COLUMNS[32] = {
    0x68, 0x61, 0x4A, 0x26, 0x16, 0x4C, 0x0D, 0x32, 0x0B, 0x70, 0x25, 0x51, 0x46, 0x54, 0x1A, 0x07,
    0x62, 0x34, 0x1C, 0x2C, 0x13, 0x29, 0x45, 0x19, 0x0E, 0x2A, 0x49, 0x23, 0x52, 0x15, 0x31, 0x38,
};

namespace {

// columns[n]: the rows that data bit n takes part in, one bit per row.
template <typename PARITY, std::size_t BITS>
constexpr PARITY MakeByteParity(const std::uint8_t (&columns)[BITS]) {
  PARITY parity{};
  for (std::size_t p = 0; p < BITS / 8; ++p) {
    for (unsigned b = 1; b < 256; ++b) {
      unsigned lowest = 0;
      while (((b >> lowest) & 1u) == 0) ++lowest;
      parity.value[p][b] =
          static_cast<std::uint8_t>(parity.value[p][b & (b - 1)] ^ columns[8 * p + lowest]);
    }
  }
  return parity;
}

struct sColumns64 {
  std::uint8_t value[64];
};

// Turns the rows of a 64-bit code into its columns.
template <std::size_t ROW_SIZE>
constexpr sColumns64 ColumnsOfRows(const std::uint8_t (&rows)[8][ROW_SIZE]) {
  sColumns64 columns{};
  for (unsigned r = 0; r < 8; ++r) {
    for (std::uint8_t n : rows[r]) {
      columns.value[n] = static_cast<std::uint8_t>(columns.value[n] | 1u << r);
    }
  }
  return columns;
}

constexpr sColumns64 HAMMING_COLUMNS = ColumnsOfRows(HAMMING_TABLE);
constexpr sColumns64 HSIAO_COLUMNS = ColumnsOfRows(HSIAO_TABLE);

}  // namespace

constexpr sByteParity64 HAMMING_BYTE_PARITY = MakeByteParity<sByteParity64>(HAMMING_COLUMNS.value);
constexpr sByteParity64 HSIAO_BYTE_PARITY = MakeByteParity<sByteParity64>(HSIAO_COLUMNS.value);
constexpr sByteParity32 ECC32_BYTE_PARITY = MakeByteParity<sByteParity32>(ECC32_COLUMNS);
