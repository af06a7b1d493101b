// The reading of an S-record file's text that the loader and the patched-file writer share, so
// that the copy patches the records that the loader reads: which characters separate the
// tokens, the address digits of a data record, and a record's byte count and address as the
// loader reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/base/hex_digit.h"

// A blank, tab, line feed, vertical tab, form feed or carriage return: the characters that
// separate the tokens of an S-record file, and the blanks of any text input.
constexpr bool IsRecordSeparator(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The hex digits of the address of a data record of type 1, 2 or 3; 0 for any other type.
constexpr unsigned DataRecordAddressDigits(char type) {
  return type == '1' ? 4 : type == '2' ? 6 : type == '3' ? 8 : 0;
}

// The byte count and address of a record, each character that is no hex digit counting -1 in
// its place (the loader's lenient reading); token holds at least 4 + addressDigits characters.
struct sRecordHeader {
  int byteCount;
  std::uint32_t address;
};

inline sRecordHeader ReadRecordHeader(const char* token, std::size_t addressDigits) {
  sRecordHeader header{16 * HexDigitValue(token[2]) + HexDigitValue(token[3]), 0};
  for (std::size_t i = 4; i < 4 + addressDigits; ++i) {
    header.address = header.address * 16 + static_cast<std::uint32_t>(HexDigitValue(token[i]));
  }
  return header;
}
