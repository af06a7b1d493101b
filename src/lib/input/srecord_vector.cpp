#include "lib/input/srecord_vector.h"

#if TOLVANE_X86_VECTOR

#include <immintrin.h>

namespace {

// 0xFF in the bytes of c that are at most limit, unsigned.
inline __m128i AtMost(__m128i c, char limit) {
  return _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(limit)), c);
}

// The value of each byte of c as a hex digit, and in *digits 0xFF where it is one.
inline __m128i HexNibbles(__m128i c, __m128i* digits) {
  const __m128i digit = AtMost(_mm_sub_epi8(c, _mm_set1_epi8('0')), 9);
  const __m128i letter =
      AtMost(_mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a')), 5);
  *digits = _mm_or_si128(digit, letter);
  // '0' to '9' keep their low four bits, 'A' to 'F' and 'a' to 'f' (bit 6 set) add 9 to them
  const __m128i letterBit = _mm_set1_epi8(0x40);
  const __m128i nine =
      _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(c, letterBit), letterBit), _mm_set1_epi8(9));
  return _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)), nine);
}

// The 8 bytes of 16 nibbles, high nibble first, in the low bytes of 16-bit lanes.
inline __m128i PairBytes(__m128i nibbles) {
  const __m128i joined = _mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_epi16(nibbles, 8));
  return _mm_and_si128(joined, _mm_set1_epi16(0xFF));
}

}  // namespace

const sHexLineConstants HEX_LINE_CONSTANTS = MakeHexLineConstants();

bool DecodeRecordHeaderSse2(const char* token, std::size_t addressDigits, int* byteCount,
                            std::uint32_t* address) {
  __m128i digits;
  const __m128i nibbles =
      HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(token + 2)), &digits);
  const unsigned wanted = (1u << (2 + addressDigits)) - 1;
  if ((static_cast<unsigned>(_mm_movemask_epi8(digits)) & wanted) != wanted) return false;
  const __m128i bytes = _mm_packus_epi16(PairBytes(nibbles), PairBytes(nibbles));
  const auto header = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
  *byteCount = static_cast<int>(header & 0xFF);
  // the address bytes follow the count, most significant first
  const auto addressBytes = static_cast<std::uint32_t>(header >> 8);
  *address = __builtin_bswap32(addressBytes) >> (32 - 4 * addressDigits);
  return true;
}

#endif
