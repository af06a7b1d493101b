// SHA-256: the FIPS 180-4 example messages, any split of a message into pieces, and the size
// and hash of the S-record file that the loader reports when an output needs them.
#include "lib/hash/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/flash/flash_image.h"
#include "lib/input/source_facts.h"
#include "lib/input/srecord_loader.h"
#include "support/process.h"
#include "support/test_check.h"

namespace {

std::string HashOf(const std::string& message) {
  sSha256 hash;
  Sha256Start(&hash);
  Sha256Add(&hash, message.data(), message.size());
  char hex[65];
  Sha256Finish(&hash, hex);
  return hex;
}

TEST(Sha256, KnownMessages) {
  struct sRow {
    std::string message;
    const char* digest;
  };
  const sRow rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.message.substr(0, 60));
    EXPECT_EQ(HashOf(row.message), row.digest);
  }
}

// Every length around the block and padding boundaries, fed in random pieces, gives the hash
// of the message fed at once; neighbouring lengths give different hashes.
TEST(Sha256, PiecesGiveTheHashOfTheWhole) {
  std::mt19937 random(12);
  std::string message;
  std::string previous;
  for (std::size_t length = 0; length <= 200; ++length) {
    SCOPED_TRACE(length);
    const std::string whole = HashOf(message);
    EXPECT_NE(whole, previous);
    previous = whole;
    sSha256 hash;
    Sha256Start(&hash);
    for (std::size_t at = 0; at < message.size();) {
      const std::size_t piece = std::min<std::size_t>(random() % 70, message.size() - at);
      Sha256Add(&hash, message.data() + at, piece);
      at += piece;
    }
    char hex[65];
    Sha256Finish(&hash, hex);
    EXPECT_EQ(hex, whole);
    message.push_back(static_cast<char>(random()));
  }
}

// The plain compression by itself, on the one padded block of "abc": whichever compression
// Sha256Add chooses on this machine, the plain one must be right too.
TEST(Sha256, PlainCompressionOfOneBlock) {
  std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 24;  // the message length in bits
  sSha256 hash;
  Sha256Start(&hash);
  Sha256CompressPlain(hash.state, block, 1);
  const std::uint32_t digest[8] = {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223,
                                   0xb00361a3, 0x96177a9c, 0xb410ff61, 0xf20015ad};
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(hash.state[i], digest[i]) << i;
}

// The processor's SHA instructions give the plain compression's state, from any state and
// for any number of blocks.
TEST(Sha256, AcceleratedCompressionAgreesWithThePlainOne) {
  if (!Sha256HasAcceleration()) GTEST_SKIP() << "this processor has no SHA instructions";
  std::mt19937 random(99);
  std::vector<std::uint8_t> blocks(64 * 9);
  for (int round = 0; round < 200; ++round) {
    std::uint32_t plain[8];
    for (std::uint32_t& word : plain) word = static_cast<std::uint32_t>(random());
    std::uint32_t accelerated[8];
    std::copy(plain, plain + 8, accelerated);
    for (std::uint8_t& byte : blocks) byte = static_cast<std::uint8_t>(random());
    const std::size_t count = 1 + random() % 9;
    Sha256CompressPlain(plain, blocks.data(), count);
    Sha256CompressAccelerated(accelerated, blocks.data(), count);
    for (unsigned i = 0; i < 8; ++i) ASSERT_EQ(accelerated[i], plain[i]) << round << " " << i;
  }
}

// The reading of the tests, whose facts each test starts afresh.
sInputReading reading;

void WantFacts(bool wanted) {
  reading.facts = sSourceFacts{};
  reading.facts.pipeline = &reading.pipeline;
  reading.facts.wanted = wanted;
}

std::string LoadWithFacts(const std::string& path, bool wanted) {
  testCheck = sCheck{};
  testCheck.settings.flashType = FLASH_CF;
  testCheck.settings.arraySize = 0x10000;
  CreateTestImage(testCheck.settings.arraySize);
  WantFacts(wanted);
  EXPECT_TRUE(LoadSRecordFile(path.c_str(), &testLoad, 1, &reading).ok());
  testImages.Release();
  const sSourceFacts& facts = FinishedSourceFacts(&reading.facts);
  return std::to_string(facts.size) + " " + facts.sha256;
}

// Loads path with the facts of the previous load still in place.
std::string LoadAgain(const std::string& path) {
  CreateTestImage(testCheck.settings.arraySize);
  EXPECT_TRUE(LoadSRecordFile(path.c_str(), &testLoad, 1, &reading).ok());
  testImages.Release();
  const sSourceFacts& facts = FinishedSourceFacts(&reading.facts);
  return std::to_string(facts.size) + " " + facts.sha256;
}

// The facts describe the bytes of the file, line ends as they lie on disk; a run that needs
// no facts computes none.
TEST(SourceFacts, SizeAndHashOfTheLoadedFile) {
  TempDir dir;
  const std::string text = "S00600004844521B\r\nS1070000ABCDEF0072\r\n";
  dir.Write("crlf.s19", text);
  dir.Write("abc.s19", "abc");
  EXPECT_EQ(LoadWithFacts(dir.File("crlf.s19"), true),
            std::to_string(text.size()) + " " + HashOf(text));
  EXPECT_EQ(LoadWithFacts(dir.File("abc.s19"), true),
            "3 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(LoadWithFacts(dir.File("abc.s19"), false), "0 ");
  // A second load starts the facts afresh, and the load totals too.
  LoadWithFacts(dir.File("crlf.s19"), true);
  EXPECT_EQ(testLoad.totals.dataRecords, 1u);
  EXPECT_EQ(LoadAgain(dir.File("abc.s19")),
            "3 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(testLoad.totals.dataRecords, 0u);
}

// The bytes handed over in pieces of every size, copied or read into the buffers that the
// hash lends, across the slots that wait for the hashing thread and past as many as it holds,
// hash as the whole text does; a second load starts afresh.
TEST(SourceFacts, BytesInPiecesOfEverySizeHashAsTheWhole) {
  std::mt19937 random(8);
  for (const std::size_t total :
       {std::size_t{0}, std::size_t{1}, std::size_t{64}, SOURCE_CHUNK_SIZE - 1, SOURCE_CHUNK_SIZE,
        SOURCE_CHUNK_SIZE + 1, 5 * SOURCE_CHUNK_SIZE + 77, 40 * SOURCE_CHUNK_SIZE + 3}) {
    SCOPED_TRACE(total);
    std::string text(total, '\0');
    for (char& c : text) c = static_cast<char>(random());
    WantFacts(true);
    StartSourceFacts(&reading.facts);
    for (std::size_t done = 0; done < total;) {
      std::size_t piece = std::min<std::size_t>(
          total - done, random() % 3 == 0 ? random() % 100 : random() % (3 * SOURCE_CHUNK_SIZE));
      char* lent = LendSourceChunk(&reading.facts);
      if (lent != nullptr && random() % 2 == 0) {
        // As the loader does: a chunk read into the lent buffer.
        piece = std::min(piece, SOURCE_CHUNK_SIZE);
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(done),
                  text.begin() + static_cast<std::ptrdiff_t>(done + piece), lent);
        AddSourceBytes(&reading.facts, lent, piece);
      } else {
        AddSourceBytes(&reading.facts, text.data() + done, piece);
      }
      done += piece;
    }
    FinishSourceFacts(&reading.facts);
    const sSourceFacts& facts = FinishedSourceFacts(&reading.facts);
    EXPECT_EQ(facts.size, total);
    EXPECT_EQ(facts.sha256, HashOf(text));
  }
}

// While the facts of a load are wanted, the loader reads into buffers that the hash keeps: a
// fresh one for each chunk, none before the load starts or after it ends, and none when no
// output wants the facts.
TEST(SourceFacts, TheLoaderReadsIntoBuffersThatTheHashKeeps) {
  WantFacts(true);
  EXPECT_EQ(LendSourceChunk(&reading.facts), nullptr);
  StartSourceFacts(&reading.facts);
  // The first chunk is hashed where it is read.
  EXPECT_EQ(LendSourceChunk(&reading.facts), nullptr);
  std::string text(SOURCE_CHUNK_SIZE, 'F');
  AddSourceBytes(&reading.facts, text.data(), text.size());
  std::vector<char*> lent;
  for (int chunk = 0; chunk < 3; ++chunk) {
    lent.push_back(LendSourceChunk(&reading.facts));
    ASSERT_NE(lent.back(), nullptr);
    std::fill(lent.back(), lent.back() + SOURCE_CHUNK_SIZE, static_cast<char>('a' + chunk));
    text.append(SOURCE_CHUNK_SIZE, static_cast<char>('a' + chunk));
    AddSourceBytes(&reading.facts, lent.back(), SOURCE_CHUNK_SIZE);
  }
  EXPECT_NE(lent[0], lent[1]);
  EXPECT_NE(lent[1], lent[2]);
  char* last = LendSourceChunk(&reading.facts);  // a last chunk of one byte
  ASSERT_NE(last, nullptr);
  *last = 'z';
  text += 'z';
  AddSourceBytes(&reading.facts, last, 1);
  FinishSourceFacts(&reading.facts);
  EXPECT_EQ(LendSourceChunk(&reading.facts), nullptr);
  EXPECT_EQ(FinishedSourceFacts(&reading.facts).sha256, HashOf(text));
  // A load whose facts nobody asks for, then another: the first is finished first, and the
  // new hash starts afresh, also when its bytes come late.
  StartSourceFacts(&reading.facts);
  AddSourceBytes(&reading.facts, text.data(), 5000);
  char* unasked = LendSourceChunk(&reading.facts);
  ASSERT_NE(unasked, nullptr);
  AddSourceBytes(&reading.facts, unasked, SOURCE_CHUNK_SIZE);
  FinishSourceFacts(&reading.facts);
  StartSourceFacts(&reading.facts);
  EXPECT_EQ(LendSourceChunk(&reading.facts), nullptr);
  AddSourceBytes(&reading.facts, text.data(), 100);
  char* again = LendSourceChunk(&reading.facts);
  ASSERT_NE(again, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::copy(text.begin() + 100, text.begin() + 200, again);
  AddSourceBytes(&reading.facts, again, 100);
  FinishSourceFacts(&reading.facts);
  EXPECT_EQ(FinishedSourceFacts(&reading.facts).sha256, HashOf(text.substr(0, 200)));
  EXPECT_EQ(reading.facts.size, 200u);
  reading.facts.wanted = false;
  StartSourceFacts(&reading.facts);
  EXPECT_EQ(LendSourceChunk(&reading.facts), nullptr);
}

#if !defined(_WIN32)
// Needs the sha256sum tool of the host.
TEST(SourceFacts, AgreeWithSha256sumOnTheExamples) {
  const std::string examples = std::string(TOLVANE_TEST_DATA) + "/../../examples/";
  for (const char* name : {"firmware.s19", "dflash.s19", "Data.sx"}) {
    SCOPED_TRACE(name);
    const std::string path = examples + name;
    std::FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char digest[65] = {};
    ASSERT_EQ(std::fread(digest, 1, 64, pipe), 64u);
    pclose(pipe);
    std::ifstream in(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(LoadWithFacts(path, true), std::to_string(content.size()) + " " + digest);
  }
}
#endif

}  // namespace
