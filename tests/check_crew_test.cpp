// The checks of a checks file computed on helper threads: one a processor at most, and the words
// stay those of the run without helpers, whether the helpers start or not.
#include "app/check_crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/misr/sequences.h"
#include "support/patch_check.h"
#include "support/process.h"

// Processor masks: Linux calls.
#if defined(__linux__)
#include <sched.h>

namespace {

// Eight checks over the two banks of one interleaved array, every kind of walk among them.
std::string EightChecks() {
  const char* sets[] = {"-lo ff -mi 3 -hi fff -as 0", "-lo ff -as 0", "-mi 3 -hi fff -as 1",
                        "-lo f -hi ff0 -as 0"};
  std::string text;
  for (int bank = 0; bank < 2; ++bank) {
    for (int s = 0; s < 4; ++s) {
      text += "c" + std::to_string(bank) + std::to_string(s) +
              " -t cf -m 0x570 -ba 0 -i 1 -ea hs -bi " + std::to_string(bank) + " " + sets[s] +
              "\n";
    }
  }
  return text;
}

std::string RandomData(std::mt19937& random) {
  std::string text = "S00600004844521B\n";
  for (std::uint32_t a = 0; a < 0x200000; a += 32) {
    if (random() % 3 == 0) continue;
    std::vector<std::uint8_t> data(32);
    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
    text += patch_check::Rec("S3", a, data) + "\n";
  }
  return text + "S70500000000FA\n";
}

}  // namespace

TEST(CheckCrew, WordsStayWhenHelpersCannotStart) {
  if (SANITIZED_BUILD) GTEST_SKIP() << "the sanitizers' shadow memory does not fit a 1 GB limit";
  std::mt19937 random(7);
  TempDir dir;
  dir.Write("data.s19", RandomData(random));
  dir.Write("checks.txt", EightChecks());
  const std::vector<std::string> args = Split("--checks-file checks.txt -s data.s19");
  const sProcessResult free = RunTolvane(args, dir.path());
  ASSERT_EQ(free.exitStatus, 0) << free.out;
  ASSERT_NE(free.out.find("Check c13"), std::string::npos) << free.out;
  for (const eRunLimit limit : {eRunLimit::ONE_PROCESSOR, eRunLimit::NO_THREAD_STACK}) {
    SCOPED_TRACE(limit == eRunLimit::ONE_PROCESSOR ? "one processor" : "no thread stack");
    const sProcessResult run = RunLimitedTolvane(dir, args, limit);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, free.out);
  }
}

namespace {

// Checks of a small D Flash array with random content, sequential and proprietary.
struct sSmallChecks {
  std::vector<std::uint8_t> image;
  std::vector<sCheck> checks;
};

sSmallChecks SmallChecks(std::size_t count) {
  sSmallChecks small;
  std::mt19937 random(11);
  small.image.resize(0x80000);
  for (std::uint8_t& byte : small.image) byte = static_cast<std::uint8_t>(random());
  small.checks.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    sCheckSettings& s = small.checks[k].settings;
    s.flashType = FLASH_DF;
    s.mcrValue = 0x220;
    s.arraySize = 0x80000;
    s.eccAlgorithm = static_cast<std::uint8_t>(k % 3);
    s.addressSequence = static_cast<std::uint8_t>(k % 2);
    s.lowSelect = static_cast<std::uint32_t>(1 + k % 63);
    s.midSelect = 3;
    small.checks[k].image = small.image.data();
  }
  return small;
}

// Waits until every helper that the crew started is done with it, so that it may go, and at
// least helpers of them have started; false when that has not come about within a minute, which
// on any machine means that it never will.
bool AwaitHelpers(const sCheckCrew& crew, std::size_t helpers) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (crew.started.load() < helpers || crew.ended.load() < crew.started.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

// Never more threads than the processors the run may use, nor than the checks; the words
// those of each check computed alone.
TEST(CheckCrew, OneThreadAProcessorOrACheck) {
  struct sRow {
    std::size_t checks;
    std::size_t processors;  // the affinity mask of the thread that starts the crew
  };
  const std::vector<sRow> rows = {{8, 1}, {8, 2}, {3, 8}, {1, 4}, {6, 6}};
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  for (const sRow& row : rows) {
    if (static_cast<std::size_t>(CPU_COUNT(&all)) < row.processors) continue;
    SCOPED_TRACE(std::to_string(row.checks) + " checks on " + std::to_string(row.processors));
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < static_cast<int>(row.processors);
         ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(UsableProcessors(), row.processors);
    sSmallChecks small = SmallChecks(row.checks);
    std::vector<sMISR> misrs(row.checks);
    sCheckCrew crew;
    StartCheckCrew(&crew, small.checks.data(), misrs.data(), row.checks);
    ASSERT_TRUE(ComputeCheckCrew(&crew).ok());
    const std::size_t helpers = std::min(row.checks, row.processors) - 1;
    ASSERT_TRUE(AwaitHelpers(crew, helpers)) << crew.started.load() << " helpers started";
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(crew.started.load(), helpers);
    sSmallChecks alone = SmallChecks(row.checks);
    MisrWorkspace workspace;
    for (std::size_t k = 0; k < row.checks; ++k) {
      sMISR expected{};
      EXPECT_TRUE(ComputeMisrs(&alone.checks[k], &expected, workspace).ok());
      EXPECT_EQ(std::vector<std::uint32_t>(misrs[k].word, misrs[k].word + MISR_WORD_COUNT),
                std::vector<std::uint32_t>(expected.word, expected.word + MISR_WORD_COUNT))
          << "check " << k;
    }
  }
}

// A check that cannot be computed (its block layout does not fit its array) gives its error,
// after every check has been taken: the crew never ends the run itself, and the others keep
// their words.
TEST(CheckCrew, ACheckThatCannotBeComputedGivesItsError) {
  sSmallChecks small = SmallChecks(4);
  small.checks[2].settings.arraySize = 0x4000;
  std::vector<sMISR> misrs(4);
  sCheckCrew crew;
  StartCheckCrew(&crew, small.checks.data(), misrs.data(), 4);
  const Status computed = ComputeCheckCrew(&crew);
  ASSERT_TRUE(AwaitHelpers(crew, 0));
  ASSERT_FALSE(computed.ok());
  EXPECT_EQ(computed.error().text,
            "Invalid input of MCR value: the block layout does not fit the array size.");
  for (const std::size_t k : {0, 1, 3}) {
    sSmallChecks alone = SmallChecks(4);
    sMISR expected{};
    MisrWorkspace workspace;
    ASSERT_TRUE(ComputeMisrs(&alone.checks[k], &expected, workspace).ok());
    EXPECT_EQ(std::vector<std::uint32_t>(misrs[k].word, misrs[k].word + MISR_WORD_COUNT),
              std::vector<std::uint32_t>(expected.word, expected.word + MISR_WORD_COUNT))
        << "check " << k;
  }
}

#endif  // __linux__
