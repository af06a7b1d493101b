#include "lib/misr/misr_vector.h"

#if TOLVANE_X86_VECTOR

#include <immintrin.h>

#include "lib/misr/ecc.h"
#include "lib/misr/misr.h"

namespace {

// Each 32-bit lane times x^steps reduced, steps from 1 to 30. The bits shifted out, out, stand
// for themselves times x^32, that is x^22 + x^2 + x + 1; x^22 shifts out again the bits of out
// from bit 10 up, and so on: the whole fold is v + v x + v x^2 + v x^22, with v the XOR of out,
// out >> 10 and out >> 20. The vector shifts go through one pipe on some processors, so the
// short shifts are made by additions.
__attribute__((target("avx2"))) inline __m256i StepLanesAvx2(__m256i lanes, int steps) {
  const __m256i out = _mm256_srli_epi32(lanes, 32 - steps);
  __m256i fold = out;
  if (steps > 10) fold = _mm256_xor_si256(fold, _mm256_srli_epi32(out, 10));
  if (steps > 20) fold = _mm256_xor_si256(fold, _mm256_srli_epi32(out, 20));
  __m256i shifted;
  if (steps == 2) {
    shifted = _mm256_add_epi32(lanes, lanes);
    shifted = _mm256_add_epi32(shifted, shifted);
  } else {
    shifted = _mm256_slli_epi32(lanes, steps);
  }
  const __m256i fold1 = _mm256_add_epi32(fold, fold);
  const __m256i fold2 = _mm256_add_epi32(fold1, fold1);
  const __m256i fold22 = _mm256_slli_epi32(fold, 22);
  return _mm256_xor_si256(_mm256_xor_si256(shifted, _mm256_xor_si256(fold, fold1)),
                          _mm256_xor_si256(fold2, fold22));
}

// Each 32-bit lane times x reduced: doubled, with the feedback added where the top bit was set,
// chosen by that bit.
__attribute__((target("avx2"))) inline __m256i StepLanesOnceAvx2(__m256i lanes) {
  const __m256i doubled = _mm256_add_epi32(lanes, lanes);
  const __m256i fed = _mm256_xor_si256(doubled, _mm256_set1_epi32(static_cast<int>(MISR_POLY)));
  return _mm256_castps_si256(_mm256_blendv_ps(
      _mm256_castsi256_ps(doubled), _mm256_castsi256_ps(fed), _mm256_castsi256_ps(lanes)));
}

template <unsigned STEPS>
__attribute__((target("avx2"))) inline __m256i StepLanesAvx2(__m256i lanes) {
  static_assert(STEPS >= 1 && STEPS <= 30, "one fold covers at most 30 steps");
  if (STEPS == 1) return StepLanesOnceAvx2(lanes);
  return StepLanesAvx2(lanes, static_cast<int>(STEPS));
}

inline void AddLineSse2(__m128i line, std::uint32_t weight, LineBuckets& buckets) {
  for (unsigned k = 0; k < 4; ++k) {
    auto* bucket = reinterpret_cast<__m128i*>(buckets[k][(weight >> (8 * k)) & 0xFF]);
    _mm_store_si128(bucket, _mm_xor_si128(_mm_load_si128(bucket), line));
  }
}

inline __m128i LoadLine(const std::uint8_t* line) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
}

// Adds the four lines from lines on, line i with lane i of weights. The weights go to general
// registers two at a time: a load of a weight from a vector just stored would wait for the store
// on some processors.
__attribute__((target("avx2"))) inline void AddFourLinesAvx2(const std::uint8_t* lines,
                                                             __m128i weights,
                                                             LineBuckets& buckets) {
  const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(weights));
  const auto second = static_cast<std::uint64_t>(_mm_extract_epi64(weights, 1));
  AddLineSse2(LoadLine(lines), static_cast<std::uint32_t>(first), buckets);
  AddLineSse2(LoadLine(lines + 16), static_cast<std::uint32_t>(first >> 32), buckets);
  AddLineSse2(LoadLine(lines + 32), static_cast<std::uint32_t>(second), buckets);
  AddLineSse2(LoadLine(lines + 48), static_cast<std::uint32_t>(second >> 32), buckets);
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

}  // namespace

// lanes times x^steps, by steps of 30 and one of the rest.
__attribute__((target("avx2"))) inline __m256i StepLanesManyAvx2(__m256i lanes,
                                                                 std::uint32_t steps) {
  for (; steps > 30; steps -= 30) lanes = StepLanesAvx2(lanes, 30);
  return steps == 0 ? lanes : StepLanesAvx2(lanes, static_cast<int>(steps));
}

__attribute__((target("avx2"))) void XorLanePowerPairsAvx2(
    std::uint32_t* weights, std::size_t stride, std::uint32_t pairs, std::uint32_t* single,
    std::uint32_t* evenRows, std::uint32_t* oddRows, std::uint32_t groups,
    std::uint32_t singleCarry, std::uint32_t pairCarry, bool overwrite) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i singleLow = LoadLanes(single), singleHigh = LoadLanes(single + 8);
  __m256i evenLow = LoadLanes(evenRows), evenHigh = LoadLanes(evenRows + 8);
  __m256i oddLow = LoadLanes(oddRows), oddHigh = LoadLanes(oddRows + 8);
  for (std::uint32_t group = groups; group-- > 0;) {
    if (group + 1 != groups) {
      singleLow = StepLanesManyAvx2(singleLow, singleCarry);
      singleHigh = StepLanesManyAvx2(singleHigh, singleCarry);
      evenLow = StepLanesManyAvx2(evenLow, pairCarry);
      evenHigh = StepLanesManyAvx2(evenHigh, pairCarry);
      oddLow = StepLanesManyAvx2(oddLow, pairCarry);
      oddHigh = StepLanesManyAvx2(oddHigh, pairCarry);
    }
    std::uint32_t* columns = weights + 16 * group;
    for (std::uint32_t pair = pairs; pair-- > 0;) {
      std::uint32_t* odd = columns + (2 * pair + 1) * stride;
      StoreLanes(odd, _mm256_xor_si256(overwrite ? zero : LoadLanes(odd),
                                       _mm256_xor_si256(singleLow, oddLow)));
      StoreLanes(odd + 8, _mm256_xor_si256(overwrite ? zero : LoadLanes(odd + 8),
                                           _mm256_xor_si256(singleHigh, oddHigh)));
      singleLow = StepLanesAvx2<1>(singleLow);
      singleHigh = StepLanesAvx2<1>(singleHigh);
      oddLow = StepLanesAvx2<1>(oddLow);
      oddHigh = StepLanesAvx2<1>(oddHigh);
      std::uint32_t* even = columns + 2 * pair * stride;
      StoreLanes(even, _mm256_xor_si256(overwrite ? zero : LoadLanes(even),
                                        _mm256_xor_si256(singleLow, evenLow)));
      StoreLanes(even + 8, _mm256_xor_si256(overwrite ? zero : LoadLanes(even + 8),
                                            _mm256_xor_si256(singleHigh, evenHigh)));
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

__attribute__((target("avx2"))) std::uint32_t AddShortRowLinesAvx2(
    const std::uint8_t* lines, const std::uint32_t* weights, std::uint32_t rounds,
    std::uint32_t* lanes16, std::uint32_t* lanes8, std::uint32_t* lanes4, std::uint32_t* lanes2,
    std::uint32_t* lanes1, LineBuckets& buckets) {
  __m256i low16 = LoadLanes(lanes16), high16 = LoadLanes(lanes16 + 8);
  __m256i low8 = LoadLanes(lanes8), high8 = LoadLanes(lanes8 + 8);
  __m256i low4 = LoadLanes(lanes4), high4 = LoadLanes(lanes4 + 8);
  __m256i low2 = LoadLanes(lanes2), high2 = LoadLanes(lanes2 + 8);
  __m256i low1 = LoadLanes(lanes1), high1 = LoadLanes(lanes1 + 8);
  __m256i weightSum = _mm256_setzero_si256();
  for (std::uint32_t round = rounds; round-- > 0;) {
    const std::uint32_t* row = weights + 16 * round;
    const __m256i low = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_xor_si256(low16, low8), _mm256_xor_si256(low4, low2)),
        _mm256_xor_si256(low1, LoadLanes(row)));
    const __m256i high = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_xor_si256(high16, high8), _mm256_xor_si256(high4, high2)),
        _mm256_xor_si256(high1, LoadLanes(row + 8)));
    weightSum = _mm256_xor_si256(weightSum, _mm256_xor_si256(low, high));
    const std::uint8_t* line = lines + 256 * std::size_t{round};
    AddFourLinesAvx2(line, _mm256_castsi256_si128(low), buckets);
    AddFourLinesAvx2(line + 64, _mm256_extracti128_si256(low, 1), buckets);
    AddFourLinesAvx2(line + 128, _mm256_castsi256_si128(high), buckets);
    AddFourLinesAvx2(line + 192, _mm256_extracti128_si256(high, 1), buckets);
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
  StoreLanes(lanes16, low16);
  StoreLanes(lanes16 + 8, high16);
  StoreLanes(lanes8, low8);
  StoreLanes(lanes8 + 8, high8);
  StoreLanes(lanes4, low4);
  StoreLanes(lanes4 + 8, high4);
  StoreLanes(lanes2, low2);
  StoreLanes(lanes2 + 8, high2);
  StoreLanes(lanes1, low1);
  StoreLanes(lanes1 + 8, high1);
  const __m128i half =
      _mm_xor_si128(_mm256_castsi256_si128(weightSum), _mm256_extracti128_si256(weightSum, 1));
  const __m128i quarter = _mm_xor_si128(half, _mm_unpackhi_epi64(half, half));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(quarter)) ^
         static_cast<std::uint32_t>(_mm_extract_epi32(quarter, 1));
}

namespace {

// x^64 reduced is x^24 + x^14 + x^13 + x^12 + x^3 + 1.
constexpr std::uint32_t X64_REDUCED = 0x01007009;

constexpr std::uint32_t ReducedPowerOfX(unsigned steps) {
  std::uint32_t power = 1;
  for (unsigned n = 0; n < steps; ++n) power = MisrStep(power, 0);
  return power;
}
static_assert(ReducedPowerOfX(64) == X64_REDUCED, "the shifts below multiply by x^64 reduced");

// u times x^32, u a polynomial of degree below 64 standing for a MISR word: its low half
// moves up, its high half times x^64 reduced comes in below degree 56.
inline std::uint64_t TimesX32(std::uint64_t u) {
  const std::uint64_t high = u >> 32;
  return u << 32 ^ high ^ high << 3 ^ high << 12 ^ high << 13 ^ high << 14 ^ high << 24;
}

// The data words of 32 lines d0 ... d31 as d0 x^31 + d1 x^30 + ... + d31, unreduced (degree
// below 63): four Horner chains over every fourth line, shifted by four a line.
inline std::uint64_t SumOfDataWords(const std::uint8_t* lines) {
  std::uint64_t chain[4] = {};
  for (unsigned m = 0; m < 8; ++m) {
    for (unsigned c = 0; c < 4; ++c) {
      chain[c] = chain[c] << 4 ^ ReadBigEndianWord(lines + 4 * (4 * m + c));
    }
  }
  return chain[0] << 3 ^ chain[1] << 2 ^ chain[2] << 1 ^ chain[3];
}

// The nibble tables of the 32+7 row parities by memory byte of a line.
struct sDfoEccTables {
  __m128i low[4], high[4];
};

// The XOR of 0xFFFF << t for t from 0 to 7: the bit planes of 16 ECC words that all had every
// check bit set.
constexpr std::uint32_t AllOnesPlanes() {
  std::uint32_t planes = 0;
  for (unsigned t = 0; t < 8; ++t) planes ^= 0xFFFFu << t;
  return planes;
}

// The ECC words e0 ... e15 of 16 lines as e0 x^15 + e1 x^14 + ... + e15, unreduced (degree
// below 23). The lines' bytes are gathered by their place in the line, the last line first,
// so that one table lookup a nibble serves 16 lines; the ECC word is 0xFF XOR the row
// parities, taken a bit plane at a time from the sign bits of the bytes.
__attribute__((target("ssse3"))) inline std::uint32_t SumOfEccWords16(const std::uint8_t* lines,
                                                                      const sDfoEccTables& tables) {
  // dword m: byte m of the lines 3, 2, 1, 0 of the four
  const __m128i gather = _mm_setr_epi8(12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3);
  __m128i quad[4];
  for (unsigned k = 0; k < 4; ++k) {
    quad[k] =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + 16 * k)), gather);
  }
  const __m128i t0 = _mm_unpacklo_epi32(quad[3], quad[2]);
  const __m128i t1 = _mm_unpackhi_epi32(quad[3], quad[2]);
  const __m128i t2 = _mm_unpacklo_epi32(quad[1], quad[0]);
  const __m128i t3 = _mm_unpackhi_epi32(quad[1], quad[0]);
  // place[m], byte i: byte m of line 15 - i
  const __m128i place[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2),
                            _mm_unpacklo_epi64(t1, t3), _mm_unpackhi_epi64(t1, t3)};
  const __m128i nibble = _mm_set1_epi8(0x0F);
  __m128i parity = _mm_setzero_si128();
  for (unsigned m = 0; m < 4; ++m) {
    const __m128i lowNibbles = _mm_and_si128(place[m], nibble);
    const __m128i highNibbles = _mm_and_si128(_mm_srli_epi16(place[m], 4), nibble);
    parity = _mm_xor_si128(parity, _mm_shuffle_epi8(tables.low[m], lowNibbles));
    parity = _mm_xor_si128(parity, _mm_shuffle_epi8(tables.high[m], highNibbles));
  }
  // Check bit t of the lines is bit 7 of parity << (7 - t); the ECC words invert bits 0 to 6
  // and set bit 7.
  std::uint32_t sum = AllOnesPlanes();
  for (unsigned t = 7; t-- > 0;) {
    parity = _mm_add_epi8(parity, parity);
    sum ^= static_cast<std::uint32_t>(_mm_movemask_epi8(parity)) << t;
  }
  return sum;
}

}  // namespace

// A block of 32 lines d0 ... d31 fed into a word w leaves it at w x^32 + d0 x^31 + d1 x^30 +
// ... + d31, reduced. The data words are summed by scalar Horner chains, the ECC words by
// vector table lookups, side by side; each word is kept as a polynomial below degree 64 that
// stands for it, and reduced once at the end.
__attribute__((target("ssse3"))) void FeedDfoLinesSsse3(const std::uint8_t* lines,
                                                        std::uint32_t count, std::uint32_t* word0,
                                                        std::uint32_t* word1) {
  sDfoEccTables tables;
  for (unsigned m = 0; m < 4; ++m) {
    // Memory byte m of a line holds bits 8 (3 - m) to 8 (3 - m) + 7 of its word.
    alignas(16) std::uint8_t low[16], high[16];
    for (unsigned n = 0; n < 16; ++n) {
      low[n] = ECC32_BYTE_PARITY.value[3 - m][n];
      high[n] = ECC32_BYTE_PARITY.value[3 - m][n << 4];
    }
    tables.low[m] = _mm_load_si128(reinterpret_cast<const __m128i*>(low));
    tables.high[m] = _mm_load_si128(reinterpret_cast<const __m128i*>(high));
  }
  std::uint64_t sum0 = *word0;
  std::uint64_t sum1 = *word1;
  std::uint32_t done = 0;
  for (; count - done >= 32; done += 32) {
    const std::uint8_t* block = lines + 4 * done;
    sum0 = TimesX32(sum0) ^ SumOfDataWords(block);
    sum1 = TimesX32(sum1) ^ static_cast<std::uint64_t>(SumOfEccWords16(block, tables)) << 16 ^
           SumOfEccWords16(block + 64, tables);
  }
  std::uint32_t w0 = Reduce(sum0);
  std::uint32_t w1 = Reduce(sum1);
  for (; done < count; ++done) {
    const std::uint32_t data = ReadBigEndianWord(lines + 4 * done);
    w0 = MisrStep(w0, data);
    w1 = MisrStep(w1, WordEccWord(data));
  }
  *word0 = w0;
  *word1 = w1;
}

#endif
