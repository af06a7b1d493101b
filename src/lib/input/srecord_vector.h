// The vector forms of the S-record loader's record loop, for x86-64. Each one gives exactly
// what its portable form in srecord_loader.cpp gives; which one runs is chosen once by
// cpu_features (CpuFormOf).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu_features.h"

#if TOLVANE_X86_VECTOR

#include <immintrin.h>

// The forms that the record loop of the loader and of the Intel HEX reader take inline: SSE2,
// the x86-64 baseline.

// The constants of the hex decoding below, whole registers that the instructions take from
// memory as they are: built from single bytes in the loop, they would cost an instruction each
// time. The 16-byte forms use the first half.
struct alignas(32) sHexLineConstants {
  std::uint8_t digitShift[32], digitLimit[32], letterBit[32], letterShift[32], letterLimit[32],
      lowNibble[32], nine[32];
};

constexpr sHexLineConstants MakeHexLineConstants() {
  sHexLineConstants k{};
  for (unsigned i = 0; i < 32; ++i) {
    k.digitShift[i] = 0x80 - '0';
    k.digitLimit[i] = 0x80 + 10;  // -128 + 10
    k.letterBit[i] = 0x20;
    k.letterShift[i] = 0x80 - 'a';
    k.letterLimit[i] = 0x80 + 6;  // -128 + 6
    k.lowNibble[i] = 0x0F;
    k.nine[i] = 9;
  }
  return k;
}

// Defined in srecord_vector.cpp: were its values known here, the compiler would build them
// from bytes again.
extern const sHexLineConstants HEX_LINE_CONSTANTS;

inline __m128i HexConstant(const std::uint8_t (&bytes)[32]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// 0xFF in the bytes of c that are hex digits; in *nibbles their values (anything elsewhere).
inline __m128i HexDigitBytesSse2(__m128i c, __m128i* nibbles) {
  const sHexLineConstants& k = HEX_LINE_CONSTANTS;
  // signed compares after moving '0' and 'a' to -128
  const __m128i digit =
      _mm_cmplt_epi8(_mm_add_epi8(c, HexConstant(k.digitShift)), HexConstant(k.digitLimit));
  const __m128i letter = _mm_cmplt_epi8(
      _mm_add_epi8(_mm_or_si128(c, HexConstant(k.letterBit)), HexConstant(k.letterShift)),
      HexConstant(k.letterLimit));
  // '0' to '9' keep their low four bits, 'A' to 'F' and 'a' to 'f' add 9 to them
  *nibbles = _mm_add_epi8(_mm_and_si128(c, HexConstant(k.lowNibble)),
                          _mm_andnot_si128(digit, HexConstant(k.nine)));
  return _mm_or_si128(digit, letter);
}

// The bytes of the nibble pairs of 16-bit lanes (high nibble in the low byte), one a lane.
inline __m128i JoinNibblesSse2(__m128i nibbles) {
  return _mm_srli_epi16(_mm_or_si128(nibbles, _mm_slli_epi16(nibbles, 12)), 8);
}

// The 16 bytes that 32 characters give as hex pairs, high nibble first; false when one of the
// characters is no hex digit.
inline bool DecodeHexLineSse2(const char* pairs, __m128i* bytes) {
  __m128i first, second;
  const __m128i firstDigits =
      HexDigitBytesSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs)), &first);
  const __m128i secondDigits =
      HexDigitBytesSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 16)), &second);
  *bytes = _mm_packus_epi16(JoinNibblesSse2(first), JoinNibblesSse2(second));
  return _mm_movemask_epi8(_mm_and_si128(firstDigits, secondDigits)) == 0xFFFF;
}

// Whether one of the 32 characters from chars on is below 0x21, as every separator is.
inline bool HasCharBelow0x21Sse2(const char* chars) {
  const __m128i least = _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16)));
  const __m128i blank = HexConstant(HEX_LINE_CONSTANTS.letterBit);  // 0x20
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, blank), least)) != 0;
}

// Writes the 16 bytes into line, leaving the line's byte where a byte is 0xFF.
inline void StoreLineKeepingErasedSse2(__m128i bytes, std::uint8_t* line) {
  auto* target = reinterpret_cast<__m128i*>(line);
  const __m128i erased = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xFF)));
  // bytes AND (old OR NOT erased): the old byte where the new one is all ones
  const __m128i kept = _mm_andnot_si128(_mm_andnot_si128(_mm_loadu_si128(target), erased), bytes);
  _mm_storeu_si128(target, kept);
}

// The address of the record at text, whose first 16 characters lie in the text (addressDigits
// 4, 6 or 8); false when one of the byte count and address characters is no hex digit.
inline bool DecodeRecordStartSse2(const char* text, unsigned addressDigits,
                                  std::uint32_t* address) {
  __m128i nibbles;
  const __m128i digits =
      HexDigitBytesSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), &nibbles);
  const unsigned wanted = ((1u << (4 + addressDigits)) - 1) & ~3u;
  if ((static_cast<unsigned>(_mm_movemask_epi8(digits)) & wanted) != wanted) return false;
  const __m128i joined = JoinNibblesSse2(nibbles);
  const auto start =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(joined, joined)));
  // the address bytes follow the count, most significant first
  *address = __builtin_bswap32(static_cast<std::uint32_t>(start >> 16)) >> (32 - 4 * addressDigits);
  return true;
}

#endif
