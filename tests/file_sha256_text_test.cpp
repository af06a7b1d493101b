// The SHA-256 that the outputs print: written at once when known, else left blank, each blank's
// place kept, and filled in later with the digits.
#include "lib/output/file_sha256_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string HASH = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string BLANKS(64, ' ');

TEST(FileSha256Text, DigitsKnownAreWrittenWhereTheyGo) {
  sSha256Text sha;
  sha.digits = HASH.c_str();
  std::string text = "sha ";
  WriteFileSha256(text, sha);
  text += " end";
  EXPECT_EQ(text, "sha " + HASH + " end");
  EXPECT_TRUE(sha.blanks.empty());
}

// Each blank of a text, whatever text lies around it, is filled; nothing else changes.
TEST(FileSha256Text, BlanksAreKeptAndFilled) {
  const struct {
    std::vector<std::string> pieces;  // the text between the blanks
  } rows[] = {
      {{"", ""}},
      {{"one ", " end\n"}},
      {{"a", "\n\n  \"sha256\": \"", "\"\n"}},
  };
  for (const auto& row : rows) {
    sSha256Text sha;
    std::string text;
    std::string blank;
    std::string filled;
    for (std::size_t k = 0; k < row.pieces.size(); ++k) {
      if (k != 0) {
        WriteFileSha256(text, sha);
        blank += BLANKS;
        filled += HASH;
      }
      text += row.pieces[k];
      blank += row.pieces[k];
      filled += row.pieces[k];
    }
    EXPECT_EQ(text, blank);
    ASSERT_EQ(sha.blanks.size(), row.pieces.size() - 1);
    FillSha256Blanks(text, sha, HASH.c_str());
    EXPECT_EQ(text, filled);
  }
}

// A blank that was not written by this sha is left as it is.
TEST(FileSha256Text, OnlyTheBlanksOfTheShaAreFilled) {
  sSha256Text first;
  sSha256Text second;
  std::string text;
  WriteFileSha256(text, first);
  text += "|";
  WriteFileSha256(text, second);
  FillSha256Blanks(text, second, HASH.c_str());
  EXPECT_EQ(text, BLANKS + "|" + HASH);
  FillSha256Blanks(text, first, HASH.c_str());
  EXPECT_EQ(text, HASH + "|" + HASH);
}

}  // namespace
