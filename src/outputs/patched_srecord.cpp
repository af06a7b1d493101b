#include "outputs/patched_srecord.h"

#include <algorithm>
#include <vector>

#include "srecord/hex_digit.h"
#include "srecord/srecord_loader.h"

namespace {

struct sEdit {
  std::size_t position;  // first character of the token that changes
  std::size_t length;    // its characters in the file
  std::string text;      // what stands there in the copy
};

struct sPatchScan {
  bool held[MAX_SLOT_BYTES];  // slot bytes that some record of the file holds
  std::vector<sEdit> edits;
  std::uint64_t dataRecords;
  char widestType;  // '1' to '3', 0 while no data record was seen
  char newLetter;   // S or s, as the first data record has it
  bool newLowerCase;
  std::size_t insertAt;  // start of the line of the first count or termination record, or npos
};

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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

// Replaces the slot bytes that the data record at position holds, reading it as the loader
// does. False when it holds one but is not strict.
bool PatchDataRecord(std::string_view token, std::size_t position, std::uint32_t slotAddress,
                     const std::uint8_t* slot, std::size_t slotSize, sPatchScan* scan) {
  const std::size_t addressDigits = AddressDigits(token[1]);
  const std::size_t dataStart = 4 + addressDigits;
  if (token.size() < dataStart) return true;
  const int byteCount = 16 * HexDigitValue(token[2]) + HexDigitValue(token[3]);
  const int dataBytes = byteCount - static_cast<int>(addressDigits / 2) - 1;
  if (dataBytes <= 0) return true;
  std::uint32_t address = 0;
  for (std::size_t i = 4; i < dataStart; ++i) {
    address = address * 16 + static_cast<std::uint32_t>(HexDigitValue(token[i]));
  }
  const std::size_t kept = std::min(token.size(), SRECORD_TOKEN_KEEP);
  const std::uint32_t held =
      static_cast<std::uint32_t>(std::min<std::size_t>(dataBytes, (kept - dataStart) / 2));

  bool holdsSlot = false;
  for (std::size_t s = 0; s < slotSize; ++s) {
    if (slotAddress + static_cast<std::uint32_t>(s) - address < held) holdsSlot = true;
  }
  if (!holdsSlot) return true;
  if (!IsStrictRecord(token)) return false;

  const bool lowerCase = IsLowerCaseRecord(token);
  std::string patched(token);
  for (std::size_t s = 0; s < slotSize; ++s) {
    const std::uint32_t k = slotAddress + static_cast<std::uint32_t>(s) - address;
    if (k >= held) continue;
    patched[dataStart + 2 * k] = HexChar(slot[s] >> 4, lowerCase);
    patched[dataStart + 2 * k + 1] = HexChar(slot[s], lowerCase);
    scan->held[s] = true;
  }
  const unsigned checksum = Checksum(patched, patched.size() - 2);
  patched[patched.size() - 2] = HexChar(checksum >> 4, lowerCase);
  patched[patched.size() - 1] = HexChar(checksum, lowerCase);
  if (patched != token) scan->edits.push_back(sEdit{position, token.size(), patched});
  return true;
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

}  // namespace

sPatchedSRecord PatchSRecordText(std::string_view file, std::uint32_t slotAddress,
                                 const std::uint8_t* slot, std::size_t slotSize) {
  slotSize = std::min(slotSize, MAX_SLOT_BYTES);
  sPatchScan scan{};
  scan.insertAt = std::string_view::npos;
  std::string lineEnd;
  struct sCountRecord {
    std::size_t position;
    std::size_t length;
    std::size_t line;
    std::uint64_t dataBefore;  // data records before it in the file
  };
  std::vector<sCountRecord> countRecords;

  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < file.size();) {
    if (IsSeparator(file[i])) {
      if (file[i] == '\n') {
        if (lineEnd.empty()) lineEnd = i > 0 && file[i - 1] == '\r' ? "\r\n" : "\n";
        ++line;
        lineStart = i + 1;
      }
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < file.size() && !IsSeparator(file[i])) ++i;
    const std::string_view token = file.substr(begin, i - begin);
    if (token.size() < 2) continue;
    const char type = token[1];
    if (IsRecordLetter(token[0])) {
      if (type >= '1' && type <= '3') {
        ++scan.dataRecords;
        scan.widestType = std::max(scan.widestType, type);
        if (scan.newLetter == 0) {
          scan.newLetter = token[0];
          scan.newLowerCase = IsLowerCaseRecord(token);
        }
      } else if (type >= '5' && type <= '9') {
        if (type <= '6') {
          countRecords.push_back(sCountRecord{begin, token.size(), line, scan.dataRecords});
        }
        if (scan.insertAt == std::string_view::npos) scan.insertAt = lineStart;
      }
    }
    if (type >= '1' && type <= '3' &&
        !PatchDataRecord(token, begin, slotAddress, slot, slotSize, &scan)) {
      return sPatchedSRecord{PATCH_RECORD_NOT_STRICT, line, {}};
    }
  }
  if (lineEnd.empty()) lineEnd = "\n";

  // New records for the runs of slot bytes that no record holds.
  const std::uint64_t lastAddress = std::uint64_t{slotAddress} + slotSize - 1;
  const char neededType = lastAddress > 0xFFFFFF ? '3' : lastAddress > 0xFFFF ? '2' : '1';
  const char newType = scan.widestType == 0 ? '3' : std::max(scan.widestType, neededType);
  const char newLetter = scan.newLetter == 0 ? 'S' : scan.newLetter;
  std::string added;
  std::uint64_t addedRecords = 0;
  for (std::size_t s = 0; s < slotSize;) {
    if (scan.held[s]) {
      ++s;
      continue;
    }
    std::size_t run = 0;
    while (s + run < slotSize && !scan.held[s + run] && run < MAX_NEW_RECORD_BYTES) ++run;
    added += MakeRecord(newLetter, newType, slotAddress + static_cast<std::uint32_t>(s),
                        AddressDigits(newType), slot + s, run, scan.newLowerCase);
    added += lineEnd;
    ++addedRecords;
    s += run;
  }

  // A count record counts the data records before it; the added ones all are.
  for (const sCountRecord& count : countRecords) {
    const std::uint64_t total = count.dataBefore + addedRecords;
    if (total > MAX_S6_COUNT) return sPatchedSRecord{PATCH_COUNT_TOO_LARGE, count.line, {}};
    const std::string_view token = file.substr(count.position, count.length);
    const char type = token[1] == '5' && total <= 0xFFFF ? '5' : '6';
    const std::string record =
        MakeRecord(token[0], type, static_cast<std::uint32_t>(total), type == '5' ? 4 : 6, nullptr,
                   0, IsLowerCaseRecord(token));
    if (record != token) scan.edits.push_back(sEdit{count.position, count.length, record});
  }
  std::sort(scan.edits.begin(), scan.edits.end(),
            [](const sEdit& a, const sEdit& b) { return a.position < b.position; });

  std::size_t insertAt = scan.insertAt;
  if (insertAt == std::string_view::npos) {
    insertAt = file.size();
    if (!added.empty() && !file.empty() && file.back() != '\n') {
      added.insert(0, file.back() == '\r' && lineEnd == "\r\n" ? "\n" : lineEnd);
    }
  }

  sPatchedSRecord result{PATCH_DONE, 0, {}};
  std::string& text = result.text;
  text.reserve(file.size() + added.size() + 16 * countRecords.size());
  std::size_t cursor = 0;
  bool inserted = added.empty();
  for (const sEdit& edit : scan.edits) {
    if (!inserted && insertAt <= edit.position) {
      text.append(file, cursor, insertAt - cursor);
      text += added;
      cursor = insertAt;
      inserted = true;
    }
    text.append(file, cursor, edit.position - cursor);
    text += edit.text;
    cursor = edit.position + edit.length;
  }
  if (!inserted) {
    text.append(file, cursor, insertAt - cursor);
    text += added;
    cursor = insertAt;
  }
  text.append(file, cursor, file.size() - cursor);
  return result;
}
