#include "lib/analysis/programmed_bytes.h"

#include <cstring>

namespace {

// Eight bytes at a time: a byte of the inverted word is not zero exactly when the byte was not
// 0xFF. The bytes before the first whole word and after the last are counted one by one.
std::uint32_t CountBytes(const std::uint8_t* bytes, std::uint32_t size) {
  constexpr std::uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7FULL;
  std::uint32_t count = 0;
  std::uint32_t k = 0;
  for (; k + 8 <= size; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + k, sizeof word);
    word = ~word;
    const std::uint64_t nonZero = (((word & LOW_SEVEN) + LOW_SEVEN) | word) & ~LOW_SEVEN;
    // One bit a byte, at its bottom: the multiplication adds the eight into the top byte.
    count += static_cast<std::uint32_t>((nonZero >> 7) * 0x0101010101010101ULL >> 56);
  }
  for (; k < size; ++k) count += bytes[k] != 0xFF ? 1u : 0u;
  return count;
}

}  // namespace

std::uint32_t CountProgrammedBytes(const std::uint8_t* image, std::uint32_t start,
                                   std::uint32_t end) {
  const std::uint8_t* bytes = image + start;
  const std::uint32_t size = end - start;
  return CountBytes(bytes, size);
}
