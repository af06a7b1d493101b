// The selected blocks of the array as an ordered table of offset ranges.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t SPACE_BLOCK_SIZE = 0x20000;  // every mid block, most high blocks
inline constexpr std::uint32_t MAX_BLOCK_RANGES = 100;
inline constexpr std::uint32_t MAX_MID_BLOCKS = 2;
inline constexpr std::uint32_t MAX_HIGH_BLOCKS = 16;  // a 2 MB array without low or mid space

struct sBlockRange {
  std::uint32_t start;  // offset of the block's first byte
  std::uint32_t end;    // offset one past its last byte
};

struct sBlockMap {
  sBlockRange ranges[MAX_BLOCK_RANGES];
  std::uint32_t rangeCount;
  std::uint32_t lowCount;
  const std::uint32_t* lowStarts;  // fixed layout table, null when lowCount is 0
  std::uint32_t midStart;
  std::uint32_t midCount;
  std::uint32_t midStarts[MAX_MID_BLOCKS];
  std::uint32_t midEnd;
  std::uint32_t highCount;
  std::uint32_t highStarts[MAX_HIGH_BLOCKS];
};

// The map of the run, filled by BuildBlockMap.
extern sBlockMap blockMap;

// Lays out the low, mid and high blocks for mcrValue, runSettings.arraySize and
// runSettings.effectiveBase, clips the three masks in runSettings to the blocks that exist,
// and fills blockMap with the selected blocks in ascending order. A layout whose low and mid
// spaces reach past the array ends the run.
void BuildBlockMap(std::uint16_t mcrValue);
