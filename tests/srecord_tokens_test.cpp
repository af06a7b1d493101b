// The reading of S-record text that the loader and the patched-file writer share.
#include "lib/input/srecord_tokens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>

namespace {

// The separators are the blanks of the C locale, and nothing else.
TEST(SRecordTokens, TheSeparatorsAreTheSixBlanks) {
  for (int c = -128; c < 128; ++c) {
    const bool blank = c >= 0 && std::isspace(c) != 0;
    EXPECT_EQ(IsRecordSeparator(static_cast<char>(c)), blank) << c;
  }
}

TEST(SRecordTokens, TheHeaderAsTheLoaderReadsIt) {
  struct sRow {
    const char* token;
    int byteCount;
    std::uint32_t address;
  };
  const sRow rows[] = {
      {"S1130010", 0x13, 0x0010},
      {"s2ff0A0b0C", 0xFF, 0x0A0B0C},
      {"S30500FFFFFF", 0x05, 0x00FFFFFF},
      // A character that is no hex digit counts -1 in its place.
      {"S1G30001", -16 + 3, 0x0001},
      {"S113x001", 0x13, static_cast<std::uint32_t>(-1 * 4096 + 1)},
      {"S1:::::::", -17, static_cast<std::uint32_t>(-4369)},
  };
  for (const sRow& row : rows) {
    const std::string token = row.token;
    const sRecordHeader header = ReadRecordHeader(token.data(), DataRecordAddressDigits(token[1]));
    EXPECT_EQ(header.byteCount, row.byteCount) << token;
    EXPECT_EQ(header.address, row.address) << token;
  }
  EXPECT_EQ(DataRecordAddressDigits('0'), 0u);
  EXPECT_EQ(DataRecordAddressDigits('9'), 0u);
}

// Any record that the writer makes is read back as it was written.
TEST(SRecordTokens, RandomRecordsReadBack) {
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    const char type = static_cast<char>('1' + random() % 3);
    const unsigned digits = DataRecordAddressDigits(type);
    const std::uint32_t address = static_cast<std::uint32_t>(random()) &
                                  (digits == 8 ? 0xFFFFFFFFu : (1u << (4 * digits)) - 1);
    const unsigned count = static_cast<unsigned>(random() % 256);
    char text[16];
    std::snprintf(text, sizeof text, random() % 2 == 0 ? "S%c%02X%0*X" : "s%c%02x%0*x", type, count,
                  static_cast<int>(digits), static_cast<unsigned>(address));
    const sRecordHeader header = ReadRecordHeader(text, digits);
    ASSERT_EQ(header.byteCount, static_cast<int>(count)) << text;
    ASSERT_EQ(header.address, address) << text;
  }
}

}  // namespace
