/*
 * Prints the layout of the flash array as a text table, then the totals of the load.
 * ListBlockFacts works out the rows from the check's block map and image, so both must be ready
 * beforehand; nothing here changes the check.
 */
#include "outputs/block_map_file.h"

#include <cinttypes>
#include <cstdint>

#include "outputs/block_facts.h"
#include "srecord/input_file.h"

namespace {

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

}  // namespace

void WriteBlockMapFile(std::FILE* stream, const sCheck& check, const sRunFiles& files) {
  const sCheckSettings& s = check.settings;
  const std::uint64_t base = s.effectiveBase;  // an end may lie past 0xFFFFFFFF
  std::fputs("Block map of ", stream);
  // Written with fputs, so a % in the path is not read as a format.
  std::fputs(files.sRecordPath, stream);
  // An S-record file is what the map has always shown; another format is named.
  if (files.inputFormat >= INPUT_IHEX)
    std::fprintf(stream, "\nRead as %s", InputFormatName(files.inputFormat));
  std::fprintf(stream, "\nArray of 0x%" PRIx32 " bytes from global address 0x%08" PRIx32 "\n\n",
               s.arraySize, s.effectiveBase);
  std::fputs(
      "space  index  start     end       global start  global end  size     selected  fed  "
      "programmed\n",
      stream);
  sBlockFact facts[MAX_LAYOUT_BLOCKS];
  // Only the first count entries of facts are filled.
  const std::uint32_t count = ListBlockFacts(check, facts);
  for (std::uint32_t i = 0; i < count; ++i) {
    const sBlockFact& f = facts[i];
    // Ends are exclusive: base 0xFFF00000 with end 0x100000 prints 0x100000000. A selected block
    // that starts at or past the sequence's read limit shows yes, then no, with 0 programmed
    // bytes.
    std::fprintf(stream,
                 "%-5s  %5" PRIu32 "  0x%06" PRIx32 "  0x%06" PRIx32 "  0x%08" PRIx64
                 "    0x%08" PRIx64 "  %7" PRIu32 "  %-8s  %-3s  %" PRIu32 "\n",
                 BlockSpaceName(f.space), f.index, f.start, f.end, base + f.start, base + f.end,
                 f.end - f.start, YesNo(f.selected), YesNo(f.fed), f.programmedBytes);
  }
  if (count == 0) std::fputs("(no blocks)\n", stream);
  const sLoadTotals& t = *check.totals;
  // The last figure is what remains: 100 data bytes, 10 outside and 20 in the other bank give 70.
  std::fprintf(stream,
               "\nData records:    %" PRIu64 "\nData bytes:      %" PRIu64
               "\nOutside array:   %" PRIu64 "\nOther bank:      %" PRIu64
               "\nIn the image:    %" PRIu64 "\n",
               t.dataRecords, t.dataBytes, t.outsideArray, t.otherBank,
               t.dataBytes - t.outsideArray - t.otherBank);
}
