// The vector paths against the portable ones: every set of processor extensions that this
// machine has must give the portable path's words, on random content and on content that
// stresses the sign bits, the carries and the sums of equal lines; and the loader's vector
// paths the portable image and totals, on random records with hostile characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/run_settings.h"
#include "flash/flash_image.h"
#include "misr/cpu_features.h"
#include "misr/sequences.h"
#include "srecord/srecord_loader.h"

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
  std::vector<sCpuFeatures> sets = {{true, false, false, false, false}};
  if (processor.ssse3) sets.push_back({true, true, false, false, false});
  if (processor.ssse3 && processor.avx2) sets.push_back({true, true, true, false, false});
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

namespace {

// Random S-record text: mostly well-formed S1, S2 and S3 records over the array, and records
// with characters that are no hex digit, separators of every kind, NUL and high bytes, short
// and long tokens.
std::string RandomSRecordText(std::uint32_t seed, std::uint32_t records) {
  std::uint32_t state = seed | 1u;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const char hex[] = "0123456789ABCDEFabcdef";
  const char odd[] = {' ', '\t', '\n', '\v', '\f', '\r',   '\0',   'G',    'g',
                      '/', ':',  '@',  '`',  'S',  '\x80', '\xFF', '\x1F', '!'};
  std::string text;
  for (std::uint32_t r = 0; r < records; ++r) {
    const std::uint32_t kind = next() % 3;  // S1, S2, S3
    const std::uint32_t addressDigits = 4 + 2 * kind;
    const std::uint32_t dataBytes = next() % 3 == 0 ? next() % 40 : 32;
    std::string token = "S";
    token += static_cast<char>('1' + kind);
    const std::uint32_t count = dataBytes + 3 + kind;
    token += hex[count >> 4 & 0xF];
    token += hex[count & 0xF];
    const std::uint32_t address = (next() % 0x30000) & (next() % 2 == 0 ? ~15u : ~0u);
    for (std::uint32_t d = addressDigits; d-- > 0;) token += hex[address >> (4 * d) & 0xF];
    for (std::uint32_t k = 0; k < 2 * dataBytes + 2; ++k) {
      token += next() % 4 == 0 ? hex[10 + next() % 12] : hex[next() % 10];
    }
    // now and then one character that is no digit, or a separator inside the token
    if (next() % 4 == 0) token[next() % token.size()] = odd[next() % sizeof odd];
    text += token;
    text += next() % 8 == 0 ? std::string(1 + next() % 20, odd[next() % 6]) : "\n";
  }
  return text;
}

struct sLoaded {
  std::vector<std::uint8_t> image;
  std::uint64_t totals[4];
};

sLoaded LoadWith(const sCpuFeatures& features, const std::string& text, std::size_t chunk) {
  UseCpuFeatures(features);
  std::memset(FlashImage, 0xFF, runSettings.arraySize);
  loadTotals = sLoadTotals{};
  static sTokenReader reader;
  reader = sTokenReader{};
  for (std::size_t i = 0; i < text.size(); i += chunk) {
    LoadSRecordChunk(&reader, text.data() + i, std::min(chunk, text.size() - i));
  }
  FinishSRecordTokens(&reader);
  return {std::vector<std::uint8_t>(FlashImage, FlashImage + runSettings.arraySize),
          {loadTotals.dataRecords, loadTotals.dataBytes, loadTotals.outsideArray,
           loadTotals.otherBank}};
}

TEST_F(VectorPathsTest, LoaderPathsGiveThePortableImageAndTotals) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  if (!processor.sse2) GTEST_SKIP() << "only the portable paths are built here";
  runSettings = sRunSettings{};
  runSettings.flashType = FLASH_CF;
  runSettings.arraySize = 0x20000;
  runSettings.effectiveBase = 0x10000;  // records before, inside and beyond the array
  CreateFlashImage(runSettings.arraySize);
  // SSE2 alone, then everything the processor has.
  const sCpuFeatures sets[] = {{true, false, false, false, false}, processor};
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const std::string text = RandomSRecordText(seed, 3000);
    for (std::size_t chunk : {std::size_t{1} << 16, std::size_t{61}, std::size_t{7}}) {
      const sLoaded portable = LoadWith(sCpuFeatures{}, text, chunk);
      for (const sCpuFeatures& set : sets) {
        const sLoaded vector = LoadWith(set, text, chunk);
        EXPECT_TRUE(portable.image == vector.image)
            << "seed " << seed << " chunk " << chunk << " avx2 " << set.avx2;
        EXPECT_EQ(std::vector<std::uint64_t>(portable.totals, portable.totals + 4),
                  std::vector<std::uint64_t>(vector.totals, vector.totals + 4))
            << "seed " << seed << " chunk " << chunk << " avx2 " << set.avx2;
      }
    }
  }
}

}  // namespace
