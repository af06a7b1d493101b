#include "platform/cpu_features.h"

#if TOLVANE_X86_VECTOR
#include <cpuid.h>

namespace {

// __builtin_cpu_supports does not know the SHA extensions in every compiler: ask cpuid.
bool ProcessorHasShaExtensions() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return sse41 && (b & (1u << 29)) != 0;
}

}  // namespace
#endif

sCpuFeatures ProcessorCpuFeatures() {
  sCpuFeatures features{};
#if TOLVANE_X86_VECTOR
  __builtin_cpu_init();
  features.sse2 = true;  // part of x86-64
  features.ssse3 = __builtin_cpu_supports("ssse3") != 0;
  features.avx2 = __builtin_cpu_supports("avx2") != 0;
  features.pclmul = __builtin_cpu_supports("pclmul") != 0;
  features.sha = ProcessorHasShaExtensions();
#endif
  return features;
}

sCpuFeatures cpuFeaturesInUse = ProcessorCpuFeatures();

void UseCpuFeatures(const sCpuFeatures& features) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  cpuFeaturesInUse.sse2 = features.sse2 && processor.sse2;
  cpuFeaturesInUse.ssse3 = features.ssse3 && processor.ssse3;
  cpuFeaturesInUse.avx2 = features.avx2 && processor.avx2;
  cpuFeaturesInUse.pclmul = features.pclmul && processor.pclmul;
  cpuFeaturesInUse.sha = features.sha && processor.sha;
}
