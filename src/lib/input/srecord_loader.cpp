#include "lib/input/srecord_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "lib/input/file_chunks.h"
#include "lib/input/formatted.h"
#include "lib/input/source_facts.h"
#include "lib/input/srecord_tokens.h"
#include "lib/input/srecord_vector.h"
#include "lib/input/text_mark.h"
#include "platform/cpu_features.h"
#include "platform/paths.h"

namespace {

// Whether one of the 8 characters is below 0x21, which every separator is.
bool HasCharBelow0x21(const char* text) {
  std::uint64_t chars;
  std::memcpy(&chars, text, sizeof chars);
  constexpr std::uint64_t ONES = 0x0101010101010101u;
  return ((chars - 0x21 * ONES) & ~chars & 0x80 * ONES) != 0;
}

// Index of the first separator at or after i, or size. Eight characters at a time while none
// of them can be a separator.
std::size_t FindSeparator(const char* data, std::size_t i, std::size_t size) {
  for (;;) {
    while (size - i >= 8 && !HasCharBelow0x21(data + i)) i += 8;
    const std::size_t stop = size - i >= 8 ? i + 8 : size;
    for (; i < stop; ++i) {
      if (IsRecordSeparator(data[i])) return i;
    }
    if (i == size) return size;
  }
}

// The 16 bytes that 32 characters give as hex pairs, high nibble first, into bytes; false
// when one of the characters is no hex digit. Written without early exits, so that the compiler
// can decode a whole line at once.
bool DecodeHexLine(const char* pairs, std::uint8_t* bytes) {
  unsigned char nibble[32];
  unsigned char bad = 0;
  for (unsigned k = 0; k < 32; ++k) {
    const auto c = static_cast<unsigned char>(pairs[k]);
    const auto digit = static_cast<unsigned char>(c - '0');
    const auto letter = static_cast<unsigned char>((c | 0x20) - 'a');
    bad |= static_cast<unsigned char>((digit > 9) & (letter > 5));
    // '0' to '9' keep their low four bits, 'A' to 'F' and 'a' to 'f' (bit 6 set) add 9 to them
    nibble[k] = static_cast<unsigned char>((c & 0xF) + 9 * ((c >> 6) & 1));
  }
  for (unsigned k = 0; k < 16; ++k) {
    bytes[k] = static_cast<std::uint8_t>(nibble[2 * k] << 4 | nibble[2 * k + 1]);
  }
  return bad == 0;
}

// Writes the 16 bytes into line; a byte of 0xFF leaves the line's byte as it is, as erased
// flash already reads 0xFF.
void StoreLineKeepingErased(const std::uint8_t* bytes, std::uint8_t* line) {
  for (unsigned k = 0; k < 16; ++k) line[k] = bytes[k] == 0xFF ? line[k] : bytes[k];
}

// Writes into line the 16 bytes that 32 characters give as hex pairs, high nibble first,
// leaving the bytes of value 0xFF unwritten; false, with line untouched, when one of the
// characters is no hex digit. Kept out of line, because inlined into the loop of
// StoreDataBytes it is decoded a byte at a time again.
[[gnu::noinline]] bool StoreHexLine(const char* pairs, std::uint8_t* line) {
  std::uint8_t bytes[16];
  if (!DecodeHexLine(pairs, bytes)) return false;
  StoreLineKeepingErased(bytes, line);
  return true;
}

}  // namespace

namespace {

// The data byte that two characters give by the digit rules (high character first):
// (value(high) * 16) | value(low), kept to 8 bits, a non-digit counting -1. Indexed by the
// two characters as they lie in memory, high character in the low byte of the index.
struct sPairBytes {
  std::uint8_t value[1 << 16];
};

constexpr sPairBytes MakePairBytes() {
  sPairBytes pairs{};
  for (unsigned high = 0; high < 256; ++high) {
    const int highValue = hex_detail::HEX_DIGIT_TABLE[high];
    for (unsigned low = 0; low < 256; ++low) {
      pairs.value[high | low << 8] =
          static_cast<std::uint8_t>(((highValue * 16) | hex_detail::HEX_DIGIT_TABLE[low]) & 0xFF);
    }
  }
  return pairs;
}

constexpr sPairBytes PAIR_BYTES = MakePairBytes();

std::uint8_t DecodeDataByte(const char* pair) {
  return PAIR_BYTES.value[static_cast<unsigned char>(pair[0]) |
                          static_cast<unsigned>(static_cast<unsigned char>(pair[1])) << 8];
}

// Data bytes given as hex pairs, as an S-record holds them.
struct sHexPairBytes {
  const char* pairs;
  std::uint8_t At(std::uint64_t k) const { return DecodeDataByte(pairs + 2 * k); }
  void Skip(std::uint32_t count) { pairs += 2 * count; }
  // Writes the whole 16-byte line; false, with line untouched, where a character is no digit.
  bool StoreLine(std::uint8_t* line) const { return StoreHexLine(pairs, line); }
};

// Data bytes as they are, as the other input formats give them.
struct sPlainBytes {
  const std::uint8_t* bytes;
  std::uint8_t At(std::uint64_t k) const { return bytes[k]; }
  void Skip(std::uint32_t count) { bytes += count; }
  bool StoreLine(std::uint8_t* line) const {
#if TOLVANE_X86_VECTOR
    StoreLineKeepingErasedSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), line);
#else
    StoreLineKeepingErased(bytes, line);
#endif
    return true;
  }
};

// Stores count data bytes from the global address on, and counts the ones that are dropped.
// Bytes are taken one 16-byte line of addresses at a time: the line is mapped once and, when
// all its bytes land inside the image, written directly; a line that the mapping drops is not
// even decoded, and its bytes are counted all at once. The run may not wrap past 0xFFFFFFFF
// within a 16-byte line (it never can: a line never does).
template <class Bytes>
void PlaceBytes(sImageLoad* load, std::uint32_t address, Bytes bytes, std::uint32_t count) {
  const sPlacement place = load->place;
  sLoadTotals& loadTotals = load->totals;
  const std::uint64_t base = place.base;
  const std::uint64_t imageEnd = place.end;
  while (count > 0) {
    const std::uint32_t room = 16 - (address & 15);
    const std::uint32_t run = count < room ? count : room;
    std::uint32_t target;
    if (!MapDataAddress(place, address, &target)) {
      loadTotals.otherBank += run;
    } else {
      // The run stays inside one 16-byte line, which never wraps past 0xFFFFFFFF.
      const std::uint64_t begin = ApplyHighWindow(place, target);
      const std::uint64_t end = begin + run;
      const std::uint64_t first = begin > base ? begin : base;
      const std::uint64_t last = end < imageEnd ? end : imageEnd;
      if (first >= last) {
        loadTotals.outsideArray += run;
      } else {
        std::uint8_t* line = load->image + (first - base);
        const bool wholeLine = first == begin && last == end && run == 16;
        const bool stored = wholeLine && bytes.StoreLine(line);
        if (!stored) {
          // A line that reaches past an end of the image, a short run, or a non-digit: byte
          // by byte, keeping only the bytes inside the image.
          loadTotals.outsideArray += run - (last - first);
          const std::uint64_t skipped = first - begin;
          for (std::uint64_t k = 0; k < last - first; ++k) {
            const std::uint8_t byte = bytes.At(skipped + k);
            if (byte != 0xFF) line[k] = byte;  // erased flash already reads 0xFF
          }
        }
      }
    }
    address += run;
    bytes.Skip(run);
    count -= run;
  }
}

// Stores count data bytes, given as hex pairs, from the global address on, and counts them.
[[gnu::noinline]] void StoreDataBytes(sImageLoad* load, std::uint32_t address, const char* pairs,
                                      std::uint32_t count) {
  PlaceBytes(load, address, sHexPairBytes{pairs}, count);
}

// The hex decoding of the record loop below, portable form.
struct sPortableHex {
  struct sLine {
    std::uint8_t byte[16];
  };
  // The address of the record at text, whose first 16 characters lie in the text; false when
  // one of the byte count and address characters is no hex digit.
  static bool RecordStart(const char* text, unsigned addressDigits, std::uint32_t* address) {
    int bad = HexDigitValue(text[2]) | HexDigitValue(text[3]);
    std::uint32_t value = 0;
    for (unsigned k = 4; k < 4 + addressDigits; ++k) {
      const int digit = HexDigitValue(text[k]);
      bad |= digit;
      value = value << 4 | static_cast<unsigned>(digit & 0xF);
    }
    *address = value;
    return bad >= 0;
  }
  static bool Decode(const char* pairs, sLine* line) { return DecodeHexLine(pairs, line->byte); }
  // Whether one of the 32 characters from chars on is below 0x21, as every separator is.
  static bool HasCharBelow0x21(const char* chars) {
    bool below = false;
    for (unsigned k = 0; k < 32; k += 8) below |= ::HasCharBelow0x21(chars + k);
    return below;
  }
  static void Store(const sLine& line, std::uint8_t* target) {
    StoreLineKeepingErased(line.byte, target);
  }
  static void Save(const sLine& line, std::uint8_t* bytes) {
    std::memcpy(bytes, line.byte, sizeof line.byte);
  }
  static sLine Load(const std::uint8_t* bytes) {
    sLine line;
    std::memcpy(line.byte, bytes, sizeof line.byte);
    return line;
  }
};

#if TOLVANE_X86_VECTOR
struct sSse2Hex {
  using sLine = __m128i;
  static bool RecordStart(const char* text, unsigned addressDigits, std::uint32_t* address) {
    return DecodeRecordStartSse2(text, addressDigits, address);
  }
  static bool Decode(const char* pairs, sLine* line) { return DecodeHexLineSse2(pairs, line); }
  static bool HasCharBelow0x21(const char* chars) { return HasCharBelow0x21Sse2(chars); }
  static void Store(sLine line, std::uint8_t* target) { StoreLineKeepingErasedSse2(line, target); }
  static void Save(sLine line, std::uint8_t* bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), line);
  }
  static sLine Load(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
};

#endif

// What a run of records adds to the totals.
struct sRunTotals {
  std::uint64_t records, bytes, outside, otherBank;
};

// Stores one decoded 16-byte line of data at the global address of its first byte, a multiple
// of 16; pairs are its characters, for a line that reaches past an end of the image.
template <class Hex>
inline void StorePlainLine(sImageLoad* load, const sPlacement& place, std::uint8_t* image,
                           const typename Hex::sLine& line, std::uint32_t address,
                           const char* pairs, sRunTotals* totals) {
  std::uint32_t target;
  if (!MapDataAddress(place, address, &target)) {
    totals->otherBank += 16;
    return;
  }
  const std::uint64_t begin = ApplyHighWindow(place, target);
  if (begin >= place.base && begin + 16 <= place.end) {
    Hex::Store(line, image + (begin - place.base));
  } else if (begin + 16 <= place.base || begin >= place.end) {
    totals->outside += 16;
  } else {
    StoreDataBytes(load, address, pairs, 16);
  }
}

// The layout that a run of records shares: those whose first four characters are the same
// have the same type, byte count and so length.
struct sRecordShape {
  std::uint32_t head;      // the first four characters, as they lie in memory
  unsigned addressDigits;  // 4, 6 or 8
  std::size_t length;      // characters of the token
};

// Where the 16-byte line of data at a global address, a multiple of 16, goes: 0 dropped by the
// bank mapping, 1 outside the image, 2 in the image at *offset, 3 across an end of the image.
inline unsigned PlaceLine(const sPlacement& place, std::uint32_t address, std::uint64_t* offset) {
  std::uint32_t target;
  if (!MapDataAddress(place, address, &target)) return 0;
  const std::uint64_t begin = ApplyHighWindow(place, target);
  *offset = begin - place.base;
  if (begin >= place.base && begin + 16 <= place.end) return 2;
  if (begin + 16 <= place.base || begin >= place.end) return 1;
  return 3;
}

// How far ahead of the record at hand the loop asks for the text (measured on the worst case).
constexpr std::size_t PREFETCH_AHEAD = 1024;

// Loads records of the shape whose data are LINES whole 16-byte lines of addresses, one
// after the other from data[i], for as long as they have it, end in a line feed or CR LF, are
// hex digits throughout (a line that goes to the other bank only holds no separator) and
// each line lands wholly inside or wholly outside the image; returns where it stopped. No call on
// the way, so that the constants stay in registers.
template <class Hex, unsigned LINES>
std::size_t LoadShapedRecords(const char* data, std::size_t i, std::size_t size,
                              const sRecordShape& shape, const sPlacement& place,
                              std::uint8_t* image, sRunTotals* totals) {
  using sLine = typename Hex::sLine;
  const std::size_t length = shape.length;
  const std::size_t dataStart = 4 + shape.addressDigits;
  const bool linear = !place.interleaved && !place.highWindow;
  // The mapping moves whole 16-byte lines to 16-byte boundaries.
  const bool wholeLines = place.base % 16 == 0 && place.end % 16 == 0;
  const bool interleavedPairs = place.interleaved && !place.highWindow && wholeLines;
  std::uint64_t records = 0;
  while (size - i > length + 1) {
    const char* text = data + i;
    // The text streams in from memory: asked for well ahead, it is there when it is read.
    __builtin_prefetch(text + PREFETCH_AHEAD);
    std::uint32_t head;
    std::memcpy(&head, text, sizeof head);
    if (head != shape.head) break;
    const char after = text[length];
    std::size_t next = i + length + 1;
    if (after == '\r' && text[length + 1] == '\n') {
      ++next;
    } else if (after != '\n') {
      break;
    }
    std::uint32_t address;
    if (!Hex::RecordStart(text, shape.addressDigits, &address) || (address & 15) != 0) break;
    const char* pairs = text + dataStart;
    constexpr std::uint32_t SPAN = 16 * LINES;
    sLine line[LINES];
    if (linear && address <= 0xFFFFFFFF - (SPAN - 1)) {
      bool digits = true;
      for (unsigned k = 0; k < LINES; ++k) digits &= Hex::Decode(pairs + 32 * k, &line[k]);
      if (!digits) break;
      // Without bank mapping and high window the lines stay together, where they do not wrap.
      if (address >= place.base && std::uint64_t{address} + SPAN <= place.end) {
        std::uint8_t* target = image + (address - place.base);
        for (unsigned k = 0; k < LINES; ++k) Hex::Store(line[k], target + 16 * k);
      } else if (std::uint64_t{address} + SPAN <= place.base || address >= place.end) {
        totals->outside += SPAN;
      } else {
        break;
      }
      ++records;
      i = next;
      continue;
    }
    if (LINES == 2 && interleavedPairs && address >= ALTERNATE_START && (address & 31) == 0) {
      // Interleaved above 0x80000, a record of two lines from a 32-byte boundary: its first line
      // belongs to bank 0 and its second to bank 1, each packed at half the distance from
      // 0x80000 into its bank's part of the array. Only the line of the run's bank is decoded;
      // the other one only must not hold a separator, which would cut the record into tokens.
      if (!Hex::Decode(pairs + 32 * place.bank, &line[0]) ||
          Hex::HasCharBelow0x21(pairs + 32 * (1 - place.bank))) {
        break;
      }
      const std::uint64_t offset =
          std::uint64_t{AlternateLineTarget(place.bank, address)} - place.base;
      if (offset < place.end - place.base) {
        Hex::Store(line[0], image + offset);
      } else {
        totals->outside += 16;
      }
      totals->otherBank += 16;
      ++records;
      i = next;
      continue;
    }
    bool digits = true;
    for (unsigned k = 0; k < LINES; ++k) digits &= Hex::Decode(pairs + 32 * k, &line[k]);
    if (!digits) break;
    if (wholeLines) {
      // Image ends on 16-byte boundaries: every line lands wholly inside or wholly outside.
      for (unsigned k = 0; k < LINES; ++k) {
        std::uint32_t target;
        if (!MapDataAddress(place, address + 16 * k, &target)) {
          totals->otherBank += 16;
          continue;
        }
        // below the image the difference wraps to far beyond it
        const std::uint64_t offset = std::uint64_t{ApplyHighWindow(place, target)} - place.base;
        if (offset < place.end - place.base) {
          Hex::Store(line[k], image + offset);
        } else {
          totals->outside += 16;
        }
      }
    } else {
      std::uint64_t offset[LINES];
      unsigned fate[LINES];
      bool across = false;
      for (unsigned k = 0; k < LINES; ++k) {
        fate[k] = PlaceLine(place, address + 16 * k, &offset[k]);
        across |= fate[k] == 3;
      }
      if (across) break;
      for (unsigned k = 0; k < LINES; ++k) {
        if (fate[k] == 2) {
          Hex::Store(line[k], image + offset[k]);
        } else if (fate[k] == 1) {
          totals->outside += 16;
        } else {
          totals->otherBank += 16;
        }
      }
    }
    ++records;
    i = next;
  }
  totals->records += records;
  totals->bytes += records * 16 * LINES;
  return i;
}

// Loads, in place, the records from data[i], a token start, on for as long as they have the
// shape that nearly every file holds, and returns where it stopped: at size, at separators, or
// at the start of a token that it leaves to LoadSRecordToken. The shape: an S1, S2 or S3
// record with at least one data byte whose count, address and data characters are all hex
// digits and whose token ends where its byte count says, on a separator inside the chunk.
// LoadSRecordToken would store its bytes exactly as done here, and the tokenizer would go on
// after that separator too.
template <class Hex>
std::size_t LoadPlainRecords(sImageLoad* load, const char* data, std::size_t i, std::size_t size) {
  using sLine = typename Hex::sLine;
  const sPlacement place = load->place;
  std::uint8_t* const image = load->image;
  sRunTotals totals{};
  std::uint16_t lastCountChars = 0;  // no pair of hex digits
  std::uint32_t lastCount = 0;
  sRecordShape shape{};
  unsigned shapeLines = 0;  // data lines of the records of that shape, none yet
  while (size - i >= 16) {
    if (shapeLines == 2) {
      i = LoadShapedRecords<Hex, 2>(data, i, size, shape, place, image, &totals);
    } else if (shapeLines == 1) {
      i = LoadShapedRecords<Hex, 1>(data, i, size, shape, place, image, &totals);
    }
    if (size - i < 16) break;
    const char* text = data + i;
    const unsigned addressDigits = DataRecordAddressDigits(text[1]);
    if (addressDigits == 0 || IsRecordSeparator(text[0])) break;
    // Records of one file nearly always share their byte count: taken from the last record
    // while its two characters repeat, the start of the next record does not wait for the
    // decoding of this one.
    std::uint16_t countChars;
    std::memcpy(&countChars, text + 2, sizeof countChars);
    if (countChars != lastCountChars) {
      const int high = HexDigitValue(text[2]);
      const int low = HexDigitValue(text[3]);
      if (high < 0 || low < 0) break;
      lastCountChars = countChars;
      lastCount = static_cast<std::uint32_t>(16 * high + low);
    }
    const std::uint32_t count = lastCount;
    std::uint32_t address;
    if (!Hex::RecordStart(text, addressDigits, &address)) break;
    const std::size_t length = 4 + 2 * std::size_t{count};
    const std::uint32_t overhead = addressDigits / 2 + 1;  // address bytes and checksum byte
    if (count <= overhead || length >= size - i) break;
    // The checksum characters need no look: were one a separator, the token would still hold
    // every data pair, and a lone character after it is no record.
    const char after = text[length];
    if (after != '\n' && !IsRecordSeparator(after)) break;
    const std::uint32_t n = count - overhead;
    const char* pairs = text + 4 + addressDigits;
    if (n == 32 || n == 16) {
      std::memcpy(&shape.head, text, sizeof shape.head);
      shape.addressDigits = addressDigits;
      shape.length = length;
      shapeLines = n / 16;
    }

    if ((address & 15) == 0 && n == 32) {
      // Two whole 16-byte lines of addresses, the commonest records, in registers.
      sLine first, second;
      bool digits = Hex::Decode(pairs, &first);
      digits &= Hex::Decode(pairs + 32, &second);
      if (!digits) break;
      StorePlainLine<Hex>(load, place, image, first, address, pairs, &totals);
      StorePlainLine<Hex>(load, place, image, second, address + 16, pairs + 32, &totals);
    } else if ((address & 15) == 0 && n == 16) {
      sLine line;
      if (!Hex::Decode(pairs, &line)) break;
      StorePlainLine<Hex>(load, place, image, line, address, pairs, &totals);
    } else {
      std::uint8_t bytes[256];
      bool digits = true;
      std::uint32_t k = 0;
      for (; k + 16 <= n; k += 16) {
        sLine line;
        digits &= Hex::Decode(pairs + 2 * k, &line);
        Hex::Save(line, bytes + k);
      }
      for (std::uint32_t c = 2 * k; c < 2 * n; ++c) digits &= HexDigitValue(pairs[c]) >= 0;
      if (!digits) break;
      if ((address & 15) != 0 || n % 16 != 0) {
        StoreDataBytes(load, address, pairs, n);
      } else {
        for (k = 0; k < n; k += 16) {
          StorePlainLine<Hex>(load, place, image, Hex::Load(bytes + k), address + k, pairs + 2 * k,
                              &totals);
        }
      }
    }
    ++totals.records;
    totals.bytes += n;

    i += length + 1;  // past the separator after the record
    if (after == '\r' && i < size && data[i] == '\n') ++i;
  }
  load->totals.dataRecords += totals.records;
  load->totals.dataBytes += totals.bytes;
  load->totals.outsideArray += totals.outside;
  load->totals.otherBank += totals.otherBank;
  return i;
}

using PlainRecordLoader = std::size_t (*)(sImageLoad* load, const char* data, std::size_t i,
                                          std::size_t size);

PlainRecordLoader ChoosePlainRecordLoader() {
#if TOLVANE_X86_VECTOR
  switch (CpuFormOf(CPU_PATH_SRECORD_RECORDS)) {
    case CPU_FORM_SSE2:
      return LoadPlainRecords<sSse2Hex>;
    default:
      break;
  }
#endif
  return LoadPlainRecords<sPortableHex>;
}

}  // namespace

void StartImageLoad(sImageLoad* load, const sCheckSettings& settings, std::uint8_t* image) {
  load->image = image;
  load->place = PlacementOf(settings);
  load->totals = sLoadTotals{};
  load->reader = sTokenReader{};
}

bool IsLoadableFile(const char* path) {
  std::error_code error;
  const std::filesystem::file_status status =
      std::filesystem::status(DecodeArgumentPath(path), error);
  if (error) return false;
  return std::filesystem::is_regular_file(status) || std::filesystem::is_character_file(status) ||
         std::filesystem::is_fifo(status);
}

void PlaceDataBytes(sImageLoad* load, std::uint32_t address, const std::uint8_t* bytes,
                    std::uint32_t count) {
  load->totals.dataBytes += count;
  const sPlacement place = load->place;
  if (!place.interleaved && !place.highWindow && address >= place.base &&
      std::uint64_t{address} + count <= place.end) {
    // The whole run lands in the image in order: no line needs a mapping of its own.
    std::uint8_t* target = load->image + (address - place.base);
    for (std::uint32_t k = 0; k < count; ++k) target[k] = bytes[k] == 0xFF ? target[k] : bytes[k];
    return;
  }
  if (!place.highWindow && place.base % 16 == 0 && place.end % 16 == 0) {
    // The mapping moves whole 16-byte lines to 16-byte boundaries: each whole line lands wholly
    // inside or wholly outside the image. The bytes before the first and after the last whole
    // line take the general way.
    const std::uint32_t head = std::min<std::uint32_t>(count, (16 - (address & 15)) & 15);
    PlaceBytes(load, address, sPlainBytes{bytes}, head);
    address += head;
    bytes += head;
    count -= head;
    sLoadTotals& totals = load->totals;
    std::uint8_t* const image = load->image;
    const std::uint64_t size = place.end - place.base;
    if (place.interleaved && address >= ALTERNATE_START && (address & 31) == 0) {
      // From 0x80000 up each 32 bytes are a line of bank 0 and a line of bank 1, each packed at
      // half the distance from 0x80000 into its bank's part of the array.
      for (; count >= 32; count -= 32, address += 32, bytes += 32) {
        const std::uint64_t offset =
            std::uint64_t{AlternateLineTarget(place.bank, address)} - place.base;
        if (offset < size) {
          sPlainBytes{bytes + 16 * place.bank}.StoreLine(image + offset);
        } else {
          totals.outsideArray += 16;
        }
        totals.otherBank += 16;
      }
    }
    for (; count >= 16; count -= 16, address += 16, bytes += 16) {
      std::uint32_t target;
      if (!MapDataAddress(place, address, &target)) {
        totals.otherBank += 16;
        continue;
      }
      const std::uint64_t offset = std::uint64_t{target} - place.base;  // wraps far beyond below
      if (offset < size) {
        sPlainBytes{bytes}.StoreLine(image + offset);
      } else {
        totals.outsideArray += 16;
      }
    }
  }
  PlaceBytes(load, address, sPlainBytes{bytes}, count);
}

void StoreImageByte(sImageLoad* load, std::uint32_t address, std::uint8_t byte) {
  const std::uint32_t windowed = ApplyHighWindow(load->place, address);
  const std::uint64_t base = load->place.base;
  if (windowed < base || windowed >= load->place.end) return;
  load->image[windowed - base] = byte;
}

void LoadSRecordToken(sImageLoad* load, const char* token, std::size_t length) {
  if (length < 2) return;
  std::size_t addressDigits;
  int overhead;  // address bytes and checksum byte, counted in the byte count
  switch (token[1]) {
    case '1':
      addressDigits = 4;
      overhead = 3;
      break;
    case '2':
      addressDigits = 6;
      overhead = 4;
      break;
    case '3':
      addressDigits = 8;
      overhead = 5;
      break;
    default:
      return;
  }
  const std::size_t dataStart = 4 + addressDigits;
  if (length < dataStart) return;

  // A character that is no hex digit counts -1 in its place, in every field.
  const sRecordHeader header = ReadRecordHeader(token, addressDigits);
  const std::uint32_t address = header.address;
  int dataBytes = header.byteCount - overhead;
  if (dataBytes <= 0) return;

  const std::size_t available = (length - dataStart) / 2;
  if (static_cast<std::size_t>(dataBytes) > available) dataBytes = static_cast<int>(available);
  if (dataBytes == 0) return;

  ++load->totals.dataRecords;
  load->totals.dataBytes += static_cast<std::uint32_t>(dataBytes);
  StoreDataBytes(load, address, token + dataStart, static_cast<std::uint32_t>(dataBytes));
}

void LoadSRecordChunk(sImageLoad* load, const char* data, std::size_t size) {
  sTokenReader* reader = &load->reader;
  const PlainRecordLoader loadPlainRecords = ChoosePlainRecordLoader();
  std::size_t i = 0;
  while (i < size) {
    if (!reader->inToken) {
      while (i < size && IsRecordSeparator(data[i])) ++i;
      if (i == size) return;
      const std::size_t after = loadPlainRecords(load, data, i, size);
      if (after != i) {
        i = after;
        continue;
      }
      reader->inToken = true;
      reader->kept = 0;
    }
    const std::size_t begin = i;
    i = FindSeparator(data, i, size);
    const std::size_t run = i - begin;
    if (i < size && reader->kept == 0) {
      // The whole token lies in this chunk: load it in place.
      LoadSRecordToken(load, data + begin, run < SRECORD_TOKEN_KEEP ? run : SRECORD_TOKEN_KEEP);
      reader->inToken = false;
      continue;
    }
    std::size_t room = SRECORD_TOKEN_KEEP - reader->kept;
    std::size_t copy = run < room ? run : room;
    for (std::size_t k = 0; k < copy; ++k) reader->token[reader->kept + k] = data[begin + k];
    reader->kept += copy;
    if (i < size) {
      LoadSRecordToken(load, reader->token, reader->kept);
      reader->inToken = false;
    }
  }
}

void FinishSRecordTokens(sImageLoad* load) {
  sTokenReader* reader = &load->reader;
  if (reader->inToken) LoadSRecordToken(load, reader->token, reader->kept);
  reader->inToken = false;
  reader->kept = 0;
}

void LoadSRecordChunks(sImageLoad* loads, std::size_t count, const char* data, std::size_t size) {
  // Each load touches only its own image and totals, so the order does not matter.
  for (std::size_t k = 0; k < count; ++k) LoadSRecordChunk(&loads[k], data, size);
}

namespace {

// One reading of an S-record file: the images it is loaded into, and what stopped it.
struct sFileLoad {
  sImageLoad* loads;
  std::size_t count;
  const char* path;
  sTextTaker text;
  sSourceFacts* facts;  // null: none wanted
  bool atStart;         // no byte of the file read yet
  Error error;          // why the reading stopped, when a chunk was refused
};

bool LoadFileChunk(void* context, const char* text, std::size_t size) {
  auto* load = static_cast<sFileLoad*>(context);
  // The first chunk holds the file's first four bytes, or all of it: a UTF-8 byte-order mark
  // there is no part of the first record. The hash and the patched copy take every byte.
  std::size_t skip = 0;
  if (load->atStart) {
    load->atStart = false;
    Result<std::size_t> mark = SkipInputMark(text, size, "s-record file", load->path);
    if (!mark.ok()) {
      load->error = std::move(mark).error();
      return false;
    }
    skip = *mark;
  }
  AddSourceBytes(load->facts, text, size);
  TakeText(load->text, text, size);
  LoadSRecordChunks(load->loads, load->count, text + skip, size - skip);
  return true;
}

}  // namespace

Status LoadSRecordFile(const char* path, sImageLoad* loads, std::size_t count,
                       sInputReading* reading) {
  if (path == nullptr) return HintError("Missing SRecord file argument.");
  // A directory opens on this platform and then reads nothing: refuse it like a missing file.
  if (!IsLoadableFile(path)) {
    return LineError(Formatted("Cannot open the s-record file for reading: %s.\n", path));
  }
  // Binary mode: the file gives the same records on every platform. A carriage return is a
  // separator anyway, and on Windows text mode would end the file at a stray 0x1A.
  std::FILE* file = OpenPathFile(path, "rb");
  if (file == nullptr) {
    return LineError(Formatted("Cannot open the s-record file for reading: %s.\n", path));
  }

  sFileLoad load{loads,
                 count,
                 path,
                 reading != nullptr ? reading->text : sTextTaker{},
                 reading != nullptr ? &reading->facts : nullptr,
                 true,
                 {}};
  StartSourceFacts(load.facts);
  StartText(load.text);
  const FileReading fileReading = ReadFileChunks(
      file, LoadFileChunk, &load, reading != nullptr ? ChunkBufferOf(reading) : nullptr,
      reading != nullptr ? &reading->pipeline : nullptr);
  std::fclose(file);
  if (fileReading == FILE_STOPPED) return std::move(load.error);
  TOLVANE_TRY(ReadingStatus(fileReading, path));
  for (std::size_t k = 0; k < count; ++k) FinishSRecordTokens(&loads[k]);
  FinishSourceFacts(load.facts);
  FinishText(load.text);
  return Status();
}
