// Value of one hexadecimal digit character.
#pragma once

#include <array>

namespace hex_detail {
constexpr std::array<signed char, 256> MakeHexDigitTable() {
  std::array<signed char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    signed char v = -1;
    if (c >= '0' && c <= '9') v = static_cast<signed char>(c - '0');
    if (c >= 'A' && c <= 'F') v = static_cast<signed char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') v = static_cast<signed char>(c - 'a' + 10);
    table[static_cast<std::size_t>(c)] = v;
  }
  return table;
}
inline constexpr std::array<signed char, 256> HEX_DIGIT_TABLE = MakeHexDigitTable();
}  // namespace hex_detail

// 0 to 9 for '0' to '9', 10 to 15 for 'A' to 'F' and 'a' to 'f', -1 for every other character.
inline int HexDigitValue(char c) {
  return hex_detail::HEX_DIGIT_TABLE[static_cast<unsigned char>(c)];
}
