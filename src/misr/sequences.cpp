#include "misr/sequences.h"

#include <cstring>

#include "cli/run_settings.h"
#include "flash/block_map.h"
#include "flash/flash_image.h"

namespace {

constexpr std::uint32_t LINE_STEP_WIDE = 16;  // C Flash and D Flash
constexpr std::uint32_t LINE_STEP_DFO = 4;    // Optimized D Flash
constexpr std::uint32_t WIDE_EXTENT = 0x200000;
constexpr std::uint32_t NARROW_EXTENT = 0x80000;
constexpr std::uint32_t MAX_EXTENT_LINES = WIDE_EXTENT / LINE_STEP_WIDE;

// What the proprietary walk keeps of each line below the extent between its many visits of
// the line: whether a selected block holds it (one bit a line) and its ECC word, computed
// once. Sized for the largest extent, so that the walk allocates nothing; only the part below
// the run's extent is written.
std::uint32_t lineSelectedBits[MAX_EXTENT_LINES / 32];
std::uint32_t lineEccWords[MAX_EXTENT_LINES];

// The five words of a C Flash or D Flash run, fed together in one walk: the words are
// independent registers, and each one takes exactly the feeds, in exactly the order, that it
// would take if it were walked alone.
struct sWideWords {
  std::uint32_t word0, word1, word2, word3, word4;
};

inline void FeedWideLine(sWideWords& words, const std::uint8_t* line, std::uint32_t eccWord) {
  words.word0 = MisrStep(words.word0, ReadBigEndianWord(line));
  words.word1 = MisrStep(words.word1, ReadBigEndianWord(line + 4));
  words.word2 = MisrStep(words.word2, ReadBigEndianWord(line + 8));
  words.word3 = MisrStep(words.word3, ReadBigEndianWord(line + 12));
  words.word4 = MisrStep(words.word4, eccWord);
}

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

// Every line of every selected block once, block by block.
void FeedSequentialWide(sMISR* misr, std::uint8_t eccAlgorithm) {
  const std::uint8_t* image = FlashImage;
  sWideWords words = {};
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    const sBlockRange& range = blockMap.ranges[r];
    for (std::uint32_t x = range.start; x < range.end; x += LINE_STEP_WIDE) {
      FeedWideLine(words, image + x, LineEccWord(image + x, eccAlgorithm));
    }
  }
  StoreWideWords(words, misr);
}

void FeedSequentialDfo(sMISR* misr) {
  const std::uint8_t* image = FlashImage;
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    const sBlockRange& range = blockMap.ranges[r];
    for (std::uint32_t x = range.start; x < range.end; x += LINE_STEP_DFO) {
      const std::uint32_t data = ReadBigEndianWord(image + x);
      word0 = MisrStep(word0, data);
      word1 = MisrStep(word1, WordEccWord(data));
    }
  }
  misr->word[0] = word0;
  misr->word[1] = word1;
}

// Marks the lines below e that a selected block holds and computes their ECC words; reads
// the image at those lines only. Returns the number of selected lines below e.
std::uint32_t PrepareProprietaryLines(std::uint32_t e, std::uint8_t eccAlgorithm) {
  const std::uint8_t* image = FlashImage;
  std::memset(lineSelectedBits, 0, e / LINE_STEP_WIDE / 8);
  std::uint32_t selected = 0;
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    const sBlockRange& range = blockMap.ranges[r];
    const std::uint32_t end = range.end < e ? range.end : e;
    for (std::uint32_t x = range.start; x < end; x += LINE_STEP_WIDE) {
      const std::uint32_t line = x / LINE_STEP_WIDE;
      lineSelectedBits[line / 32] |= 1u << (line % 32);
      lineEccWords[line] = LineEccWord(image + x, eccAlgorithm);
      ++selected;
    }
  }
  return selected;
}

// The five words of the proprietary walk, with the reduction by the polynomial put off:
// each is a 64-bit value whose bit 32 + k stands for x^(32 + k), so that a step is a shift
// and an XOR. After at most 32 steps the high half is folded back into the low half by the
// tables below, which gives exactly the word that MisrStep would have made.
constexpr unsigned UNREDUCED_STEPS = 32;

struct sUnreducedWords {
  std::uint64_t word[5];
  unsigned steps;  // since the last fold
};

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

inline std::uint64_t Fold(std::uint64_t word) {
  const std::uint32_t high = static_cast<std::uint32_t>(word >> 32);
  return static_cast<std::uint32_t>(word) ^ FOLD.value[0][high & 0xFF] ^
         FOLD.value[1][(high >> 8) & 0xFF] ^ FOLD.value[2][(high >> 16) & 0xFF] ^
         FOLD.value[3][high >> 24];
}

inline void FoldAll(sUnreducedWords& words) {
  for (std::uint64_t& word : words.word) word = Fold(word);
  words.steps = 0;
}

// Moves every (folded) word on by steps steps without data, 32 steps a fold.
void StepWithoutData(sUnreducedWords& words, std::uint32_t steps) {
  for (; steps >= UNREDUCED_STEPS; steps -= UNREDUCED_STEPS) {
    for (std::uint64_t& word : words.word) word = Fold(word << UNREDUCED_STEPS);
  }
  for (std::uint64_t& word : words.word) word = Fold(word << steps);
}

// One visit of the proprietary order: the line at x is fed when a selected block holds it.
template <bool EVERY_LINE_SELECTED>
inline void VisitLine(sUnreducedWords& words, const std::uint8_t* image, std::uint32_t x) {
  const std::uint32_t line = x / LINE_STEP_WIDE;
  if (!EVERY_LINE_SELECTED && ((lineSelectedBits[line / 32] >> (line % 32)) & 1u) == 0) return;
  const std::uint8_t* bytes = image + x;
  words.word[0] = words.word[0] << 1 ^ ReadBigEndianWord(bytes);
  words.word[1] = words.word[1] << 1 ^ ReadBigEndianWord(bytes + 4);
  words.word[2] = words.word[2] << 1 ^ ReadBigEndianWord(bytes + 8);
  words.word[3] = words.word[3] << 1 ^ ReadBigEndianWord(bytes + 12);
  words.word[4] = words.word[4] << 1 ^ lineEccWords[line];
  if (++words.steps == UNREDUCED_STEPS) FoldAll(words);
}

// The five walks of the proprietary order over the extent e, every visit fed into all five
// words at once. selected is the number of selected lines below e.
template <bool EVERY_LINE_SELECTED>
sWideWords WalkProprietary(std::uint32_t e, std::uint32_t selected) {
  constexpr std::uint32_t step = LINE_STEP_WIDE;
  const std::uint8_t* image = FlashImage;
  sUnreducedWords words = {};
  // 1. Stride walks. The first, f = 16, is a plain ascending walk that starts from zero
  //    words; what it leaves is kept for phase 3.
  for (std::uint32_t x = 0; x < e; x += step) VisitLine<EVERY_LINE_SELECTED>(words, image, x);
  FoldAll(words);
  const sUnreducedWords ascending = words;
  for (std::uint32_t f = 2 * step; f < e; f *= 2) {
    for (std::uint32_t h = 0; h < f; h += step) {
      for (std::uint32_t x = h; x < e; x += f) VisitLine<EVERY_LINE_SELECTED>(words, image, x);
    }
  }
  // 2. Offset 0.
  VisitLine<EVERY_LINE_SELECTED>(words, image, 0);
  // 3. Ascending walk: the same feeds as the first stride walk. Each word is linear in its
  //    feeds, so walking them again leaves the word moved on by one step per feed, plus what
  //    the first walk left from zero.
  FoldAll(words);
  StepWithoutData(words, selected);
  for (unsigned i = 0; i < 5; ++i) words.word[i] ^= ascending.word[i];
  // 4. and 5. The walking ones, listed before they are visited.
  std::uint32_t walkingOnes[6 * 32];
  unsigned count = 0;
  const unsigned low = SignificantBits(step - 1);
  const unsigned high = SignificantBits(e - 1);
  for (unsigned j = low; j < high; ++j) {  // 4. below the top line
    walkingOnes[count++] = 0;
    walkingOnes[count++] = e - step - (1u << j);
    walkingOnes[count++] = 0;
  }
  for (unsigned j = low; j < high; ++j) {  // 5. from the bottom
    walkingOnes[count++] = e - step;
    walkingOnes[count++] = 1u << j;
    walkingOnes[count++] = e - step;
  }
  for (unsigned k = 0; k < count; ++k) {
    VisitLine<EVERY_LINE_SELECTED>(words, image, walkingOnes[k]);
  }
  FoldAll(words);
  return sWideWords{
      static_cast<std::uint32_t>(words.word[0]), static_cast<std::uint32_t>(words.word[1]),
      static_cast<std::uint32_t>(words.word[2]), static_cast<std::uint32_t>(words.word[3]),
      static_cast<std::uint32_t>(words.word[4])};
}

void FeedProprietary(sMISR* misr, std::uint8_t eccAlgorithm) {
  const std::uint32_t e = ProprietaryExtent();
  const std::uint32_t selected = PrepareProprietaryLines(e, eccAlgorithm);
  StoreWideWords(selected == e / LINE_STEP_WIDE ? WalkProprietary<true>(e, selected)
                                                : WalkProprietary<false>(e, selected),
                 misr);
}

}  // namespace

std::uint32_t ProprietaryExtent() {
  return (runSettings.interleaved == 1 || runSettings.effectiveBase == 0x280000) ? WIDE_EXTENT
                                                                                 : NARROW_EXTENT;
}

void VisitOffset(std::uint32_t x, sMISR* misr, unsigned wordIndex) {
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    if (blockMap.ranges[r].start <= x && x < blockMap.ranges[r].end) {
      FeedLine(x, misr, wordIndex, runSettings.eccAlgorithm);
      return;
    }
  }
}

void ComputeMisrs(sMISR* misr) {
  if (misr == nullptr) return;
  *misr = sMISR{};
  BuildBlockMap(runSettings.mcrValue);
  const std::uint8_t flashType = runSettings.flashType;
  const bool wide = flashType == FLASH_CF || flashType == FLASH_DF;
  if (runSettings.addressSequence == SEQ_SEQUENTIAL) {
    if (wide) {
      FeedSequentialWide(misr, runSettings.eccAlgorithm);
    } else if (flashType == FLASH_DFO) {
      FeedSequentialDfo(misr);
    }
  } else if (wide) {
    FeedProprietary(misr, runSettings.eccAlgorithm);
  }
}
