// The ECC parity tables and the two encoders: table properties, column views and known check
// bytes.
#include "lib/misr/ecc.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

#include "app/run_settings.h"

namespace {

// Column of data bit n: bit r set when check bit r covers data bit n. The column tables are
// written out here on their own, apart from the encoder's row tables.
constexpr std::uint8_t HAMMING_COLUMNS[64] = {
    0xCE, 0xCB, 0xD3, 0xD5, 0xD6, 0xD9, 0xDA, 0xDC, 0x23, 0x25, 0x26, 0x29, 0x2A, 0x2C, 0x31, 0x34,
    0x0E, 0x0B, 0x13, 0x15, 0x16, 0x19, 0x1A, 0x1C, 0xE3, 0xE5, 0xE6, 0xE9, 0xEA, 0xEC, 0xF1, 0xF4,
    0x4F, 0x4A, 0x52, 0x54, 0x57, 0x58, 0x5B, 0x5D, 0xA2, 0xA4, 0xA7, 0xA8, 0xAB, 0xAD, 0xB0, 0xB5,
    0x8F, 0x8A, 0x92, 0x94, 0x97, 0x98, 0x9B, 0x9D, 0x62, 0x64, 0x67, 0x68, 0x6B, 0x6D, 0x70, 0x75,
};
// Indexed by data bit like the Hamming columns. Entry 2 is 0x9E, binary 10011110, so data bit 2 is
// covered by check bits 1, 2, 3, 4 and 7. Eight entries carry five bits like this one, the other
// 56 carry three.
constexpr std::uint8_t HSIAO_COLUMNS[64] = {
    0xC1, 0x43, 0x9E, 0x83, 0x15, 0x4C, 0x4A, 0x8C, 0xA1, 0xD9, 0x25, 0xF8, 0x0E, 0x0B, 0x8A, 0x2A,
    0x19, 0x1A, 0x26, 0xEA, 0x29, 0x94, 0x16, 0x64, 0x37, 0xA4, 0x0D, 0xC4, 0x75, 0x38, 0x4F, 0x58,
    0x46, 0x91, 0x86, 0x61, 0x49, 0x98, 0x89, 0x68, 0x32, 0x34, 0x07, 0xC8, 0x92, 0xA8, 0xA7, 0x54,
    0x52, 0x45, 0x13, 0x85, 0x62, 0x70, 0x23, 0xB0, 0x31, 0x1C, 0xA2, 0xE0, 0x51, 0x2C, 0xC2, 0xD0,
};

// Data bits of a 32-bit word that each 32+7 check bit covers.
const std::vector<std::vector<unsigned>> ECC32_ROWS = {
    {1, 6, 8, 10, 11, 15, 20, 21, 22, 23, 26, 27, 29, 30},
    {2, 3, 4, 7, 8, 12, 14, 15, 16, 20, 24, 25, 27, 28},
    {3, 4, 5, 6, 10, 12, 13, 15, 17, 18, 19, 22, 24, 29},
    {0, 2, 5, 6, 8, 14, 18, 19, 21, 23, 24, 25, 26, 31},
    {4, 7, 9, 11, 13, 14, 17, 18, 20, 23, 28, 29, 30, 31},
    {0, 1, 3, 7, 9, 10, 16, 17, 19, 21, 25, 27, 30, 31},
    {0, 1, 2, 5, 9, 11, 12, 13, 16, 22, 26, 28},
};

unsigned Weight(unsigned value) {
  return static_cast<unsigned>(std::bitset<32>(value).count());
}

// Turns a row table round: an entry n in row r sets bit r of column n. HAMMING_COLUMNS[1] is 0xCB
// with bit 0 set, so row 0 of the encoder's table has to list data bit 1 for the two views to
// agree.
template <std::size_t ROW_SIZE>
std::vector<std::uint8_t> ColumnsOf(const std::uint8_t (&table)[8][ROW_SIZE]) {
  std::vector<std::uint8_t> columns(64, 0);
  for (unsigned r = 0; r < 8; ++r) {
    for (std::uint8_t n : table[r]) {
      // An entry of 64 or more would write past the vector, so it is skipped here and left to
      // ExpectRowsWellFormed to report. A number listed twice in a row sets the same bit again and
      // leaves no trace; the ascending check finds it.
      if (n < 64) columns[n] = static_cast<std::uint8_t>(columns[n] | 1u << r);
    }
  }
  return columns;
}

template <std::size_t ROW_SIZE>
void ExpectRowsWellFormed(const std::uint8_t (&table)[8][ROW_SIZE]) {
  // With an even number of covered bits, all ones give parity 0 just as all zeros do, so both
  // double words get the check byte 0xFF that KnownDoubleWords expects.
  static_assert(ROW_SIZE % 2 == 0, "an even row keeps all-zero and all-one at the same parity");
  for (unsigned r = 0; r < 8; ++r) {
    for (std::size_t k = 0; k < ROW_SIZE; ++k) {
      EXPECT_LT(table[r][k], 64) << "row " << r << " entry " << k;
      // The order is strict, so a data bit listed twice in one row fails as well.
      if (k > 0) {
        EXPECT_LT(table[r][k - 1], table[r][k]) << "row " << r << " entry " << k;
      }
    }
  }
}

// The check byte by columns: the inverse of the XOR of the columns of the set data bits.
std::uint8_t ByColumns(const std::uint8_t* columns, std::uint64_t dataBits) {
  std::uint8_t x = 0;
  for (unsigned n = 0; n < 64; ++n) {
    if ((dataBits >> n) & 1u) x ^= columns[n];
  }
  // The check byte holds inverted parities. With the Hamming columns, data bit 0 alone leaves x =
  // 0xCE and gives 0x31; bits 0 and 1 together leave 0xCE ^ 0xCB = 0x05 and give 0xFA.
  return static_cast<std::uint8_t>(x ^ 0xFF);
}

// The high word is the first argument: data bit 32 becomes its bit 0, and data bits 0 to 31 make
// up the second.
std::uint8_t Ecc64Of(std::uint64_t dataBits, std::uint8_t ecc) {
  return Ecc64(static_cast<std::uint32_t>(dataBits >> 32), static_cast<std::uint32_t>(dataBits),
               ecc);
}

// Deterministic pseudo-random 64-bit values (xorshift64).
std::uint64_t NextRandom(std::uint64_t& state) {
  // The state must start away from 0, because xorshift maps 0 to 0. The caller's variable is
  // advanced, so a fixed start value gives the same sequence in each run.
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

TEST(EccTablesTest, RowsAreAscendingEvenAndBelow64) {
  // The sizes fit the column weights tested below: 8 * 32 = 256 entries for 32 columns of three
  // bits and 32 of five, and 8 * 26 = 208 for 56 of three and 8 of five.
  EXPECT_EQ(std::size(HAMMING_TABLE), 8u);
  EXPECT_EQ(std::size(HAMMING_TABLE[0]), 32u);
  EXPECT_EQ(std::size(HSIAO_TABLE), 8u);
  EXPECT_EQ(std::size(HSIAO_TABLE[0]), 26u);
  ExpectRowsWellFormed(HAMMING_TABLE);
  ExpectRowsWellFormed(HSIAO_TABLE);
}

TEST(EccTablesTest, ColumnsDerivedFromRowsMatchTheColumnTables) {
  const std::vector<std::uint8_t> hamming = ColumnsOf(HAMMING_TABLE);
  const std::vector<std::uint8_t> hsiao = ColumnsOf(HSIAO_TABLE);
  for (unsigned n = 0; n < 64; ++n) {
    EXPECT_EQ(hamming[n], HAMMING_COLUMNS[n]) << "Hamming data bit " << n;
    EXPECT_EQ(hsiao[n], HSIAO_COLUMNS[n]) << "Hsiao data bit " << n;
  }
}

// These properties make the codes correct one error and detect two. Distinct columns tell single
// data bit errors apart, a column of one bit would look like an error in a check bit, and two odd
// columns XOR to an even, non-zero value that matches no single error.
TEST(EccTablesTest, ColumnsAreDistinctOddWeightAndNotSingleBits) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> columns;
    unsigned threeBit, fiveBit;
  };
  const Row rows[] = {{"Hamming", ColumnsOf(HAMMING_TABLE), 32, 32},
                      {"Hsiao", ColumnsOf(HSIAO_TABLE), 56, 8}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::set<std::uint8_t>(row.columns.begin(), row.columns.end()).size(), 64u);
    unsigned three = 0, five = 0;
    for (unsigned n = 0; n < 64; ++n) {
      const unsigned w = Weight(row.columns[n]);
      EXPECT_EQ(w % 2, 1u) << "data bit " << n;  // odd: also not 0
      EXPECT_NE(w, 1u) << "data bit " << n;
      three += w == 3;
      five += w == 5;
    }
    // The two expected counts add up to 64, which leaves no room for a column of seven bits.
    EXPECT_EQ(three, row.threeBit);
    EXPECT_EQ(five, row.fiveBit);
  }
  std::set<unsigned> hsiaoFive;
  const std::vector<std::uint8_t> hsiao = ColumnsOf(HSIAO_TABLE);
  for (unsigned n = 0; n < 64; ++n) {
    if (Weight(hsiao[n]) == 5) hsiaoFive.insert(n);
  }
  EXPECT_EQ(hsiaoFive, (std::set<unsigned>{2, 9, 11, 19, 24, 28, 30, 46}));
}

TEST(EccTablesTest, Ecc32ColumnsAreTheThreeBitValuesButThree) {
  std::set<std::uint8_t> columns(std::begin(ECC32_COLUMNS), std::end(ECC32_COLUMNS));
  EXPECT_EQ(columns.size(), 32u);
  for (std::uint8_t c : ECC32_COLUMNS) EXPECT_EQ(Weight(c), 3u) << std::hex << int{c};
  std::set<std::uint8_t> missing;
  // Seven check bits allow 35 values with three bits set; 32 of them serve as columns, so exactly
  // three must be left over.
  for (unsigned v = 0; v < 0x80; ++v) {
    if (Weight(v) == 3 && columns.count(static_cast<std::uint8_t>(v)) == 0) {
      missing.insert(static_cast<std::uint8_t>(v));
    }
  }
  EXPECT_EQ(missing, (std::set<std::uint8_t>{0x43, 0x58, 0x64}));
}

TEST(EccTablesTest, Ecc32RowViewMatchesTheRowTable) {
  for (unsigned r = 0; r < 7; ++r) {
    std::vector<unsigned> covered;
    for (unsigned n = 0; n < 32; ++n) {
      if ((ECC32_COLUMNS[n] >> r) & 1u) covered.push_back(n);
    }
    EXPECT_EQ(covered, ECC32_ROWS[r]) << "check bit " << r;
  }
}

TEST(Ecc64Test, SingleDataBits) {
  struct Row {
    unsigned bit;
    std::uint8_t hamming, hsiao;
  };
  // Bits 31 and 32 lie on either side of the border between the two words, so exchanged arguments
  // show here. Each result is the inverse of the bit's column: for bit 31, 0xF4 gives 0x0B and
  // 0x58 gives 0xA7.
  const Row rows[] = {{0, 0x31, 0x3E}, {31, 0x0B, 0xA7}, {32, 0xB0, 0xB9}, {63, 0x8A, 0x2F}};
  for (const Row& row : rows) {
    const std::uint64_t dataBits = std::uint64_t{1} << row.bit;
    EXPECT_EQ(Ecc64Of(dataBits, ECC_HM), row.hamming) << "data bit " << row.bit;
    EXPECT_EQ(Ecc64Of(dataBits, ECC_HS), row.hsiao) << "data bit " << row.bit;
    EXPECT_EQ(Ecc64Of(dataBits, ECC_327), row.hsiao) << "data bit " << row.bit;
  }
  for (unsigned n = 0; n < 64; ++n) {
    const std::uint64_t dataBits = std::uint64_t{1} << n;
    EXPECT_EQ(Ecc64Of(dataBits, ECC_HM), static_cast<std::uint8_t>(~HAMMING_COLUMNS[n])) << n;
    EXPECT_EQ(Ecc64Of(dataBits, ECC_HS), static_cast<std::uint8_t>(~HSIAO_COLUMNS[n])) << n;
    EXPECT_EQ(Ecc64Of(dataBits, ECC_327), static_cast<std::uint8_t>(~HSIAO_COLUMNS[n])) << n;
  }
}

TEST(Ecc64Test, KnownDoubleWords) {
  struct Row {
    std::uint32_t high, low;  // bytes 4..7 and bytes 0..3 of the double word
    std::uint8_t hamming, hsiao;
  };
  const Row rows[] = {
      {0x00000000, 0x00000000, 0xFF, 0xFF},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFF, 0xFF},
      {0x04050607, 0x00010203, 0xFF, 0x3C},
      {0x0C0D0E0F, 0x08090A0B, 0xFF, 0xA5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "high 0x" << row.high << " low 0x" << row.low);
    EXPECT_EQ(Ecc64(row.high, row.low, ECC_HM), row.hamming);
    EXPECT_EQ(Ecc64(row.high, row.low, ECC_HS), row.hsiao);
    EXPECT_EQ(Ecc64(row.high, row.low, ECC_327), row.hsiao);
  }
}

TEST(Ecc64Test, RandomDoubleWordsFollowTheColumns) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (unsigned k = 0; k < 4000; ++k) {
    const std::uint64_t dataBits = NextRandom(state);
    const std::uint8_t hsiao = Ecc64Of(dataBits, ECC_HS);
    ASSERT_EQ(Ecc64Of(dataBits, ECC_327), hsiao) << std::hex << dataBits;
    ASSERT_EQ(hsiao, ByColumns(HSIAO_COLUMNS, dataBits)) << std::hex << dataBits;
    ASSERT_EQ(Ecc64Of(dataBits, ECC_HM), ByColumns(HAMMING_COLUMNS, dataBits))
        << std::hex << dataBits;
  }
}

TEST(Ecc32Test, KnownWords) {
  struct Row {
    std::uint32_t word;
    std::uint8_t expected;
  };
  // Seven check bits, so no covered parity set gives 0x7F. Data bit 0 is in rows 3, 5 and 6, which
  // is 0x68, and 0x7F ^ 0x68 = 0x17.
  const Row rows[] = {
      {0x00000000, 0x7F}, {0xFFFFFFFF, 0x7F}, {0x00000001, 0x17},
      {0x80000000, 0x47}, {0x00010203, 0x64}, {0x12345678, 0x59},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Ecc32(row.word), row.expected) << std::hex << "word 0x" << row.word;
  }
}

TEST(Ecc32Test, RandomWordsFollowTheRowTable) {
  std::uint64_t state = 0x0123456789ABCDEFu;
  for (unsigned k = 0; k < 2000; ++k) {
    const std::uint32_t word = static_cast<std::uint32_t>(NextRandom(state) >> 16);
    std::uint8_t expected = 0;
    for (unsigned r = 0; r < 7; ++r) {
      unsigned parity = 0;
      for (unsigned n : ECC32_ROWS[r]) parity ^= (word >> n) & 1u;
      // The shift binds tighter than the OR: the inverted parity of row r goes to bit r, matching
      // the inversion in the encoder.
      expected = static_cast<std::uint8_t>(expected | (1u ^ parity) << r);
    }
    ASSERT_EQ(Ecc32(word), expected) << std::hex << "word 0x" << word;  // bit 7 stays 0
  }
}

}  // namespace
