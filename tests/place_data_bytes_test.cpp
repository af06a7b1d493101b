// PlaceDataBytes, the placement that the Intel HEX, ELF and binary readers share: runs of bytes
// at random addresses under random mappings land where a byte-by-byte reading of the image
// rules puts them, and the dropped bytes are counted as the S-record loader counts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "platform/cpu_features.h"
#include "support/test_check.h"

namespace {

// The expected result of one round: image is indexed by offset from the effective base, and the
// two counters hold dropped bytes, not runs.
struct sReference {
  std::vector<std::uint8_t> image;
  std::uint64_t outside = 0;
  std::uint64_t otherBank = 0;
};

// The image rules, one byte at a time.
void ReferencePlace(sReference* ref, std::uint32_t a, std::uint8_t byte) {
  const sCheckSettings& s = testCheck.settings;
  std::uint32_t t = a;
  if (s.flashType == FLASH_CF && s.interleaved == 1) {
    std::uint8_t owner;
    if (a < 0x80000) {
      owner = a < 0x40000 ? 0 : 1;
    } else {
      // From 0x80000 on, the banks alternate every 16 bytes. Address 0x80030 gives d = 0x30, so
      // owner 1 and t = 0x80000 + 16 * 1 + 0 = 0x80010.
      const std::uint32_t d = a - 0x80000;
      owner = (d >> 4) & 1;
      t = (owner == 0 ? 0x40000u : 0x80000u) + 16 * (d / 32) + d % 16;
    }
    // Ownership is decided before the range check, so a byte of the other bank never counts as
    // outside as well.
    if (owner != s.bankIndex) {
      ++ref->otherBank;
      return;
    }
  }
  // With this base, 0x180000 moves to 0x300000, which is offset 0x80000 in the array.
  if (s.effectiveBase == 0x280000 && t >= 0x180000 && t <= 0x27FFFF) t += 0x180000;
  // The first test keeps the subtraction from wrapping below zero. Comparing the offset avoids
  // base + size, which passes 32 bits for base 0xFFFF0000.
  if (t < s.effectiveBase || t - s.effectiveBase >= s.arraySize) {
    ++ref->outside;
    return;
  }
  // An 0xFF byte leaves what an earlier run put there, and counts as neither kind of drop.
  if (byte != 0xFF) ref->image[t - s.effectiveBase] = byte;
}

TEST(PlaceDataBytes, RandomRunsUnderRandomMappings) {
  std::mt19937 random(4);
  const std::uint32_t bases[] = {0, 0x40000, 0x280000, 0x40008, 0x7FFF0, 0xFFFF0000};
  for (const bool vector : {true, false}) {
    UseCpuFeatures(vector ? ProcessorCpuFeatures() : sCpuFeatures{});
    for (int round = 0; round < 200; ++round) {
      SCOPED_TRACE(round);
      testCheck = sCheck{};
      sCheckSettings& settings = testCheck.settings;
      settings.flashType = random() % 3 == 0 ? FLASH_DF : FLASH_CF;
      settings.interleaved = random() % 2;
      settings.bankIndex = random() % 2;
      settings.effectiveBase = bases[random() % 6];
      // The smaller sizes are multiples of 8 but not always of 16, so the array can end inside a
      // 16-byte unit.
      settings.arraySize = random() % 2 == 0 ? 0x200000 : 0x10000 + 8 * (random() % 64);
      CreateTestImage(settings.arraySize);
      sReference ref;
      ref.image.assign(settings.arraySize, 0xFF);
      std::uint64_t placed = 0;
      for (int run = 0; run < 40; ++run) {
        // Near the base, the bank boundaries, the high window or anywhere.
        const std::uint32_t near[] = {settings.effectiveBase,
                                      0x40000,
                                      0x80000,
                                      0x180000,
                                      0x300000,
                                      static_cast<std::uint32_t>(random())};
        // Unsigned arithmetic wraps here: base 0 less 2048 lands near the top of the address
        // space.
        std::uint32_t address =
            near[random() % 6] + static_cast<std::uint32_t>(random() % 4096) - 2048;
        const std::uint32_t count = random() % 4 == 0 ? random() % 5000 : random() % 300;
        // A run past the 32-bit end is moved back to finish at 0xFFFFFFFF: count 16 starts at
        // 0xFFFFFFF0.
        if (std::uint64_t{address} + count > 0x100000000u) address = 0xFFFFFFFFu - count + 1;
        std::vector<std::uint8_t> bytes(count);
        for (std::uint8_t& byte : bytes) byte = random() % 8 == 0 ? 0xFF : random() % 256;
        PlaceDataBytes(&testLoad, address, bytes.data(), count);
        for (std::uint32_t k = 0; k < count; ++k) ReferencePlace(&ref, address + k, bytes[k]);
        // Every byte handed over counts, dropped and 0xFF ones included.
        placed += count;
      }
      ASSERT_EQ(std::vector<std::uint8_t>(testImage, testImage + settings.arraySize), ref.image);
      EXPECT_EQ(testLoad.totals.dataBytes, placed);
      EXPECT_EQ(testLoad.totals.outsideArray, ref.outside);
      EXPECT_EQ(testLoad.totals.otherBank, ref.otherBank);
    }
  }
  // The last pass selected the empty feature set, which would otherwise stay in force for later
  // tests.
  UseCpuFeatures(ProcessorCpuFeatures());
  testImages.Release();
}

}  // namespace
