#include "lib/misr/reference.h"

#include <cstddef>

#include "lib/misr/ecc.h"

namespace {

constexpr std::uint32_t WIDE_LINE = 16;  // C Flash and D Flash
constexpr std::uint32_t DFO_LINE = 4;    // Optimized D Flash

// One MISR step: shift left; when bit 31 leaves, the feedback polynomial comes back in; then
// the fed word.
std::uint32_t Step(std::uint32_t misr, std::uint32_t data) {
  const bool bitOut = (misr >> 31) != 0;
  misr <<= 1;
  if (bitOut) misr ^= MISR_POLY;
  return misr ^ data;
}

std::uint32_t BigEndianWord(const std::uint8_t* bytes) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word = word << 8 | bytes[i];
  return word;
}

// The 8 check bits of a 64-bit double word: check bit r is 1 when row r of the code covers an
// even number of data bits that are 1.
template <std::size_t ROW_SIZE>
std::uint32_t CheckBits64(std::uint64_t data, const std::uint8_t (&rows)[8][ROW_SIZE]) {
  std::uint32_t bits = 0;
  for (unsigned r = 0; r < 8; ++r) {
    unsigned ones = 0;
    for (std::uint8_t n : rows[r]) ones += (data >> n) & 1u;
    if (ones % 2 == 0) bits |= 1u << r;
  }
  return bits;
}

// The 7 check bits of the 32+7 code: check bit r is 1 when the data bits whose column holds
// row r have an even number of ones.
std::uint32_t CheckBits32(std::uint32_t data) {
  std::uint32_t bits = 0;
  for (unsigned r = 0; r < 7; ++r) {
    unsigned ones = 0;
    for (unsigned n = 0; n < 32; ++n) {
      if (((ECC32_COLUMNS[n] >> r) & 1u) != 0) ones += (data >> n) & 1u;
    }
    if (ones % 2 == 0) bits |= 1u << r;
  }
  return bits;
}

// The double word of a line's data words high and low: high holds data bits 32 to 63.
std::uint32_t LineCheckBits(std::uint32_t low, std::uint32_t high, std::uint8_t eccAlgorithm) {
  const std::uint64_t data = std::uint64_t{high} << 32 | low;
  return eccAlgorithm == ECC_HM ? CheckBits64(data, HAMMING_TABLE) : CheckBits64(data, HSIAO_TABLE);
}

// What the read of one line feeds into the MISRs.
struct sLineRead {
  std::uint32_t words[MISR_WORD_COUNT];
};

// A C Flash or D Flash line: its four data words, then its ECC word, 0x03000300 with the check
// bits of data words 0 and 1 in bits 0 to 7 and those of words 2 and 3 in bits 16 to 23.
sLineRead ReadWideLine(const std::uint8_t* line, std::uint8_t eccAlgorithm) {
  sLineRead read{};
  for (unsigned i = 0; i < 4; ++i) read.words[i] = BigEndianWord(line + 4 * i);
  read.words[4] = 0x03000300u | LineCheckBits(read.words[2], read.words[3], eccAlgorithm) << 16 |
                  LineCheckBits(read.words[0], read.words[1], eccAlgorithm);
  return read;
}

// An Optimized D Flash line: its data word, then its ECC word, 0x80 with its 7 check bits.
sLineRead ReadDfoLine(const std::uint8_t* line) {
  sLineRead read{};
  read.words[0] = BigEndianWord(line);
  read.words[1] = 0x80u | CheckBits32(read.words[0]);
  return read;
}

bool InSelectedBlock(const sBlockMap& map, std::uint32_t offset) {
  for (std::uint32_t r = 0; r < map.rangeCount; ++r) {
    if (map.ranges[r].start <= offset && offset < map.ranges[r].end) return true;
  }
  return false;
}

// The lines of the array with whether a selected block holds them. The array does not change
// during the check, so a line is read at its first visit and its words kept for the later ones.
class ArrayReader {
 public:
  ArrayReader(const sCheck& check, std::uint32_t lineSize)
      : check_(check),
        lineSize_(lineSize),
        lines_(check.settings.arraySize / lineSize),
        selected_(lines_.size()),
        read_(lines_.size(), false) {
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      selected_[k] = InSelectedBlock(check.map, static_cast<std::uint32_t>(k * lineSize));
    }
  }

  // Feeds the line at offset into every MISR when a selected block holds it.
  void Visit(std::uint32_t offset, sMISR* misr) {
    const std::size_t k = offset / lineSize_;
    if (k >= lines_.size() || !selected_[k]) return;
    if (!read_[k]) {
      const std::uint8_t* line = check_.image + offset;
      lines_[k] = lineSize_ == DFO_LINE ? ReadDfoLine(line)
                                        : ReadWideLine(line, check_.settings.eccAlgorithm);
      read_[k] = true;
    }
    const unsigned words = lineSize_ == DFO_LINE ? 2 : MISR_WORD_COUNT;
    for (unsigned i = 0; i < words; ++i) misr->word[i] = Step(misr->word[i], lines_[k].words[i]);
  }

 private:
  const sCheck& check_;
  std::uint32_t lineSize_;
  std::vector<sLineRead> lines_;
  std::vector<bool> selected_;
  std::vector<bool> read_;
};

}  // namespace

std::vector<std::uint32_t> ProprietaryOrderVisits(std::uint32_t e) {
  std::vector<std::uint32_t> visits;
  // 1. Stride walks, for the strides f = 16, 32, 64, ... below e: the lines h, h + f, h + 2f,
  //    ... below e, for h = 0, 16, 32, ... below f.
  for (std::uint32_t f = WIDE_LINE; f < e; f *= 2) {
    for (std::uint32_t h = 0; h < f; h += WIDE_LINE) {
      for (std::uint32_t x = h; x < e; x += f) visits.push_back(x);
    }
  }
  // 2. The first line once more.
  visits.push_back(0);
  // 3. An ascending walk over every line.
  for (std::uint32_t x = 0; x < e; x += WIDE_LINE) visits.push_back(x);
  // 4. Walking ones below the top line: 0, e - 16 - p, 0 for p = 16, 32, ... below e.
  for (std::uint32_t p = WIDE_LINE; p < e; p *= 2) {
    visits.push_back(0);
    visits.push_back(e - WIDE_LINE - p);
    visits.push_back(0);
  }
  // 5. Walking ones from the bottom: e - 16, p, e - 16 for p = 16, 32, ... below e.
  for (std::uint32_t p = WIDE_LINE; p < e; p *= 2) {
    visits.push_back(e - WIDE_LINE);
    visits.push_back(p);
    visits.push_back(e - WIDE_LINE);
  }
  return visits;
}

sMISR ReferenceMisrs(const sCheck& check) {
  const sCheckSettings& settings = check.settings;
  sMISR misr{};
  const bool wide = settings.flashType == FLASH_CF || settings.flashType == FLASH_DF;
  if (!wide && settings.flashType != FLASH_DFO) return misr;
  ArrayReader array(check, wide ? WIDE_LINE : DFO_LINE);
  if (settings.addressSequence == SEQ_SEQUENTIAL) {
    // Every line of the array, ascending; the reader feeds those of selected blocks.
    for (std::uint32_t x = 0; x < settings.arraySize; x += wide ? WIDE_LINE : DFO_LINE) {
      array.Visit(x, &misr);
    }
    return misr;
  }
  // Optimized D Flash has no proprietary order: its check feeds nothing.
  if (!wide) return misr;
  // The proprietary order covers 2 MB with interleave or at the high base 0x280000, 512 KB
  // otherwise; lines past the array are never selected.
  const bool wideExtent = settings.interleaved == 1 || settings.effectiveBase == 0x280000;
  for (std::uint32_t x : ProprietaryOrderVisits(wideExtent ? 0x200000 : 0x80000)) {
    array.Visit(x, &misr);
  }
  return misr;
}
