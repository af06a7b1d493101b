// The count of programmed bytes against a byte-by-byte count: random ranges of random images,
// long erased stretches, and ranges that start and end inside the words it counts at a time.
#include "lib/analysis/programmed_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::uint32_t NaiveCount(const std::vector<std::uint8_t>& image, std::uint32_t start,
                         std::uint32_t end) {
  std::uint32_t count = 0;
  for (std::uint32_t k = start; k < end; ++k) count += image[k] != 0xFF ? 1u : 0u;
  return count;
}

TEST(ProgrammedBytesTest, CountsAsByteByByte) {
  std::mt19937 random(8);
  // Erased flash with a share of programmed bytes, from none to all; 0x00 and 0xFE, one bit
  // away from erased, among them.
  const unsigned shares[] = {0, 1, 50, 100};
  const std::uint8_t values[] = {0x00, 0x7F, 0xFE, 0x80};
  constexpr std::uint32_t SIZE = 40000;
  for (const unsigned share : shares) {
    std::vector<std::uint8_t> image(SIZE);
    for (std::uint8_t& byte : image) {
      const bool programmed = random() % 100 < share;
      byte = !programmed         ? 0xFF
             : random() % 2 == 0 ? values[random() % 4]
                                 : static_cast<std::uint8_t>(random() % 255);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = {{0, SIZE},
                                                                   {0, 0},
                                                                   {5, 5},
                                                                   {1, SIZE - 1},
                                                                   {0, 16 * 255},
                                                                   {0, 16 * 256},
                                                                   {3, 16 * 256 + 3},
                                                                   {0, 64 * 255 + 64},
                                                                   {0, 64 * 256}};
    for (int i = 0; i < 200; ++i) {
      const std::uint32_t start = random() % SIZE;
      const std::uint32_t length = i % 2 == 0 ? random() % 300 : random() % (SIZE - start + 1);
      ranges.push_back({start, start + length > SIZE ? SIZE : start + length});
    }
    for (const auto& range : ranges) {
      ASSERT_EQ(CountProgrammedBytes(image.data(), range.first, range.second),
                NaiveCount(image, range.first, range.second))
          << "share " << share << " range " << range.first << ".." << range.second;
    }
  }
}

}  // namespace
