// The fast engine against the visit-by-visit reference over random checks: every flash type,
// ECC kind and address sequence, the layouts of every SIZE and low-space field, the bases that
// change the extent or drop the mid space, random block selections and random images, on every
// path that the processor offers; and over the images that the loader leaves for either bank.
#include "lib/misr/reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/flash/block_map.h"
#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/sequences.h"
#include "platform/cpu_features.h"
#include "support/test_check.h"

namespace {

std::uint32_t NextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

std::vector<std::uint32_t> Words(const sMISR& misr) {
  return std::vector<std::uint32_t>(misr.word, misr.word + MISR_WORD_COUNT);
}

// The portable paths and, where built, every set of extensions of the processor.
std::vector<sCpuFeatures> FeatureSets() {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  std::vector<sCpuFeatures> sets = {sCpuFeatures{}};
  if (processor.sse2) sets.push_back({true, false, false, false});
  if (processor.ssse3) sets.push_back({true, true, false, false});
  if (processor.avx2) sets.push_back(processor);
  return sets;
}

// Random bytes with stretches of erased (0xFF) and zero lines, so that lines with equal words
// and an all-ones line meet in the buckets.
void FillImage(std::uint32_t size, std::uint32_t& state) {
  for (std::uint32_t k = 0; k < size; k += 0x1000) {
    const std::uint32_t kind = NextRandom(state) % 4;
    for (std::uint32_t i = k; i < k + 0x1000 && i < size; ++i) {
      testImage[i] = kind == 0   ? 0xFF
                     : kind == 1 ? 0x00
                                 : static_cast<std::uint8_t>(NextRandom(state) >> 24);
    }
  }
}

class ReferenceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    UseCpuFeatures(ProcessorCpuFeatures());
    testImages.Release();
  }
};

TEST_F(ReferenceTest, EngineGivesTheReferenceWordsOfRandomChecks) {
  const std::uint32_t bases[] = {0, 0x40000, 0x80000, 0x100000, 0x280000, 0xC0000};
  const std::vector<sCpuFeatures> sets = FeatureSets();
  std::uint32_t state = 0x2545F491u;
  unsigned computed = 0;
  for (unsigned n = 0; n < 36; ++n) {
    testCheck = sCheck{};
    sCheckSettings& s = testCheck.settings;
    s.flashType = static_cast<std::uint8_t>(n % 3);
    s.eccAlgorithm = static_cast<std::uint8_t>(n / 3 % 3);
    s.addressSequence = n / 9 % 2 == 0 ? SEQ_PROPRIETARY : SEQ_SEQUENTIAL;
    // SIZE field 0 to 6, any low-space field, the mid space on or off.
    const std::uint32_t sizeField = NextRandom(state) % 7;
    const std::uint32_t lowField = NextRandom(state) % 8;
    s.mcrValue =
        static_cast<std::uint16_t>(sizeField << 8 | lowField << 4 | (NextRandom(state) & 1));
    s.arraySize = ArraySizeForSizeField(sizeField);
    s.effectiveBase = bases[NextRandom(state) % 6];
    s.interleaved = static_cast<std::uint8_t>(NextRandom(state) % 2);
    // Masks of every width, now and then every block.
    s.lowSelect = n % 5 == 0 ? 0xFFFFFFFF : NextRandom(state);
    s.midSelect = n % 5 == 0 ? 0xFFFFFFFF : NextRandom(state);
    s.highSelect = n % 5 == 0 ? 0xFFFFFFFF : NextRandom(state);
    SCOPED_TRACE(testing::Message()
                 << std::hex << "mcr 0x" << s.mcrValue << " base 0x" << s.effectiveBase
                 << " interleaved " << int{s.interleaved} << " masks 0x" << s.lowSelect << " 0x"
                 << s.midSelect << " 0x" << s.highSelect << " flash " << int{s.flashType} << " ecc "
                 << int{s.eccAlgorithm} << " sequence " << int{s.addressSequence});
    CreateTestImage(s.arraySize);
    FillImage(s.arraySize, state);
    sCheck mapped = testCheck;
    if (!BuildBlockMap(&mapped).ok()) {
      // A layout that does not fit the array: the engine refuses it as the block map does.
      sMISR misr{};
      EXPECT_FALSE(ComputeMisrs(&testCheck, &misr, testWorkspace).ok());
      continue;
    }
    const std::vector<std::uint32_t> expected = Words(ReferenceMisrs(mapped));
    for (const sCpuFeatures& set : sets) {
      UseCpuFeatures(set);
      sCheck check = testCheck;
      sMISR misr = {{1, 2, 3, 4, 5}};
      ASSERT_TRUE(ComputeMisrs(&check, &misr, testWorkspace).ok());
      EXPECT_EQ(Words(misr), expected) << "avx2 " << set.avx2 << " sse2 " << set.sse2;
    }
    ++computed;
  }
  // Most layouts fit: the comparison is not empty.
  EXPECT_GE(computed, 18u);
}

// The images that the bank mappings give: runs of data placed by the loader's rules, with and
// without interleave, in either bank, at the bases of the windows, then the engine against the
// reference over the image that each mapping left.
TEST_F(ReferenceTest, EngineGivesTheReferenceWordsOfTheImagesOfEitherBank) {
  const std::uint32_t bases[] = {0, 0x40000, 0x280000};
  std::uint32_t state = 0x6A09E667u;
  for (unsigned n = 0; n < 12; ++n) {
    testCheck = sCheck{};
    sCheckSettings& s = testCheck.settings;
    s.flashType = n % 3 == 2 ? FLASH_DFO : static_cast<std::uint8_t>(n % 2);
    s.eccAlgorithm = s.flashType == FLASH_DFO ? ECC_327 : static_cast<std::uint8_t>(n / 2 % 3);
    s.addressSequence =
        s.flashType == FLASH_DFO || n / 4 % 2 == 1 ? SEQ_SEQUENTIAL : SEQ_PROPRIETARY;
    s.interleaved = static_cast<std::uint8_t>(n / 2 % 2);
    s.bankIndex = static_cast<std::uint8_t>(n % 2);
    s.mcrValue = n / 6 == 0 ? 0x570 : 0x370;
    s.arraySize = ArraySizeForSizeField((s.mcrValue >> 8) & 7);
    s.effectiveBase = bases[NextRandom(state) % 3];
    s.lowSelect = NextRandom(state);
    s.midSelect = NextRandom(state);
    s.highSelect = NextRandom(state);
    SCOPED_TRACE(testing::Message()
                 << std::hex << "mcr 0x" << s.mcrValue << " base 0x" << s.effectiveBase
                 << " interleaved " << int{s.interleaved} << " bank " << int{s.bankIndex}
                 << " flash " << int{s.flashType} << " sequence " << int{s.addressSequence});
    CreateTestImage(s.arraySize);
    std::vector<std::uint8_t> bytes(0x4000);
    for (int run = 0; run < 24; ++run) {
      // Anywhere in the two banks' window from the base on, runs of up to 16 KB.
      const std::uint32_t address =
          s.effectiveBase + NextRandom(state) % (2 * s.arraySize) / 16 * 16;
      const std::uint32_t count = 16 + NextRandom(state) % 0x3FF0;
      for (std::uint32_t k = 0; k < count; ++k) {
        bytes[k] = static_cast<std::uint8_t>(NextRandom(state) >> 24);
      }
      PlaceDataBytes(&testLoad, address, bytes.data(), count);
    }
    EXPECT_GT(testLoad.totals.dataBytes, testLoad.totals.outsideArray + testLoad.totals.otherBank);
    sCheck mapped = testCheck;
    ASSERT_TRUE(BuildBlockMap(&mapped).ok());
    sMISR misr = {{1, 2, 3, 4, 5}};
    ASSERT_TRUE(ComputeMisrs(&testCheck, &misr, testWorkspace).ok());
    EXPECT_EQ(Words(misr), Words(ReferenceMisrs(mapped)));
  }
}

}  // namespace
