/*
 * Turns the text of an Intel HEX file into runs of data bytes at 32-bit addresses and hands them
 * to a callback. StartIhexReader must come first, then ReadIhexChunk for the chunks in file order,
 * then FinishIhexReader for a last line that has no line feed. The reader struct carries what must
 * survive between chunks: the unfinished line, the base address, the line number and the first
 * fault. A complete line goes through ReadLine or straight to ReadRecord, which checks the whole
 * record before it changes the base or calls the sink. After a fault, nothing more is read.
 */
#include "srecord/ihex_reader.h"

#include <cstring>

#include "misr/cpu_features.h"
#include "srecord/hex_digit.h"
#include "srecord/srecord_vector.h"

namespace {

// A record holds its byte count, two address bytes, its type, its data and a checksum byte.
constexpr std::size_t RECORD_OVERHEAD = 5;
// 260 bytes: a byte count of 0xFF plus the five others. ReadRecord sizes its stack buffer by this.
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
bool DecodePairsPortable(const char* text, std::size_t count, std::uint8_t* bytes) {
  int bad = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int high = HexDigitValue(text[2 * k]);
    const int low = HexDigitValue(text[2 * k + 1]);
    // One negative digit value leaves the sign bit set in bad, so a single test after the loop
    // covers all the characters.
    bad |= high | low;
    bytes[k] = static_cast<std::uint8_t>((high & 0xF) << 4 | (low & 0xF));
  }
  return bad >= 0;
}

#if TOLVANE_X86_VECTOR
// The same, 16 bytes at a time from 32 characters in one AVX2 register.
__attribute__((target("avx2"))) bool DecodePairsAvx2(const char* text, std::size_t count,
                                                     std::uint8_t* bytes) {
  bool digits = true;
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    __m128i line;
    // A bad line is remembered and the loop goes on, so on false the bytes already written mean
    // nothing.
    digits &= DecodeHexLineAvx2(text + 2 * k, &line);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + k), line);
  }
  // The portable form takes the fewer than 16 pairs left over, so nothing past the text is read:
  // 21 bytes make one vector step and five single ones.
  return DecodePairsPortable(text + 2 * k, count - k, bytes + k) && digits;
}

bool DecodePairsSse2(const char* text, std::size_t count, std::uint8_t* bytes) {
  bool digits = true;
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    __m128i line;
    digits &= DecodeHexLineSse2(text + 2 * k, &line);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + k), line);
  }
  return DecodePairsPortable(text + 2 * k, count - k, bytes + k) && digits;
}
#endif

using PairDecoder = bool (*)(const char* text, std::size_t count, std::uint8_t* bytes);

// The widest form that the processor has wins. ReadIhexChunk asks once per chunk and passes the
// answer down, so the choice is not repeated for each record.
PairDecoder ChoosePairDecoder() {
#if TOLVANE_X86_VECTOR
  if (CpuFeatures().avx2) return DecodePairsAvx2;
  if (CpuFeatures().sse2) return DecodePairsSse2;
#endif
  return DecodePairsPortable;
}

// Picks the fault for an overlong record, which is never decoded.
bool AllHexDigits(const char* text, std::size_t length) {
  for (std::size_t k = 0; k < length; ++k) {
    if (HexDigitValue(text[k]) < 0) return false;
  }
  return true;
}

// The sum modulo 256. The checksum byte brings the sum of a good record to 0: in ":00000001FF" it
// is 0x01 + 0xFF = 0x100, whose low byte is 0.
std::uint8_t ByteSum(const std::uint8_t* bytes, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t k = 0; k < count; ++k) sum += bytes[k];
  return static_cast<std::uint8_t>(sum);
}

// Returns false so that a caller can record the fault and leave in one statement.
bool Refuse(sIhexReader* reader, IhexFault fault) {
  reader->fault = fault;
  return false;
}

// Reads one record: the line from its ':' up to its line end, which is not part of it.
bool ReadRecord(sIhexReader* reader, PairDecoder decode, const char* text, std::size_t length) {
  const char* hex = text + 1;
  const std::size_t hexChars = length - 1;
  const std::size_t count = hexChars / 2;
  std::uint8_t bytes[MAX_RECORD_BYTES + 16];
  // This must come before decode, which writes count bytes into the fixed buffer.
  if (count > MAX_RECORD_BYTES) {
    return Refuse(reader, AllHexDigits(hex, hexChars) ? IHEX_LENGTH : IHEX_NOT_HEX);
  }
  // decode sees whole pairs only, so an odd last character is checked here. A bad character is
  // reported ahead of a wrong length.
  if (!decode(hex, count, bytes) || (hexChars % 2 != 0 && HexDigitValue(hex[hexChars - 1]) < 0)) {
    return Refuse(reader, IHEX_NOT_HEX);
  }
  // Past this test the four header bytes and the checksum byte are known to exist, with exactly
  // bytes[0] data bytes between them.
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
      // In a segment, 16 bytes at offset 0xFFF0 end exactly at 0x10000 and pass; one more is
      // refused. With a linear base a record may cross a 64 KB boundary, and the 64-bit sum keeps
      // a carry beyond 32 bits visible to the test.
      if (reader->segmented) {
        // The segment's 64 KB end where the 16-bit offset would wrap.
        if (offset + dataCount > 0x10000) return Refuse(reader, IHEX_SEGMENT_END);
        address = std::uint64_t{reader->base} + offset;
      } else {
        address = std::uint64_t{reader->base} + offset;
        if (address + dataCount > 0x100000000u) return Refuse(reader, IHEX_PAST_TOP);
      }
      ++reader->dataRecords;
      // data points into the local buffer, so the sink must use or copy the bytes during the call.
      reader->sink(static_cast<std::uint32_t>(address), data, dataCount);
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
      // Either type replaces both the base and the mode for the data records that follow. The
      // value 0x0800 gives base 0x8000 as a segment and 0x08000000 as a linear base.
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
bool ReadLine(sIhexReader* reader, PairDecoder decode, const char* text, std::size_t length) {
  if (length > 0 && text[length - 1] == '\r') --length;
  // The colon must be the very first character: a record with blanks before it ends as
  // IHEX_NO_COLON below.
  if (length > 0 && text[0] == ':') return ReadRecord(reader, decode, text, length);
  for (std::size_t k = 0; k < length; ++k) {
    if (!IsBlank(text[k])) return Refuse(reader, IHEX_NO_COLON);
  }
  return true;  // a blank line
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

void StartIhexReader(sIhexReader* reader, IhexDataSink sink) {
  reader->sink = sink;
  reader->partial.clear();
  reader->line = 1;
  // Until a base record comes, data lie at their bare 16-bit offset.
  reader->base = 0;
  reader->segmented = false;
  reader->ended = false;
  reader->fault = IHEX_FINE;
  reader->dataRecords = 0;
}

bool ReadIhexChunk(sIhexReader* reader, const char* data, std::size_t size) {
  if (reader->fault != IHEX_FINE) return false;
  const PairDecoder decode = ChoosePairDecoder();
  std::size_t i = 0;
  // A line begun in an earlier chunk is completed and read first; the loop below then starts just
  // after its line feed.
  if (!reader->partial.empty()) {
    const void* found = std::memchr(data, '\n', size);
    if (found == nullptr) {
      // Nothing after the end record counts, so its rest need not be kept.
      if (!reader->ended) reader->partial.append(data, size);
      return true;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    reader->partial.append(data, end);
    if (!reader->ended &&
        !ReadLine(reader, decode, reader->partial.data(), reader->partial.size())) {
      return false;
    }
    reader->partial.clear();
    ++reader->line;
    i = end + 1;
  }
  while (i < size && !reader->ended) {
    const char* text = data + i;
    const std::size_t left = size - i;
    // The line end of a record is where its byte count says; anything else is looked for.
    if (left > 11 && text[0] == ':') {
      // A record is ':' and five pairs, 11 characters, plus two for each data byte: a count of
      // 0x10 puts the line end at index 43. When it is not there, or the chunk stops short of it,
      // the search below takes the line instead.
      const int high = HexDigitValue(text[1]);
      const int low = HexDigitValue(text[2]);
      if ((high | low) >= 0) {
        const std::size_t length = 11 + 2 * static_cast<std::size_t>(high << 4 | low);
        std::size_t crlf = 0;
        if (length < left && text[length] == '\r') crlf = 1;
        if (length + crlf < left && text[length + crlf] == '\n') {
          if (!ReadRecord(reader, decode, text, length)) return false;
          ++reader->line;
          i += length + crlf + 1;
          continue;
        }
      }
    }
    const void* found = std::memchr(text, '\n', left);
    if (found == nullptr) {
      // The chunk need not outlive this call, so the cut-off line is copied and waits for the next
      // one.
      reader->partial.assign(text, left);
      return true;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    if (!ReadLine(reader, decode, text, length)) return false;
    // Counted only once the line has been accepted, so after a fault the number is that of the
    // refused line.
    ++reader->line;
    i += length + 1;
  }
  return true;
}

// The partial line is complete now that no more text can follow. Reaching the end without an end
// record is not a fault here.
bool FinishIhexReader(sIhexReader* reader) {
  if (reader->fault != IHEX_FINE) return false;
  if (!reader->ended && !reader->partial.empty()) {
    if (!ReadLine(reader, ChoosePairDecoder(), reader->partial.data(), reader->partial.size())) {
      return false;
    }
  }
  reader->partial.clear();
  return true;
}
