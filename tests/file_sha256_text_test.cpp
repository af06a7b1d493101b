// The SHA-256 that the outputs print: written at once, or left blank and filled in later, in
// any order of the streams, and never left blank where a stream cannot tell its place.
#include "lib/output/file_sha256_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/input/source_facts.h"
#include "support/process.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

const std::string HASH(64, 'a');
const std::string BLANKS(64, ' ');

class FileSha256TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FinishedSourceFacts();  // a load of an earlier test is done
    std::memcpy(sourceFacts.sha256, HASH.c_str(), 65);
  }
  void TearDown() override { StopLeavingSha256Blank(); }
  TempDir dir;
};

// Two files each with its blank, filled in the other order than they were written; text
// streams, as the outputs are.
TEST_F(FileSha256TextTest, BlanksAreFilledInStreamByStream) {
  std::FILE* first = std::fopen(dir.File("first").c_str(), "w");
  std::FILE* second = std::fopen(dir.File("second").c_str(), "w");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  StartLeavingSha256Blank();
  std::fputs("one ", first);
  WriteFileSha256(first);
  std::fputs(" two ", second);
  WriteFileSha256(second);
  std::fputs(" end\n", second);
  std::fputs(" end\n", first);
  StopLeavingSha256Blank();
  std::fflush(first);
  EXPECT_EQ(dir.Read("first"), PlatformText("one " + BLANKS + " end\n"));

  EXPECT_TRUE(FillSha256Blanks(second));
  std::fclose(second);
  EXPECT_EQ(dir.Read("second"), PlatformText(" two " + HASH + " end\n"));
  EXPECT_TRUE(FillSha256Blanks(first));
  std::fclose(first);
  EXPECT_EQ(dir.Read("first"), PlatformText("one " + HASH + " end\n"));

  // Outside the two calls the hash is written where it goes.
  std::FILE* third = std::fopen(dir.File("third").c_str(), "w");
  ASSERT_NE(third, nullptr);
  WriteFileSha256(third);
  EXPECT_TRUE(FillSha256Blanks(third));
  std::fclose(third);
  EXPECT_EQ(dir.Read("third"), HASH);
}

#if !defined(_WIN32)  // a pipe through POSIX calls
// A pipe has no place to come back to: it gets the hash at once.
TEST_F(FileSha256TextTest, APipeGetsTheHashAtOnce) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* writer = fdopen(ends[1], "w");
  ASSERT_NE(writer, nullptr);
  StartLeavingSha256Blank();
  WriteFileSha256(writer);
  StopLeavingSha256Blank();
  EXPECT_TRUE(FillSha256Blanks(writer));
  std::fclose(writer);
  char text[80] = {};
  EXPECT_EQ(read(ends[0], text, sizeof text), 64);
  close(ends[0]);
  EXPECT_EQ(std::string(text), HASH);
}
#endif

}  // namespace
