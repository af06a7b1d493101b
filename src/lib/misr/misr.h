// The MISR words and the feed of one array line into one of them.
#pragma once

#include <cstdint>

#include "lib/base/check.h"
#include "lib/misr/ecc.h"

inline constexpr std::uint32_t MISR_POLY = 0x400007;  // x^32 + x^22 + x^2 + x + 1
inline constexpr unsigned MISR_WORD_COUNT = 5;

struct sMISR {
  std::uint32_t word[MISR_WORD_COUNT];
};

// One register step: shift left, fold the feedback polynomial back in when bit 31 left,
// then add the data word. The feedback is masked in rather than chosen, so that no branch
// depends on the data.
constexpr std::uint32_t MisrStep(std::uint32_t misr, std::uint32_t data) {
  return ((misr << 1) ^ data) ^ (MISR_POLY & (0u - (misr >> 31)));
}

// word * x^STEPS reduced, for STEPS from 1 to 16, by shifts alone: the bits shifted out
// stand for themselves times x^32, that is x^22 + x^2 + x + 1, and those of them that x^22
// shifts out again are reduced the same way once more.
template <unsigned STEPS>
constexpr std::uint32_t StepWithoutData(std::uint32_t word) {
  static_assert(STEPS >= 1 && STEPS <= 16, "one reduction round is enough for 16 steps");
  const std::uint32_t out = word >> (32 - STEPS);
  const std::uint32_t outAgain = out >> 10;
  return (word << STEPS) ^ out ^ (out << 1) ^ (out << 2) ^ (out << 22) ^ outAgain ^
         (outAgain << 1) ^ (outAgain << 2) ^ (outAgain << 22);
}

static_assert(StepWithoutData<5>(0x87654321u) ==
                  MisrStep(MisrStep(MisrStep(MisrStep(MisrStep(0x87654321u, 0), 0), 0), 0), 0),
              "shifts and one reduction round are five register steps");

// Line bytes read as a big-endian word.
inline std::uint32_t ReadBigEndianWord(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// The ECC word of a 16-byte C Flash or D Flash line from its four big-endian words:
// 0x03000300 with the check byte of words 0 and 1 in bits 0 to 7 and that of words 2 and 3
// in bits 16 to 23. Each check byte is a fixed byte XOR a linear function of the data, so
// the ECC word of the XOR of two lines is the XOR of their ECC words and of that of a line
// of zeros.
inline std::uint32_t LineEccWord(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2,
                                 std::uint32_t word3, std::uint8_t eccAlgorithm) {
  const std::uint32_t first = Ecc64(word1, word0, eccAlgorithm);
  const std::uint32_t second = Ecc64(word3, word2, eccAlgorithm);
  return 0x03000300u | second << 16 | first;
}

// The ECC word of the 16-byte line at line.
inline std::uint32_t LineEccWord(const std::uint8_t* line, std::uint8_t eccAlgorithm) {
  return LineEccWord(ReadBigEndianWord(line), ReadBigEndianWord(line + 4),
                     ReadBigEndianWord(line + 8), ReadBigEndianWord(line + 12), eccAlgorithm);
}

// The ECC word of a 4-byte Optimized D Flash line: 0x80 | its 32+7 check bits.
inline std::uint32_t WordEccWord(std::uint32_t word) {
  return 0x80u | Ecc32(word);
}

// Folds the line at offset of the check's image into word wordIndex of misr, by the check's
// flash type. Out-of-range word indexes change nothing.
void FeedLine(const sCheck& check, std::uint32_t offset, sMISR* misr, unsigned wordIndex,
              std::uint8_t eccAlgorithm);
