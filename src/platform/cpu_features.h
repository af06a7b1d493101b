// The one place where the library chooses, for each path that has a form for the processor's
// extensions beside its portable form, which of the two runs. The choice is made once, before
// main starts, from what the processor offers; every such path asks CpuFormOf for its form and
// runs the portable code otherwise. The portable code is the default: a build without the
// vector forms, a processor without the extensions and the tests that compare every form with
// it all run it.
#pragma once

// TOLVANE_X86_VECTOR is 1 where the vector forms are built: x86-64 under GCC or Clang, in a
// build that does not force the portable paths (CMake option TOLVANE_FORCE_SCALAR). Every
// file with processor-specific code keeps it inside #if TOLVANE_X86_VECTOR.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TOLVANE_FORCE_SCALAR)
#define TOLVANE_X86_VECTOR 1
#else
#define TOLVANE_X86_VECTOR 0
#endif

// The paths that have a vector form. Each one earns its lines on a whole run of the tool
// (bench/speed_table.md gives the figures).
enum CpuPath : unsigned {
  CPU_PATH_SHA256,           // whole 64-byte blocks of SHA-256
  CPU_PATH_SRECORD_RECORDS,  // the S-record loader's loop over records of one shape
  CPU_PATH_IHEX_RECORDS,     // the Intel HEX reader's loop over data records
  CPU_PATH_MISR_LANES,       // the weights of the proprietary sequence, 16 lanes at a time
  CPU_PATH_MISR_DFO,         // the sequential feed of Optimized D Flash lines
  CPU_PATH_COUNT
};

// The forms a path may run in: the portable one, or one that needs the named extension (and
// the x86-64 baseline, SSE2).
enum CpuForm : unsigned char {
  CPU_FORM_PORTABLE,
  CPU_FORM_SSE2,
  CPU_FORM_SSSE3,
  CPU_FORM_AVX2,
  CPU_FORM_SHA,  // the SHA-256 instructions, with the SSSE3 and SSE4.1 they are used with
};

// The form that path runs in: its best form that the extensions in use allow.
CpuForm CpuFormOf(CpuPath path);

// The x86-64 baseline (SSE2) and the extensions beyond it that the vector forms use.
struct sCpuFeatures {
  bool sse2;
  bool ssse3;
  bool avx2;
  bool sha;
};

// Restricts the extensions in use to those of features that the processor has (all false: the
// portable paths only), and chooses every path's form again. For tests, which compare every
// form with the portable one.
void UseCpuFeatures(const sCpuFeatures& features);

// The extensions of the processor, whatever UseCpuFeatures chose.
sCpuFeatures ProcessorCpuFeatures();
