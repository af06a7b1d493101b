// Where the data bytes of the input land in a check's image: the bank mapping of an
// interleaved C Flash and the high window of an array mapped at 0x280000, for every input
// format, the slot checks and the block map file alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/base/check.h"

// An array based at 0x180000 is mapped at 0x280000; the window of global addresses from
// 0x180000 up to 0x280000 then lands on 0x300000 and up.
inline constexpr std::uint32_t HIGH_BASE = 0x280000;
inline constexpr std::uint32_t HIGH_WINDOW_START = 0x180000;
inline constexpr std::uint32_t HIGH_WINDOW_TARGET = 0x300000;

// Where the data bytes of one image go: the mapping of its check's settings, read once.
struct sPlacement {
  std::uint32_t base;  // global address of image offset 0
  std::uint64_t end;   // global address just past the image
  bool interleaved;    // C Flash with interleave: the banks split the addresses
  std::uint8_t bank;   // the bank whose bytes the interleaved mapping keeps
  bool highWindow;     // the array is mapped at 0x280000
};

sPlacement PlacementOf(const sCheckSettings& settings);

// The bank mapping of an interleaved C Flash, bank by bank: the global addresses that a bank
// owns, as parts of 16-byte lines from globalStart up to globalEnd, every line (stride 16) or
// every second one (stride 32), packed together from targetStart on. Below 0x80000 each bank
// owns one half; from 0x80000 up the lines alternate between the banks, bank 0 first. Within
// one 16-byte line of global addresses the mapping either drops every byte or keeps their
// order and spacing.
struct sBankPart {
  std::uint32_t globalStart;
  std::uint64_t globalEnd;
  unsigned strideShift;  // 4: every line; 5: every second line
  std::uint32_t targetStart;
};

inline constexpr std::uint64_t ADDRESS_END = 0x100000000;
inline constexpr std::uint32_t ALTERNATE_START = 0x80000;  // the lines alternate from here on
inline constexpr sBankPart BANK_PARTS[2][2] = {
    {{0x00000, 0x40000, 4, 0x00000}, {ALTERNATE_START, ADDRESS_END, 5, 0x40000}},
    {{0x40000, 0x80000, 4, 0x40000}, {ALTERNATE_START + 16, ADDRESS_END, 5, 0x80000}},
};

// Where the alternating lines of a bank are packed.
constexpr std::uint32_t BankLinesStart(std::uint8_t bank) {
  return BANK_PARTS[bank][1].targetStart;
}

// Where bank's line of the 32-byte pair of lines at pairAddress (at or above ALTERNATE_START,
// a multiple of 32) lands, before the high window rule: at half the distance from
// ALTERNATE_START into the bank's part of the array.
constexpr std::uint32_t AlternateLineTarget(std::uint8_t bank, std::uint32_t pairAddress) {
  return BankLinesStart(bank) + ((pairAddress - ALTERNATE_START) >> 1);
}

// Where the run's mapping puts the global address of a data byte before the high window
// rule, or false when it drops the byte. Every run but an interleaved C Flash maps an address
// to itself.
inline bool MapDataAddress(const sPlacement& place, std::uint32_t address, std::uint32_t* target) {
  if (!place.interleaved) {
    *target = address;
    return true;
  }
  for (const sBankPart& part : BANK_PARTS[place.bank]) {
    if (address < part.globalStart || address >= part.globalEnd) continue;
    const std::uint32_t d = address - part.globalStart;
    if ((d >> 4 & ((1u << (part.strideShift - 4)) - 1)) != 0) return false;  // the other bank's
    *target = part.targetStart + ((d >> part.strideShift) << 4) + (d & 15);
    return true;
  }
  return false;
}

// The target of the high window rule: with the array mapped at 0x280000, the global window
// from 0x180000 to 0x27FFFF lands on 0x300000 to 0x3FFFFF. The window ends on 16-byte
// boundaries, so the bytes of one 16-byte line stay together.
inline std::uint32_t ApplyHighWindow(const sPlacement& place, std::uint32_t target) {
  if (place.highWindow && target >= HIGH_WINDOW_START && target < HIGH_BASE) {
    return target + (HIGH_WINDOW_TARGET - HIGH_WINDOW_START);
  }
  return target;
}

// Where the settings' mapping puts a data byte at a global address.
enum AddressFate : std::uint8_t { ADDRESS_IN_IMAGE, ADDRESS_OUTSIDE_ARRAY, ADDRESS_OTHER_BANK };
// The fate of the byte at address; *offset is its image offset when it is in the image.
AddressFate MapDataByteAddress(const sCheckSettings& settings, std::uint32_t address,
                               std::uint32_t* offset);
// The same as the mapping of the settings with the given bank index; for an interleaved
// C Flash, where the other bank is another image of the same file.
AddressFate MapDataByteAddressInBank(const sCheckSettings& settings, std::uint32_t address,
                                     std::uint8_t bank, std::uint32_t* offset);

// Which global addresses a run of image offsets holds: none (no global address lands there:
// with an interleaved C Flash, the part of bank 1 below 0x40000), every 16-byte line of a range
// of global addresses, or, where the lines alternate between the banks of an interleaved C
// Flash, every second one: the even lines (global address / 16 even) for bank 0, the odd lines
// for bank 1.
enum GlobalLines : std::uint8_t { LINES_NONE, LINES_ALL, LINES_EVEN, LINES_ODD };

struct sGlobalRun {
  std::uint32_t start;  // the image offsets of the run, from start up to end
  std::uint32_t end;
  GlobalLines lines;
  std::uint64_t globalStart;  // the global address whose byte lands at start (0 for none)
  std::uint64_t globalEnd;    // one past the global address whose byte lands at end - 1
};

inline constexpr std::uint32_t MAX_GLOBAL_RUNS = 3;

// The global addresses of the image offsets from start to end (start < end <= arraySize) by the
// settings' bank mapping, the one that loading uses: a byte at globalStart + k of a run of every
// line lands at offset start + k. Fills runs in offset order and returns their number. With the
// high window (base 0x280000) an offset also holds a byte from the window below 0x280000; the
// runs give the address at or above the base.
std::uint32_t ListGlobalRuns(const sCheckSettings& settings, std::uint32_t start, std::uint32_t end,
                             sGlobalRun runs[MAX_GLOBAL_RUNS]);
