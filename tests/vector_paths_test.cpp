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

#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/misr_vector.h"
#include "lib/misr/sequences.h"
#include "platform/cpu_features.h"
#include "support/test_check.h"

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
  EXPECT_TRUE(ComputeMisrs(&testCheck, &misr, testWorkspace).ok());
  return std::vector<std::uint32_t>(misr.word, misr.word + MISR_WORD_COUNT);
}

class VectorPathsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    UseCpuFeatures(ProcessorCpuFeatures());
    testImages.Release();
  }
};

TEST_F(VectorPathsTest, EveryPathGivesThePortableWords) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  if (!processor.sse2) GTEST_SKIP() << "only the portable paths are built here";
  // Each set adds one extension to the one before, as far as the processor goes.
  std::vector<sCpuFeatures> sets = {{true, false, false, false}};
  if (processor.ssse3) sets.push_back({true, true, false, false});
  if (processor.ssse3 && processor.avx2) sets.push_back({true, true, true, false});
  if (processor.ssse3 && processor.avx2) sets.push_back(processor);

  constexpr std::uint32_t ALL = 0xFFFFFFFF;
  const sPathCase cases[] = {
      // Every line below the extent: the lane walk, 2 MB and 512 KB, and the lower half of a
      // 1 MB array, whose upper half is selected too but lies beyond the extent.
      {FLASH_CF, ECC_HS, SEQ_PROPRIETARY, 0x570, 1, ALL, ALL, ALL},
      {FLASH_DF, ECC_HM, SEQ_PROPRIETARY, 0x260, 0, ALL, ALL, ALL},
      {FLASH_CF, ECC_327, SEQ_PROPRIETARY, 0x370, 0, ALL, ALL, ALL},
      // Scattered blocks: the visit walk, then the weighted sums; 512 KB and 2 MB.
      {FLASH_CF, ECC_327, SEQ_PROPRIETARY, 0x370, 0, 0x41, 0x2, 0x1},
      {FLASH_DF, ECC_HS, SEQ_PROPRIETARY, 0x570, 1, 0x3C, 0x1, 0x9},
      // Part of the blocks walked a row or a round at a time: the low blocks, a scattered set of
      // 2 MB, and one of 512 KB.
      {FLASH_CF, ECC_HS, SEQ_PROPRIETARY, 0x570, 1, 0xFF, 0, 0},
      {FLASH_CF, ECC_HS, SEQ_PROPRIETARY, 0x570, 1, 0xF, 0, 0xFF0},
      {FLASH_DF, ECC_HM, SEQ_PROPRIETARY, 0x260, 0, 0x1E, 0x1, 0},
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
      testCheck = sCheck{};
      testCheck.settings.flashType = c.flashType;
      testCheck.settings.eccAlgorithm = c.ecc;
      testCheck.settings.addressSequence = c.sequence;
      testCheck.settings.mcrValue = c.mcrValue;
      testCheck.settings.arraySize = ArraySizeForSizeField((c.mcrValue >> 8) & 7);
      testCheck.settings.interleaved = c.interleaved;
      testCheck.settings.lowSelect = c.low;
      testCheck.settings.midSelect = c.mid;
      testCheck.settings.highSelect = c.high;
      CreateTestImage(testCheck.settings.arraySize);
      std::uint32_t state = 0x2545F491u ^ c.mcrValue;
      for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) {
        testImage[k] = FillByte(fill, k, state);
      }
      const std::vector<std::uint32_t> portable = ComputeWith(sCpuFeatures{});
      for (const sCpuFeatures& set : sets) {
        EXPECT_EQ(ComputeWith(set), portable)
            << std::hex << "mcr 0x" << c.mcrValue << " flash type " << int{c.flashType}
            << " sequence " << int{c.sequence} << " fill " << static_cast<int>(fill) << " ssse3 "
            << set.ssse3 << " avx2 " << set.avx2;
      }
    }
  }
}

// The sequential feed of C Flash and D Flash lines over range layouts that no block map gives:
// odd line counts, single lines, short and neighbouring ranges, against FeedLine.
TEST_F(VectorPathsTest, SequentialRangesGiveTheWordsOfFeedLine) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  std::vector<sCpuFeatures> sets = {sCpuFeatures{}};
  if (processor.sse2) sets.push_back({true, false, false, false});
  if (processor.avx2) sets.push_back(processor);
  const std::vector<std::vector<sBlockRange>> layouts = {
      {},
      {{0x10, 0x20}},
      {{0x0, 0x30}},
      {{0x0, 0x30}, {0x40, 0x50}, {0x1000, 0x1230}},
      {{0x0, 0x30}, {0x30, 0x70}, {0x70, 0x80}},
      {{0x20, 0x8030}, {0x9000, 0x9010}},
      {{0x10, 0x20}, {0x40, 0x60}, {0x80, 0xB0}, {0xC0, 0x100}, {0x200, 0x250}, {0xFFF0, 0x10000}},
      // 8, 9, 10, 15, 16 and 17 lines: whole rounds of four pairs and every rest after them
      {{0x0, 0x80}, {0x100, 0x190}, {0x200, 0x2A0}, {0x300, 0x3F0}, {0x400, 0x500}, {0x600, 0x710}},
  };
  const Fill fills[] = {
      Fill::RANDOM,        Fill::ZEROS, Fill::ONES, Fill::SIGN_BITS, Fill::EVERY_OTHER_LINE_ONES,
      Fill::ONE_BIT_A_LINE};
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_CF;
  testCheck.settings.arraySize = 0x10000;
  CreateTestImage(testCheck.settings.arraySize);
  for (Fill fill : fills) {
    std::uint32_t state = 0x6A09E667u;
    for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) {
      testImage[k] = FillByte(fill, k, state);
    }
    for (std::uint8_t ecc : {ECC_HM, ECC_HS, ECC_327}) {
      for (std::size_t l = 0; l < layouts.size(); ++l) {
        const std::vector<sBlockRange>& ranges = layouts[l];
        sMISR expected{};
        for (unsigned word = 0; word < MISR_WORD_COUNT; ++word) {
          for (const sBlockRange& range : ranges) {
            for (std::uint32_t x = range.start; x < range.end; x += 16) {
              FeedLine(testCheck, x, &expected, word, ecc);
            }
          }
        }
        for (const sCpuFeatures& set : sets) {
          UseCpuFeatures(set);
          sMISR misr{};
          FeedSequentialRanges(testImage, ranges.data(), static_cast<std::uint32_t>(ranges.size()),
                               &misr, ecc, testWorkspace);
          EXPECT_EQ(std::vector<std::uint32_t>(misr.word, misr.word + MISR_WORD_COUNT),
                    std::vector<std::uint32_t>(expected.word, expected.word + MISR_WORD_COUNT))
              << "layout " << l << " fill " << static_cast<int>(fill) << " ecc " << int{ecc}
              << " sse2 " << set.sse2 << " avx2 " << set.avx2;
        }
      }
    }
  }
}

// The proprietary order over range tables that no block map gives, whose selected lines come
// in runs of 16 lines (rows of 16 columns in groups of their own) or of single lines, on both
// extents.
TEST_F(VectorPathsTest, ProprietaryRangeTablesGiveThePortableWords) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  std::vector<sCpuFeatures> sets;
  if (processor.sse2) sets.push_back({true, false, false, false});
  if (processor.avx2) sets.push_back(processor);
  if (sets.empty()) GTEST_SKIP() << "only the portable paths are built here";
  const std::vector<std::vector<sBlockRange>> layouts = {
      {{0x100, 0x300}, {0x1000, 0x1500}, {0x7F000, 0x7F100}, {0x7FF00, 0x90000}},
      {{0x0, 0x100}, {0x200, 0xC200}, {0x40000, 0x40300}, {0x1FFF00, 0x200000}},
      {{0x10, 0x20}, {0x30, 0x1230}, {0x7FFF0, 0x80000}},
  };
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_CF;
  testCheck.settings.arraySize = 0x200000;
  CreateTestImage(testCheck.settings.arraySize);
  for (Fill fill : {Fill::RANDOM, Fill::SIGN_BITS}) {
    std::uint32_t state = 0x510E527Fu;
    for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) {
      testImage[k] = FillByte(fill, k, state);
    }
    for (std::uint32_t e : {0x80000u, 0x200000u}) {
      for (std::size_t l = 0; l < layouts.size(); ++l) {
        const std::vector<sBlockRange>& ranges = layouts[l];
        const auto count = static_cast<std::uint32_t>(ranges.size());
        auto words = [&](const sCpuFeatures& set) {
          UseCpuFeatures(set);
          sMISR misr{};
          EXPECT_TRUE(FeedProprietaryRanges(testImage, ranges.data(), count, e, &misr, ECC_HS,
                                            testWorkspace)
                          .ok());
          return std::vector<std::uint32_t>(misr.word, misr.word + MISR_WORD_COUNT);
        };
        const std::vector<std::uint32_t> portable = words(sCpuFeatures{});
        for (const sCpuFeatures& set : sets) {
          EXPECT_EQ(words(set), portable) << "layout " << l << " extent " << e << " fill "
                                          << static_cast<int>(fill) << " avx2 " << set.avx2;
        }
      }
    }
  }
}

#if TOLVANE_X86_VECTOR
// The Optimized D Flash line feeds against FeedLine, line by line: every count of lines around
// the blocks of 32 the vector forms take, unaligned starts, and words that start anywhere.
TEST_F(VectorPathsTest, DfoLineFeedsGiveTheWordsOfFeedLine) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  using Feed = void (*)(const std::uint8_t*, std::uint32_t, std::uint32_t*, std::uint32_t*);
  std::vector<std::pair<const char*, Feed>> feeds;
  if (processor.ssse3) feeds.emplace_back("ssse3", FeedDfoLinesSsse3);
  if (feeds.empty()) GTEST_SKIP() << "no vector form of the line feed runs here";
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_DFO;
  testCheck.settings.arraySize = 0x10000;
  CreateTestImage(testCheck.settings.arraySize);
  std::vector<std::uint32_t> counts;
  for (std::uint32_t n = 0; n <= 97; ++n) counts.push_back(n);
  for (std::uint32_t n : {127u, 128u, 129u, 1000u, 4099u}) counts.push_back(n);
  const Fill fills[] = {
      Fill::RANDOM,        Fill::ZEROS, Fill::ONES, Fill::SIGN_BITS, Fill::EVERY_OTHER_LINE_ONES,
      Fill::ONE_BIT_A_LINE};
  const std::uint32_t starts[][2] = {{0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x80000000, 0x1234567}};
  for (Fill fill : fills) {
    std::uint32_t state = 0x9E3779B9u;
    for (std::uint32_t k = 0; k < testCheck.settings.arraySize; ++k) {
      testImage[k] = FillByte(fill, k, state);
    }
    for (std::uint32_t offset : {0u, 4u, 44u}) {
      for (std::uint32_t count : counts) {
        for (const auto& start : starts) {
          sMISR expected{{start[0], start[1], 0, 0, 0}};
          for (std::uint32_t line = 0; line < count; ++line) {
            FeedLine(testCheck, offset + 4 * line, &expected, 0, ECC_327);
            FeedLine(testCheck, offset + 4 * line, &expected, 1, ECC_327);
          }
          for (const auto& feed : feeds) {
            std::uint32_t word0 = start[0], word1 = start[1];
            feed.second(testImage + offset, count, &word0, &word1);
            EXPECT_EQ(word0, expected.word[0]) << feed.first << " fill " << static_cast<int>(fill)
                                               << " offset " << offset << " count " << count;
            EXPECT_EQ(word1, expected.word[1]) << feed.first << " fill " << static_cast<int>(fill)
                                               << " offset " << offset << " count " << count;
          }
        }
      }
    }
  }
}
#endif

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
  std::memset(testImage, 0xFF, testCheck.settings.arraySize);
  StartImageLoad(&testLoad, testCheck.settings, testImage);
  static sTokenReader reader;
  reader = sTokenReader{};
  for (std::size_t i = 0; i < text.size(); i += chunk) {
    LoadSRecordChunk(&testLoad, text.data() + i, std::min(chunk, text.size() - i));
  }
  FinishSRecordTokens(&testLoad);
  return {std::vector<std::uint8_t>(testImage, testImage + testCheck.settings.arraySize),
          {testLoad.totals.dataRecords, testLoad.totals.dataBytes, testLoad.totals.outsideArray,
           testLoad.totals.otherBank}};
}

TEST_F(VectorPathsTest, LoaderPathsGiveThePortableImageAndTotals) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  if (!processor.sse2) GTEST_SKIP() << "only the portable paths are built here";
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_CF;
  testCheck.settings.arraySize = 0x20000;
  testCheck.settings.effectiveBase = 0x10000;  // records before, inside and beyond the array
  CreateTestImage(testCheck.settings.arraySize);
  // SSE2 alone, then everything the processor has.
  const sCpuFeatures sets[] = {{true, false, false, false}, processor};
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

namespace {

bool IsSeparatorChar(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Text of data records in the shape that most files hold, with now and then one that is not:
// every record type, byte counts that disagree with the token, characters that are no hex
// digit or are separators at any position, lower-case digits, 0xFF bytes, CR LF and other
// separators, addresses on and off 16-byte lines over the given span.
std::string CommonShapeText(std::uint32_t seed, std::uint32_t records, std::uint32_t low,
                            std::uint32_t span) {
  std::uint32_t state = seed * 2654435761u | 1u;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const char upper[] = "0123456789ABCDEF";
  const char lower[] = "0123456789abcdef";
  const char odd[] = {' ', '\t', '\n', '\v', '\f', '\r',   '\0',   'G',    'g',    '/',
                      ':', '@',  '`',  'S',  'x',  '\x80', '\xFF', '\x1F', '\x08', '\x0E'};
  const char* separators[] = {"\n", "\r\n", "\n", "\r\n", " ", "\t", "\r", "\v\f", "\n\n", ""};
  std::string text;
  for (std::uint32_t r = 0; r < records; ++r) {
    const char* hex = next() % 4 == 0 ? lower : upper;
    // every third block of 20 records: one type and one byte count, of whole lines or not, up
    // to the longest record
    const std::uint32_t counts[] = {1, 3, 15, 16, 17, 20, 31, 32, 33, 40, 48, 64, 250};
    const bool run = r / 20 % 3 == 0;
    const std::uint32_t pick = run ? r / 60 % 3 : next() % 16;
    const char type = pick < 13 ? static_cast<char>('1' + pick % 3) : "0579"[pick % 4];
    const std::uint32_t addressBytes = type >= '1' && type <= '3' ? type - '0' + 1u : 2u;
    std::uint32_t dataBytes;
    switch (run ? 1 : next() % 4) {
      case 0:
        dataBytes = 1 + next() % 40;
        break;
      case 1:
        dataBytes = counts[r / 60 % (sizeof counts / sizeof counts[0])];
        break;
      case 2:
        dataBytes = 16;
        break;
      default:
        dataBytes = 32;
    }
    std::uint32_t count = addressBytes + dataBytes + 1;
    if (next() % 16 == 0) count = next() % 256;  // a count that disagrees with the token
    std::uint32_t address = low + next() % span;
    if (next() % 4 != 0) address &= ~15u;
    std::string token = "S";
    token += type;
    token += hex[count >> 4 & 0xF];
    token += hex[count & 0xF];
    for (std::uint32_t d = 2 * addressBytes; d-- > 0;) token += hex[address >> (4 * d) & 0xF];
    for (std::uint32_t k = 0; k < dataBytes; ++k) {
      const std::uint32_t byte = next() % 6 == 0 ? 0xFF : next() & 0xFF;
      token += hex[byte >> 4];
      token += hex[byte & 0xF];
    }
    token += hex[next() & 0xF];
    token += hex[next() & 0xF];
    switch (next() % 12) {
      case 0:  // one character of any position replaced
        token[next() % token.size()] = odd[next() % sizeof odd];
        break;
      case 4:  // a whole line of data characters that are no hex digits
        if (token.size() >= 2 * addressBytes + 36) {
          token.replace(4 + 2 * addressBytes, 32, 32, odd[6 + next() % (sizeof odd - 6)]);
        }
        break;
      case 3:  // two characters of the count and address replaced
        token[2 + next() % (2 * addressBytes + 2)] = odd[6 + next() % (sizeof odd - 6)];
        token[2 + next() % (2 * addressBytes + 2)] = odd[6 + next() % (sizeof odd - 6)];
        break;
      case 1:  // one character dropped
        token.erase(next() % token.size(), 1);
        break;
      case 2:  // one character more
        token.insert(next() % (token.size() + 1), 1, hex[next() % 16]);
        break;
      default:
        break;
    }
    text += token;
    text += separators[next() % (sizeof separators / sizeof separators[0])];
  }
  return text;
}

// The image and totals of loading text one token at a time by the record rules, each token
// cut where the tokenizer cuts it: what the loader has to give however it reads the text.
sLoaded LoadTokenByToken(const std::string& text) {
  UseCpuFeatures(sCpuFeatures{});
  std::memset(testImage, 0xFF, testCheck.settings.arraySize);
  StartImageLoad(&testLoad, testCheck.settings, testImage);
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsSeparatorChar(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsSeparatorChar(text[end])) ++end;
    LoadSRecordToken(&testLoad, text.data() + i, std::min(end - i, SRECORD_TOKEN_KEEP));
    i = end;
  }
  return {std::vector<std::uint8_t>(testImage, testImage + testCheck.settings.arraySize),
          {testLoad.totals.dataRecords, testLoad.totals.dataBytes, testLoad.totals.outsideArray,
           testLoad.totals.otherBank}};
}

struct sPlacementCase {
  std::uint8_t flashType;
  std::uint8_t interleaved;
  std::uint8_t bank;
  std::uint32_t base;
  std::uint32_t arraySize;
  std::uint32_t low, span;  // where the records' addresses lie
};

const sPlacementCase PLACEMENT_CASES[] = {
    // before, inside and beyond the array, which starts and ends inside 16-byte lines
    {FLASH_CF, 0, 0, 0x10008, 0x20000, 0xFF00, 0x20400},
    // both banks of the interleaved mapping, across its halves and its alternating lines
    {FLASH_CF, 1, 0, 0, 0x100000, 0x3F000, 0x42000},
    {FLASH_CF, 1, 1, 0, 0x100000, 0x3F000, 0x42000},
    {FLASH_CF, 1, 1, 0, 0x100000, 0xFFFF0, 0x20},
    // bank 1 over a part of its lines, records below the image and beyond it
    {FLASH_CF, 1, 1, 0x90000, 0x10000, 0x7F000, 0x42000},
    // bank 1 with the high window, whose lines reach into it
    {FLASH_CF, 1, 1, 0x280000, 0x180000, 0x27F000, 0x42000},
    // bank 0 over an image whose ends lie inside 16-byte lines
    {FLASH_CF, 1, 0, 0x3FFF8, 0x1000, 0x3F000, 0x2000},
    // the high window and its edges, and Optimized D Flash with the interleave flag
    {FLASH_CF, 0, 0, 0x280000, 0x180000, 0x17F000, 0x2000},
    {FLASH_CF, 0, 0, 0x280000, 0x180000, 0x27F000, 0x2000},
    {FLASH_DFO, 1, 1, 0, 0x10000, 0x8000, 0x10000},
    // addresses that run past 0xFFFFFFFF
    {FLASH_DF, 0, 0, 0, 0x10000, 0xFFFFFF00, 0x100},
};

void UsePlacement(const sPlacementCase& c) {
  testCheck = sCheck{};
  testCheck.settings.flashType = c.flashType;
  testCheck.settings.interleaved = c.interleaved;
  testCheck.settings.bankIndex = c.bank;
  testCheck.settings.effectiveBase = c.base;
  testCheck.settings.arraySize = c.arraySize;
  CreateTestImage(testCheck.settings.arraySize);
}

std::vector<sCpuFeatures> LoaderFeatureSets() {
  std::vector<sCpuFeatures> sets = {sCpuFeatures{}};
  const sCpuFeatures processor = ProcessorCpuFeatures();
  if (processor.sse2) sets.push_back({true, false, false, false});
  if (processor.ssse3) sets.push_back({true, true, false, false});
  if (processor.ssse3 && processor.avx2) sets.push_back(processor);
  return sets;
}

TEST_F(VectorPathsTest, ChunksLoadAsTokenByToken) {
  for (const sPlacementCase& c : PLACEMENT_CASES) {
    UsePlacement(c);
    for (std::uint32_t seed : {1u, 2u}) {
      const std::string text = CommonShapeText(seed, 2000, c.low, c.span);
      const sLoaded reference = LoadTokenByToken(text);
      for (const sCpuFeatures& set : LoaderFeatureSets()) {
        for (std::size_t chunk : {std::size_t{1} << 16, std::size_t{97}, std::size_t{13}}) {
          const sLoaded loaded = LoadWith(set, text, chunk);
          EXPECT_TRUE(loaded.image == reference.image)
              << "base 0x" << std::hex << c.base << " low 0x" << c.low << std::dec << " seed "
              << seed << " chunk " << chunk << " sse2 " << set.sse2 << " ssse3 " << set.ssse3
              << " avx2 " << set.avx2;
          EXPECT_EQ(std::vector<std::uint64_t>(loaded.totals, loaded.totals + 4),
                    std::vector<std::uint64_t>(reference.totals, reference.totals + 4))
              << "base 0x" << std::hex << c.base << " low 0x" << c.low << std::dec << " seed "
              << seed << " chunk " << chunk << " sse2 " << set.sse2 << " ssse3 " << set.ssse3
              << " avx2 " << set.avx2;
        }
      }
    }
    testImages.Release();
  }
}

// Every position of a chunk end, in records of the common shape and next to them.
TEST_F(VectorPathsTest, EveryChunkEndLoadsAsTokenByToken) {
  // bank 0 of the interleaved mapping over a small image that starts inside a 16-byte line
  UsePlacement({FLASH_CF, 1, 0, 0x3FFF8, 0x1000, 0x7FF80, 0x100});
  const std::string text = CommonShapeText(7, 60, 0x7FF80, 0x100);
  const sLoaded reference = LoadTokenByToken(text);
  for (const sCpuFeatures& set : LoaderFeatureSets()) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      UseCpuFeatures(set);
      std::memset(testImage, 0xFF, testCheck.settings.arraySize);
      StartImageLoad(&testLoad, testCheck.settings, testImage);
      LoadSRecordChunk(&testLoad, text.data(), cut);
      LoadSRecordChunk(&testLoad, text.data() + cut, text.size() - cut);
      FinishSRecordTokens(&testLoad);
      ASSERT_TRUE(std::equal(reference.image.begin(), reference.image.end(), testImage))
          << "cut at " << cut << " sse2 " << set.sse2 << " ssse3 " << set.ssse3 << " avx2 "
          << set.avx2;
      const std::uint64_t totals[4] = {testLoad.totals.dataRecords, testLoad.totals.dataBytes,
                                       testLoad.totals.outsideArray, testLoad.totals.otherBank};
      ASSERT_TRUE(std::equal(totals, totals + 4, reference.totals))
          << "cut at " << cut << " sse2 " << set.sse2 << " ssse3 " << set.ssse3 << " avx2 "
          << set.avx2;
    }
  }
}

}  // namespace

namespace {

// A data record of the type with the address and data bytes, in upper-case hex, checksum 00.
std::string DataRecord(char type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  const char hex[] = "0123456789ABCDEF";
  const unsigned addressBytes = static_cast<unsigned>(type - '0') + 1;
  const auto count = static_cast<unsigned>(addressBytes + data.size() + 1);
  std::string record = {'S', type, hex[count >> 4 & 0xF], hex[count & 0xF]};
  for (unsigned d = 2 * addressBytes; d-- > 0;) record += hex[address >> (4 * d) & 0xF];
  for (std::uint8_t byte : data) {
    record += hex[byte >> 4];
    record += hex[byte & 0xF];
  }
  return record + "00\n";
}

// Records around the ends of the image, the high window, the bank halves and the address
// space, each right after a record of its own shape, so that the loop for runs of one shape
// meets them.
TEST_F(VectorPathsTest, RecordsAtEveryEdgeLoadAsTokenByToken) {
  for (const sPlacementCase& c : PLACEMENT_CASES) {
    UsePlacement(c);
    const std::uint32_t edges[] = {
        c.base, c.base + c.arraySize, 0x40000,   0x80000, 0x180000, 0x280000, 0x300000, 0x400000,
        0,      0xFFFFFFE0,           0xFFFFFFF0};
    std::string text;
    std::uint32_t seed = 5;
    for (char type : {'1', '2', '3'}) {
      for (std::size_t lines : {1, 2}) {
        for (std::uint32_t edge : edges) {
          for (std::int32_t shift : {-32, -16, -8, 0, 1, 8, 16}) {
            std::vector<std::uint8_t> data(16 * lines);
            for (std::uint8_t& byte : data) {
              seed = seed * 1103515245u + 12345u;
              byte = (seed >> 20) % 5 == 0 ? 0xFF : static_cast<std::uint8_t>(seed >> 16);
            }
            const std::uint32_t address = edge + static_cast<std::uint32_t>(shift);
            text += DataRecord(type, address - 0x1000, data);
            text += DataRecord(type, address, data);
          }
        }
      }
    }
    const sLoaded reference = LoadTokenByToken(text);
    for (const sCpuFeatures& set : LoaderFeatureSets()) {
      const sLoaded loaded = LoadWith(set, text, std::size_t{1} << 16);
      EXPECT_TRUE(loaded.image == reference.image)
          << "base 0x" << std::hex << c.base << " sse2 " << set.sse2 << " ssse3 " << set.ssse3
          << " avx2 " << set.avx2;
      EXPECT_EQ(std::vector<std::uint64_t>(loaded.totals, loaded.totals + 4),
                std::vector<std::uint64_t>(reference.totals, reference.totals + 4))
          << "base 0x" << std::hex << c.base << " sse2 " << set.sse2 << " ssse3 " << set.ssse3
          << " avx2 " << set.avx2;
    }
    testImages.Release();
  }
}

}  // namespace

namespace {

// Runs of two-line records above 0x80000 with interleave, where each record gives one line to
// each bank: now and then a character that is no hex digit, in the line that the run keeps or
// in the one that goes to the other bank, and records that land beyond the image.
TEST_F(VectorPathsTest, InterleavedRunsWithOddCharactersLoadAsTokenByToken) {
  for (std::uint8_t bank : {0, 1}) {
    UsePlacement({FLASH_CF, 1, bank, 0, 0x100000, 0, 0});
    std::string text;
    std::uint32_t seed = 11;
    for (std::uint32_t i = 0; i < 600; ++i) {
      std::vector<std::uint8_t> data(32);
      for (std::uint8_t& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
      }
      // 0x100000 of addresses from 0x80000 fill each bank's half of the image, the rest is beyond
      std::string record = DataRecord('3', 0x80000 + 0x1000 * (i % 300) + 32 * i, data);
      if (i % 3 == 0) record[12 + (i * 7) % 64] = "G:g@ "[i % 5];
      text += record;
    }
    const sLoaded reference = LoadTokenByToken(text);
    EXPECT_NE(reference.totals[2], 0u);  // some records beyond the image
    for (const sCpuFeatures& set : LoaderFeatureSets()) {
      const sLoaded loaded = LoadWith(set, text, std::size_t{1} << 16);
      EXPECT_TRUE(loaded.image == reference.image)
          << "bank " << int{bank} << " sse2 " << set.sse2 << " ssse3 " << set.ssse3 << " avx2 "
          << set.avx2;
      EXPECT_EQ(std::vector<std::uint64_t>(loaded.totals, loaded.totals + 4),
                std::vector<std::uint64_t>(reference.totals, reference.totals + 4))
          << "bank " << int{bank} << " sse2 " << set.sse2 << " ssse3 " << set.ssse3 << " avx2 "
          << set.avx2;
    }
    testImages.Release();
  }
}

}  // namespace

namespace {

// Two-line records over an interleaved array, from 32-byte boundaries, from 16-byte ones and off
// them, below and above 0x80000, some reaching beyond the image, now and then with a character that
// is no hex digit or a CR LF line end.
std::string BankPairText(std::uint32_t seed, std::uint32_t records) {
  std::string text = "S00600004844521B\n";
  std::uint32_t state = seed;
  for (std::uint32_t r = 0; r < records; ++r) {
    std::vector<std::uint8_t> data(32);
    for (std::uint8_t& byte : data) {
      state = state * 1103515245u + 12345u;
      byte = (state >> 20) % 7 == 0 ? 0xFF : static_cast<std::uint8_t>(state >> 16);
    }
    state = state * 1103515245u + 12345u;
    const std::uint32_t mask = r % 5 == 0 ? ~15u : r % 17 == 0 ? ~7u : ~31u;
    const std::uint32_t address = (0x3F000 + (state >> 8) % 0xC2000) & mask;
    std::string record = DataRecord(r % 7 == 0 ? '2' : '3', address, data);
    if (r % 11 == 0) record[12 + (r * 5) % 64] = "G:g@ "[r % 5];
    if (r % 13 == 0) record.insert(record.size() - 1, "\r");
    text += record;
  }
  return text;
}

// Both banks of an interleaved array loaded from the same chunks of the text, as a checks run
// loads them, in chunks of any size: each bank's image and totals are those of loading the text
// into that bank alone, token by token, also beside a third image; with the array's ends inside
// 16-byte lines and with the high window too.
TEST_F(VectorPathsTest, BankPairFromOnePassLoadsAsTokenByToken) {
  const sPlacementCase pairs[] = {
      {FLASH_CF, 1, 0, 0, 0x100000, 0x3F000, 0xC2000},
      {FLASH_CF, 1, 0, 0x90000, 0x10000, 0x7F000, 0x42000},
      {FLASH_CF, 1, 0, 0x40000, 0x40000, 0x3F000, 0x42000},
      {FLASH_CF, 1, 0, 0x3FFF8, 0x1000, 0x3F000, 0x2000},
      {FLASH_CF, 1, 0, 0x280000, 0x180000, 0x27F000, 0x42000},
  };
  for (const sPlacementCase& c : pairs) {
    // the records whose line of either bank is the first or the last of the image, and the
    // ones next to them, first and last in the text
    std::string edges;
    for (std::uint32_t bankStart : {0x40000u, 0x80000u}) {
      for (std::uint32_t edge : {c.base, c.base + c.arraySize}) {
        for (std::uint32_t step : {0u, 16u, 32u, 48u, 64u}) {
          const std::uint32_t address = 0x80000 + 2 * (edge - bankStart) + step - 32;
          if (edge >= bankStart && address >= 0x80000) {
            edges += DataRecord('3', address, std::vector<std::uint8_t>(32, edge >> 4 & 0x7F));
          }
        }
      }
    }
    const std::string text = edges + BankPairText(3, 3000) +
                             CommonShapeText(4, 1500, c.low, c.span) + BankPairText(5, 1000) +
                             edges;
    sLoaded reference[2];
    for (std::uint8_t bank : {0, 1}) {
      sPlacementCase one = c;
      one.bank = bank;
      UsePlacement(one);
      reference[bank] = LoadTokenByToken(text);
    }
    EXPECT_NE(reference[0].totals[2] + reference[1].totals[2], 0u);  // some beyond the image
    testImages.Release();
    std::uint8_t* images[3];
    for (std::uint8_t*& image : images) image = CreateErasedImage(c.arraySize);
    // the banks of the loads: the pair alone, and beside a third load before or between them
    const std::vector<std::vector<std::uint8_t>> orders = {{0, 1}, {1, 0, 1}, {0, 0, 1}};
    for (const std::vector<std::uint8_t>& banks : orders) {
      for (const sCpuFeatures& set : LoaderFeatureSets()) {
        for (std::size_t chunk : {std::size_t{1} << 17, std::size_t{4093}, std::size_t{61}}) {
          UseCpuFeatures(set);
          sImageLoad loads[3];
          for (std::size_t k = 0; k < banks.size(); ++k) {
            sCheckSettings settings = testCheck.settings;
            settings.bankIndex = banks[k];
            std::memset(images[k], 0xFF, c.arraySize);
            StartImageLoad(&loads[k], settings, images[k]);
          }
          for (std::size_t i = 0; i < text.size(); i += chunk) {
            LoadSRecordChunks(loads, banks.size(), text.data() + i,
                              std::min(chunk, text.size() - i));
          }
          for (std::size_t k = 0; k < banks.size(); ++k) {
            FinishSRecordTokens(&loads[k]);
            const sLoaded& expected = reference[banks[k]];
            const sLoadTotals& t = loads[k].totals;
            EXPECT_TRUE(std::equal(expected.image.begin(), expected.image.end(), images[k]))
                << "base 0x" << std::hex << c.base << std::dec << " image " << k << " of "
                << banks.size() << " chunk " << chunk << " sse2 " << set.sse2 << " ssse3 "
                << set.ssse3 << " avx2 " << set.avx2;
            EXPECT_EQ(std::vector<std::uint64_t>(
                          {t.dataRecords, t.dataBytes, t.outsideArray, t.otherBank}),
                      std::vector<std::uint64_t>(expected.totals, expected.totals + 4))
                << "base 0x" << std::hex << c.base << std::dec << " image " << k << " of "
                << banks.size() << " chunk " << chunk;
          }
        }
      }
    }
    testImages.Release();
  }
}

}  // namespace
