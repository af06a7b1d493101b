/*
 * Turns an MCR value and an array size into block boundaries, then into the table of selected
 * ranges. The low layout is looked up first, the mid blocks start where it ends, and the high
 * blocks fill what is left of the array, so each space depends on the one before. The masks are
 * clipped once the counts are known, and the ranges are built from the clipped masks.
 */
#include "lib/flash/block_map.h"

namespace {

struct sLowLayout {
  std::uint32_t count;
  std::uint32_t starts[8];
  std::uint32_t midStart;
};

// Low-space layouts by the low-space field, bits 4 to 6 of the MCR value.
constexpr sLowLayout NO_LOW_SPACE = {0, {}, 0};
// An MCR value of 0x10 picks entry 1: blocks 0x0 to 0x20000 and 0x20000 to 0x40000, with mid space
// from 0x40000.
constexpr sLowLayout LOW_LAYOUTS[8] = {
    NO_LOW_SPACE,
    {2, {0x0, 0x20000}, 0x40000},
    {6, {0x0, 0x8000, 0xC000, 0x10000, 0x18000, 0x20000}, 0x40000},
    NO_LOW_SPACE,
    NO_LOW_SPACE,
    NO_LOW_SPACE,
    {4, {0x0, 0x4000, 0x8000, 0xC000}, 0x10000},
    {8, {0x0, 0x4000, 0x8000, 0x10000, 0x18000, 0x1C000, 0x20000, 0x30000}, 0x40000},
};

std::uint32_t ClipMask(std::uint32_t mask, std::uint32_t blockCount) {
  // Without this return a count of 0 would shift by 32, which is undefined; a count of 6 keeps the
  // mask 0x3F.
  if (blockCount == 0) return 0;
  return mask & (0xFFFFFFFFu >> (32 - blockCount));
}

// Appends a range for every selected block of one space; block j ends where block j + 1
// starts, the last one at spaceEnd.
void AppendSelected(sBlockMap& blockMap, const std::uint32_t* starts, std::uint32_t count,
                    std::uint32_t mask, std::uint32_t spaceEnd) {
  for (std::uint32_t j = 0; j < count; ++j) {
    if ((mask >> j & 1u) == 0) continue;
    const std::uint32_t end = (j + 1 < count) ? starts[j + 1] : spaceEnd;
    blockMap.ranges[blockMap.rangeCount++] = sBlockRange{starts[j], end};
  }
}

}  // namespace

Status BuildBlockMap(sCheck* check) {
  sCheckSettings& settings = check->settings;
  sBlockMap& blockMap = check->map;
  blockMap = sBlockMap{};
  const std::uint16_t mcrValue = settings.mcrValue;
  const std::uint32_t arraySize = settings.arraySize;

  const sLowLayout& low = LOW_LAYOUTS[(mcrValue >> 4) & 7];
  blockMap.lowCount = low.count;
  blockMap.lowStarts = low.count != 0 ? low.starts : nullptr;
  blockMap.midStart = low.midStart;

  if ((mcrValue & 1u) == 0 && arraySize > blockMap.midStart) {
    blockMap.midCount = MAX_MID_BLOCKS;
  }
  // These two bases drop the mid blocks whatever bit 0 says, so midEnd falls back to midStart.
  if (settings.effectiveBase == 0x80000 || settings.effectiveBase == 0x100000) {
    blockMap.midCount = 0;
  }
  for (std::uint32_t i = 0; i < blockMap.midCount; ++i) {
    blockMap.midStarts[i] = blockMap.midStart + i * SPACE_BLOCK_SIZE;
  }
  blockMap.midEnd = blockMap.midStart + blockMap.midCount * SPACE_BLOCK_SIZE;

  // Small arrays cannot hold some low/mid layouts; laying them out would put blocks past the
  // end of the array.
  if (blockMap.midEnd > arraySize) {
    // Returns before the masks are clipped or any range is appended.
    return HintError("Invalid input of MCR value: the block layout does not fit the array size.");
  }

  // The check above keeps this subtraction from wrapping; 0x100000 - 0x40000 gives 6 blocks.
  blockMap.highCount = (arraySize - blockMap.midEnd) >> 17;
  for (std::uint32_t i = 0; i < blockMap.highCount; ++i) {
    blockMap.highStarts[i] = blockMap.midEnd + i * SPACE_BLOCK_SIZE;
  }

  settings.lowSelect = ClipMask(settings.lowSelect, blockMap.lowCount);
  settings.midSelect = ClipMask(settings.midSelect, blockMap.midCount);
  settings.highSelect = ClipMask(settings.highSelect, blockMap.highCount);

  AppendSelected(blockMap, low.starts, blockMap.lowCount, settings.lowSelect, blockMap.midStart);
  AppendSelected(blockMap, blockMap.midStarts, blockMap.midCount, settings.midSelect,
                 blockMap.midEnd);
  AppendSelected(blockMap, blockMap.highStarts, blockMap.highCount, settings.highSelect, arraySize);
  return Status();
}
