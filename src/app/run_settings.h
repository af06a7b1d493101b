// The command line of a run: the text of every option, and the run-wide settings.
#pragma once

#include <cstdio>

#include "lib/base/check.h"
#include "lib/input/input_file.h"
#include "lib/output/patched_output.h"
#include "lib/settings/option_table.h"

struct sNewOutput;

// The option texts of the command line (references to the arguments themselves, null when
// absent), and the run-wide settings read from them.
struct sRunSettings : OptionTexts {
  // Run-wide settings.
  sNewOutput* outFile;          // the -o file, opened at the start; null when none
  std::uint8_t requireData;     // 1: a check whose fed lines hold no programmed byte fails
  std::uint8_t quiet;           // 1: the report goes to the files only
  std::uint8_t inputFormat;     // as given: INPUT_AUTO to INPUT_BINARY; loading sets the one read
  std::uint32_t binaryAddress;  // global address of the first byte of a binary input
};

// The reading of the input file, and the patched file of the run.
extern sInputReading runInput;
extern sPatchedFile runPatched;

// The files that the options of settings name, and how the input file is read.
sRunFiles RunFiles(const sRunSettings& settings);
