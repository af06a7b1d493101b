#include "misr/cpu_features.h"

namespace {

bool detected = false;
sCpuFeatures inUse;

}  // namespace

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

const sCpuFeatures& CpuFeatures() {
  if (!detected) {
    inUse = ProcessorCpuFeatures();
    detected = true;
  }
  return inUse;
}

void UseCpuFeatures(const sCpuFeatures& features) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  inUse.sse2 = features.sse2 && processor.sse2;
  inUse.ssse3 = features.ssse3 && processor.ssse3;
  inUse.avx2 = features.avx2 && processor.avx2;
  inUse.pclmul = features.pclmul && processor.pclmul;
  detected = true;
}
