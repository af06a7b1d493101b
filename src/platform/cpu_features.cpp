#include "platform/cpu_features.h"

#if TOLVANE_X86_VECTOR
#include <cpuid.h>
#endif

namespace {

#if TOLVANE_X86_VECTOR
// __builtin_cpu_supports does not know the SHA extensions in every compiler: ask cpuid.
bool ProcessorHasShaExtensions() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return sse41 && (b & (1u << 29)) != 0;
}
#endif

// The vector forms each path has, best first; the portable form ends every list.
constexpr unsigned MAX_FORMS = 3;
constexpr CpuForm PATH_FORMS[CPU_PATH_COUNT][MAX_FORMS + 1] = {
    /* CPU_PATH_SHA256 */ {CPU_FORM_SHA, CPU_FORM_PORTABLE},
    /* CPU_PATH_SRECORD_RECORDS */ {CPU_FORM_SSE2, CPU_FORM_PORTABLE},
    /* CPU_PATH_IHEX_RECORDS */ {CPU_FORM_SSE2, CPU_FORM_PORTABLE},
    /* CPU_PATH_MISR_LANES */ {CPU_FORM_AVX2, CPU_FORM_PORTABLE},
    /* CPU_PATH_MISR_DFO */ {CPU_FORM_SSSE3, CPU_FORM_PORTABLE},
};

bool Allows(const sCpuFeatures& features, CpuForm form) {
  switch (form) {
    case CPU_FORM_SSE2:
      return features.sse2;
    case CPU_FORM_SSSE3:
      return features.sse2 && features.ssse3;
    case CPU_FORM_AVX2:
      return features.sse2 && features.ssse3 && features.avx2;
    case CPU_FORM_SHA:
      return features.sse2 && features.sha;
    case CPU_FORM_PORTABLE:
      break;
  }
  return true;
}

// The form each path runs in.
struct sCpuChoice {
  CpuForm form[CPU_PATH_COUNT];
};

sCpuChoice Choose(const sCpuFeatures& features) {
  sCpuChoice chosen{};
  for (unsigned path = 0; path < CPU_PATH_COUNT; ++path) {
    const CpuForm* forms = PATH_FORMS[path];
    unsigned k = 0;
    while (forms[k] != CPU_FORM_PORTABLE && !Allows(features, forms[k])) ++k;
    chosen.form[path] = forms[k];
  }
  return chosen;
}

// The one word of the library that is set at run time: once before main from the processor,
// and again only by UseCpuFeatures, which the tests call. Until it is set every path runs its
// portable form.
sCpuChoice cpuFeaturesInUse = Choose(ProcessorCpuFeatures());

}  // namespace

sCpuFeatures ProcessorCpuFeatures() {
  sCpuFeatures features{};
#if TOLVANE_X86_VECTOR
  __builtin_cpu_init();
  features.sse2 = true;  // part of x86-64
  features.ssse3 = __builtin_cpu_supports("ssse3") != 0;
  features.avx2 = __builtin_cpu_supports("avx2") != 0;
  features.sha = ProcessorHasShaExtensions();
#endif
  return features;
}

CpuForm CpuFormOf(CpuPath path) {
  return cpuFeaturesInUse.form[path];
}

void UseCpuFeatures(const sCpuFeatures& features) {
  const sCpuFeatures processor = ProcessorCpuFeatures();
  sCpuFeatures inUse;
  inUse.sse2 = features.sse2 && processor.sse2;
  inUse.ssse3 = features.ssse3 && processor.ssse3;
  inUse.avx2 = features.avx2 && processor.avx2;
  inUse.sha = features.sha && processor.sha;
  cpuFeaturesInUse = Choose(inUse);
}
