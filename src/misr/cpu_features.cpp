/*
 * Finds out which vector instruction sets the processor has and keeps those in use in
 * cpuFeaturesInUse, which UseCpuFeatures replaces with a requested selection.
 */
#include "misr/cpu_features.h"

sCpuFeatures ProcessorCpuFeatures() {
  sCpuFeatures features{};
#if TOLVANE_X86_VECTOR
  __builtin_cpu_init();
  features.sse2 = true;  // part of x86-64
  features.ssse3 = __builtin_cpu_supports("ssse3") != 0;
  features.avx2 = __builtin_cpu_supports("avx2") != 0;
  features.pclmul = __builtin_cpu_supports("pclmul") != 0;
#endif
  return features;
}

sCpuFeatures cpuFeaturesInUse = ProcessorCpuFeatures();

void UseCpuFeatures(const sCpuFeatures& features) {
  // Asks the processor again instead of narrowing cpuFeaturesInUse, so a later call can turn a
  // feature back on.
  const sCpuFeatures processor = ProcessorCpuFeatures();
  cpuFeaturesInUse.sse2 = features.sse2 && processor.sse2;
  cpuFeaturesInUse.ssse3 = features.ssse3 && processor.ssse3;
  cpuFeaturesInUse.avx2 = features.avx2 && processor.avx2;
  cpuFeaturesInUse.pclmul = features.pclmul && processor.pclmul;
}
