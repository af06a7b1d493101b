// Known answers of the MISR register step and of the feed of one array line into a MISR word.
#include "lib/misr/misr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/flash/flash_image.h"
#include "support/test_check.h"

namespace {

// Checks word values and word isolation against fixed expected numbers. Each image test first
// calls SetUpImage, which resets the shared testCheck and makes the image, then writes a line into
// testImage and feeds it with FeedLine, either through FedWord or into its own sMISR. The flash
// type in testCheck decides how a line splits into words: four data words and an ECC word, or one
// data word and an ECC word for FLASH_DFO. The fixture releases the images after each test.
constexpr std::uint8_t ALL_ECC[] = {ECC_HM, ECC_HS, ECC_327};

// A fresh run with a small erased image of the given flash type.
void SetUpImage(std::uint8_t flashType, std::uint32_t size = 0x100) {
  // Tests call this repeatedly inside loops, so the whole record is reset to keep settings of an
  // earlier round from leaking into the next.
  testCheck = sCheck{};
  testCheck.settings.flashType = flashType;
  testCheck.settings.arraySize = size;
  CreateTestImage(size);
}

// There is no bounds check: offset plus the byte count must stay within the size given to
// SetUpImage, 0x100 by default.
void WriteLine(std::uint32_t offset, const std::vector<std::uint8_t>& bytes) {
  std::memcpy(testImage + offset, bytes.data(), bytes.size());
}

// The value that one feed into a zeroed word leaves: MisrStep(0, w) is w itself.
std::uint32_t FedWord(std::uint32_t offset, unsigned wordIndex, std::uint8_t ecc) {
  // The result is read from word[wordIndex] without a check, so wordIndex must be below
  // MISR_WORD_COUNT even where FeedLine would ignore it.
  sMISR misr{};
  FeedLine(testCheck, offset, &misr, wordIndex, ecc);
  return misr.word[wordIndex];
}

std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<std::uint8_t>(k);
  return bytes;
}

class MisrTest : public ::testing::Test {
 protected:
  void TearDown() override { testImages.Release(); }
};

// A step shifts left by one, XORs in MISR_POLY if the top bit fell out, then XORs in the data. For
// 0x80000001 and 0x12345678: the shift gives 0x00000002, the polynomial makes it 0x00400005, and
// the data makes it 0x1274567D.
TEST(MisrStepTest, KnownAnswers) {
  struct Row {
    std::uint32_t misr, data, expected;
  };
  const Row rows[] = {
      {0x00000000, 0xFFFFFFFF, 0xFFFFFFFF}, {0x80000000, 0x00000000, 0x00400007},
      {0x00000001, 0x00000000, 0x00000002}, {0xFFFFFFFF, 0xFFFFFFFF, 0x00400006},
      {0x80000001, 0x12345678, 0x1274567D}, {0x40000000, 0x00000000, 0x80000000},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(MisrStep(row.misr, row.data), row.expected)
        << std::hex << "misr 0x" << row.misr << " data 0x" << row.data;
  }
  EXPECT_EQ(MISR_POLY, 0x400007u);
}

TEST(ReadBigEndianWordTest, LowestByteIsMostSignificant) {
  // The fifth byte lets the second read start one byte further on, so the reader may not rely on
  // word alignment.
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0xFE};
  EXPECT_EQ(ReadBigEndianWord(bytes), 0x12345678u);
  EXPECT_EQ(ReadBigEndianWord(bytes + 1), 0x345678FEu);
}

TEST_F(MisrTest, CountingLineDataAndEccWords) {
  for (std::uint8_t flashType : {FLASH_CF, FLASH_DF}) {
    SetUpImage(flashType);
    WriteLine(0x40, Counting(16));
    for (std::uint8_t ecc : ALL_ECC) {
      SCOPED_TRACE(testing::Message() << "flash type " << int{flashType} << " ecc " << int{ecc});
      EXPECT_EQ(FedWord(0x40, 0, ecc), 0x00010203u);
      EXPECT_EQ(FedWord(0x40, 1, ecc), 0x04050607u);
      EXPECT_EQ(FedWord(0x40, 2, ecc), 0x08090A0Bu);
      EXPECT_EQ(FedWord(0x40, 3, ecc), 0x0C0D0E0Fu);
      // Under ECC_HM this line gives the same word as a uniform one, so only the other codes tell
      // it from an erased line here; SingleBitLineEccWords covers ECC_HM with lines that do
      // differ.
      EXPECT_EQ(FedWord(0x40, 4, ecc), ecc == ECC_HM ? 0x03FF03FFu : 0x03A5033Cu);
      EXPECT_EQ(LineEccWord(testImage + 0x40, ecc), ecc == ECC_HM ? 0x03FF03FFu : 0x03A5033Cu);
    }
  }
}

TEST_F(MisrTest, UniformLinesGiveTheErasedEccWord) {
  for (std::uint8_t fill : {0x00, 0xFF}) {
    SetUpImage(FLASH_CF);
    std::memset(testImage, fill, 0x100);
    for (std::uint8_t ecc : ALL_ECC) {
      EXPECT_EQ(FedWord(0x10, 4, ecc), 0x03FF03FFu) << "fill " << int{fill} << " ecc " << int{ecc};
    }
    // Only the flash type changes; the filled image stays, now read as four-byte lines whose ECC
    // word has index 1.
    testCheck.settings.flashType = FLASH_DFO;
    for (std::uint8_t ecc : ALL_ECC) {
      EXPECT_EQ(FedWord(0x10, 1, ecc), 0x000000FFu) << "fill " << int{fill} << " ecc " << int{ecc};
      EXPECT_EQ(WordEccWord(ReadBigEndianWord(testImage)), 0x000000FFu);
    }
  }
}

TEST_F(MisrTest, SingleBitLineEccWords) {
  struct Row {
    unsigned byte;
    std::uint8_t value;
    std::uint32_t hamming, hsiao;
  };
  // Bytes 0 to 7 affect the low half of the ECC word and bytes 8 to 15 the high half. The same bit
  // in byte 3 and in byte 11 thus gives 0x331 in opposite halves, while the untouched half stays
  // 0x3FF.
  const Row rows[] = {
      {3, 0x01, 0x03FF0331, 0x03FF033E},  {7, 0x01, 0x03FF03B0, 0x03FF03B9},
      {0, 0x80, 0x03FF030B, 0x03FF03A7},  {4, 0x80, 0x03FF038A, 0x03FF032F},
      {11, 0x01, 0x033103FF, 0x033E03FF}, {15, 0x01, 0x03B003FF, 0x03B903FF},
  };
  for (const Row& row : rows) {
    SetUpImage(FLASH_DF);
    std::memset(testImage, 0x00, 0x100);
    testImage[0x20 + row.byte] = row.value;
    SCOPED_TRACE(testing::Message() << "byte " << row.byte << " = " << int{row.value});
    EXPECT_EQ(FedWord(0x20, 4, ECC_HM), row.hamming);
    EXPECT_EQ(FedWord(0x20, 4, ECC_HS), row.hsiao);
    EXPECT_EQ(FedWord(0x20, 4, ECC_327), row.hsiao);
  }
}

TEST_F(MisrTest, OptimizedDFlashEccWords) {
  struct Row {
    std::vector<std::uint8_t> line;
    std::uint32_t expected;
  };
  const Row rows[] = {
      {{0x00, 0x00, 0x00, 0x01}, 0x97}, {{0x80, 0x00, 0x00, 0x00}, 0xC7},
      {{0x00, 0x01, 0x02, 0x03}, 0xE4}, {{0x00, 0x00, 0x00, 0x00}, 0xFF},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
  };
  for (const Row& row : rows) {
    SetUpImage(FLASH_DFO);
    WriteLine(0x8, row.line);
    // The ECC setting must make no difference for this flash type, so one expected value serves
    // all of them.
    for (std::uint8_t ecc : ALL_ECC) {
      EXPECT_EQ(FedWord(0x8, 1, ecc), row.expected)
          << std::hex << "line 0x" << ReadBigEndianWord(row.line.data());
      EXPECT_EQ(FedWord(0x8, 0, ecc), ReadBigEndianWord(row.line.data()));
    }
  }
}

TEST_F(MisrTest, FeedingEachWordOnceLeavesExactlyTheLineWords) {
  SetUpImage(FLASH_CF);
  WriteLine(0x30, Counting(16));
  sMISR misr{};
  for (unsigned i = 0; i < MISR_WORD_COUNT; ++i) FeedLine(testCheck, 0x30, &misr, i, ECC_HS);
  const std::uint32_t expected[] = {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F, 0x03A5033C};
  for (unsigned i = 0; i < MISR_WORD_COUNT; ++i) EXPECT_EQ(misr.word[i], expected[i]) << i;

  testCheck.settings.flashType = FLASH_DFO;
  misr = sMISR{};
  for (unsigned i = 0; i < MISR_WORD_COUNT; ++i) FeedLine(testCheck, 0x30, &misr, i, ECC_HM);
  // The same image now yields a four-byte line: its data word, then its ECC word 0xE4. Feeds of
  // indexes 2 to 4 do nothing, so those words stay zero.
  const std::uint32_t expectedDfo[] = {0x00010203, 0xE4, 0, 0, 0};
  for (unsigned i = 0; i < MISR_WORD_COUNT; ++i) EXPECT_EQ(misr.word[i], expectedDfo[i]) << i;
}

TEST_F(MisrTest, FeedChangesOnlyTheChosenWordAndStepsIt) {
  SetUpImage(FLASH_DF);
  WriteLine(0x50, Counting(16));
  // Nonzero start values tell a step from a plain store, which a zeroed record cannot. Word 0 also
  // has its top bit set, so the polynomial takes part: 0x80000001 steps to 0x00400005, and XOR
  // with 0x00010203 gives 0x00410206.
  const sMISR start = {{0x80000001, 0x11111111, 0x22222222, 0x33333333, 0x44444444}};
  const std::uint32_t lineWords[] = {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F, 0x03FF03FF};
  for (unsigned i = 0; i < MISR_WORD_COUNT; ++i) {
    sMISR misr = start;
    FeedLine(testCheck, 0x50, &misr, i, ECC_HM);
    for (unsigned w = 0; w < MISR_WORD_COUNT; ++w) {
      const std::uint32_t expected = w == i ? MisrStep(start.word[w], lineWords[w]) : start.word[w];
      EXPECT_EQ(misr.word[w], expected) << "fed word " << i << ", word " << w;
    }
  }
}

TEST_F(MisrTest, OutOfRangeWordIndexLeavesTheRecordUnchanged) {
  struct Row {
    std::uint8_t flashType;
    unsigned wordIndex;
  };
  // The first index refused is 5 for FLASH_CF and FLASH_DF, and 2 for FLASH_DFO; flash type 3
  // accepts neither index tried. UINT_MAX would expose a range check that adds to the index and
  // wraps to 0.
  const Row rows[] = {
      {FLASH_CF, 5},  {FLASH_CF, 6},  {FLASH_CF, UINT_MAX}, {FLASH_DF, 5},  {FLASH_DF, 31},
      {FLASH_DFO, 2}, {FLASH_DFO, 3}, {FLASH_DFO, 4},       {FLASH_DFO, 5}, {3, 0},
      {3, 4},
  };
  const sMISR start = {{0x80000001, 0x11111111, 0x22222222, 0x33333333, 0x44444444}};
  for (const Row& row : rows) {
    SetUpImage(row.flashType);
    WriteLine(0x10, Counting(16));
    sMISR misr = start;
    FeedLine(testCheck, 0x10, &misr, row.wordIndex, ECC_HS);
    for (unsigned w = 0; w < MISR_WORD_COUNT; ++w) {
      EXPECT_EQ(misr.word[w], start.word[w])
          << "flash type " << int{row.flashType} << " wordIndex " << row.wordIndex;
    }
  }
}

}  // namespace
