// ParseHex over any NUL-terminated text, checked against a plain reading of its rule: the
// trailing run of hexadecimal digits, of which only the last eight count.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/validate.h"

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
  return 0;
}
