/*
 * Reports what a run does with each block of the layout and, when the settings ask for it, ends a
 * run that would feed no programmed data. The listing walks the start offsets and select masks of
 * the three spaces, while the data check walks the block map's ranges. Both share one limit on fed
 * offsets and count 0xFF as unprogrammed. The listing needs a block map built beforehand;
 * RequireDataInFedLines builds its own.
 */
#include "outputs/block_facts.h"

#include "cli/exit.h"
#include "cli/run_settings.h"
#include "flash/flash_image.h"
#include "misr/sequences.h"

namespace {

// Offsets at and beyond this one are never fed: the proprietary sequence stays below its
// extent, the sequential one walks the whole of every selected block.
std::uint32_t FedLimit() {
  return runSettings.addressSequence == SEQ_PROPRIETARY ? ProprietaryExtent()
                                                        : runSettings.arraySize;
}

std::uint32_t CountProgrammedBytes(std::uint32_t start, std::uint32_t end) {
  std::uint32_t count = 0;
  for (std::uint32_t k = start; k < end; ++k) count += FlashImage[k] != 0xFF ? 1u : 0u;
  return count;
}

// Appends the blocks of one space; block j ends where block j + 1 starts, the last at spaceEnd.
void AppendSpace(sBlockFact* facts, std::uint32_t* count, BlockSpace space,
                 const std::uint32_t* starts, std::uint32_t blocks, std::uint32_t mask,
                 std::uint32_t spaceEnd) {
  const std::uint32_t limit = FedLimit();
  for (std::uint32_t j = 0; j < blocks; ++j) {
    sBlockFact& fact = facts[(*count)++];
    fact.space = space;
    fact.index = j;
    fact.start = starts[j];
    fact.end = j + 1 < blocks ? starts[j + 1] : spaceEnd;
    // Bit j stands for block j: a mask of 0x5 selects blocks 0 and 2.
    fact.selected = (mask >> j & 1u) != 0;
    // Testing the start is enough: a block that straddles the limit is still fed in part, though
    // programmedBytes covers all of it.
    fact.fed = fact.selected && fact.start < limit;
    fact.programmedBytes = CountProgrammedBytes(fact.start, fact.end);
  }
}

}  // namespace

const char* BlockSpaceName(BlockSpace space) {
  if (space == SPACE_LOW) return "low";
  if (space == SPACE_MID) return "mid";
  return "high";
}

std::uint32_t ListBlockFacts(sBlockFact facts[MAX_LAYOUT_BLOCKS]) {
  std::uint32_t count = 0;
  // The three calls share count, so each space continues where the one before stopped.
  AppendSpace(facts, &count, SPACE_LOW, blockMap.lowStarts, blockMap.lowCount,
              runSettings.lowSelect, blockMap.midStart);
  AppendSpace(facts, &count, SPACE_MID, blockMap.midStarts, blockMap.midCount,
              runSettings.midSelect, blockMap.midEnd);
  AppendSpace(facts, &count, SPACE_HIGH, blockMap.highStarts, blockMap.highCount,
              runSettings.highSelect, runSettings.arraySize);
  return count;
}

bool FedLinesHoldData() {
  const std::uint32_t limit = FedLimit();
  for (std::uint32_t i = 0; i < blockMap.rangeCount; ++i) {
    const sBlockRange& range = blockMap.ranges[i];
    // With a limit of 0x80000, a range from 0x60000 to 0xA0000 is read up to 0x80000, and one
    // starting at 0x80000 not at all.
    const std::uint32_t end = range.end < limit ? range.end : limit;
    for (std::uint32_t k = range.start; k < end; ++k) {
      if (FlashImage[k] != 0xFF) return true;
    }
  }
  return false;
}

void RequireDataInFedLines() {
  if (runSettings.requireData != 1) return;
  BuildBlockMap(runSettings.mcrValue);
  if (!FedLinesHoldData()) {
    FailWithLine("No data of the s-record file lies in the selected blocks: %s.\n",
                 runSettings.sRecordPath);
  }
}
