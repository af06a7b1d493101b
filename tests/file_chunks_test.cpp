// Reading the S-record file in chunks: every byte once, in order, whatever the file's size and
// kind, and a loader that never reads past the end of the chunk it is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define TOLVANE_TEST_POSIX 1
#else
#define TOLVANE_TEST_POSIX 0
#endif

#include "lib/flash/flash_image.h"
#include "lib/input/file_chunks.h"
#include "lib/input/srecord_loader.h"
#include "support/test_check.h"

namespace {

std::string received;
std::size_t largestChunk;

bool Receive(void*, const char* text, std::size_t size) {
  received.append(text, size);
  if (size > largestChunk) largestChunk = size;
  return true;
}

std::string TempPath(const char* name) {
  return (testing::TempDir() + "tolvane-chunks-") + name;
}

// Writes content to path, then hands the file over in chunks and returns what arrived.
std::string ChunksOfFile(const std::string& path, const std::string& content) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return "cannot write";
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return "cannot read";
  received.clear();
  largestChunk = 0;
  const bool read = ForEachFileChunk(in, Receive, nullptr);
  std::fclose(in);
  std::remove(path.c_str());
  return read ? received : "read failed";
}

TEST(FileChunks, EveryByteOnceInOrder) {
  std::mt19937 random(7);
  // Empty, one byte, around one chunk (128 KB) and many chunks with a ragged end.
  for (std::size_t size : {0u, 1u, 4095u, 4096u, 131071u, 131072u, 131073u, 3145728u + 77u}) {
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    const std::string got = ChunksOfFile(TempPath("bytes"), content);
    EXPECT_EQ(got.size(), content.size()) << size;
    EXPECT_TRUE(got == content) << size;
    // The chunks stay bounded, so that memory stays flat in the file size.
    EXPECT_LE(largestChunk, std::size_t{4} << 20) << size;
  }
}

// A consumer that refuses a chunk stops the reading there: no chunk after it is handed over.
TEST(FileChunks, ARefusedChunkStopsTheReading) {
  const std::string path = TempPath("stop");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::string content(3 * 131072 + 5, 'x');
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::size_t calls = 0;
  const FileReading reading = ReadFileChunks(
      in,
      [](void* context, const char*, std::size_t) {
        return ++*static_cast<std::size_t*>(context) < 2;
      },
      &calls);
  std::fclose(in);
  std::remove(path.c_str());
  EXPECT_EQ(reading, FILE_STOPPED);
  EXPECT_EQ(calls, 2u);
}

TEST(FileChunks, TheStatusOfAReadingNamesThePath) {
  EXPECT_TRUE(ReadingStatus(FILE_READ_WHOLE, "a.s19").ok());
  EXPECT_TRUE(ReadingStatus(FILE_STOPPED, "a.s19").ok());
  const Status notRead = ReadingStatus(FILE_NOT_READ, "a.s19");
  ASSERT_FALSE(notRead.ok());
  EXPECT_EQ(notRead.error().form, Error::Form::LINE);
  EXPECT_EQ(notRead.error().text, "Cannot read the s-record file: a.s19.\n");
  const Status changed = ReadingStatus(FILE_CHANGED_WHILE, "a.s19");
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().text, "The s-record file changed while it was read: a.s19.\n");
}

#if TOLVANE_TEST_POSIX
// A pipe delivers its bytes in short reads: they arrive all the same.
TEST(FileChunks, PipeIsReadToItsEnd) {
  std::FILE* pipe =
      popen("i=0; while [ $i -lt 3000 ]; do echo S1130000FFFF; i=$((i+1)); done", "r");
  ASSERT_NE(pipe, nullptr);
  received.clear();
  EXPECT_TRUE(ForEachFileChunk(pipe, Receive, nullptr));
  pclose(pipe);
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "S1130000FFFF\n";
  EXPECT_TRUE(received == expected);
}

// Loads text whose last character is the last readable byte of memory: a loader that reads a
// byte past the end of its chunk is stopped by the fault. The image must be what the same text
// gives from an ordinary buffer.
class ChunkEnd : public testing::Test {
 protected:
  void SetUp() override {
    page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    memory = static_cast<char*>(pages);
    ASSERT_EQ(mprotect(memory + page, page, PROT_NONE), 0);
  }
  void TearDown() override { munmap(memory, 2 * page); }

  // The image and totals after loading text from a chunk that ends at the unreadable page.
  std::vector<std::uint8_t> LoadAtPageEnd(const std::string& text, sLoadTotals* totals) {
    char* start = memory + page - text.size();
    std::memcpy(start, text.data(), text.size());
    return Load(start, text.size(), totals);
  }

  static std::vector<std::uint8_t> Load(const char* text, std::size_t size, sLoadTotals* totals) {
    testCheck = sCheck{};
    testCheck.settings.flashType = FLASH_CF;
    testCheck.settings.interleaved = 1;
    testCheck.settings.arraySize = 0x200000;
    CreateTestImage(testCheck.settings.arraySize);
    StartImageLoad(&testLoad, testCheck.settings, testImage);
    LoadSRecordChunk(&testLoad, text, size);
    FinishSRecordTokens(&testLoad);
    *totals = testLoad.totals;
    std::vector<std::uint8_t> image(testImage, testImage + testCheck.settings.arraySize);
    testImages.Release();
    return image;
  }

  std::size_t page = 0;
  char* memory = nullptr;
};

TEST_F(ChunkEnd, NoReadPastTheLastCharacter) {
  // Records of every kind, cut after every character, so that every token shape (complete,
  // truncated, with and without a line end) ends the chunk.
  const std::string records =
      "S00F000068656C6C6F202020202000003C\r\n"
      "S3250008000000112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF11\r\n"
      "S21408001000112233445566778899AABBCCDDEEFF7A\n"
      "S1130040FFEEDDCCBBAA99887766554433221100AB\n"
      "S325000800200123456789abcdefFEDCBA98765432100123456789ABCDEF0123456789ABCDEFXY\n"
      "S3250008004000112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF11";
  for (std::size_t length = 1; length <= records.size(); ++length) {
    const std::string text = records.substr(0, length);
    sLoadTotals atEnd{}, ordinary{};
    const std::vector<std::uint8_t> image = LoadAtPageEnd(text, &atEnd);
    const std::string copy = text;
    const std::vector<std::uint8_t> expected = Load(copy.data(), copy.size(), &ordinary);
    ASSERT_TRUE(image == expected) << length;
    ASSERT_EQ(atEnd.dataBytes, ordinary.dataBytes) << length;
    ASSERT_EQ(atEnd.otherBank, ordinary.otherBank) << length;
  }
  // The whole text loaded something, or the comparison above proved nothing.
  sLoadTotals totals{};
  LoadAtPageEnd(records, &totals);
  EXPECT_EQ(totals.dataRecords, 5u);
}
#endif

}  // namespace
