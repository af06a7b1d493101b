/*
 * Applies the bank mapping and the high window in both directions. Loading goes from a global
 * address to an image offset: the bank mapping may drop the byte, the window rule may move it, and
 * the array's bounds decide last. ListGlobalRuns goes back from offsets to global addresses by
 * walking the same BANK_PARTS table, so a change to that table reaches both.
 */
#include "lib/flash/address_map.h"

#include <algorithm>

namespace {

// One past the last target of a part.
constexpr std::uint64_t PartTargetEnd(const sBankPart& part) {
  const std::uint64_t stride = std::uint64_t{1} << part.strideShift;
  // Rounds up, as the last stride may hold only the bank's own line: bank 1's upper part spans
  // 0xFFF7FFF0 bytes, which gives 0x7FFC000 lines of stride 32.
  const std::uint64_t lines = (part.globalEnd - part.globalStart + stride - 1) / stride;
  return part.targetStart + 16 * lines;
}

}  // namespace

sPlacement PlacementOf(const sCheckSettings& settings) {
  sPlacement place;
  place.base = settings.effectiveBase;
  // Summed in 64 bits, so an array that ends at 2^32 does not wrap to 0.
  place.end = std::uint64_t{settings.effectiveBase} + settings.arraySize;
  place.interleaved = settings.flashType == FLASH_CF && settings.interleaved == 1;
  place.bank = settings.bankIndex;
  place.highWindow = settings.effectiveBase == HIGH_BASE;
  return place;
}

AddressFate MapDataByteAddress(const sCheckSettings& settings, std::uint32_t address,
                               std::uint32_t* offset) {
  return MapDataByteAddressInBank(settings, address, settings.bankIndex, offset);
}

AddressFate MapDataByteAddressInBank(const sCheckSettings& settings, std::uint32_t address,
                                     std::uint8_t bank, std::uint32_t* offset) {
  sPlacement place = PlacementOf(settings);
  place.bank = bank;
  std::uint32_t target;
  if (!MapDataAddress(place, address, &target)) return ADDRESS_OTHER_BANK;
  const std::uint32_t windowed = ApplyHighWindow(place, target);
  const std::uint32_t base = settings.effectiveBase;
  // The first test keeps the subtraction from wrapping below the base. *offset is written only for
  // a byte in the image.
  if (windowed < base || windowed - base >= settings.arraySize) return ADDRESS_OUTSIDE_ARRAY;
  *offset = windowed - base;
  return ADDRESS_IN_IMAGE;
}

// Each pass emits one run and moves target to its end. For bank 1 with base 0 and offsets 0 to
// 0x100000, the runs are none up to 0x40000, every line up to 0x80000, then odd lines.
std::uint32_t ListGlobalRuns(const sCheckSettings& settings, std::uint32_t start, std::uint32_t end,
                             sGlobalRun runs[MAX_GLOBAL_RUNS]) {
  const sPlacement place = PlacementOf(settings);
  // The targets of the offsets; with the high window a target holds the global address that
  // equals it (and also one from the window below, which the map leaves out).
  static constexpr sBankPart IDENTITY[] = {{0, ADDRESS_END, 4, 0}};
  const sBankPart* parts = place.interleaved ? BANK_PARTS[place.bank] : IDENTITY;
  const std::size_t partCount = place.interleaved ? 2 : 1;
  std::uint32_t count = 0;
  std::uint64_t target = std::uint64_t{place.base} + start;
  const std::uint64_t targetEnd = std::uint64_t{place.base} + end;
  while (target < targetEnd && count < MAX_GLOBAL_RUNS) {
    sGlobalRun& run = runs[count++];
    run.start = static_cast<std::uint32_t>(target - place.base);
    const sBankPart* holder = nullptr;
    std::uint64_t runEnd = targetEnd;  // of the run's targets
    for (std::size_t p = 0; p < partCount; ++p) {
      const sBankPart& part = parts[p];
      if (target >= part.targetStart && target < PartTargetEnd(part)) {
        holder = &part;
        runEnd = std::min(runEnd, PartTargetEnd(part));
      } else if (part.targetStart > target) {
        runEnd = std::min<std::uint64_t>(runEnd, part.targetStart);  // a gap before the part
      }
    }
    run.end = static_cast<std::uint32_t>(runEnd - place.base);
    if (holder == nullptr) {
      run.lines = LINES_NONE;
      run.globalStart = run.globalEnd = 0;
    } else {
      // A target's global address: its line of the part, then its place in that line.
      auto globalOf = [holder](std::uint64_t t) {
        const std::uint64_t k = t - holder->targetStart;
        return holder->globalStart + ((k >> 4) << holder->strideShift) + (k & 15);
      };
      run.lines = holder->strideShift == 4               ? LINES_ALL
                  : (holder->globalStart >> 4 & 1u) == 0 ? LINES_EVEN
                                                         : LINES_ODD;
      // The end comes from the last byte, since globalOf(runEnd) could skip over the other bank's
      // line. In the example above, target 0xFFFFF maps to 0x17FFFF, so globalEnd is 0x180000.
      run.globalStart = globalOf(target);
      run.globalEnd = globalOf(runEnd - 1) + 1;
    }
    target = runEnd;
  }
  return count;
}
