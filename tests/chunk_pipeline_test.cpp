// The chunks of the input file shared by the hash and the patched copy on threads of their own:
// each takes exactly the bytes passed to it, in order, whatever the sizes of the file, of its
// pieces and of the ring; on the command line the SHA-256 and the patched copy of files around
// the chunk and ring sizes are those of the file, and a run that fails while the threads work
// leaves every file as it was.
#include "lib/input/chunk_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/hash/sha256.h"
#include "lib/input/file_chunks.h"
#include "lib/input/source_facts.h"
#include "lib/output/patched_srecord.h"
#include "support/patch_check.h"
#include "support/process.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// The pipeline of the tests, one reading after the other.
sChunkPipeline pipeline;

constexpr std::size_t CHUNK = PIPELINE_CHUNK_SIZE;
constexpr std::size_t RING = 32;  // the most slots that a load uses

// What each consumer was given, appended on its thread; read once it has been awaited.
std::string taken[CONSUMER_COUNT];
bool slowHash = false;
std::size_t hashPassed = 0;  // bytes the loader gave the hash before it ended  // the hash takes
                             // its time, so that the ring fills and the loader waits

#if defined(__linux__)
// The processors that the hash may run on when it first takes bytes in a load.
cpu_set_t hashCpus;
bool hashCpusSeen = false;
#endif

// Each consumer appends to the text that it joined with.
void TakeHash(void* context, const char* data, std::size_t size) {
#if defined(__linux__)
  if (!hashCpusSeen) hashCpusSeen = sched_getaffinity(0, sizeof hashCpus, &hashCpus) == 0;
#endif
  if (slowHash) std::this_thread::sleep_for(std::chrono::microseconds(300));
  static_cast<std::string*>(context)->append(data, size);
}

void TakeText(void* context, const char* data, std::size_t size) {
  static_cast<std::string*>(context)->append(data, size);
}

// The patched copy's two consumers are given the same bytes.
void PassToCopy(const char* data, std::size_t size) {
  PassChunk(&pipeline, CONSUMER_SCAN, data, size);
  PassChunk(&pipeline, CONSUMER_COPY, data, size);
}

struct sLoadRow {
  const char* name;
  std::size_t size;
  bool sizeKnown;  // ExpectChunks is told the size
  bool hash;
  bool copy;
  std::size_t copyLate;  // the copy gets the first chunks only after this many, in one piece
  bool slow;
  std::size_t hashEnd = 0;  // the hash ends after this many chunks, the others go on (0: never)
};

// The loader's loop: a chunk read into the lent slot, or into a buffer of its own that it
// reuses at once, then handed to each consumer.
void RunLoad(const sLoadRow& row, const std::string& text) {
  for (std::string& t : taken) t.clear();
  slowHash = row.slow;
#if defined(__linux__)
  hashCpusSeen = false;
#endif
  if (row.hash) JoinChunkPipeline(&pipeline, CONSUMER_HASH, TakeHash, &taken[CONSUMER_HASH]);
  if (row.copy) JoinChunkPipeline(&pipeline, CONSUMER_SCAN, TakeText, &taken[CONSUMER_SCAN]);
  if (row.copy) JoinChunkPipeline(&pipeline, CONSUMER_COPY, TakeText, &taken[CONSUMER_COPY]);
  if (row.sizeKnown) ExpectChunks(&pipeline, row.size);
  std::vector<char> own(CHUNK);
  std::size_t done = 0;
  std::size_t chunks = 0;
  hashPassed = 0;
  std::mt19937 random(static_cast<unsigned>(row.size));
  for (;;) {
    char* lent = LendChunk(&pipeline);
    char* const chunk = lent != nullptr ? lent : own.data();
    // Reads are short now and then, as from a pipe.
    std::size_t piece = std::min(row.size - done, random() % 8 == 0 ? random() % CHUNK : CHUNK);
    if (piece == 0 && done < row.size) piece = 1;
    if (piece == 0) break;
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(done),
              text.begin() + static_cast<std::ptrdiff_t>(done + piece), chunk);
    PassChunk(&pipeline, CONSUMER_HASH, chunk, piece);
    ++chunks;
    if (chunks <= row.hashEnd || row.hashEnd == 0) hashPassed = done + piece;
    if (chunks == row.hashEnd) EndChunks(&pipeline, CONSUMER_HASH);
    if (chunks == row.copyLate) {
      const std::string early = text.substr(0, done + piece);
      PassToCopy(early.data(), early.size());
    } else if (chunks > row.copyLate) {
      PassToCopy(chunk, piece);
    }
    std::fill(own.begin(), own.end(), '#');  // a consumer that kept it would see this
    done += piece;
  }
  if (row.copyLate > chunks) PassToCopy(text.data(), text.size());
  for (std::size_t c = 0; c < CONSUMER_COUNT; ++c)
    EndChunks(&pipeline, static_cast<ChunkConsumer>(c));
  for (std::size_t c = 0; c < CONSUMER_COUNT; ++c)
    AwaitConsumer(&pipeline, static_cast<ChunkConsumer>(c));
  slowHash = false;
}

TEST(ChunkPipeline, EachConsumerTakesWhatItIsGivenInOrder) {
  const std::vector<sLoadRow> rows = {
      {"empty file", 0, true, true, true, 0, false},
      {"one byte", 1, true, true, true, 0, false},
      {"one chunk", CHUNK, true, true, true, 0, false},
      {"one chunk and a byte", CHUNK + 1, true, true, true, 0, false},
      {"size not known", 5 * CHUNK + 3, false, true, true, 0, false},
      {"a ring full", RING * CHUNK, true, true, true, 0, false},
      {"a ring and a byte", RING * CHUNK + 1, true, true, true, 0, false},
      {"the ring round three times, slow hash", 3 * RING * CHUNK + 77, true, true, true, 0, true},
      {"slow hash, size not known", 25 * CHUNK + 5, false, true, true, 0, true},
      {"hash alone", 9 * CHUNK + 9, true, true, false, 0, false},
      {"copy alone", 9 * CHUNK + 9, true, false, true, 0, false},
      {"copy given the first chunks late", 12 * CHUNK, true, true, true, 4, false},
      {"copy given everything at the end", 12 * CHUNK + 1, true, true, true, 100, true},
      {"the hash ends first, slowly", 3 * RING * CHUNK, true, true, true, 0, true, 5},
  };
  for (const sLoadRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text(row.size, '\0');
    std::mt19937 random(3);
    for (char& c : text) c = static_cast<char>(random());
    RunLoad(row, text);
    const std::string none;
    const std::string hashWanted = row.hash ? text.substr(0, hashPassed) : none;
    const std::string& copyWanted = row.copy ? text : none;
    EXPECT_TRUE(taken[CONSUMER_HASH] == hashWanted) << taken[CONSUMER_HASH].size();
    EXPECT_TRUE(taken[CONSUMER_SCAN] == copyWanted) << taken[CONSUMER_SCAN].size();
    EXPECT_TRUE(taken[CONSUMER_COPY] == copyWanted) << taken[CONSUMER_COPY].size();
#if defined(__linux__)
    // Moved off the loader's processor to start, the hash may then run on any of the process's.
    cpu_set_t ours;
    ASSERT_EQ(sched_getaffinity(0, sizeof ours, &ours), 0);
    if (row.hash && row.size > 0) {
      ASSERT_TRUE(hashCpusSeen);
      EXPECT_TRUE(CPU_EQUAL(&hashCpus, &ours));
    }
#endif
  }
}

// A file of one chunk is taken where it is passed, without a thread and so without a slot; a
// larger one is read into slots from its first chunk on; nobody joined, nothing is lent.
TEST(ChunkPipeline, SlotsAreLentOnlyForFilesOfSeveralChunks) {
  EXPECT_EQ(LendChunk(&pipeline), nullptr);
  JoinChunkPipeline(&pipeline, CONSUMER_HASH, TakeHash, &taken[CONSUMER_HASH]);
  ExpectChunks(&pipeline, CHUNK);
  EXPECT_EQ(LendChunk(&pipeline), nullptr);
  EndChunks(&pipeline, CONSUMER_HASH);
  AwaitConsumer(&pipeline, CONSUMER_HASH);

  taken[CONSUMER_HASH].clear();
  JoinChunkPipeline(&pipeline, CONSUMER_HASH, TakeHash, &taken[CONSUMER_HASH]);
  ExpectChunks(&pipeline, CHUNK + 1);
  char* first = LendChunk(&pipeline);
  ASSERT_NE(first, nullptr);
  first[0] = 'a';
  PassChunk(&pipeline, CONSUMER_HASH, first, 1);
  char* second = LendChunk(&pipeline);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EndChunks(&pipeline, CONSUMER_HASH);
  EXPECT_EQ(LendChunk(&pipeline), nullptr);
  AwaitConsumer(&pipeline, CONSUMER_HASH);
  EXPECT_EQ(taken[CONSUMER_HASH], "a");
}

// A chunk handed over is taken at once, not only once the loader asks for the next slot.
std::atomic<std::size_t> quickBytes{0};
void TakeQuickly(void*, const char*, std::size_t size) {
  quickBytes += size;
}

TEST(ChunkPipeline, AChunkIsTakenBeforeTheNextIsLent) {
  quickBytes = 0;
  JoinChunkPipeline(&pipeline, CONSUMER_HASH, TakeQuickly, nullptr);
  ExpectChunks(&pipeline, 3 * CHUNK);
  char* first = LendChunk(&pipeline);
  ASSERT_NE(first, nullptr);
  PassChunk(&pipeline, CONSUMER_HASH, first, CHUNK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (quickBytes < CHUNK && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(quickBytes, CHUNK);
  AwaitConsumer(&pipeline, CONSUMER_HASH);
}

// Where the hash is wanted, a file read in chunks that is larger than one chunk is hashed on
// another thread from its first byte on; a file of one chunk on the loader's; a run that
// wants no output of the kind lends no slot at all, so that its memory stays as it is.
std::vector<std::thread::id> hashThreads;
void HashOnThread(void* context, const char* data, std::size_t size) {
  Sha256Add(static_cast<sSha256*>(context), data, size);
  hashThreads.push_back(std::this_thread::get_id());
}

bool PassToHash(void*, const char* text, std::size_t size) {
  PassChunk(&pipeline, CONSUMER_HASH, text, size);
  return true;
}

TEST(ChunkPipeline, TheHashOfALargerFileStartsOnAThreadBeforeTheFirstRead) {
  for (const std::size_t size : {CHUNK, CHUNK + 1, 5 * CHUNK}) {
    SCOPED_TRACE(size);
    TempDir dir;
    dir.Write("f.s19", std::string(size, 'x'));
    std::FILE* file = std::fopen(dir.File("f.s19").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    hashThreads.clear();
    sSha256 hash;
    Sha256Start(&hash);
    JoinChunkPipeline(&pipeline, CONSUMER_HASH, HashOnThread, &hash);
    EXPECT_TRUE(ForEachFileChunk(file, PassToHash, nullptr, &pipeline));
    std::fclose(file);
    AwaitConsumer(&pipeline, CONSUMER_HASH);
    ASSERT_FALSE(hashThreads.empty());
    const bool onLoader = size <= CHUNK;
    for (const std::thread::id id : hashThreads)
      EXPECT_EQ(id == std::this_thread::get_id(), onLoader);
  }
  sSourceFacts facts;
  facts.pipeline = &pipeline;
  StartSourceFacts(&facts);
  ExpectChunks(&pipeline, 5 * CHUNK);
  EXPECT_EQ(LendChunk(&pipeline), nullptr);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The slot of the patched copies below, which the files hold as zeros: the placeholder that a
// two-stage link leaves for the words.
constexpr std::uint32_t SLOT_ADDRESS = 0x8000;

// An S-record file of exactly size bytes (size at least 100): records of 32 bytes from
// address, then blank lines; zeros at the 20 bytes from SLOT_ADDRESS, random bytes elsewhere.
std::string FileOfSize(std::size_t size, std::uint32_t address) {
  std::string file = patch_check::Rec("S0", 0, {0x48, 0x44, 0x52}) + "\n";
  std::vector<std::uint8_t> data(32);
  std::mt19937 random(static_cast<unsigned>(size));
  const std::string end = patch_check::Rec("S7", 0, {}) + "\n";
  for (;;) {
    for (std::size_t k = 0; k < data.size(); ++k) {
      const std::uint32_t at = address + static_cast<std::uint32_t>(k);
      data[k] = at - SLOT_ADDRESS < 20 ? 0 : static_cast<std::uint8_t>(random() % 0xFF);
    }
    const std::string record = patch_check::Rec("S3", address, data) + "\n";
    if (file.size() + record.size() + end.size() > size) break;
    file += record;
    address += 32;
  }
  file += end;
  file.append(size - file.size(), '\n');
  return file;
}

#if !defined(_WIN32)
// Needs the sha256sum tool of the host.
std::string Sha256sum(const std::string& path) {
  std::FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return "";
  char digest[65] = {};
  const std::size_t got = std::fread(digest, 1, 64, pipe);
  pclose(pipe);
  return std::string(digest, got);
}

// Files around one chunk, around the ring and past it: the JSON record gives the size and
// SHA-256 that sha256sum gives, and the patched copy is the file patched in one piece; with
// one of the two outputs alone and with both.
TEST(ChunkPipeline, HashAndPatchedCopyOfFilesAroundChunkAndRingSizes) {
  const std::string base = "-t cf -m 0x260 -ba 0 -lo 1 -ea hs -as 1 -s Big.sx";
  // Among the records, outside the selected block [0, 0x4000): a record is patched in place.
  const std::uint32_t slotAddress = SLOT_ADDRESS;
  for (const std::size_t size : {CHUNK - 1, CHUNK, CHUNK + 1, 2 * CHUNK + 5, RING * CHUNK,
                                 RING * CHUNK + 1, 40 * CHUNK + 77}) {
    TempDir dir;
    const std::string file = FileOfSize(size, 0x2000);
    ASSERT_EQ(file.size(), size);
    dir.Write("Big.sx", file);
    const std::string digest = Sha256sum(dir.File("Big.sx"));
    ASSERT_EQ(digest.size(), 64u);
    for (const char* outputs : {"json", "patched", "both"}) {
      SCOPED_TRACE(std::to_string(size) + " " + outputs);
      const bool json = outputs[0] != 'p';
      const bool patched = outputs[0] != 'j';
      std::string args = base;
      if (json) args += " --json-file R.json";
      if (patched)
        args +=
            " --insert-address " + patch_check::Hex(slotAddress) + " --patched-srecord-file P.sx";
      const sProcessResult result = RunTolvane(Words(args), dir.path());
      ASSERT_EQ(result.exitStatus, 0) << result.out;
      EXPECT_EQ(result.err, "");
      if (json) {
        const std::string record = dir.Read("R.json");
        EXPECT_NE(record.find("\"size\": " + std::to_string(size) + ",\n    \"sha256\": \"" +
                              digest + "\",\n"),
                  std::string::npos)
            << record;
      }
      if (patched) {
        const std::vector<std::uint8_t> slot = SlotOfReport(result.out);
        ASSERT_EQ(slot.size(), 20u);
        const sPatchedSRecord expected =
            PatchSRecordText(file, slotAddress, slot.data(), slot.size());
        ASSERT_EQ(expected.fate, PATCH_DONE);
        const std::string copy = dir.Read("P.sx");
        EXPECT_TRUE(copy == expected.text)
            << "sizes " << copy.size() << ", " << expected.text.size();
      }
    }
  }
}

// Where the threads cannot start, every byte is taken as the loader reads it; on one processor
// they start and wait their turn: the hash and the copy are the same either way.
TEST(ChunkPipeline, HashAndPatchedCopyWithoutThreadsOrOnOneProcessor) {
  if (SANITIZED_BUILD) GTEST_SKIP() << "the sanitizers' shadow memory does not fit a 1 GB limit";
  TempDir dir;
  const std::string file = FileOfSize(40 * CHUNK + 5, 0x2000);
  dir.Write("Big.sx", file);
  const std::string digest = Sha256sum(dir.File("Big.sx"));
  ASSERT_EQ(digest.size(), 64u);
  const std::vector<std::string> args = Words(
      "-t cf -m 0x260 -ba 0 -lo 1 -ea hs -as 1 -s Big.sx --json-file R.json "
      "--insert-address " +
      patch_check::Hex(SLOT_ADDRESS) + " --patched-srecord-file P.sx");
  const sProcessResult free = RunTolvane(args, dir.path());
  ASSERT_EQ(free.exitStatus, 0) << free.out;
  const std::string record = dir.Read("R.json");
  const std::string copy = dir.Read("P.sx");
  ASSERT_NE(record.find("\"sha256\": \"" + digest + "\""), std::string::npos) << record;
  for (const eRunLimit limit : {eRunLimit::NO_THREAD_STACK, eRunLimit::ONE_PROCESSOR}) {
    SCOPED_TRACE(limit == eRunLimit::ONE_PROCESSOR ? "one processor" : "no thread stack");
    std::filesystem::remove(dir.File("R.json"));
    std::filesystem::remove(dir.File("P.sx"));
    const sProcessResult run = RunLimitedTolvane(dir, args, limit);
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, free.out);
    EXPECT_EQ(dir.Read("R.json"), record);
    EXPECT_TRUE(dir.Read("P.sx") == copy);
  }
}
#endif

// A run that fails right after loading, while the hash and the copy of a large file are still
// under way, prints its message alone and leaves the earlier outputs as they were and nothing
// else behind.
TEST(ChunkPipeline, FailureWhileTheConsumersWorkLeavesEveryFileAsItWas) {
  TempDir dir;
  const std::string file = FileOfSize(40 * CHUNK, 0x10000000);  // all outside the array
  dir.Write("Big.sx", file);
  dir.Write("R.json", "earlier record\n");
  dir.Write("P.sx", "earlier copy\n");
  std::size_t dataBytes = 0;
  for (std::size_t at = file.find("\nS3"); at != std::string::npos;
       at = file.find("\nS3", at + 1)) {
    dataBytes += 32;
  }
  const sProcessResult result =
      RunTolvane(Words("-t cf -m 0x260 -ba 0 -lo 1 -ea hs -as 1 -s Big.sx --require-data true "
                       "--json-file R.json --insert-address 0x10000 --patched-srecord-file P.sx"),
                 dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "");
  const std::string count = std::to_string(dataBytes);
  EXPECT_EQ(
      result.out,
      PlatformText(
          "No data of the s-record file lies in the lines that the check reads: Big.sx.\nOf " +
          count + " data bytes, " + count +
          " lie outside the array and 0 in the other bank; of 0 programmed bytes in the "
          "image, 0 lie in blocks not selected, 0 in lines of selected blocks that the "
          "check does not read and 0 in no block.\n"));
  EXPECT_EQ(dir.Read("R.json"), "earlier record\n");
  EXPECT_EQ(dir.Read("P.sx"), "earlier copy\n");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(TextFromPath(entry.path().filename()));
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Big.sx", "P.sx", "R.json"}));
}

}  // namespace
