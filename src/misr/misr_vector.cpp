#include "misr/misr_vector.h"

#if TOLVANE_X86_VECTOR

#include <immintrin.h>

#include "misr/misr.h"

namespace {

// Each 32-bit lane times x^STEPS reduced, STEPS from 1 to 16: the bits shifted out stand for
// themselves times x^32, that is x^22 + x^2 + x + 1, and those of them that x^22 shifts out
// again are reduced the same way once more.
template <unsigned STEPS>
__attribute__((target("avx2"))) inline __m256i StepLanesAvx2(__m256i lanes) {
  if (STEPS == 1) {
    const __m256i feedback = _mm256_and_si256(_mm256_srai_epi32(lanes, 31),
                                              _mm256_set1_epi32(static_cast<int>(MISR_POLY)));
    return _mm256_xor_si256(_mm256_add_epi32(lanes, lanes), feedback);
  }
  const __m256i out = _mm256_srli_epi32(lanes, 32 - STEPS);
  const __m256i outAgain = _mm256_srli_epi32(out, 10);
  const __m256i both = _mm256_xor_si256(out, outAgain);
  __m256i result = _mm256_xor_si256(_mm256_slli_epi32(lanes, STEPS), both);
  result = _mm256_xor_si256(result, _mm256_slli_epi32(both, 1));
  result = _mm256_xor_si256(result, _mm256_slli_epi32(both, 2));
  return _mm256_xor_si256(result, _mm256_slli_epi32(both, 22));
}

template <unsigned STEPS>
__attribute__((target("avx2"))) void XorLanePowersAvx2(std::uint32_t* weights, std::size_t stride,
                                                       std::uint32_t rounds,
                                                       std::uint32_t* powers) {
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers + 8));
  for (std::uint32_t round = rounds; round-- > 0;) {
    auto* row = reinterpret_cast<__m256i*>(weights + round * stride);
    if (round >= 8)
      _mm_prefetch(reinterpret_cast<const char*>(weights + (round - 8) * stride), _MM_HINT_T0);
    _mm256_storeu_si256(row, _mm256_xor_si256(_mm256_loadu_si256(row), low));
    _mm256_storeu_si256(row + 1, _mm256_xor_si256(_mm256_loadu_si256(row + 1), high));
    low = StepLanesAvx2<STEPS>(low);
    high = StepLanesAvx2<STEPS>(high);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(powers), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(powers + 8), high);
}

inline void AddLineSse2(__m128i line, std::uint32_t weight, LineBuckets& buckets) {
  for (unsigned k = 0; k < 4; ++k) {
    auto* bucket = reinterpret_cast<__m128i*>(buckets[k][(weight >> (8 * k)) & 0xFF]);
    _mm_store_si128(bucket, _mm_xor_si128(_mm_load_si128(bucket), line));
  }
}

}  // namespace

void XorLanePowersAvx2(std::uint32_t* weights, std::size_t stride, std::uint32_t rounds,
                       std::uint32_t* powers, unsigned residues) {
  switch (residues) {
    case 1:
      return XorLanePowersAvx2<1>(weights, stride, rounds, powers);
    case 2:
      return XorLanePowersAvx2<2>(weights, stride, rounds, powers);
    case 4:
      return XorLanePowersAvx2<4>(weights, stride, rounds, powers);
    case 8:
      return XorLanePowersAvx2<8>(weights, stride, rounds, powers);
    default:
      return XorLanePowersAvx2<16>(weights, stride, rounds, powers);
  }
}

std::uint32_t AddWeightedLinesSse2(const std::uint8_t* lines, const std::uint32_t* weights,
                                   std::uint32_t count, LineBuckets& buckets) {
  std::uint32_t weightSum = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t weight = weights[i];
    AddLineSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + 16 * i)), weight, buckets);
    weightSum ^= weight;
  }
  return weightSum;
}

std::uint32_t AddLinesBackwardsSse2(const std::uint8_t* lines, std::uint32_t count,
                                    std::uint32_t* weight, LineBuckets& buckets) {
  std::uint32_t weightSum = 0;
  std::uint32_t w = *weight;
  for (std::uint32_t i = count; i-- > 0;) {
    AddLineSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + 16 * i)), w, buckets);
    weightSum ^= w;
    w = MisrStep(w, 0);
  }
  *weight = w;
  return weightSum;
}

#endif
