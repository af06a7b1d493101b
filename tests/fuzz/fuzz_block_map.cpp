// BuildBlockMap over every MCR value, effective base and mask drawn from the input, checked
// against an independent layout of the blocks; then ComputeMisrs with every image byte outside
// the selected ranges poisoned, so that AddressSanitizer catches a read of any line outside them.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../support/test_check.h"
#include "lib/flash/block_map.h"
#include "lib/flash/flash_image.h"
#include "lib/misr/misr.h"
#include "lib/misr/sequences.h"

namespace {

// Input layout (missing bytes read as 0):
//   0-1    MCR value, high byte first
//   2      bits 0-1 flash type (3 is C Flash too), bit 2 interleave, bit 3 sequential,
//          bits 4-5 ECC algorithm (3 is Hsiao too), bit 6 fill the image with a pattern
//   3      effective base choice
//   4-7    a 32-bit value for the base choices
//   8-19   low, mid and high masks, 32 bits each, high byte first
constexpr std::size_t INPUT_SIZE = 20;

// A run of the proprietary order costs millions of visits; only every this many inputs that ask
// for it take that path.
constexpr unsigned PROPRIETARY_EVERY = 256;
// Sequential runs over more than this many selected bytes are thinned out the same way.
constexpr std::uint32_t CHEAP_SEQUENTIAL_BYTES = 0x4000;
constexpr unsigned EXPENSIVE_SEQUENTIAL_EVERY = 256;

constexpr std::uint32_t SIZES[7] = {0x20000,  0x40000,  0x80000, 0x100000,
                                    0x180000, 0x200000, 0x10000};

struct sBlock {
  std::uint32_t start;
  std::uint32_t end;
};

struct sLayout {
  std::vector<sBlock> low, mid, high;
};

std::uint32_t Word(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint32_t ChooseBase(std::uint8_t choice, std::uint32_t value) {
  static constexpr std::uint32_t FIXED[] = {0, 0x40000, 0x80000, 0x100000, 0x180000, 0x280000};
  const unsigned pick = choice % 8;
  if (pick < 6) return FIXED[pick];
  return pick == 6 ? value : 0xFFFFFFFFu - (value & 0xFFFFF);
}

// The blocks of each space, laid out from the MCR value, the array size and the base.
sLayout ReferenceLayout(std::uint16_t mcr, std::uint32_t arraySize, std::uint32_t base,
                        std::uint32_t* midEnd) {
  sLayout layout;
  std::uint32_t midStart = 0;
  switch ((mcr >> 4) & 7) {
    case 1:
      layout.low = {{0x0, 0x20000}, {0x20000, 0x40000}};
      midStart = 0x40000;
      break;
    case 2:
      layout.low = {{0x0, 0x8000},      {0x8000, 0xC000},   {0xC000, 0x10000},
                    {0x10000, 0x18000}, {0x18000, 0x20000}, {0x20000, 0x40000}};
      midStart = 0x40000;
      break;
    case 6:
      layout.low = {{0x0, 0x4000}, {0x4000, 0x8000}, {0x8000, 0xC000}, {0xC000, 0x10000}};
      midStart = 0x10000;
      break;
    case 7:
      layout.low = {{0x0, 0x4000},      {0x4000, 0x8000},   {0x8000, 0x10000},  {0x10000, 0x18000},
                    {0x18000, 0x1C000}, {0x1C000, 0x20000}, {0x20000, 0x30000}, {0x30000, 0x40000}};
      midStart = 0x40000;
      break;
    default:
      break;
  }
  const bool hasMid = (mcr & 1) == 0 && arraySize > midStart && base != 0x80000 && base != 0x100000;
  std::uint32_t at = midStart;
  if (hasMid) {
    layout.mid = {{at, at + 0x20000}, {at + 0x20000, at + 0x40000}};
    at += 0x40000;
  }
  *midEnd = at;
  if (at > arraySize) return layout;
  for (std::uint32_t s = at; arraySize - s >= 0x20000; s += 0x20000) {
    layout.high.push_back({s, s + 0x20000});
  }
  if (!layout.high.empty()) layout.high.back().end = arraySize;
  return layout;
}

std::uint32_t Clip(std::uint32_t mask, std::size_t count) {
  return count >= 32 ? mask : mask & static_cast<std::uint32_t>((std::uint64_t{1} << count) - 1);
}

[[noreturn]] void Fail(const char* what, unsigned mcr, std::uint32_t base) {
  std::fprintf(stderr, "block map of MCR 0x%x at base 0x%x: %s\n", mcr, static_cast<unsigned>(base),
               what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t in[INPUT_SIZE] = {};
  for (std::size_t i = 0; i < size && i < INPUT_SIZE; ++i) in[i] = data[i];

  const std::uint16_t mcr = static_cast<std::uint16_t>(in[0] << 8 | in[1]);
  const unsigned sizeField = (mcr >> 8) & 7;
  if (sizeField == 7) return 0;  // refused before any block map exists
  const std::uint32_t arraySize = SIZES[sizeField];
  const std::uint32_t base = ChooseBase(in[3], Word(in + 4));
  const std::uint32_t effectiveBase = base == 0x180000 ? 0x280000 : base;
  std::uint32_t midEnd = 0;
  const sLayout layout = ReferenceLayout(mcr, arraySize, effectiveBase, &midEnd);
  if (midEnd > arraySize) return 0;  // a layout that the run refuses before the map is used

  testCheck = sCheck{};
  testCheck.settings.mcrValue = mcr;
  testCheck.settings.arraySize = arraySize;
  testCheck.settings.flashType = (in[2] & 3) == 3 ? FLASH_CF : (in[2] & 3);
  testCheck.settings.interleaved = (in[2] >> 2) & 1;
  testCheck.settings.addressSequence = (in[2] & 8) != 0 ? SEQ_SEQUENTIAL : SEQ_PROPRIETARY;
  testCheck.settings.eccAlgorithm = ((in[2] >> 4) & 3) == 3 ? ECC_HS : (in[2] >> 4) & 3;
  testCheck.settings.baseAddress = base;
  testCheck.settings.effectiveBase = effectiveBase;
  const std::uint32_t masks[3] = {Word(in + 8), Word(in + 12), Word(in + 16)};
  testCheck.settings.lowSelect = masks[0];
  testCheck.settings.midSelect = masks[1];
  testCheck.settings.highSelect = masks[2];

  if (!BuildBlockMap(&testCheck)) std::abort();

  // The masks keep only the bits of blocks that exist.
  const std::vector<sBlock>* spaces[3] = {&layout.low, &layout.mid, &layout.high};
  const std::uint32_t clipped[3] = {testCheck.settings.lowSelect, testCheck.settings.midSelect,
                                    testCheck.settings.highSelect};
  std::vector<sBlock> expected;
  for (int s = 0; s < 3; ++s) {
    if (clipped[s] != Clip(masks[s], spaces[s]->size())) Fail("mask not clipped", mcr, base);
    for (std::size_t j = 0; j < spaces[s]->size(); ++j) {
      if ((clipped[s] >> j & 1) != 0) expected.push_back((*spaces[s])[j]);
    }
  }

  const std::uint32_t count = testCheck.map.rangeCount;
  if (count > MAX_BLOCK_RANGES) Fail("too many ranges", mcr, base);
  std::uint32_t selectedBytes = 0;
  for (std::uint32_t r = 0; r < count; ++r) {
    const sBlockRange& range = testCheck.map.ranges[r];
    if (range.start >= range.end || range.end > arraySize) Fail("range outside array", mcr, base);
    if (range.start % 16 != 0 || range.end % 16 != 0) Fail("range off line boundary", mcr, base);
    if (r > 0 && testCheck.map.ranges[r - 1].end > range.start) Fail("ranges unsorted", mcr, base);
    selectedBytes += range.end - range.start;
  }
  if (count != expected.size()) Fail("wrong number of ranges", mcr, base);
  for (std::uint32_t r = 0; r < count; ++r) {
    if (testCheck.map.ranges[r].start != expected[r].start ||
        testCheck.map.ranges[r].end != expected[r].end) {
      Fail("range differs from the layout", mcr, base);
    }
  }

  // The signature walk, only over inputs cheap enough or now and then.
  static unsigned proprietaryAsked = 0;
  static unsigned expensiveAsked = 0;
  if (testCheck.settings.addressSequence == SEQ_PROPRIETARY &&
      testCheck.settings.flashType != FLASH_DFO) {
    if (proprietaryAsked++ % PROPRIETARY_EVERY != 0) return 0;
  } else if (selectedBytes > CHEAP_SEQUENTIAL_BYTES) {
    if (expensiveAsked++ % EXPENSIVE_SEQUENTIAL_EVERY != 0) return 0;
  }

  CreateTestImage(arraySize);
  if ((in[2] & 0x40) != 0) {  // only the selected lines are ever read
    for (std::uint32_t r = 0; r < count; ++r) {
      for (std::uint32_t k = testCheck.map.ranges[r].start; k < testCheck.map.ranges[r].end; ++k) {
        testImage[k] = static_cast<std::uint8_t>(k * 0x9Du ^ (k >> 8) ^ in[19]);
      }
    }
  }
  ASAN_POISON_MEMORY_REGION(testImage, arraySize);
  for (std::uint32_t r = 0; r < count; ++r) {
    ASAN_UNPOISON_MEMORY_REGION(testImage + testCheck.map.ranges[r].start,
                                testCheck.map.ranges[r].end - testCheck.map.ranges[r].start);
  }
  const sBlockMap map = testCheck.map;
  sMISR misr{{1, 2, 3, 4, 5}};
  if (!ComputeMisrs(&testCheck, &misr, testWorkspace)) std::abort();
  ASAN_UNPOISON_MEMORY_REGION(testImage, arraySize);
  testImages.Release();

  // Built again from the clipped masks, the map is the same.
  if (testCheck.map.rangeCount != map.rangeCount) Fail("map changed by ComputeMisrs", mcr, base);
  for (std::uint32_t r = 0; r < count; ++r) {
    if (testCheck.map.ranges[r].start != map.ranges[r].start ||
        testCheck.map.ranges[r].end != map.ranges[r].end) {
      Fail("map changed by ComputeMisrs", mcr, base);
    }
  }
  // Words that are not computed, and words of a walk that feeds nothing, are 0.
  bool feedsNothing = count == 0 || (testCheck.settings.flashType == FLASH_DFO &&
                                     testCheck.settings.addressSequence == SEQ_PROPRIETARY);
  if (testCheck.settings.addressSequence == SEQ_PROPRIETARY && count != 0 &&
      testCheck.map.ranges[0].start >= ProprietaryExtent(testCheck.settings)) {
    feedsNothing = true;
  }
  const unsigned firstZero = feedsNothing ? 0 : (testCheck.settings.flashType == FLASH_DFO ? 2 : 5);
  for (unsigned w = firstZero; w < MISR_WORD_COUNT; ++w) {
    if (misr.word[w] != 0) Fail("a word that takes no feed is not 0", mcr, base);
  }
  return 0;
}
