// The vector forms of the signature engine's inner loops, for x86-64. Each one gives exactly
// what its portable form in sequences.cpp gives; which one runs is chosen once by cpu_features
// (CpuFormOf).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu_features.h"

// Lines summed by the bytes of their weights: [k][b] holds the XOR of the 16 bytes of every
// line whose weight has the value b in byte k.
using LineBuckets = std::uint8_t[4][256][16];

// Pairs of neighbouring lines summed by the bytes of the later line's weight: [k][b] holds
// the XOR of the earlier lines (bytes 0 to 15) and of the later lines (bytes 16 to 31) of the
// pairs whose later line has the weight value b in byte k.
using PairBuckets = std::uint8_t[4][256][32];

// Rows first to end - 1 of the columns of a stride walk.
struct sRowRun {
  std::uint32_t first, end;
};

#if TOLVANE_X86_VECTOR

// For group = groups - 1 down to 0, the lanes multiplied first by x^singleCarry (single) and
// x^pairCarry (evenRows and oddRows) unless it is the first group: for row pair = pairs - 1
// down to 0, the odd row first: XORs single and the row's own lanes (oddRows or evenRows) into
// the 16 weights from weights + 16 group + row * stride, or with overwrite stores them there,
// then multiplies single and that row's lanes by x. Needs AVX2.
void XorLanePowerPairsAvx2(std::uint32_t* weights, std::size_t stride, std::uint32_t pairs,
                           std::uint32_t* single, std::uint32_t* evenRows, std::uint32_t* oddRows,
                           std::uint32_t groups, std::uint32_t singleCarry, std::uint32_t pairCarry,
                           bool overwrite);

// For round = rounds - 1 down to 0: adds the 16 lines from lines + 256 round on into buckets,
// line i with weights[16 round + i] XOR lane i of the five sets of lanes, then multiplies lanes16
// by x^16, lanes8 by x^8, lanes4 by x^4, lanes2 by x^2 and lanes1 by x. The lanes are left as
// they are after the last round. Returns the XOR of the weights. Needs AVX2.
std::uint32_t AddShortRowLinesAvx2(const std::uint8_t* lines, const std::uint32_t* weights,
                                   std::uint32_t rounds, std::uint32_t* lanes16,
                                   std::uint32_t* lanes8, std::uint32_t* lanes4,
                                   std::uint32_t* lanes2, std::uint32_t* lanes1,
                                   LineBuckets& buckets);

// Feeds the count 4-byte Optimized D Flash lines from lines on, in ascending order, into *word0
// (their big-endian words) and *word1 (their ECC words). Needs SSSE3.
void FeedDfoLinesSsse3(const std::uint8_t* lines, std::uint32_t count, std::uint32_t* word0,
                       std::uint32_t* word1);

#endif
