#include "misr/sequences.h"

#include "cli/run_settings.h"
#include "flash/block_map.h"

namespace {

constexpr std::uint32_t LINE_STEP_WIDE = 16;  // C Flash and D Flash
constexpr std::uint32_t LINE_STEP_DFO = 4;    // Optimized D Flash

unsigned SignificantBits(std::uint32_t value) {
  unsigned bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return bits;
}

void FeedSequential(sMISR* misr, unsigned wordCount, std::uint32_t step) {
  for (unsigned i = 0; i < wordCount; ++i) {
    for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
      const sBlockRange& range = blockMap.ranges[r];
      for (std::uint32_t x = range.start; x < range.end; x += step) {
        FeedLine(x, misr, i, runSettings.eccAlgorithm);
      }
    }
  }
}

// The five walks of the proprietary sequence, for one word, over the extent e.
void FeedProprietaryWord(sMISR* misr, unsigned i, std::uint32_t e) {
  constexpr std::uint32_t step = LINE_STEP_WIDE;
  // 1. Stride walks.
  for (std::uint32_t f = step; f < e; f *= 2) {
    for (std::uint32_t h = 0; h < f; h += step) {
      for (std::uint32_t x = h; x < e; x += f) VisitOffset(x, misr, i);
    }
  }
  // 2. Offset 0.
  VisitOffset(0, misr, i);
  // 3. Ascending walk.
  for (std::uint32_t x = 0; x < e; x += step) VisitOffset(x, misr, i);
  const unsigned low = SignificantBits(step - 1);
  const unsigned high = SignificantBits(e - 1);
  // 4. Walking ones below the top line.
  for (unsigned j = low; j < high; ++j) {
    VisitOffset(0, misr, i);
    VisitOffset(e - step - (1u << j), misr, i);
    VisitOffset(0, misr, i);
  }
  // 5. Walking ones from the bottom.
  for (unsigned j = low; j < high; ++j) {
    VisitOffset(e - step, misr, i);
    VisitOffset(1u << j, misr, i);
    VisitOffset(e - step, misr, i);
  }
}

}  // namespace

std::uint32_t ProprietaryExtent() {
  return (runSettings.interleaved == 1 || runSettings.effectiveBase == 0x280000) ? 0x200000
                                                                                 : 0x80000;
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
  const bool wide = runSettings.flashType != FLASH_DFO;
  const unsigned wordCount = wide ? 5 : 2;
  if (runSettings.addressSequence == SEQ_SEQUENTIAL) {
    FeedSequential(misr, wordCount, wide ? LINE_STEP_WIDE : LINE_STEP_DFO);
  } else if (wide) {
    const std::uint32_t e = ProprietaryExtent();
    for (unsigned i = 0; i < wordCount; ++i) FeedProprietaryWord(misr, i, e);
  }
}
