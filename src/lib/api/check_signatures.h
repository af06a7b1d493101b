// The signatures of one check for other programs: the check read from its option text once,
// its words computed over an input file or over the content of its array. What the C API of
// <tolvane/tolvane.h> calls; every failure is the error that the command line prints for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/misr/misr.h"

struct CheckSignatures {
  std::uint32_t words[MISR_WORD_COUNT];  // the first count are the check's, the rest 0
  std::size_t count;                     // 5, or 2 for Optimized D Flash
};

// The words that a check of the flash type gives: 2 for Optimized D Flash, 5 for the others.
std::size_t SignatureWordCount(std::uint8_t flashType);

// Reads the options of one check as a checks-file line gives them after the check's name and
// checks them as a run of that line does before it reads the input: the block map built, a
// slot refused (a patched file is no output here), masks that select no block refused. The
// check's image and totals are left null.
Result<sCheck> ReadCheck(const char* options);

// The words of check (as ReadCheck gives it) over the input file at path, read as
// --input-format auto reads it.
Result<CheckSignatures> SignaturesOfFile(const sCheck& check, const char* path);

// The words of check over image, the content of its array from its start on (offset k the byte at
// its effectiveBase + k): bytes past the array lie outside it and are left out, flash past the
// image is erased.
Result<CheckSignatures> SignaturesOfImage(const sCheck& check, const std::uint8_t* image,
                                          std::size_t size);
