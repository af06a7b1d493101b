#include "lib/analysis/block_facts.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "lib/analysis/programmed_bytes.h"
#include "lib/misr/sequences.h"

namespace {

// Offsets at and beyond this one are never read: the proprietary sequence stays below its
// extent, the sequential one walks the whole of every selected block.
std::uint32_t ReadLimit(const sCheckSettings& settings) {
  return settings.addressSequence == SEQ_PROPRIETARY ? ProprietaryExtent(settings)
                                                     : settings.arraySize;
}

// Appends the blocks of one space; block j ends where block j + 1 starts, the last at spaceEnd.
void AppendSpace(const sCheck& check, sBlockFact* facts, std::uint32_t* count, BlockSpace space,
                 const std::uint32_t* starts, std::uint32_t blocks, std::uint32_t mask,
                 std::uint32_t spaceEnd) {
  const std::uint32_t limit = ReadLimit(check.settings);
  for (std::uint32_t j = 0; j < blocks; ++j) {
    sBlockFact& fact = facts[(*count)++];
    fact.space = space;
    fact.index = j;
    fact.start = starts[j];
    fact.end = j + 1 < blocks ? starts[j + 1] : spaceEnd;
    fact.selected = (mask >> j & 1u) != 0;
    fact.fed = fact.selected && fact.start < limit;
    // The sequence reads the lines of a selected block from its start up to the limit.
    const std::uint32_t readEnd = !fact.fed ? fact.start : fact.end < limit ? fact.end : limit;
    fact.programmedBytes = CountProgrammedBytes(check.image, fact.start, readEnd);
    fact.unreadProgrammedBytes = CountProgrammedBytes(check.image, readEnd, fact.end);
  }
}

}  // namespace

const char* BlockSpaceName(BlockSpace space) {
  if (space == SPACE_LOW) return "low";
  if (space == SPACE_MID) return "mid";
  return "high";
}

std::uint32_t ListBlockFacts(const sCheck& check, sBlockFact facts[MAX_LAYOUT_BLOCKS]) {
  const sBlockMap& blockMap = check.map;
  const sCheckSettings& settings = check.settings;
  std::uint32_t count = 0;
  AppendSpace(check, facts, &count, SPACE_LOW, blockMap.lowStarts, blockMap.lowCount,
              settings.lowSelect, blockMap.midStart);
  AppendSpace(check, facts, &count, SPACE_MID, blockMap.midStarts, blockMap.midCount,
              settings.midSelect, blockMap.midEnd);
  AppendSpace(check, facts, &count, SPACE_HIGH, blockMap.highStarts, blockMap.highCount,
              settings.highSelect, settings.arraySize);
  return count;
}

sCoverage MeasureCoverage(const sCheck& check) {
  sBlockFact facts[MAX_LAYOUT_BLOCKS];
  const std::uint32_t count = ListBlockFacts(check, facts);
  sCoverage coverage{};
  std::uint64_t inBlocks = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const sBlockFact& f = facts[i];
    coverage.read += f.programmedBytes;
    (f.selected ? coverage.unread : coverage.notSelected) += f.unreadProgrammedBytes;
    inBlocks += f.programmedBytes + f.unreadProgrammedBytes;
  }
  coverage.noBlock = CountProgrammedBytes(check.image, 0, check.settings.arraySize) - inBlocks;
  return coverage;
}

Status RequireDataInFedLines(sCheck* check, const sRunFiles& files) {
  if (check->settings.requireData != 1) return Status();
  TOLVANE_TRY(BuildBlockMap(check));
  const sCoverage coverage = MeasureCoverage(*check);
  if (coverage.read != 0) return Status();
  const sLoadTotals& t = *check->totals;
  // A check of a checks file is named; its name is a C identifier, so it holds no %.
  const std::string who =
      check->name != nullptr ? std::string("check ") + check->name : std::string("the check");
  char message[512];
  std::snprintf(message, sizeof message,
                "No data of the s-record file lies in the lines that %s reads: %%s.\n"
                "Of %" PRIu64 " data bytes, %" PRIu64 " lie outside the array and %" PRIu64
                " in the other bank; of %" PRIu64 " programmed bytes in the image, %" PRIu64
                " lie in blocks not selected, %" PRIu64
                " in lines of selected blocks that the check does not read and %" PRIu64
                " in no block.\n",
                who.c_str(), t.dataBytes, t.outsideArray, t.otherBank,
                coverage.notSelected + coverage.unread + coverage.noBlock, coverage.notSelected,
                coverage.unread, coverage.noBlock);
  // The path goes in after the counts are written, so that it is never read as a format.
  std::string text = message;
  const std::size_t at = text.find("%s");
  text.replace(at, 2, files.sRecordPath != nullptr ? files.sRecordPath : "(null)");
  return LineError(text);
}
