// Every block of the array's layout with what the run does with it, and where the loaded
// data lies among them.
#pragma once

#include <cstdint>

#include "lib/base/error.h"
#include "lib/flash/block_map.h"

inline constexpr std::uint32_t MAX_LAYOUT_BLOCKS = 8 + MAX_MID_BLOCKS + MAX_HIGH_BLOCKS;

enum BlockSpace : std::uint8_t { SPACE_LOW, SPACE_MID, SPACE_HIGH };

// A programmed byte is an image byte that holds a value other than 0xFF after loading.
struct sBlockFact {
  BlockSpace space;
  std::uint32_t index;                  // block j of its space, 0 at the lowest offset
  std::uint32_t start;                  // offset of its first byte
  std::uint32_t end;                    // offset one past its last byte
  bool selected;                        // its bit is set in the clipped mask of its space
  bool fed;                             // the address sequence reads at least one of its lines
  std::uint32_t programmedBytes;        // programmed bytes in the lines that the sequence reads
  std::uint32_t unreadProgrammedBytes;  // programmed bytes in its other lines
};

// "low", "mid" or "high".
const char* BlockSpaceName(BlockSpace space);

// Fills facts with every block of the check's layout, selected or not, in address order, and
// returns their number. Needs its block map built and its image loaded.
std::uint32_t ListBlockFacts(const sCheck& check, sBlockFact facts[MAX_LAYOUT_BLOCKS]);

// Where the programmed bytes of the image lie: the four counts add up to all of them.
struct sCoverage {
  std::uint64_t read;         // in lines that the address sequence reads
  std::uint64_t notSelected;  // in blocks that are not selected
  std::uint64_t unread;       // in lines of selected blocks that the sequence does not read
  std::uint64_t noBlock;      // in the part of the array that belongs to no block
};

// Needs the check's block map built and its image loaded.
sCoverage MeasureCoverage(const sCheck& check);

// With --require-data true: builds the check's block map and refuses the check, with the
// counts that say where the data went, when no line that its sequence reads holds programmed
// data. Does nothing otherwise.
Status RequireDataInFedLines(sCheck* check, const sRunFiles& files);
