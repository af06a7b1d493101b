// What the processor offers the vector paths of the signature engine, the loader and SHA-256.
#pragma once

// TOLVANE_X86_VECTOR is 1 where the vector paths are built: x86-64 under GCC or Clang, in a
// build that does not force the portable paths (CMake option TOLVANE_FORCE_SCALAR). Every
// file with processor-specific code keeps it inside #if TOLVANE_X86_VECTOR.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TOLVANE_FORCE_SCALAR)
#define TOLVANE_X86_VECTOR 1
#else
#define TOLVANE_X86_VECTOR 0
#endif

// The x86-64 baseline (SSE2) and the extensions beyond it that the vector paths use.
struct sCpuFeatures {
  bool sse2;
  bool ssse3;
  bool avx2;
  bool pclmul;
  bool sha;  // the SHA-256 instructions, with the SSSE3 and SSE4.1 they are used with
};

// The extensions that the vector paths may use: those of the processor, none where the vector
// paths are not built. Asked of the processor before main starts.
extern sCpuFeatures cpuFeaturesInUse;
inline const sCpuFeatures& CpuFeatures() {
  return cpuFeaturesInUse;
}

// Restricts the extensions in use to those of features that the processor has (all false: the
// portable paths only). For tests, which compare every path with the portable one.
void UseCpuFeatures(const sCpuFeatures& features);

// The extensions of the processor, whatever UseCpuFeatures chose.
sCpuFeatures ProcessorCpuFeatures();
