// Every block of the array's layout with what the run does with it, and where the loaded
// data lies among them.
#pragma once

#include <cstdint>

#include "flash/block_map.h"

inline constexpr std::uint32_t MAX_LAYOUT_BLOCKS = 8 + MAX_MID_BLOCKS + MAX_HIGH_BLOCKS;

enum BlockSpace : std::uint8_t { SPACE_LOW, SPACE_MID, SPACE_HIGH };

struct sBlockFact {
  BlockSpace space;
  std::uint32_t index;            // block j of its space, 0 at the lowest offset
  std::uint32_t start;            // offset of its first byte
  std::uint32_t end;              // offset one past its last byte
  bool selected;                  // its bit is set in the clipped mask of its space
  bool fed;                       // the address sequence feeds at least one of its lines
  std::uint32_t programmedBytes;  // its bytes that hold a value other than 0xFF
};

// "low", "mid" or "high".
const char* BlockSpaceName(BlockSpace space);

// Fills facts with every block of blockMap's layout, selected or not, in address order, and
// returns their number. Needs the block map built and the image loaded.
std::uint32_t ListBlockFacts(sBlockFact facts[MAX_LAYOUT_BLOCKS]);

// Whether a line that the address sequence feeds holds a byte other than 0xFF. Needs the block
// map built and the image loaded.
bool FedLinesHoldData();

// With --require-data true: builds the block map and ends the run when no fed line holds
// programmed data. Does nothing otherwise.
void RequireDataInFedLines();
