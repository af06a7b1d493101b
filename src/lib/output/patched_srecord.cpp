#include "lib/output/patched_srecord.h"

#include <algorithm>

#include "lib/base/hex_digit.h"
#include "lib/input/srecord_loader.h"
#include "lib/input/srecord_tokens.h"
#include "lib/input/srecord_vector.h"
#include "lib/input/text_mark.h"
#include "platform/cpu_features.h"

namespace {

// The characters of a token that the scan keeps: as many as the loader reads, and as a strict
// record can have, so that a longer token is seen to be longer than what is kept.
constexpr std::size_t CARRY_KEEP = SRECORD_TOKEN_KEEP;

bool IsRecordLetter(char c) {
  return c == 'S' || c == 's';
}

bool IsLowerCaseRecord(std::string_view token) {
  for (std::size_t i = 2; i < token.size(); ++i) {
    const char c = token[i];
    if (c >= 'a' && c <= 'f') return true;
    if (c >= 'A' && c <= 'F') return false;
  }
  return token[0] == 's';
}

char HexChar(unsigned nibble, bool lowerCase) {
  const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  return digits[nibble & 15];
}

void AppendHex(std::string* text, std::uint32_t value, unsigned digits, bool lowerCase) {
  for (unsigned i = digits; i > 0; --i) text->push_back(HexChar(value >> (4 * (i - 1)), lowerCase));
}

unsigned ByteAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned>(HexDigitValue(text[i]) * 16 + HexDigitValue(text[i + 1]));
}

// The checksum of the byte pairs of a record from its byte count to the character before end.
unsigned Checksum(std::string_view record, std::size_t end) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < end; i += 2) sum += ByteAt(record, i);
  return 0xFF - (sum & 0xFF);
}

// S or s, type digit, hex digits only, exactly as long as the byte count says, and the
// checksum right. (Room for the address and the checksum needs no test: a record without it
// holds no data byte.)
bool IsStrictRecord(std::string_view token) {
  if (token.size() < 4 || !IsRecordLetter(token[0])) return false;
  for (std::size_t i = 2; i < token.size(); ++i) {
    if (HexDigitValue(token[i]) < 0) return false;
  }
  const std::size_t byteCount = ByteAt(token, 2);
  if (token.size() != 4 + 2 * byteCount) return false;
  return ByteAt(token, token.size() - 2) == Checksum(token, token.size() - 2);
}

std::size_t AddressDigits(char type) {
  return type == '1' ? 4 : type == '2' ? 6 : 8;
}

// A whole record: letter, type, byte count, address of addressDigits digits, data, checksum.
std::string MakeRecord(char letter, char type, std::uint32_t address, std::size_t addressDigits,
                       const std::uint8_t* data, std::size_t size, bool lowerCase) {
  std::string record{letter, type};
  AppendHex(&record, static_cast<std::uint32_t>(addressDigits / 2 + size + 1), 2, lowerCase);
  AppendHex(&record, address, static_cast<unsigned>(addressDigits), lowerCase);
  for (std::size_t i = 0; i < size; ++i) AppendHex(&record, data[i], 2, lowerCase);
  AppendHex(&record, Checksum(record, record.size()), 2, lowerCase);
  return record;
}

// Index of the first separator at or after i, or size.
std::size_t FindTokenEnd(const char* data, std::size_t i, std::size_t size) {
  while (i < size && !IsRecordSeparator(data[i])) ++i;
  return i;
}

// The address of a data record and the data bytes that the loader reads from it (none when
// it reads none); token holds kept characters of its length.
std::uint32_t ReadDataRecord(const char* token, std::size_t kept, std::uint64_t length,
                             std::uint32_t* address) {
  const std::size_t addressDigits = AddressDigits(token[1]);
  const std::size_t dataStart = 4 + addressDigits;
  if (length < dataStart) return 0;
  // The loader's digit rules: a character that is no hex digit counts -1 in its place.
  const sRecordHeader header = ReadRecordHeader(token, addressDigits);
  *address = header.address;
  const int dataBytes = header.byteCount - static_cast<int>(addressDigits / 2) - 1;
  if (dataBytes <= 0) return 0;
  const std::size_t readable = std::min<std::uint64_t>(std::min(kept, SRECORD_TOKEN_KEEP), length);
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(static_cast<std::size_t>(dataBytes), (readable - dataStart) / 2));
}

sScannedRecord* NextWanted(sPatchScan* scan) {
  if (scan->wantsNext == NEXT_BELOW) return &scan->below;
  if (scan->wantsNext == NEXT_S0) return &scan->s0;
  return &scan->near[static_cast<std::size_t>(scan->wantsNext)];
}

// The tokens other than data records: count, termination and header records matter.
[[gnu::noinline]] void ScanOtherToken(sPatchScan* scan, const char* token, std::size_t kept,
                                      std::uint64_t length, const sTokenPlace& place,
                                      std::size_t line) {
  const char type = token[1];
  if (!IsRecordLetter(token[0])) return;
  if (type >= '5' && type <= '9') {
    if (type <= '6') {
      scan->counts.push_back(sScannedCount{place.position, static_cast<std::size_t>(length), line,
                                           scan->dataRecords, std::string(token, kept)});
    }
    if (!scan->haveFirstEnd) {
      scan->haveFirstEnd = true;
      scan->firstEndLineStart = place.lineStart;
    }
  } else if (type == '0' && !scan->haveS0) {
    scan->haveS0 = true;
    scan->s0 = sScannedRecord{place.position, place.position + length, line, 0, 0, {}, {}};
    scan->wantsNext = NEXT_S0;
  }
}

[[gnu::noinline]] void NoteFirstDataRecord(sPatchScan* scan, const char* token, std::size_t kept) {
  scan->newLetter = token[0];
  scan->newLowerCase = IsLowerCaseRecord(std::string_view(token, kept));
}

// A data record that holds slot bytes, or starts inside the slot.
[[gnu::noinline]] void NoteSlotRecord(sPatchScan* scan, const char* token, std::size_t kept,
                                      std::uint64_t length, const sTokenPlace& place,
                                      std::size_t line, std::uint32_t address, std::uint32_t held,
                                      bool holds) {
  const std::uint64_t end = place.position + length;
  if (holds && scan->fate == PATCH_DONE) {
    const std::string_view text(token, kept);
    if (kept != length || !IsStrictRecord(text)) {
      scan->fate = PATCH_RECORD_NOT_STRICT;
      scan->failedLine = line;
    } else {
      scan->holders.push_back(
          sScannedRecord{place.position, end, line, address, held, std::string(text), {}});
    }
  }
  if (address - scan->slotAddress >= scan->slotSize) return;
  // In ascending order at most one record starts at each slot byte.
  if (scan->near.size() == MAX_SLOT_BYTES) {
    scan->ordered = false;
    return;
  }
  scan->near.push_back(sScannedRecord{place.position, end, line, address, held, {}, {}});
  scan->wantsNext = static_cast<int>(scan->near.size() - 1);
}

// A data record that holds bytes, address and held as the loader reads them.
inline void ScanHeldRecord(sPatchScan* scan, const char* token, std::size_t kept,
                           std::uint64_t length, const sTokenPlace& place, std::size_t line,
                           std::uint32_t address, std::uint32_t held) {
  if (!scan->firstData.seen) scan->firstData = place;
  if (address < scan->orderedEnd) scan->ordered = false;
  scan->orderedEnd = std::uint64_t{address} + held;

  const std::uint32_t slotAddress = scan->slotAddress;
  const bool holds = static_cast<std::uint32_t>(slotAddress - address) < held ||
                     static_cast<std::uint32_t>(address - slotAddress) < scan->slotSize;
  if (address < slotAddress) {
    // Field by field: most records of a file may lie below the slot.
    sScannedRecord& below = scan->below;
    below.position = place.position;
    below.end = place.position + length;
    below.address = address;
    below.held = held;
    below.next = sTokenPlace{};
    scan->haveBelow = true;
    scan->wantsNext = NEXT_BELOW;
  }
  if (holds) NoteSlotRecord(scan, token, kept, length, place, line, address, held, holds);
}

// The token after a record whose place is still wanted.
inline void GiveNextPlace(sPatchScan* scan, const sTokenPlace& place) {
  if (scan->wantsNext == NEXT_NONE) return;
  NextWanted(scan)->next = place;
  scan->wantsNext = NEXT_NONE;
}

inline void CountDataRecord(sPatchScan* scan, const char* token, std::size_t kept) {
  ++scan->dataRecords;
  scan->widestType = std::max(scan->widestType, token[1]);
  if (scan->newLetter == 0) NoteFirstDataRecord(scan, token, kept);
}

// One token of the file: kept of its length characters are at token.
inline void ScanToken(sPatchScan* scan, const char* token, std::size_t kept, std::uint64_t length,
                      const sTokenPlace& place, std::size_t line) {
  GiveNextPlace(scan, place);
  if (length < 2) return;
  const char type = token[1];
  if (type < '1' || type > '3') {
    ScanOtherToken(scan, token, kept, length, place, line);
    return;
  }
  if (IsRecordLetter(token[0])) CountDataRecord(scan, token, kept);
  std::uint32_t address = 0;
  const std::uint32_t held = ReadDataRecord(token, kept, length, &address);
  if (held > 0) ScanHeldRecord(scan, token, kept, length, place, line, address, held);
}

#if TOLVANE_X86_VECTOR
// The length of the record at text when it has the shape that nearly every file holds: S or
// s, type 1 to 3, hex digits for count and address, at least 32 characters, as long as its byte
// count says with no separator in it, and a line feed after it, all inside the size characters
// from text on; else 0. *address its address then.
inline std::size_t ShapedRecordLength(const char* text, std::size_t size, std::uint32_t* address) {
  if (size < 32 || !IsRecordLetter(text[0]) || text[1] < '1' || text[1] > '3') return 0;
  const int high = HexDigitValue(text[2]);
  const int low = HexDigitValue(text[3]);
  if (high < 0 || low < 0) return 0;
  const std::size_t length = 4 + 2 * static_cast<std::size_t>(16 * high + low);
  if (length < 32 || length >= size || text[length] != '\n') return 0;
  for (std::size_t k = 0; k + 32 < length; k += 32) {
    if (HasCharBelow0x21Sse2(text + k)) return 0;
  }
  if (HasCharBelow0x21Sse2(text + length - 32)) return 0;
  if (!DecodeRecordStartSse2(text, static_cast<unsigned>(AddressDigits(text[1])), address)) {
    return 0;
  }
  return length;
}
#endif

// A line ends at a line feed, at a carriage return and a line feed, or at a carriage return
// alone; c is the character at scan->position, a separator, but no line feed that ends a line
// by itself (ScanPatchText takes those).
void ScanSeparator(sPatchScan* scan, char c) {
  const std::uint64_t after = scan->position + 1;
  if (scan->pendingCr) {
    scan->pendingCr = false;
    if (c == '\n') {  // the line feed of a CR LF: the line, ended at the CR, starts after it
      if (scan->lineEnd.empty()) scan->lineEnd = "\r\n";
      scan->lineStart = after;
      return;
    }
    if (scan->lineEnd.empty()) scan->lineEnd = "\r";
  }
  if (c == '\r') {
    scan->pendingCr = true;
    ++scan->line;
    scan->lineStart = after;
  }
}

void EndPendingCr(sPatchScan* scan) {
  if (!scan->pendingCr) return;
  scan->pendingCr = false;
  if (scan->lineEnd.empty()) scan->lineEnd = "\r";
}

void FinishToken(sPatchScan* scan) {
  const sTokenPlace place{true, scan->tokenStart, scan->tokenLineStart, scan->tokenAfterPrevious};
  ScanToken(scan, scan->carry.data(), scan->carry.size(), scan->tokenLength, place,
            scan->tokenLine);
  scan->inToken = false;
  scan->lastTokenEnd = scan->tokenStart + scan->tokenLength;
}

// Where new records go that the copy inserts before the token at place, the token before it
// ending at after: at the start of its line when no token precedes it there, else just before
// it.
std::uint64_t PlaceBefore(const sTokenPlace& place, std::uint64_t after) {
  return place.lineStart >= after ? place.lineStart : place.position;
}

std::uint64_t PlaceAfter(const sScannedRecord& record, std::uint64_t fileEnd) {
  return record.next.seen ? PlaceBefore(record.next, record.end) : fileEnd;
}

// Where the new record of the slot bytes from address on goes.
std::uint64_t InsertPosition(const sPatchScan& scan, std::uint32_t address) {
  const std::uint64_t fileEnd = scan.position;
  std::uint64_t at = fileEnd;
  if (scan.ordered && scan.firstData.seen) {
    // After the last record below the address: the records are in ascending order, and every
    // record below the slot comes before those that start inside it.
    const sScannedRecord* below = scan.haveBelow ? &scan.below : nullptr;
    for (const sScannedRecord& record : scan.near) {
      if (record.address < address) below = &record;
    }
    at = below != nullptr ? PlaceAfter(*below, fileEnd)
                          : PlaceBefore(scan.firstData, scan.firstData.afterPrevious);
    // (An S0 record always precedes these places where it precedes the data records.)
    return at;
  }
  if (scan.haveFirstEnd) at = scan.firstEndLineStart;
  if (scan.haveS0 && at < scan.s0.end) at = PlaceAfter(scan.s0, fileEnd);
  return at;
}

// Reads the next size characters of the file's text, after the byte-order mark if it has one.
void ScanText(sPatchScan* scan, const char* data, std::size_t size) {
  if (size == 0) return;
#if TOLVANE_X86_VECTOR
  // The loop over records of the common shape takes the form of the loader's record loop.
  const bool shapedRecords = CpuFormOf(CPU_PATH_SRECORD_RECORDS) == CPU_FORM_SSE2;
#endif
  std::size_t i = 0;
  if (scan->inToken) {
    const std::size_t end = FindTokenEnd(data, 0, size);
    const std::size_t room = CARRY_KEEP - std::min(CARRY_KEEP, scan->carry.size());
    scan->carry.append(data, std::min(end, room));
    scan->tokenLength += end;
    scan->position += end;
    i = end;
    if (end < size) FinishToken(scan);
  }
  // The place of the reading in locals, stored back at the end: read back from the record
  // after each token, it would wait for its own stores.
  std::uint64_t position = scan->position;
  std::uint64_t lineStart = scan->lineStart;
  std::uint64_t lastTokenEnd = scan->lastTokenEnd;
  std::size_t line = scan->line;
  const std::uint64_t chunkStart = position - i;  // of data[0]
  while (i < size) {
    const char c = data[i];
    if (c == '\n' && !scan->pendingCr) {  // the commonest separator, alone
      if (scan->lineEnd.empty()) scan->lineEnd = "\n";
      ++line;
      ++i;
      lineStart = chunkStart + i;
      continue;
    }
    if (IsRecordSeparator(c)) {
      scan->position = chunkStart + i;
      scan->line = line;
      scan->lineStart = lineStart;
      ScanSeparator(scan, c);
      line = scan->line;
      lineStart = scan->lineStart;
      ++i;
      continue;
    }
    if (scan->pendingCr) EndPendingCr(scan);
    position = chunkStart + i;
#if TOLVANE_X86_VECTOR
    if (shapedRecords) {
      // Records of the commonest shape, each followed by a line feed, without a call.
      std::uint32_t address;
      const std::size_t length = ShapedRecordLength(data + i, size - i, &address);
      if (length > 0) {
        const char* token = data + i;
        const sTokenPlace place{true, position, lineStart, lastTokenEnd};
        GiveNextPlace(scan, place);
        CountDataRecord(scan, token, length);
        const std::size_t addressDigits = AddressDigits(token[1]);
        const std::uint32_t held = static_cast<std::uint32_t>(
            (length - 4 - addressDigits) / 2 - 1);  // the data bytes, less the checksum
        if (held > 0) ScanHeldRecord(scan, token, length, length, place, line, address, held);
        // (lastTokenEnd stays: only the place of the first data record needs it, and that is
        // known now.)
        if (scan->lineEnd.empty()) scan->lineEnd = "\n";
        ++line;
        i += length + 1;
        lineStart = chunkStart + i;
        continue;
      }
    }
#endif
    const sTokenPlace place{true, position, lineStart, lastTokenEnd};
    const std::size_t end = FindTokenEnd(data, i, size);
    const std::size_t length = end - i;
    if (end < size) {
      ScanToken(scan, data + i, std::min(length, CARRY_KEEP), length, place, line);
      lastTokenEnd = position + length;
    } else {
      // The token goes on in the next piece of the file.
      scan->inToken = true;
      scan->tokenStart = place.position;
      scan->tokenLineStart = place.lineStart;
      scan->tokenAfterPrevious = place.afterPrevious;
      scan->tokenLine = line;
      scan->tokenLength = length;
      scan->carry.assign(data + i, std::min(length, CARRY_KEEP));
    }
    i = end;
  }
  scan->position = chunkStart + size;
  scan->lineStart = lineStart;
  scan->lastTokenEnd = lastTokenEnd;
  scan->line = line;
  scan->lastChar = data[size - 1];
}

}  // namespace

void StartPatchScan(sPatchScan* scan, std::uint32_t slotAddress, std::size_t slotSize) {
  *scan = sPatchScan{};
  scan->slotAddress = slotAddress;
  scan->slotSize = std::min(slotSize, MAX_SLOT_BYTES);
  scan->markPending = true;
  scan->line = 1;
  scan->ordered = true;
  scan->wantsNext = NEXT_NONE;
  scan->fate = PATCH_DONE;
}

void ScanPatchText(sPatchScan* scan, const char* data, std::size_t size) {
  if (scan->markPending && size > 0) {
    // The first bytes of the file, held back while they may be a UTF-8 byte-order mark, which
    // the loader skips: the copy keeps it, and the file's first line starts after it.
    std::size_t k = 0;
    while (k < size && scan->markSeen + k < UTF8_MARK_SIZE &&
           data[k] == UTF8_MARK[scan->markSeen + k]) {
      ++k;
    }
    if (scan->markSeen + k == UTF8_MARK_SIZE) {
      scan->markPending = false;
      scan->textStart = UTF8_MARK_SIZE;
      scan->position = UTF8_MARK_SIZE;
      scan->lineStart = UTF8_MARK_SIZE;
      data += k;
      size -= k;
    } else if (k == size) {
      scan->markSeen += k;
      return;
    } else {
      // No mark: the bytes held back are text like the rest.
      scan->markPending = false;
      ScanText(scan, UTF8_MARK, scan->markSeen);
    }
  }
  ScanText(scan, data, size);
}

void FinishPatchScan(sPatchScan* scan) {
  if (scan->markPending) {
    // The file is the start of a mark and no more.
    scan->markPending = false;
    ScanText(scan, UTF8_MARK, scan->markSeen);
  }
  if (scan->inToken) FinishToken(scan);
  EndPendingCr(scan);
  if (scan->lineEnd.empty()) scan->lineEnd = "\n";
}

bool SlotOverwritesData(const sSlotContent& found, const std::uint8_t* words, std::size_t size) {
  bool placeholder = true;
  bool sameWords = true;
  for (std::size_t s = 0; s < size; ++s) {
    const std::uint8_t byte = found.given[s] ? found.byte[s] : 0xFF;
    if (byte != 0x00 && byte != 0xFF) placeholder = false;
    if (byte != words[s]) sameWords = false;
  }
  return !placeholder && !sameWords;
}

sPatchPlan PlanPatch(const sPatchScan& scan, const std::uint8_t* slot) {
  sPatchPlan plan{scan.fate, scan.failedLine, {}, 0, {}};
  if (scan.fate != PATCH_DONE) return plan;
  const std::size_t slotSize = scan.slotSize;
  const std::uint32_t slotAddress = scan.slotAddress;

  // The records that hold slot bytes get them, and a new checksum; what they held there is
  // kept as the loader keeps it, in file order.
  bool held[MAX_SLOT_BYTES] = {};
  for (const sScannedRecord& record : scan.holders) {
    const std::string_view token = record.text;
    const std::size_t dataStart = 4 + AddressDigits(token[1]);
    const bool lowerCase = IsLowerCaseRecord(token);
    std::string patched(token);
    for (std::size_t s = 0; s < slotSize; ++s) {
      const std::uint32_t k = slotAddress + static_cast<std::uint32_t>(s) - record.address;
      if (k >= record.held) continue;
      const auto byte = static_cast<std::uint8_t>(ByteAt(token, dataStart + 2 * k));
      if (byte != 0xFF || !plan.found.given[s]) plan.found.byte[s] = byte;
      plan.found.given[s] = true;
      patched[dataStart + 2 * k] = HexChar(slot[s] >> 4, lowerCase);
      patched[dataStart + 2 * k + 1] = HexChar(slot[s], lowerCase);
      held[s] = true;
    }
    const unsigned checksum = Checksum(patched, patched.size() - 2);
    patched[patched.size() - 2] = HexChar(checksum >> 4, lowerCase);
    patched[patched.size() - 1] = HexChar(checksum, lowerCase);
    if (patched != token) plan.edits.push_back(sPatchEdit{record.position, token.size(), patched});
  }

  // New records for the runs of slot bytes that no record holds, ascending.
  const std::uint64_t lastAddress = std::uint64_t{slotAddress} + slotSize - 1;
  const char neededType = lastAddress > 0xFFFFFF ? '3' : lastAddress > 0xFFFF ? '2' : '1';
  const char newType = scan.widestType == 0 ? '3' : std::max(scan.widestType, neededType);
  const char newLetter = scan.newLetter == 0 ? 'S' : scan.newLetter;
  const std::uint64_t fileEnd = scan.position;
  std::vector<sPatchEdit> inserts;
  std::vector<std::uint64_t> addedAt;  // where each new record goes
  for (std::size_t s = 0; s < slotSize;) {
    if (held[s]) {
      ++s;
      continue;
    }
    std::size_t run = 0;
    while (s + run < slotSize && !held[s + run] && run < MAX_NEW_RECORD_BYTES) ++run;
    const std::uint32_t address = slotAddress + static_cast<std::uint32_t>(s);
    const std::uint64_t at = InsertPosition(scan, address);
    std::string text = MakeRecord(newLetter, newType, address, AddressDigits(newType), slot + s,
                                  run, scan.newLowerCase) +
                       scan.lineEnd;
    if (!inserts.empty() && inserts.back().position == at) {
      inserts.back().text += text;
    } else {
      inserts.push_back(sPatchEdit{at, 0, std::move(text)});
    }
    addedAt.push_back(at);
    s += run;
  }
  // At the end of the file the new records follow a line end.
  if (!inserts.empty() && inserts.back().position == fileEnd && fileEnd > scan.textStart &&
      scan.lastChar != '\n' && !(scan.lastChar == '\r' && scan.lineEnd == "\r")) {
    inserts.back().text.insert(
        0, scan.lastChar == '\r' && scan.lineEnd == "\r\n" ? "\n" : scan.lineEnd);
  }

  // A count record counts the data records before it, the new ones included.
  for (const sScannedCount& count : scan.counts) {
    std::uint64_t total = count.dataBefore;
    for (std::uint64_t at : addedAt) total += at <= count.position ? 1 : 0;
    if (total > MAX_S6_COUNT) return sPatchPlan{PATCH_COUNT_TOO_LARGE, count.line, {}, 0, {}};
    const std::string_view token = count.text;
    const char type = token[1] == '5' && total <= 0xFFFF ? '5' : '6';
    const std::string record =
        MakeRecord(token[0], type, static_cast<std::uint32_t>(total), type == '5' ? 4 : 6, nullptr,
                   0, IsLowerCaseRecord(token));
    if (record.size() != count.length || record != token) {
      plan.edits.push_back(sPatchEdit{count.position, count.length, record});
    }
  }

  plan.edits.insert(plan.edits.end(), inserts.begin(), inserts.end());
  std::stable_sort(plan.edits.begin(), plan.edits.end(),
                   [](const sPatchEdit& a, const sPatchEdit& b) {
                     if (a.position != b.position) return a.position < b.position;
                     return a.length == 0 && b.length != 0;
                   });
  plan.size = fileEnd;
  for (const sPatchEdit& edit : plan.edits) plan.size += edit.text.size() - edit.length;
  return plan;
}

std::string ApplyPatchPlan(std::string_view file, const sPatchPlan& plan) {
  std::string text;
  text.reserve(plan.size);
  std::size_t cursor = 0;
  for (const sPatchEdit& edit : plan.edits) {
    text.append(file, cursor, edit.position - cursor);
    text += edit.text;
    cursor = edit.position + edit.length;
  }
  text.append(file, cursor, file.size() - cursor);
  return text;
}

sPatchedSRecord PatchSRecordText(std::string_view file, std::uint32_t slotAddress,
                                 const std::uint8_t* slot, std::size_t slotSize) {
  sPatchScan scan;
  StartPatchScan(&scan, slotAddress, slotSize);
  ScanPatchText(&scan, file.data(), file.size());
  FinishPatchScan(&scan);
  const sPatchPlan plan = PlanPatch(scan, slot);
  if (plan.fate != PATCH_DONE) return sPatchedSRecord{plan.fate, plan.line, {}, {}};
  return sPatchedSRecord{PATCH_DONE, 0, ApplyPatchPlan(file, plan), plan.found};
}
