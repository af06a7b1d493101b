// ParseHex over any NUL-terminated text, checked against a plain reading of its rule: the
// trailing run of hexadecimal digits, of which only the last eight count. ParseStrictHex over
// the same text, against its rule: an optional 0x or 0X, then one to eight digits, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/base/values.h"

namespace {

bool IsHexDigit(char c) {
  return c != '\0' && std::strchr("0123456789abcdefABCDEF", c) != nullptr;
}

std::uint32_t ReferenceHex(const std::string& text) {
  std::size_t runStart = text.size();
  while (runStart > 0 && IsHexDigit(text[runStart - 1])) --runStart;
  std::string run = text.substr(runStart);
  if (run.empty()) return 0;
  if (run.size() > 8) run = run.substr(run.size() - 8);
  return static_cast<std::uint32_t>(std::stoul(run, nullptr, 16));
}

// The strict reading, or -1 when the text is refused.
long long ReferenceStrictHex(const std::string& text) {
  const std::size_t start =
      text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
  const std::string digits = text.substr(start);
  if (digits.empty() || digits.size() > 8) return -1;
  for (char c : digits) {
    if (!IsHexDigit(c)) return -1;
  }
  return static_cast<long long>(std::stoul(digits, nullptr, 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text runs up to the first NUL, as a command-line argument would.
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  const std::uint32_t got = ParseHex(text.c_str());
  const std::uint32_t want = ReferenceHex(text);
  if (got != want) {
    std::fprintf(stderr, "ParseHex(\"%s\") = 0x%x, expected 0x%x\n", text.c_str(),
                 static_cast<unsigned>(got), static_cast<unsigned>(want));
    std::abort();
  }
  std::uint32_t strict = 0;
  const long long strictWant = ReferenceStrictHex(text);
  const bool strictValid = ParseStrictHex(text.c_str(), &strict);
  if (strictValid != (strictWant >= 0) || (strictValid && strict != strictWant)) {
    std::fprintf(stderr, "ParseStrictHex(\"%s\") = %d, 0x%x, expected %lld\n", text.c_str(),
                 strictValid ? 1 : 0, static_cast<unsigned>(strict), strictWant);
    std::abort();
  }
  return 0;
}
