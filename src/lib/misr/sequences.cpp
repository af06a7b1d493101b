#include "lib/misr/sequences.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/flash/block_map.h"
#include "lib/misr/misr_vector.h"
#include "platform/cpu_features.h"
#include "platform/huge_pages.h"

namespace {

constexpr std::uint32_t LINE_STEP_WIDE = 16;  // C Flash and D Flash
constexpr std::uint32_t LINE_STEP_DFO = 4;    // Optimized D Flash
constexpr std::uint32_t WIDE_EXTENT = 0x200000;
constexpr std::uint32_t NARROW_EXTENT = 0x80000;
constexpr std::uint32_t MAX_EXTENT_LINES = WIDE_EXTENT / LINE_STEP_WIDE;

// Multiplication of MISR words by a fixed power of x, a byte at a time.
struct sStepTable {
  std::uint32_t value[4][256];  // [k][b]: b * x^(8k) * x^steps reduced
};

// The weights of a stride walk of stride f over the extent e, every line selected, walked
// backwards from power (x^r for the next feed back), which is left at the power for the feed
// before the walk. The walk goes down the f / step columns of lines h / step, (h + f) / step,
// ..., each e / f lines long, the last column first. WEIGHT_LANES pieces of it are walked side
// by side, each with its own power of x, so that each round touches WEIGHT_LANES neighbouring
// lines: with at least WEIGHT_LANES columns, that many neighbouring columns, each taken whole;
// with fewer (WIDTH columns), each column cut into its rows of every remainder modulo
// WEIGHT_LANES / WIDTH.
constexpr std::uint32_t WEIGHT_LANES = 16;

// The lanes of the walks of 1, 2, 4, 8 and 16 columns at the last round of lines: all five go
// through the lines WEIGHT_LANES at a time, in order, their lanes multiplied by x^16, x^8, x^4,
// x^2 and x a round, so that they are added together in one pass, the one that adds the lines
// to the buckets (AddLinesWithShortRowLanes).
struct sShortRowLanes {
  std::uint32_t lanes16[WEIGHT_LANES], lanes8[WEIGHT_LANES], lanes4[WEIGHT_LANES],
      lanes2[WEIGHT_LANES], lanes1[WEIGHT_LANES];
};

}  // namespace

// The working memory of one computation. Reading a field before the computation writes it is
// never needed: each walk clears or stores what it reads later.
struct MisrWorkspace::sScratch {
  // Whether a selected block holds each line below the extent, one bit a line; and its weight
  // (see WeighProprietaryLines), taken when first needed. Sized for the largest extent; only
  // the part below the run's extent is written.
  std::uint32_t lineSelectedBits[MAX_EXTENT_LINES / 32];
  std::uint32_t* lineWeights = nullptr;
  RunMemory* runMemory = nullptr;  // where the weights are taken from; null: the heap
  bool ownWeights = false;         // the weights came from the heap, and go with the workspace
  sStepTable stepTable;
  sStepTable groupStepTable;
  sShortRowLanes shortRowLanes;
  alignas(16) LineBuckets lineBuckets;
  alignas(32) PairBuckets pairBuckets;
};

namespace {

using Scratch = MisrWorkspace::sScratch;

// The five words of a C Flash or D Flash run. They are independent registers, computed
// together: each one ends as it would if it took its feeds alone, in their order.
struct sWideWords {
  std::uint32_t word0, word1, word2, word3, word4;
};

void StoreWideWords(const sWideWords& words, sMISR* misr) {
  misr->word[0] = words.word0;
  misr->word[1] = words.word1;
  misr->word[2] = words.word2;
  misr->word[3] = words.word3;
  misr->word[4] = words.word4;
}

unsigned SignificantBits(std::uint32_t value) {
  unsigned bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return bits;
}

void FeedSequentialDfo(const sCheck& check, sMISR* misr) {
  const std::uint8_t* image = check.image;
  const sBlockMap& blockMap = check.map;
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    const sBlockRange& range = blockMap.ranges[r];
#if TOLVANE_X86_VECTOR
    if (CpuFormOf(CPU_PATH_MISR_DFO) == CPU_FORM_SSSE3) {
      FeedDfoLinesSsse3(image + range.start, (range.end - range.start) / LINE_STEP_DFO, &word0,
                        &word1);
      continue;
    }
#endif
    for (std::uint32_t x = range.start; x < range.end; x += LINE_STEP_DFO) {
      const std::uint32_t data = ReadBigEndianWord(image + x);
      word0 = MisrStep(word0, data);
      word1 = MisrStep(word1, WordEccWord(data));
    }
  }
  misr->word[0] = word0;
  misr->word[1] = word1;
}

// Marks the lines below e that one of the rangeCount ranges holds. Returns their number.
std::uint32_t MarkProprietaryLines(Scratch& s, const sBlockRange* ranges, std::uint32_t rangeCount,
                                   std::uint32_t e) {
  std::memset(s.lineSelectedBits, 0, e / LINE_STEP_WIDE / 8);
  std::uint32_t selected = 0;
  for (std::uint32_t r = 0; r < rangeCount; ++r) {
    const sBlockRange& range = ranges[r];
    const std::uint32_t end = range.end < e ? range.end : e;
    if (range.start >= end) continue;
    std::uint32_t line = range.start / LINE_STEP_WIDE;
    const std::uint32_t lineEnd = line + (end - range.start + LINE_STEP_WIDE - 1) / LINE_STEP_WIDE;
    selected += lineEnd - line;
    for (; line < lineEnd && line % 32 != 0; ++line) {
      s.lineSelectedBits[line / 32] |= 1u << (line % 32);
    }
    for (; lineEnd - line >= 32; line += 32) s.lineSelectedBits[line / 32] = ~0u;
    for (; line < lineEnd; ++line) s.lineSelectedBits[line / 32] |= 1u << (line % 32);
  }
  return selected;
}

// A polynomial of degree below 64 reduced by the MISR polynomial: the high half is folded
// back into the low half by tables, so that the result is the MISR word it stands for.
struct sFoldTables {
  std::uint32_t value[4][256];  // [k][b]: b * x^(32 + 8k) reduced, as a MISR word
};

constexpr sFoldTables MakeFoldTables() {
  sFoldTables fold{};
  for (unsigned k = 0; k < 4; ++k) {
    std::uint32_t bit[8] = {};  // x^(32 + 8k + i) reduced
    std::uint32_t power = 1;
    for (unsigned n = 0; n < 32 + 8 * k; ++n) power = MisrStep(power, 0);
    for (unsigned i = 0; i < 8; ++i, power = MisrStep(power, 0)) bit[i] = power;
    for (unsigned b = 1; b < 256; ++b) {
      unsigned lowest = 0;
      while (((b >> lowest) & 1u) == 0) ++lowest;
      fold.value[k][b] = fold.value[k][b & (b - 1)] ^ bit[lowest];
    }
  }
  return fold;
}

constexpr sFoldTables FOLD = MakeFoldTables();

inline std::uint32_t Fold(std::uint64_t word) {
  const std::uint32_t high = static_cast<std::uint32_t>(word >> 32);
  return static_cast<std::uint32_t>(word) ^ FOLD.value[0][high & 0xFF] ^
         FOLD.value[1][(high >> 8) & 0xFF] ^ FOLD.value[2][(high >> 16) & 0xFF] ^
         FOLD.value[3][high >> 24];
}

// a * b reduced, four bits of b at a time.
std::uint32_t MultiplyMisrWords(std::uint32_t a, std::uint32_t b) {
  std::uint64_t multiples[16];  // [n]: a * n
  multiples[0] = 0;
  multiples[1] = a;
  for (unsigned n = 2; n < 16; n += 2) {
    multiples[n] = multiples[n / 2] << 1;
    multiples[n + 1] = multiples[n] ^ a;
  }
  std::uint64_t product = 0;
  for (unsigned shift = 32; shift != 0;) {
    shift -= 4;
    product = product << 4 ^ multiples[(b >> shift) & 0xF];
  }
  return Fold(product);
}

// x^steps reduced, by squaring.
std::uint32_t PowerOfX(std::uint32_t steps) {
  std::uint32_t result = 1;
  std::uint32_t square = 2;  // x^(2^i)
  for (; steps != 0; steps >>= 1) {
    if ((steps & 1u) != 0) result = MultiplyMisrWords(result, square);
    square = MultiplyMisrWords(square, square);
  }
  return result;
}

// Walks the stride walk of stride f over the extent e backwards, calling visit(x) for the
// offset x of every visited line: for h = 0, step, ... below f, the offsets h, h + f, h + 2f,
// ... below e, last one first.
template <typename Visit>
inline void VisitStrideWalkBackwards(std::uint32_t e, std::uint32_t f, Visit& visit) {
  for (std::uint32_t h = f; h != 0;) {
    h -= LINE_STEP_WIDE;
    for (std::uint32_t x = h + (e - 1 - h) / f * f;; x -= f) {
      visit(x);
      if (x == h) break;
    }
  }
}

// The proprietary order over the extent e, last visit first: calls visit(x) for the offset
// x of every visited line, selected or not, and strideWalk(f) where the stride walk of
// stride f comes, which must make its visits as VisitStrideWalkBackwards does.
template <typename Visit, typename StrideWalk>
inline void VisitProprietaryBackwards(std::uint32_t e, Visit& visit, StrideWalk& strideWalk) {
  constexpr std::uint32_t step = LINE_STEP_WIDE;
  const unsigned low = SignificantBits(step - 1);
  const unsigned high = SignificantBits(e - 1);
  // 5. Walking ones from the bottom: e - step, 1 << j, e - step for j upwards from low.
  for (unsigned j = high; j-- > low;) {
    visit(e - step);
    visit(1u << j);
    visit(e - step);
  }
  // 4. Walking ones below the top line: 0, e - step - (1 << j), 0 for j upwards from low.
  for (unsigned j = high; j-- > low;) {
    visit(0);
    visit(e - step - (1u << j));
    visit(0);
  }
  // 3. Ascending walk: the visits of the stride walk of stride step.
  strideWalk(step);
  // 2. Offset 0.
  visit(0);
  // 1. Stride walks for f = step, 2 step, 4 step, ... below e.
  std::uint32_t f = step;
  while (2 * f < e) f *= 2;
  for (;; f /= 2) {
    strideWalk(f);
    if (f == step) break;
  }
}

void MakeStepTable(std::uint32_t steps, sStepTable& table) {
  std::uint32_t bit[32];  // x^(steps + i) reduced
  bit[0] = PowerOfX(steps);
  for (unsigned i = 1; i < 32; ++i) bit[i] = MisrStep(bit[i - 1], 0);
  for (unsigned k = 0; k < 4; ++k) {
    table.value[k][0] = 0;
    // The bytes from 2^i to 2^(i + 1) - 1 are those below 2^i with bit i added.
    for (unsigned i = 0; i < 8; ++i) {
      const unsigned top = 1u << i;
      for (unsigned b = 0; b < top; ++b)
        table.value[k][top + b] = table.value[k][b] ^ bit[8 * k + i];
    }
  }
}

inline std::uint32_t StepByTable(const sStepTable& table, std::uint32_t word) {
  return table.value[0][word & 0xFF] ^ table.value[1][(word >> 8) & 0xFF] ^
         table.value[2][(word >> 16) & 0xFF] ^ table.value[3][word >> 24];
}

// For row pair = pairs - 1 down to 0, the odd row first: XORs single and the row's own lanes
// (oddRows or evenRows) into the WEIGHT_LANES weights of the row (row r at weights + r * stride),
// or with overwrite stores them there, then multiplies single and that row's lanes by x.
void XorLanePowerPairs(std::uint32_t* weights, std::size_t stride, std::uint32_t pairs,
                       std::uint32_t* single, std::uint32_t* evenRows, std::uint32_t* oddRows,
                       bool overwrite) {
#if TOLVANE_X86_VECTOR
  if (CpuFormOf(CPU_PATH_MISR_LANES) == CPU_FORM_AVX2) {
    return XorLanePowerPairsAvx2(weights, stride, pairs, single, evenRows, oddRows, 1, 0, 0,
                                 overwrite);
  }
#endif
  auto addRow = [single, stride, weights, overwrite](std::uint32_t r, std::uint32_t* rowLanes) {
    std::uint32_t* row = weights + r * stride;
    std::uint32_t lanes[WEIGHT_LANES] = {};  // a copy, so that the lanes are added side by side
    if (!overwrite) std::memcpy(lanes, row, sizeof lanes);
    for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i) lanes[i] ^= single[i] ^ rowLanes[i];
    std::memcpy(row, lanes, sizeof lanes);
    for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i) {
      single[i] = StepWithoutData<1>(single[i]);
      rowLanes[i] = StepWithoutData<1>(rowLanes[i]);
    }
  };
  for (std::uint32_t pair = pairs; pair-- > 0;) {
    addRow(2 * pair + 1, oddRows);
    addRow(2 * pair, evenRows);
  }
}

// The stride walks of strides 2f and f together, every line selected, f of at least
// WEIGHT_LANES columns: walked backwards, the walk of 2f comes first, from power, and power
// is left at the power for the feed before the walk of f. Walking f's columns of R rows
// WEIGHT_LANES at a time, row k of f's column c is row k / 2 of 2f's column c, when k is even,
// or c + f / step, when k is odd: each group of lanes of f goes with two of 2f, so that the
// weights are gone through once for both walks. With overwrite, the weights of the walks are
// stored, not added to those there.
void WeighStrideWalkPairInLanes(Scratch& s, std::uint32_t e, std::uint32_t f, std::uint32_t& power,
                                bool overwrite) {
  const std::uint32_t columns = f / LINE_STEP_WIDE;
  const std::uint32_t rows = e / f;
  const std::uint32_t lines = e / LINE_STEP_WIDE;
  const std::uint32_t doubleStart = power;  // the last feed of the walk of 2f
  const std::uint32_t singleStart = MultiplyMisrWords(doubleStart, PowerOfX(lines));
  // The lanes of the group of the last columns: going back a column is times x^rows in the
  // walk of f, x^(rows / 2) in that of 2f.
  std::uint32_t single[WEIGHT_LANES], evenRows[WEIGHT_LANES], oddRows[WEIGHT_LANES];
  const std::uint32_t singleColumnStep = PowerOfX(rows);
  const std::uint32_t doubleColumnStep = PowerOfX(rows / 2);
  single[WEIGHT_LANES - 1] = singleStart;
  oddRows[WEIGHT_LANES - 1] = doubleStart;  // column 2 columns - 1 of 2f
  evenRows[WEIGHT_LANES - 1] = MultiplyMisrWords(doubleStart, PowerOfX(lines / 2));
  for (std::uint32_t i = WEIGHT_LANES - 1; i-- > 0;) {
    single[i] = MultiplyMisrWords(single[i + 1], singleColumnStep);
    oddRows[i] = MultiplyMisrWords(oddRows[i + 1], doubleColumnStep);
    evenRows[i] = MultiplyMisrWords(evenRows[i + 1], doubleColumnStep);
  }
  // Each lane ends its column at x^rows (x^(rows / 2)) times its start; the next group's
  // column starts WEIGHT_LANES - 1 columns further back. With short columns the lanes go on by
  // a few vector steps, else by tables.
#if TOLVANE_X86_VECTOR
  if (CpuFormOf(CPU_PATH_MISR_LANES) == CPU_FORM_AVX2 && rows <= 16) {
    XorLanePowerPairsAvx2(s.lineWeights, columns, rows / 2, single, evenRows, oddRows,
                          columns / WEIGHT_LANES, (WEIGHT_LANES - 1) * rows,
                          (WEIGHT_LANES - 1) * (rows / 2), overwrite);
    power = MultiplyMisrWords(singleStart, PowerOfX(lines));
    return;
  }
#endif
  MakeStepTable((WEIGHT_LANES - 1) * rows, s.stepTable);
  MakeStepTable((WEIGHT_LANES - 1) * (rows / 2), s.groupStepTable);
  for (std::uint32_t first = columns; first != 0;) {
    first -= WEIGHT_LANES;
    if (first + WEIGHT_LANES != columns) {
      for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i) {
        single[i] = StepByTable(s.stepTable, single[i]);
        evenRows[i] = StepByTable(s.groupStepTable, evenRows[i]);
        oddRows[i] = StepByTable(s.groupStepTable, oddRows[i]);
      }
    }
    XorLanePowerPairs(s.lineWeights + first, columns, rows / 2, single, evenRows, oddRows,
                      overwrite);
  }
  power = MultiplyMisrWords(singleStart, PowerOfX(lines));
}

// The lanes of a stride walk of at most WEIGHT_LANES columns (WIDTH of them) whose columns
// each have rows fed lines, which come in whole rounds of WEIGHT_LANES lines, walked backwards
// from power: [residue * WIDTH + column]: the lane of the rows residue, residue + WEIGHT_LANES /
// WIDTH, ... of that column, at its last fed round. Walked backwards, the last column comes
// first, and each column starts with the rows of its last round, highest residue first. power
// is left at the power for the feed before the walk.
template <std::uint32_t WIDTH>
void StartShortRowLanes(std::uint32_t rows, std::uint32_t& power, std::uint32_t* powers) {
  constexpr std::uint32_t RESIDUES = WEIGHT_LANES / WIDTH;
  const std::uint32_t columnStep = PowerOfX(rows);
  for (std::uint32_t c = WIDTH; c-- > 0;) {
    for (std::uint32_t residue = 0; residue < RESIDUES; ++residue) {
      powers[residue * WIDTH + c] =
          Fold(static_cast<std::uint64_t>(power) << (RESIDUES - 1 - residue));
    }
    power = MultiplyMisrWords(power, columnStep);
  }
}

// word * x^steps reduced, for any steps, by shifts of at most 16 steps at a time.
std::uint32_t StepsWithoutData(std::uint32_t word, std::uint32_t steps) {
  for (; steps >= 16; steps -= 16) word = StepWithoutData<16>(word);
  if (steps == 0) return word;
  const std::uint32_t out = word >> (32 - steps);
  const std::uint32_t outAgain = out >> 10;
  return (word << steps) ^ out ^ (out << 1) ^ (out << 2) ^ (out << 22) ^ outAgain ^
         (outAgain << 1) ^ (outAgain << 2) ^ (outAgain << 22);
}

// The weights of the selected lines in a stride walk of stride f over the extent e, walked
// backwards from *power (x^r for the next feed back), which is left at the power for the feed
// before the walk: what VisitStrideWalkBackwards gives with a visit that weighs selected lines
// only. Needs at least WEIGHT_LANES columns. The walk goes down the columns, the last one
// first; WEIGHT_LANES neighbouring columns are walked side by side, row by row, each with its
// own power, which starts where the columns after it leave it: at the power before them times
// x to the number of their selected lines.
void WeighSelectedStrideWalk(Scratch& s, std::uint32_t e, std::uint32_t f, std::uint32_t* power) {
  const std::uint32_t columns = f / LINE_STEP_WIDE;
  const std::uint32_t rows = e / f;
  std::uint32_t next = *power;  // for the first feed back of the columns before those walked
  for (std::uint32_t group = columns / WEIGHT_LANES; group-- > 0;) {
    const std::uint32_t first = group * WEIGHT_LANES;  // a multiple of 16: half a bit word
    std::uint32_t selected[WEIGHT_LANES] = {};
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t line = r * columns + first;
      const std::uint32_t bits = (s.lineSelectedBits[line / 32] >> (line % 32)) & 0xFFFFu;
      for (std::uint32_t j = 0; j < WEIGHT_LANES; ++j) selected[j] += (bits >> j) & 1u;
    }
    std::uint32_t lanes[WEIGHT_LANES];
    for (std::uint32_t j = WEIGHT_LANES; j-- > 0;) {
      lanes[j] = next;
      next = StepsWithoutData(next, selected[j]);
    }
    for (std::uint32_t r = rows; r-- > 0;) {
      const std::uint32_t line = r * columns + first;
      const std::uint32_t bits = (s.lineSelectedBits[line / 32] >> (line % 32)) & 0xFFFFu;
      if (bits == 0) continue;
      std::uint32_t* weights = s.lineWeights + line;
      for (std::uint32_t j = 0; j < WEIGHT_LANES; ++j) {
        const std::uint32_t mask = 0u - ((bits >> j) & 1u);
        weights[j] ^= lanes[j] & mask;
        lanes[j] ^= (MisrStep(lanes[j], 0) ^ lanes[j]) & mask;
      }
    }
  }
  *power = next;
}

// Each word of the proprietary walk is linear in its feeds: starting from zero, it ends as
// the sum of d * x^r reduced, over its feeds, where d is the fed word and r the number of
// feeds after it. The five words take their feeds from the same lines in the same order, so
// a line's weight, the sum of x^r over its visits, serves all five. The walk finds the
// weights without reading the image: it goes through the order backwards, with x^r kept
// reduced. With every line selected, the first stride walk that it meets (the widest) stores
// the weights of every line, and the single visits met before it (phases 5, 4 and 2) are kept
// and added after the last walk.
template <bool EVERY_LINE_SELECTED>
void WeighProprietaryLines(Scratch& s, std::uint32_t e) {
  if (!EVERY_LINE_SELECTED)
    std::memset(s.lineWeights, 0, e / LINE_STEP_WIDE * sizeof s.lineWeights[0]);
  std::uint32_t power = 1;  // x^r for the next feed back
  // Phases 4 and 5 make 6 visits for each of the at most 17 powers of two, phase 2 one.
  constexpr std::uint32_t MAX_KEPT_VISITS = 6 * 17 + 1;
  std::uint32_t keptLines[MAX_KEPT_VISITS], keptPowers[MAX_KEPT_VISITS];
  std::uint32_t kept = 0;
  auto visit = [&](std::uint32_t x) {
    const std::uint32_t line = x / LINE_STEP_WIDE;
    if (EVERY_LINE_SELECTED) {
      keptLines[kept] = line;
      keptPowers[kept] = power;
      ++kept;
    } else if (((s.lineSelectedBits[line / 32] >> (line % 32)) & 1u) != 0) {
      s.lineWeights[line] ^= power;
    } else {
      return;
    }
    power = MisrStep(power, 0);
  };
  std::uint32_t walked = 0;  // a stride whose walk was made with the one before it
  // With every line selected, the lanes of the walks of at most WEIGHT_LANES columns are started
  // where each walk comes and left in shortRowLanes, to be walked together with the lines. The
  // ascending walk and the walk of one column visit the lines in the same order: their lanes are
  // summed. (The walk of WEIGHT_LANES columns may have been made with the one of twice as many.)
  s.shortRowLanes = sShortRowLanes{};
  std::uint32_t* lanes16 = s.shortRowLanes.lanes16;
  auto strideWalk = [&](std::uint32_t f) {
    if (!EVERY_LINE_SELECTED) {
      if (f / LINE_STEP_WIDE >= WEIGHT_LANES) return WeighSelectedStrideWalk(s, e, f, &power);
      VisitStrideWalkBackwards(e, f, visit);
      return;
    }
    if (f == walked) return;
    const std::uint32_t columns = f / LINE_STEP_WIDE;
    // Phase 1 walks the strides downwards: this one and the next, half as long, together.
    if (f < e && columns >= 2 * WEIGHT_LANES) {
      const bool first = walked == 0;
      walked = f / 2;
      return WeighStrideWalkPairInLanes(s, e, f / 2, power, first);
    }
    std::uint32_t started[WEIGHT_LANES];
    switch (columns) {
      case 1:
        StartShortRowLanes<1>(e / f, power, started);
        // phase 3, and the walk that phase 1 ends with: both add their lanes
        for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i) lanes16[i] ^= started[i];
        return;
      case 2:
        return StartShortRowLanes<2>(e / f, power, s.shortRowLanes.lanes8);
      case 4:
        return StartShortRowLanes<4>(e / f, power, s.shortRowLanes.lanes4);
      case 8:
        return StartShortRowLanes<8>(e / f, power, s.shortRowLanes.lanes2);
      default:  // WEIGHT_LANES: every wider walk is made with another
        return StartShortRowLanes<WEIGHT_LANES>(e / f, power, s.shortRowLanes.lanes1);
    }
  };
  VisitProprietaryBackwards(e, visit, strideWalk);
  for (std::uint32_t i = 0; i < kept; ++i) s.lineWeights[keptLines[i]] ^= keptPowers[i];
}

// The first and the end line of a range below e, which starts and ends on a line; first == end
// when it holds none.
inline void RangeLinesBelow(const sBlockRange& range, std::uint32_t e, std::uint32_t* first,
                            std::uint32_t* end) {
  const std::uint32_t below = range.end < e ? range.end : e;
  *first = range.start / LINE_STEP_WIDE;
  *end = std::max(range.start, below) / LINE_STEP_WIDE;
}

// The largest power of two, at most the number of lines below e, that divides the first and
// the end line of every range below e: the selected lines come in aligned runs of that many.
std::uint32_t SelectionGranularity(const sBlockRange* ranges, std::uint32_t rangeCount,
                                   std::uint32_t e) {
  std::uint32_t bounds = e / LINE_STEP_WIDE;
  for (std::uint32_t r = 0; r < rangeCount; ++r) {
    std::uint32_t first, end;
    RangeLinesBelow(ranges[r], e, &first, &end);
    if (first != end) bounds |= first | end;
  }
  return bounds & (0u - bounds);
}

// For lane group = groups - 1 down to 0, the lanes multiplied first by x^carry unless it is the
// first: for each run of rows, the last first, for row = its end - 1 down to its first: XORs the
// WEIGHT_LANES lanes into the weights from weights + WEIGHT_LANES group + row * stride, or with
// overwrite stores them there, then multiplies each lane by x. Returns lane 0 as it is after the
// last row. Spoils the lanes.
std::uint32_t XorLanePowersOnRows(Scratch& s, std::uint32_t* weights, std::size_t stride,
                                  const sRowRun* runs, std::uint32_t runCount, std::uint32_t* lanes,
                                  std::uint32_t groups, std::uint32_t carry, bool overwrite) {
  if (groups > 1) MakeStepTable(carry, s.stepTable);
  for (std::uint32_t group = groups; group-- > 0;) {
    if (group + 1 != groups) {
      for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i)
        lanes[i] = StepByTable(s.stepTable, lanes[i]);
    }
    std::uint32_t* columns = weights + WEIGHT_LANES * std::size_t{group};
    for (std::uint32_t run = runCount; run-- > 0;) {
      for (std::uint32_t row = runs[run].end; row-- > runs[run].first;) {
        std::uint32_t* at = columns + row * stride;
        for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i) {
          at[i] = (overwrite ? 0 : at[i]) ^ lanes[i];
          lanes[i] = MisrStep(lanes[i], 0);
        }
      }
    }
  }
  return lanes[0];
}

// The weights of the selected lines in a stride walk of columns columns (at least WEIGHT_LANES)
// over the extent e, walked backwards from power (x^r for the next feed back), which is left at
// the power for the feed before the walk; with overwrite they are stored, not added. The
// selected lines come in aligned runs of granularity lines, at least WEIGHT_LANES: cut into
// groups of that many neighbouring columns (or all of them, if fewer), each row of a group is
// selected as a whole, so that all the columns of a group feed the same rows. Each column then
// starts at x to the number of selected rows of a column, times the power of the column after
// it, and goes on by x at each selected row; WEIGHT_LANES columns are walked side by side, the
// rows that are not selected skipped.
void WeighSelectedRows(Scratch& s, const sBlockRange* ranges, std::uint32_t rangeCount,
                       std::uint32_t e, std::uint32_t columns, std::uint32_t granularity,
                       std::uint32_t& power, bool overwrite) {
  const std::uint32_t width = std::min(columns, granularity);
  for (std::uint32_t group = columns / width; group-- > 0;) {
    const std::uint32_t firstColumn = group * width;
    // Row r of the group is selected when line r * columns + firstColumn is.
    sRowRun runs[MAX_BLOCK_RANGES];
    std::uint32_t runCount = 0;
    std::uint32_t selectedRows = 0;
    for (std::uint32_t r = 0; r < rangeCount; ++r) {
      std::uint32_t first, end;
      RangeLinesBelow(ranges[r], e, &first, &end);
      if (first == end) continue;
      // The rows from the first whose line is at least first to the first whose line is at
      // least end (none when end is at most firstColumn); unsigned, end - firstColumn + columns - 1
      // is below columns then.
      const std::uint32_t rowEnd = (end - firstColumn + columns - 1) / columns;
      const std::uint32_t rowFirst =
          (std::max(first, firstColumn) - firstColumn + columns - 1) / columns;
      runs[runCount++] = sRowRun{rowFirst, rowEnd};
      selectedRows += rowEnd - rowFirst;
    }
    if (selectedRows == 0) continue;
    // The lanes of the group's last WEIGHT_LANES columns; each column back is x^selectedRows.
    const std::uint32_t columnStep = PowerOfX(selectedRows);
    std::uint32_t lanes[WEIGHT_LANES];
    lanes[WEIGHT_LANES - 1] = power;
    for (std::uint32_t i = WEIGHT_LANES - 1; i-- > 0;) {
      lanes[i] = MultiplyMisrWords(lanes[i + 1], columnStep);
    }
    // Lane 0 ends at the power of the column before the group.
    power = XorLanePowersOnRows(s, s.lineWeights + firstColumn, columns, runs, runCount, lanes,
                                width / WEIGHT_LANES, (WEIGHT_LANES - 1) * selectedRows, overwrite);
  }
}

// The weights of the selected lines below e, selected of them, which come in aligned runs of
// granularity lines, at least WEIGHT_LANES, as WeighProprietaryLines gives them, but with the
// walks of at most WEIGHT_LANES columns left as lanes in shortRowLanes, to be walked together
// with the selected lines round by round (AddLinesWithShortRowLanes, range by range, the last
// one first). Every stride walk visits every line below e once, so it feeds each selected line
// once, and the power before it follows from the number of selected lines. The widest walk, the
// first met, stores the weights of the selected lines; the single visits met before it are added
// after the last walk.
void WeighSelectedRuns(Scratch& s, const sBlockRange* ranges, std::uint32_t rangeCount,
                       std::uint32_t e, std::uint32_t selected, std::uint32_t granularity) {
  std::uint32_t power = 1;  // x^r for the next feed back
  constexpr std::uint32_t MAX_KEPT_VISITS = 6 * 17 + 1;
  std::uint32_t keptLines[MAX_KEPT_VISITS], keptPowers[MAX_KEPT_VISITS];
  std::uint32_t kept = 0;
  auto visit = [&](std::uint32_t x) {
    const std::uint32_t line = x / LINE_STEP_WIDE;
    if (((s.lineSelectedBits[line / 32] >> (line % 32)) & 1u) == 0) return;
    keptLines[kept] = line;
    keptPowers[kept] = power;
    ++kept;
    power = MisrStep(power, 0);
  };
  bool stored = false;
  s.shortRowLanes = sShortRowLanes{};
  auto strideWalk = [&](std::uint32_t f) {
    const std::uint32_t columns = f / LINE_STEP_WIDE;
    const std::uint32_t rows = selected / columns;  // the selected rows of each column
    std::uint32_t started[WEIGHT_LANES];
    switch (columns) {
      case 1:
        // phase 3, and the walk that phase 1 ends with: both add their lanes
        StartShortRowLanes<1>(rows, power, started);
        for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i) s.shortRowLanes.lanes16[i] ^= started[i];
        return;
      case 2:
        return StartShortRowLanes<2>(rows, power, s.shortRowLanes.lanes8);
      case 4:
        return StartShortRowLanes<4>(rows, power, s.shortRowLanes.lanes4);
      case 8:
        return StartShortRowLanes<8>(rows, power, s.shortRowLanes.lanes2);
      case WEIGHT_LANES:
        return StartShortRowLanes<WEIGHT_LANES>(rows, power, s.shortRowLanes.lanes1);
      default:
        WeighSelectedRows(s, ranges, rangeCount, e, columns, granularity, power, !stored);
        stored = true;
    }
  };
  VisitProprietaryBackwards(e, visit, strideWalk);
  for (std::uint32_t i = 0; i < kept; ++i) s.lineWeights[keptLines[i]] ^= keptPowers[i];
}

void AddLineToBuckets(Scratch& s, const std::uint8_t* line, std::uint32_t weight) {
  std::uint64_t low, high;
  std::memcpy(&low, line, sizeof low);
  std::memcpy(&high, line + 8, sizeof high);
  for (unsigned k = 0; k < 4; ++k) {
    std::uint8_t* bucket = s.lineBuckets[k][(weight >> (8 * k)) & 0xFF];
    std::uint64_t sum[2];
    std::memcpy(sum, bucket, sizeof sum);
    sum[0] ^= low;
    sum[1] ^= high;
    std::memcpy(bucket, sum, sizeof sum);
  }
}

// Adds the count lines from lines on, line i with weights[i]. Returns the XOR of the weights.
std::uint32_t AddWeightedLines(Scratch& s, const std::uint8_t* lines, const std::uint32_t* weights,
                               std::uint32_t count) {
  std::uint32_t weightSum = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    AddLineToBuckets(s, lines + LINE_STEP_WIDE * i, weights[i]);
    weightSum ^= weights[i];
  }
  return weightSum;
}

// Adds the rounds * WEIGHT_LANES lines from lines on, round by round from the last round of
// WEIGHT_LANES lines: each line with its weight from weights XOR the lanes of its round in
// lanes, which are then multiplied by x^16, x^8, x^4, x^2 and x, and left so for the round
// before the first. Returns the XOR of the weights.
std::uint32_t AddLinesWithShortRowLanes(Scratch& s, const std::uint8_t* lines,
                                        const std::uint32_t* weights, std::uint32_t rounds,
                                        sShortRowLanes& lanes) {
#if TOLVANE_X86_VECTOR
  if (CpuFormOf(CPU_PATH_MISR_LANES) == CPU_FORM_AVX2) {
    return AddShortRowLinesAvx2(lines, weights, rounds, lanes.lanes16, lanes.lanes8, lanes.lanes4,
                                lanes.lanes2, lanes.lanes1, s.lineBuckets);
  }
#endif
  std::uint32_t weightSum = 0;
  for (std::uint32_t round = rounds; round-- > 0;) {
    const std::uint32_t first = round * WEIGHT_LANES;
    for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i) {
      const std::uint32_t weight = weights[first + i] ^ lanes.lanes16[i] ^ lanes.lanes8[i] ^
                                   lanes.lanes4[i] ^ lanes.lanes2[i] ^ lanes.lanes1[i];
      AddLineToBuckets(s, lines + LINE_STEP_WIDE * (first + i), weight);
      weightSum ^= weight;
    }
    for (std::uint32_t i = 0; i < WEIGHT_LANES; ++i) {
      lanes.lanes16[i] = StepWithoutData<16>(lanes.lanes16[i]);
      lanes.lanes8[i] = StepWithoutData<8>(lanes.lanes8[i]);
      lanes.lanes4[i] = StepWithoutData<4>(lanes.lanes4[i]);
      lanes.lanes2[i] = StepWithoutData<2>(lanes.lanes2[i]);
      lanes.lanes1[i] = StepWithoutData<1>(lanes.lanes1[i]);
    }
  }
  return weightSum;
}

// word * b as polynomials, b of at most 8 bits.
std::uint64_t MultiplyByByte(std::uint32_t word, unsigned b) {
  std::uint64_t product = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (((b >> i) & 1u) != 0) product ^= static_cast<std::uint64_t>(word) << i;
  }
  return product;
}

// XORs into aggregates[i] the buckets of one byte of weight (SIZE bytes each) whose index b has
// bit i set, and leaves the buckets spoilt: halving the table, the upper half is the aggregate of
// the top bit, and folded onto the lower half it leaves the same question for one bit fewer.
template <std::size_t SIZE>
void AggregateByBit(std::uint8_t (*buckets)[SIZE], std::uint64_t (*aggregates)[SIZE / 8]) {
  std::uint32_t size = 256;
  for (unsigned bit = 8; bit-- > 0; size /= 2) {
    const std::uint32_t half = size / 2;
    std::uint64_t* aggregate = aggregates[bit];
    for (std::uint32_t j = half; j < size; ++j) {
      std::uint64_t upper[SIZE / 8], lower[SIZE / 8];
      std::memcpy(upper, buckets[j], sizeof upper);
      std::memcpy(lower, buckets[j - half], sizeof lower);
      for (unsigned n = 0; n < SIZE / 8; ++n) {
        aggregate[n] ^= upper[n];
        lower[n] ^= upper[n];
      }
      std::memcpy(buckets[j - half], lower, sizeof lower);
    }
  }
}

// The five words from the buckets: each word is the sum over the added lines of the line's word
// times its weight, b x^(8k) for the lines of bucket [k][b]. The sum of the buckets times b is
// taken a bit of b at a time, over the aggregates of the buckets whose b has that bit. The ECC
// word of a line is a fixed word z (that of a line of zeros) XOR a linear function of the line,
// so the ECC word is summed as that of the aggregates, each without z, and z times the sum of the
// weights. Spoils the buckets.
sWideWords SumBuckets(Scratch& s, std::uint32_t weightSum, std::uint8_t eccAlgorithm) {
  const std::uint32_t zeroLineEccWord = LineEccWord(0, 0, 0, 0, eccAlgorithm);
  // Each term is below x^(32 + 31), so one fold of the total reduces it.
  std::uint64_t words[5] = {};
  for (unsigned k = 0; k < 4; ++k) {
    words[4] ^= MultiplyByByte(zeroLineEccWord, (weightSum >> (8 * k)) & 0xFF) << (8 * k);
  }
  for (unsigned k = 0; k < 4; ++k) {
    std::uint64_t aggregates[8][LINE_STEP_WIDE / 8] = {};
    AggregateByBit(s.lineBuckets[k], aggregates);
    for (unsigned bit = 0; bit < 8; ++bit) {
      std::uint8_t sum[LINE_STEP_WIDE];
      std::memcpy(sum, aggregates[bit], sizeof sum);
      const unsigned shift = 8 * k + bit;
      for (unsigned n = 0; n < 4; ++n) {
        words[n] ^= std::uint64_t{ReadBigEndianWord(sum + 4 * n)} << shift;
      }
      words[4] ^= std::uint64_t{LineEccWord(sum, eccAlgorithm) ^ zeroLineEccWord} << shift;
    }
  }
  return sWideWords{Fold(words[0]), Fold(words[1]), Fold(words[2]), Fold(words[3]), Fold(words[4])};
}

// The proprietary words from the weights of the selected lines below e. Reads the image at the
// selected lines below e only.
sWideWords SumWeightedLines(Scratch& s, const std::uint8_t* image, const sBlockRange* ranges,
                            std::uint32_t rangeCount, std::uint32_t e, std::uint8_t eccAlgorithm) {
  std::memset(s.lineBuckets, 0, sizeof s.lineBuckets);
  std::uint32_t weightSum = 0;
  for (std::uint32_t r = 0; r < rangeCount; ++r) {
    const sBlockRange& range = ranges[r];
    const std::uint32_t end = range.end < e ? range.end : e;
    if (range.start >= end) continue;
    weightSum ^=
        AddWeightedLines(s, image + range.start, s.lineWeights + range.start / LINE_STEP_WIDE,
                         (end - range.start) / LINE_STEP_WIDE);
  }
  return SumBuckets(s, weightSum, eccAlgorithm);
}

// Adds the count lines from lines on into the pair buckets, in pairs from the last line back:
// the later line of a pair with the weight *weight, the earlier one with x times it, each pair
// with x^2 times the weight of the pair after it; a first line left over alone takes the later
// line's place. Leaves *weight at the weight that the line before the first would have.
// Returns the XOR of the weights of all the lines.
std::uint32_t AddLinePairsBackwards(Scratch& s, const std::uint8_t* lines, std::uint32_t count,
                                    std::uint32_t* weight) {
  auto addToBuckets = [&s](const std::uint8_t* bytes, std::size_t size, std::uint32_t weight,
                           std::size_t place) {
    std::uint64_t sum[4], add[4];
    std::memcpy(add, bytes, size);
    for (unsigned k = 0; k < 4; ++k) {
      std::uint8_t* bucket = s.pairBuckets[k][(weight >> (8 * k)) & 0xFF] + place;
      std::memcpy(sum, bucket, size);
      for (std::size_t n = 0; n < size / 8; ++n) sum[n] ^= add[n];
      std::memcpy(bucket, sum, size);
    }
  };
  std::uint32_t w = *weight;
  std::uint32_t pairWeightSum = 0;
  std::uint32_t singleWeight = 0;
  std::uint32_t i = count;
  for (; i >= 2;) {
    i -= 2;
    addToBuckets(lines + LINE_STEP_WIDE * i, 2 * LINE_STEP_WIDE, w, 0);
    pairWeightSum ^= w;
    w = MisrStep(MisrStep(w, 0), 0);
  }
  if (i == 1) {
    addToBuckets(lines, LINE_STEP_WIDE, w, LINE_STEP_WIDE);
    singleWeight = w;
    w = MisrStep(w, 0);
  }
  *weight = w;
  return pairWeightSum ^ MisrStep(pairWeightSum, 0) ^ singleWeight;
}

// The five words from the pair buckets: each word is the sum over the added lines of the
// line's word times its weight; a bucket's later lines have the weight b x^(8k), its earlier
// ones x times that. The sum of the buckets times b is taken a bit of b at a time, over the
// aggregates of the buckets whose b has that bit. The ECC word of a line is a fixed word z
// (that of a line of zeros) XOR a linear function of the line, so the ECC word is summed as
// that of the aggregates, each without z, and z times the sum of the weights. Spoils the
// buckets.
sWideWords SumPairBuckets(Scratch& s, std::uint32_t weightSum, std::uint8_t eccAlgorithm) {
  const std::uint32_t zeroLineEccWord = LineEccWord(0, 0, 0, 0, eccAlgorithm);
  // Each term is below x^(33 + 31), so one fold of the total reduces it.
  std::uint64_t words[5] = {};
  for (unsigned k = 0; k < 4; ++k) {
    words[4] ^= MultiplyByByte(zeroLineEccWord, (weightSum >> (8 * k)) & 0xFF) << (8 * k);
  }
  for (unsigned k = 0; k < 4; ++k) {
    std::uint64_t aggregates[8][4] = {};
    AggregateByBit(s.pairBuckets[k], aggregates);
    for (unsigned bit = 0; bit < 8; ++bit) {
      std::uint8_t bytes[2 * LINE_STEP_WIDE];
      std::memcpy(bytes, aggregates[bit], sizeof bytes);
      const std::uint8_t* earlier = bytes;
      const std::uint8_t* later = bytes + LINE_STEP_WIDE;
      const unsigned shift = 8 * k + bit;
      for (unsigned n = 0; n < 4; ++n) {
        const std::uint64_t sum = ReadBigEndianWord(later + 4 * n) ^
                                  std::uint64_t{ReadBigEndianWord(earlier + 4 * n)} << 1;
        words[n] ^= sum << shift;
      }
      const std::uint64_t eccSum =
          (LineEccWord(later, eccAlgorithm) ^ zeroLineEccWord) ^
          std::uint64_t{LineEccWord(earlier, eccAlgorithm) ^ zeroLineEccWord} << 1;
      words[4] ^= eccSum << shift;
    }
  }
  return sWideWords{Fold(words[0]), Fold(words[1]), Fold(words[2]), Fold(words[3]), Fold(words[4])};
}

// The proprietary walk goes through the weights by strides of up to 1 MB: on pages of 4 KB
// their 128 pages take as many entries of the translation buffer, which then misses. The
// weights of a workspace of its own are therefore one huge page where the system has them.
void* AllocateOwnWeights(std::size_t size) {
  if (size <= HUGE_PAGE_SIZE) {
    if (void* memory = AllocateHugePages(HUGE_PAGE_SIZE)) return memory;
  }
  return std::malloc(size);
}

// Takes the line weights of the workspace when it has none yet: from the run memory it was
// given, where the weights of several workspaces share one block of huge pages, or else from
// memory of its own.
Status TakeLineWeights(Scratch& s) {
  if (s.lineWeights != nullptr) return Status();
  constexpr std::size_t WEIGHTS_SIZE = MAX_EXTENT_LINES * sizeof s.lineWeights[0];
  void* memory = s.runMemory != nullptr ? s.runMemory->Take(WEIGHTS_SIZE) : nullptr;
  if (memory == nullptr) {
    memory = AllocateOwnWeights(WEIGHTS_SIZE);
    s.ownWeights = memory != nullptr;
  }
  if (memory == nullptr) {
    char message[80];
    std::snprintf(message, sizeof message,
                  "Cannot allocate memory for the line weights (%lu bytes).\n",
                  static_cast<unsigned long>(WEIGHTS_SIZE));
    return LineError(message);
  }
  s.lineWeights = static_cast<std::uint32_t*>(memory);
  return Status();
}

}  // namespace

MisrWorkspace::MisrWorkspace(RunMemory* memory) : scratch_(new sScratch) {
  scratch_->runMemory = memory;
}

MisrWorkspace::~MisrWorkspace() {
  if (scratch_->ownWeights) std::free(scratch_->lineWeights);
}

Status FeedProprietaryRanges(const std::uint8_t* image, const sBlockRange* ranges,
                             std::uint32_t rangeCount, std::uint32_t e, sMISR* misr,
                             std::uint8_t eccAlgorithm, MisrWorkspace& workspace) {
  Scratch& s = workspace.scratch();
  *misr = sMISR{};
  const std::uint32_t selected = MarkProprietaryLines(s, ranges, rangeCount, e);
  if (selected == 0) return Status();  // no feeds: the words stay zero
  TOLVANE_TRY(TakeLineWeights(s));
  const std::uint32_t lines = e / LINE_STEP_WIDE;
  if (selected == lines) {
    WeighProprietaryLines<true>(s, e);
    std::memset(s.lineBuckets, 0, sizeof s.lineBuckets);
    const std::uint32_t weightSum =
        AddLinesWithShortRowLanes(s, image, s.lineWeights, lines / WEIGHT_LANES, s.shortRowLanes);
    StoreWideWords(SumBuckets(s, weightSum, eccAlgorithm), misr);
    return Status();
  }
  const std::uint32_t granularity = SelectionGranularity(ranges, rangeCount, e);
  if (granularity < WEIGHT_LANES) {
    WeighProprietaryLines<false>(s, e);
    StoreWideWords(SumWeightedLines(s, image, ranges, rangeCount, e, eccAlgorithm), misr);
    return Status();
  }
  WeighSelectedRuns(s, ranges, rangeCount, e, selected, granularity);
  std::memset(s.lineBuckets, 0, sizeof s.lineBuckets);
  std::uint32_t weightSum = 0;
  for (std::uint32_t r = rangeCount; r-- > 0;) {
    std::uint32_t first, end;
    RangeLinesBelow(ranges[r], e, &first, &end);
    weightSum ^= AddLinesWithShortRowLanes(s, image + first * LINE_STEP_WIDE, s.lineWeights + first,
                                           (end - first) / WEIGHT_LANES, s.shortRowLanes);
  }
  StoreWideWords(SumBuckets(s, weightSum, eccAlgorithm), misr);
  return Status();
}

std::uint32_t ProprietaryExtent(const sCheckSettings& settings) {
  return (settings.interleaved == 1 || settings.effectiveBase == 0x280000) ? WIDE_EXTENT
                                                                           : NARROW_EXTENT;
}

// The word of a line is fed into the register with the lines after it: it ends as the word
// times x^r, r the number of lines fed after it, which is its weight. The lines are summed by
// their weights, the last line first.
void FeedSequentialRanges(const std::uint8_t* image, const sBlockRange* ranges,
                          std::uint32_t rangeCount, sMISR* misr, std::uint8_t eccAlgorithm,
                          MisrWorkspace& workspace) {
  Scratch& s = workspace.scratch();
  std::memset(s.pairBuckets, 0, sizeof s.pairBuckets);
  std::uint32_t weight = 1;
  std::uint32_t weightSum = 0;
  for (std::uint32_t r = rangeCount; r-- > 0;) {
    weightSum ^= AddLinePairsBackwards(s, image + ranges[r].start,
                                       (ranges[r].end - ranges[r].start) / LINE_STEP_WIDE, &weight);
  }
  StoreWideWords(SumPairBuckets(s, weightSum, eccAlgorithm), misr);
}

void VisitOffset(const sCheck& check, std::uint32_t x, sMISR* misr, unsigned wordIndex) {
  const sBlockMap& blockMap = check.map;
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    if (blockMap.ranges[r].start <= x && x < blockMap.ranges[r].end) {
      FeedLine(check, x, misr, wordIndex, check.settings.eccAlgorithm);
      return;
    }
  }
}

Status ComputeMisrs(sCheck* check, sMISR* misr, MisrWorkspace& workspace) {
  if (misr == nullptr) return Status();
  *misr = sMISR{};
  TOLVANE_TRY(BuildBlockMap(check));
  const sCheckSettings& settings = check->settings;
  const std::uint8_t flashType = settings.flashType;
  const bool wide = flashType == FLASH_CF || flashType == FLASH_DF;
  if (settings.addressSequence == SEQ_SEQUENTIAL) {
    if (wide) {
      FeedSequentialRanges(check->image, check->map.ranges, check->map.rangeCount, misr,
                           settings.eccAlgorithm, workspace);
    } else if (flashType == FLASH_DFO) {
      FeedSequentialDfo(*check, misr);
    }
    return Status();
  }
  if (!wide) return Status();
  return FeedProprietaryRanges(check->image, check->map.ranges, check->map.rangeCount,
                               ProprietaryExtent(settings), misr, settings.eccAlgorithm, workspace);
}
