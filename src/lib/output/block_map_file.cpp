#include "lib/output/block_map_file.h"

#include <cinttypes>
#include <cstdint>

#include "lib/analysis/block_facts.h"
#include "lib/input/input_file.h"
#include "lib/input/srecord_loader.h"

namespace {

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

const char* LinesName(GlobalLines lines) {
  if (lines == LINES_EVEN) return "even";
  if (lines == LINES_ODD) return "odd";
  if (lines == LINES_NONE) return "none";
  return "all";
}

// The global start and end columns of a run, and the lines that it holds, padded to the width
// of their column where more columns follow.
void WriteGlobalRun(std::FILE* stream, const sGlobalRun& run, bool padded) {
  if (run.lines == LINES_NONE) {
    std::fputs("-             -           ", stream);
  } else {
    std::fprintf(stream, "0x%08" PRIx64 "    0x%08" PRIx64 "  ", run.globalStart, run.globalEnd);
  }
  std::fprintf(stream, padded ? "%-5s" : "%s", LinesName(run.lines));
}

// An interleaved C Flash: the two banks share the global addresses, so that a bank's blocks
// lie at the addresses that its lines have, not at the base address plus their offsets. Every
// row gives the global addresses of a block's first run of lines and which lines of that range
// it holds; each further run of a block has a line of its own below it.
void WriteInterleavedRows(std::FILE* stream, const sCheck& check, const sBlockFact* facts,
                          std::uint32_t count) {
  std::fputs(
      "space  index  start     end       global start  global end  lines  size     selected  "
      "fed  programmed\n",
      stream);
  for (std::uint32_t i = 0; i < count; ++i) {
    const sBlockFact& f = facts[i];
    sGlobalRun runs[MAX_GLOBAL_RUNS];
    const std::uint32_t runCount = ListGlobalRuns(check.settings, f.start, f.end, runs);
    std::fprintf(stream, "%-5s  %5" PRIu32 "  0x%06" PRIx32 "  0x%06" PRIx32 "  ",
                 BlockSpaceName(f.space), f.index, f.start, f.end);
    WriteGlobalRun(stream, runs[0], true);
    std::fprintf(stream, "  %7" PRIu32 "  %-8s  %-3s  %" PRIu32 "\n", f.end - f.start,
                 YesNo(f.selected), YesNo(f.fed), f.programmedBytes);
    for (std::uint32_t r = 1; r < runCount; ++r) {
      std::fputs("                                  ", stream);
      WriteGlobalRun(stream, runs[r], false);
      std::fputs("\n", stream);
    }
  }
}

// Any other array: every block at the base address plus its offsets.
void WritePlainRows(std::FILE* stream, std::uint64_t base, const sBlockFact* facts,
                    std::uint32_t count) {
  std::fputs(
      "space  index  start     end       global start  global end  size     selected  fed  "
      "programmed\n",
      stream);
  for (std::uint32_t i = 0; i < count; ++i) {
    const sBlockFact& f = facts[i];
    std::fprintf(stream,
                 "%-5s  %5" PRIu32 "  0x%06" PRIx32 "  0x%06" PRIx32 "  0x%08" PRIx64
                 "    0x%08" PRIx64 "  %7" PRIu32 "  %-8s  %-3s  %" PRIu32 "\n",
                 BlockSpaceName(f.space), f.index, f.start, f.end, base + f.start, base + f.end,
                 f.end - f.start, YesNo(f.selected), YesNo(f.fed), f.programmedBytes);
  }
}

}  // namespace

void WriteBlockMapFile(std::FILE* stream, const sCheck& check, const sRunFiles& files) {
  const sCheckSettings& s = check.settings;
  const std::uint64_t base = s.effectiveBase;  // an end may lie past 0xFFFFFFFF
  const bool interleaved = s.flashType == FLASH_CF && s.interleaved == 1;
  std::fputs("Block map of ", stream);
  std::fputs(files.sRecordPath, stream);
  // An S-record file is what the map has always shown; another format is named.
  if (files.inputFormat >= INPUT_IHEX)
    std::fprintf(stream, "\nRead as %s", InputFormatName(files.inputFormat));
  if (interleaved) {
    std::fprintf(stream,
                 "\nArray of 0x%" PRIx32
                 " bytes of bank %u of an interleaved C Flash at base "
                 "address 0x%08" PRIx32 "\n\n",
                 s.arraySize, static_cast<unsigned>(s.bankIndex), s.effectiveBase);
  } else {
    std::fprintf(stream, "\nArray of 0x%" PRIx32 " bytes from global address 0x%08" PRIx32 "\n\n",
                 s.arraySize, s.effectiveBase);
  }
  sBlockFact facts[MAX_LAYOUT_BLOCKS];
  const std::uint32_t count = ListBlockFacts(check, facts);
  if (interleaved) {
    WriteInterleavedRows(stream, check, facts, count);
  } else {
    WritePlainRows(stream, base, facts, count);
  }
  if (count == 0) std::fputs("(no blocks)\n", stream);
  const sLoadTotals& t = *check.totals;
  std::fprintf(stream,
               "\nData records:    %" PRIu64 "\nData bytes:      %" PRIu64
               "\nOutside array:   %" PRIu64 "\nOther bank:      %" PRIu64
               "\nIn the image:    %" PRIu64 "\n",
               t.dataRecords, t.dataBytes, t.outsideArray, t.otherBank,
               t.dataBytes - t.outsideArray - t.otherBank);
}
