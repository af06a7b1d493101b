#include "lib/input/ihex_reader.h"

#include <algorithm>
#include <cstring>

#include "lib/base/hex_digit.h"
#include "lib/input/srecord_vector.h"
#include "platform/cpu_features.h"

namespace {

// A record holds its byte count, two address bytes, its type, its data and a checksum byte.
constexpr std::size_t RECORD_OVERHEAD = 5;
constexpr std::size_t MAX_RECORD_BYTES = RECORD_OVERHEAD + 255;

constexpr std::uint8_t TYPE_DATA = 0x00;
constexpr std::uint8_t TYPE_END = 0x01;
constexpr std::uint8_t TYPE_SEGMENT_BASE = 0x02;
constexpr std::uint8_t TYPE_SEGMENT_START = 0x03;
constexpr std::uint8_t TYPE_LINEAR_BASE = 0x04;
constexpr std::uint8_t TYPE_LINEAR_START = 0x05;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The bytes of count hex pairs, high digit first; false when a character is no hex digit.
bool DecodePairs(const char* text, std::size_t count, std::uint8_t* bytes) {
  int bad = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int high = HexDigitValue(text[2 * k]);
    const int low = HexDigitValue(text[2 * k + 1]);
    bad |= high | low;
    bytes[k] = static_cast<std::uint8_t>((high & 0xF) << 4 | (low & 0xF));
  }
  return bad >= 0;
}

bool AllHexDigits(const char* text, std::size_t length) {
  for (std::size_t k = 0; k < length; ++k) {
    if (HexDigitValue(text[k]) < 0) return false;
  }
  return true;
}

std::uint8_t ByteSum(const std::uint8_t* bytes, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t k = 0; k < count; ++k) sum += bytes[k];
  return static_cast<std::uint8_t>(sum);
}

bool Refuse(sIhexReader* reader, IhexFault fault) {
  reader->fault = fault;
  return false;
}

void FlushStage(sIhexReader* reader) {
  if (reader->stageCount == 0) return;
  reader->sink(reader->context, reader->stageAddress, reader->stage, reader->stageCount);
  reader->stageCount = 0;
}

// Where the count data bytes of a record at address go: after the staged bytes when they follow
// them and fit, else at the start of the stage, whose bytes are handed over first. Records that
// follow one another never overlap, so the order in which bytes reach the image is kept.
std::uint8_t* StageRoom(sIhexReader* reader, std::uint32_t address, std::uint32_t count) {
  if (reader->stageCount != 0 &&
      (std::uint64_t{reader->stageAddress} + reader->stageCount != address ||
       reader->stageCount + count > IHEX_STAGE_SIZE)) {
    FlushStage(reader);
  }
  if (reader->stageCount == 0) reader->stageAddress = address;
  return reader->stage + reader->stageCount;
}

// The data of a record just written at StageRoom's place.
void CommitStage(sIhexReader* reader, std::uint32_t count) {
  reader->stageCount += count;
  ++reader->dataRecords;
}

// Reads one record: the line from its ':' up to its line end, which is not part of it.
bool ReadRecord(sIhexReader* reader, const char* text, std::size_t length) {
  const char* hex = text + 1;
  const std::size_t hexChars = length - 1;
  const std::size_t count = hexChars / 2;
  std::uint8_t bytes[MAX_RECORD_BYTES + 16];
  if (count > MAX_RECORD_BYTES) {
    return Refuse(reader, AllHexDigits(hex, hexChars) ? IHEX_LENGTH : IHEX_NOT_HEX);
  }
  if (!DecodePairs(hex, count, bytes) ||
      (hexChars % 2 != 0 && HexDigitValue(hex[hexChars - 1]) < 0)) {
    return Refuse(reader, IHEX_NOT_HEX);
  }
  if (hexChars % 2 != 0 || count < RECORD_OVERHEAD || count != RECORD_OVERHEAD + bytes[0]) {
    return Refuse(reader, IHEX_LENGTH);
  }
  if (ByteSum(bytes, count) != 0) return Refuse(reader, IHEX_CHECKSUM);
  const std::uint32_t dataCount = bytes[0];
  const std::uint32_t offset = static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
  const std::uint8_t* data = bytes + 4;
  switch (bytes[3]) {
    case TYPE_DATA: {
      if (dataCount == 0) return true;
      std::uint64_t address;
      if (reader->segmented) {
        // The segment's 64 KB end where the 16-bit offset would wrap.
        if (offset + dataCount > 0x10000) return Refuse(reader, IHEX_SEGMENT_END);
        address = std::uint64_t{reader->base} + offset;
      } else {
        address = std::uint64_t{reader->base} + offset;
        if (address + dataCount > 0x100000000u) return Refuse(reader, IHEX_PAST_TOP);
      }
      std::memcpy(StageRoom(reader, static_cast<std::uint32_t>(address), dataCount), data,
                  dataCount);
      CommitStage(reader, dataCount);
      return true;
    }
    case TYPE_END:
      if (dataCount != 0) return Refuse(reader, IHEX_TYPE_LENGTH);
      reader->ended = true;
      return true;
    case TYPE_SEGMENT_BASE:
    case TYPE_LINEAR_BASE: {
      if (dataCount != 2) return Refuse(reader, IHEX_TYPE_LENGTH);
      const std::uint32_t value = static_cast<std::uint32_t>(data[0]) << 8 | data[1];
      reader->segmented = bytes[3] == TYPE_SEGMENT_BASE;
      reader->base = reader->segmented ? value << 4 : value << 16;
      return true;
    }
    case TYPE_SEGMENT_START:
    case TYPE_LINEAR_START:
      // Where execution starts: nothing to place.
      if (dataCount != 4) return Refuse(reader, IHEX_TYPE_LENGTH);
      return true;
    default:
      return Refuse(reader, IHEX_UNKNOWN_TYPE);
  }
}

// Reads one line without its line feed (a carriage return before it is dropped here).
bool ReadLine(sIhexReader* reader, const char* text, std::size_t length) {
  if (length > 0 && text[length - 1] == '\r') --length;
  if (length > 0 && text[0] == ':') return ReadRecord(reader, text, length);
  for (std::size_t k = 0; k < length; ++k) {
    if (!IsBlank(text[k])) return Refuse(reader, IHEX_NO_COLON);
  }
  return true;  // a blank line
}

// The hex decoding of the record loop below: the four bytes of a record's fields, and 32
// characters into 16 bytes added to a sum that is kept modulo 256.
struct sPortableLines {
  using sSum = unsigned;
  static bool Fields(const char* text, std::uint8_t* fields) {
    return DecodePairs(text, 4, fields);
  }
  static bool Line(const char* pairs, std::uint8_t* bytes, sSum* sum) {
    if (!DecodePairs(pairs, 16, bytes)) return false;
    *sum += ByteSum(bytes, 16);
    return true;
  }
  static unsigned Total(sSum sum) { return sum; }
};

#if TOLVANE_X86_VECTOR
struct sSse2Lines {
  using sSum = __m128i;  // bytes added lane by lane, modulo 256
  // The fields of the 8 characters at text; the 8 after them are read too.
  static bool Fields(const char* text, std::uint8_t* fields) {
    __m128i nibbles;
    const __m128i digits =
        HexDigitBytesSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), &nibbles);
    const __m128i joined = JoinNibblesSse2(nibbles);
    const auto bytes =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(joined, joined)));
    std::memcpy(fields, &bytes, 4);
    return (_mm_movemask_epi8(digits) & 0xFF) == 0xFF;
  }
  static bool Line(const char* pairs, std::uint8_t* bytes, sSum* sum) {
    __m128i line;
    const bool digits = DecodeHexLineSse2(pairs, &line);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), line);
    *sum = _mm_add_epi8(*sum, line);
    return digits;
  }
  static unsigned Total(sSum sum) {
    const __m128i sums = _mm_sad_epu8(sum, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  }
};
#endif

// Reads, from data[i], a line start, the data records of 16 or 32 bytes that nearly every file
// holds, for as long as they come, and returns where it stopped: at the start of a line that
// it leaves to ReadLine, which refuses it or reads it otherwise. Such a record has hex digits
// throughout, a right checksum and its line end where its byte count says, and its data stay
// inside their segment and below 2^32; ReadLine would store it exactly as done here. One that
// has all that but its checksum is refused here, as ReadLine would refuse it.
template <class Lines>
std::size_t ReadDataRecords(sIhexReader* reader, const char* data, std::size_t i,
                            std::size_t size) {
  // The stage kept in registers: the stores of the decoded bytes may alias any byte of the
  // reader, so that its fields would be read again after each of them.
  std::uint8_t* const stage = reader->stage;
  std::uint32_t stageAddress = reader->stageAddress;
  std::uint32_t stageCount = reader->stageCount;
  const std::uint64_t base = reader->base;
  const bool segmented = reader->segmented;
  std::uint64_t records = 0;
  constexpr std::uint32_t HEAD_16 = ':' | '1' << 8 | '0' << 16;
  constexpr std::uint32_t HEAD_32 = ':' | '2' << 8 | '0' << 16;
  while (size - i > 11 + 2 * 32 + 1) {
    const char* text = data + i;
    // The byte count read from its characters, so that the line end can be looked at at once.
    std::uint32_t head;
    std::memcpy(&head, text, sizeof head);
    head &= 0xFFFFFF;
    const std::uint32_t count = head == HEAD_32 ? 32 : head == HEAD_16 ? 16 : 0;
    if (count == 0 || text[7] != '0' || text[8] != '0') break;
    const std::size_t length = 11 + 2 * std::size_t{count};
    std::size_t next = i + length + 1;
    if (text[length] == '\r' && text[length + 1] == '\n') {
      ++next;
    } else if (text[length] != '\n') {
      break;
    }
    std::uint8_t fields[4];
    if (!Lines::Fields(text + 1, fields)) break;
    const std::uint32_t offset = static_cast<std::uint32_t>(fields[1]) << 8 | fields[2];
    const std::uint64_t address = base + offset;
    if (segmented ? offset + count > 0x10000 : address + count > 0x100000000u) break;
    if (stageCount != 0 && (std::uint64_t{stageAddress} + stageCount != address ||
                            stageCount + count > IHEX_STAGE_SIZE)) {
      reader->stageAddress = stageAddress;
      reader->stageCount = stageCount;
      FlushStage(reader);
      stageCount = 0;
    }
    if (stageCount == 0) stageAddress = static_cast<std::uint32_t>(address);
    std::uint8_t* room = stage + stageCount;
    typename Lines::sSum lines{};
    bool digits = true;
    for (unsigned k = 0; k < count; k += 16) {
      digits &= Lines::Line(text + 9 + 2 * k, room + k, &lines);
    }
    const int high = HexDigitValue(text[length - 2]);
    const int low = HexDigitValue(text[length - 1]);
    const unsigned sum = Lines::Total(lines) + fields[0] + fields[1] + fields[2] +
                         static_cast<unsigned>((high & 0xF) << 4 | (low & 0xF));
    if (!digits || (high | low) < 0) break;
    if ((sum & 0xFF) != 0) {
      // Hex digits throughout and the length right: the checksum is what is wrong with it.
      reader->fault = IHEX_CHECKSUM;
      break;
    }
    stageCount += count;
    ++records;
    i = next;
  }
  reader->stageAddress = stageAddress;
  reader->stageCount = stageCount;
  reader->dataRecords += records;
  reader->line += records;
  return i;
}

using DataRecordLoop = std::size_t (*)(sIhexReader* reader, const char* data, std::size_t i,
                                       std::size_t size);

DataRecordLoop ChooseDataRecordLoop() {
#if TOLVANE_X86_VECTOR
  switch (CpuFormOf(CPU_PATH_IHEX_RECORDS)) {
    case CPU_FORM_SSE2:
      return ReadDataRecords<sSse2Lines>;
    default:
      break;
  }
#endif
  return ReadDataRecords<sPortableLines>;
}

}  // namespace

const char* IhexFaultText(IhexFault fault) {
  switch (fault) {
    case IHEX_NO_COLON:
      return "it does not start with ':'";
    case IHEX_NOT_HEX:
      return "it holds a character that is not a hex digit";
    case IHEX_LENGTH:
      return "its byte count disagrees with its length";
    case IHEX_TYPE_LENGTH:
      return "its byte count is wrong for its record type";
    case IHEX_CHECKSUM:
      return "its checksum is wrong";
    case IHEX_UNKNOWN_TYPE:
      return "its record type is unknown";
    case IHEX_SEGMENT_END:
      return "its data cross the end of their 64 KB segment";
    case IHEX_PAST_TOP:
      return "its data run past address 0xFFFFFFFF";
    case IHEX_FINE:
      break;
  }
  return "it is fine";
}

void StartIhexReader(sIhexReader* reader, IhexDataSink sink, void* context) {
  reader->sink = sink;
  reader->context = context;
  reader->stageAddress = 0;
  reader->stageCount = 0;
  reader->partial.clear();
  reader->line = 1;
  reader->base = 0;
  reader->segmented = false;
  reader->ended = false;
  reader->fault = IHEX_FINE;
  reader->dataRecords = 0;
}

bool ReadIhexChunk(sIhexReader* reader, const char* data, std::size_t size) {
  if (reader->fault != IHEX_FINE) return false;
  std::size_t i = 0;
  if (!reader->partial.empty()) {
    const void* found = std::memchr(data, '\n', size);
    if (found == nullptr) {
      // Nothing after the end record counts, so its rest need not be kept.
      if (!reader->ended) reader->partial.append(data, size);
      return true;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    reader->partial.append(data, end);
    if (!reader->ended && !ReadLine(reader, reader->partial.data(), reader->partial.size())) {
      return false;
    }
    reader->partial.clear();
    ++reader->line;
    i = end + 1;
  }
  const DataRecordLoop readDataRecords = ChooseDataRecordLoop();
  while (i < size && !reader->ended) {
    i = readDataRecords(reader, data, i, size);
    if (reader->fault != IHEX_FINE) return false;
    if (i == size) break;
    const char* text = data + i;
    const std::size_t left = size - i;
    const void* found = std::memchr(text, '\n', left);
    if (found == nullptr) {
      reader->partial.assign(text, left);
      return true;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    if (!ReadLine(reader, text, length)) return false;
    ++reader->line;
    i += length + 1;
  }
  return true;
}

void ReadIhexBlanks(sIhexReader* reader, const char* data, std::size_t size) {
  // Blank lines are accepted as they are. Of a blank start of a line only its being there
  // counts (a record must begin its line), so one character of it stands for all of it.
  reader->line += static_cast<std::uint64_t>(std::count(data, data + size, '\n'));
  std::size_t after = size;  // just past the last line feed
  while (after > 0 && data[after - 1] != '\n') --after;
  if (after > 0) {
    reader->partial.clear();
  } else if (!reader->partial.empty()) {
    return;
  }
  if (after < size) reader->partial.assign(1, data[after]);
}

bool FinishIhexReader(sIhexReader* reader) {
  if (reader->fault != IHEX_FINE) return false;
  if (!reader->ended && !reader->partial.empty()) {
    if (!ReadLine(reader, reader->partial.data(), reader->partial.size())) {
      return false;
    }
  }
  reader->partial.clear();
  FlushStage(reader);
  return true;
}
