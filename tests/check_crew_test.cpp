// The checks of a checks file computed on helper threads: the words stay those of the run
// without helpers, whether the helpers start or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/patch_check.h"
#include "support/process.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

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

#if !defined(_WIN32)
// How the child run is held back: to one processor, or with no room for a thread's stack, so
// that no helper can start (each stack would be the 2 GB of the stack limit, in 1 GB of address
// space).
enum Limit { ONE_PROCESSOR, NO_THREAD_STACK };

// The run of the tool in dir with args under the limit: its standard output and status, and
// whether it wrote to standard error.
struct sLimitedRun {
  int status;
  std::string out;
  bool wroteErr;
};

sLimitedRun RunLimited(const TempDir& dir, const std::vector<std::string>& args, Limit limit) {
  const std::string outPath = dir.File("limited.out");
  const std::string errPath = dir.File("limited.err");
  const std::string exe = TolvaneExecutable();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (limit == ONE_PROCESSOR) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
    } else {
      const rlimit stack{rlim_t{2} << 30, RLIM_INFINITY};
      const rlimit space{rlim_t{1} << 30, RLIM_INFINITY};
      if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return sLimitedRun{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                     dir.Read("limited.out"), !dir.Read("limited.err").empty()};
}
#endif

}  // namespace

#if !defined(_WIN32)  // processor masks and resource limits of a forked child
TEST(CheckCrew, WordsStayWhenHelpersCannotStart) {
  if (SANITIZED) GTEST_SKIP() << "the sanitizers' shadow memory does not fit a 1 GB limit";
  std::mt19937 random(7);
  TempDir dir;
  dir.Write("data.s19", RandomData(random));
  dir.Write("checks.txt", EightChecks());
  const std::vector<std::string> args = Split("--checks-file checks.txt -s data.s19");
  const sProcessResult free = RunTolvane(args, dir.path());
  ASSERT_EQ(free.exitStatus, 0) << free.out;
  ASSERT_NE(free.out.find("Check c13"), std::string::npos) << free.out;
  for (const Limit limit : {ONE_PROCESSOR, NO_THREAD_STACK}) {
    SCOPED_TRACE(limit == ONE_PROCESSOR ? "one processor" : "no thread stack");
    const sLimitedRun run = RunLimited(dir, args, limit);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.wroteErr);
    EXPECT_EQ(run.out, free.out);
  }
}
#endif
