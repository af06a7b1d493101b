#include "lib/output/block_map_file.h"

#include <cinttypes>
#include <cstdint>

#include "lib/analysis/block_facts.h"
#include "lib/input/input_file.h"
#include "lib/input/srecord_loader.h"
#include "lib/output/append_format.h"
#include "lib/settings/enum_texts.h"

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
void WriteGlobalRun(std::string& out, const sGlobalRun& run, bool padded) {
  if (run.lines == LINES_NONE) {
    out += "-             -           ";
  } else {
    AppendFormat(out, "0x%08" PRIx64 "    0x%08" PRIx64 "  ", run.globalStart, run.globalEnd);
  }
  AppendFormat(out, padded ? "%-5s" : "%s", LinesName(run.lines));
}

// An interleaved C Flash: the two banks share the global addresses, so that a bank's blocks
// lie at the addresses that its lines have, not at the base address plus their offsets. Every
// row gives the global addresses of a block's first run of lines and which lines of that range
// it holds; each further run of a block has a line of its own below it.
void WriteInterleavedRows(std::string& out, const sCheck& check, const sBlockFact* facts,
                          std::uint32_t count) {
  out +=
      "space  index  start     end       global start  global end  lines  size     selected  "
      "fed  programmed\n";
  for (std::uint32_t i = 0; i < count; ++i) {
    const sBlockFact& f = facts[i];
    sGlobalRun runs[MAX_GLOBAL_RUNS];
    const std::uint32_t runCount = ListGlobalRuns(check.settings, f.start, f.end, runs);
    AppendFormat(out, "%-5s  %5" PRIu32 "  0x%06" PRIx32 "  0x%06" PRIx32 "  ",
                 BlockSpaceName(f.space), f.index, f.start, f.end);
    WriteGlobalRun(out, runs[0], true);
    AppendFormat(out, "  %7" PRIu32 "  %-8s  %-3s  %" PRIu32 "\n", f.end - f.start,
                 YesNo(f.selected), YesNo(f.fed), f.programmedBytes);
    for (std::uint32_t r = 1; r < runCount; ++r) {
      out += "                                  ";
      WriteGlobalRun(out, runs[r], false);
      out += "\n";
    }
  }
}

// Any other array: every block at the base address plus its offsets.
void WritePlainRows(std::string& out, std::uint64_t base, const sBlockFact* facts,
                    std::uint32_t count) {
  out +=
      "space  index  start     end       global start  global end  size     selected  fed  "
      "programmed\n";
  for (std::uint32_t i = 0; i < count; ++i) {
    const sBlockFact& f = facts[i];
    AppendFormat(out,
                 "%-5s  %5" PRIu32 "  0x%06" PRIx32 "  0x%06" PRIx32 "  0x%08" PRIx64
                 "    0x%08" PRIx64 "  %7" PRIu32 "  %-8s  %-3s  %" PRIu32 "\n",
                 BlockSpaceName(f.space), f.index, f.start, f.end, base + f.start, base + f.end,
                 f.end - f.start, YesNo(f.selected), YesNo(f.fed), f.programmedBytes);
  }
}

}  // namespace

void WriteBlockMapFile(std::string& out, const sCheck& check, const sRunFiles& files) {
  const sCheckSettings& s = check.settings;
  const std::uint64_t base = s.effectiveBase;  // an end may lie past 0xFFFFFFFF
  const bool interleaved = s.flashType == FLASH_CF && s.interleaved == 1;
  out += "Block map of ";
  out += files.sRecordPath;
  // An S-record file is what the map has always shown; another format is named.
  if (files.inputFormat >= INPUT_IHEX)
    AppendFormat(out, "\nRead as %s", InputFormatName(files.inputFormat));
  if (interleaved) {
    AppendFormat(out,
                 "\nArray of 0x%" PRIx32
                 " bytes of bank %u of an interleaved C Flash at base "
                 "address 0x%08" PRIx32 "\n\n",
                 s.arraySize, static_cast<unsigned>(s.bankIndex), s.effectiveBase);
  } else {
    AppendFormat(out, "\nArray of 0x%" PRIx32 " bytes from global address 0x%08" PRIx32 "\n\n",
                 s.arraySize, s.effectiveBase);
  }
  sBlockFact facts[MAX_LAYOUT_BLOCKS];
  const std::uint32_t count = ListBlockFacts(check, facts);
  if (interleaved) {
    WriteInterleavedRows(out, check, facts, count);
  } else {
    WritePlainRows(out, base, facts, count);
  }
  if (count == 0) out += "(no blocks)\n";
  const sLoadTotals& t = *check.totals;
  AppendFormat(out,
               "\nData records:    %" PRIu64 "\nData bytes:      %" PRIu64
               "\nOutside array:   %" PRIu64 "\nOther bank:      %" PRIu64
               "\nIn the image:    %" PRIu64 "\n",
               t.dataRecords, t.dataBytes, t.outsideArray, t.otherBank,
               t.dataBytes - t.outsideArray - t.otherBank);
}
