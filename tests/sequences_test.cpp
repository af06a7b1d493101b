// The address sequences: worked signatures, feed counts, the extent rule, and a slow reference
// walk that ComputeMisrs must match word for word.
#include "lib/misr/sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "lib/flash/block_map.h"
#include "lib/flash/flash_image.h"
#include "lib/flash/run_memory.h"
#include "lib/misr/misr.h"
#include "lib/misr/reference.h"
#include "support/test_check.h"

namespace {

constexpr std::uint32_t ALL = 0xFFFFFFFF;
constexpr std::uint32_t E_512K = 0x80000;
constexpr std::uint32_t E_2M = 0x200000;

enum class Content { ERASED, COUNTING, RANDOM };

struct RunCase {
  std::uint8_t flashType;
  std::uint8_t ecc;
  std::uint8_t sequence;
  std::uint16_t mcrValue;
  std::uint32_t effectiveBase;
  std::uint8_t interleaved;
  std::uint32_t low, mid, high;
  Content content;
  std::uint32_t seed;  // for Content::RANDOM
};

void SetUpRun(const RunCase& s) {
  testCheck = sCheck{};
  testCheck.settings.flashType = s.flashType;
  testCheck.settings.eccAlgorithm = s.ecc;
  testCheck.settings.addressSequence = s.sequence;
  testCheck.settings.mcrValue = s.mcrValue;
  testCheck.settings.arraySize = ArraySizeForSizeField((s.mcrValue >> 8) & 7);
  testCheck.settings.effectiveBase = s.effectiveBase;
  testCheck.settings.interleaved = s.interleaved;
  testCheck.settings.lowSelect = s.low;
  testCheck.settings.midSelect = s.mid;
  testCheck.settings.highSelect = s.high;
  CreateTestImage(testCheck.settings.arraySize);
  if (s.content == Content::COUNTING) {
    for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) {
      testImage[k] = static_cast<std::uint8_t>(k);
    }
  } else if (s.content == Content::RANDOM) {
    std::uint32_t state = s.seed | 1u;
    for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      testImage[k] = static_cast<std::uint8_t>(state >> 24);
    }
  }
}

// The worked results use the single range [0x0, 0x4000): the first low block of 0x260.
RunCase FirstLowBlock(std::uint8_t flashType, std::uint8_t ecc, std::uint8_t sequence,
                      Content content, std::uint8_t interleaved = 0, std::uint32_t base = 0) {
  return {flashType, ecc, sequence, 0x260, base, interleaved, 0x1, 0, 0, content, 0};
}

// value after n steps of the same data word from 0.
std::uint32_t RepeatedSteps(std::uint32_t data, unsigned n) {
  std::uint32_t misr = 0;
  for (unsigned k = 0; k < n; ++k) misr = MisrStep(misr, data);
  return misr;
}

std::vector<std::uint32_t> Words(const sMISR& misr) {
  return std::vector<std::uint32_t>(misr.word, misr.word + MISR_WORD_COUNT);
}

std::vector<std::uint32_t> Compute() {
  sMISR misr = {{0xDEAD, 0xBEEF, 0xF00D, 0xCAFE, 0xFACE}};  // must be zeroed first
  EXPECT_TRUE(ComputeMisrs(&testCheck, &misr, testWorkspace).ok());
  return Words(misr);
}

// Feeds of one selected line into each word of the proprietary order, by the kind of line; a
// table of counts, kept apart from any walk.
unsigned ExpectedFeedsPerLine(std::uint32_t x, std::uint32_t e) {
  const bool big = e == E_2M;
  if (x >= e) return 0;
  if (x == 0) return big ? 53 : 47;
  if (x == e - 16) return big ? 52 : 46;
  for (std::uint32_t p = 16; p < e; p *= 2) {
    if (x == p || x == e - 16 - p) return big ? 19 : 17;
  }
  return big ? 18 : 16;
}

// The proprietary visit list of one word, written out phase by phase, with a closed form for the
// stride passes in place of nested walks.
std::vector<std::uint32_t> ReferenceVisits(std::uint32_t e) {
  std::vector<std::uint32_t> visits;
  const std::uint32_t lines = e / 16;
  // 1. One pass per stride f from 16 to e / 2: the multiples of f ascending, then those 16
  //    above a multiple of f, and so on; pass visit k is (k / n) * 16 + (k % n) * f.
  for (std::uint32_t f = 16; f <= e / 2; f *= 2) {
    const std::uint32_t n = e / f;
    for (std::uint32_t k = 0; k < lines; ++k) visits.push_back((k / n) * 16 + (k % n) * f);
  }
  // 2. Line 0 once more.
  visits.push_back(0);
  // 3. Every line ascending.
  for (std::uint32_t k = 0; k < lines; ++k) visits.push_back(k * 16);
  // 4. and 5. Walking ones, for every power of two from 16 up to e / 2.
  for (std::uint32_t p = 16; p <= e / 2; p *= 2) {
    visits.insert(visits.end(), {0, e - 16 - p, 0});
  }
  for (std::uint32_t p = 16; p <= e / 2; p *= 2) {
    visits.insert(visits.end(), {e - 16, p, e - 16});
  }
  return visits;
}

const std::vector<std::uint32_t>& CachedVisits(std::uint32_t e) {
  static std::map<std::uint32_t, std::vector<std::uint32_t>> cache;
  auto it = cache.find(e);
  if (it == cache.end()) it = cache.emplace(e, ReferenceVisits(e)).first;
  return it->second;
}

// Slow reference of a whole run, from the range table that BuildBlockMap left: a line is
// selected when some range holds it; the sequential order feeds the selected lines of the
// array in ascending order, the proprietary order every visit of a selected line; each word
// takes the same list of feeds.
std::vector<std::uint32_t> ReferenceMisrs() {
  const bool dfo = testCheck.settings.flashType == FLASH_DFO;
  const std::uint32_t step = dfo ? 4 : 16;
  const unsigned wordCount = dfo ? 2 : 5;
  const bool wideExtent =
      testCheck.settings.interleaved == 1 || testCheck.settings.effectiveBase == 0x280000;
  const std::uint32_t e = wideExtent ? E_2M : E_512K;
  std::vector<std::uint8_t> selected(std::max(testCheck.settings.arraySize, e) / step, 0);
  for (std::uint32_t r = 0; r < testCheck.map.rangeCount; ++r) {
    for (std::uint32_t x = testCheck.map.ranges[r].start; x < testCheck.map.ranges[r].end;
         x += step) {
      selected[x / step] = 1;
    }
  }
  std::vector<std::uint32_t> feeds;
  if (testCheck.settings.addressSequence == SEQ_SEQUENTIAL) {
    for (std::uint32_t line = 0; line < testCheck.settings.arraySize / step; ++line) {
      if (selected[line]) feeds.push_back(line * step);
    }
  } else if (!dfo) {
    for (std::uint32_t x : CachedVisits(e)) {
      if (selected[x / step]) feeds.push_back(x);
    }
  }
  sMISR misr{};
  for (unsigned i = 0; i < wordCount; ++i) {
    for (std::uint32_t x : feeds) FeedLine(testCheck, x, &misr, i, testCheck.settings.eccAlgorithm);
  }
  return Words(misr);
}

class SequencesTest : public ::testing::Test {
 protected:
  void TearDown() override { testImages.Release(); }
};

TEST_F(SequencesTest, WorkedResults) {
  constexpr std::uint8_t CF = FLASH_CF, DF = FLASH_DF, DFO = FLASH_DFO;
  constexpr std::uint8_t SEQ = SEQ_SEQUENTIAL, PROP = SEQ_PROPRIETARY;
  constexpr Content ERASED = Content::ERASED, COUNTING = Content::COUNTING;
  struct Row {
    const char* name;
    RunCase setup;
    std::vector<std::uint32_t> words;
  };
  const std::vector<std::uint32_t> erasedSeq = {0xB9FF88A9, 0xB9FF88A9, 0xB9FF88A9, 0xB9FF88A9,
                                                0xE61292CD};
  const std::vector<std::uint32_t> erasedProp = {0xBA0B28B1, 0xBA0B28B1, 0xBA0B28B1, 0xBA0B28B1,
                                                 0xD840E96B};
  const std::vector<std::uint32_t> countingSeq = {0xB395B7E1, 0x2B02E2D0, 0x82FB1D84, 0x1A6C48B5};
  const std::vector<std::uint32_t> countingPropHm = {0xC77FF20B, 0xCF4C746A, 0xD718FEC9, 0xDF2B78A8,
                                                     0xD840E96B};
  const std::vector<std::uint32_t> countingProp2M = {0x55F027E1, 0x7757DBDB, 0x10BFDF95, 0x321823AF,
                                                     0xCE78F114};
  const std::vector<std::uint32_t> dfoErased = {0xB02E9702, 0x70D27DD2, 0, 0, 0};
  const std::vector<std::uint32_t> dfoCounting = {0xB09EC7A0, 0xE13AB147, 0, 0, 0};
  auto with4 = [](std::vector<std::uint32_t> w, std::uint32_t word4) {
    w.push_back(word4);
    return w;
  };
  const Row rows[] = {
      {"CF sequential erased HM", FirstLowBlock(CF, ECC_HM, SEQ, ERASED), erasedSeq},
      {"CF sequential erased HS", FirstLowBlock(CF, ECC_HS, SEQ, ERASED), erasedSeq},
      {"CF sequential erased 327", FirstLowBlock(CF, ECC_327, SEQ, ERASED), erasedSeq},
      {"DF sequential erased HM", FirstLowBlock(DF, ECC_HM, SEQ, ERASED), erasedSeq},
      {"CF proprietary 512K erased HM", FirstLowBlock(CF, ECC_HM, PROP, ERASED), erasedProp},
      {"CF proprietary 512K erased HS", FirstLowBlock(CF, ECC_HS, PROP, ERASED), erasedProp},
      {"CF sequential counting HM", FirstLowBlock(CF, ECC_HM, SEQ, COUNTING),
       with4(countingSeq, 0xE61292CD)},
      {"CF sequential counting HS", FirstLowBlock(CF, ECC_HS, SEQ, COUNTING),
       with4(countingSeq, 0x8B272BF2)},
      {"CF sequential counting 327", FirstLowBlock(CF, ECC_327, SEQ, COUNTING),
       with4(countingSeq, 0x8B272BF2)},
      {"CF proprietary 512K counting HM", FirstLowBlock(CF, ECC_HM, PROP, COUNTING),
       countingPropHm},
      {"CF proprietary 512K counting HM, base 0x40000",
       FirstLowBlock(CF, ECC_HM, PROP, COUNTING, 0, 0x40000), countingPropHm},
      {"DF proprietary 2M counting HS, interleaved", FirstLowBlock(DF, ECC_HS, PROP, COUNTING, 1),
       countingProp2M},
      {"DF proprietary 2M counting 327, interleaved at base 0x80000",
       FirstLowBlock(DF, ECC_327, PROP, COUNTING, 1, 0x80000), countingProp2M},
      {"DF proprietary 2M counting HS, base 0x280000",
       FirstLowBlock(DF, ECC_HS, PROP, COUNTING, 0, 0x280000), countingProp2M},
      {"DFO sequential erased HM", FirstLowBlock(DFO, ECC_HM, SEQ, ERASED), dfoErased},
      {"DFO sequential erased HS", FirstLowBlock(DFO, ECC_HS, SEQ, ERASED), dfoErased},
      {"DFO sequential erased 327", FirstLowBlock(DFO, ECC_327, SEQ, ERASED), dfoErased},
      {"DFO sequential counting HM", FirstLowBlock(DFO, ECC_HM, SEQ, COUNTING), dfoCounting},
      {"DFO sequential counting HS", FirstLowBlock(DFO, ECC_HS, SEQ, COUNTING), dfoCounting},
      {"DFO sequential counting 327", FirstLowBlock(DFO, ECC_327, SEQ, COUNTING), dfoCounting},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUpRun(row.setup);
    EXPECT_EQ(Compute(), row.words);
    EXPECT_EQ(Words(ReferenceMisrs(testCheck)), row.words) << "the library's reference";
    ASSERT_EQ(testCheck.map.rangeCount, 1u);
    EXPECT_EQ(testCheck.map.ranges[0].start, 0u);
    EXPECT_EQ(testCheck.map.ranges[0].end, 0x4000u);
  }
}

TEST_F(SequencesTest, NoSelectedBlockLeavesEveryWordZero) {
  const std::vector<std::uint32_t> zero(MISR_WORD_COUNT, 0);
  for (std::uint8_t flashType : {FLASH_CF, FLASH_DF, FLASH_DFO}) {
    for (std::uint8_t sequence : {SEQ_PROPRIETARY, SEQ_SEQUENTIAL}) {
      SetUpRun({flashType, ECC_HS, sequence, 0x370, 0x40000, 0, 0, 0, 0, Content::COUNTING, 0});
      EXPECT_EQ(Compute(), zero) << "flash type " << int{flashType} << " sequence "
                                 << int{sequence};
      EXPECT_EQ(testCheck.map.rangeCount, 0u);
    }
  }
  // Optimized D Flash has no proprietary order: nothing is fed even with blocks selected.
  SetUpRun({FLASH_DFO, ECC_327, SEQ_PROPRIETARY, 0x260, 0, 0, ALL, ALL, ALL, Content::COUNTING, 0});
  EXPECT_EQ(Compute(), zero);
  EXPECT_EQ(testCheck.map.rangeCount, 7u);
}

// A workspace given run memory takes its line weights there, at the first proprietary order and
// once: the check crew's threads share the blocks of the crew's memory.
TEST_F(SequencesTest, WorkspaceTakesItsWeightsFromTheRunMemoryItIsGiven) {
  RunMemory memory;
  auto* before = static_cast<unsigned char*>(memory.Take(64));
  ASSERT_NE(before, nullptr);
  {
    MisrWorkspace workspace(&memory);
    SetUpRun(FirstLowBlock(FLASH_CF, ECC_HS, SEQ_SEQUENTIAL, Content::COUNTING));
    sMISR misr{};
    ASSERT_TRUE(ComputeMisrs(&testCheck, &misr, workspace).ok());
    EXPECT_EQ(memory.Take(64), before + 64) << "the sequential order needs no weights";
    SetUpRun(FirstLowBlock(FLASH_CF, ECC_HS, SEQ_PROPRIETARY, Content::COUNTING));
    for (int run = 0; run < 2; ++run) {
      ASSERT_TRUE(ComputeMisrs(&testCheck, &misr, workspace).ok());
      EXPECT_EQ(Words(misr), ReferenceMisrs());
    }
  }
  EXPECT_EQ(memory.Take(64), before + 2 * 64 + 0x80000) << "512 KB of weights, taken once";
}

TEST_F(SequencesTest, NoRecordDoesNothing) {
  SetUpRun({FLASH_CF, ECC_HM, SEQ_SEQUENTIAL, 0x260, 0, 0, ALL, ALL, ALL, Content::ERASED, 0});
  testCheck.map.rangeCount = 0;
  EXPECT_TRUE(ComputeMisrs(&testCheck, nullptr, testWorkspace).ok());
  EXPECT_EQ(testCheck.map.rangeCount, 0u);       // no map was built
  EXPECT_EQ(testCheck.settings.lowSelect, ALL);  // and no mask clipped
}

TEST_F(SequencesTest, FeedCountsOfTheFirstLowBlock) {
  // Every line of an erased array gives the same data and ECC words, so the words show the
  // number of feeds alone.
  struct Row {
    std::uint8_t sequence, interleaved;
    std::uint32_t base, e;
  };
  const Row rows[] = {
      {SEQ_PROPRIETARY, 0, 0, E_512K},
      {SEQ_PROPRIETARY, 1, 0, E_2M},
      {SEQ_PROPRIETARY, 0, 0x280000, E_2M},
      {SEQ_SEQUENTIAL, 1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "sequence " << int{row.sequence} << " E 0x" << std::hex << row.e);
    SetUpRun(
        FirstLowBlock(FLASH_CF, ECC_HS, row.sequence, Content::ERASED, row.interleaved, row.base));
    unsigned feeds = 0;
    for (std::uint32_t x = 0; x < 0x4000; x += 16) {
      feeds += row.sequence == SEQ_SEQUENTIAL ? 1 : ExpectedFeedsPerLine(x, row.e);
    }
    const std::vector<std::uint32_t> words = Compute();
    EXPECT_EQ(words[0], RepeatedSteps(0xFFFFFFFF, feeds)) << feeds << " feeds";
    EXPECT_EQ(words[4], RepeatedSteps(0x03FF03FF, feeds)) << feeds << " feeds";
    EXPECT_NE(words[0], RepeatedSteps(0xFFFFFFFF, feeds - 1));
    EXPECT_NE(words[0], RepeatedSteps(0xFFFFFFFF, feeds + 1));
  }
}

TEST_F(SequencesTest, TwoLineRangeFeedCounts) {
  // The walk driven through VisitOffset over a hand-made table [0x0, 0x20).
  for (std::uint32_t e : {E_512K, E_2M}) {
    SetUpRun(FirstLowBlock(FLASH_CF, ECC_HM, SEQ_PROPRIETARY, Content::ERASED));
    testCheck.map = sBlockMap{};
    testCheck.map.ranges[0] = {0x0, 0x20};
    testCheck.map.rangeCount = 1;
    sMISR misr{};
    for (std::uint32_t x : CachedVisits(e)) VisitOffset(testCheck, x, &misr, 0);
    const unsigned feeds = e == E_512K ? 47 + 17 : 53 + 19;
    EXPECT_EQ(misr.word[0], RepeatedSteps(0xFFFFFFFF, feeds)) << std::hex << "E 0x" << e;
    EXPECT_NE(misr.word[0], RepeatedSteps(0xFFFFFFFF, feeds - 1));
    EXPECT_NE(misr.word[0], RepeatedSteps(0xFFFFFFFF, feeds + 1));
  }
}

TEST_F(SequencesTest, TheLibrarysOrderIsTheWalkWrittenOutPhaseByPhase) {
  for (std::uint32_t e : {E_512K, E_2M}) {
    EXPECT_EQ(ProprietaryOrderVisits(e), CachedVisits(e)) << std::hex << "E 0x" << e;
  }
}

TEST_F(SequencesTest, ReferenceWalkHasTheKnownVisitAndFeedCounts) {
  struct Row {
    std::uint32_t e;
    std::size_t visits;
  };
  for (const Row& row : {Row{E_512K, 524379}, Row{E_2M, 2359399}}) {
    const std::vector<std::uint32_t>& visits = CachedVisits(row.e);
    EXPECT_EQ(visits.size(), row.visits);
    std::vector<unsigned> perLine(row.e / 16, 0);
    for (std::uint32_t x : visits) {
      ASSERT_EQ(x % 16, 0u);
      ASSERT_LT(x, row.e);
      ++perLine[x / 16];
    }
    for (std::uint32_t line = 0; line < row.e / 16; ++line) {
      ASSERT_EQ(perLine[line], ExpectedFeedsPerLine(line * 16, row.e))
          << std::hex << "E 0x" << row.e << " line 0x" << line * 16;
    }
  }
}

TEST_F(SequencesTest, FirstHighBlockOfOneMegabyteLiesBeyondTheSmallExtent) {
  const RunCase proprietary = {FLASH_CF, ECC_HM, SEQ_PROPRIETARY, 0x370, 0x40000, 0, 0,
                               0,        0x1,    Content::ERASED, 0};
  SetUpRun(proprietary);
  EXPECT_EQ(Compute(), std::vector<std::uint32_t>(MISR_WORD_COUNT, 0));
  ASSERT_EQ(testCheck.map.rangeCount, 1u);
  EXPECT_EQ(testCheck.map.ranges[0].start, 0x80000u);
  EXPECT_EQ(testCheck.map.ranges[0].end, 0xA0000u);

  RunCase sequential = proprietary;
  sequential.sequence = SEQ_SEQUENTIAL;
  SetUpRun(sequential);
  const std::uint32_t data = RepeatedSteps(0xFFFFFFFF, 8192);
  EXPECT_EQ(Compute(),
            (std::vector<std::uint32_t>{data, data, data, data, RepeatedSteps(0x03FF03FF, 8192)}));
}

TEST(ProprietaryExtentTest, InterleaveOrTheHighBaseGiveTwoMegabytes) {
  struct Row {
    std::uint8_t interleaved;
    std::uint32_t effectiveBase, e;
  };
  const Row rows[] = {
      {1, 0x0, E_2M},        {1, 0x40000, E_2M},    {1, 0x280000, E_2M},   {0, 0x280000, E_2M},
      {0, 0x0, E_512K},      {0, 0x40000, E_512K},  {0, 0x80000, E_512K},  {0, 0x100000, E_512K},
      {0, 0x180000, E_512K}, {0, 0x27FFF0, E_512K}, {0, 0x200000, E_512K},
  };
  for (const Row& row : rows) {
    testCheck = sCheck{};
    testCheck.settings.interleaved = row.interleaved;
    testCheck.settings.effectiveBase = row.effectiveBase;
    EXPECT_EQ(ProprietaryExtent(testCheck.settings), row.e)
        << "interleaved " << int{row.interleaved} << std::hex << " base 0x" << row.effectiveBase;
  }
}

TEST_F(SequencesTest, VisitOffsetFeedsOnlyInsideARangeAndAtMostOnce) {
  SetUpRun(FirstLowBlock(FLASH_CF, ECC_HS, SEQ_PROPRIETARY, Content::COUNTING));
  testCheck.map = sBlockMap{};
  testCheck.map.ranges[0] = {0x20, 0x40};
  testCheck.map.ranges[1] = {0x20, 0x60};  // overlapping on purpose: the first match feeds
  testCheck.map.rangeCount = 2;
  struct Row {
    std::uint32_t x;
    bool fed;
  };
  const Row rows[] = {{0x10, false}, {0x20, true},  {0x30, true},
                      {0x40, true},  {0x60, false}, {0x1000, false}};
  for (const Row& row : rows) {
    for (unsigned i = 0; i < MISR_WORD_COUNT; ++i) {
      sMISR visited = {{1, 2, 3, 4, 5}};
      sMISR expected = visited;
      if (row.fed) FeedLine(testCheck, row.x, &expected, i, ECC_HS);
      VisitOffset(testCheck, row.x, &visited, i);
      EXPECT_EQ(Words(visited), Words(expected)) << std::hex << "x 0x" << row.x << " word " << i;
    }
  }
}

TEST_F(SequencesTest, MatchesTheReferenceWalk) {
  constexpr std::uint8_t CF = FLASH_CF, DF = FLASH_DF, DFO = FLASH_DFO;
  constexpr std::uint8_t SEQ = SEQ_SEQUENTIAL, PROP = SEQ_PROPRIETARY;
  constexpr Content RND = Content::RANDOM;
  const RunCase rows[] = {
      // 1 MB array, small extent: scattered low blocks, the mid block that ends at E, a high
      // block beyond E.
      {CF, ECC_HM, PROP, 0x370, 0x40000, 0, 0x41, 0x2, 0x1, RND, 11},
      // 2 MB array, wide extent by interleave: the last high block ends at E.
      {DF, ECC_HS, PROP, 0x560, 0, 1, 0x5, 0, 0x1000, RND, 12},
      // 2 MB array, 22 blocks, wide extent by the high base.
      {CF, ECC_327, PROP, 0x571, 0x280000, 0, 0x2A, 0, 0x10, RND, 13},
      // 2 MB array, wide extent by interleave: every line that a single visit feeds (0, E - 16,
      // the powers of two and E - 16 less them), but not high block 1.
      {CF, ECC_HS, PROP, 0x570, 0, 1, ALL, ALL, 0xFFD, RND, 23},
      // 64 KB array, far smaller than the extent.
      {CF, ECC_HM, PROP, 0x660, 0, 1, 0xA, 0, 0, RND, 14},
      // Every line below the extent selected: the whole 2 MB array with interleave, a whole
      // 512 KB array, and the lower half of a 1 MB array.
      {CF, ECC_HS, PROP, 0x570, 0, 1, ALL, ALL, ALL, RND, 20},
      {DF, ECC_HM, PROP, 0x260, 0, 0, ALL, ALL, ALL, RND, 21},
      {CF, ECC_327, PROP, 0x370, 0, 0, ALL, ALL, ALL, RND, 22},
      // Sequential orders, all flash types.
      {CF, ECC_327, SEQ, 0x560, 0, 0, ALL, ALL, ALL, RND, 16},
      {DF, ECC_HM, SEQ, 0x220, 0x40000, 0, 0x2D, 0x2, 0, RND, 17},
      {DFO, ECC_HM, SEQ, 0x260, 0x80000, 0, 0x9, 0, 0x5, RND, 18},
      {DFO, ECC_HS, SEQ, 0x571, 0x280000, 1, 0x81, 0, 0x2001, RND, 19},
  };
  for (const RunCase& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << "mcr 0x" << row.mcrValue << " flash type " << int{row.flashType}
                 << " sequence " << int{row.sequence} << " seed " << row.seed);
    SetUpRun(row);
    const std::vector<std::uint32_t> computed = Compute();
    ASSERT_GT(testCheck.map.rangeCount, 0u);
    EXPECT_EQ(computed, ReferenceMisrs());
  }
}

}  // namespace

namespace {

std::uint32_t NextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

// Random block selections of every layout, both extents and every ECC setting: the words of the
// proprietary order of part of the blocks against the reference walk.
TEST_F(SequencesTest, RandomBlockSelectionsMatchTheReferenceWalk) {
  // 2 MB with the low layouts 7, 6, 2 and 1 (the last without mid space), 1 MB, 512 KB.
  const std::uint16_t layouts[] = {0x570, 0x560, 0x520, 0x511, 0x370, 0x260};
  std::uint32_t state = 0x9E3779B9u;
  for (unsigned n = 0; n < 18; ++n) {
    RunCase run{};
    run.flashType = n % 2 == 0 ? FLASH_CF : FLASH_DF;
    run.ecc = static_cast<std::uint8_t>(n % 3);
    run.sequence = SEQ_PROPRIETARY;
    run.mcrValue = layouts[NextRandom(state) % 6];
    // extent 2 MB by interleave, 2 MB by the high base, 512 KB
    const unsigned extent = n / 2 % 3;
    run.interleaved = extent == 0 ? 1 : 0;
    run.effectiveBase = extent == 1 ? 0x280000 : (NextRandom(state) % 2) * 0x40000;
    run.low = NextRandom(state);
    run.mid = NextRandom(state);
    run.high = NextRandom(state);
    run.content = Content::RANDOM;
    run.seed = NextRandom(state);
    SCOPED_TRACE(testing::Message()
                 << std::hex << "mcr 0x" << run.mcrValue << " base 0x" << run.effectiveBase
                 << " interleaved " << int{run.interleaved} << " masks 0x" << run.low << " 0x"
                 << run.mid << " 0x" << run.high << " ecc " << int{run.ecc});
    SetUpRun(run);
    const std::vector<std::uint32_t> computed = Compute();
    EXPECT_EQ(computed, ReferenceMisrs());
  }
}

// The words of FeedProprietaryRanges over the range table of testCheck against the reference
// walk over it.
void ExpectReferenceWords(std::uint32_t e) {
  sMISR misr = {{1, 2, 3, 4, 5}};  // must be zeroed first
  EXPECT_TRUE(FeedProprietaryRanges(testImage, testCheck.map.ranges, testCheck.map.rangeCount, e,
                                    &misr, testCheck.settings.eccAlgorithm, testWorkspace)
                  .ok());
  EXPECT_EQ(Words(misr), ReferenceMisrs());
}

// Range tables that no block map gives: random sorted ranges on boundaries of 1, 16, 32 and 1024
// lines, some of them reaching past the extent, against the reference walk over the same ranges.
TEST_F(SequencesTest, RandomRangeTablesMatchTheReferenceWalk) {
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_CF;
  testCheck.settings.addressSequence = SEQ_PROPRIETARY;
  testCheck.settings.arraySize = 0x200000;
  CreateTestImage(testCheck.settings.arraySize);
  std::uint32_t state = 0x7F4A7C15u;
  for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) {
    testImage[k] = static_cast<std::uint8_t>(NextRandom(state) >> 24);
  }
  const std::uint32_t grains[] = {16, 16 * 16, 32 * 16, 1024 * 16};
  for (unsigned n = 0; n < 16; ++n) {
    const std::uint32_t grain = grains[n % 4];
    testCheck.settings.interleaved = n / 4 % 2 == 0 ? 1 : 0;
    const std::uint32_t e = testCheck.settings.interleaved == 1 ? E_2M : E_512K;
    testCheck.settings.eccAlgorithm = static_cast<std::uint8_t>(n % 3);
    // Up to 12 ranges between random grain boundaries inside the array and below 1.25 e;
    // neighbours may touch.
    const std::uint32_t top = std::min(e + e / 4, testCheck.settings.arraySize);
    std::vector<std::uint32_t> bounds;
    const std::uint32_t count = 2 * (1 + NextRandom(state) % 12);
    for (std::uint32_t i = 0; i < count; ++i) {
      bounds.push_back(NextRandom(state) % (top / grain + 1) * grain);
    }
    std::sort(bounds.begin(), bounds.end());
    testCheck.map.rangeCount = 0;
    for (std::uint32_t i = 0; i < count; i += 2) {
      if (bounds[i] == bounds[i + 1]) continue;
      testCheck.map.ranges[testCheck.map.rangeCount++] = sBlockRange{bounds[i], bounds[i + 1]};
    }
    SCOPED_TRACE(testing::Message()
                 << "grain " << grain << " extent " << e << " ranges " << testCheck.map.rangeCount
                 << " ecc " << int{testCheck.settings.eccAlgorithm});
    ExpectReferenceWords(e);
  }
  // Runs of 16 lines that hold lines of single visits (0x400, 0x1000, 0x2000, e - 16 - 0x100,
  // e - 16) in one half of a 32-line word of the selection bits, whose other half is not
  // selected.
  testCheck.settings.interleaved = 0;
  testCheck.settings.eccAlgorithm = ECC_HS;
  testCheck.map.rangeCount = 3;
  testCheck.map.ranges[0] = sBlockRange{0x400, 0x500};
  testCheck.map.ranges[1] = sBlockRange{0x1000, 0x1100};
  testCheck.map.ranges[2] = sBlockRange{E_512K - 0x200, E_512K - 0x100};
  ExpectReferenceWords(E_512K);
  testCheck.map.ranges[2] = sBlockRange{E_512K - 0x100, E_512K};
  ExpectReferenceWords(E_512K);
  testCheck.map.ranges[1] = sBlockRange{0x2000, 0x2100};
  ExpectReferenceWords(E_512K);
  // A single line, and a table whose one range lies beyond the extent: no feed, words zero.
  testCheck.map.rangeCount = 1;
  testCheck.map.ranges[0] = sBlockRange{0x1230, 0x1240};
  ExpectReferenceWords(E_512K);
  testCheck.map.ranges[0] = sBlockRange{E_512K, E_512K + 0x100};
  ExpectReferenceWords(E_512K);
}
