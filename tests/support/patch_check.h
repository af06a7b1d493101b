// The properties of a patched S-record file, checked against its original without the patch
// writer's code: the slot reads the slot bytes when loaded, every other loaded byte is as
// before, every line is the original line or an original line whose slot-holding data records
// or count records were rewritten (valid checksums, same length for data records, count records
// counting the data records before them), and the added lines are valid data records of slot
// bytes, before the line of the first count or termination record or at the end. Used by the unit
// tests and by the fuzz target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/check.h"
#include "lib/input/srecord_loader.h"

namespace patch_check {

using Bytes = std::vector<std::uint8_t>;

// The bytes from..to-1 of bytes.
inline Bytes Part(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

inline Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// A record with its checksum, written here without the writer's code. head is the letter and
// type ("S1", "s3", "S5"); the hex digits are lower case when lowerCase is set.
inline std::string Rec(const std::string& head, std::uint32_t address,
                       const std::vector<std::uint8_t>& data, bool lowerCase = false) {
  const char type = head[1];
  const unsigned addressBytes = (type == '0' || type == '1' || type == '5' || type == '9') ? 2
                                : (type == '2' || type == '6' || type == '8')              ? 3
                                                                                           : 4;
  std::vector<unsigned> bytes = {static_cast<unsigned>(addressBytes + data.size() + 1)};
  for (unsigned i = addressBytes; i-- > 0;) bytes.push_back(address >> (8 * i) & 0xFF);
  for (std::uint8_t byte : data) bytes.push_back(byte);
  unsigned sum = 0;
  for (unsigned byte : bytes) sum += byte;
  bytes.push_back(0xFF - (sum & 0xFF));
  std::string text = head;
  for (unsigned byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, lowerCase ? "%02x" : "%02X", byte);
    text += pair;
  }
  return text;
}

inline int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    tokens.push_back(text.substr(begin, i - begin));
  }
  return tokens;
}

// The runs of blanks before, between and after the tokens of a line, empty ones included.
inline std::vector<std::string_view> Gaps(std::string_view line) {
  std::vector<std::string_view> gaps;
  std::size_t i = 0;
  for (;;) {
    const std::size_t begin = i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    gaps.push_back(line.substr(begin, i - begin));
    if (i == line.size()) return gaps;
    while (i < line.size() && !IsBlank(line[i])) ++i;
  }
}

// Lines with their line ends (LF, CR LF or a carriage return alone); a last line without one is
// a line too.
inline std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool end =
        text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    if (end) {
      lines.push_back(text.substr(begin, i + 1 - begin));
      begin = i + 1;
    }
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

// The first line end of a text, LF when it has none.
inline std::string FirstLineEnd(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') return "\n";
    if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
  }
  return "\n";
}

// The tokens of a text and the runs of blanks around them: gaps[i] comes before tokens[i], and
// the last gap ends the text.
inline void Pieces(std::string_view text, std::vector<std::string_view>* gaps,
                   std::vector<std::string_view>* tokens) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t begin = i;
    while (i < text.size() && IsBlank(text[i])) ++i;
    gaps->push_back(text.substr(begin, i - begin));
    if (i == text.size()) return;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    tokens->push_back(text.substr(start, i - start));
  }
}

struct sRecord {
  char type;
  std::uint32_t address;
  std::vector<std::uint8_t> data;  // for a count record: empty, the count is in address
  bool valid;                      // strict and its checksum right
};

// A strict reading: S or s, a type digit of 1, 2, 3, 5 or 6, hex digits only, the length its
// byte count gives, a right checksum.
inline sRecord ReadRecord(std::string_view token) {
  sRecord record{0, 0, {}, false};
  if (token.size() < 4 || (token[0] != 'S' && token[0] != 's')) return record;
  record.type = token[1];
  std::size_t addressBytes = 0;
  switch (record.type) {
    case '1':
    case '5':
      addressBytes = 2;
      break;
    case '2':
    case '6':
      addressBytes = 3;
      break;
    case '3':
      addressBytes = 4;
      break;
    default:
      return record;
  }
  if ((token.size() - 2) % 2 != 0) return record;
  std::vector<unsigned> bytes;
  for (std::size_t i = 2; i < token.size(); i += 2) {
    const int high = Digit(token[i]);
    const int low = Digit(token[i + 1]);
    if (high < 0 || low < 0) return record;
    bytes.push_back(static_cast<unsigned>(high * 16 + low));
  }
  if (bytes[0] + 1 != bytes.size() || bytes.size() < addressBytes + 2) return record;
  unsigned sum = 0;
  for (unsigned byte : bytes) sum += byte;
  if ((sum & 0xFF) != 0xFF) return record;
  for (std::size_t i = 0; i < addressBytes; ++i)
    record.address = record.address << 8 | bytes[1 + i];
  for (std::size_t i = 1 + addressBytes; i + 1 < bytes.size(); ++i) {
    record.data.push_back(static_cast<std::uint8_t>(bytes[i]));
  }
  record.valid = (record.type != '5' && record.type != '6') || record.data.empty();
  return record;
}

inline bool InSlot(std::uint64_t address, std::uint32_t slotAddress, std::size_t slotSize) {
  return address >= slotAddress && address < std::uint64_t{slotAddress} + slotSize;
}

constexpr std::uint32_t WINDOW_SIZE = 0x2000;

// The image of WINDOW_SIZE bytes from base on that the loader makes of text.
inline std::vector<std::uint8_t> LoadWindow(std::string_view text, std::uint32_t base) {
  sCheckSettings settings{};
  settings.flashType = FLASH_DF;
  settings.effectiveBase = base;
  settings.arraySize = WINDOW_SIZE;
  std::vector<std::uint8_t> image(WINDOW_SIZE, 0xFF);
  sImageLoad load;
  StartImageLoad(&load, settings, image.data());
  LoadSRecordChunk(&load, text.data(), text.size());
  FinishSRecordTokens(&load);
  return image;
}

inline std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// What is wrong with patched as the patch of original with the slot, or "" when nothing is.
// The slot must not run past 0xFFFFFFFF.
inline std::string PatchProblem(std::string_view original, std::string_view patched,
                                std::uint32_t slotAddress, const std::uint8_t* slot,
                                std::size_t slotSize) {
  // A UTF-8 byte-order mark at the start, which the loader skips, stays at the start.
  constexpr std::string_view MARK = "\xEF\xBB\xBF";
  if (original.substr(0, MARK.size()) == MARK) {
    if (patched.substr(0, MARK.size()) != MARK) return "the byte-order mark was lost";
    original.remove_prefix(MARK.size());
    patched.remove_prefix(MARK.size());
  }
  // Loaded bytes: the slot holds the slot bytes, every other byte is what it was. The window
  // is never at 0x280000, whose high window rule maps other addresses in.
  std::uint32_t base = slotAddress & 0xFFFFF000u;
  if (base == 0x280000) base -= 0x1000;
  const std::vector<std::uint8_t> before = LoadWindow(original, base);
  const std::vector<std::uint8_t> after = LoadWindow(patched, base);
  for (std::uint32_t offset = 0; offset < after.size(); ++offset) {
    const std::uint64_t address = std::uint64_t{base} + offset;
    const std::uint8_t expected =
        InSlot(address, slotAddress, slotSize) ? slot[address - slotAddress] : before[offset];
    if (after[offset] != expected) {
      return "loaded byte at " + Hex(address) + " is " + Hex(after[offset]) + ", expected " +
             Hex(expected);
    }
  }

  auto isDataRecord = [](std::string_view token) {
    return token.size() >= 2 && (token[0] == 'S' || token[0] == 's') && token[1] >= '1' &&
           token[1] <= '3';
  };
  auto isFirstEnd = [](std::string_view token) {
    return token.size() >= 2 && (token[0] == 'S' || token[0] == 's') && token[1] >= '5' &&
           token[1] <= '9';
  };
  auto isHeader = [](std::string_view token) {
    return token.size() >= 2 && (token[0] == 'S' || token[0] == 's') && token[1] == '0';
  };
  // An added record: a valid data record of slot bytes only.
  auto addedProblem = [&](std::string_view token) -> std::string {
    const sRecord record = ReadRecord(token);
    if (!record.valid || record.type < '1' || record.type > '3' || record.data.empty() ||
        record.data.size() > 16) {
      return "added record " + std::string(token) + " is no valid data record";
    }
    for (std::size_t k = 0; k < record.data.size(); ++k) {
      const std::uint32_t address = static_cast<std::uint32_t>(record.address + k);
      if (!InSlot(address, slotAddress, slotSize) ||
          record.data[k] != slot[address - slotAddress]) {
        return "added record " + std::string(token) + " holds a byte beside the slot";
      }
    }
    return "";
  };
  // A record of the original as the copy has it; dataRecords: the copy's data records before it.
  auto changeProblem = [&](std::string_view was, std::string_view now,
                           std::uint64_t dataRecords) -> std::string {
    const sRecord record = ReadRecord(now);
    const std::string where = "record " + std::string(now);
    if (was.size() < 2) return "token " + std::string(was) + " changed";
    // An S5 becomes an S6 only for a number beyond 16 bits.
    const bool widened = was[1] == '5' && record.type == '6' && dataRecords > 0xFFFF;
    if (!record.valid || now[0] != was[0] || (record.type != was[1] && !widened)) {
      return where + " is not valid or changed its type";
    }
    // Rewritten characters take the record's case: that of its first hex letter, else of S.
    bool lowerCase = was[0] == 's';
    for (std::size_t c = 2; c < was.size(); ++c) {
      if ((was[c] >= 'a' && was[c] <= 'f') || (was[c] >= 'A' && was[c] <= 'F')) {
        lowerCase = was[c] >= 'a';
        break;
      }
    }
    for (std::size_t c = 2; c < now.size(); ++c) {
      if (c < was.size() && now[c] == was[c]) continue;
      if (lowerCase ? (now[c] >= 'A' && now[c] <= 'F') : (now[c] >= 'a' && now[c] <= 'f')) {
        return where + " changed its letter case";
      }
    }
    if (record.type == '5' || record.type == '6') {
      if (record.address != dataRecords)
        return where + " does not count the data records before it";
      return "";
    }
    if (was.size() != now.size()) return where + " changed its length";
    // Only slot bytes and the checksum may differ.
    const std::size_t dataStart = 4 + 2 * (record.type - '1' + 2);
    for (std::size_t c = 0; c + 2 < now.size(); ++c) {
      if (was[c] == now[c]) continue;
      const bool slotChar =
          c >= dataStart &&
          InSlot(static_cast<std::uint32_t>(record.address + (c - dataStart) / 2), slotAddress,
                 slotSize);  // the loader's addresses wrap past 0xFFFFFFFF
      if (!slotChar) return where + " changed beside the slot";
    }
    return "";
  };

  std::vector<std::string_view> oldGaps, oldTokens, newGaps, newTokens;
  Pieces(original, &oldGaps, &oldTokens);
  Pieces(patched, &newGaps, &newTokens);
  const std::string lineEnd = FirstLineEnd(original);

  // Every token of the copy is one of the original, as it was or rewritten, or an added record.
  std::vector<bool> added(newTokens.size(), false);
  std::uint64_t dataRecords = 0;  // of the copy, before the token at hand
  std::size_t j = 0;
  for (std::size_t i = 0; i < newTokens.size(); ++i) {
    const std::string_view now = newTokens[i];
    std::string problem = j < oldTokens.size() ? "" : "a token beyond the original's";
    if (j < oldTokens.size() && now != oldTokens[j])
      problem = changeProblem(oldTokens[j], now, dataRecords);
    if (j < oldTokens.size() && now == oldTokens[j] && (now[0] == 'S' || now[0] == 's') &&
        now.size() >= 2 && (now[1] == '5' || now[1] == '6')) {
      const sRecord record = ReadRecord(now);
      if (record.valid && record.address != dataRecords) {
        problem = "record " + std::string(now) + " does not count the data records before it";
      }
    }
    if (problem.empty()) {
      ++j;
    } else if (addedProblem(now).empty()) {
      added[i] = true;
    } else {
      return problem;
    }
    dataRecords += isDataRecord(now) ? 1 : 0;
  }
  if (j != oldTokens.size()) return "tokens were lost";

  // Each added record is followed by the file's line end; without them, the blanks are the
  // original's, but for a line end at the end where the original ended without one.
  std::vector<std::string> gaps;
  std::string gap(newGaps[0]);
  for (std::size_t i = 0; i < newTokens.size(); ++i) {
    const std::string_view after = newGaps[i + 1];
    if (added[i]) {
      if (after.substr(0, lineEnd.size()) != lineEnd) {
        return "added record " + std::string(newTokens[i]) + " does not end its line";
      }
      gap += after.substr(lineEnd.size());
    } else {
      gaps.push_back(gap);
      gap = std::string(after);
    }
  }
  gaps.push_back(gap);
  const std::string lastGap(oldGaps.back());
  if (gaps.back() != lastGap && (gaps.back() == lastGap + "\n" || gaps.back() == lastGap + "\r\n" ||
                                 gaps.back() == lastGap + "\r")) {
    gaps.back() = lastGap;
  }
  if (gaps != std::vector<std::string>(oldGaps.begin(), oldGaps.end())) {
    return "the blanks between the records changed";
  }

  // Where the added records are: in ascending order where the original is; else before the line
  // of the first count or termination record, or at the end.
  bool strict = true;
  bool ordered = true;
  std::uint64_t end = 0;
  for (std::string_view token : oldTokens) {
    if (token.size() < 2 || token[1] < '1' || token[1] > '3') continue;
    const sRecord record = ReadRecord(token);
    if (!record.valid) {
      strict = false;
      break;
    }
    if (record.data.empty()) continue;
    if (record.address < end) ordered = false;
    end = std::uint64_t{record.address} + record.data.size();
  }
  // Never before the header, where it precedes the data records or the order is not kept
  // anyway (where the data come first, the order of an ordered file wins).
  auto isDataToken = [](std::string_view token) {
    return token.size() >= 2 && token[1] >= '1' && token[1] <= '3';
  };
  const bool headerFirst = std::find_if(oldTokens.begin(), oldTokens.end(), isHeader) <
                           std::find_if(oldTokens.begin(), oldTokens.end(), isDataToken);
  const bool headerRule = headerFirst || (strict && !ordered);
  bool headerSeen = false;
  for (std::size_t i = 0; i < newTokens.size(); ++i) {
    if (added[i] && !headerSeen && headerRule &&
        std::find_if(oldTokens.begin(), oldTokens.end(), isHeader) != oldTokens.end()) {
      return "added record " + std::string(newTokens[i]) + " before the header";
    }
    headerSeen = headerSeen || isHeader(newTokens[i]);
  }
  if (!strict) return "";
  if (ordered) {
    std::uint64_t copyEnd = 0;
    for (std::string_view token : newTokens) {
      if (token.size() < 2 || token[1] < '1' || token[1] > '3') continue;
      const sRecord record = ReadRecord(token);
      if (record.data.empty()) continue;
      if (record.address < copyEnd) return "record " + std::string(token) + " out of order";
      copyEnd = std::uint64_t{record.address} + record.data.size();
    }
    return "";
  }
  std::size_t firstAdded = newTokens.size();
  std::size_t lastAdded = 0;
  for (std::size_t i = 0; i < newTokens.size(); ++i) {
    if (!added[i]) continue;
    firstAdded = std::min(firstAdded, i);
    lastAdded = i;
  }
  if (firstAdded == newTokens.size()) return "";
  for (std::size_t i = firstAdded; i <= lastAdded; ++i) {
    if (!added[i]) return "the added records are not together";
  }
  // The original's token that follows them, and where the line of its first count or
  // termination record begins; a token begins a line when a line end comes before it.
  const std::size_t next = firstAdded;  // every token before them is one of the original
  const std::size_t firstEnd = static_cast<std::size_t>(
      std::find_if(oldTokens.begin(), oldTokens.end(), isFirstEnd) - oldTokens.begin());
  std::size_t lineHead = firstEnd;
  while (lineHead > 0 && lineHead < oldTokens.size() &&
         oldGaps[lineHead].find_first_of("\r\n") == std::string_view::npos) {
    --lineHead;
  }
  const std::size_t header = static_cast<std::size_t>(
      std::find_if(oldTokens.begin(), oldTokens.end(), isHeader) - oldTokens.begin());
  const bool placed = next == lineHead || (lineHead <= header && next == header + 1);
  if (!placed) {
    return "the added records are neither before the line of the first count or termination "
           "record nor at the end";
  }
  return "";
}

}  // namespace patch_check
