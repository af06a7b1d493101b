// The vector paths against the portable ones: every set of processor extensions that this
// machine has must give the portable path's words, on random content and on content that
// stresses the sign bits, the carries and the sums of equal lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cli/run_settings.h"
#include "flash/flash_image.h"
#include "misr/cpu_features.h"
#include "misr/sequences.h"

namespace {

enum class Fill { RANDOM, ZEROS, ONES, SIGN_BITS, EVERY_OTHER_LINE_ONES, ONE_BIT_A_LINE };

std::uint8_t FillByte(Fill fill, std::uint32_t k, std::uint32_t& state) {
  switch (fill) {
    case Fill::RANDOM:
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return static_cast<std::uint8_t>(state >> 24);
    case Fill::ZEROS:
      return 0x00;
    case Fill::ONES:
      return 0xFF;
    case Fill::SIGN_BITS:  // the top bit of every big-endian word
      return k % 4 == 0 ? 0x80 : 0x00;
    case Fill::EVERY_OTHER_LINE_ONES:
      return (k / 16) % 2 == 0 ? 0xFF : 0x00;
    case Fill::ONE_BIT_A_LINE: {
      const std::uint32_t line = k / 16;
      return k % 16 == line % 16 ? static_cast<std::uint8_t>(1u << (line / 16 % 8)) : 0x00;
    }
  }
  return 0;
}

struct sPathCase {
  std::uint8_t flashType;
  std::uint8_t ecc;
  std::uint8_t sequence;
  std::uint16_t mcrValue;
  std::uint8_t interleaved;
  std::uint32_t low, mid, high;
};

std::vector<std::uint32_t> ComputeWith(const sCpuFeatures& features) {
  UseCpuFeatures(features);
  sMISR misr{};
  ComputeMisrs(&misr);
  return std::vector<std::uint32_t>(misr.word, misr.word + MISR_WORD_COUNT);
}

class VectorPathsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    UseCpuFeatures(ProcessorCpuFeatures());
    ReleaseFlashImage();
  }
};

TEST_F(VectorPathsTest, EveryPathGivesThePortableWords) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  if (!processor.sse2) GTEST_SKIP() << "only the portable paths are built here";
  // Each set adds one extension to the one before, as far as the processor goes.
  std::vector<sCpuFeatures> sets = {{true, false, false, false}};
  if (processor.ssse3) sets.push_back({true, true, false, false});
  if (processor.ssse3 && processor.avx2) sets.push_back({true, true, true, false});
  if (processor.ssse3 && processor.avx2 && processor.pclmul) sets.push_back(processor);

  constexpr std::uint32_t ALL = 0xFFFFFFFF;
  const sPathCase cases[] = {
      // Every line below the extent: the lane walk, 2 MB and 512 KB.
      {FLASH_CF, ECC_HS, SEQ_PROPRIETARY, 0x570, 1, ALL, ALL, ALL},
      {FLASH_DF, ECC_HM, SEQ_PROPRIETARY, 0x260, 0, ALL, ALL, ALL},
      // Scattered blocks: the visit walk, then the weighted sums.
      {FLASH_CF, ECC_327, SEQ_PROPRIETARY, 0x370, 0, 0x41, 0x2, 0x1},
      // Sequential: the whole array, and scattered blocks; Optimized D Flash.
      {FLASH_CF, ECC_HM, SEQ_SEQUENTIAL, 0x570, 0, ALL, ALL, ALL},
      {FLASH_DF, ECC_HS, SEQ_SEQUENTIAL, 0x560, 0, 0x2D, 0x1, 0x805},
      {FLASH_DFO, ECC_327, SEQ_SEQUENTIAL, 0x570, 0, ALL, ALL, ALL},
      {FLASH_DFO, ECC_HM, SEQ_SEQUENTIAL, 0x260, 0, 0x9, 0, 0x5},
  };
  const Fill fills[] = {
      Fill::RANDOM,        Fill::ZEROS, Fill::ONES, Fill::SIGN_BITS, Fill::EVERY_OTHER_LINE_ONES,
      Fill::ONE_BIT_A_LINE};
  for (const sPathCase& c : cases) {
    for (Fill fill : fills) {
      runSettings = sRunSettings{};
      runSettings.flashType = c.flashType;
      runSettings.eccAlgorithm = c.ecc;
      runSettings.addressSequence = c.sequence;
      runSettings.mcrValue = c.mcrValue;
      runSettings.arraySize = ArraySizeForSizeField((c.mcrValue >> 8) & 7);
      runSettings.interleaved = c.interleaved;
      runSettings.lowSelect = c.low;
      runSettings.midSelect = c.mid;
      runSettings.highSelect = c.high;
      CreateFlashImage(runSettings.arraySize);
      std::uint32_t state = 0x2545F491u ^ c.mcrValue;
      for (std::uint32_t k = 0; k < runSettings.arraySize; ++k) {
        FlashImage[k] = FillByte(fill, k, state);
      }
      const std::vector<std::uint32_t> portable = ComputeWith(sCpuFeatures{});
      for (const sCpuFeatures& set : sets) {
        EXPECT_EQ(ComputeWith(set), portable)
            << std::hex << "mcr 0x" << c.mcrValue << " flash type " << int{c.flashType}
            << " sequence " << int{c.sequence} << " fill " << static_cast<int>(fill) << " ssse3 "
            << set.ssse3 << " avx2 " << set.avx2 << " pclmul " << set.pclmul;
      }
    }
  }
}

}  // namespace
