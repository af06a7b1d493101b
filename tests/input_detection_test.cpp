// How the content decides the format of an input file: the ELF magic at the very start, a
// colon as the first character other than blanks, anything else S-record.
#include <gtest/gtest.h>

#include <string>

#include "lib/input/input_file.h"

namespace {

TEST(InputDetection, FromTheFirstBytes) {
  struct sRow {
    std::string start;
    std::uint8_t format;
  };
  const std::string magic =
      "\x7F"
      "ELF";
  const sRow rows[] = {
      {magic, INPUT_ELF},
      {magic + "\x01\x01\x01", INPUT_ELF},
      {magic.substr(0, 3), INPUT_SREC},
      {"\x7F"
       "ELG",
       INPUT_SREC},
      {"\x7F"
       "elf",
       INPUT_SREC},
      {" " + magic, INPUT_SREC},
      {":", INPUT_IHEX},
      {":10000000", INPUT_IHEX},
      {" \t\r\n\v\f:", INPUT_IHEX},
      {"\r\n\r\nS0030000FC\n:00000001FF", INPUT_SREC},
      {"S1130000", INPUT_SREC},
      {"x:", INPUT_SREC},
      {std::string("\0:", 2), INPUT_SREC},
      {"", INPUT_SREC},
      {"  \n", INPUT_SREC},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.start);
    EXPECT_EQ(DetectInputFormat(row.start.data(), row.start.size()), row.format);
  }
  EXPECT_TRUE(AllBlanks(" \t\r\n\v\f", 6));
  EXPECT_TRUE(AllBlanks("", 0));
  EXPECT_FALSE(AllBlanks("  :", 3));
  EXPECT_FALSE(AllBlanks(std::string("\0", 1).data(), 1));
}

}  // namespace
