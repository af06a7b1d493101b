#include "misr/misr_vector.h"

#if TOLVANE_X86_VECTOR

#include <immintrin.h>

#include "misr/ecc.h"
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

inline void AddLineSse2(__m128i line, std::uint32_t weight, LineBuckets& buckets) {
  for (unsigned k = 0; k < 4; ++k) {
    auto* bucket = reinterpret_cast<__m128i*>(buckets[k][(weight >> (8 * k)) & 0xFF]);
    _mm_store_si128(bucket, _mm_xor_si128(_mm_load_si128(bucket), line));
  }
}

__attribute__((target("avx2"))) inline __m256i LoadLanes(const std::uint32_t* lanes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
}

__attribute__((target("avx2"))) inline void StoreLanes(std::uint32_t* lanes, __m256i value) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), value);
}

// A polynomial of degree below 64 reduced to the MISR word it stands for: the bits from 32 up
// stand for themselves times x^32, that is x^22 + x^2 + x + 1; four rounds leave none.
inline std::uint32_t Reduce(std::uint64_t value) {
  for (unsigned round = 0; round < 4; ++round) {
    const std::uint64_t high = value >> 32;
    value = (value & 0xFFFFFFFFu) ^ high ^ (high << 1) ^ (high << 2) ^ (high << 22);
  }
  return static_cast<std::uint32_t>(value);
}

// The XOR of the four 64-bit lanes.
__attribute__((target("avx2"))) inline std::uint64_t XorOfLanes(__m256i lanes) {
  const __m128i half =
      _mm_xor_si128(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) ^
         static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
}

// Lookup tables of 16 bytes, the same in both 128-bit halves.
__attribute__((target("avx2"))) inline __m256i NibbleTable(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

}  // namespace

// lanes times x^steps, by steps of 16, 8, 4, 2 and 1.
__attribute__((target("avx2"))) inline __m256i StepLanesAvx2(__m256i lanes, std::uint32_t steps) {
  for (; steps >= 16; steps -= 16) lanes = StepLanesAvx2<16>(lanes);
  if ((steps & 8) != 0) lanes = StepLanesAvx2<8>(lanes);
  if ((steps & 4) != 0) lanes = StepLanesAvx2<4>(lanes);
  if ((steps & 2) != 0) lanes = StepLanesAvx2<2>(lanes);
  if ((steps & 1) != 0) lanes = StepLanesAvx2<1>(lanes);
  return lanes;
}

__attribute__((target("avx2"))) void XorLanePowerPairsAvx2(
    std::uint32_t* weights, std::size_t stride, std::uint32_t pairs, std::uint32_t* single,
    std::uint32_t* evenRows, std::uint32_t* oddRows, std::uint32_t groups,
    std::uint32_t singleCarry, std::uint32_t pairCarry) {
  __m256i singleLow = LoadLanes(single), singleHigh = LoadLanes(single + 8);
  __m256i evenLow = LoadLanes(evenRows), evenHigh = LoadLanes(evenRows + 8);
  __m256i oddLow = LoadLanes(oddRows), oddHigh = LoadLanes(oddRows + 8);
  for (std::uint32_t group = groups; group-- > 0;) {
    if (group + 1 != groups) {
      singleLow = StepLanesAvx2(singleLow, singleCarry);
      singleHigh = StepLanesAvx2(singleHigh, singleCarry);
      evenLow = StepLanesAvx2(evenLow, pairCarry);
      evenHigh = StepLanesAvx2(evenHigh, pairCarry);
      oddLow = StepLanesAvx2(oddLow, pairCarry);
      oddHigh = StepLanesAvx2(oddHigh, pairCarry);
    }
    std::uint32_t* columns = weights + 16 * group;
    for (std::uint32_t pair = pairs; pair-- > 0;) {
      std::uint32_t* odd = columns + (2 * pair + 1) * stride;
      StoreLanes(odd, _mm256_xor_si256(LoadLanes(odd), _mm256_xor_si256(singleLow, oddLow)));
      StoreLanes(odd + 8,
                 _mm256_xor_si256(LoadLanes(odd + 8), _mm256_xor_si256(singleHigh, oddHigh)));
      singleLow = StepLanesAvx2<1>(singleLow);
      singleHigh = StepLanesAvx2<1>(singleHigh);
      oddLow = StepLanesAvx2<1>(oddLow);
      oddHigh = StepLanesAvx2<1>(oddHigh);
      std::uint32_t* even = columns + 2 * pair * stride;
      StoreLanes(even, _mm256_xor_si256(LoadLanes(even), _mm256_xor_si256(singleLow, evenLow)));
      StoreLanes(even + 8,
                 _mm256_xor_si256(LoadLanes(even + 8), _mm256_xor_si256(singleHigh, evenHigh)));
      singleLow = StepLanesAvx2<1>(singleLow);
      singleHigh = StepLanesAvx2<1>(singleHigh);
      evenLow = StepLanesAvx2<1>(evenLow);
      evenHigh = StepLanesAvx2<1>(evenHigh);
    }
  }
  StoreLanes(single, singleLow);
  StoreLanes(single + 8, singleHigh);
  StoreLanes(evenRows, evenLow);
  StoreLanes(evenRows + 8, evenHigh);
  StoreLanes(oddRows, oddLow);
  StoreLanes(oddRows + 8, oddHigh);
}

__attribute__((target("avx2"))) void XorShortRowLanePowersAvx2(
    std::uint32_t* weights, std::uint32_t rounds, std::uint32_t* lanes16, std::uint32_t* lanes8,
    std::uint32_t* lanes4, std::uint32_t* lanes2, std::uint32_t* lanes1) {
  __m256i low16 = LoadLanes(lanes16), high16 = LoadLanes(lanes16 + 8);
  __m256i low8 = LoadLanes(lanes8), high8 = LoadLanes(lanes8 + 8);
  __m256i low4 = LoadLanes(lanes4), high4 = LoadLanes(lanes4 + 8);
  __m256i low2 = LoadLanes(lanes2), high2 = LoadLanes(lanes2 + 8);
  __m256i low1 = LoadLanes(lanes1), high1 = LoadLanes(lanes1 + 8);
  for (std::uint32_t round = rounds; round-- > 0;) {
    std::uint32_t* row = weights + 16 * round;
    const __m256i low = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_xor_si256(low16, low8), _mm256_xor_si256(low4, low2)), low1);
    const __m256i high = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_xor_si256(high16, high8), _mm256_xor_si256(high4, high2)), high1);
    StoreLanes(row, _mm256_xor_si256(LoadLanes(row), low));
    StoreLanes(row + 8, _mm256_xor_si256(LoadLanes(row + 8), high));
    low16 = StepLanesAvx2<16>(low16);
    high16 = StepLanesAvx2<16>(high16);
    low8 = StepLanesAvx2<8>(low8);
    high8 = StepLanesAvx2<8>(high8);
    low4 = StepLanesAvx2<4>(low4);
    high4 = StepLanesAvx2<4>(high4);
    low2 = StepLanesAvx2<2>(low2);
    high2 = StepLanesAvx2<2>(high2);
    low1 = StepLanesAvx2<1>(low1);
    high1 = StepLanesAvx2<1>(high1);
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

// A block of 32 lines d0 ... d31 fed into a word w leaves it at w x^32 + d0 x^31 + d1 x^30 +
// ... + d31, reduced: the sum is taken by shifting each line's word by its own count, 8 at a
// time in 64-bit lanes, and reduced once a block. The ECC word of a line is 0x80 | its 32+7
// check bits, that is 0xFF XOR the row parities of its data bits, which are found a nibble
// at a time by table lookups: a byte's row parities are those of its low nibble XOR those of
// its high nibble.
__attribute__((target("avx2"))) void FeedDfoLinesAvx2(const std::uint8_t* lines,
                                                      std::uint32_t count, std::uint32_t* word0,
                                                      std::uint32_t* word1) {
  // Memory byte m of a line holds bits 8 (3 - m) to 8 (3 - m) + 7 of its word.
  alignas(16) std::uint8_t lowTables[4][16];
  alignas(16) std::uint8_t highTables[4][16];
  for (unsigned m = 0; m < 4; ++m) {
    for (unsigned n = 0; n < 16; ++n) {
      lowTables[m][n] = ECC32_BYTE_PARITY.value[3 - m][n];
      highTables[m][n] = ECC32_BYTE_PARITY.value[3 - m][n << 4];
    }
  }
  __m256i low[4], high[4], lanesOf[4];
  for (unsigned m = 0; m < 4; ++m) {
    low[m] = NibbleTable(lowTables[m]);
    high[m] = NibbleTable(highTables[m]);
    lanesOf[m] = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * m)));  // memory byte m
  }
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i byteSwap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                            2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  // shifts[q]: the counts of the lines 4q to 4q + 3 of a block
  __m256i shifts[8];
  for (int q = 0; q < 8; ++q) {
    shifts[q] = _mm256_setr_epi64x(31 - 4 * q, 30 - 4 * q, 29 - 4 * q, 28 - 4 * q);
  }
  std::uint32_t w0 = *word0;
  std::uint32_t w1 = *word1;
  std::uint32_t done = 0;
  for (; count - done >= 32; done += 32) {
    __m256i sum0 = _mm256_setzero_si256();
    __m256i sum1 = _mm256_setzero_si256();
    for (unsigned chunk = 0; chunk < 4; ++chunk) {
      const __m256i raw =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines + 4 * (done + 8 * chunk)));
      const __m256i lowNibbles = _mm256_and_si256(raw, nibble);
      const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi16(raw, 4), nibble);
      __m256i parity = _mm256_setzero_si256();
      for (unsigned m = 0; m < 4; ++m) {
        const __m256i byteParity = _mm256_xor_si256(_mm256_shuffle_epi8(low[m], lowNibbles),
                                                    _mm256_shuffle_epi8(high[m], highNibbles));
        parity = _mm256_xor_si256(parity, _mm256_and_si256(byteParity, lanesOf[m]));
      }
      parity = _mm256_xor_si256(parity, _mm256_srli_epi32(parity, 16));
      parity = _mm256_xor_si256(parity, _mm256_srli_epi32(parity, 8));
      const __m256i ecc = _mm256_andnot_si256(parity, lowByte);  // 0xFF ^ parity, low byte
      const __m256i data = _mm256_shuffle_epi8(raw, byteSwap);
      const __m256i& first = shifts[2 * chunk];
      const __m256i& second = shifts[2 * chunk + 1];
      sum0 = _mm256_xor_si256(
          sum0, _mm256_sllv_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(data)), first));
      sum0 = _mm256_xor_si256(
          sum0,
          _mm256_sllv_epi64(_mm256_cvtepu32_epi64(_mm256_extracti128_si256(data, 1)), second));
      sum1 = _mm256_xor_si256(
          sum1, _mm256_sllv_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(ecc)), first));
      sum1 = _mm256_xor_si256(
          sum1, _mm256_sllv_epi64(_mm256_cvtepu32_epi64(_mm256_extracti128_si256(ecc, 1)), second));
    }
    w0 = Reduce(static_cast<std::uint64_t>(w0) << 32 ^ XorOfLanes(sum0));
    w1 = Reduce(static_cast<std::uint64_t>(w1) << 32 ^ XorOfLanes(sum1));
  }
  for (; done < count; ++done) {
    const std::uint32_t data = ReadBigEndianWord(lines + 4 * done);
    w0 = MisrStep(w0, data);
    w1 = MisrStep(w1, WordEccWord(data));
  }
  *word0 = w0;
  *word1 = w1;
}

#endif
