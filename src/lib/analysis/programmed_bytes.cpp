#include "lib/analysis/programmed_bytes.h"

#include <cstring>

#include "platform/cpu_features.h"

#if TOLVANE_X86_VECTOR
#include <immintrin.h>
#endif

namespace {

// Eight bytes at a time: a byte of the inverted word is not zero exactly when the byte was not
// 0xFF. The bytes before the first whole word and after the last are counted one by one.
std::uint32_t CountPortable(const std::uint8_t* bytes, std::uint32_t size) {
  constexpr std::uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7FULL;
  std::uint32_t count = 0;
  std::uint32_t k = 0;
  for (; k + 8 <= size; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + k, sizeof word);
    word = ~word;
    const std::uint64_t nonZero = (((word & LOW_SEVEN) + LOW_SEVEN) | word) & ~LOW_SEVEN;
    // One bit a byte, at its bottom: the multiplication adds the eight into the top byte.
    count += static_cast<std::uint32_t>((nonZero >> 7) * 0x0101010101010101ULL >> 56);
  }
  for (; k < size; ++k) count += bytes[k] != 0xFF ? 1u : 0u;
  return count;
}

#if TOLVANE_X86_VECTOR

// The erased bytes of whole vectors, the rest left to the portable loop. Each byte lane of
// erased counts down by one for every 0xFF (the comparison gives -1); after at most 255 vectors
// the lanes are summed into the 64-bit halves, before a lane can wrap.
std::uint32_t CountSse2(const std::uint8_t* bytes, std::uint32_t size) {
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  std::uint32_t k = 0;
  while (k + 16 <= size) {
    std::uint32_t vectors = (size - k) / 16;
    if (vectors > 255) vectors = 255;
    __m128i erased = zero;
    for (std::uint32_t v = 0; v < vectors; ++v, k += 16) {
      const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
      erased = _mm_sub_epi8(erased, _mm_cmpeq_epi8(data, ones));
    }
    sums = _mm_add_epi64(sums, _mm_sad_epu8(erased, zero));
  }
  const auto erasedCount = static_cast<std::uint32_t>(
      _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  return k - erasedCount + CountPortable(bytes + k, size - k);
}

__attribute__((target("avx2"))) std::uint32_t CountAvx2(const std::uint8_t* bytes,
                                                        std::uint32_t size) {
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i zero = _mm256_setzero_si256();
  __m256i sums = zero;
  std::uint32_t k = 0;
  while (k + 64 <= size) {
    std::uint32_t pairs = (size - k) / 64;
    if (pairs > 255) pairs = 255;
    // Two vectors a step into two sets of lanes, so that the comparisons do not wait for each
    // other's subtraction.
    __m256i erasedA = zero;
    __m256i erasedB = zero;
    for (std::uint32_t v = 0; v < pairs; ++v, k += 64) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + k));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + k + 32));
      erasedA = _mm256_sub_epi8(erasedA, _mm256_cmpeq_epi8(a, ones));
      erasedB = _mm256_sub_epi8(erasedB, _mm256_cmpeq_epi8(b, ones));
    }
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(erasedA, zero));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(erasedB, zero));
  }
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  const auto erasedCount = static_cast<std::uint32_t>(
      _mm_cvtsi128_si64(half) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
  return k - erasedCount + CountSse2(bytes + k, size - k);
}

#endif

}  // namespace

std::uint32_t CountProgrammedBytes(const std::uint8_t* image, std::uint32_t start,
                                   std::uint32_t end) {
  const std::uint8_t* bytes = image + start;
  const std::uint32_t size = end - start;
#if TOLVANE_X86_VECTOR
  if (CpuFeatures().avx2) return CountAvx2(bytes, size);
  if (CpuFeatures().sse2) return CountSse2(bytes, size);
#endif
  return CountPortable(bytes, size);
}
