/*
 * Turns option text into numbers and compares words without regard to ASCII case, using the shared
 * digit table for both hexadecimal readers.
 */
#include "lib/base/values.h"

#include <cstring>

#include "lib/base/hex_digit.h"

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool MatchesWord(const char* text, const char* word) {
  for (; *text != '\0' && *word != '\0'; ++text, ++word) {
    if (LowerAscii(*text) != LowerAscii(*word)) return false;
  }
  return *text == '\0' && *word == '\0';
}

std::uint32_t ParseHex(const char* text) {
  if (text == nullptr) return 0;
  std::uint32_t value = 0;
  std::uint32_t place = 0;  // bit position of the digit being read; digits past 32 bits drop out
  // Reading from the end lets a prefix stop the loop: "0x1F" takes F, then 1, and breaks at x with
  // 0x1F.
  for (std::size_t i = std::strlen(text); i > 0; --i) {
    const int digit = HexDigitValue(text[i - 1]);
    if (digit < 0) break;
    // A shift by 32 or more would be undefined, hence the test.
    if (place < 32) value |= static_cast<std::uint32_t>(digit) << place;
    place += 4;
  }
  return value;
}

bool ParseStrictHex(const char* text, std::uint32_t* value) {
  if (text == nullptr) return false;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  std::uint32_t result = 0;
  std::size_t digits = 0;
  for (; text[digits] != '\0'; ++digits) {
    const int digit = HexDigitValue(text[digits]);
    // With eight digits taken, a ninth is refused before it could shift the first one out.
    if (digit < 0 || digits == 8) return false;
    result = result << 4 | static_cast<std::uint32_t>(digit);
  }
  if (digits == 0) return false;
  *value = result;
  return true;
}
