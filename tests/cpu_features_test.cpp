// The form each path with a vector form runs in, for the extensions in use: the portable form
// without them, the best form a path has among those the extensions allow, and never a form
// the processor lacks.
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

class CpuFeaturesTest : public testing::Test {
 protected:
  void TearDown() override { UseCpuFeatures(ProcessorCpuFeatures()); }
};

struct sFormRow {
  const char* name;
  sCpuFeatures features;  // sse2, ssse3, avx2, sha
  CpuForm forms[CPU_PATH_COUNT];
};

constexpr sCpuFeatures NONE{};
constexpr sCpuFeatures SSE2{true, false, false, false};
constexpr sCpuFeatures SSSE3{true, true, false, false};
constexpr sCpuFeatures AVX2{true, true, true, false};
constexpr sCpuFeatures SHA_ONLY{true, false, false, true};
constexpr sCpuFeatures ALL{true, true, true, true};
// Without the baseline nothing but the portable form runs, whatever else is claimed.
constexpr sCpuFeatures NO_BASELINE{false, true, true, true};

constexpr CpuForm PORTABLE = CPU_FORM_PORTABLE;

// Paths in the order of CpuPath: SHA-256, S-record records, Intel HEX records, MISR lanes,
// Optimized D Flash feed.
const sFormRow ROWS[] = {
    {"none", NONE, {PORTABLE, PORTABLE, PORTABLE, PORTABLE, PORTABLE}},
    {"sse2", SSE2, {PORTABLE, CPU_FORM_SSE2, CPU_FORM_SSE2, PORTABLE, PORTABLE}},
    {"ssse3", SSSE3, {PORTABLE, CPU_FORM_SSE2, CPU_FORM_SSE2, PORTABLE, CPU_FORM_SSSE3}},
    {"avx2", AVX2, {PORTABLE, CPU_FORM_SSE2, CPU_FORM_SSE2, CPU_FORM_AVX2, CPU_FORM_SSSE3}},
    {"sha", SHA_ONLY, {CPU_FORM_SHA, CPU_FORM_SSE2, CPU_FORM_SSE2, PORTABLE, PORTABLE}},
    {"all", ALL, {CPU_FORM_SHA, CPU_FORM_SSE2, CPU_FORM_SSE2, CPU_FORM_AVX2, CPU_FORM_SSSE3}},
    {"no baseline", NO_BASELINE, {PORTABLE, PORTABLE, PORTABLE, PORTABLE, PORTABLE}},
};

bool Has(const sCpuFeatures& processor, CpuForm form) {
  switch (form) {
    case CPU_FORM_PORTABLE:
      return true;
    case CPU_FORM_SSE2:
      return processor.sse2;
    case CPU_FORM_SSSE3:
      return processor.sse2 && processor.ssse3;
    case CPU_FORM_AVX2:
      return processor.sse2 && processor.ssse3 && processor.avx2;
    case CPU_FORM_SHA:
      return processor.sse2 && processor.sha;
  }
  return false;
}

TEST_F(CpuFeaturesTest, EachPathRunsItsBestFormThatTheExtensionsAllow) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  for (const sFormRow& row : ROWS) {
    UseCpuFeatures(row.features);
    for (unsigned path = 0; path < CPU_PATH_COUNT; ++path) {
      const CpuForm form = CpuFormOf(static_cast<CpuPath>(path));
      SCOPED_TRACE(std::string(row.name) + ", path " + std::to_string(path));
      // The processor may lack what the row asks for: then the form is one it has, and the
      // row's form exactly where the processor has it.
      EXPECT_TRUE(Has(processor, form));
      if (Has(processor, row.forms[path])) {
        // What the processor has beside the row's extensions is not used.
        EXPECT_EQ(form, row.forms[path]);
      } else {
        EXPECT_NE(form, row.forms[path]);
      }
    }
  }
}

#if TOLVANE_X86_VECTOR && defined(__linux__)
// The extensions the processor is found to have are those that the kernel lists for it.
TEST_F(CpuFeaturesTest, TheProcessorHasTheExtensionsThatTheKernelLists) {
  std::ifstream info("/proc/cpuinfo");
  std::set<std::string> flags;
  for (std::string line; flags.empty() && std::getline(info, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) flags.insert(word);
  }
  if (flags.empty()) GTEST_SKIP() << "the kernel lists no processor flags";
  const sCpuFeatures processor = ProcessorCpuFeatures();
  EXPECT_EQ(processor.sse2, flags.count("sse2") == 1);
  EXPECT_EQ(processor.ssse3, flags.count("ssse3") == 1);
  EXPECT_EQ(processor.avx2, flags.count("avx2") == 1);
  EXPECT_EQ(processor.sha,
            flags.count("sha_ni") == 1 && flags.count("sse4_1") == 1 && flags.count("ssse3") == 1);
}
#endif

#if !TOLVANE_X86_VECTOR
TEST_F(CpuFeaturesTest, WithoutTheVectorFormsEveryPathIsPortable) {
  UseCpuFeatures(ALL);
  for (unsigned path = 0; path < CPU_PATH_COUNT; ++path) {
    EXPECT_EQ(CpuFormOf(static_cast<CpuPath>(path)), CPU_FORM_PORTABLE);
  }
}
#endif

}  // namespace
